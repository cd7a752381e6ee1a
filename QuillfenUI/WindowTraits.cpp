/*
 * Lists the EWMH state names that a window's level and behaviour bits call for; level 0 with no
 * bits gives an empty list.
 */
#include "QuillfenUI/WindowTraits.hpp"

namespace quillfen::ui {

std::vector<std::string_view> ewmhStates(const WindowTraits& traits) {
    std::vector<std::string_view> states;
    if (traits.level > 0) {
        states.push_back("_NET_WM_STATE_ABOVE");
    }
    if (traits.collectionBehavior & WindowTraits::canJoinAllSpaces) {
        states.push_back("_NET_WM_STATE_STICKY");
    }
    // Part of panelBehavior, so traits made by panel() get both.
    if (traits.collectionBehavior & WindowTraits::ignoresCycle) {
        states.push_back("_NET_WM_STATE_SKIP_TASKBAR");
        states.push_back("_NET_WM_STATE_SKIP_PAGER");
    }
    return states;
}

} // namespace quillfen::ui
