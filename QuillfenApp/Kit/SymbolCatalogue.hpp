#pragma once
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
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
// The same drawn into an image of `pixels`; a null image when the name is unknown. Images
// are kept for later callers (main thread only): a list shows the same few symbols in
// many rows, and each would otherwise read and parse its SVG again at every paint.
QImage image(const QString& name, const QColor& color, QFont::Weight weight, QSize pixels);
// Lets the popup's views draw every symbol of the catalogue they do not paint themselves.
void servePopupViews();

} // namespace symbols
} // namespace quillfen::kit
