/*
 * Lays out two child items during the scene graph's polish step, from their implicit sizes. A
 * changed property, a child added or removed, a child's new implicit size and a new geometry each
 * just ask for a polish, so several changes before a frame cost one layout.
 */
#include "QuillfenApp/SettingsWindow/TopBarLayout.hpp"

#include <vector>

#include "QuillfenApp/SettingsModel/TopBar.hpp"

namespace quillfen::settingswindow {

TopBarLayout::TopBarLayout(QQuickItem* parent) : QQuickItem(parent) {
    connect(this, &TopBarLayout::changed, this, &QQuickItem::polish);
}

void TopBarLayout::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange && data.item) {
        connect(data.item, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
        connect(data.item, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange) {
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void TopBarLayout::geometryChange(const QRectF& now, const QRectF& old) {
    QQuickItem::geometryChange(now, old);
    polish();
}

void TopBarLayout::updatePolish() {
    const auto children = childItems();
    std::vector<Size> sizes;
    for (const auto* child : children) {
        sizes.push_back({child->implicitWidth(), child->implicitHeight()});
    }
    const TopBar bar{.gap = gap_, .trafficLights = trafficLights_};
    const auto ideal = bar.sizeThatFits(std::nullopt, sizes);
    // Set before the early return, so the layout's own implicit size stays current even when
    // nothing can be placed.
    setImplicitSize(ideal.width, ideal.height);
    const auto placed = bar.place({0, 0, width(), height()}, sizes);
    // Leaving here protects the loop below, which takes two children for granted.
    if (!placed) {
        return;
    }
    const Point corners[] = {placed->sectionBar, placed->menu};
    for (int i = 0; i < 2; ++i) {
        children[i]->setPosition({corners[i].x, corners[i].y});
        children[i]->setSize({sizes[i].width, sizes[i].height});
    }
}

} // namespace quillfen::settingswindow
