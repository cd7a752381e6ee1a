/*
 * Drives the glyph search, grid, emoji field and picker with key and mouse events and checks what
 * they show and report back. The search view plays the caller: it binds its query both ways,
 * answers matches from four fixed names, logs the queries asked and keeps the picked name. Tiles
 * are collected through the item tree and sorted by position, so an index in a test means a place
 * on screen. Clicks are aimed in scene coordinates, so a render comes first to give the items
 * their places.
 */
#include <QAccessible>
#include <QJSValue>
#include <QTest>

#include <gtest/gtest.h>

#include "QuietHarness.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

namespace {

// A search over a few names that records every query it is asked.
const char* searchQml = R"(
Item {
    width: 300
    height: 300
    property var log: ({ asked: [] })
    property string query
    property string picked
    property alias search: search
    SearchableGlyphGrid {
        id: search
        width: 300
        prompt: "Search symbols"
        query: parent.query
        onQueryChanged: parent.query = query
        matches: function(q) {
            parent.log.asked.push(q)
            return ["star", "star.fill", "folder", "doc"].filter(name => name.indexOf(q) >= 0)
        }
        nothingFound: function(q) { return "No symbol is called " + q + "." }
        isSelected: function(item) { return item === "folder" }
        help: function(item) { return "The " + item + " symbol" }
        pick: function(item) { parent.picked = item }
        tile: Text {
            property var glyph
            property color tint
            text: glyph
            color: tint
        }
    }
}
)";

// The log is a JavaScript object that the view's matches function appends to, so it is read as a
// QJSValue. At least one query must have been asked, as the index is the length minus one.
QString lastAsked(QuietHarness& h) {
    const auto asked = h.root()->property("log").value<QJSValue>().property("asked");
    return asked.property(asked.property("length").toUInt() - 1).toString();
}

// The shown items of a name under an item. Delegates of views and repeaters are only
// their items' children, not their objects'.
void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
    // The search goes depth first, and into the children of a match too. isVisible() is also false
    // when an ancestor is hidden, so the tiles of a hidden grid are not collected.
    for (auto* child : item->childItems()) {
        if (child->objectName() == name && child->isVisible()) {
            found.push_back(child);
        }
        collect(child, name, found);
    }
}

QQuickItem* shownItem(QQuickItem* under, const QString& name) {
    std::vector<QQuickItem*> found;
    collect(under, name, found);
    return found.empty() ? nullptr : found.front();
}

// The tiles in the order of their items.
std::vector<QQuickItem*> tiles(QQuickItem* under) {
    std::vector<QQuickItem*> found;
    collect(under, QStringLiteral("glyphTile"), found);
    // This is reading order: rows from top to bottom, then left to right. The order of child items
    // need not follow the model's, so it is not relied on.
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
        const QPointF pa = a->mapToScene(QPointF()), pb = b->mapToScene(QPointF());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return found;
}

} // namespace

TEST(SearchableGlyphGridView, MatchesSeeTheTrimmedLowerCasedQuery) {
    QuietHarness h(searchQml);
    ASSERT_TRUE(h.root());
    h.render(300, 300);
    EXPECT_EQ(lastAsked(h), "");
    // An empty query is found in each of the four names, so the grid starts full.
    EXPECT_EQ(tiles(h.root()).size(), 4u);

    h.root()->setProperty("query", "  STAR\t");
    EXPECT_EQ(lastAsked(h), "star");
    // The field keeps the text as typed.
    EXPECT_EQ(h.find("searchField")->property("text").toString(), "  STAR\t");
    h.root()->setProperty("query", "   ");
    // Blanks alone trim to nothing and ask for everything again.
    EXPECT_EQ(lastAsked(h), "");

    // Typing edits the caller's query.
    h.root()->setProperty("query", "");
    QQuickItem* field = h.find("searchField");
    // Key events go to the window and from there to the item with active focus.
    field->forceActiveFocus();
    for (char c : std::string(" Fo")) {
        QTest::keyClick(&h.window(), c);
    }
    EXPECT_EQ(h.root()->property("query").toString(), " Fo");
    EXPECT_EQ(lastAsked(h), "fo");
    // Of the four names only folder contains fo. The tiles may follow a moment after the query, so
    // this waits.
    ASSERT_TRUE(eventually([&] { return tiles(h.root()).size() == 1; }));
}

