#include "QuillfenApp/Kit/SurfacePainter.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace quillfen::kit {

SurfacePainter::SurfacePainter(QQuickItem* parent) : PaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &SurfacePainter::looksChanged, this, [this] { update(); });
}

double SurfacePainter::shadowMargin() const {
    return layer_ == Background && shadowColor_.alpha() > 0 ? shadowBlur_ + shadowOffset_ : 0;
}

double SurfacePainter::endWidth() const {
    // Two points more than the corner's curve and its antialiased edge reach.
    return shadowMargin() + cornerRadius_ + 2;
}

void SurfacePainter::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const double m = shadowMargin();
    const QRectF panel(m, m, width() - 2 * m, height() - 2 * m);
    if (panel.width() <= 0 || panel.height() <= 0) {
        return;
    }
    const double radius = std::min(cornerRadius_, std::min(panel.width(), panel.height()) / 2);
    if (layer_ == Background) {
        if (shadowColor_.alpha() > 0 && shadowBlur_ > 0) {
            // A blur as rings of the shape, widest and faintest first, which together
            // fall off from the full shadow colour under the panel to clear at the radius.
            const int steps = std::max(1, static_cast<int>(shadowBlur_));
            const QRectF shadow = panel.translated(0, shadowOffset_);
            QColor ring = shadowColor_;
            ring.setAlphaF(shadowColor_.alphaF() / static_cast<float>(steps));
            painter->setPen(Qt::NoPen);
            painter->setBrush(ring);
            for (int i = steps; i >= 1; --i) {
                const double grow = shadowBlur_ * i / steps - shadowBlur_ / 2;
                const QRectF r = shadow.adjusted(-grow, -grow, grow, grow);
                painter->drawRoundedRect(r, std::max(0.0, radius + grow), std::max(0.0, radius + grow));
            }
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill_);
        painter->drawRoundedRect(panel, radius, radius);
        return;
    }
    // Inside borders: the outline inset by half the line, so the whole line lies within.
    const QRectF inset = panel.adjusted(0.5, 0.5, -0.5, -0.5);
    const double insetRadius = std::max(0.0, radius - 0.5);
    painter->setBrush(Qt::NoBrush);
    QPen pen(edge_, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter->setPen(pen);
    painter->drawRoundedRect(inset, insetRadius, insetRadius);
    QLinearGradient rim(panel.topLeft(), QPointF(panel.left(), panel.center().y()));
    QColor clear = highlight_;
    clear.setAlpha(0);
    rim.setColorAt(0, highlight_);
    rim.setColorAt(1, clear);
    pen.setBrush(rim);
    painter->setPen(pen);
    painter->drawRoundedRect(inset, insetRadius, insetRadius);
}

} // namespace quillfen::kit
