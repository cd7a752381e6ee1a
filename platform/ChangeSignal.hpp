#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace quillfen::platform {

// A model's change notification without a UI toolkit: handlers run in the order they
// were connected, on the thread that emits. Ids are never reused, so a stale id
// cannot disconnect a newer handler. Models emit only on a real change.
template <class... Args>
class ChangeSignal {
public:
    using Handler = std::function<void(Args...)>;
    using Id = std::uint64_t;

    Id connect(Handler handler) {
        Id id = ++lastId_;
        handlers_.emplace(id, std::move(handler));
        return id;
    }
    void disconnect(Id id) { handlers_.erase(id); }

    // Not "emit": Qt defines that as a macro.
    void notify(Args... args) const {
        // A copy, so a handler may connect or disconnect while we walk the list.
        auto handlers = handlers_;
        for (const auto& [id, handler] : handlers) {
            handler(args...);
        }
    }

private:
    std::map<Id, Handler> handlers_;
    Id lastId_ = 0;
};

} // namespace quillfen::platform
