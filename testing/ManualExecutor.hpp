#pragma once
#include "platform/Executor.hpp"

#include <cstddef>
#include <deque>
#include <functional>

namespace quillfen::testing {

// An executor that runs what was posted only when the test says so, so every ordering of
// slow work and its results can be shown.
class ManualExecutor : public platform::Executor {
public:
    void post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
    // Runs what is queued, including what those tasks queue; returns how many ran.
    int drain() {
        int ran = 0;
        while (!tasks_.empty()) {
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            task();
            ++ran;
        }
        return ran;
    }
    std::size_t waiting() const { return tasks_.size(); }

private:
    std::deque<std::function<void()>> tasks_;
};

} // namespace quillfen::testing
