#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/Executor.hpp"

namespace quillfen::platform {

class EventLoop;
class SerialQueue;
enum class QueuePriority;

// Runs tasks on an event loop's thread. A task posted after the loop finished is dropped.
class EventLoopExecutor : public Executor {
public:
    explicit EventLoopExecutor(EventLoop& loop) : loop_(loop) {}
    void post(std::function<void()> task) override;

private:
    EventLoop& loop_;
};

// Runs tasks on a named thread of its own; destroying it runs what was posted first.
class QueueExecutor : public Executor {
public:
    explicit QueueExecutor(std::string label);
    QueueExecutor(std::string label, QueuePriority priority);
    ~QueueExecutor() override;
    void post(std::function<void()> task) override;

private:
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace quillfen::platform
