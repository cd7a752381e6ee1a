#pragma once
#include "session-hub/HubEvent.hpp"

#include <cstdint>
#include <list>
#include <map>
#include <optional>

namespace quillfen::autocomplete {

// The hub's events waiting for the main actor, with the stale ones dropped so a shell
// that reports faster than popups are made cannot pile up work. A grid report places the
// popup of the edit before it and anchors the line's later edits, so an edit and its grid
// report go together: a shell's newest edit waits with its grid report, and with the pair
// before it, which carries the newest anchor; an edit that has no grid report yet is
// replaced by a newer one, and a grid report by a newer one for the same edit. Nothing
// waiting is replaced across any other event of that shell, and every other event is kept
// in its place, so what is kept keeps each shell's order.
class EventBacklog {
public:
    void push(hub::HubEvent event);
    std::optional<hub::HubEvent> pop();
    std::size_t size() const { return events_.size(); }
    bool empty() const { return events_.empty(); }

private:
    using List = std::list<hub::HubEvent>;
    // A shell's waiting events that a newer one may still replace: the newest edit with
    // its grid report, and the pair before it.
    struct Replaceable {
        std::optional<List::iterator> edit;
        std::optional<List::iterator> grid;
        std::optional<List::iterator> anchorEdit;
        std::optional<List::iterator> anchorGrid;
    };

    void drop(std::optional<List::iterator>& entry);

    List events_;
    std::map<std::int32_t, Replaceable> replaceable_;
};

} // namespace quillfen::autocomplete
