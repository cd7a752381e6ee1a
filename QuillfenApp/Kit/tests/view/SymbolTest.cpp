/*
 * Draws catalogue symbols and counts pixels to check that colours, weights and sizes come out as
 * asked. The first tests render the SVG data straight into an image, and the later ones go through
 * a QML view or the popup's own symbol code. The popup tests call servePopupViews first, as the
 * popup's lookups depend on it. Most counts have loose limits, because antialiasing moves the
 * exact numbers.
 */
#include <cstdlib>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include "KitHarness.hpp"
#include "QuillfenApp/Kit/SymbolCatalogue.hpp"
#include "QuillfenUI/IconKind.hpp"
#include "QuillfenUI/Qt/PopupItems.hpp"
#include "QuillfenUI/Qt/PopupPalette.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

namespace {

// The image starts fully transparent, so a pixel with alpha above 0 was touched by the symbol. The
// counts below are out of 48 * 48 = 2304 pixels.
QImage draw(const QString& name, const QColor& color, QFont::Weight weight = QFont::Normal) {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(symbols::svg(name, color, weight));
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, 48, 48));
    return image;
}

int inked(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

// Pixels drawn fully in `color`, give or take a rounding step.
int inColour(const QImage& image, const QColor& color, QRect area = {}) {
    // A default area is null and means the whole image. QRect's right and bottom are inclusive, so
    // QRect(15, 15, 20, 20) covers 15 to 34.
    if (area.isNull())
        area = image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // fromRgba keeps the alpha, which the QColor constructor taking a QRgb would set to
            // 255. The test below needs it to leave out soft edges.
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            count += c.alpha() == 255 && std::abs(c.red() - color.red()) <= 2 &&
                     std::abs(c.green() - color.green()) <= 2 && std::abs(c.blue() - color.blue()) <= 2;
        }
    return count;
}

} // namespace

TEST(SymbolCatalogue, DrawsExactlyTheIconsItsListNames) {
    QFile list(QStringLiteral(QUILLFEN_KIT_TESTS "/../../symbols/catalogue.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList listed;
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            listed.append(line.section(u' ', 0, 0));
    }
    // Only the file's names are sorted here, so names() must return its own in sorted order.
    listed.sort();
    EXPECT_EQ(symbols::names().join(u' ').toStdString(), listed.join(u' ').toStdString());
    // Keeps two empty lists from passing as equal.
    EXPECT_GE(listed.size(), 50);
}

TEST(SymbolCatalogue, EverySymbolDrawsInTheColourAsked) {
    for (const QString& name : symbols::names()) {
        SCOPED_TRACE(name.toStdString());
        const QImage image = draw(name, QColor(200, 30, 40));
        EXPECT_GT(inked(image), 40);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                // Edges where two strokes meet may round a step off.
                if (c.alpha() == 255)
                    ASSERT_TRUE(std::abs(c.red() - 200) <= 2 && std::abs(c.green() - 30) <= 2 &&
                                std::abs(c.blue() - 40) <= 2)
                        << x << "," << y << " " << c.name().toStdString();
            }
    }
}

TEST(SymbolCatalogue, TranslucentColoursAndHeavierWeights) {
    const QImage faint = draw(QStringLiteral("checkmark"), QColor(0, 0, 0, 128));
    // An alpha of 128 gets up to 140 for rounding. Overlapping strokes blended one over the other
    // would reach about 192 and be counted.
    int opaque = 0;
    for (int y = 0; y < faint.height(); ++y)
        for (int x = 0; x < faint.width(); ++x)
            opaque += qAlpha(faint.pixel(x, y)) > 140;
    EXPECT_EQ(opaque, 0);
    EXPECT_GT(inked(faint), 40);
    EXPECT_GT(inked(draw(QStringLiteral("checkmark"), Qt::black, QFont::Bold)),
              inked(draw(QStringLiteral("checkmark"), Qt::black, QFont::Normal)) + 20);
}

TEST(SymbolCatalogue, UnknownAndPathLikeNamesAreNotSymbols) {
    for (const char* name : {"", "no.such.symbol", "../symbols/checkmark", "checkmark.svg", "/checkmark"}) {
        EXPECT_FALSE(symbols::has(QString::fromUtf8(name))) << name;
        EXPECT_TRUE(symbols::svg(QString::fromUtf8(name), Qt::black, QFont::Normal).isEmpty()) << name;
    }
    EXPECT_TRUE(symbols::has(QStringLiteral("chevron.right")));
}

