#pragma once
#include "platform/Desktop/Notifications.hpp"
#include "quillfen_input/InputMethodIdentity.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillfen::input {

// The caret channel between the app and the input method: a request notification
// carrying "id" and "bundle" (the application the app sees in front), answered by a
// reply carrying "id", "bundle", "x", "y", "w", "h". Rectangles are in the X screen's
// coordinates (origin top-left, y downward), as IBus hands them to the engine.
namespace channel {

inline constexpr std::chrono::milliseconds wait{250};
// How long an answer waits for the client to report the caret a key it was just passed
// moved; well inside the app's wait for the answer.
inline constexpr std::chrono::milliseconds locationWait{100};

std::string requestName(const InputMethodIdentity& identity);
std::string replyName(const InputMethodIdentity& identity);

// The applications whose caret is asked for and answered.
const std::set<std::string, std::less<>>& clients();

// 1 to 16 lower-case hexadecimal characters.
bool isValidRequestID(std::string_view id);
// The id of a random number from 1 to 2^64 - 1: lower-case hexadecimal, no leading zeros.
std::string requestID(std::uint64_t random);

struct ScreenRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct Request {
    std::string id;
    std::string bundle;
    bool operator==(const Request&) const = default;
};

platform::UserInfo encodeRequest(const Request& request);
// None for a request the input method ignores: a missing or malformed id, no bundle.
std::optional<Request> parseRequest(const platform::UserInfo& info);

platform::UserInfo encodeReply(const Request& request, const ScreenRect& rect);
// The rectangle of a reply to the request with this id for this client; none for a
// reply to anything else or with a rectangle out of bounds.
std::optional<ScreenRect> parseReply(const platform::UserInfo& info, std::string_view id, std::string_view client);

} // namespace channel

// Whether a key (an IBus key value and modifier mask) moves the caret of the field it
// is passed on to: a press that types a character, BackSpace, Left or Right, with no
// Control, Alt or Super held. Editing commands and other keys may leave it where it is.
bool movesTheCaret(unsigned keyval, unsigned modifiers);

// The engine's record of the caret per input context: IBus tells the engine which
// context has focus (with the kind of client: "xim", a toolkit's module) and where that
// context's cursor is; the engine adds the application the context belongs to, as a
// bundle identifier of the terminal table. Safe to use from the IBus thread and the
// channel's thread at once.
class ContextCarets {
public:
    // The application whose window has the X server's focus now.
    using FocusedApplication = std::function<std::optional<std::string>()>;
    explicit ContextCarets(FocusedApplication focusedApplication,
                           std::chrono::milliseconds locationWait = channel::locationWait);

    void focusIn(const std::string& context, const std::string& client, std::optional<std::string> application);
    void focusOut(const std::string& context);
    void destroyed(const std::string& context);
    // The focused context's cursor; ignored while no context has focus.
    void setLocation(int x, int y, int w, int h);
    // A key that moves the caret was passed on to the focused context, which reports the
    // caret's new place only once it has drawn the key.
    void keyPassed();

    struct Caret {
        std::string context;
        std::string client;
        std::optional<std::string> application;
        std::optional<channel::ScreenRect> rect;
        bool operator==(const Caret&) const = default;
    };
    std::optional<Caret> focused() const;
    std::optional<Caret> context(const std::string& context) const;

    // The reply to a request, none when it goes unanswered: a bad request, a client the
    // channel does not serve, no focused context, a focused context of another
    // application than the one asked for, an X focus on another application's window,
    // or no caret with a height. After a key that moves the caret it first waits, up to
    // the location wait, for the client to report where the key put it.
    std::optional<platform::UserInfo> answer(const platform::UserInfo& request) const;

private:
    FocusedApplication focusedApplication_;
    std::chrono::milliseconds locationWait_;
    mutable std::mutex mutex_;
    mutable std::condition_variable located_;
    // A key was passed on to the focused context since it last reported its caret.
    mutable bool awaitingLocation_ = false;
    std::map<std::string, Caret, std::less<>> contexts_;
    std::string focused_;
};

} // namespace quillfen::input
