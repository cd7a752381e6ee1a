#pragma once
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

namespace quillfen::kit {

// The symbols the views name by their macOS names, each drawn from a bundled SVG icon.
namespace symbols {

bool has(const QString& name);
// Every name the catalogue draws, sorted.
QStringList names();
// The named icon's SVG drawn in `color`, its strokes as heavy as `weight` asks; empty when
// the name is unknown.
QByteArray svg(const QString& name, const QColor& color, QFont::Weight weight);

} // namespace symbols
} // namespace quillfen::kit
