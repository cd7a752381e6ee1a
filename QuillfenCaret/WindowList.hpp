#pragma once
#include "QuillfenCaret/GridLayout.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen::caret {

// The desktop's on-screen windows. Rectangles are in the top-left space of the whole
// desktop, in points.
class WindowList {
public:
    struct Window {
        Rect bounds;
        // 0 for normal windows; the floating level for windows kept above the others.
        int layer = 0;
        bool operator==(const Window&) const = default;
    };
    // The application in front.
    struct Front {
        std::int32_t pid = 0;
        std::string windowClass;
        std::string executable; // file name of /proc/<pid>/exe
        // Its terminal-table identity, when it is a known terminal.
        std::optional<std::string> bundleID;
    };

    virtual ~WindowList() = default;
    // The process's on-screen windows, front to back.
    virtual std::vector<Window> windows(std::int32_t ownerPID) const = 0;
    virtual std::optional<Front> frontmost() const = 0;
    // The application whose window holds the keyboard focus now; none where unknown.
    virtual std::optional<Front> focused() const { return std::nullopt; }

    // The first normal-layer window big enough in points for the grid's lines and columns.
    std::optional<Window> gridWindow(std::int32_t pid, const protocol::GridCursor& cursor) const;

    // The X server's list through EWMH; none without a display.
    static std::unique_ptr<WindowList> x11();
};

} // namespace quillfen::caret
