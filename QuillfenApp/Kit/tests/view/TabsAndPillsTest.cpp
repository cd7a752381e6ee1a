#include <QTest>

#include <gtest/gtest.h>

#include "KitHarness.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

namespace {

// A bar whose owner writes every pick back, as a page does with its stored tab.
const char* tabsQml = R"(
Item {
    property string tab: "prompt"
    property int picks: 0
    property var counts: ({ apps: 3 })
    PageTabBar {
        objectName: "bar"
        x: 10; y: 10
        tabs: [
            { value: "prompt", title: "Prompt", symbol: "terminal" },
            { value: "apps", title: "Apps", symbol: "macwindow" },
            { value: "colors", title: "Colors", symbol: "paintpalette.fill" }
        ]
        selection: parent.tab
        badges: parent.counts
        onSelected: value => { parent.tab = value; parent.picks++ }
    }
}
)";

// Repeater's items have the row as visual parent only: search the item tree.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

QQuickItem* tab(KitHarness& h, const char* name) { return findItem(h.root(), QString::fromUtf8(name)); }

QRgb colour(QQuickItem* item) { return item->property("color").value<QColor>().rgba(); }

// Where the highlight sits against where the selected tab is, in the bar.
void expectHighlightOn(KitHarness& h, const char* name) {
    QQuickItem* highlight = h.find("tabHighlight");
    QQuickItem* target = tab(h, name);
    const QPointF at = target->mapToItem(h.find("bar"), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(highlight->x(), at.x()) << name;
    EXPECT_DOUBLE_EQ(highlight->width(), target->width()) << name;
}

} // namespace

TEST(PageTabBarView, BadgesLabelsAndTheHighlight) {
    KitEnvironment::setAnimationsOffByDefault(true);
    KitHarness h(tabsQml);
    KitEnvironment::setAnimationsOffByDefault(false);
    ASSERT_TRUE(h.root());
    h.render(420, 60);
    const Palette light(ColorScheme::light, AppTheme::standard());

    EXPECT_EQ(tab(h, "tab-prompt")->property("accessibleLabel").toString(), "Prompt");
    EXPECT_EQ(tab(h, "tab-apps")->property("accessibleLabel").toString(), "Apps, 3");
    EXPECT_FALSE(tab(h, "tab-prompt")->findChild<QQuickItem*>("tabBadgeText")->isVisible());
    QQuickItem* badge = tab(h, "tab-apps")->findChild<QQuickItem*>("tabBadgeText");
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->property("text").toString(), "3");
    // Unselected: light count on the accent; selected: the other way round.
    EXPECT_EQ(colour(badge), toColor(light.onAccent).rgba());
    EXPECT_EQ(colour(badge->findChild<QQuickItem*>("tabBadge")), toColor(light.accent).rgba());
    expectHighlightOn(h, "tab-prompt");

    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, centreOf(tab(h, "tab-apps")));
    EXPECT_EQ(h.root()->property("tab").toString(), "apps");
    expectHighlightOn(h, "tab-apps");
    EXPECT_EQ(colour(badge), toColor(light.accent).rgba());
    EXPECT_EQ(colour(badge->findChild<QQuickItem*>("tabBadge")), toColor(light.onAccent).rgba());

    // A count that goes away takes the badge and the count in the label with it.
    h.root()->setProperty("counts", QVariantMap{});
    EXPECT_FALSE(badge->isVisible());
    EXPECT_EQ(tab(h, "tab-apps")->property("accessibleLabel").toString(), "Apps");
}

TEST(PageTabBarView, ReduceMotionMovesTheHighlightAtOnce) {
    KitHarness h(tabsQml);
    ASSERT_TRUE(h.root());
    h.kit().setReduceMotion(true);
    h.render(420, 60);
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, centreOf(tab(h, "tab-colors")));
    expectHighlightOn(h, "tab-colors");
}

TEST(PageTabBarView, CtrlAltDigitPicksTheTab) {
    KitHarness h(tabsQml);
    ASSERT_TRUE(h.root());
    h.render(420, 60);
    h.window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window()));
    QTest::keyClick(&h.window(), Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(h.root()->property("tab").toString(), "apps");
    QTest::keyClick(&h.window(), Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(h.root()->property("tab").toString(), "colors");
    QTest::keyClick(&h.window(), Qt::Key_4, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(h.root()->property("tab").toString(), "colors");
    EXPECT_EQ(h.root()->property("picks").toInt(), 2);
}

TEST(StatusPillAndCircleButtonView, TintsSizesAndClicks) {
    KitHarness h(R"(
Item {
    property int clicks: 0
    StatusPill { objectName: "pill"; x: 10; y: 10; symbol: "checkmark.circle.fill"; title: "Ready"; color: "#34C759"; help: "Set up"; onClicked: parent.clicks++ }
    CircleIconButton { objectName: "small"; x: 10; y: 50; symbol: "xmark"; size: 9; onClicked: parent.clicks += 10 }
    CircleIconButton { objectName: "large"; x: 50; y: 50; symbol: "xmark"; size: 20 }
}
)");
    ASSERT_TRUE(h.root());
    h.setScheme(ColorScheme::dark);
    const QImage image = h.render(200, 90);
    const Palette dark(ColorScheme::dark, AppTheme::standard());
    const QColor green("#34C759");

    QQuickItem* pill = h.find("pill");
    EXPECT_EQ(colour(pill->findChild<QQuickItem*>("pillTitle")), green.rgba());
    QQuickItem* capsule = pill->findChild<QQuickItem*>("pillCapsule");
    EXPECT_EQ(colour(capsule), QColor::fromRgbF(green.redF(), green.greenF(), green.blueF(), 0.14).rgba());
    const auto* title = pill->findChild<QQuickItem*>("pillTitle");
    const auto* symbol = pill->findChild<QQuickItem*>("pillSymbol");
    EXPECT_EQ(pill->width(), symbol->width() + 6 + title->width() + 20);
    const QRectF symbolArea = symbol->mapRectToScene(QRectF(0, 0, symbol->width(), symbol->height()));
    EXPECT_GT(quillfen::ui::viewtest::countNear(image, symbolArea, green, 40), 5);

    for (const char* name : {"small", "large"}) {
        EXPECT_EQ(h.find(name)->width(), 24) << name;
        EXPECT_EQ(h.find(name)->height(), 24) << name;
        EXPECT_EQ(colour(h.find(name)->findChild<QQuickItem*>("circleSymbol")), toColor(dark.ink).rgba());
    }
    EXPECT_LT(h.find("small")->findChild<QQuickItem*>("circleSymbol")->width(),
              h.find("large")->findChild<QQuickItem*>("circleSymbol")->width());

    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, centreOf(pill));
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, centreOf(h.find("small")));
    EXPECT_EQ(h.root()->property("clicks").toInt(), 11);
}
