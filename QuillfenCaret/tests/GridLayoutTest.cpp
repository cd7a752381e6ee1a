#include "QuillfenCaret/GridLayout.hpp"
#include "QuillfenCaret/TerminalTable.hpp"

#include <gtest/gtest.h>

namespace quillfen::caret {
namespace {

using Placement = GridLayout::Placement;
using TabBar = GridLayout::TabBar;

protocol::GridCursor cursor(std::int64_t row, std::int64_t column, protocol::GridSize size) {
    return {.row = row, .column = column, .size = size};
}

// 30 lines of 100 columns, cells 16 x 38 pixels, area 1600 x 1140 pixels.
const protocol::GridSize retina{.lines = 30, .columns = 100, .cellWidth = 16, .cellHeight = 38, .areaWidth = 1600, .areaHeight = 1140};
const GridLayout alacritty = gridLayout(Placement::topLeft);

TEST(GridLayout, TopLeftTakesTheTitleBar) {
    EXPECT_EQ(alacritty.cellRect(cursor(2, 5, retina), {100, 100, 800, 600}, 2, 28), (Rect{140, 166, 8, 19}));
}

TEST(GridLayout, PlaceTriesTheDisplayScaleThenOne) {
    const Rect frame{100, 100, 800, 600};
    EXPECT_EQ(alacritty.cellRect(cursor(2, 5, retina), frame, 1, 28), std::nullopt);
    EXPECT_EQ(alacritty.place(cursor(2, 5, retina), frame, 2, 28), (Rect{140, 166, 8, 19}));
    EXPECT_EQ(alacritty.place(cursor(2, 5, retina), frame, 1, 28), std::nullopt);
    // At scale 1 a grid of 8 x 19 pixels cells fits the same window.
    const protocol::GridSize plain{.lines = 30, .columns = 100, .cellWidth = 8, .cellHeight = 19, .areaWidth = 800, .areaHeight = 570};
    EXPECT_EQ(alacritty.place(cursor(2, 5, plain), frame, 2, 28), (Rect{140, 166, 8, 19}));
}

TEST(GridLayout, CellSizeFromTheArea) {
    auto size = retina;
    size.cellWidth = size.cellHeight = 0;
    EXPECT_EQ(alacritty.cellRect(cursor(2, 5, size), {100, 100, 800, 600}, 2, 28), (Rect{140, 166, 8, 19}));
    size.areaWidth = size.areaHeight = 0;
    EXPECT_EQ(alacritty.cellRect(cursor(2, 5, size), {100, 100, 800, 600}, 2, 28), std::nullopt);
}

TEST(GridLayout, RejectedFits) {
    struct Case {
        const char* name;
        GridLayout layout;
        protocol::GridCursor cursor;
        Rect frame;
        double scale;
    };
    const std::vector<Case> cases{
        {"no columns", alacritty, cursor(0, 0, {30, 0, 8, 19, 0, 0}), {0, 0, 800, 600}, 1},
        {"scale zero", alacritty, cursor(0, 0, retina), {0, 0, 800, 600}, 0},
        // Two cells of room beyond the title bar and no tab bar to explain them.
        {"unexplained height", alacritty, cursor(0, 0, retina), {0, 0, 800, 570 + 28 + 38}, 2},
        // Grid wider than the window by 1.5 points.
        {"too wide", alacritty, cursor(0, 0, retina), {0, 0, 798.5, 598}, 2},
        // More than a cell plus slack plus 1.5 of spare width.
        {"too narrow a grid", alacritty, cursor(0, 0, retina), {0, 0, 809.5, 598}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.layout.cellRect(c.cursor, c.frame, c.scale, 28), std::nullopt) << c.name;
    }
}

TEST(GridLayout, TopTabBarMovesTheGridDown) {
    GridLayout layout = alacritty;
    layout.tabBar = TabBar{TabBar::Edge::top, {28, 0}};
    // Title bar 28 and tab bar 28 above the grid.
    EXPECT_EQ(layout.cellRect(cursor(0, 0, retina), {0, 0, 800, 570 + 56}, 2, 28), (Rect{0, 56, 8, 19}));
}

TEST(GridLayout, BottomTabBarTakesRoomButNotTheTop) {
    const auto kitty = TerminalTable::strategy("net.kovidgoyal.kitty").get<CaretStrategy::Grid>()->layout;
    // 19 points of tab bar (one cell) plus 28 of title bar plus 4 spare: centered by 2.
    const auto rect = kitty.cellRect(cursor(1, 0, retina), {0, 0, 800, 570 + 28 + 19 + 4}, 2, 28);
    EXPECT_EQ(rect, (Rect{0, 28 + 2 + 19, 8, 19}));
}

TEST(GridLayout, BottomLeftAnchorsToTheBottomPadding) {
    const auto iterm =
        gridLayout(GridLayout::Placement::bottomLeft, {5, 0}, {5, 0}, {}, {2, 0}, std::nullopt, GridLayout::Panes::unknown, 17, false, 60);
    const protocol::GridSize size{30, 100, 16, 38, 0, 0};
    // Width: 5 + 800 + 5 and 20 of the 17 + 8 + 1.5 tolerated.
    const Rect frame{0, 0, 830, 0};
    // Room above the grid: up to 19 + 28 + 60 + 1.5.
    auto at = [&](double height) { return iterm.cellRect(cursor(29, 0, size), {frame.x, frame.y, frame.width, height}, 2, 28); };
    EXPECT_EQ(at(570 + 2 + 108), (Rect{5, 680 - 2 - 19, 8, 19}));
    EXPECT_EQ(at(570 + 2 + 108.5), std::nullopt);
    EXPECT_EQ(at(570 + 2 - 1.5), std::nullopt);
    // slack 17: a window one cell plus 18.5 points wider is refused, a little less is not.
    EXPECT_EQ(iterm.cellRect(cursor(0, 0, size), {0, 0, 810 + 8 + 18.5, 600}, 2, 28), std::nullopt);
    EXPECT_NE(iterm.cellRect(cursor(0, 0, size), {0, 0, 810 + 8 + 18, 600}, 2, 28), std::nullopt);
}

TEST(GridLayout, CenteredSplitsTheSpareRoom) {
    const protocol::GridSize size{.lines = 24, .columns = 80, .cellWidth = 6, .cellHeight = 13, .areaWidth = 480, .areaHeight = 312};
    // xterm's 2-pixel inner border on every side.
    EXPECT_EQ(GridLayout::generic().cellRect(cursor(3, 7, size), {50, 60, 484, 316}, 1, 0), (Rect{50 + 2 + 42, 60 + 2 + 39, 6, 13}));
}

// urxvt: a 2-pixel inner border, and its scrollbar left of the text area unless turned off.
TEST(GridLayout, TopRightKeepsTheGridAgainstTheRightBorder) {
    const auto urxvt = TerminalTable::strategy("rxvt-unicode").get<CaretStrategy::Grid>()->layout;
    const protocol::GridSize size{.lines = 24, .columns = 80, .cellWidth = 6, .cellHeight = 13, .areaWidth = 480, .areaHeight = 312};
    struct Case {
        const char* name;
        double windowWidth;
        std::optional<Rect> expected;
    };
    const std::vector<Case> cases{
        {"scrollbar of 12 on the left", 12 + 2 + 480 + 2, Rect{40 + 14 + 42, 40 + 2 + 39, 6, 13}},
        {"no scrollbar", 2 + 480 + 2, Rect{40 + 2 + 42, 40 + 2 + 39, 6, 13}},
        {"narrower than the grid", 480, std::nullopt},
        {"far wider than a scrollbar", 2 + 480 + 2 + 40, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(urxvt.cellRect(cursor(3, 7, size), {40, 40, c.windowWidth, 316}, 1, 0), c.expected) << c.name;
    }
}

} // namespace
} // namespace quillfen::caret
