/*
 * Checks the environment that views see as Kit: its palette, its fixed fonts, its motion
 * durations, and the glow backdrop drawn over its paper. The views copy what they see into
 * properties of their own, and the tests read these back through the root or look at rendered
 * pixels. Scheme and motion settings are changed while a view is alive, so its bindings have to
 * follow. The motion tests read values straight after a write to tell a jump from an animation.
 */
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "KitHarness.hpp"
#include "QuietHarness.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;
using quillfen::ui::viewtest::countNear;

TEST(KitEnvironmentView, OutsideAnyRootTheLightRosePalette) {
    KitHarness h(R"(
Rectangle {
    property color seenAccent: Kit.palette.accent
    property bool seenDark: Kit.macOSDark
    property QtObject seenKit: Kit
    color: Kit.palette.paper
}
)");
    ASSERT_TRUE(h.root());
    EXPECT_EQ(h.root()->property("seenAccent").value<QColor>(), QColor(0xC9, 0x34, 0x52));
    EXPECT_FALSE(h.root()->property("seenDark").toBool());
    // The view and the harness must share one object, or the scheme set below would not reach the
    // bindings.
    EXPECT_EQ(h.root()->property("seenKit").value<QObject*>(), &h.kit());
    const QImage image = h.render(40, 40);
    EXPECT_EQ(image.pixelColor(20, 20), QColor(0xF5, 0xF5, 0xF7));

    h.setScheme(ColorScheme::dark);
    EXPECT_EQ(h.root()->property("seenAccent").value<QColor>(), QColor(0xFF, 0x71, 0x8B));
    EXPECT_EQ(h.render(40, 40).pixelColor(20, 20), QColor(0x0B, 0x0B, 0x10));
}

TEST(KitEnvironmentView, FixedFonts) {
    KitHarness h(R"(
Item {
    property font small: Kit.regular12
    property font title: Kit.bold34
    property font label: Kit.semibold13
}
)");
    ASSERT_TRUE(h.root());
    const auto small = h.root()->property("small").value<QFont>();
    const auto title = h.root()->property("title").value<QFont>();
    const auto label = h.root()->property("label").value<QFont>();
    // The number in a font's name is its size in pixels, not in points.
    EXPECT_EQ(small.pixelSize(), 12);
    EXPECT_EQ(small.weight(), QFont::Normal);
    EXPECT_EQ(title.pixelSize(), 34);
    EXPECT_EQ(title.weight(), QFont::Bold);
    EXPECT_EQ(label.pixelSize(), 13);
    EXPECT_EQ(label.weight(), QFont::DemiBold);
}

namespace {
const char* backdropQml = R"(
GlowBackdrop {
    leadGlow: "#FF0000"
    trailGlow: "#0000FF"
    leadRadius: 100
    trailRadius: 100
}
)";
}

TEST(GlowBackdropView, PaperWithGlowsInTheCorners) {
    KitHarness h(backdropQml, {{"strength", 0.5}});
    ASSERT_TRUE(h.root());
    const QImage image = h.render(300, 300);
    const QColor paper(0xF5, 0xF5, 0xF7);
    // Beyond both radii only the paper shows.
    EXPECT_EQ(image.pixelColor(150, 150), paper);
    // This point is near the top right corner, about 290 from both the top left and the bottom
    // right, while the radii are 100.
    EXPECT_EQ(image.pixelColor(290, 10), paper);
    // Near the corners the glows tint it, red top-left and blue bottom-right, at most half.
    const QColor lead = image.pixelColor(1, 1);
    // At half strength, red over the paper's 0xF5 leaves green near 245 / 2 = 122 and red near
    // 250, so both margins hold with some room for the falloff.
    EXPECT_GT(lead.red(), lead.blue() + 60);
    EXPECT_GT(lead.green(), 100); // half strength: the paper still shows through
    const QColor trail = image.pixelColor(298, 298);
    EXPECT_GT(trail.blue(), trail.red() + 60);
}

