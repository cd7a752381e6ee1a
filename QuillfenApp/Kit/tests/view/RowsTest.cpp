/*
 * Loads small QML scenes and compares the geometry, colours and states of their items with
 * worked-out numbers. Each test builds its own harness, stops if the scene has no root, and
 * renders at a set size before it measures. The tile and row tests run with animations off, so a
 * value can be read straight after a property changes; the badge test turns them on, as the
 * movement is what it checks. Hover and the badge's transitions need events to run, so those steps
 * wait.
 */
#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include "QuietHarness.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

namespace {


} // namespace

// A tile is at least size on each side and grows with its content, with widen added at both ends
// of the width: 28 + 2 * 6 = 40, and content of 30 gives 30 + 2 * 2 = 34. A negative cornerRadius
// gives 0.3 of size, so 28 gives 8.4. The last row grows to 34 by 24 and still has 0.3 * 20 = 6:
// the radius follows size, not the grown tile.
TEST(IconTileView, SizesFollowSizeRadiusWidenAndContent) {
    struct Row {
        const char* name;
        double size;
        double cornerRadius;  // negative: none given
        double widen;
        double contentWidth;
        double contentHeight;
        double width;
        double height;
        double radius;
    };
    const Row rows[] = {
        {"square without a radius", 28, -1, 0, 12, 12, 28, 28, 8.4},
        {"widened", 28, -1, 6, 28, 12, 40, 28, 8.4},
        {"own radius", 28, 6, 0, 12, 12, 28, 28, 6},
        {"square corners", 20, 0, 0, 12, 12, 20, 20, 0},
        {"larger content grows it", 20, -1, 2, 30, 24, 34, 24, 6},
    };
    for (const auto& row : rows) {
        // Each arg call fills the lowest numbered placeholder left, so the calls must keep the
        // order of %1 to %5.
        QuietHarness h(QStringLiteral(R"(
Item {
    IconTile {
        objectName: "tile"
        size: %1; cornerRadius: %2; widen: %3
        Rectangle { objectName: "content"; width: %4; height: %5; color: "red" }
    }
}
)")
                         .arg(row.size)
                         .arg(row.cornerRadius)
                         .arg(row.widen)
                         .arg(row.contentWidth)
                         .arg(row.contentHeight));
        ASSERT_TRUE(h.root()) << row.name;
        h.render(100, 60);
        QQuickItem* tile = h.find("tile");
        EXPECT_DOUBLE_EQ(tile->width(), row.width) << row.name;
        EXPECT_DOUBLE_EQ(tile->height(), row.height) << row.name;
        QQuickItem* fill = tile->findChild<QQuickItem*>("iconTileFill");
        EXPECT_DOUBLE_EQ(fill->property("radius").toDouble(), row.radius) << row.name;
        EXPECT_EQ(colorOf(fill), toColor(Palette(ColorScheme::light, AppTheme::standard()).surfaceSoft)) << row.name;
        // The content sits in the middle.
        EXPECT_EQ(sceneRect(h.find("content")).center(), sceneRect(tile).center()) << row.name;
    }
}

TEST(IconTileView, SymbolIsSemiboldAtNearlyHalfTheTile) {
    QuietHarness h(R"(
IconTile {
    size: 40
    IconTileSymbol { objectName: "symbol"; size: 40; name: "gearshape.fill"; color: "#FF0000" }
}
)");
    ASSERT_TRUE(h.root());
    const QImage image = h.render(40, 40);
    QQuickItem* symbol = h.find("symbol");
    // Nearly half is 0.45 of the size: 40 * 0.45 = 18.
    EXPECT_DOUBLE_EQ(symbol->property("pointSize").toDouble(), 18);
    EXPECT_EQ(symbol->property("weight").toInt(), QFont::DemiBold);
    EXPECT_GT(quillfen::ui::viewtest::countNear(image, QRectF(0, 0, 40, 40), QColor(0xFF, 0, 0), 60), 20);
}

namespace {

const char* rowsQml = R"(
Column {
    width: 360
    SettingRow {
        objectName: "plain"
        title: "Open at login"
        Rectangle { objectName: "plainControl"; width: 40; height: 22; color: "green" }
    }
    RowDivider { objectName: "divider" }
    SettingRow {
        objectName: "long"
        title: "Short name"
        subtitle: "The command that opens the app from any shell, typed in place of the whole name, so that it is quick to reach."
        leading: IconTile { objectName: "leadingTile"; size: 28 }
        Rectangle { objectName: "longControl"; width: 80; height: 22; color: "green" }
    }
}
)";

} // namespace

