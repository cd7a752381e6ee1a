#include <gtest/gtest.h>

#include "KitHarness.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;
using quillfen::ui::viewtest::countNear;

namespace {

// A wide and a narrow symbol, a transparent and a red dot, each in a row of its own.
const char* marksQml = R"(
Column {
    x: 10; y: 10
    spacing: 10
    ChoiceMarkView { objectName: "wide"; kind: ChoiceMarkView.Kind.Symbol; symbol: "chevron.left.forwardslash.chevron.right" }
    ChoiceMarkView { objectName: "narrow"; kind: ChoiceMarkView.Kind.Symbol; symbol: "checkmark" }
    ChoiceMarkView { objectName: "clear"; kind: ChoiceMarkView.Kind.Dot; dot: "transparent" }
    ChoiceMarkView { objectName: "red"; kind: ChoiceMarkView.Kind.Dot; dot: "#FF0000" }
}
)";

QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

} // namespace

TEST(ChoiceMarkView, SymbolsAndDotsTakeA16PointColumn) {
    KitEnvironment::setAnimationsOffByDefault(true);
    KitHarness h(marksQml);
    KitEnvironment::setAnimationsOffByDefault(false);
    ASSERT_TRUE(h.root());
    h.setScheme(ColorScheme::dark);
    const QImage image = h.render(100, 160);
    const Palette dark(ColorScheme::dark, AppTheme::standard());
    for (const char* name : {"wide", "narrow", "clear", "red"}) {
        EXPECT_EQ(h.find(name)->width(), 16) << name;
    }
    // Symbols in the muted colour at 12 points.
    QQuickItem* glyph = h.find("narrow")->findChild<QQuickItem*>("markSymbol");
    EXPECT_EQ(glyph->property("color").value<QColor>().rgba(), toColor(dark.muted).rgba());
    EXPECT_GT(countNear(image, sceneRect(h.find("narrow")), toColor(dark.muted), 30), 8);

    // A dot is an 11-point circle; a clear one still shows its edge ring and nothing red.
    QQuickItem* dot = h.find("red")->findChild<QQuickItem*>("markDot");
    EXPECT_EQ(dot->width(), 11);
    EXPECT_EQ(h.find("red")->height(), 11);
    EXPECT_GT(countNear(image, sceneRect(dot).adjusted(2, 2, -2, -2), QColor(0xFF, 0, 0), 10), 20);
    QQuickItem* ring = h.find("clear")->findChild<QQuickItem*>("markDot");
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->property("border").value<QObject*>()->property("color").value<QColor>().rgba(),
              toColor(dark.edge).rgba());
    EXPECT_FALSE(h.find("clear")->findChild<QQuickItem*>("markSymbol")->isVisible());
    EXPECT_FALSE(h.find("narrow")->findChild<QQuickItem*>("markDot")->isVisible());
}
