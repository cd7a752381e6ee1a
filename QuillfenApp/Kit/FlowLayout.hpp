#pragma once
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quillfen::kit {

// Lays its visible children out left to right in rows, each at its implicit size and
// centred in its row's height, starting a new row when the next would pass the width.
// Its implicit width is one row of everything; its implicit height follows its width.
class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
public:
    explicit FlowLayout(QQuickItem* parent = nullptr);

    double spacing() const { return spacing_; }
    void setSpacing(double spacing);

signals:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& next, const QRectF& previous) override;
    void updatePolish() override;
    void componentComplete() override;

private:
    double spacing_ = 0;
};

} // namespace quillfen::kit
