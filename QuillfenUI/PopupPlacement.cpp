/*
 * Works out the popup's frame and window level from the caret, the style and the screens, and
 * flips frames between bottom-left and top-left coordinates.
 */
#include "QuillfenUI/PopupPlacement.hpp"

#include <algorithm>

namespace quillfen::ui {

// Both limits are excluded, so widths of 0 and 40 give 8.
double cellWidth(const Rect& caret) { return caret.width > 0 && caret.width < 40 ? caret.width : 8; }

namespace {

const ScreenArea* screenFor(const Rect& caret, const std::vector<ScreenArea>& screens, size_t mainScreen) {
    for (const auto& screen : screens) {
        if (screen.frame.intersects(caret)) {
            return &screen;
        }
    }
    return mainScreen < screens.size() ? &screens[mainScreen] : nullptr;
}

} // namespace

PopupPlacement placePopup(const PopupStyle& style, const PlacementRequest& request,
                          const std::vector<ScreenArea>& screens, size_t mainScreen) {
    const Rect& caret = request.caret;
    Size size = style.panelSize(request.suggestionCount);
    double x = caret.minX() - cellWidth(caret) * request.queryLength - style.nameInset();
    // With y pointing up, below means subtracting: a caret at 500 and a height of 200 give 298, a
    // 2-point gap under the caret.
    double y = caret.minY() - size.height - 2;
    if (const ScreenArea* screen = screenFor(caret, screens, mainScreen)) {
        const Rect& visible = screen->visibleFrame;
        if (y < visible.minY()) {
            // No room below: above the caret, whether or not it fits there.
            y = caret.maxY() + 2;
        }
        // Left first, so a popup wider than the screen ends at its right edge.
        x = std::max(x, visible.minX());
        x = std::min(x, visible.maxX() - size.width);
    }
    int level = request.windowLevel ? std::max(*request.windowLevel, floatingWindowLevel) : floatingWindowLevel;
    return {Rect{x, y, size.width, size.height}, level};
}

Rect keepingTopLeft(const Rect& base, Size size) {
    // The top edge is maxY: for a base with y 100 and height 50, a new height of 80 gives y 70 and
    // the top stays at 150.
    return Rect{base.minX(), base.maxY() - size.height, size.width, size.height};
}

Rect toTopLeft(const Rect& frame, double mainScreenHeight) {
    return Rect{frame.x, mainScreenHeight - frame.maxY(), frame.width, frame.height};
}

// The flip undoes itself: on a 1000-point screen, y 100 with height 200 becomes 700, and 700
// becomes 100 again.
Rect fromTopLeft(const Rect& frame, double mainScreenHeight) { return toTopLeft(frame, mainScreenHeight); }

} // namespace quillfen::ui
