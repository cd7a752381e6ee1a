/*
 * Connects the command-line side with the running app through notifications: change notices go out
 * to observers, and requests get a reply. An ask makes a fresh id, listens for replies, posts the
 * request and blocks until a matching reply or the timeout. On the other side observeRequests runs
 * the handler and posts the result under the same id. The app counts as running when another
 * process owns one of its bus names, and those names also decide whose replies count.
 */
#include "QuillfenSettings/SettingsChannel.hpp"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <variant>

#include <fmt/format.h>

#include "QuillfenSettings/AppDefaults.hpp"
#include "platform/Bundle.hpp"
#include "platform/Posix.hpp"

namespace quillfen::settings {

namespace {

// Single quotes unless the text is plainly safe for a shell.
std::string shellWord(const std::string& text) {
    // Empty text starts as not plain, so it comes out as '' and still forms one word.
    bool plain = !text.empty();
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  std::string_view("/._-+~").find(c) != std::string_view::npos;
        plain = plain && ok;
    }
    if (plain) {
        return text;
    }
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            // A single quote cannot be escaped inside single quotes, so the quoting is closed, an
            // escaped quote added and the quoting reopened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

} // namespace

std::string appLaunchCommand(const platform::UserPaths& paths) {
    namespace fs = std::filesystem;
    fs::path app;
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing, which leads to
    // the fallback path.
    if (auto bundle = platform::Bundle::main(); bundle && fs::is_regular_file(bundle->executable("Quillfen"), ec)) {
        app = bundle->executable("Quillfen");
    } else {
        // Where the install puts the bundle.
        app = paths.home() / ".local/opt/Quillfen.app/Contents/MacOS/Quillfen";
    }
    return "setsid -f " + shellWord(app.string());
}

SettingsChannelError SettingsChannelError::appNotRunning(const platform::UserPaths& paths) {
    return {Kind::appNotRunning, fmt::format("Quillfen is not running: open it first ({})", appLaunchCommand(paths))};
}

SettingsChannelError SettingsChannelError::noAnswer() {
    return {Kind::noAnswer, "Quillfen did not answer: try again, or quit and open it again"};
}

std::string makeUUID() {
    unsigned char b[16];
    // When the platform's random source fails, the bytes come from std::random_device, keeping the
    // low eight bits of each draw.
    if (!platform::fillRandom(b, sizeof b)) {
        std::random_device rd;
        for (auto& byte : b) {
            byte = static_cast<unsigned char>(rd());
        }
    }
    // Sets the version to 4 and the variant to binary 10, as a random UUID requires: 0xFF becomes
    // 0x4F in byte 6 and 0xBF in byte 8.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    return fmt::format("{:02X}{:02X}{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}",
                       b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                       b[15]);
}

namespace {

// Returns null both for a missing key and for a value of another type. The pointer refers into
// info and lasts only as long as that entry.
const std::string* textOf(const platform::UserInfo& info, const char* key) {
    auto it = info.find(key);
    return it == info.end() ? nullptr : std::get_if<std::string>(&it->second);
}

// One outstanding ask: the first outcome wins, later ones are dropped.
struct PendingAnswer {
    std::mutex lock;
    std::condition_variable resolved;
    std::optional<std::variant<std::string, SettingsChannelError>> result;

    void resolve(std::variant<std::string, SettingsChannelError> outcome) {
        {
            std::lock_guard guard(lock);
            // Once set, the result is never replaced, so a second reply or one arriving after the
            // timeout changes nothing.
            if (result) {
                return;
            }
            result.emplace(std::move(outcome));
        }
        // Notifies after the lock is released, so the woken waiter can take it at once.
        resolved.notify_all();
    }
};

} // namespace

SettingsChannel::SettingsChannel(std::shared_ptr<platform::NotificationCenter> center, platform::UserPaths paths)
    : center_(std::move(center)), paths_(std::move(paths)) {}

SettingsChannel SettingsChannel::shared(const platform::UserPaths& paths) {
    return SettingsChannel(platform::NotificationCenter::shared(), paths);
}

bool SettingsChannel::appIsRunning() const {
    if (!center_) {
        return false;
    }
    std::string self = center_->uniqueName();
    for (const auto& id : DefaultsKey::appIDs) {
        auto owner = center_->nameOwner(id);
        // A name owned by this very connection does not count, so the app does not find itself.
        if (owner && *owner != self) {
            return true;
        }
    }
    return false;
}

