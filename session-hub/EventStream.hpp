#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quillfen::hub {

// An unbounded, thread-safe hand-over from one producer thread to whoever drains it.
// Nothing pushed is ever dropped for a slow consumer. After finish, the consumer still
// gets what was buffered, then pop reports the end.
template <class T>
class EventStream {
public:
    using Waker = std::function<void()>;

    // Ignored once the stream is finished.
    void push(T value) {
        std::shared_ptr<const Waker> wake;
        {
            std::lock_guard lock(mutex_);
            if (finished_) {
                return;
            }
            items_.push_back(std::move(value));
            wake = waker_;
        }
        ready_.notify_all();
        if (wake) {
            (*wake)();
        }
    }

    void finish() {
        std::shared_ptr<const Waker> wake;
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
            wake = waker_;
        }
        ready_.notify_all();
        if (wake) {
            (*wake)();
        }
    }

    // Called after every push and after finish, on that caller's thread and outside the
    // lock, so a consumer that drains with tryPop from another thread's event loop needs
    // no thread of its own parked in pop. Called once at once too, for what came before.
    // A call under way when the waker is replaced or cleared still runs to its end.
    void setWaker(Waker wake) {
        auto shared = wake ? std::make_shared<const Waker>(std::move(wake)) : nullptr;
        {
            std::lock_guard lock(mutex_);
            waker_ = shared;
        }
        if (shared) {
            (*shared)();
        }
    }

    // The next item; waits for one. Nothing when the stream has finished and is drained.
    std::optional<T> pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return finished_ || !items_.empty(); });
        return take();
    }

    // As pop, but gives up after timeout: nothing then too (isFinished tells which).
    template <class Rep, class Period>
    std::optional<T> pop(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, timeout, [&] { return finished_ || !items_.empty(); });
        return take();
    }

    std::optional<T> tryPop() {
        std::lock_guard lock(mutex_);
        return take();
    }

    // Finished and nothing left to pop: iteration is over.
    bool isFinished() const {
        std::lock_guard lock(mutex_);
        return finished_ && items_.empty();
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    std::optional<T> take() {
        if (items_.empty()) {
            return std::nullopt;
        }
        std::optional<T> out(std::move(items_.front()));
        items_.pop_front();
        return out;
    }

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
    bool finished_ = false;
    std::shared_ptr<const Waker> waker_;
};

} // namespace quillfen::hub
