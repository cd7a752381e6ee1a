/*
 * Paints a ring that shows a fraction done: a change to one of its properties asks for a repaint,
 * and paint draws the full track first and the arc over it.
 */
#include "QuillfenApp/RuntimesPane/ProgressRing.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillfen::runtimespane {

ProgressRing::ProgressRing(QQuickItem* parent) : PaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &ProgressRing::looksChanged, this, [this] { update(); });
}

void ProgressRing::paint(QPainter* painter) {
    const double inset = lineWidth_ / 2;
    const QRectF box = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    if (box.isEmpty()) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(track_, lineWidth_, Qt::SolidLine, Qt::FlatCap));
    painter->drawEllipse(box);
    // Qt's angles are sixteenths of a degree, counter-clockwise from three o'clock.
    const int span = static_cast<int>(std::lround(-std::clamp(fraction_, 0.0, 1.0) * 360 * 16));
    // Negative is clockwise: 0.25 gives -1440.
    if (span != 0) {
        painter->setPen(QPen(color_, lineWidth_, Qt::SolidLine, Qt::FlatCap));
        painter->drawArc(box, 90 * 16, span);
    }
}

} // namespace quillfen::runtimespane
