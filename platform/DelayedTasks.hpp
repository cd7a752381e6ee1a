#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "platform/Clock.hpp"
#include "platform/SerialQueue.hpp"

namespace quillfen::platform {

// Runs tasks after a delay: a serial queue of its own waits on the clock, then hands each
// task to `post`, which runs it on the owner's thread. Tasks are waited for in the order
// they were queued, so with one delay for all they fall due in that order too.
class DelayedTasks {
public:
    using Post = std::function<void(std::function<void()>)>;

    DelayedTasks(std::string label, std::shared_ptr<Clock> clock, Post post);
    // Tasks not yet handed over are dropped.
    ~DelayedTasks();
    DelayedTasks(const DelayedTasks&) = delete;
    DelayedTasks& operator=(const DelayedTasks&) = delete;

    void after(std::chrono::steady_clock::duration delay, std::function<void()> task);

private:
    std::shared_ptr<Clock> clock_;
    Post post_;
    std::stop_source stop_;
    SerialQueue queue_;
};

} // namespace quillfen::platform