TEST(SearchableGlyphGridView, NothingFoundShowsTheNoteInsteadOfTheGrid) {
    QuietHarness h(searchQml);
    ASSERT_TRUE(h.root());
    h.render(300, 300);
    QQuickItem* grid = h.find("searchGrid");
    QQuickItem* nothing = h.find("searchNothing");
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(grid->height(), 200);
    EXPECT_FALSE(nothing->isVisible());

    h.root()->setProperty("query", " Rocket ");
    h.render(300, 300);
    EXPECT_FALSE(grid->isVisible());
    EXPECT_TRUE(tiles(h.root()).empty());
    ASSERT_TRUE(nothing->isVisible());
    QQuickItem* note = h.find("searchNote");
    // The note gets the query in its trimmed, lower-cased form as well, so " Rocket " reads
    // rocket.
    EXPECT_EQ(note->property("text").toString(), "No symbol is called rocket.");
    // The note takes at least the grid's 200, so what lies below does not move up.
    EXPECT_GE(nothing->height(), 200);
    // Top left, right under the field.
    EXPECT_EQ(sceneRect(note).topLeft(), QPointF(0, sceneRect(h.find("searchField")).bottom() + 8));
}

TEST(GlyphTileView, SelectedTilesTakeTheAccentAndClicksPickTheItem) {
    QuietHarness h(searchQml);
    ASSERT_TRUE(h.root());
    h.render(300, 300);
    const Palette light(ColorScheme::light, AppTheme::standard());
    const auto all = tiles(h.root());
    ASSERT_EQ(all.size(), 4u);
    // Index 0 is star and 2 is folder, the one name the view's isSelected answers true for.
    QQuickItem* star = all[0];
    QQuickItem* folder = all[2];
    EXPECT_EQ(star->width(), 38);
    EXPECT_EQ(star->height(), 38);
    EXPECT_EQ(colorOf(folder->findChild<QQuickItem*>("glyphTileFill")), faded(light.accent, 0.18));
    EXPECT_EQ(folder->property("tint").value<QColor>(), toColor(light.accent));
    EXPECT_EQ(colorOf(star->findChild<QQuickItem*>("glyphTileFill")), toColor(light.surfaceSoft));
    EXPECT_EQ(star->property("tint").value<QColor>(), toColor(light.ink));
    EXPECT_EQ(star->findChild<QQuickItem*>("glyphTileFill")->property("radius").toDouble(), 8);

    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(folder);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->text(QAccessible::Name), "The folder symbol");
    EXPECT_TRUE(spoken->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(star)->state().selected);

    // The whole square picks, not only the glyph's pixels.
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, sceneRect(star).topLeft().toPoint() + QPoint(2, 2));
    EXPECT_EQ(h.root()->property("picked").toString(), "star");
    // Folder was selected from the start; a click on a selected tile still picks it.
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, sceneRect(folder).center().toPoint());
    EXPECT_EQ(h.root()->property("picked").toString(), "folder");
}

