/*
 * Hands tasks to the event loop or serial queue behind each executor, which runs them later in
 * posting order.
 */
#include "platform/Executors.hpp"

#include "platform/EventLoop.hpp"
#include "platform/SerialQueue.hpp"

namespace quillfen::platform {

void EventLoopExecutor::post(std::function<void()> task) { loop_.async(std::move(task)); }

QueueExecutor::QueueExecutor(std::string label) : queue_(std::make_unique<SerialQueue>(std::move(label))) {}

QueueExecutor::QueueExecutor(std::string label, QueuePriority priority)
    : queue_(std::make_unique<SerialQueue>(std::move(label), priority)) {}

// SerialQueue is complete only here; in the header, unique_ptr could not delete it.
QueueExecutor::~QueueExecutor() = default;

void QueueExecutor::post(std::function<void()> task) { queue_->async(std::move(task)); }

} // namespace quillfen::platform
