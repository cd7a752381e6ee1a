/*
 * Paints a miniature window at fixed measures, with the backdrop and the bar's width following the
 * item's size. The clip shape is settled first, and everything painted after it, the backdrop
 * included, is cut by it. Any property change asks for a repaint, and paint reads the properties
 * afresh.
 */
#include "QuillfenApp/SettingsWindow/WindowThumb.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "QuillfenApp/Kit/GlowBackdrop.hpp"

namespace quillfen::settingswindow {

WindowThumb::WindowThumb(QQuickItem* parent) : ui::PaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &WindowThumb::changed, this, [this] { update(); });
}

void WindowThumb::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    auto colour = [this](const char* role) { return colors_.value(QString::fromLatin1(role)).value<QColor>(); };
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, w, h), cornerRadius_, cornerRadius_);
    if (topLeftHalf_) {
        QPainterPath half;
        half.moveTo(0, 0);
        half.lineTo(w, 0);
        half.lineTo(0, h);
        half.closeSubpath();
        shape = shape.intersected(half);
    }
    painter->setClipPath(shape);
    kit::GlowBackdrop::paintBackdrop(*painter, QRectF(0, 0, w, h),
                                     {colour("paper"), colour("lead"), colour("trail"),
                                      colors_.value(QStringLiteral("strength")).toDouble(), 110, 120});
    painter->setPen(Qt::NoPen);
    auto capsule = [&](QRectF rect, QColor fill) {
        painter->setBrush(fill);
        painter->drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    };
    // The title line, then the bar 6 points below it.
    capsule({10, 10, 30, 5}, colour("ink"));
    // A thumbnail narrower than 20 gets a bar of no width instead of a negative one.
    const QRectF bar(10, 21, std::max(0.0, w - 20), 24);
    painter->setBrush(colour("surface"));
    painter->drawRoundedRect(bar, 6, 6);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(colour("edge"), 1));
    painter->drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    painter->setPen(Qt::NoPen);
    QColor muted = colour("muted");
    muted.setAlphaF(muted.alphaF() * 0.55f);
    capsule({bar.x() + 7, bar.center().y() - 2, 26, 4}, muted);
    capsule({bar.right() - 7 - 20, bar.center().y() - 4.5, 20, 9}, colour("accent"));
}

} // namespace quillfen::settingswindow
