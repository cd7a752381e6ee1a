#include "QuillfenApp/Kit/FlowLayout.hpp"

#include <vector>

#include "QuillfenApp/KitModel/Flow.hpp"

namespace quillfen::kit {

FlowLayout::FlowLayout(QQuickItem* parent) : QQuickItem(parent) {}

void FlowLayout::setSpacing(double spacing) {
    if (spacing == spacing_) {
        return;
    }
    spacing_ = spacing;
    emit spacingChanged();
    polish();
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange) {
        // A child's own size or showing decides the rows; every change lays out again
        // before the next frame.
        QQuickItem* child = data.item;
        connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange) {
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void FlowLayout::geometryChange(const QRectF& next, const QRectF& previous) {
    QQuickItem::geometryChange(next, previous);
    if (next.width() != previous.width()) {
        polish();
    }
}

void FlowLayout::componentComplete() {
    QQuickItem::componentComplete();
    // Lay out at once, so the first frame and anyone reading the size see the rows.
    updatePolish();
}

void FlowLayout::updatePolish() {
    // Hidden, every child reads as hidden: keep the last rows until shown again.
    if (!isVisible()) {
        return;
    }
    std::vector<QQuickItem*> shown;
    std::vector<ui::Size> sizes;
    for (QQuickItem* child : childItems()) {
        // A Repeater sits among the children it makes but is no child to place.
        if (child->isVisible() && !child->inherits("QQuickRepeater")) {
            shown.push_back(child);
            sizes.push_back({.width = child->implicitWidth(), .height = child->implicitHeight()});
        }
    }
    setImplicitWidth(flowSize(sizes, std::nullopt, spacing_).width);
    setImplicitHeight(flowSize(sizes, width(), spacing_).height);
    const auto points = flowPlacements(sizes, width(), {}, spacing_);
    for (size_t i = 0; i < shown.size(); ++i) {
        shown[i]->setPosition(QPointF(points[i].x, points[i].y));
        shown[i]->setSize(QSizeF(sizes[i].width, sizes[i].height));
    }
}

} // namespace quillfen::kit
