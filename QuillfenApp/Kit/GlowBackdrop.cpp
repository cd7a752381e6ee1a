#include "QuillfenApp/Kit/GlowBackdrop.hpp"

#include <QPainter>
#include <QQmlEngine>
#include <QRadialGradient>

#include "QuillfenApp/Kit/KitEnvironment.hpp"

namespace quillfen::kit {

GlowBackdrop::GlowBackdrop(QQuickItem* parent) : QQuickPaintedItem(parent) {
    connect(this, &GlowBackdrop::looksChanged, this, [this] { update(); });
}

KitPalette* GlowBackdrop::colors() const {
    if (colors_) {
        return colors_;
    }
    QQmlEngine* engine = qmlEngine(this);
    return engine ? KitEnvironment::of(*engine).palette() : nullptr;
}

void GlowBackdrop::setColors(KitPalette* colors) {
    if (colors == colors_) {
        return;
    }
    if (colors_) {
        disconnect(colors_, nullptr, this, nullptr);
    }
    colors_ = colors;
    if (colors_) {
        connect(colors_, &KitPalette::changed, this, [this] { update(); });
    }
    emit looksChanged();
}

void GlowBackdrop::componentComplete() {
    QQuickPaintedItem::componentComplete();
    // The engine's palette is followed while no palette of its own is given.
    if (QQmlEngine* engine = qmlEngine(this)) {
        connect(KitEnvironment::of(*engine).palette(), &KitPalette::changed, this, [this] {
            if (!colors_) {
                update();
            }
        });
    }
}

void GlowBackdrop::paint(QPainter* painter) {
    QColor base = paper_;
    if (!base.isValid()) {
        KitPalette* palette = colors();
        base = palette ? palette->paper() : toColor(Palette::standard().paper);
    }
    paintBackdrop(*painter, QRectF(0, 0, width(), height()),
                  {base, leadGlow_, trailGlow_, strength_, leadRadius_, trailRadius_});
}

void GlowBackdrop::paintBackdrop(QPainter& painter, const QRectF& area, const Looks& looks) {
    painter.fillRect(area, looks.paper);
    auto glow = [&](QPointF centre, QColor colour, double radius) {
        if (!colour.isValid() || radius <= 0 || looks.strength <= 0) {
            return;
        }
        QRadialGradient gradient(centre, radius);
        QColor inner = colour;
        inner.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * looks.strength, 0.0, 1.0)));
        QColor outer = colour;
        outer.setAlphaF(0);
        gradient.setColorAt(0, inner);
        gradient.setColorAt(1, outer);
        painter.fillRect(area, gradient);
    };
    glow(area.topLeft(), looks.lead, looks.leadRadius);
    glow(area.bottomRight(), looks.trail, looks.trailRadius);
}

} // namespace quillfen::kit
