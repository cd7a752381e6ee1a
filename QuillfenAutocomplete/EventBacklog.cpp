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
    events_.push_back(std::move(event));
    const auto added = std::prev(events_.end());
    if (kind == Kind::grid) {
        drop(waiting.grid);
        waiting.grid = added;
        return;
    }
    if (waiting.edit && waiting.grid) {
        // The newest pair becomes the anchor; the older anchor is superseded.
        drop(waiting.anchorEdit);
        drop(waiting.anchorGrid);
        waiting.anchorEdit = waiting.edit;
        waiting.anchorGrid = waiting.grid;
    } else if (waiting.edit) {
        drop(waiting.edit);
    }
    // A grid report whose edit was handed over stays: it anchors the line.
    waiting.edit = added;
    waiting.grid.reset();
}

std::optional<hub::HubEvent> EventBacklog::pop() {
    if (events_.empty()) {
        return std::nullopt;
    }
    const auto first = events_.begin();
    if (auto found = replaceable_.find(first->pid()); found != replaceable_.end()) {
        Replaceable& waiting = found->second;
        for (auto* entry : {&waiting.edit, &waiting.grid, &waiting.anchorEdit, &waiting.anchorGrid}) {
            if (*entry == first) {
                entry->reset();
            }
        }
        if (!waiting.edit && !waiting.grid && !waiting.anchorEdit && !waiting.anchorGrid) {
            replaceable_.erase(found);
        }
    }
    std::optional<hub::HubEvent> out(std::move(*first));
    events_.erase(first);
    return out;
}

} // namespace quillfen::autocomplete
