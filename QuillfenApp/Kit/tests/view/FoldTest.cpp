/*
 * Checks fold states that are shared by key, and the chevron that turns with them. A change made
 * through one holder must show in the other holder of the same key, in the stored text, and in a
 * second harness built over the same home. The duration published with a change decides whether
 * the chevron animates, so the tests switch reduced motion and animations on and off before they
 * change the state, and compare the results.
 */
#include <QTest>

#include <gtest/gtest.h>

#include "QuietHarness.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

namespace {

// Two sections remembered under the same key, and one under another.
const char* twoHoldersQml = R"(
Item {
    property alias first: first
    property alias second: second
    property alias other: other
    FoldState { id: first; key: "colorsFold.schemes"; defaultOpen: false }
    FoldState { id: second; key: "colorsFold.schemes"; defaultOpen: true }
    FoldState { id: other; key: "appsFold.supported"; defaultOpen: true }
}
)";

QObject* holder(KitHarness& h, const char* name) { return h.root()->property(name).value<QObject*>(); }
bool isOpen(KitHarness& h, const char* name) { return holder(h, name)->property("isOpen").toBool(); }

} // namespace

TEST(FoldStateView, HoldersOfOneKeyFollowEachOtherAndTheStore) {
    // Declared before the harnesses, the home is destroyed after them, so it outlasts both engines
    // of this test.
    quillfen::testing::TempHome home;
    KitHarness h(twoHoldersQml);
    ASSERT_TRUE(h.root());
    // Never changed: each holder shows its own default.
    EXPECT_FALSE(isOpen(h, "first"));
    EXPECT_TRUE(isOpen(h, "second"));
    EXPECT_EQ(holder(h, "first")->property("stored").toString(), "");

    QMetaObject::invokeMethod(holder(h, "first"), "setOpen", Q_ARG(bool, true));
    EXPECT_TRUE(isOpen(h, "first"));
    EXPECT_TRUE(isOpen(h, "second"));
    // This holder was open by its default already, so it takes the stored text to prove that the
    // write through the first one reached it.
    EXPECT_EQ(holder(h, "second")->property("stored").toString(), "open");
    QMetaObject::invokeMethod(holder(h, "second"), "change", Q_ARG(bool, false));
    EXPECT_FALSE(isOpen(h, "first"));
    EXPECT_FALSE(isOpen(h, "second"));
    EXPECT_TRUE(isOpen(h, "other"));

    // A later launch, with a new engine, finds the section as it was left.
    KitHarness relaunched(twoHoldersQml);
    ASSERT_TRUE(relaunched.root());
    // The default here is open, so a folded state can only come from what was stored.
    EXPECT_FALSE(isOpen(relaunched, "second"));
    EXPECT_EQ(holder(relaunched, "first")->property("stored").toString(), "folded");
}

TEST(FoldStateView, ChangesTakeTheFoldSpringUnlessMotionIsReducedOrOff) {
    quillfen::testing::TempHome home;
    KitHarness h(twoHoldersQml);
    ASSERT_TRUE(h.root());
    // Read from the second holder while the changes go through the first, so the duration has to
    // be shared as well.
    auto duration = [&] { return holder(h, "second")->property("duration").toInt(); };

    h.kit().setAnimationsOff(false);
    QMetaObject::invokeMethod(holder(h, "first"), "change", Q_ARG(bool, true));
    EXPECT_EQ(duration(), 450);
    // A plain set jumps.
    QMetaObject::invokeMethod(holder(h, "first"), "setOpen", Q_ARG(bool, false));
    EXPECT_EQ(duration(), 0);

    h.kit().setReduceMotion(true);
    QMetaObject::invokeMethod(holder(h, "first"), "change", Q_ARG(bool, true));
    EXPECT_EQ(duration(), 0);
    // Reduced motion takes away the spring, not the change itself.
    EXPECT_TRUE(isOpen(h, "second"));

    h.kit().setReduceMotion(false);
    h.kit().setAnimationsOff(true);
    QMetaObject::invokeMethod(holder(h, "first"), "change", Q_ARG(bool, false));
    EXPECT_EQ(duration(), 0);
    EXPECT_FALSE(isOpen(h, "second"));
}

namespace {

const char* sectionQml = R"(
Item {
    property alias fold: fold
    FoldState { id: fold; key: "runtimesFold.homebrew"; defaultOpen: false }
    FoldChevron { objectName: "chevron"; x: 10; y: 10; isOpen: fold.isOpen; duration: fold.duration }
}
)";

double turn(KitHarness& h) { return h.find("chevron")->findChild<QQuickItem*>("chevronSymbol")->rotation(); }
void change(KitHarness& h, bool open) {
    QMetaObject::invokeMethod(h.root()->property("fold").value<QObject*>(), "change", Q_ARG(bool, open));
}

// The box around the chevron's ink: taller than wide points right, wider than tall down.
QRect inkBox(const QImage& image) {
    // The chevron is placed at 10, 10, so the corner pixel is bare background.
    const QColor paper = image.pixelColor(0, 0);
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are summed, and faint antialiased pixels that stay at
            // 60 or below do not widen the box.
            if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) + std::abs(c.blue() - paper.blue()) > 60) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    // With no ink the box stays null, with no width or height, and the shape checks that ask for
    // more than 2 points of difference fail.
    return box;
}

} // namespace

TEST(FoldChevronView, PointsRightFoldedAndDownOpenTurningWithTheChange) {
    quillfen::testing::TempHome home;
    KitHarness h(sectionQml);
    ASSERT_TRUE(h.root());
    h.kit().setAnimationsOff(false);
    const QImage folded = h.render(40, 40);
    EXPECT_EQ(turn(h), 0);
    EXPECT_EQ(h.find("chevron")->width(), 16);
    EXPECT_EQ(h.find("chevron")->height(), 16);

    // With the fold spring the chevron starts where it was and arrives turned down.
    change(h, true);
    // No events have run since the change, so the spring cannot have finished yet.
    EXPECT_LT(turn(h), 90);
    ASSERT_TRUE(eventually([&] { return turn(h) == 90.0; }));
    const QRect right = inkBox(folded);
    const QRect down = inkBox(h.render(40, 40));
    EXPECT_GT(right.height(), right.width() + 2);
    EXPECT_GT(down.width(), down.height() + 2);

    // Under reduce motion, and with animations off, it turns at once.
    h.kit().setReduceMotion(true);
    change(h, false);
    // There is no waiting here: the symbol must already have left 90 when the call returns.
    EXPECT_EQ(turn(h), 0);
    h.kit().setReduceMotion(false);
    h.kit().setAnimationsOff(true);
    change(h, true);
    EXPECT_EQ(turn(h), 90);
}
