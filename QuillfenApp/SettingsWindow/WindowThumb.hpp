#pragma once
#include "QuillfenUI/Qt/PaintedItem.hpp"
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quillfen::settingswindow {

// A small window drawn in a choice's own colours, whatever the window around it: the
// glow backdrop, a title line and a bar with a control. With topLeftHalf only the half
// above the diagonal from the top-right to the bottom-left corner is drawn, so two of
// them stacked show two schemes split on the diagonal.
class WindowThumb : public quillfen::ui::PaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // paper, ink, muted, accent, surface, edge, lead, trail and strength, as
    // SettingsController.thumb gives them.
    Q_PROPERTY(QVariantMap colors MEMBER colors_ NOTIFY changed)
    Q_PROPERTY(bool topLeftHalf MEMBER topLeftHalf_ NOTIFY changed)
    // The corners of the tile it sits in: the software renderer clips children only to
    // rectangles, so the thumbnail rounds its own painting.
    Q_PROPERTY(qreal cornerRadius MEMBER cornerRadius_ NOTIFY changed)
public:
    explicit WindowThumb(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QVariantMap colors_;
    bool topLeftHalf_ = false;
    qreal cornerRadius_ = 0;
};

} // namespace quillfen::settingswindow
