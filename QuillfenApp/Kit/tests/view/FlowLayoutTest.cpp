/*
 * Checks where a flow layout puts its children and what size it takes from them. The first test
 * starts from a row that exactly fills the width, then changes sizes and visibility through the
 * root's aliases and reads the frames again. After a change the layout is polished before a frame
 * is read, because Qt Quick otherwise leaves that work to the next rendered frame. The second test
 * sets no width and expects one row.
 */
#include <gtest/gtest.h>

#include "KitHarness.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

namespace {

// 40 + 8 + 50 + 8 + 30 = 136, so the three rectangles fill the bounded layout to the point.
const char* flowQml = R"(
Item {
    property alias flowWidth: flow.width
    property alias lastWidth: last.implicitWidth
    property alias middleShown: middle.visible
    FlowLayout {
        id: flow
        objectName: "flow"
        x: 12; y: 30
        width: 136
        spacing: 8
        Rectangle { objectName: "a"; implicitWidth: 40; implicitHeight: 10; color: "red" }
        Rectangle { id: middle; objectName: "b"; implicitWidth: 50; implicitHeight: 20; color: "green" }
        Rectangle { id: last; objectName: "c"; implicitWidth: 30; implicitHeight: 16; color: "blue" }
    }
    FlowLayout {
        objectName: "unbounded"
        y: 200
        spacing: 4
        Text { text: "one" }
        Text { text: "two" }
        Repeater { model: 0; Text {} }
    }
}
)";

// Positions are relative to the parent, so the layout's own offset of 12 and 30 does not show in
// them.
QRectF frameOf(KitHarness& h, const char* name) {
    QQuickItem* item = h.find(name);
    return QRectF(item->position(), item->size());
}

} // namespace

TEST(FlowLayoutView, PlacesChildrenInRowsAndFollowsTheirSizes) {
    KitHarness h(flowQml);
    ASSERT_TRUE(h.root());
    h.render(300, 300);
    QQuickItem* flow = h.find("flow");
    flow->ensurePolished();
    // Exactly the width: one row, the shorter children centred in its 20 points.
    EXPECT_EQ(frameOf(h, "a"), QRectF(0, 5, 40, 10));
    EXPECT_EQ(frameOf(h, "b"), QRectF(48, 0, 50, 20));
    EXPECT_EQ(frameOf(h, "c"), QRectF(106, 2, 30, 16));
    EXPECT_EQ(flow->implicitHeight(), 20);
    EXPECT_EQ(flow->implicitWidth(), 136);

    // One point more: the last child starts a second row.
    h.root()->setProperty("lastWidth", 31);
    flow->ensurePolished();
    // The child would now end at 106 + 31 = 137, past 136. The second row begins at 20 + 8 = 28
    // and ends at 28 + 16 = 44.
    EXPECT_EQ(frameOf(h, "c"), QRectF(0, 28, 31, 16));
    EXPECT_EQ(flow->implicitHeight(), 44);
    EXPECT_EQ(flow->height(), 44);

    // A hidden child takes no place; a wider layout takes all back on one row.
    h.root()->setProperty("middleShown", false);
    flow->ensurePolished();
    EXPECT_EQ(frameOf(h, "c"), QRectF(48, 0, 31, 16));
    h.root()->setProperty("middleShown", true);
    h.root()->setProperty("flowWidth", 300);
    flow->ensurePolished();
    EXPECT_EQ(frameOf(h, "c"), QRectF(106, 2, 31, 16));
    EXPECT_EQ(flow->implicitHeight(), 20);
}

TEST(FlowLayoutView, WithoutAWidthEverythingIsOneRow) {
    KitHarness h(flowQml);
    ASSERT_TRUE(h.root());
    h.render(300, 300);
    QQuickItem* flow = h.find("unbounded");
    flow->ensurePolished();
    // The Repeater among the children takes no place.
    const auto texts = flow->childItems();
    // A Repeater is itself an item, so it counts among the children even with a model of 0, after
    // the two texts.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_GT(texts[0]->implicitWidth(), 0);
    EXPECT_EQ(flow->width(), texts[0]->implicitWidth() + 4 + texts[1]->implicitWidth());
    EXPECT_EQ(texts[1]->x(), texts[0]->implicitWidth() + 4);
    EXPECT_EQ(texts[1]->y(), 0);
    EXPECT_EQ(flow->height(), std::max(texts[0]->implicitHeight(), texts[1]->implicitHeight()));
}
