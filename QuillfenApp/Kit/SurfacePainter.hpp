#pragma once
#include <QColor>
#include "QuillfenUI/Qt/PaintedItem.hpp"
#include <QtQml/qqmlregistration.h>

namespace quillfen::kit {

// The drawn layers of a panel: under the content its fill and soft drop shadow, over it
// the inside hairline border and the light rim that fades from the top edge to the middle.
// The item covers the panel; the shadow is drawn into `shadowMargin` around it.
class SurfacePainter : public quillfen::ui::PaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Layer part MEMBER layer_ NOTIFY looksChanged)
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius_ NOTIFY looksChanged)
    Q_PROPERTY(QColor fill MEMBER fill_ NOTIFY looksChanged)
    Q_PROPERTY(QColor shadowColor MEMBER shadowColor_ NOTIFY looksChanged)
    Q_PROPERTY(double shadowBlur MEMBER shadowBlur_ NOTIFY looksChanged)
    Q_PROPERTY(double shadowOffset MEMBER shadowOffset_ NOTIFY looksChanged)
    Q_PROPERTY(QColor edge MEMBER edge_ NOTIFY looksChanged)
    Q_PROPERTY(QColor highlight MEMBER highlight_ NOTIFY looksChanged)
    // How far the item reaches beyond the panel on every side, for the shadow.
    Q_PROPERTY(double shadowMargin READ shadowMargin NOTIFY looksChanged)
public:
    enum Layer { Background, Outline };
    Q_ENUM(Layer)

    explicit SurfacePainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    double shadowMargin() const;

signals:
    void looksChanged();

protected:
    // Past the shadow and the corners every column is alike: the rim and the shadow's
    // offset go down, never across.
    double endWidth() const override;

private:
    Layer layer_ = Background;
    double cornerRadius_ = 0;
    QColor fill_;
    QColor shadowColor_;
    double shadowBlur_ = 0;
    double shadowOffset_ = 0;
    QColor edge_;
    QColor highlight_;
};

} // namespace quillfen::kit
