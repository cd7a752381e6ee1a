#include "platform/SyncCall.hpp"

#include <exception>
#include <future>

namespace quillfen::platform {

bool postAndWait(const std::function<bool(std::function<void()>)>& post, const std::function<void()>& task) {
    std::promise<void> done;
    auto result = done.get_future();
    bool queued = post([&] {
        try {
            task();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    if (!queued) {
        return false;
    }
    result.get();
    return true;
}

} // namespace quillfen::platform
