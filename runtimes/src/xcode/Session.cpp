/*
 * Shows, clears and saves the Apple session as one item of the secret store. runSession picks the
 * action, and store calls go through inStore, which turns a store failure into an Error naming the
 * step that failed. The text is validated twice: sessionSet checks it before saving, and
 * loadSession checks it again after reading, so a damaged item is not handed on.
 */
#include "runtimes/src/xcode/Session.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "platform/Overloaded.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/xcode/Access.hpp"
#include "runtimes/src/xcode/Cookies.hpp"

namespace quillfen::runtimes::xcode {

namespace {

constexpr size_t kLineLimit = 65538;

template <class F>
auto inStore(std::string_view verb, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const platform::SecretStoreError& e) {
        throw keychainError(verb, e.what());
    }
}

} // namespace

// Reading, saving and removing must share this key, or a saved session would not be found again.
const platform::SecretKey& keychainQuery() {
    static const platform::SecretKey key{"dev.quillfen.apple-developer-session", "default"};
    return key;
}

Error keychainError(std::string_view verb, std::string_view message) {
    return Error::message(fmt::format("{} the Apple session in the keyring: {}", verb, message));
}

std::optional<std::string> loadSession(const platform::SecretStore& store) {
    auto value = inStore("reading", [&] { return store.read(keychainQuery()); });
    if (!value) {
        return std::nullopt;
    }
    bool valid = platform::isValidUtf8(*value);
    if (valid) {
        // The validator's own message is replaced by the advice to sign in again, the same as for
        // bad UTF-8.
        try {
            validateSession(*value);
        } catch (const Error&) {
            valid = false;
        }
    }
    if (!valid) {
        throw Error::message("the stored Apple session is damaged: sign in again");
    }
    return value;
}

std::string readSessionLine(int fd) {
    std::string line;
    char c;
    // Reading byte by byte leaves whatever follows the newline unread in the descriptor. End of
    // input ends the line too, so empty input gives an empty string.
    while (line.size() < kLineLimit) {
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw errors::ioErrorWithContext(errno, "reading the session from stdin");
        }
        if (n == 0) break;
        line += c;
        if (c == '\n') break;
    }
    // Checked on the whole line because a character can span several one-byte reads.
    if (!platform::isValidUtf8(line)) {
        throw errors::utf8ErrorWithContext("stream did not contain valid UTF-8", "reading the session from stdin");
    }
    return line;
}

void sessionStatus(const platform::SecretStore& store, bool check, const platform::UserPaths& paths, bool json) {
    bool signedIn = false;
    // Without check, the status tells whether an item exists, not whether Apple still accepts it,
    // and no HTTP client is created.
    if (!check) {
        signedIn = inStore("looking for", [&] { return store.contains(keychainQuery()); });
    } else if (auto session = loadSession(store)) {
        auto client = HttpClient::create(paths);
        try {
            appleDownloadAccess(*client, *session);
            signedIn = true;
        } catch (const Error& e) {
            // Just this code means signed out; another failure is passed on rather than shown as
            // "not signed in".
            if (errors::error_code(e) != std::optional<std::string>("apple-sign-in-required")) {
                throw;
            }
        }
    }
    if (json) {
        out::printJsonLine({{"signedIn", signedIn}});
    } else {
        out::writeStdout(signedIn ? "signed in\n" : "not signed in\n");
    }
}

void sessionClear(const platform::SecretStore& store, bool json) {
    inStore("removing", [&] { store.remove(keychainQuery()); });
    out::info(json, "Apple developer session removed from the keyring");
}

void sessionSet(const platform::SecretStore& store, std::string_view line, bool json) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    std::string_view text = platform::trimmedWhiteSpace(line);
    // Validation comes before the save, so a refused line leaves the stored session as it was.
    validateSession(text);
    inStore("saving", [&] { store.save(keychainQuery(), text); });
    out::info(json, "Apple developer session saved in the keyring");
}

void runSession(const SessionCommand& command, const platform::UserPaths& paths, ProgressReporter& reporter) {
    const auto& store = platform::SecretStore::system();
    // Standard input is read in the set branch alone, so status and clear do not wait for it.
    std::visit(platform::Overloaded{
                   [&](const SessionStatus& c) { sessionStatus(store, c.check, paths, reporter.json); },
                   [&](const SessionClear&) { sessionClear(store, reporter.json); },
                   [&](const SessionSet&) { sessionSet(store, readSessionLine(STDIN_FILENO), reporter.json); },
               },
               command);
}

} // namespace quillfen::runtimes::xcode