TEST(GlyphGridView, AdaptiveColumnsReachBothEdgesAndNoItemsTakeNoHeight) {
    QuietHarness h(R"(
Column {
    GlyphGrid {
        objectName: "grid"
        width: 200
        items: ["a", "b", "c", "d", "e", "f"]
        tile: Text { property var glyph; property color tint; text: glyph }
    }
    GlyphGrid { objectName: "empty"; width: 200 }
}
)");
    ASSERT_TRUE(h.root());
    h.render(220, 200);
    QQuickItem* grid = h.find("grid");
    // Four columns of at least 38 with 6 between fit in 200: two rows.
    EXPECT_EQ(grid->property("columns").toInt(), 4);
    // Five columns would need 5 × 38 + 4 × 6 = 214, so the six tiles break after the fourth: two
    // rows of 38 and a gap of 6 make 82.
    EXPECT_EQ(grid->height(), 38 * 2 + 6);
    const auto all = tiles(grid);
    ASSERT_EQ(all.size(), 6u);
    // Columns of (200 - 3 × 6) / 4 = 45.5 meet both edges; each tile is centred in its own.
    EXPECT_DOUBLE_EQ(sceneRect(all[0]).center().x(), 45.5 / 2);
    EXPECT_DOUBLE_EQ(sceneRect(all[1]).center().x(), 45.5 + 6 + 45.5 / 2);
    // The fourth column starts at 3 × 51.5 = 154.5 and ends at 200.
    EXPECT_DOUBLE_EQ(sceneRect(all[3]).center().x(), 200 - 45.5 / 2);
    EXPECT_DOUBLE_EQ(sceneRect(all[0]).top(), 0);
    EXPECT_DOUBLE_EQ(sceneRect(all[4]).top(), 44);
    EXPECT_DOUBLE_EQ(sceneRect(all[4]).center().x(), 45.5 / 2);
    // Given no items at all, the grid has to collapse instead of keeping the height of a row.
    EXPECT_EQ(h.find("empty")->height(), 0);
}

TEST(EmojiFieldView, PickingAnEmojiReplacesTheWholeText) {
    QuietHarness h(R"(
EmojiField {
    width: 300
    prompt: "Emoji or text"
    text: "ab"
    emoji: ["🚀", "⭐️", "🐙"]
    isSelected: function(item) { return item === text }
    note: "Up to two characters."
}
)");
    ASSERT_TRUE(h.root());
    h.render(300, 160);
    EXPECT_EQ(h.find("emojiNote")->property("text").toString(), "Up to two characters.");
    const auto all = tiles(h.root());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(all[2])->text(QAccessible::Name), "🐙");
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, sceneRect(all[2]).center().toPoint());
    EXPECT_EQ(h.root()->property("text").toString(), "🐙");
    EXPECT_EQ(h.find("emojiText")->property("text").toString(), "🐙");
    // isSelected compares with the field's text, so the pick selects its own tile without further
    // wiring.
    EXPECT_TRUE(all[2]->property("selected").toBool());
    EXPECT_FALSE(all[0]->property("selected").toBool());
}

TEST(GlyphPickerView, TitleModesAndContent) {
    QuietHarness h(R"(
GlyphPicker {
    title: "Command icon"
    modesTitle: "Kind of icon"
    modes: ["Symbol", "Emoji", "Image"]
    mode: "Symbol"
    Rectangle { objectName: "body"; width: parent.width; height: 40 }
}
)");
    ASSERT_TRUE(h.root());
    h.render(380, 200);
    EXPECT_EQ(h.root()->width(), 380);
    QQuickItem* title = h.find("pickerTitle");
    EXPECT_EQ(title->property("font").value<QFont>(), KitEnvironment::fixedFont(KitEnvironment::FixedFont::semibold13));
    EXPECT_EQ(sceneRect(title).topLeft(), QPointF(16, 16));
    QQuickItem* body = h.find("body");
    EXPECT_EQ(sceneRect(body).left(), 16);
    EXPECT_EQ(body->width(), 380 - 32);
    // render() forces the root to a height of 200, so the natural height is read from
    // implicitHeight: the body's bottom plus the same margin of 16.
    EXPECT_EQ(h.root()->implicitHeight(), sceneRect(body).bottom() + 16);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(h.find("pickerModes"))->text(QAccessible::Name), "Kind of icon");

    // The mode buttons are looked up through the item tree, as h.find() would miss items that are
    // not object children under the root.
    QQuickItem* emoji = shownItem(h.root(), "mode Emoji");
    ASSERT_TRUE(emoji);
    EXPECT_FALSE(emoji->property("checked").toBool());
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, sceneRect(emoji).center().toPoint());
    // One click has to do both: write the mode on the picker and move the check mark from Symbol
    // to Emoji.
    EXPECT_EQ(h.root()->property("mode").toString(), "Emoji");
    EXPECT_TRUE(emoji->property("checked").toBool());
    EXPECT_FALSE(shownItem(h.root(), "mode Symbol")->property("checked").toBool());
}
