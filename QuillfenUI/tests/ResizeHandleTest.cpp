/*
 * Calls a ResizeHandle directly, with no window or real pointer, and checks what it gives back:
 * the phases handed to onResize, and the cursor change returned by entered, exited and released. A
 * last test checks gripSide against a table of font sizes.
 */
#include "QuillfenUI/ResizeHandle.hpp"

#include <gtest/gtest.h>

namespace quillfen::ui {
namespace {

using Cursor = ResizeHandle::CursorChange;

// The callback captures this, so a Reports has to stay where it was built; a copy's handle would
// still append to the first one's phases.
struct Reports {
    ResizeHandle handle;
    std::vector<ResizePhase> phases;
    Reports() {
        handle.onResize = [this](const ResizePhase& phase) { phases.push_back(phase); };
    }
};

TEST(ResizeHandle, ADragIsReportedFromItsStart) {
    Reports r;
    r.handle.pressed({500.5, 300});
    r.handle.dragged({470.5, 290});
    // Changes count from the press, not from the previous drag: 520 - 500.5 = 19.5 and 330 - 300 =
    // 30, where steps would give 49.5 and 40.
    r.handle.dragged({520, 330});
    EXPECT_EQ(r.handle.released(true), Cursor::none);
    EXPECT_EQ(r.phases, (std::vector<ResizePhase>{ResizeBegan{}, ResizeChanged{{-30, -10}}, ResizeChanged{{19.5, 30}},
                                                  ResizeEnded{}}));
}

TEST(ResizeHandle, EventsWithoutAPressReportNothing) {
    Reports r;
    r.handle.dragged({1, 1});
    EXPECT_EQ(r.handle.released(false), Cursor::none);
    EXPECT_TRUE(r.phases.empty());
    // With no onResize set, a drag must still be tracked.
    ResizeHandle silent;
    silent.pressed({0, 0});
    silent.dragged({5, 5});
    EXPECT_TRUE(silent.dragging());
}

TEST(ResizeHandle, TheCursorStaysForADragThatLeaves) {
    Reports r;
    EXPECT_EQ(r.handle.entered(), Cursor::push);
    EXPECT_EQ(r.handle.entered(), Cursor::none);
    r.handle.pressed({0, 0});
    // The pop is held back here and comes from released(false) instead.
    EXPECT_EQ(r.handle.exited(), Cursor::none);
    EXPECT_EQ(r.handle.released(false), Cursor::pop);
    // Entered and left again outside a drag.
    EXPECT_EQ(r.handle.entered(), Cursor::push);
    EXPECT_EQ(r.handle.exited(), Cursor::pop);
    EXPECT_EQ(r.handle.exited(), Cursor::none);
    // A drag that ends over the grip keeps the cursor until the pointer leaves.
    EXPECT_EQ(r.handle.entered(), Cursor::push);
    r.handle.pressed({0, 0});
    EXPECT_EQ(r.handle.released(true), Cursor::none);
    EXPECT_EQ(r.handle.exited(), Cursor::pop);
}

TEST(ResizeHandle, GripSideFollowsTheFontSize) {
    const std::pair<double, double> sides[] = {{10, 12}, {13, 12}, {16, 15}, {24, 22}};
    for (const auto& [fontSize, side] : sides) {
        PopupStyle style;
        style.fontSize = fontSize;
        EXPECT_EQ(gripSide(style), side) << fontSize;
    }
}

} // namespace
} // namespace quillfen::ui
