#pragma once
#include "platform/SyncCall.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quillfen::platform {

// Sets the calling thread's name, cut to the 15 bytes Linux keeps (never inside a
// UTF-8 sequence).
void setCurrentThreadName(const std::string& name);
// The name as it will be stored for a thread.
std::string threadNameFor(const std::string& name);

// background: work nobody waits for, at the lowest CPU priority; the threads and processes
// its tasks start have it too.
enum class QueuePriority { normal, background };

// One named thread that runs tasks one at a time in the order they were queued.
// Destroying the queue runs the tasks already queued, then joins the thread.
class SerialQueue {
public:
    explicit SerialQueue(std::string label, QueuePriority priority = QueuePriority::normal);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    // Queues a task and returns at once. A task must not throw; one that does ends the
    // program, as an uncaught exception on any thread would.
    void async(std::function<void()> task);

    // Queues a task and waits for it; its exception is rethrown here. Calling it from a
    // task of this queue would wait for itself, so it throws std::logic_error instead.
    void sync(const std::function<void()>& task);

    // sync that hands back the task's result.
    template <class F>
    auto syncResult(F&& f) -> std::invoke_result_t<F&> {
        return platform::syncResult(*this, std::forward<F>(f));
    }

    // True on this queue's thread.
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void loop();

    std::string label_;
    QueuePriority priority_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool closing_ = false;
    std::thread thread_;
};

} // namespace quillfen::platform
