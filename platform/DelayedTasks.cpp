#include "platform/DelayedTasks.hpp"

namespace quillfen::platform {

DelayedTasks::DelayedTasks(std::string label, std::shared_ptr<Clock> clock, Post post)
    : clock_(std::move(clock)), post_(std::move(post)), queue_(std::move(label)) {}

DelayedTasks::~DelayedTasks() {
    // Wakes the sleeper at once; the queue then runs out its tasks without posting.
    stop_.request_stop();
}

void DelayedTasks::after(std::chrono::steady_clock::duration delay, std::function<void()> task) {
    const Clock::TimePoint deadline = clock_->now() + delay;
    queue_.async([clock = clock_, post = post_, stop = stop_.get_token(), deadline, task = std::move(task)]() mutable {
        clock->sleepUntil(deadline, stop);
        if (!stop.stop_requested()) {
            post(std::move(task));
        }
    });
}

} // namespace quillfen::platform
