#include <cstdlib>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include "KitHarness.hpp"
#include "QuillfenApp/Kit/SymbolCatalogue.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

namespace {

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
    listed.sort();
    EXPECT_EQ(symbols::names().join(u' ').toStdString(), listed.join(u' ').toStdString());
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
