#include "quillfen_input/CaretChannel.hpp"

#include <cmath>
#include <fmt/format.h>
#include <ibus.h>
#include <utility>

namespace quillfen::input {

namespace channel {

std::string requestName(const InputMethodIdentity& identity) { return identity.sourceID + ".caret.request"; }
std::string replyName(const InputMethodIdentity& identity) { return identity.sourceID + ".caret.reply"; }

const std::set<std::string, std::less<>>& clients() {
    // Konsole and Yakuake report their cursor to a Qt input method, as Zed does to its own.
    static const std::set<std::string, std::less<>> set = {"dev.zed.Zed", "dev.zed.Zed-Preview", "org.kde.konsole",
                                                           "org.kde.yakuake"};
    return set;
}

bool isValidRequestID(std::string_view id) {
    if (id.empty() || id.size() > 16) {
        return false;
    }
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string requestID(std::uint64_t random) { return fmt::format("{:x}", random == 0 ? 1 : random); }

platform::UserInfo encodeRequest(const Request& request) {
    return {{"id", request.id}, {"bundle", request.bundle}};
}

namespace {

const std::string* text(const platform::UserInfo& info, const char* key) {
    auto it = info.find(key);
    return it == info.end() ? nullptr : std::get_if<std::string>(&it->second);
}

std::optional<double> number(const platform::UserInfo& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end()) {
        return std::nullopt;
    }
    const double* value = std::get_if<double>(&it->second);
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return *value;
}

} // namespace

std::optional<Request> parseRequest(const platform::UserInfo& info) {
    const std::string* id = text(info, "id");
    const std::string* bundle = text(info, "bundle");
    if (!id || !isValidRequestID(*id) || !bundle) {
        return std::nullopt;
    }
    return Request{.id = *id, .bundle = *bundle};
}

platform::UserInfo encodeReply(const Request& request, const ScreenRect& rect) {
    return {{"id", request.id}, {"bundle", request.bundle}, {"x", rect.x},
            {"y", rect.y},      {"w", rect.w},                {"h", rect.h}};
}

std::optional<ScreenRect> parseReply(const platform::UserInfo& info, std::string_view id, std::string_view client) {
    const std::string* replyID = text(info, "id");
    const std::string* bundle = text(info, "bundle");
    if (!replyID || *replyID != id || !bundle || *bundle != client || !clients().contains(*bundle)) {
        return std::nullopt;
    }
    auto x = number(info, "x");
    auto y = number(info, "y");
    auto w = number(info, "w");
    auto h = number(info, "h");
    if (!x || !y || !w || !h) {
        return std::nullopt;
    }
    if (!(*h > 0 && *h <= 512 && *w >= 0 && *w <= 512 && std::abs(*x) <= 100000 && std::abs(*y) <= 100000)) {
        return std::nullopt;
    }
    return ScreenRect{.x = *x, .y = *y, .w = *w, .h = *h};
}

} // namespace channel

bool movesTheCaret(unsigned keyval, unsigned modifiers) {
    if ((modifiers & (IBUS_RELEASE_MASK | IBUS_CONTROL_MASK | IBUS_MOD1_MASK | IBUS_SUPER_MASK | IBUS_MOD4_MASK)) != 0) {
        return false;
    }
    if (keyval == IBUS_KEY_BackSpace || keyval == IBUS_KEY_Left || keyval == IBUS_KEY_Right) {
        return true;
    }
    const gunichar typed = ibus_keyval_to_unicode(keyval);
    return typed >= 0x20 && typed != 0x7f;
}

ContextCarets::ContextCarets(FocusedApplication focusedApplication, std::chrono::milliseconds locationWait)
    : focusedApplication_(std::move(focusedApplication)), locationWait_(locationWait) {}

void ContextCarets::focusIn(const std::string& context, const std::string& client,
                            std::optional<std::string> application) {
    std::lock_guard lock(mutex_);
    auto& caret = contexts_[context];
    caret.context = context;
    caret.client = client;
    caret.application = std::move(application);
    focused_ = context;
    awaitingLocation_ = false;
    located_.notify_all();
}

void ContextCarets::focusOut(const std::string& context) {
    std::lock_guard lock(mutex_);
    if (focused_ == context) {
        focused_.clear();
        awaitingLocation_ = false;
        located_.notify_all();
    }
}

void ContextCarets::destroyed(const std::string& context) {
    std::lock_guard lock(mutex_);
    contexts_.erase(context);
    if (focused_ == context) {
        focused_.clear();
        awaitingLocation_ = false;
        located_.notify_all();
    }
}

void ContextCarets::setLocation(int x, int y, int w, int h) {
    std::lock_guard lock(mutex_);
    auto it = contexts_.find(focused_);
    if (focused_.empty() || it == contexts_.end()) {
        return;
    }
    // A rectangle given with a negative size spans from its other corner.
    const double left = w < 0 ? double(x) + w : double(x);
    const double top = h < 0 ? double(y) + h : double(y);
    it->second.rect = channel::ScreenRect{.x = left, .y = top, .w = std::abs(double(w)), .h = std::abs(double(h))};
    awaitingLocation_ = false;
    located_.notify_all();
}

void ContextCarets::keyPassed() {
    std::lock_guard lock(mutex_);
    awaitingLocation_ = !focused_.empty();
}

std::optional<ContextCarets::Caret> ContextCarets::focused() const {
    std::lock_guard lock(mutex_);
    auto it = contexts_.find(focused_);
    if (focused_.empty() || it == contexts_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<ContextCarets::Caret> ContextCarets::context(const std::string& context) const {
    std::lock_guard lock(mutex_);
    auto it = contexts_.find(context);
    if (it == contexts_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<platform::UserInfo> ContextCarets::answer(const platform::UserInfo& info) const {
    auto request = channel::parseRequest(info);
    if (!request || !channel::clients().contains(request->bundle)) {
        return std::nullopt;
    }
    {
        // The app asks as soon as the shell has the key, often before the client has drawn
        // it: answered at once, the caret would be one key behind. A key that moved
        // nothing after all is answered with the caret there is once the wait is over.
        std::unique_lock lock(mutex_);
        located_.wait_for(lock, locationWait_, [this] { return !awaitingLocation_; });
        awaitingLocation_ = false;
    }
    auto caret = focused();
    // The field with the focus may be another application's: the one asked for may not
    // talk to the input method at all.
    if (!caret || caret->application != request->bundle || !caret->rect || !(caret->rect->h > 0)) {
        return std::nullopt;
    }
    // The application was read when the context took the focus, and IBus may move the
    // focus to a field before the X server moves it to that field's window: the field
    // is the asked-for application's only while that application still has the X focus.
    if (focusedApplication_() != request->bundle) {
        return std::nullopt;
    }
    return channel::encodeReply(*request, *caret->rect);
}

} // namespace quillfen::input
