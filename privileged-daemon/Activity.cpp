/*
 * Keeps a count of running requests and a queue of idle timers. begin() moves the generation on,
 * which makes earlier timers stale, so a finished request needs end() and then a fresh
 * scheduleIdleExit().
 */
#include "privileged-daemon/Activity.hpp"

namespace quillfen::privileged::daemon {

Activity::Activity(const platform::Clock& clock, std::chrono::milliseconds idle) : clock_(clock), idle_(idle) {
    scheduleIdleExit();
}

void Activity::begin() {
    running_ += 1;
    generation_ += 1;
}

void Activity::end() { running_ -= 1; }

void Activity::scheduleIdleExit() { timers_.push_back({.deadline = clock_.now() + idle_, .generation = generation_}); }

std::optional<Activity::TimePoint> Activity::nextDeadline() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.front().deadline;
}

bool Activity::fireDue() {
    TimePoint now = clock_.now();
    while (!timers_.empty() && timers_.front().deadline <= now) {
        Timer timer = timers_.front();
        timers_.pop_front();
        // A timer armed at generation 1 is discarded once another begin() has made it 2.
        if (running_ == 0 && generation_ == timer.generation) return true;
    }
    return false;
}

} // namespace quillfen::privileged::daemon
