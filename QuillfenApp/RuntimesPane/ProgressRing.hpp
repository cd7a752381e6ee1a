#pragma once
#include <QColor>
#include "QuillfenUI/Qt/PaintedItem.hpp"
#include <QtQml/qqmlregistration.h>

namespace quillfen::runtimespane {

// The small ring of a language row whose install is under way: a track, and the arc of
// the fraction done from the top, clockwise. Painted with the item's own frame, so it
// shows with the first frame it is in on every scene graph backend.
class ProgressRing : public quillfen::ui::PaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double fraction MEMBER fraction_ NOTIFY looksChanged)
    Q_PROPERTY(double lineWidth MEMBER lineWidth_ NOTIFY looksChanged)
    Q_PROPERTY(QColor track MEMBER track_ NOTIFY looksChanged)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY looksChanged)
public:
    explicit ProgressRing(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

signals:
    void looksChanged();

private:
    double fraction_ = 0;
    double lineWidth_ = 2.5;
    QColor track_;
    QColor color_;
};

} // namespace quillfen::runtimespane
