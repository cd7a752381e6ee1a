#include "QuillfenAutocomplete/EventBacklog.hpp"

namespace quillfen::autocomplete {

namespace {

enum class Kind { edit, grid, other };

Kind kindOf(const hub::HubEvent& event) {
    const auto* message = event.get<hub::HubEvent::Message>();
    if (!message) {
        return Kind::other;
    }
    switch (message->message.kind()) {
    case protocol::ShellMessage::Case::edit: return Kind::edit;
    case protocol::ShellMessage::Case::grid: return Kind::grid;
    default: return Kind::other;
    }
}

} // namespace

void EventBacklog::drop(std::optional<List::iterator>& entry) {
    if (entry) {
        events_.erase(*entry);
        entry.reset();
    }
}

void EventBacklog::push(hub::HubEvent event) {
    const std::int32_t pid = event.pid();
    const Kind kind = kindOf(event);
    if (kind == Kind::other) {
        replaceable_.erase(pid); // what waits before it must stay
        events_.push_back(std::move(event));
        return;
    }
    Replaceable& waiting = replaceable_[pid];
    if (kind == Kind::edit) {
        drop(waiting.edit);
    }
    drop(waiting.grid);
    events_.push_back(std::move(event));
    (kind == Kind::edit ? waiting.edit : waiting.grid) = std::prev(events_.end());
}

std::optional<hub::HubEvent> EventBacklog::pop() {
    if (events_.empty()) {
        return std::nullopt;
    }
    const auto first = events_.begin();
    if (auto found = replaceable_.find(first->pid()); found != replaceable_.end()) {
        Replaceable& waiting = found->second;
        if (waiting.edit == first) {
            waiting.edit.reset();
        }
        if (waiting.grid == first) {
            waiting.grid.reset();
        }
        if (!waiting.edit && !waiting.grid) {
            replaceable_.erase(found);
        }
    }
    std::optional<hub::HubEvent> out(std::move(*first));
    events_.erase(first);
    return out;
}

} // namespace quillfen::autocomplete
