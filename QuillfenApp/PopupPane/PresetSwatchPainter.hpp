#pragma once
#include <QColor>
#include "QuillfenUI/Qt/PaintedItem.hpp"
#include <QtQml/qqmlregistration.h>

namespace quillfen::popuppane {

// A preset's thumbnail as one picture: a prompt line over a miniature popup of three
// rows, the middle one selected, in the preset's colours. Drawn as items it was some
// twenty rounded rectangles a tile, each holding a picture of its corners.
class PresetSwatchPainter : public quillfen::ui::PaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The thumbnail's own ground and the prompt line's colour, from the window's palette.
    Q_PROPERTY(QColor fill MEMBER fill_ NOTIFY looksChanged)
    Q_PROPERTY(QColor muted MEMBER muted_ NOTIFY looksChanged)
    // The miniature's border, its background from left to right, and its rows' parts.
    Q_PROPERTY(QColor edge MEMBER edge_ NOTIFY looksChanged)
    Q_PROPERTY(QColor background MEMBER background_ NOTIFY looksChanged)
    Q_PROPERTY(QColor backgroundEnd MEMBER backgroundEnd_ NOTIFY looksChanged)
    Q_PROPERTY(QColor match MEMBER match_ NOTIFY looksChanged)
    Q_PROPERTY(QColor name MEMBER name_ NOTIFY looksChanged)
    Q_PROPERTY(QColor description MEMBER description_ NOTIFY looksChanged)
public:
    // The thumbnail's height; it takes the width it is given.
    static constexpr double kHeight = 66;

    explicit PresetSwatchPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

signals:
    void looksChanged();

private:
    QColor fill_;
    QColor muted_;
    QColor edge_;
    QColor background_;
    QColor backgroundEnd_;
    QColor match_;
    QColor name_;
    QColor description_;
};

} // namespace quillfen::popuppane
