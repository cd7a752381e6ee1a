#include "QuillfenApp/Kit/SymbolPainter.hpp"

#include "QuillfenApp/Kit/SymbolCatalogue.hpp"

#include <QPainter>
#include <QSvgRenderer>
#include <QtQml/qqmlinfo.h>

namespace quillfen::kit {

SymbolPainter::SymbolPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &SymbolPainter::looksChanged, this, [this] { update(); });
    connect(this, &SymbolPainter::looksChanged, this, [this] {
        if (!name_.isEmpty() && !symbols::has(name_))
            qmlWarning(this) << "no symbol named \"" << name_ << "\"";
    });
}

void SymbolPainter::paint(QPainter* painter) {
    const QByteArray svg = symbols::svg(name_, color_, static_cast<QFont::Weight>(weight_));
    if (svg.isEmpty())
        return;
    QSvgRenderer renderer(svg);
    renderer.render(painter, QRectF(0, 0, width(), height()));
}

} // namespace quillfen::kit
