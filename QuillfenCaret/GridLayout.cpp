/*
 * Turns a cursor's column and row into a rectangle by accounting for the frame's size piece by
 * piece: grid, padding, title bar, tab bar. cellRect() converts the report to points, subtracts
 * what the layout predicts from the frame, and gives up when the remainder is negative or too
 * large, so a report whose size does not match the frame yields none rather than a misplaced
 * caret. place() runs it at one or two scales.
 */
#include "QuillfenCaret/GridLayout.hpp"

#include <algorithm>

namespace quillfen::caret {

namespace {
// Every fit allows this much either way, for rounding in the terminal's own layout.
constexpr double tolerance = 1.5;
} // namespace

std::optional<Rect> GridLayout::cellRect(const protocol::GridCursor& cursor, const Rect& frame, double s,
                                         double titleBar) const {
    const auto& g = cursor.size;
    if (s <= 0 || g.columns <= 0 || g.lines <= 0) {
        return std::nullopt;
    }
    const auto lines = static_cast<double>(g.lines);
    const auto columns = static_cast<double>(g.columns);
    // The reported text area in points; only the fixed parts of the padding may be in it.
    double verticalPadding = 0;
    // Zero or less, here and in areaHeight, means no usable area; the grid is then measured as
    // cell size times count.
    double areaWidth = 0;
    if (areaIncludesPadding) {
        verticalPadding = top.points + bottom.points;
        areaWidth = g.areaWidth >= 1 ? static_cast<double>(g.areaWidth) / s - (left.points + right.points) : 0;
    } else {
        areaWidth = g.areaWidth >= 1 ? static_cast<double>(g.areaWidth) / s : 0;
    }
    double kw = static_cast<double>(g.cellWidth) / s;
    double kh = static_cast<double>(g.cellHeight) / s;
    const bool noCell = g.cellWidth < 1 || g.cellHeight < 1;
    double areaHeight = 0;
    if (g.areaHeight > 0) {
        areaHeight = static_cast<double>(g.areaHeight) / s - verticalPadding;
        if (noCell) {
            if (areaWidth <= 0 || areaHeight <= 0) {
                return std::nullopt;
            }
            kh = areaHeight / lines;
            kw = areaWidth / columns;
        }
    } else if (noCell) {
        return std::nullopt;
    }

    // The area is preferred because whole-pixel cells can lose a remainder: 1283 pixels over 80
    // columns may be reported as 16 each, and 16 * 80 is only 1280.
    const double gridWidth = areaWidth > 0 ? areaWidth : kw * columns;
    const double padLeft = left.value(kw);
    const double spareWidth = frame.width - gridWidth - padLeft - right.value(kw);
    // Up to a cell may be left over, since a window need not be a whole number of cells wide;
    // slack widens that for a layout with something else beside the grid.
    if (!(spareWidth > -tolerance && spareWidth < kw + slack + tolerance)) {
        return std::nullopt;
    }

    const double gridHeight = areaHeight > 0 ? areaHeight : kh * lines;
    const double padTop = top.value(kh);
    const double padBottom = bottom.value(kh);
    double spareHeight = frame.height - gridHeight - padTop - padBottom;
    double gridTop = 0;
    if (placement == Placement::bottomLeft) {
        if (!(spareHeight > -tolerance && spareHeight < kh + titleBar + maxChrome + tolerance)) {
            return std::nullopt;
        }
        // Measured from the bottom edge, so the exact height of whatever sits above the grid does
        // not matter.
        gridTop = frame.maxY() - padBottom - gridHeight;
    } else {
        // The title bar counts only if there is room for it: with titleBar 28, a remainder of 30
        // leaves 2, while a remainder of 5 is taken to mean the frame has none.
        double chrome = spareHeight >= titleBar - tolerance ? titleBar : 0;
        spareHeight -= chrome;
        if (spareHeight >= kh + tolerance) {
            // More than a cell unexplained: only a tab bar may account for it.
            if (!tabBar) {
                return std::nullopt;
            }
            const double tab = tabBar->height.value(kh);
            // With cells 16 high, a remainder of 40 and a tab bar of 28, 12 is left and accepted;
            // a top bar then moves the grid down by 28.
            spareHeight -= tab;
            if (!(spareHeight > -tolerance && spareHeight < kh + tolerance)) {
                return std::nullopt;
            }
            if (tabBar->edge == TabBar::Edge::top) {
                chrome += tab;
            }
        }
        if (!(spareHeight > -tolerance)) {
            return std::nullopt;
        }
        gridTop = frame.y + chrome + padTop;
        if (placement == Placement::centered) {
            // Tolerance lets the remainder be slightly negative; the clamp keeps that from
            // shifting the grid up.
            gridTop += std::max(spareHeight, 0.0) * 0.5;
        }
    }
    double gridLeft = frame.x + padLeft;
    if (placement == Placement::centered) {
        gridLeft += std::max(spareWidth, 0.0) * 0.5;
    } else if (placement == Placement::topRight) {
        gridLeft = frame.maxX() - right.value(kw) - gridWidth;
    }
    return Rect{gridLeft + kw * static_cast<double>(cursor.column), gridTop + kh * static_cast<double>(cursor.row), kw, kh};
}

std::optional<Rect> GridLayout::place(const protocol::GridCursor& cursor, const Rect& frame, double displayScale,
                                      double titleBar) const {
    // At scale 1 both tries would be the same. When both scales fit, the display's wins.
    if (displayScale != 1) {
        if (auto rect = cellRect(cursor, frame, displayScale, titleBar)) {
            return rect;
        }
    }
    return cellRect(cursor, frame, 1, titleBar);
}

GridLayout gridLayout(GridLayout::Placement placement, GridLayout::Length left, GridLayout::Length right, GridLayout::Length top,
                      GridLayout::Length bottom, std::optional<GridLayout::TabBar> tabBar, GridLayout::Panes panes, double slack,
                      bool areaIncludesPadding, double maxChrome) {
    GridLayout layout;
    layout.placement = placement;
    layout.left = left;
    layout.right = right;
    layout.top = top;
    layout.bottom = bottom;
    layout.tabBar = tabBar;
    layout.panes = panes;
    layout.slack = slack;
    layout.areaIncludesPadding = areaIncludesPadding;
    layout.maxChrome = maxChrome;
    return layout;
}

} // namespace quillfen::caret
