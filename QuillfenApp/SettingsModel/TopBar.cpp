/*
 * Measures and places the two children of the window's top bar from their ideal sizes alone, with
 * no state beyond the two widths in the struct.
 */
#include "QuillfenApp/SettingsModel/TopBar.hpp"

#include <algorithm>

namespace quillfen::settingswindow {

Size TopBar::sizeThatFits(std::optional<double> proposedWidth, std::span<const Size> children) const {
    double widths = 0;
    double height = 0;
    for (const auto& child : children) {
        widths += child.width;
        height = std::max(height, child.height);
    }
    // A proposed width is taken even when the children need more; without one, children 400 and
    // 150 wide give 12 + 60 + 550 = 622.
    return {proposedWidth.value_or(gap + trafficLights + widths), height};
}

std::optional<TopBar::Placement> TopBar::place(const Rect& bounds, std::span<const Size> children) const {
    if (children.size() != 2) {
        return std::nullopt;
    }
    const Size bar = children[0];
    const Size menu = children[1];
    const double menuX = bounds.x + bounds.width - menu.width;
    // In bounds from 20 and 660 wide, with a 400 bar and a 150 menu, this is 150, but the menu's
    // gap allows only 118.
    const double centred = bounds.x + bounds.width / 2 - bar.width / 2;
    // Centred while that keeps the gap before the menu; never inside the buttons' zone,
    // even when the two then overlap.
    const double barX = std::max(std::min(centred, menuX - gap - bar.width), bounds.x + trafficLights);
    const double midY = bounds.y + bounds.height / 2;
    return Placement{{barX, midY - bar.height / 2}, {menuX, midY - menu.height / 2}};
}

} // namespace quillfen::settingswindow
