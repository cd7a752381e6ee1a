#pragma once
#include <QColor>
#include "QuillfenUI/Qt/PaintedItem.hpp"
#include <QtQml/qqmlregistration.h>

#include "QuillfenApp/Kit/KitPalette.hpp"

namespace quillfen::kit {

// The page background: a base colour (the palette's paper unless given) under a radial
// glow from the top-left corner (lead) and one from the bottom-right (trail).
class GlowBackdrop : public quillfen::ui::PaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor leadGlow MEMBER leadGlow_ NOTIFY looksChanged)
    Q_PROPERTY(QColor trailGlow MEMBER trailGlow_ NOTIFY looksChanged)
    Q_PROPERTY(double strength MEMBER strength_ NOTIFY looksChanged)
    Q_PROPERTY(double leadRadius MEMBER leadRadius_ NOTIFY looksChanged)
    Q_PROPERTY(double trailRadius MEMBER trailRadius_ NOTIFY looksChanged)
    // Invalid (the default): the palette's paper.
    Q_PROPERTY(QColor paper MEMBER paper_ NOTIFY looksChanged)
    // Unset: the engine's kit palette.
    Q_PROPERTY(quillfen::kit::KitPalette* colors READ colors WRITE setColors NOTIFY looksChanged)
public:
    explicit GlowBackdrop(QQuickItem* parent = nullptr);
    struct Looks {
        QColor paper;
        QColor lead;
        QColor trail;
        double strength = 0;
        double leadRadius = 0;
        double trailRadius = 0;
    };
    // The backdrop drawn into any area, for pictures that draw one of their own.
    static void paintBackdrop(QPainter& painter, const QRectF& area, const Looks& looks);
    void paint(QPainter* painter) override;
    void componentComplete() override;
    // What paint() draws with now.
    Looks looks() const;

    KitPalette* colors() const;
    void setColors(KitPalette* colors);

signals:
    void looksChanged();
    // Anything it draws changed: its looks or the palette it follows.
    void repainted();

private:
    QColor leadGlow_;
    QColor trailGlow_;
    double strength_ = 0;
    double leadRadius_ = 0;
    double trailRadius_ = 0;
    QColor paper_;
    KitPalette* colors_ = nullptr;
};

// The top edge of a scrolling page over a backdrop: the backdrop as it is drawn under this
// item, going from opaque at the top to clear at the bottom, so the page's content fades
// out as it scrolls under the header instead of being cut.
class TopFade : public quillfen::ui::PaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quillfen::kit::GlowBackdrop* backdrop READ backdrop WRITE setBackdrop NOTIFY backdropChanged)
public:
    explicit TopFade(QQuickItem* parent = nullptr);
    GlowBackdrop* backdrop() const { return backdrop_; }
    void setBackdrop(GlowBackdrop* backdrop);
    void paint(QPainter* painter) override;

signals:
    void backdropChanged();

private:
    GlowBackdrop* backdrop_ = nullptr;
};

} // namespace quillfen::kit
