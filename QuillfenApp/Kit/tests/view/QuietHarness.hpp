#pragma once
#include <QTest>
#include <functional>

#include "KitHarness.hpp"

namespace quillfen::kit::viewtest {

// A harness whose engine starts with animations off, so what it shows is settled.
struct QuietHarness : KitHarness {
    explicit QuietHarness(const QString& qml, const QVariantMap& properties = {})
        : KitHarness((KitEnvironment::setAnimationsOffByDefault(true), qml), properties) {
        KitEnvironment::setAnimationsOffByDefault(false);
    }
};

// A quiet harness drawn at a size in an active window, the pointer resting at `rest` (off
// the view, where rows moving under it take no hover), for views driven by keys.
struct ActiveHarness : QuietHarness {
    ActiveHarness(const QString& qml, const QVariantMap& properties, QSize size, QPoint rest)
        : QuietHarness(qml, properties) {
        if (root()) {
            render(size.width(), size.height());
            window().requestActivate();
            QTest::mouseMove(&window(), rest);
        }
    }
    void key(Qt::Key key) { QTest::keyClick(&window(), key); }
};

// An item's rectangle in the window.
inline QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
inline QColor colorOf(const QQuickItem* item) { return item->property("color").value<QColor>(); }
// A Rectangle's border colour and width.
inline QColor borderOf(const QQuickItem* item) {
    return item->property("border").value<QObject*>()->property("color").value<QColor>();
}
inline double borderWidthOf(const QQuickItem* item) {
    return item->property("border").value<QObject*>()->property("width").toDouble();
}
// A palette colour at a fraction of its own opacity, as the views fade one.
inline QColor faded(const RGBA& color, double factor) {
    QColor c = toColor(color);
    c.setAlphaF(c.alphaF() * factor);
    return c;
}

// Whether the condition comes true within a few seconds, events processed meanwhile.
// (QTest's own QTRY macros report to QTest, which these GoogleTest tests do not hear.)
inline bool eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

} // namespace quillfen::kit::viewtest
