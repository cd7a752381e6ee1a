#include "QuillfenApp/Kit/SymbolPainter.hpp"

#include "QuillfenApp/Kit/SymbolCatalogue.hpp"

#include <QPainter>
#include <cmath>
#include <QQuickWindow>
#include <QtQml/qqmlinfo.h>

namespace quillfen::kit {

SymbolPainter::SymbolPainter(QQuickItem* parent) : PaintedItem(parent) {
    setAntialiasing(true);
    setPointSize(13);
    connect(this, &SymbolPainter::looksChanged, this, [this] { update(); });
    connect(this, &SymbolPainter::looksChanged, this, [this] {
        if (!name_.isEmpty() && !symbols::has(name_))
            qmlWarning(this) << "no symbol named \"" << name_ << "\"";
    });
}

void SymbolPainter::setPointSize(qreal pointSize) {
    if (pointSize == pointSize_)
        return;
    pointSize_ = pointSize;
    // A square about as wide as the font's em with its side bearings.
    const qreal side = std::round(pointSize * 1.2);
    setImplicitSize(side, side);
    emit pointSizeChanged();
}

void SymbolPainter::paint(QPainter* painter) {
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QRectF bounds(0, 0, width(), height());
    const QImage drawn =
        symbols::image(name_, color_, static_cast<QFont::Weight>(weight_), (bounds.size() * scale).toSize());
    if (!drawn.isNull())
        painter->drawImage(bounds, drawn);
}

} // namespace quillfen::kit
