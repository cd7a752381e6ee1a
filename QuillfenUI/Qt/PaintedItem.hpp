#pragma once
#include <QQuickPaintedItem>
#include <QSGNode>
#include <QSGTexture>
#include <array>
#include <QtQml/qqmlregistration.h>

class QSGImageNode;

namespace quillfen::ui {

// A painted item that, drawn by the software renderer, holds one picture of itself.
// Qt's own painter node there keeps two of item size: the texture it makes takes a copy
// of the blank picture, so the first paint into it copies the whole picture, and the
// blank copy stays for as long as the item keeps its size. With the window's backdrop and
// every card's layers that was half the settings window's pictures. Here the item is
// painted into an image, as that node would paint it, and shown by an image node that
// owns the only copy. Other renderers draw through QQuickPaintedItem as it is.
// Shown turned, it is drawn by Qt's node too: the image node draws without antialiasing,
// which a turned item's edges would show. The item's own turning is followed; a turning
// of the items around it shows from its next paint.
// Drawn in software, it paints only once some of it is in sight: an item below the fold
// of a scrolling page, or outside the window, holds no picture until a frame would show
// it, and is then painted in that frame's sync, before it is drawn.
// An item whose columns are all alike between its two ends (a panel with rounded corners)
// says how wide its ends are; drawn in software, it then holds only its ends and one
// column between them, which the middle is stretched from.
class PaintedItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit PaintedItem(QQuickItem* parent = nullptr);

protected:
    // How wide each end is, left and right, beyond which every column up to the other end
    // is alike; none (0) holds the whole picture.
    virtual double endWidth() const { return 0; }
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    enum class Node { qt, image, sliced };
    // The left end with the middle's column, the middle and the right end, from two
    // textures it owns.
    class SlicedNode : public QSGNode {
    public:
        explicit SlicedNode(QQuickWindow& window);
        ~SlicedNode() override;
        SlicedNode(const SlicedNode&) = delete;
        SlicedNode& operator=(const SlicedNode&) = delete;
        void show(std::array<QSGTexture*, 2> textures, QSize size, QSize pixels, int end,
                  QSGTexture::Filtering filtering);

    private:
        std::array<QSGImageNode*, 3> pieces_{};
        std::array<QSGTexture*, 2> textures_{};
    };
    void paintInto(QImage& image, QSize size, QSize pixels, int shift);
    QSGNode* showSliced(SlicedNode* node, QSize size, QSize pixels, int end);
    bool drawnInSoftware() const;
    bool shownTurned() const;
    // Whether any of it is inside the window and inside every clipping item around it.
    bool inSight() const;
    // Until a frame's sync finds it in sight, then asks for its paint in that sync.
    void waitForSight();
    void stopWaiting();
    // Which node it has: Qt's painter node, or one of its own.
    Node node_ = Node::qt;
    QMetaObject::Connection sightWatch_;
};

} // namespace quillfen::ui
