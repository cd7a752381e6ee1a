#include "QuillfenAutocomplete/EventPump.hpp"

#include "platform/SerialQueue.hpp"

#include <future>

namespace quillfen::autocomplete {

EventPump::EventPump(std::shared_ptr<hub::HubEventStream> events, Executor& main, Handler handler,
                     std::function<void()> ended)
    : events_(std::move(events)), main_(main), handler_(std::move(handler)), ended_(std::move(ended)),
      thread_([this] { run(); }) {}

EventPump::~EventPump() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void EventPump::run() {
    platform::setCurrentThreadName("quillfen.events");
    while (auto event = events_->pop()) {
        auto handled = std::make_shared<std::promise<void>>();
        std::future<void> finished = handled->get_future();
        // The task holds its own handler: done may let the pump end while it still runs.
        main_.post([handler = handler_, event = std::move(*event), handled] {
            handler(event, [handled] { handled->set_value(); });
        });
        finished.wait();
    }
    main_.post(ended_);
}

} // namespace quillfen::autocomplete
