#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/Clock.hpp"

namespace quillfen::privileged::daemon {

// The idle-exit bookkeeping. Every arming adds a timer and none is cancelled: a timer
// that fires finds the daemon idle only when no request began since it was armed and
// none is running, so the daemon ends `idle` after start-up or after the last reply,
// never during a request. All of it runs on the daemon's one loop thread.
class Activity {
public:
    using TimePoint = platform::Clock::TimePoint;

    // Arms the first timer: the idle clock runs from start-up.
    Activity(const platform::Clock& clock, std::chrono::milliseconds idle);

    void begin();
    void end();
    void scheduleIdleExit();

    // The earliest armed timer.
    std::optional<TimePoint> nextDeadline() const;
    // Fires the timers due by now; true when one found the daemon idle since its arming.
    bool fireDue();

    int64_t running() const { return running_; }
    int64_t generation() const { return generation_; }

private:
    struct Timer {
        TimePoint deadline;
        int64_t generation;
    };
    const platform::Clock& clock_;
    std::chrono::milliseconds idle_;
    int64_t running_ = 0;
    int64_t generation_ = 0;
    std::deque<Timer> timers_; // in deadline order: all wait the same time
};

} // namespace quillfen::privileged::daemon
