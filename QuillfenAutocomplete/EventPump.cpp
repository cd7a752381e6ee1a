#include "QuillfenAutocomplete/EventPump.hpp"

#include "QuillfenAutocomplete/EventBacklog.hpp"

#include <mutex>

namespace quillfen::autocomplete {

// Shared by the stream's waker, the tasks on the main executor and the handler's `done`,
// any of which may outlive the pump.
struct EventPump::Inbox : std::enable_shared_from_this<Inbox> {
    Inbox(platform::Executor& mainExecutor, Handler eventHandler, std::function<void()> endedHandler)
        : main(mainExecutor), handler(std::move(eventHandler)), ended(std::move(endedHandler)) {}

    platform::Executor& main;
    const Handler handler;
    const std::function<void()> ended;

    mutable std::mutex mutex;
    EventBacklog backlog;
    bool streamEnded = false;
    // The pump is gone: what still waits is dropped.
    bool stopped = false;
    bool finished = false;
    // A step is posted or an event is with the handler: nobody else may post one.
    bool busy = false;
    // Main executor only: a `done` called before the handler returned.
    bool handling = false;
    bool doneEarly = false;

    // From the stream's waker, on whichever thread pushed. Taking from the stream under
    // the inbox's lock keeps the stream's order when two threads wake it at once.
    void take(hub::HubEventStream& events) {
        {
            std::lock_guard lock(mutex);
            while (auto event = events.tryPop()) {
                backlog.push(std::move(*event));
            }
            streamEnded = streamEnded || events.isFinished();
            if (busy || finished || (backlog.empty() && !streamEnded)) {
                return;
            }
            busy = true;
        }
        postStep();
    }

    void postStep() {
        main.post([self = shared_from_this()] { self->step(); });
    }

    // On the main executor: hands over waiting events until one is still being handled.
    void step() {
        for (;;) {
            std::optional<hub::HubEvent> event;
            bool nowFinished = false;
            {
                std::lock_guard lock(mutex);
                if (finished) {
                    return;
                }
                event = stopped ? std::nullopt : backlog.pop();
                if (!event) {
                    busy = false;
                    nowFinished = finished = streamEnded;
                }
            }
            if (!event) {
                if (nowFinished) {
                    ended();
                }
                return;
            }
            handling = true;
            doneEarly = false;
            handler(*event, [self = shared_from_this()] { self->done(); });
            handling = false;
            if (!doneEarly) {
                return; // done posts the next step
            }
        }
    }

    void done() {
        if (handling) {
            doneEarly = true; // step's loop goes on, without growing the stack
            return;
        }
        postStep();
    }

    void stop() {
        std::lock_guard lock(mutex);
        stopped = true;
        backlog = EventBacklog();
    }
};

EventPump::EventPump(std::shared_ptr<hub::HubEventStream> events, platform::Executor& main, Handler handler,
                     std::function<void()> ended)
    : events_(std::move(events)), inbox_(std::make_shared<Inbox>(main, std::move(handler), std::move(ended))) {
    events_->setWaker([inbox = inbox_, events = events_.get()] { inbox->take(*events); });
}

EventPump::~EventPump() {
    events_->setWaker(nullptr);
    inbox_->stop();
}

std::size_t EventPump::waiting() const {
    std::lock_guard lock(inbox_->mutex);
    return inbox_->backlog.size();
}

} // namespace quillfen::autocomplete
