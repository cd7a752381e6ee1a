/*
 * Checks where the popup goes for a caret on given screens, and how its frame behaves on resizing.
 * The y axis points up here, so a popup below the caret has the smaller y. A placement starts from
 * the caret, moves left by the typed word and a fixed 36 points, goes under the line or flips
 * above it, and is then kept inside the visible part of a screen. The last tests cover the window
 * level, a resize stored in settings, and the change to top-left coordinates.
 */
#include "QuillfenUI/PopupPlacement.hpp"

#include <gtest/gtest.h>

#include "QuillfenUI/PopupSettings.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::ui {
namespace {

// A main screen with a dock at the left and the bottom and a menu bar, and a taller
// second screen to its right.
const ScreenArea mainScreen{{0, 0, 1440, 900}, {50, 70, 1390, 805}};
// The second rectangle is the visible part: nothing is cut at the left or bottom here, and 25
// points are cut at the top.
const ScreenArea secondScreen{{1440, 0, 1920, 1080}, {1440, 0, 1920, 1055}};
const std::vector<ScreenArea> screens{mainScreen, secondScreen};

// The default style with 12 suggestions: 440 by 24 × 8 + 8 + 62 + 23.
constexpr double panelWidth = 440;
// Twelve suggestions count as the 8 rows shown by default. The 313 written out below is 600 − 285
// − 2, so a change to the default style moves it too.
constexpr double panelHeight = 285;

// Widths above 0 and below 40 are believed; 0, 40 and negative ones fall back to 8.
TEST(PopupPlacement, CellWidthComesFromAPlausibleCaret) {
    EXPECT_EQ(cellWidth({0, 0, 2, 17}), 2);
    EXPECT_EQ(cellWidth({0, 0, 39.5, 17}), 39.5);
    EXPECT_EQ(cellWidth({0, 0, 0, 17}), 8);
    EXPECT_EQ(cellWidth({0, 0, 40, 17}), 8);
    EXPECT_EQ(cellWidth({0, 0, -3, 17}), 8);
}

TEST(PopupPlacement, Examples) {
    struct Case {
        const char* name;
        Rect caret;
        int queryLength;
        Rect expected;
    };
    // In the first case three letters of 2 points and the fixed 36 give x = 458. With 8-point
    // cells the word takes 24, so x is 440. A caret at y 200 would put the popup at −87, under the
    // visible bottom of 70, so it goes above: 200 + 17 + 2 = 219. At x 1400 the popup would end at
    // 1804 and is pulled back to 1000.
    const Case cases[] = {
        {"names under the word, 2-point cells", {500, 600, 2, 17}, 3, {500 - 6 - 36, 600 - panelHeight - 2, panelWidth, panelHeight}},
        {"8-point cells for a caret 0 wide", {500, 600, 0, 17}, 3, {500 - 60, 313, panelWidth, panelHeight}},
        {"8-point cells for a caret 40 wide", {500, 600, 40, 17}, 3, {440, 313, panelWidth, panelHeight}},
        {"flipped above the caret near the bottom", {500, 200, 2, 17}, 0, {464, 217 + 2, panelWidth, panelHeight}},
        {"near the right edge", {1400, 600, 2, 17}, 0, {1440 - panelWidth, 313, panelWidth, panelHeight}},
        {"left of the visible frame", {60, 600, 2, 17}, 3, {50, 313, panelWidth, panelHeight}},
        // 13 would be under the main screen's dock but fits on the second screen.
        {"second screen", {1500, 300, 2, 17}, 0, {1464, 13, panelWidth, panelHeight}},
        {"second screen's right edge", {3300, 600, 2, 17}, 0, {3360 - panelWidth, 313, panelWidth, panelHeight}},
        {"on no screen: the main screen", {5000, 600, 2, 17}, 0, {1440 - panelWidth, 313, panelWidth, panelHeight}},
    };
    for (const auto& c : cases) {
        auto placement = placePopup(PopupStyle{}, {.suggestionCount = 12, .queryLength = c.queryLength, .caret = c.caret},
                                    screens);
        EXPECT_EQ(placement.frame, c.expected) << c.name;
    }
}

TEST(PopupPlacement, WithoutScreensNothingIsClamped) {
    auto placement = placePopup(PopupStyle{}, {.suggestionCount = 12, .queryLength = 0, .caret = {5000, 10, 2, 17}}, {});
    // The y of −277 stays as it is: with no screen there is no bottom edge to make it flip.
    EXPECT_EQ(placement.frame, (Rect{5000 - 36, 10 - panelHeight - 2, panelWidth, panelHeight}));
}

TEST(PopupPlacement, APanelWiderThanTheScreenEndsAtItsRightEdge) {
    PopupStyle style;
    style.width = 1000;
    const std::vector<ScreenArea> small{{{0, 0, 800, 600}, {0, 0, 800, 600}}};
    auto placement = placePopup(style, {.suggestionCount = 1, .caret = {300, 400, 2, 17}}, small);
    EXPECT_EQ(placement.frame.maxX(), 800);
    // The right edge wins over the left: 800 − 1000 leaves the first 200 points off the screen.
    EXPECT_EQ(placement.frame.minX(), -200);
}

TEST(PopupPlacement, AnEmptyListHasTheListPaddingDetailsAndFooter) {
    auto placement = placePopup(PopupStyle{}, {.suggestionCount = 0, .caret = {500, 600, 2, 17}}, screens);
    // No rows are counted, which leaves 93 points.
    EXPECT_EQ(placement.frame.height, 8 + 62 + 23);
}

TEST(PopupPlacement, TheLevelIsAtLeastFloating) {
    // A missing level and one under 3 become 3, while a higher one such as 25 is kept.
    const std::pair<std::optional<int>, int> levels[] = {{std::nullopt, 3}, {0, 3}, {3, 3}, {25, 25}};
    for (const auto& [windowLevel, expected] : levels) {
        auto placement =
            placePopup(PopupStyle{}, {.suggestionCount = 1, .windowLevel = windowLevel, .caret = {500, 600, 2, 17}}, screens);
        EXPECT_EQ(placement.level, expected) << windowLevel.value_or(-1);
    }
}

TEST(PopupPlacement, AResizeKeepsTheTopLeftCorner) {
    quillfen::testing::TempHome home;
    // The store is a file in the temporary home, so a second Defaults on the same path can read
    // back what was saved.
    PopupSettings settings(platform::Defaults(std::string(platform::Defaults::appDomain), home.config() / "defaults"));
    Rect start = placePopup(settings.style(), {.suggestionCount = 12, .caret = {500, 600, 2, 17}}, screens).frame;

    // Taken before the drag starts: 8 rows show, and the resize counts from there.
    int rows = settings.style().visibleRows(12);
    settings.resize(ResizeBegan{}, rows);
    // A drag of 72 points down is three rows of 24, giving 11 rows.
    settings.resize(ResizeChanged{{100, 3 * 24}}, rows);
    EXPECT_EQ(settings.style().width, 540);
    EXPECT_EQ(settings.style().maxVisibleRows, 11);
    Rect resized = keepingTopLeft(start, settings.style().panelSize(12));
    // Eleven rows make 264 + 93 = 357. The top edge stays put, so the origin's y drops by the 72
    // points gained.
    EXPECT_EQ(resized, (Rect{start.minX(), start.maxY() - 357, 540, 357}));
    // Saved already, though no ResizeEnded was sent.
    EXPECT_EQ(PopupSettings::load(platform::Defaults(std::string(platform::Defaults::appDomain), home.config() / "defaults")),
              settings.style());
}

TEST(PopupPlacement, FramesFlipToTopLeftSpaceAndBack) {
    Rect frame{100, 70, 440, 285};
    Rect flipped = toTopLeft(frame, 900);
    // The top edge is at 70 + 285 = 355, which is 545 from the top of a 900-point screen. The same
    // sum turns 545 back into 70.
    EXPECT_EQ(flipped, (Rect{100, 900 - 355, 440, 285}));
    EXPECT_EQ(fromTopLeft(flipped, 900), frame);
}

} // namespace
} // namespace quillfen::ui
