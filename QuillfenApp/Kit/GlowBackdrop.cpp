#include "QuillfenApp/Kit/GlowBackdrop.hpp"

#include <QPainter>
#include <QQmlEngine>
#include <cmath>
#include <QLinearGradient>
#include <QRadialGradient>

#include "QuillfenApp/Kit/KitEnvironment.hpp"

namespace quillfen::kit {

GlowBackdrop::GlowBackdrop(QQuickItem* parent) : PaintedItem(parent) {
    connect(this, &GlowBackdrop::looksChanged, this, [this] {
        update();
        emit repainted();
    });
    // A flat paper under glows that change over hundreds of points: a picture of a quarter
    // of its width and height, shown smoothly scaled, looks the same at a sixteenth of the
    // memory (a window's backdrop held 3 MiB).
    for (auto change : {&QQuickItem::widthChanged, &QQuickItem::heightChanged}) {
        connect(this, change, this, [this] {
            setTextureSize(QSize(static_cast<int>(std::ceil(width() / 4)), static_cast<int>(std::ceil(height() / 4))));
        });
    }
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
        connect(colors_, &KitPalette::changed, this, [this] {
            update();
            emit repainted();
        });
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
                emit repainted();
            }
        });
    }
}

GlowBackdrop::Looks GlowBackdrop::looks() const {
    QColor base = paper_;
    if (!base.isValid()) {
        KitPalette* palette = colors();
        base = palette ? palette->paper() : toColor(Palette::standard().paper);
    }
    return {base, leadGlow_, trailGlow_, strength_, leadRadius_, trailRadius_};
}

void GlowBackdrop::paint(QPainter* painter) { paintBackdrop(*painter, QRectF(0, 0, width(), height()), looks()); }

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

TopFade::TopFade(QQuickItem* parent) : PaintedItem(parent) {
    // Moved or resized, it shows another part of the backdrop.
    for (auto change : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged, &QQuickItem::heightChanged}) {
        connect(this, change, this, [this] { update(); });
    }
}

void TopFade::setBackdrop(GlowBackdrop* backdrop) {
    if (backdrop == backdrop_) {
        return;
    }
    if (backdrop_) {
        disconnect(backdrop_, nullptr, this, nullptr);
    }
    backdrop_ = backdrop;
    if (backdrop_) {
        connect(backdrop_, &GlowBackdrop::repainted, this, [this] { update(); });
        connect(backdrop_, &QQuickItem::widthChanged, this, [this] { update(); });
        connect(backdrop_, &QQuickItem::heightChanged, this, [this] { update(); });
        connect(backdrop_, &QObject::destroyed, this, [this] { backdrop_ = nullptr; });
    }
    emit backdropChanged();
    update();
}

void TopFade::paint(QPainter* painter) {
    if (!backdrop_) {
        return;
    }
    const QPointF offset = mapToItem(backdrop_, QPointF(0, 0));
    painter->save();
    painter->translate(-offset);
    GlowBackdrop::paintBackdrop(*painter, QRectF(0, 0, backdrop_->width(), backdrop_->height()), backdrop_->looks());
    painter->restore();
    // Keeps the backdrop at the top and lets the page through towards the bottom.
    QLinearGradient fade(0, 0, 0, height());
    fade.setColorAt(0, QColor(0, 0, 0, 255));
    fade.setColorAt(1, QColor(0, 0, 0, 0));
    painter->setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter->fillRect(QRectF(0, 0, width(), height()), fade);
}

} // namespace quillfen::kit
