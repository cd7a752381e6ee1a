#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace quillfen::caret {

// Follows one top-level window on the X server: whether it stays the active window, and
// where it is. Events are read on the owner's thread whenever fd() is readable.
class WindowWatch {
public:
    enum class Change {
        deactivated, // another window became active, or the window went off screen
        activated,   // it is the active window again
        moved,       // same size, another place
        resized,
    };

    virtual ~WindowWatch() = default;
    // Follows the window active now, or nothing when none is; its id.
    virtual std::uint32_t followActive() = 0;
    virtual void stop() = 0;
    virtual std::uint32_t followed() const = 0;
    virtual int fd() const = 0;
    // Reads the events that arrived and reports what they changed, once per kind, a
    // resize before a move.
    virtual void dispatch() = 0;

    std::function<void(Change)> onChange;

    // A connection of its own to the X server of $DISPLAY; none without one.
    static std::unique_ptr<WindowWatch> x11();
};

} // namespace quillfen::caret
