#include "QuillfenApp/Kit/SymbolCatalogue.hpp"

#include <QDir>
#include <QFile>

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

} // namespace quillfen::kit::symbols
