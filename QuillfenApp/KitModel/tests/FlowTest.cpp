#include "QuillfenApp/KitModel/Flow.hpp"

#include <gtest/gtest.h>

using namespace quillfen::kit;
namespace ui = quillfen::ui;

namespace {

struct SizeCase {
    const char* name;
    std::vector<ui::Size> children;
    std::optional<double> proposed;
    double spacing;
    ui::Size size;
    std::vector<size_t> rowCounts;
};

std::vector<size_t> rowCounts(const std::vector<FlowRow>& rows) {
    std::vector<size_t> counts;
    for (const auto& row : rows) {
        counts.push_back(row.count);
    }
    return counts;
}

} // namespace

TEST(FlowLayoutRules, SizesAndRows) {
    const SizeCase cases[] = {
        {"no children", {}, 300, 8, {0, 0}, {0}},
        {"no children, no width", {}, std::nullopt, 8, {0, 0}, {0}},
        {"no width: one row", {{40, 10}, {200, 24}, {300, 12}}, std::nullopt, 8, {556, 24}, {3}},
        {"exactly the width stays on one row", {{40, 10}, {50, 20}, {30, 16}}, 136, 8, {136, 20}, {3}},
        {"one point more moves the last child", {{40, 10}, {50, 20}, {31, 16}}, 136, 8, {98, 44}, {2, 1}},
        {"one point more in the first child too", {{41, 10}, {50, 20}, {30, 16}}, 136, 8, {99, 44}, {2, 1}},
        {"a child wider than the proposal", {{500, 30}}, 200, 8, {200, 30}, {1}},
        {"a wide child between narrow ones", {{20, 10}, {500, 30}, {20, 12}}, 200, 8, {200, 68}, {1, 1, 1}},
        {"rows take the tallest child and spacing between", {{60, 10}, {60, 20}, {60, 14}, {60, 6}}, 130, 4,
         {124, 38}, {2, 2}},
        {"no spacing: children and rows touch", {{50, 10}, {50, 10}, {50, 10}}, 100, 0, {100, 20}, {2, 1}},
        {"narrower than the proposal", {{30, 10}, {30, 10}}, 500, 6, {66, 10}, {2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flowSize(c.children, c.proposed, c.spacing), c.size) << c.name;
        EXPECT_EQ(rowCounts(flowRows(c.children, c.proposed, c.spacing)), c.rowCounts) << c.name;
    }
}

TEST(FlowLayoutRules, RowsKnowTheirExtent) {
    const std::vector<ui::Size> children{{40, 10}, {50, 20}, {30, 16}, {70, 8}};
    const auto rows = flowRows(children, 130, 10);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (FlowRow{.first = 0, .count = 2, .width = 100, .height = 20}));
    EXPECT_EQ(rows[1], (FlowRow{.first = 2, .count = 2, .width = 110, .height = 16}));
}

TEST(FlowLayoutRules, PlacementsCentreEachChildInItsRow) {
    struct Case {
        const char* name;
        std::vector<ui::Size> children;
        double width;
        ui::Point origin;
        double spacing;
        std::vector<ui::Point> points;
    };
    const Case cases[] = {
        {"the shorter child sits 5 below a 20 tall row's top", {{30, 10}, {30, 20}}, 200, {0, 0}, 8, {{0, 5}, {38, 0}}},
        {"rows start at the left edge and stack with spacing",
         {{60, 10}, {60, 20}, {60, 14}, {60, 6}},
         130,
         {12, 30},
         4,
         {{12, 35}, {76, 30}, {12, 54}, {76, 58}}},
        {"an overflowing child keeps its place on its own row", {{20, 10}, {500, 30}, {20, 12}}, 200, {0, 0}, 8,
         {{0, 0}, {0, 18}, {0, 56}}},
        {"no spacing", {{50, 10}, {50, 10}, {50, 10}}, 100, {0, 0}, 0, {{0, 0}, {50, 0}, {0, 10}}},
        {"none", {}, 100, {0, 0}, 8, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flowPlacements(c.children, c.width, c.origin, c.spacing), c.points) << c.name;
    }
}
