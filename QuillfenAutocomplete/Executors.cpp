#include "QuillfenAutocomplete/Executors.hpp"

#include "platform/EventLoop.hpp"
#include "platform/SerialQueue.hpp"

namespace quillfen::autocomplete {

void EventLoopExecutor::post(std::function<void()> task) { loop_.async(std::move(task)); }

QueueExecutor::QueueExecutor(std::string label) : queue_(std::make_unique<platform::SerialQueue>(std::move(label))) {}

QueueExecutor::QueueExecutor(std::string label, platform::QueuePriority priority)
    : queue_(std::make_unique<platform::SerialQueue>(std::move(label), priority)) {}

QueueExecutor::~QueueExecutor() = default;

void QueueExecutor::post(std::function<void()> task) { queue_->async(std::move(task)); }

} // namespace quillfen::autocomplete
