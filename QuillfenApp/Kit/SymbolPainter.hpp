#pragma once
#include <QColor>
#include <QFont>
#include "QuillfenUI/Qt/PaintedItem.hpp"
#include <QtQml/qqmlregistration.h>

namespace quillfen::kit {

// `Symbol` in QML: one catalogue symbol drawn over the whole item in one colour, as large
// as a font of `pointSize` would draw it. An unknown name draws nothing and warns, so a
// misspelt name shows up in the view tests. A C++ item rather than a QML file over one:
// lists make many, and each QML instance costs a context of its own.
class SymbolPainter : public quillfen::ui::PaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(Symbol)
    Q_PROPERTY(QString name MEMBER name_ NOTIFY looksChanged)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY looksChanged)
    Q_PROPERTY(int weight MEMBER weight_ NOTIFY looksChanged)
    Q_PROPERTY(qreal pointSize READ pointSize WRITE setPointSize NOTIFY pointSizeChanged)
public:
    explicit SymbolPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    qreal pointSize() const { return pointSize_; }
    void setPointSize(qreal pointSize);

signals:
    void looksChanged();
    void pointSizeChanged();

private:
    QString name_;
    QColor color_{Qt::black};
    int weight_ = QFont::Normal;
    qreal pointSize_ = 0;
};

} // namespace quillfen::kit
