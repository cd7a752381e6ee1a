#include "QuillfenUI/Qt/PaintedItem.hpp"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QThread>

#include <cmath>

namespace quillfen::ui {

PaintedItem::PaintedItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Turned or turned back, it is drawn by the other node.
    connect(this, &QQuickItem::rotationChanged, this, [this] {
        if (drawnInSoftware() && shownTurned() == (node_ != Node::qt)) {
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
    if (!own) {
        if (oldNode && node_ != Node::qt) {
            delete oldNode;
            oldNode = nullptr;
        }
        node_ = Node::qt;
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
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QSize pixels = (textureSize().isEmpty() ? size : textureSize()) * ratio;
    const int end = textureSize().isEmpty() ? static_cast<int>(std::ceil(endWidth() * ratio)) : 0;
    const Node kind = end > 0 && pixels.width() > 2 * end + 1 ? Node::sliced : Node::image;
    if (oldNode && kind != node_) {
        delete oldNode;
        oldNode = nullptr;
    }
    node_ = kind;
    if (kind == Node::sliced) {
        return showSliced(static_cast<SlicedNode*>(oldNode), size, pixels, end);
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(fillColor());
    paintInto(image, size, pixels, 0);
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

void PaintedItem::paintInto(QImage& image, QSize size, QSize pixels, int shift) {
    QPainter painter(&image);
    painter.translate(shift, 0);
    if (antialiasing()) {
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    }
    painter.scale(pixels.width() / static_cast<qreal>(size.width()), pixels.height() / static_cast<qreal>(size.height()));
    paint(&painter);
}

// The picture's left end with the first column past it, and its right end, each painted
// as it lies in the whole picture, moved by whole pixels.
QSGNode* PaintedItem::showSliced(SlicedNode* node, QSize size, QSize pixels, int end) {
    QImage left(end + 1, pixels.height(), QImage::Format_ARGB32_Premultiplied);
    left.fill(fillColor());
    paintInto(left, size, pixels, 0);
    QImage right(end, pixels.height(), QImage::Format_ARGB32_Premultiplied);
    right.fill(fillColor());
    paintInto(right, size, pixels, end - pixels.width());
    if (!node) {
        node = new SlicedNode(*window());
    }
    node->show({window()->createTextureFromImage(left), window()->createTextureFromImage(right)}, size, pixels, end,
               smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

PaintedItem::SlicedNode::SlicedNode(QQuickWindow& window) {
    for (auto*& piece : pieces_) {
        piece = window.createImageNode();
        piece->setFlag(QSGNode::OwnedByParent);
        appendChildNode(piece);
    }
}

PaintedItem::SlicedNode::~SlicedNode() {
    // The pieces first: they show the textures.
    while (QSGNode* piece = firstChild()) {
        delete piece;
    }
    qDeleteAll(textures_);
}

void PaintedItem::SlicedNode::show(std::array<QSGTexture*, 2> textures, QSize size, QSize pixels, int end,
                                   QSGTexture::Filtering filtering) {
    const qreal across = size.width() / static_cast<qreal>(pixels.width());
    const qreal endWidth = end * across;
    const qreal height = size.height();
    struct Piece {
        QSGTexture* texture;
        QRectF source;
        QRectF shown;
        QSGTexture::Filtering filtering;
    };
    const Piece pieces[] = {
        {textures[0], QRectF(0, 0, end, pixels.height()), QRectF(0, 0, endWidth, height), filtering},
        // Every column of the middle is this one: stretched, it needs no smoothing.
        {textures[0], QRectF(end, 0, 1, pixels.height()), QRectF(endWidth, 0, size.width() - 2 * endWidth, height),
         QSGTexture::Nearest},
        {textures[1], QRectF(0, 0, end, pixels.height()), QRectF(size.width() - endWidth, 0, endWidth, height), filtering},
    };
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        pieces_[i]->setTexture(pieces[i].texture);
        pieces_[i]->setSourceRect(pieces[i].source);
        pieces_[i]->setRect(pieces[i].shown);
        pieces_[i]->setFiltering(pieces[i].filtering);
    }
    qDeleteAll(textures_);
    textures_ = textures;
}

} // namespace quillfen::ui
