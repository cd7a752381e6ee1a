#pragma once
#include "QuillfenUI/Geometry.hpp"
#include "shell-protocol/ShellRecords.hpp"

#include <optional>

namespace quillfen::caret {

using ui::Rect;

// Where a terminal puts its text grid inside its window or view, so that the shell's
// grid report can be turned into the rectangle of the cursor cell.
struct GridLayout {
    // A fixed part in points plus a multiple of the cell width or height.
    struct Length {
        double points = 0;
        double cells = 0;
        double value(double cell) const { return points + cells * cell; }
        bool operator==(const Length&) const = default;
    };
    // topRight: the grid is anchored to the right padding and spare room goes to the left,
    // where a terminal may show a scrollbar.
    enum class Placement { topLeft, centered, bottomLeft, topRight };
    struct TabBar {
        enum class Edge { top, bottom };
        Edge edge = Edge::top;
        Length height;
        bool operator==(const TabBar&) const = default;
    };
    enum class Panes { unknown, focusedView, wezterm };

    Placement placement = Placement::topLeft;
    Length left;
    Length right;
    Length top;
    Length bottom;
    std::optional<TabBar> tabBar;
    Panes panes = Panes::unknown;
    double slack = 0;
    bool areaIncludesPadding = false;
    double maxChrome = 0;

    bool operator==(const GridLayout&) const = default;

    // The cursor cell inside frame at one scale; none when the grid does not fit.
    std::optional<Rect> cellRect(const protocol::GridCursor& cursor, const Rect& frame, double scale,
                                 double titleBar) const;
    // cellRect at the display's scale, then at 1.
    std::optional<Rect> place(const protocol::GridCursor& cursor, const Rect& frame, double displayScale,
                              double titleBar) const;

    // The layout used for terminals the table does not know.
    static GridLayout generic() {
        GridLayout layout;
        layout.placement = Placement::centered;
        return layout;
    }
};

// A layout with every field in order; the rest keep their defaults.
GridLayout gridLayout(GridLayout::Placement placement, GridLayout::Length left = {}, GridLayout::Length right = {},
                      GridLayout::Length top = {}, GridLayout::Length bottom = {},
                      std::optional<GridLayout::TabBar> tabBar = std::nullopt,
                      GridLayout::Panes panes = GridLayout::Panes::unknown, double slack = 0,
                      bool areaIncludesPadding = false, double maxChrome = 0);

} // namespace quillfen::caret