TEST(SettingRowView, TextWrapsBesideACentredControl) {
    QuietHarness h(rowsQml);
    ASSERT_TRUE(h.root());
    h.render(360, 200);

    QQuickItem* plain = h.find("plain");
    QQuickItem* plainText = plain->findChild<QQuickItem*>("rowText");
    // Without a leading view the title starts at the row's edge; 8 above and below.
    EXPECT_EQ(plainText->x(), 0);
    // The taller of the text and the 22 high control sets the height, and the two margins of 8
    // make the 16.
    EXPECT_DOUBLE_EQ(plain->height(), std::max(plainText->height(), 22.0) + 16);
    EXPECT_DOUBLE_EQ(sceneRect(h.find("plainControl")).right(), sceneRect(plain).right());

    QQuickItem* row = h.find("long");
    QQuickItem* text = row->findChild<QQuickItem*>("rowText");
    QQuickItem* control = h.find("longControl");
    QQuickItem* subtitle = text->findChild<QQuickItem*>("stackSubtitle");
    EXPECT_GT(subtitle->property("lineCount").toInt(), 1);
    EXPECT_EQ(text->x(), 28 + 12);
    // At least 36 stays free between them; with the 80 wide control at the right edge, the text
    // ends by 360 - 80 - 36 = 244.
    EXPECT_GE(sceneRect(control).left() - sceneRect(text).right(), 36);
    EXPECT_DOUBLE_EQ(sceneRect(control).center().y(), sceneRect(row).center().y());
    EXPECT_DOUBLE_EQ(sceneRect(h.find("leadingTile")).center().y(), sceneRect(row).center().y());
    // The wrapped text is taller than the tile and the control, so it alone sets the height.
    EXPECT_DOUBLE_EQ(row->height(), text->height() + 16);
    EXPECT_EQ(text->property("spacing").toDouble(), 2);

    QQuickItem* divider = h.find("divider");
    EXPECT_EQ(divider->height(), 1);
    EXPECT_EQ(divider->width(), 360);
    // The 0.6 multiplies the palette line's own alpha and does not replace it.
    EXPECT_EQ(colorOf(divider), faded(Palette(ColorScheme::light, AppTheme::standard()).line, 0.6));
}

namespace {

// The first tile's isSelected is bound to the root's firstSelected, so the tests select it through
// the root. The second tile leaves out spokenTitle to show the fallback to its title. Two tiles of
// 120 with a gap of 20, starting at x 20, end at 280, which leaves room to the right for a pointer
// that hovers neither.
const char* tilesQml = R"(
Row {
    property int clicks: 0
    property bool firstSelected: false
    spacing: 20
    x: 20
    y: 20
    PickTile {
        objectName: "first"
        width: 120
        title: "Dark"
        isSelected: parent.firstSelected
        spokenTitle: "Dark window"
        onClicked: parent.clicks++
        Rectangle { width: parent.width; height: 60; color: "#202020" }
    }
    PickTile {
        objectName: "second"
        width: 120
        title: "Light"
        symbol: "sun.max.fill"
        thumbHeight: 80
        Rectangle { width: parent.width; height: 60; color: "#E0E0E0" }
    }
}
)";

} // namespace

