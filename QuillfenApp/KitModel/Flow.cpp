#include "QuillfenApp/KitModel/Flow.hpp"

#include <algorithm>

namespace quillfen::kit {

std::vector<FlowRow> flowRows(std::span<const ui::Size> children, std::optional<double> maxWidth, double spacing) {
    std::vector<FlowRow> rows(1);
    double x = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        const ui::Size& child = children[i];
        // The first child of a row always goes in, however wide: it overflows its row.
        if (rows.back().count > 0 && maxWidth && x + spacing + child.width > *maxWidth) {
            rows.push_back(FlowRow{.first = i});
            x = 0;
        }
        FlowRow& row = rows.back();
        x += child.width + (row.count > 0 ? spacing : 0);
        row.count += 1;
        row.width = x;
        row.height = std::max(row.height, child.height);
    }
    return rows;
}

ui::Size flowSize(std::span<const ui::Size> children, std::optional<double> proposedWidth, double spacing) {
    const auto rows = flowRows(children, proposedWidth, spacing);
    ui::Size size;
    for (const FlowRow& row : rows) {
        size.width = std::max(size.width, row.width);
        size.height += row.height;
    }
    size.height += spacing * static_cast<double>(rows.size() - 1);
    if (proposedWidth) {
        size.width = std::min(size.width, *proposedWidth);
    }
    return size;
}

std::vector<ui::Point> flowPlacements(std::span<const ui::Size> children, double width, ui::Point origin,
                                      double spacing) {
    std::vector<ui::Point> points(children.size());
    double y = origin.y;
    for (const FlowRow& row : flowRows(children, width, spacing)) {
        double x = origin.x;
        for (size_t i = row.first; i < row.first + row.count; ++i) {
            points[i] = {.x = x, .y = y + (row.height - children[i].height) * 0.5};
            x += children[i].width + spacing;
        }
        y += row.height + spacing;
    }
    return points;
}

} // namespace quillfen::kit
