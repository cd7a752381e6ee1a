#pragma once
#include <cstdint>
#include <memory>

namespace quillfen::caret {

// Which window the window manager made the active one (the root's _NET_ACTIVE_WINDOW),
// and a request to make one active that a window manager's focus-stealing prevention
// does not turn down: the one a pager or taskbar sends for the user's click.
class WindowActivation {
public:
    virtual ~WindowActivation() = default;
    // An X window id; false when another window or none is active.
    virtual bool isActive(std::uint32_t window) = 0;
    virtual void activate(std::uint32_t window) = 0;

    // A connection of its own to the X server of $DISPLAY; none without one.
    static std::unique_ptr<WindowActivation> x11();
};

} // namespace quillfen::caret
