#pragma once
#include <optional>
#include <span>

#include "QuillfenUI/Geometry.hpp"

namespace quillfen::settingswindow {

using ui::Point;
using ui::Rect;
using ui::Size;

// The band beside the window buttons: the section bar centred in the window while it
// fits, the look menu at the trailing edge. The buttons' zone is a fixed width, never
// asked of the window.
struct TopBar {
    double gap = 12;
    double trafficLights = 60;

    // children: the ideal sizes, in order. No proposed width: everything side by side.
    Size sizeThatFits(std::optional<double> proposedWidth, std::span<const Size> children) const;

    struct Placement {
        Point sectionBar;
        Point menu;
        bool operator==(const Placement&) const = default;
    };
    // Top-left corners of the section bar and the menu, each at its ideal size and
    // centred on the bar's height; none unless there are exactly two children.
    std::optional<Placement> place(const Rect& bounds, std::span<const Size> children) const;
};

} // namespace quillfen::settingswindow
