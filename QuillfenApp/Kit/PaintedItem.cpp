#include "QuillfenApp/Kit/PaintedItem.hpp"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QThread>

namespace quillfen::kit {

PaintedItem::PaintedItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Turned or turned back, it is drawn by the other node.
    connect(this, &QQuickItem::rotationChanged, this, [this] {
        if (drawnInSoftware() && shownTurned() == ownNode_) {
            update();
        }
    });
}

bool PaintedItem::drawnInSoftware() const {
    const auto* shown = window();
    return shown && shown->rendererInterface() &&
           shown->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

bool PaintedItem::shownTurned() const {
    const QPointF origin = mapToScene(QPointF(0, 0));
    const QPointF across = mapToScene(QPointF(1, 0)) - origin;
    const QPointF down = mapToScene(QPointF(0, 1)) - origin;
    return across.y() != 0 || down.x() != 0;
}

bool PaintedItem::inSight() const {
    const auto* shown = window();
    if (!shown) {
        return false;
    }
    // A pixel more on each side: a picture is drawn at a rounded place.
    QRectF seen = mapRectToScene(boundingRect())
                      .adjusted(-1, -1, 1, 1)
                      .intersected(QRectF(0, 0, shown->width(), shown->height()));
    for (const QQuickItem* around = parentItem(); around && !seen.isEmpty(); around = around->parentItem()) {
        if (around->clip()) {
            seen = seen.intersected(around->mapRectToScene(around->clipRect()).adjusted(-1, -1, 1, 1));
        }
    }
    return !seen.isEmpty();
}

void PaintedItem::waitForSight() {
    if (sightWatch_) {
        return;
    }
    // The software render loop syncs on this thread; the change this makes is then in the
    // sync that follows the signal.
    sightWatch_ = connect(
        window(), &QQuickWindow::beforeSynchronizing, this,
        [this] {
            if (inSight()) {
                stopWaiting();
                update();
            }
        },
        Qt::DirectConnection);
}

void PaintedItem::stopWaiting() {
    if (sightWatch_) {
        disconnect(sightWatch_);
        sightWatch_ = {};
    }
}

void PaintedItem::itemChange(ItemChange change, const ItemChangeData& data) {
    // A watch on a window it left would never end.
    if (change == ItemSceneChange) {
        stopWaiting();
    }
    QQuickPaintedItem::itemChange(change, data);
}

QSGNode* PaintedItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) {
    const bool own = drawnInSoftware() && !shownTurned();
    if (oldNode && own != ownNode_) {
        delete oldNode;
        oldNode = nullptr;
    }
    ownNode_ = own;
    if (!own) {
        stopWaiting();
        return QQuickPaintedItem::updatePaintNode(oldNode, data);
    }
    const QSize size(qRound(width()), qRound(height()));
    if (size.isEmpty()) {
        delete oldNode;
        return nullptr;
    }
    // Out of sight, a picture painted now would only be held. Only where the sync runs on
    // this item's thread can the watch ask for a paint in time for the frame that shows it.
    if (QThread::currentThread() == thread() && !inSight()) {
        delete oldNode;
        waitForSight();
        return nullptr;
    }
    stopWaiting();
    // As the painter node paints: the texture size, filled, then scaled to the item.
    const QSize pixels = (textureSize().isEmpty() ? size : textureSize()) * window()->effectiveDevicePixelRatio();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(fillColor());
    {
        QPainter painter(&image);
        if (antialiasing()) {
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                   QPainter::SmoothPixmapTransform);
        }
        painter.scale(pixels.width() / static_cast<qreal>(size.width()),
                      pixels.height() / static_cast<qreal>(size.height()));
        paint(&painter);
    }
    auto* node = static_cast<QSGImageNode*>(oldNode);
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
    }
    // The texture takes the image's pixels; the image itself ends here.
    node->setTexture(window()->createTextureFromImage(image));
    node->setSourceRect(QRectF(QPointF(), QSizeF(pixels)));
    node->setRect(QRectF(QPointF(), QSizeF(size)));
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

} // namespace quillfen::kit
