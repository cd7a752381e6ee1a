/*
 * Paints a card surface on a red page and judges fill, shadow, edge and rim from single pixels,
 * then checks the headings by the sizes and states of their text items. Each test loads its scene,
 * stops if there is no root and renders before it measures. The pixel positions rest on the card's
 * place in the shared scene, so moving the card means moving them too.
 */
#include <gtest/gtest.h>

#include "KitHarness.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

namespace {

// A card of 200 by 100 at (40, 40) on a red page.
QString cardOn(const QString& props) {
    // The card covers x 40 to 240 and y 40 to 140, so (140, 90) is its middle and (140, 143) lies
    // just under it. The props go in as QML text, so they must be separated by semicolons.
    return QStringLiteral(R"(
Rectangle {
    color: "#FF0000"
    Item {
        x: 40; y: 40; width: 200; height: 100
        Surface { anchors.fill: parent; cornerRadius: 22; %1 }
    }
}
)")
        .arg(props);
}

} // namespace

TEST(SurfaceView, OpaqueOrGlassFillWithTheShadowBelow) {
    KitHarness opaque(cardOn("glass: false; shadow: true"));
    ASSERT_TRUE(opaque.root());
    QImage image = opaque.render(300, 200);
    EXPECT_EQ(image.pixelColor(140, 90), QColor(Qt::white));
    // Under the bottom edge the shadow darkens the page; beside the top edge far less.
    const QColor below = image.pixelColor(140, 143);
    EXPECT_LT(below.red(), 250);
    EXPECT_EQ(image.pixelColor(140, 5), QColor(0xFF, 0, 0));

    KitHarness glass(cardOn("glass: true; shadow: true"));
    ASSERT_TRUE(glass.root());
    image = glass.render(300, 200);
    // White at 0.64 (over its own shadow) lets the red page through.
    QColor inside = image.pixelColor(140, 90);
    // White at 0.64 over red gives a green of 0.64 * 255 = 163, inside 130 to 180, and the same
    // blue, as the page has neither.
    EXPECT_GT(inside.red(), 240);
    EXPECT_TRUE(inside.green() > 130 && inside.green() < 180) << inside.name().toStdString();
    EXPECT_EQ(inside.green(), inside.blue());

    glass.setScheme(ColorScheme::dark);
    image = glass.render(300, 200);
    // #262231 at 0.72: dark, with the red still showing.
    inside = image.pixelColor(140, 90);
    // Red is 0.72 * 38 + 0.28 * 255 = 99 before the shadow darkens it, and green is 0.72 * 34 =
    // 24.
    EXPECT_TRUE(inside.red() > 50 && inside.red() < 110) << inside.name().toStdString();
    EXPECT_LT(inside.green(), 40);
}

TEST(SurfaceView, WithoutShadowTheFillEdgeAndRimRemain) {
    KitHarness h(cardOn("shadow: false; edge: \"#00FF00\""));
    ASSERT_TRUE(h.root());
    const QImage image = h.render(300, 200);
    EXPECT_EQ(image.pixelColor(140, 143), QColor(0xFF, 0, 0)); // no shadow
    EXPECT_EQ(image.pixelColor(140, 90), QColor(Qt::white));
    // The given edge colour on the lower half of the left side, where no rim is.
    const QColor side = image.pixelColor(40, 120);
    // The corner's curve starts at y 118, so at 120 column 40 still holds the edge. The margin of
    // 120 leaves room for blending with the page and the fill.
    EXPECT_TRUE(side.green() > side.red() + 120 && side.green() > side.blue() + 120) << side.name().toStdString();
    // The rim: the top edge is lighter than the given edge alone would make it.
    const QColor top = image.pixelColor(140, 40);
    EXPECT_GT(top.red(), 100) << top.name().toStdString();
}

