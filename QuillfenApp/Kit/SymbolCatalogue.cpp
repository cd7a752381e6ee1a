#include "QuillfenApp/Kit/SymbolCatalogue.hpp"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include "QuillfenUI/Qt/PopupItems.hpp"

namespace quillfen::kit::symbols {
namespace {

const QString folder = QStringLiteral(":/quillfen/kit/symbols/");

QString pathOf(const QString& name) { return folder + name + QStringLiteral(".svg"); }

// The icons are drawn on a 24-unit grid with 2-unit strokes; a heavier font weight
// thickens the strokes as a heavier symbol would.
QByteArray strokeWidth(QFont::Weight weight) {
    if (weight >= QFont::Bold)
        return "2.5";
    if (weight >= QFont::DemiBold)
        return "2.25";
    if (weight >= QFont::Medium)
        return "2";
    return "1.75";
}

} // namespace

bool has(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && QFile::exists(pathOf(name));
}

QStringList names() {
    QStringList list;
    const auto files = QDir(folder).entryList({QStringLiteral("*.svg")}, QDir::Files);
    for (const QString& file : files)
        list.append(file.chopped(4));
    list.sort();
    return list;
}

QByteArray svg(const QString& name, const QColor& color, QFont::Weight weight) {
    if (!has(name))
        return {};
    QFile file(pathOf(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    // Alpha goes in its own attributes: SVG colours carry none.
    const QByteArray rgb = color.name(QColor::HexRgb).toLatin1();
    const QByteArray opacity = QByteArray::number(color.alphaF());
    text.replace("stroke=\"currentColor\"", "stroke=\"" + rgb + "\" stroke-opacity=\"" + opacity + "\"");
    text.replace("fill=\"currentColor\"", "fill=\"" + rgb + "\" fill-opacity=\"" + opacity + "\"");
    text.replace("stroke-width=\"2\"", "stroke-width=\"" + strokeWidth(weight) + "\"");
    return text;
}

QImage image(const QString& name, const QColor& color, QFont::Weight weight, QSize pixels) {
    // A view uses a handful of symbols in a few colours and sizes; past this many the
    // cache starts again rather than keep images of palettes long gone.
    constexpr qsizetype kept = 256;
    static QHash<QString, QImage> images;
    const QString key = QStringLiteral("%1|%2|%3|%4x%5")
                            .arg(name)
                            .arg(color.rgba(), 0, 16)
                            .arg(static_cast<int>(weight))
                            .arg(pixels.width())
                            .arg(pixels.height());
    if (const auto found = images.constFind(key); found != images.constEnd()) {
        return *found;
    }
    if (pixels.isEmpty()) {
        return {};
    }
    const QByteArray text = svg(name, color, weight);
    if (text.isEmpty()) {
        return {};
    }
    QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QSvgRenderer renderer(text);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    if (images.size() >= kept) {
        images.clear();
    }
    images.insert(key, drawn);
    return drawn;
}

void servePopupViews() {
    // Medium strokes match the weight of the symbols the popup paints itself.
    ui::setSymbolImages([](const QString& name, const QColor& color, QSize pixels) {
        return image(name, color, QFont::Medium, pixels);
    });
}

} // namespace quillfen::kit::symbols
