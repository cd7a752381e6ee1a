#include "QuillfenApp/Kit/PaintedItem.hpp"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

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

QSGNode* PaintedItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) {
    const bool own = drawnInSoftware() && !shownTurned();
    if (oldNode && own != ownNode_) {
        delete oldNode;
        oldNode = nullptr;
    }
    ownNode_ = own;
    if (!own) {
        return QQuickPaintedItem::updatePaintNode(oldNode, data);
    }
    const QSize size(qRound(width()), qRound(height()));
    if (size.isEmpty()) {
        delete oldNode;
        return nullptr;
    }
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
