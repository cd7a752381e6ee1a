#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace quillfen::caret {

// Tells when another application comes to the front: the X server's _NET_ACTIVE_WINDOW
// moves to a window of another process (by _NET_WM_PID; by window where a window names
// no process). Events are read on the owner's thread whenever fd() is readable.
class ActiveApplicationWatch {
public:
    virtual ~ActiveApplicationWatch() = default;
    virtual int fd() const = 0;
    // Reads what arrived; calls onActivate once when the front application changed.
    virtual void dispatch() = 0;

    std::function<void()> onActivate;

    // A connection of its own to the X server of $DISPLAY; none without one.
    static std::unique_ptr<ActiveApplicationWatch> x11();
};

} // namespace quillfen::caret
