/*
 * Queues closures from any thread under a mutex and runs them on the thread that calls runUntil or
 * runPending. post wakes a waiting runUntil, which drains the queue, tests its condition and
 * sleeps until more work arrives or the limit passes.
 */
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/Executor.hpp"
#include "QuillfenRuntimes/tests/FakeInstaller.hpp"

namespace quillfen::runtimesclient::testkit {

// The main thread of a test: other threads post to it, the test runs what arrived.
class TestMain : public platform::Executor {
public:
    void post(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        arrived_.notify_all();
    }
    // Runs posted tasks until the condition holds; false after the time limit.
    bool runUntil(const std::function<bool()>& condition,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            runPending();
            if (condition()) {
                return true;
            }
            std::unique_lock lock(mutex_);
            // The predicate sees tasks posted since the drain, so no wake-up is lost. A condition
            // that changes without a post is noticed only at the next task or the time limit.
            if (!arrived_.wait_until(lock, end, [&] { return !tasks_.empty(); })) {
                return condition();
            }
        }
    }
    void runPending() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) {
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Runs unlocked, so a task may post again; the same loop picks that up.
            task();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> tasks_;
};

} // namespace quillfen::runtimesclient::testkit
