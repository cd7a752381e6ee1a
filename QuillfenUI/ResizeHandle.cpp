/*
 * Follows a press, drag and release on the grip. A press stores its point, later drags report
 * their offset from that point, and the release clears it. The caller carries out the returned
 * cursor change, which is recorded here as already done.
 */
#include "QuillfenUI/ResizeHandle.hpp"

#include <algorithm>
#include <cmath>

namespace quillfen::ui {

double gripSide(const PopupStyle& style) {
    // Font size 13 gives 11, then 12; size 20 gives 17, then 19.
    return std::max(std::round(std::round(style.fontSize * 0.85) * 1.1), 12.0);
}

void ResizeHandle::report(const ResizePhase& phase) const {
    if (onResize) {
        onResize(phase);
    }
}

ResizeHandle::CursorChange ResizeHandle::entered() {
    hovering_ = true;
    if (cursorPushed_) {
        return CursorChange::none;
    }
    cursorPushed_ = true;
    return CursorChange::push;
}

ResizeHandle::CursorChange ResizeHandle::exited() {
    hovering_ = false;
    // While a press is held, leaving pops nothing; released() does it later.
    if (start_ || !cursorPushed_) {
        return CursorChange::none;
    }
    cursorPushed_ = false;
    return CursorChange::pop;
}

void ResizeHandle::pressed(Point global) {
    start_ = global;
    report(ResizeBegan{});
}

void ResizeHandle::dragged(Point global) {
    if (!start_) {
        return;
    }
    report(ResizeChanged{{global.x - start_->x, global.y - start_->y}});
}

ResizeHandle::CursorChange ResizeHandle::released(bool pointerInside) {
    if (!start_) {
        return CursorChange::none;
    }
    // Cleared before the report, so dragging() is already false inside the callback.
    start_.reset();
    report(ResizeEnded{});
    hovering_ = pointerInside;
    if (!pointerInside && cursorPushed_) {
        cursorPushed_ = false;
        return CursorChange::pop;
    }
    return CursorChange::none;
}

} // namespace quillfen::ui
