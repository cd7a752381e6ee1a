#include "platform/SerialQueue.hpp"

#include <pthread.h>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace quillfen::platform {

std::string threadNameFor(const std::string& name) {
    constexpr std::size_t limit = 15;
    if (name.size() <= limit) {
        return name;
    }
    std::size_t cut = limit;
    // Step back over continuation bytes so a multi-byte character is not split.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return name.substr(0, cut);
}

void setCurrentThreadName(const std::string& name) {
    ::pthread_setname_np(::pthread_self(), threadNameFor(name).c_str());
}

SerialQueue::SerialQueue(std::string label, QueuePriority priority) : label_(std::move(label)), priority_(priority) {
    thread_ = std::thread([this] { loop(); });
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task) {
    if (isCurrent()) {
        throw std::logic_error("SerialQueue::sync called on its own queue " + label_);
    }
    postAndWait(
        [this](std::function<void()> wrapped) {
            async(std::move(wrapped));
            return true;
        },
        task);
}

void SerialQueue::loop() {
    setCurrentThreadName(label_);
    if (priority_ == QueuePriority::background) {
        // Linux keeps the nice value per thread; a thread or child process starts with its
        // creator's. Best effort: the work runs all the same.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
        if (tasks_.empty()) {
            return; // closing and drained
        }
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        [&]() noexcept { task(); }();
        task = nullptr; // captured state dies before the lock is taken again
        lock.lock();
    }
}

} // namespace quillfen::platform