void SettingsChannel::postChanged(const std::vector<std::string>& keys) const {
    if (center_) {
        center_->post(changedName, {{"keys", keys}});
    }
}

SettingsChannel::Observation
SettingsChannel::observeChanged(std::function<void(const std::vector<std::string>&)> handler) const {
    if (!center_) {
        return {};
    }
    return center_->observe(changedName, [handler = std::move(handler)](const platform::Notification& n) {
        std::vector<std::string> keys;
        if (auto it = n.userInfo.find("keys"); it != n.userInfo.end()) {
            // Missing or wrongly typed keys still reach the handler, as an empty list.
            if (auto* list = std::get_if<std::vector<std::string>>(&it->second)) {
                keys = *list;
            }
        }
        handler(keys);
    });
}

SettingsChannel::Observation SettingsChannel::observeRequests(std::function<std::string(AppRequest)> handler) const {
    if (!center_) {
        return {};
    }
    // The handler holds the center weakly, so the observation does not itself keep the center
    // alive.
    std::weak_ptr<platform::NotificationCenter> weak = center_;
    return center_->observe(requestName, [handler = std::move(handler), weak](const platform::Notification& n) {
        const std::string* id = textOf(n.userInfo, "id");
        const std::string* raw = textOf(n.userInfo, "request");
        if (!id || !raw) {
            return;
        }
        auto request = appRequestFromRaw(*raw);
        if (!request) {
            // An unknown request gets no reply, so the asker runs into its timeout.
            return;
        }
        platform::UserInfo reply{{"id", *id}};
        try {
            reply["value"] = handler(*request);
        } catch (const std::exception& e) {
            reply["error"] = std::string(e.what());
        }
        if (auto center = weak.lock()) {
            center->post(replyName, reply);
        }
    });
}

std::string SettingsChannel::ask(AppRequest request, std::chrono::milliseconds timeout) const {
    // Also covers a null center_, which appIsRunning reports as not running; the code below
    // dereferences it unchecked.
    if (!appIsRunning()) {
        throw SettingsChannelError::appNotRunning(paths_);
    }
    std::string id = makeUUID();
    // Shared with the reply handler, so the state outlives this call if a handler is still running
    // when it returns.
    auto pending = std::make_shared<PendingAnswer>();
    std::weak_ptr<platform::NotificationCenter> weak = center_;
    // Listening starts before the request is posted, otherwise a quick reply could be missed. The
    // id sorts out replies meant for other askers.
    auto observation = center_->observe(replyName, [pending, id, weak](const platform::Notification& n) {
        const std::string* replyID = textOf(n.userInfo, "id");
        if (!replyID || *replyID != id) {
            return;
        }
        // Only the app answers: the current owner of either flavour's name.
        auto center = weak.lock();
        if (!center) {
            return;
        }
        bool fromApp = false;
        for (const auto& appID : DefaultsKey::appIDs) {
            // Ownership is looked up when the reply arrives, so a reply from a process that does
            // not hold an app name is ignored and the wait goes on.
            if (center->nameOwner(appID) == n.sender) {
                fromApp = true;
                break;
            }
        }
        if (!fromApp) {
            return;
        }
        if (const std::string* value = textOf(n.userInfo, "value")) {
            pending->resolve(*value);
        } else if (const std::string* error = textOf(n.userInfo, "error")) {
            pending->resolve(SettingsChannelError::app(*error));
        } else {
            pending->resolve(SettingsChannelError::app("Quillfen could not answer"));
        }
    });
    if (!observation) {
        throw SettingsChannelError::noAnswer();
    }
    center_->post(requestName, {{"id", id}, {"request", rawValue(request)}});
    {
        std::unique_lock guard(pending->lock);
        // The predicate catches a reply that came before the wait began, as well as spurious
        // wakeups. On timeout the lock is held again, so storing noAnswer here shuts out any later
        // reply.
        if (!pending->resolved.wait_for(guard, timeout, [&] { return pending->result.has_value(); })) {
            pending->result.emplace(SettingsChannelError::noAnswer());
        }
    }
    // The lock was released at the end of the block above, so a handler still inside resolve can
    // finish.
    observation.reset();
    auto& outcome = *pending->result;
    if (auto* text = std::get_if<std::string>(&outcome)) {
        return *text;
    }
    throw std::get<SettingsChannelError>(outcome);
}

} // namespace quillfen::settings
