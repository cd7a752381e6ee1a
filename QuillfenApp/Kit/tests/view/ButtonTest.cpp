#include <QTest>

#include <gtest/gtest.h>

#include "KitHarness.hpp"
#include "QuietHarness.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

namespace {

// The three kinds side by side, each counting its clicks.
const char* pillsQml = R"(
Item {
    property int clicks: 0
    PillButton { objectName: "prominent"; x: 10; y: 20; text: "Save"; kind: PillButton.Kind.Prominent; onClicked: parent.clicks++ }
    PillButton { objectName: "secondary"; x: 110; y: 20; text: "Cancel"; onClicked: parent.clicks++ }
    PillButton { objectName: "destructive"; x: 220; y: 20; text: "Delete"; kind: PillButton.Kind.Destructive; onClicked: parent.clicks++ }
    LinkButton { objectName: "link"; x: 10; y: 70; text: "Default"; onClicked: parent.clicks++ }
}
)";

// Colours as QML holds them, eight bits a channel.
QRgb labelColor(KitHarness& h, const char* name) {
    return h.find(name)->findChild<QQuickItem*>("pillLabel")->property("color").value<QColor>().rgba();
}

} // namespace

TEST(PillButtonView, KindsColourTheirLabelsAndOutlines) {
    KitEnvironment::setAnimationsOffByDefault(true);
    KitHarness h(pillsQml);
    KitEnvironment::setAnimationsOffByDefault(false);
    ASSERT_TRUE(h.root());
    h.setScheme(ColorScheme::dark);
    const QImage image = h.render(340, 110);
    const Palette dark(ColorScheme::dark, AppTheme::standard());
    EXPECT_EQ(labelColor(h, "prominent"), toColor(dark.onAccent).rgba());
    EXPECT_EQ(labelColor(h, "secondary"), toColor(dark.ink).rgba());
    EXPECT_EQ(labelColor(h, "destructive"), QColor(Qt::white).rgba());
    auto edgeOf = [&](const char* name) {
        return h.find(name)->findChild<QQuickItem*>("pillEdge")->property("border").value<QObject*>();
    };
    ASSERT_TRUE(edgeOf("secondary"));
    EXPECT_EQ(edgeOf("secondary")->property("color").value<QColor>().rgba(), toColor(dark.edge).rgba());
    EXPECT_EQ(edgeOf("destructive")->property("color").value<QColor>().rgba(), QColor::fromRgbF(1, 1, 1, 0.25).rgba());
    // Only the secondary pill casts its soft shadow; the gradient kinds draw none.
    EXPECT_TRUE(h.find("secondary")->findChild<QQuickItem*>("pillShadow")->isVisible());
    EXPECT_FALSE(h.find("destructive")->findChild<QQuickItem*>("pillShadow")->isVisible());
    // The destructive fill shows its red gradient in the middle of the capsule.
    const QColor red = image.pixelColor(centreOf(h.find("destructive")) + QPoint(0, -8));
    EXPECT_GT(red.red(), red.green() + 80) << red.name().toStdString();
    // The sizes follow the padding: 16 either side, 7 above and below.
    auto* label = h.find("secondary")->findChild<QQuickItem*>("pillLabel");
    EXPECT_EQ(h.find("secondary")->width(), label->implicitWidth() + 32);
    EXPECT_EQ(h.find("secondary")->height(), label->implicitHeight() + 14);
}

TEST(PillButtonView, PressShrinksDisabledFadesAndIgnoresClicks) {
    KitEnvironment::setAnimationsOffByDefault(true);
    KitHarness h(pillsQml);
    KitEnvironment::setAnimationsOffByDefault(false);
    ASSERT_TRUE(h.root());
    h.render(340, 110);
    QQuickItem* save = h.find("prominent");
    EXPECT_EQ(save->opacity(), 1);
    QTest::mousePress(&h.window(), Qt::LeftButton, {}, centreOf(save));
    EXPECT_DOUBLE_EQ(save->scale(), 0.97);
    QTest::mouseRelease(&h.window(), Qt::LeftButton, {}, centreOf(save));
    EXPECT_EQ(save->scale(), 1);
    EXPECT_EQ(h.root()->property("clicks").toInt(), 1);

    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, centreOf(h.find("link")));
    EXPECT_EQ(h.root()->property("clicks").toInt(), 2);

    for (const char* name : {"prominent", "secondary", "destructive"}) {
        QQuickItem* pill = h.find(name);
        pill->setEnabled(false);
        EXPECT_DOUBLE_EQ(pill->opacity(), 0.45) << name;
        QTest::mouseClick(&h.window(), Qt::LeftButton, {}, centreOf(pill));
    }
    EXPECT_EQ(h.root()->property("clicks").toInt(), 2);
}

TEST(PointingHandView, DisabledDoesNothingEnabledReportsAndSetsTheCursor) {
    KitHarness h(R"(
Item {
    property var seen: []
    property alias handOn: hand.enabled
    Rectangle {
        objectName: "target"
        x: 20; y: 20; width: 60; height: 40
        PointingHand { id: hand; onHoverChanged: inside => parent.parent.seen = parent.parent.seen.concat([inside]) }
    }
}
)");
    ASSERT_TRUE(h.root());
    h.render(200, 100);
    h.root()->setProperty("handOn", false);
    QTest::mouseMove(&h.window(), QPoint(50, 40));
    QTest::mouseMove(&h.window(), QPoint(150, 90));
    EXPECT_TRUE(h.root()->property("seen").toList().isEmpty());

    h.root()->setProperty("handOn", true);
    QTest::mouseMove(&h.window(), QPoint(50, 40));
    ASSERT_TRUE(viewtest::eventually([&] { return h.window().cursor().shape() == Qt::PointingHandCursor; }));
    QTest::mouseMove(&h.window(), QPoint(150, 90));
    ASSERT_TRUE(viewtest::eventually([&] { return h.root()->property("seen").toList().size() == 2; }));
    const auto seen = h.root()->property("seen").toList();
    EXPECT_TRUE(seen[0].toBool());
    EXPECT_FALSE(seen[1].toBool());
    EXPECT_NE(h.window().cursor().shape(), Qt::PointingHandCursor);
}
