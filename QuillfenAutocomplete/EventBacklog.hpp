#pragma once
#include "session-hub/HubEvent.hpp"

#include <cstdint>
#include <list>
#include <map>
#include <optional>

namespace quillfen::autocomplete {

// The hub's events waiting for the main actor, with the stale ones dropped so a shell
// that reports faster than popups are made cannot pile up work. A shell's edit replaces
// its edit still waiting, and a grid report its grid report still waiting, as long as
// nothing else from that shell came in between; a newer edit also drops the grid report
// waiting after the old one, which could only place the old popup. Every other event is
// kept in its place, so what is kept keeps each shell's order.
class EventBacklog {
public:
    void push(hub::HubEvent event);
    std::optional<hub::HubEvent> pop();
    std::size_t size() const { return events_.size(); }
    bool empty() const { return events_.empty(); }

private:
    using List = std::list<hub::HubEvent>;
    // A shell's waiting events that a newer one may still replace.
    struct Replaceable {
        std::optional<List::iterator> edit;
        std::optional<List::iterator> grid;
    };

    void drop(std::optional<List::iterator>& entry);

    List events_;
    std::map<std::int32_t, Replaceable> replaceable_;
};

} // namespace quillfen::autocomplete
