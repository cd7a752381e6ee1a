#pragma once
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillfen::platform {

// The waiting half of a queue's sync: hands task to post, which queues it for another
// thread and returns false when it cannot, then waits for it and rethrows its
// exception here. Returns false, without waiting, when post refused the task.
bool postAndWait(const std::function<bool(std::function<void()>)>& post, const std::function<void()>& task);

// queue.sync(f) that hands back f's result.
template <class Queue, class F>
auto syncResult(Queue& queue, F&& f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        queue.sync([&] { f(); });
    } else {
        std::optional<R> out;
        queue.sync([&] { out.emplace(f()); });
        return std::move(*out);
    }
}

} // namespace quillfen::platform
