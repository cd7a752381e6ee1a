#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "QuillfenUI/Geometry.hpp"

namespace quillfen::kit {

// The flow layout's rules over plain sizes: children left to right in rows like words in
// a paragraph, a new row when the next child would pass the width. The layout item
// measures its children and places them where these say. Sizes and points are the UI
// geometry's, in points.

// A run of consecutive children: [first, first + count).
struct FlowRow {
    size_t first = 0;
    size_t count = 0;
    double width = 0;
    double height = 0;
    bool operator==(const FlowRow&) const = default;
};

// Always at least one row (empty when there are no children). No width: one row.
std::vector<FlowRow> flowRows(std::span<const ui::Size> children, std::optional<double> maxWidth, double spacing);
// The size the layout takes for a proposed width (none: unbounded).
ui::Size flowSize(std::span<const ui::Size> children, std::optional<double> proposedWidth, double spacing);
// Each child's top-left corner inside bounds of the given width whose top-left is origin.
std::vector<ui::Point> flowPlacements(std::span<const ui::Size> children, double width, ui::Point origin,
                                      double spacing);

} // namespace quillfen::kit
