#pragma once
#include "QuillfenAutocomplete/Executor.hpp"
#include "session-hub/SessionHub.hpp"

#include <functional>
#include <memory>
#include <thread>

namespace quillfen::autocomplete {

// Hands the hub's events one at a time to a handler on the main executor: the next
// event goes over only when the handler called `done` for the previous one, so the
// controller sees each event after the last one was fully handled. When the stream has
// ended, `ended` runs on the main executor.
class EventPump {
public:
    using Handler = std::function<void(const hub::HubEvent& event, std::function<void()> done)>;

    EventPump(std::shared_ptr<hub::HubEventStream> events, Executor& main, Handler handler,
              std::function<void()> ended);
    // Waits for the stream's end: stop the hub first.
    ~EventPump();
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;

private:
    void run();

    std::shared_ptr<hub::HubEventStream> events_;
    Executor& main_;
    Handler handler_;
    std::function<void()> ended_;
    std::thread thread_;
};

} // namespace quillfen::autocomplete
