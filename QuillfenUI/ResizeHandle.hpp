#pragma once
#include <functional>
#include <optional>

#include "QuillfenUI/Geometry.hpp"
#include "QuillfenUI/PopupSettings.hpp"

namespace quillfen::ui {

// The popup's resize grip without its view: turns pointer events into resize phases
// and says when to push or pop the resize cursor. Positions are global screen points
// with y growing downward, so a drag down reports a positive height. It keeps its
// cursor for a drag that leaves it and never pushes twice without a pop.
// The side of the grip's square, in points.
double gripSide(const PopupStyle& style);

class ResizeHandle {
public:
    enum class CursorChange { none, push, pop };

    std::function<void(const ResizePhase&)> onResize;

    CursorChange entered();
    CursorChange exited();
    void pressed(Point global);
    void dragged(Point global);
    CursorChange released(bool pointerInside);

    bool dragging() const { return start_.has_value(); }

private:
    void report(const ResizePhase& phase) const;

    std::optional<Point> start_;
    bool hovering_ = false;
    bool cursorPushed_ = false;
};

} // namespace quillfen::ui
