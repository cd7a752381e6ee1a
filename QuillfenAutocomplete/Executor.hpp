#pragma once
#include <functional>
#include <memory>
#include <string>

namespace quillfen::platform {
class EventLoop;
class SerialQueue;
enum class QueuePriority;
} // namespace quillfen::platform

namespace quillfen::autocomplete {

// Where a piece of work runs: the main actor (the tool's event loop, the app's UI
// thread) or a worker off it. Tasks posted to one executor run one at a time, in the
// order they were posted, and never inside post itself.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void post(std::function<void()> task) = 0;
};

// Runs tasks on an event loop's thread. A task posted after the loop finished is dropped.
class EventLoopExecutor : public Executor {
public:
    explicit EventLoopExecutor(platform::EventLoop& loop) : loop_(loop) {}
    void post(std::function<void()> task) override;

private:
    platform::EventLoop& loop_;
};

// Runs tasks on a named thread of its own; destroying it runs what was posted first.
class QueueExecutor : public Executor {
public:
    explicit QueueExecutor(std::string label);
    QueueExecutor(std::string label, platform::QueuePriority priority);
    ~QueueExecutor() override;
    void post(std::function<void()> task) override;

private:
    std::unique_ptr<platform::SerialQueue> queue_;
};

} // namespace quillfen::autocomplete
