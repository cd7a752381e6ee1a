#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/Clock.hpp"

namespace quillfen::testing {

// A clock that stands still until the test moves it; sleepers wake when it passes
// their deadline.
class ManualClock : public platform::Clock {
public:
    TimePoint now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    void sleepUntil(TimePoint deadline, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        moved_.wait(lock, stop, [&] { return now_ >= deadline; });
    }

    void advance(std::chrono::steady_clock::duration step) {
        {
            std::lock_guard lock(mutex_);
            now_ += step;
        }
        moved_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any moved_;
    TimePoint now_{};
};

} // namespace quillfen::testing
