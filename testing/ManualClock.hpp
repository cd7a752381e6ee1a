#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/Clock.hpp"

namespace quillfen::testing {

// A clock that stands still until the test moves it; sleepers wake when it passes
// their deadline. Its calendar starts at 2026-01-01 00:00 UTC and moves with it.
class ManualClock : public platform::Clock {
public:
    TimePoint now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    Date date() const override {
        std::lock_guard lock(mutex_);
        return Date(std::chrono::seconds(1'767'225'600)) +
               std::chrono::duration_cast<Date::duration>(now_.time_since_epoch());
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

// Makes the clock the process's for the life of this value.
class PinnedClock {
public:
    explicit PinnedClock(platform::Clock& clock) : previous_(platform::Clock::replaceCurrent(&clock)) {}
    ~PinnedClock() { platform::Clock::replaceCurrent(previous_); }
    PinnedClock(const PinnedClock&) = delete;
    PinnedClock& operator=(const PinnedClock&) = delete;

private:
    platform::Clock* previous_;
};

} // namespace quillfen::testing