TEST(GlowBackdropView, StrengthZeroAndAGivenPaper) {
    KitHarness none(backdropQml, {{"strength", 0.0}});
    ASSERT_TRUE(none.root());
    none.setScheme(ColorScheme::dark);
    QImage image = none.render(200, 200);
    // All 40000 pixels must match, so a glow of zero strength may not tint even the corners.
    EXPECT_EQ(countNear(image, QRectF(0, 0, 200, 200), QColor(0x0B, 0x0B, 0x10), 0), 200 * 200);

    KitHarness given(backdropQml, {{"strength", 0.0}, {"paper", QColor(0x20, 0x40, 0x60)}});
    ASSERT_TRUE(given.root());
    image = given.render(200, 200);
    EXPECT_EQ(countNear(image, QRectF(0, 0, 200, 200), QColor(0x20, 0x40, 0x60), 0), 200 * 200);
}

namespace {
// A square whose position follows a state spring and whose colour a recolour one.
const char* motionQml = R"(
Rectangle {
    width: 10; height: 10
    x: 0
    color: "#000000"
    Behavior on x {
        enabled: Kit.durations[Kit.State] > 0
        MotionNumber { objectName: "move"; motion: Kit.State }
    }
    Behavior on color {
        enabled: Kit.durations[Kit.Recolor] > 0
        MotionColor { objectName: "fade"; motion: Kit.Recolor }
    }
}
)";
} // namespace

TEST(MotionView, ReducedMotionJumpsStateButFadesRecolour) {
    KitHarness h(motionQml);
    ASSERT_TRUE(h.root());
    h.render(200, 40);
    EXPECT_EQ(h.kit().duration(KitEnvironment::State), 220);
    h.kit().setReduceMotion(true);
    EXPECT_EQ(h.kit().duration(KitEnvironment::State), 0);
    // Reduced motion stops movement, while a change of colour keeps its time.
    EXPECT_EQ(h.kit().duration(KitEnvironment::Recolor), 280);

    h.root()->setProperty("x", 100);
    // With a duration of 0 the Behavior is disabled, so the write sets x directly.
    EXPECT_EQ(h.root()->x(), 100); // at once
    h.root()->setProperty("color", QColor(Qt::white));
    // The fade is under way, and it arrives.
    EXPECT_NE(h.root()->property("color").value<QColor>(), QColor(Qt::white));
    EXPECT_TRUE(viewtest::eventually([&] { return h.root()->property("color").value<QColor>() == QColor(Qt::white); }));
}

TEST(MotionView, SpringsRunUnlessTheTestOverrideStopsThemAll) {
    KitHarness h(motionQml);
    ASSERT_TRUE(h.root());
    h.render(200, 40);
    h.root()->setProperty("x", 100);
    EXPECT_LT(h.root()->x(), 100); // the state spring is moving it
    ASSERT_TRUE(viewtest::eventually([&] { return h.root()->x() == 100.0; }));

    h.kit().setAnimationsOff(true);
    // The whole list goes to zero, and with it both Behaviors of the view switch off.
    EXPECT_EQ(h.kit().durations(), QList<int>({0, 0, 0, 0, 0}));
    h.root()->setProperty("x", 0);
    h.root()->setProperty("color", QColor(Qt::white));
    EXPECT_EQ(h.root()->x(), 0);
    EXPECT_EQ(h.root()->property("color").value<QColor>(), QColor(Qt::white));
}

TEST(MotionView, TheDefaultOverrideReachesNewEnvironments) {
    // An environment takes the default when it is built. The setting is static, so it is set back
    // right after the harness is made, or it would carry over into later tests.
    KitEnvironment::setAnimationsOffByDefault(true);
    KitHarness h(motionQml);
    KitEnvironment::setAnimationsOffByDefault(false);
    EXPECT_TRUE(h.kit().animationsOff());
    KitHarness later(motionQml);
    EXPECT_FALSE(later.kit().animationsOff());
}
