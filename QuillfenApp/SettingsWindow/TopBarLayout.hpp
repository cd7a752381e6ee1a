#pragma once
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quillfen::settingswindow {

// The top bar's two children, the section bar and the look menu, placed at their ideal
// sizes by TopBar; any other number of children is left where it is.
class TopBarLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double gap MEMBER gap_ NOTIFY changed)
    Q_PROPERTY(double trafficLights MEMBER trafficLights_ NOTIFY changed)
public:
    explicit TopBarLayout(QQuickItem* parent = nullptr);

signals:
    void changed();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& now, const QRectF& old) override;
    void updatePolish() override;

private:
    double gap_ = 12;
    double trafficLights_ = 60;
};

} // namespace quillfen::settingswindow
