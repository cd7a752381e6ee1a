/*
 * Turns the asynchronous request and reply notifications into one blocking call. The caller stores
 * a pending request, posts it and sleeps on a condition variable until the reply handler fills in
 * the rectangle, a newer request takes the slot or the time runs out. The lock guards the pending
 * request and the enabled flag, which the two sides share.
 */
#include "quillfen_input/InputMethodCaret.hpp"

#include "platform/Bundle.hpp"

#include <random>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillfen::input {

// On Linux the first thread's id equals the process id.
bool isMainThread() { return ::syscall(SYS_gettid) == ::getpid(); }

InputMethodCaret& InputMethodCaret::shared() {
    static InputMethodCaret caret = [] {
        std::optional<std::string> app;
        if (auto bundle = platform::Bundle::main()) {
            app = bundle->identifier();
        }
        return InputMethodCaret(InputMethodIdentity::forApp(app), platform::NotificationCenter::shared(), [] {
            static std::mutex mutex;
            static std::mt19937_64 engine{std::random_device{}()};
            std::lock_guard lock(mutex);
            // The range runs from 1 to the largest 64-bit value, so zero, which requestID would
            // fold into 1, is not drawn.
            return std::uniform_int_distribution<std::uint64_t>(1)(engine);
        });
    }();
    return caret;
}

InputMethodCaret::InputMethodCaret(InputMethodIdentity identity, std::shared_ptr<platform::NotificationCenter> center,
                                   std::function<std::uint64_t()> random)
    : identity_(std::move(identity)), center_(std::move(center)), random_(std::move(random)) {}

InputMethodCaret::~InputMethodCaret() { observation_.reset(); }

void InputMethodCaret::setEnabled(bool enabled) {
    if (enabled && !observing_ && center_) {
        observation_ = center_->observe(channel::replyName(identity_),
                                        [this](const platform::Notification& n) { received(n); });
        observing_ = true;
    }
    std::lock_guard lock(lock_);
    enabled_ = enabled;
}

std::optional<channel::ScreenRect> InputMethodCaret::caretRect(const std::optional<std::string>& client,
                                                               std::chrono::milliseconds wait) {
    if (isMainThread() || !client || !channel::clients().contains(*client) || !center_) {
        return std::nullopt;
    }
    const std::string id = channel::requestID(random_());
    {
        std::lock_guard lock(lock_);
        if (!enabled_) {
            return std::nullopt;
        }
        // Stored before the request is posted, so that even an immediate reply finds its id here.
        pending_ = Pending{.nonce = id, .bundleID = *client, .rect = std::nullopt};
    }
    // An older waiter gives up at once.
    done_.notify_all();
    // Posted with the lock released, because received takes the same lock.
    center_->post(channel::requestName(identity_), channel::encodeRequest({.id = id, .bundle = *client}));
    std::unique_lock lock(lock_);
    done_.wait_for(lock, wait, [&] { return !pending_ || pending_->nonce != id || pending_->rect; });
    if (!pending_ || pending_->nonce != id) {
        return std::nullopt;
    }
    // Empty after a timeout. Clearing the slot either way makes received drop a late reply.
    auto rect = pending_->rect;
    pending_.reset();
    return rect;
}

void InputMethodCaret::received(const platform::Notification& notification) {
    {
        std::lock_guard lock(lock_);
        // The first valid reply wins; later ones for the same id are ignored.
        if (!pending_ || pending_->rect) {
            return;
        }
        auto rect = channel::parseReply(notification.userInfo, pending_->nonce, pending_->bundleID);
        if (!rect) {
            return;
        }
        pending_->rect = rect;
    }
    done_.notify_all();
}

} // namespace quillfen::input
