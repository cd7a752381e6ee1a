#pragma once
#include "platform/Desktop/Notifications.hpp"
#include "quillfen_input/CaretChannel.hpp"
#include "quillfen_input/InputMethodIdentity.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillfen::input {

// The app's end of the caret channel: posts a request and waits for the input method's
// reply with the same id. One request is in flight; a newer one replaces it, and the
// older waiter then gets nothing.
class InputMethodCaret {
public:
    // The process's one asker, for this app's flavour, on the session bus.
    static InputMethodCaret& shared();

    // Without a center (no session bus) every request comes back empty.
    InputMethodCaret(InputMethodIdentity identity, std::shared_ptr<platform::NotificationCenter> center,
                     std::function<std::uint64_t()> random);
    ~InputMethodCaret();
    InputMethodCaret(const InputMethodCaret&) = delete;
    InputMethodCaret& operator=(const InputMethodCaret&) = delete;

    const InputMethodIdentity& identity() const { return identity_; }

    // The first time it is turned on it starts observing replies; turning off keeps them.
    void setEnabled(bool enabled);

    // Blocks for up to the wait; none on the main thread, for a client the channel does
    // not serve, while disabled, on a timeout or when a newer request replaced this one.
    std::optional<channel::ScreenRect> caretRect(const std::optional<std::string>& client,
                                                 std::chrono::milliseconds wait);

    // The reply handler.
    void received(const platform::Notification& notification);

private:
    struct Pending {
        std::string nonce;
        std::string bundleID;
        std::optional<channel::ScreenRect> rect;
    };

    InputMethodIdentity identity_;
    std::shared_ptr<platform::NotificationCenter> center_;
    std::function<std::uint64_t()> random_;
    std::mutex lock_;
    std::condition_variable done_;
    bool enabled_ = false;
    std::optional<Pending> pending_;
    // Only touched by setEnabled; destroyed first, so no reply arrives half-way.
    bool observing_ = false;
    platform::NotificationCenter::Observation observation_;
};

// True on the process's first thread.
bool isMainThread();

} // namespace quillfen::input
