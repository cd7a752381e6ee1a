#pragma once
#include "platform/Executor.hpp"
#include "session-hub/SessionHub.hpp"

#include <functional>
#include <memory>

namespace quillfen::autocomplete {

// Hands the hub's events one at a time to a handler on the main executor: the next
// event goes over only when the handler called `done` for the previous one, so the
// controller sees each event after the last one was fully handled. When the stream has
// ended and what waited was handled (or dropped, once the pump is gone), `ended` runs on
// the main executor.
//
// The pump has no thread: the stream's waker, on the hub's thread, moves what was pushed
// into an EventBacklog, where a shell's stale edits are dropped while the main executor
// is busy, and posts a step to the main executor when none is under way. So a frame
// reaches the main executor in one hand-over, and the hub never waits for the main
// executor, which may already have stopped for good when the app quits.
class EventPump {
public:
    using Handler = std::function<void(const hub::HubEvent& event, std::function<void()> done)>;

    EventPump(std::shared_ptr<hub::HubEventStream> events, platform::Executor& main, Handler handler,
              std::function<void()> ended);
    // Leaves the stream (stop the hub first, so that its end was seen) and never waits
    // for the main executor; nothing is handed over afterwards.
    ~EventPump();
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;

    // Events moved out of the stream that the handler has not been given yet.
    std::size_t waiting() const;

private:
    struct Inbox;

    std::shared_ptr<hub::HubEventStream> events_;
    std::shared_ptr<Inbox> inbox_;
};

} // namespace quillfen::autocomplete