TEST(SymbolView, DrawsTheNamedSymbolAtItsPointSize) {
    KitHarness h(QStringLiteral(R"(
Item {
    property bool known: Kit.hasSymbol("exclamationmark.triangle.fill")
    property bool unknown: Kit.hasSymbol("exclamationmark.nothing")
    Symbol { objectName: "warning"; x: 10; y: 10; name: "exclamationmark.triangle.fill"; color: "#e02020"; pointSize: 20 }
}
)"));
    ASSERT_TRUE(h.root());
    EXPECT_TRUE(h.root()->property("known").toBool());
    EXPECT_FALSE(h.root()->property("unknown").toBool());
    QQuickItem* symbol = h.find(QStringLiteral("warning"));
    // The side is 1.2 times the point size: 20 * 1.2 = 24, so the symbol covers 10 to 33 on both
    // axes.
    EXPECT_EQ(symbol->width(), 24);
    EXPECT_EQ(symbol->height(), 24);
    const QImage image = h.render(60, 60);
    int red = 0;
    for (int y = 10; y < 34; ++y)
        for (int x = 10; x < 34; ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 80 && c.blue() < 80;
        }
    EXPECT_GT(red, 100);
    const QColor outside = image.pixelColor(45, 45);
    EXPECT_FALSE(outside.red() > 180 && outside.green() < 80);
}

// Every symbol a kind's icon may name is in the catalogue, and the popup's views draw it
// in the kind's colour once the catalogue serves them.
TEST(PopupSymbols, EveryNameAKindIconTakesIsDrawnInTheKindsColour) {
    symbols::servePopupViews();
    const auto palette = quillfen::ui::PopupPalette::current(false);
    const auto& kinds = quillfen::ui::allIconKinds();
    const auto& names = quillfen::ui::drawnSymbolNames();
    // A name added to or dropped from the list fails here until the number is changed to match.
    ASSERT_EQ(names.size(), 81u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name(names[i]);
        SCOPED_TRACE(name);
        // The kinds are taken in turn and start again after the last, so the colour need not
        // belong to a kind that uses the name. The remainder needs at least one kind.
        const QColor colour = palette.color(quillfen::ui::defaultColor(kinds[i % kinds.size()]));
        EXPECT_TRUE(symbols::has(QString::fromStdString(name)));
        EXPECT_TRUE(quillfen::ui::knownSymbol(name));
        const QImage image = quillfen::ui::symbolImage(name, colour, QSize(32, 32));
        ASSERT_EQ(image.size(), QSize(32, 32));
        EXPECT_GT(inColour(image, colour), 12);
        EXPECT_LT(inked(image), 32 * 32);
    }
    EXPECT_FALSE(quillfen::ui::knownSymbol("no.such.symbol"));
    EXPECT_TRUE(quillfen::ui::symbolImage("no.such.symbol", Qt::red, QSize(32, 32)).isNull());
}

// The popup's symbol item, as a row's icon shows it, draws a catalogue symbol at its size.
TEST(PopupSymbols, TheViewsSymbolItemDrawsACatalogueSymbol) {
    symbols::servePopupViews();
    KitHarness h(QStringLiteral("Item {}"));
    ASSERT_TRUE(h.root());
    const QColor green(52, 199, 89);
    // Declared after the harness, so it is destroyed first and leaves its parent before the root
    // goes; the other way round, the root would delete an object on the stack.
    quillfen::ui::SymbolItem item(h.root());
    item.setPosition(QPointF(10, 10));
    item.setWidth(30);
    item.setHeight(30);
    item.setSize(20);
    item.setName(QStringLiteral("testtube.2"));
    item.setColor(green);
    const QImage image = h.render(60, 60);
    saveArtefact(image, QStringLiteral("popup-symbol-testtube.png"));
    // A size of 20 centred in the 30 by 30 item at (10, 10) covers 15 to 35.
    EXPECT_GT(inColour(image, green, QRect(15, 15, 20, 20)), 20);
    EXPECT_EQ(inColour(image, green, QRect(42, 0, 18, 60)), 0);
    // This strip reaches into the item, whose left edge is at 10, so a symbol stretched to the
    // full 30 could show up here.
    EXPECT_EQ(inColour(image, green, QRect(0, 0, 14, 60)), 0);
}
