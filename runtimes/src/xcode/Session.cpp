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
        throw keychain_error(verb, e.what());
    }
}

} // namespace

const platform::SecretKey& keychain_query() {
    static const platform::SecretKey key{"dev.quillfen.apple-developer-session", "default"};
    return key;
}

Error keychain_error(std::string_view verb, std::string_view message) {
    return Error::message(fmt::format("{} the Apple session in the keyring: {}", verb, message));
}

std::optional<std::string> load_session(const platform::SecretStore& store) {
    auto value = inStore("reading", [&] { return store.read(keychain_query()); });
    if (!value) {
        return std::nullopt;
    }
    bool valid = platform::isValidUtf8(*value);
    if (valid) {
        try {
            validate_session(*value);
        } catch (const Error&) {
            valid = false;
        }
    }
    if (!valid) {
        throw Error::message("the stored Apple session is damaged: sign in again");
    }
    return value;
}

std::string read_session_line(int fd) {
    std::string line;
    char c;
    while (line.size() < kLineLimit) {
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw errors::io_error_with_context(errno, "reading the session from stdin");
        }
        if (n == 0) break;
        line += c;
        if (c == '\n') break;
    }
    if (!platform::isValidUtf8(line)) {
        throw errors::utf8_error_with_context("stream did not contain valid UTF-8", "reading the session from stdin");
    }
    return line;
}

void session_status(const platform::SecretStore& store, bool check, const platform::UserPaths& paths, bool json) {
    bool signedIn = false;
    if (!check) {
        signedIn = inStore("looking for", [&] { return store.contains(keychain_query()); });
    } else if (auto session = load_session(store)) {
        auto client = HttpClient::create(paths);
        try {
            apple_download_access(*client, *session);
            signedIn = true;
        } catch (const Error& e) {
            if (errors::error_code(e) != std::optional<std::string>("apple-sign-in-required")) {
                throw;
            }
        }
    }
    if (json) {
        out::print_json_line({{"signedIn", signedIn}});
    } else {
        out::writeStdout(signedIn ? "signed in\n" : "not signed in\n");
    }
}

void session_clear(const platform::SecretStore& store, bool json) {
    inStore("removing", [&] { store.remove(keychain_query()); });
    out::info(json, "Apple developer session removed from the keyring");
}

void session_set(const platform::SecretStore& store, std::string_view line, bool json) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    std::string_view text = platform::trimmedWhiteSpace(line);
    validate_session(text);
    inStore("saving", [&] { store.save(keychain_query(), text); });
    out::info(json, "Apple developer session saved in the keyring");
}

void run_session(const SessionCommand& command, const platform::UserPaths& paths, ProgressReporter& reporter) {
    const auto& store = platform::SecretStore::system();
    std::visit(platform::Overloaded{
                   [&](const SessionStatus& c) { session_status(store, c.check, paths, reporter.json); },
                   [&](const SessionClear&) { session_clear(store, reporter.json); },
                   [&](const SessionSet&) { session_set(store, read_session_line(STDIN_FILENO), reporter.json); },
               },
               command);
}

} // namespace quillfen::runtimes::xcode