// The steps build on each other, so their order matters: at rest, hovered, selected while hovered,
// selected with the pointer away, then deselected. The caption is in ink when the tile is either
// hovered or selected.
TEST(PickTileView, BorderCaptionAndBadgeFollowSelectionAndHover) {
    QuietHarness h(tilesQml);
    ASSERT_TRUE(h.root());
    h.render(320, 160);
    const Palette light(ColorScheme::light, AppTheme::standard());
    QQuickItem* first = h.find("first");
    // Both tiles hold parts with the same object names, so the search starts from the tile, not
    // the root.
    auto border = [&](QQuickItem* tile) { return tile->findChild<QQuickItem*>("pickBorder"); };
    auto title = [&](QQuickItem* tile) { return tile->findChild<QQuickItem*>("pickTitle"); };
    auto badge = [&](QQuickItem* tile) { return tile->findChild<QQuickItem*>("pickBadge"); };

    // At rest: the edge, a medium caption in muted, no badge.
    EXPECT_EQ(borderOf(border(first)), toColor(light.edge));
    EXPECT_EQ(borderWidthOf(border(first)), 1);
    EXPECT_EQ(colorOf(title(first)), toColor(light.muted));
    EXPECT_EQ(title(first)->property("font").value<QFont>().weight(), QFont::Medium);
    EXPECT_FALSE(badge(first)->isVisible());

    // Hovered: the accent at 0.45 and the caption in ink.
    QTest::mouseMove(&h.window(), sceneRect(first).center().toPoint());
    // The move reaches the tile as an event, so the colours are read after hovering turns true.
    ASSERT_TRUE(eventually([&] { return first->property("hovering").toBool(); }));
    EXPECT_EQ(borderOf(border(first)), faded(light.accent, 0.45));
    EXPECT_EQ(colorOf(title(first)), toColor(light.ink));

    // Selected and hovered: selection wins.
    h.root()->setProperty("firstSelected", true);
    // No wait is needed: the binding updates as the property is set, and with animations off the
    // colour has no steps in between.
    EXPECT_EQ(borderOf(border(first)), toColor(light.accent));
    EXPECT_EQ(borderWidthOf(border(first)), 2);
    EXPECT_EQ(title(first)->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_EQ(colorOf(title(first)), toColor(light.ink));
    EXPECT_TRUE(badge(first)->isVisible());
    // The badge overhangs the thumbnail's top-right corner.
    const QRectF thumb = sceneRect(first->findChild<QQuickItem*>("pickThumb"));
    const QRectF badgeRect = badge(first)->mapRectToScene(QRectF(0, 0, badge(first)->width(), badge(first)->height()));
    EXPECT_DOUBLE_EQ(badgeRect.right(), thumb.right() + 5);
    EXPECT_DOUBLE_EQ(badgeRect.top(), thumb.top() - 5);

    // Away: the caption stays ink while selected; deselected it is muted again.
    QTest::mouseMove(&h.window(), QPoint(310, 150));
    ASSERT_TRUE(eventually([&] { return !first->property("hovering").toBool(); }));
    EXPECT_EQ(colorOf(title(first)), toColor(light.ink));
    h.root()->setProperty("firstSelected", false);
    EXPECT_EQ(colorOf(title(first)), toColor(light.muted));
    EXPECT_FALSE(badge(first)->isVisible());

    // One click lands on the tile's middle and one 4 below the thumbnail, so a click outside the
    // picture counts too.
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, sceneRect(first).center().toPoint());
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, QPoint(sceneRect(first).center().x(), thumb.bottom() + 4));
    EXPECT_EQ(h.root()->property("clicks").toInt(), 2);
}

TEST(PickTileView, ThumbnailHeightSymbolAndSpokenTitle) {
    QuietHarness h(tilesQml);
    ASSERT_TRUE(h.root());
    h.render(320, 160);
    QQuickItem* first = h.find("first");
    QQuickItem* second = h.find("second");
    // Without a thumbHeight the thumbnail takes its content's 60; the second tile's 80 wins over
    // the same 60.
    EXPECT_EQ(first->findChild<QQuickItem*>("pickThumb")->height(), 60);
    EXPECT_EQ(second->findChild<QQuickItem*>("pickThumb")->height(), 80);
    EXPECT_EQ(first->findChild<QQuickItem*>("pickThumb")->width(), 120);
    EXPECT_FALSE(first->findChild<QQuickItem*>("pickSymbol")->isVisible());
    EXPECT_TRUE(second->findChild<QQuickItem*>("pickSymbol")->isVisible());

    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(first);
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(second);
    ASSERT_TRUE(spoken && plain);
    EXPECT_EQ(spoken->text(QAccessible::Name), "Dark window");
    EXPECT_EQ(plain->text(QAccessible::Name), "Light");
    EXPECT_FALSE(spoken->state().selected);
    h.root()->setProperty("firstSelected", true);
    EXPECT_TRUE(spoken->state().selected);
}

// Showing starts the scale at 0.6 and grows it to 1 while the opacity rises; hiding leaves the
// scale at 1 and lowers the opacity until the badge is no longer visible. The values right after
// each change are read before events run, so they catch the animation at its start.
TEST(SelectedBadgeView, GrowsInAndOnlyFadesOut) {
    KitHarness h(R"(
Item {
    property alias badge: badge
    SelectedBadge { id: badge; x: 20; y: 20; shown: false }
}
)");
    ASSERT_TRUE(h.root());
    // The start values checked below can be seen only while an animation runs.
    h.kit().setAnimationsOff(false);
    h.render(60, 60);
    auto* badge = h.root()->property("badge").value<QQuickItem*>();
    EXPECT_FALSE(badge->isVisible());

    badge->setProperty("shown", true);
    // The way in starts small and clear, then settles.
    EXPECT_DOUBLE_EQ(badge->scale(), 0.6);
    EXPECT_LT(badge->opacity(), 1);
    ASSERT_TRUE(eventually([&] { return badge->scale() == 1.0; }));
    ASSERT_TRUE(eventually([&] { return badge->opacity() == 1.0; }));

    badge->setProperty("shown", false);
    EXPECT_GT(badge->opacity(), 0);
    EXPECT_EQ(badge->scale(), 1.0);
    ASSERT_TRUE(eventually([&] { return !badge->isVisible(); }));
    EXPECT_EQ(badge->scale(), 1.0);
}
