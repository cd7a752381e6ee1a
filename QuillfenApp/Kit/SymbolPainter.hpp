#pragma once
#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quillfen::kit {

// Draws one catalogue symbol over the whole item in one colour. An unknown name draws
// nothing and warns, so a misspelt name shows up in the view tests.
class SymbolPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name MEMBER name_ NOTIFY looksChanged)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY looksChanged)
    Q_PROPERTY(int weight MEMBER weight_ NOTIFY looksChanged)
public:
    explicit SymbolPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

signals:
    void looksChanged();

private:
    QString name_;
    QColor color_{Qt::black};
    int weight_ = QFont::Normal;
};

} // namespace quillfen::kit