TEST(HeadingView, EyebrowIsCapitalised) {
    KitHarness h(R"(
Row {
    Eyebrow { objectName: "word"; text: "Mode" }
    Eyebrow { objectName: "capitals"; text: "MODE" }
}
)");
    ASSERT_TRUE(h.root());
    h.render(200, 40);
    auto* word = h.find("word");
    auto* capitals = h.find("capitals");
    ASSERT_TRUE(word && capitals);
    // Equal widths show that the small letters are drawn as capitals.
    EXPECT_EQ(word->implicitWidth(), capitals->implicitWidth());
    EXPECT_EQ(word->property("text").toString(), QStringLiteral("Mode")); // shown, not rewritten
}

TEST(HeadingView, CardHeaderSubtitleWrapsAndGrowsTheCard) {
    const QString long_ = QString("A long explanation that keeps going ").repeated(8);
    KitHarness h(QStringLiteral(R"(
Column {
    width: 320
    spacing: 10
    Card { objectName: "short"; CardHeader { eyebrow: "Mode"; title: "Window" } }
    Card { objectName: "long"; CardHeader { eyebrow: "Mode"; title: "Window"; subtitle: "%1" } }
}
)").arg(long_));
    ASSERT_TRUE(h.root());
    h.render(320, 600);
    auto* shortCard = h.find("short");
    auto* longCard = h.find("long");
    ASSERT_TRUE(shortCard && longCard);
    EXPECT_EQ(shortCard->width(), 320);
    const auto subtitles = h.root()->findChildren<QQuickItem*>("headerSubtitle");
    ASSERT_EQ(subtitles.size(), 2);
    int shownInShort = 0;
    for (QQuickItem* child : shortCard->findChildren<QQuickItem*>()) {
        if (child->objectName().startsWith("header") && child->isVisible()) {
            ++shownInShort;
        }
    }
    // These are the eyebrow and the title; the subtitle item exists in both cards but is hidden
    // without text.
    EXPECT_EQ(shownInShort, 2);
    // The search order is not relied on: the visible one is the long card's.
    QQuickItem* wrapped = subtitles[0]->isVisible() ? subtitles[0] : subtitles[1];
    EXPECT_GT(wrapped->property("lineCount").toInt(), 3);
    // Allows 13 for a line, so three lines make 39.
    EXPECT_GT(longCard->height(), shortCard->height() + 3 * 13);
    EXPECT_LE(wrapped->width(), 320 - 40);
}

TEST(HeadingView, TitleStackShrinksOneLineThenCutsOrWraps) {
    const QString long_ = QString("words that will not fit ").repeated(6);
    KitHarness h(QStringLiteral(R"(
Column {
    TitleStack { objectName: "one"; width: 200; title: "Title"; subtitle: "%1"; oneLine: true; minimumScale: 0.8 }
    TitleStack { objectName: "wrap"; width: 200; title: "Title"; subtitle: "%1" }
    TitleStack { objectName: "bare"; width: 200; title: "Title" }
}
)").arg(long_));
    ASSERT_TRUE(h.root());
    h.render(220, 300);
    auto subtitleOf = [&](const char* name) { return h.find(name)->findChild<QQuickItem*>("stackSubtitle"); };
    QQuickItem* one = subtitleOf("one");
    QQuickItem* wrap = subtitleOf("wrap");
    ASSERT_TRUE(one && wrap);
    EXPECT_EQ(one->property("lineCount").toInt(), 1);
    EXPECT_TRUE(one->property("truncated").toBool());
    const QFont shown = one->property("fontInfo").value<QFont>();
    EXPECT_GE(one->property("fontInfo").toMap().value("pixelSize", shown.pixelSize()).toInt(), 9);
    EXPECT_GT(wrap->property("lineCount").toInt(), 2);
    // Wrapping keeps the whole text, while oneLine above cuts it.
    EXPECT_FALSE(wrap->property("truncated").toBool());
    EXPECT_FALSE(subtitleOf("bare")->isVisible());
}
