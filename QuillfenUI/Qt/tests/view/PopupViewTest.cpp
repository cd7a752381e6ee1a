/*
 * Drives the completion popup through `PopupViewState` and checks what comes out, both as
 * properties of the QML items and as pixels of the rendered image. Most tests follow one path: set
 * a style, then the suggestions, then the selected id on a `PopupHarness`, call `render()`, and
 * only then look items up by object name or count colours inside their bounds. Tests about reuse
 * or scrolling render several times on one harness and often compare the last picture with that of
 * a fresh one. Two tests use a bare `PopupViewState` to watch notify signals and name measuring,
 * and the last one paints the background straight into images.
 */
#include <cmath>
#include <string_view>

#include <QPainter>
#include <QPainterPath>
#include <QFontMetricsF>
#include <functional>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "QuillfenUI/Qt/IconStore.hpp"
#include "QuillfenUI/Qt/PopupItems.hpp"
#include "QuillfenUI/Qt/PopupPalette.hpp"
#include "ViewTesting.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::ui {
namespace {

using namespace viewtest;
using completion::SuggestionKind;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

// A solid background of one known colour, so that ink stands out from it.
PopupStyle solidStyle(double width = 440) {
    // Names are blue, matches red, descriptions dark green and the selection yellow, so a colour
    // count in a region tells which part drew there. The default width of 440 is what literal
    // rectangles in the tests rest on: a list padding of 4 on both sides leaves rows 440 - 8 = 432
    // wide, starting at x = 4.
    PopupStyle style;
    style.theme = PopupStyle::Theme::light;
    style.background = PopupStyle::Background::solid;
    style.backgroundColor = rgb(0xFFFFFF);
    style.backgroundOpacity = 1;
    style.textColor = rgb(0x0000FF);
    style.matchColor = rgb(0xFF0000);
    style.descriptionColor = rgb(0x008000);
    style.selectionColor = rgb(0xFFFF00);
    style.width = width;
    return style;
}

// The fill of `solidStyle`, against which `countInk` tells drawn pixels from empty ones.
const QColor white(255, 255, 255);

// Splits the name's rectangle into three equal cells, one per character, and checks which text
// colour appears in each.
TEST(PopupView, MatchedCharactersTakeTheMatchColour) {
    PopupHarness harness;
    PopupStyle style = solidStyle();
    style.showIcons = false;
    // Bold matches would be wider than the plain middle letter, and the thirds computed below
    // would no longer line up with the characters.
    style.boldMatches = false;
    harness.state.setStyle(style);
    auto s = suggestion(0, "mmm");
    // Index 40 lies far beyond the three characters of "mmm"; such a highlight must neither colour
    // anything else nor disturb the valid ones at 0 and 2.
    s.highlights = {0, 2, 40};
    harness.state.setSuggestions({s, suggestion(1, "other")});
    // Selection goes by suggestion id, not by row. Choosing id 1 moves the yellow to the second
    // row, so the name being examined stands on plain white.
    harness.state.setSelected(1);
    QImage image = harness.render();
    QQuickItem* name = harness.find("name");
    ASSERT_TRUE(name);
    QRectF r = PopupHarness::bounds(name);
    double cell = r.width() / 3;
    auto third = [&](int i) { return QRectF(r.x() + i * cell, r.y(), cell, r.height()); };
    const QColor red(255, 0, 0), blue(0, 0, 255);
    // The tolerance of 60 per channel also takes in glyph edges that are slightly blended with the
    // white behind them. Checking that the other colour is absent as well shows that a cell holds
    // one colour, not a mixture.
    EXPECT_GT(countNear(image, third(0), red, 60), 5);
    EXPECT_EQ(countNear(image, third(0), blue, 60), 0);
    EXPECT_GT(countNear(image, third(1), blue, 60), 5);
    EXPECT_EQ(countNear(image, third(1), red, 60), 0);
    EXPECT_GT(countNear(image, third(2), red, 60), 5);
    EXPECT_EQ(countNear(image, third(2), blue, 60), 0);
    // Only the selected second row stands on the selection colour.
    double row = harness.state.rowHeight();
    // Row i starts at y = 4 + i * row, under the padding. The narrow tolerance of 10 counts flat
    // selection fill and hardly any blended edge.
    const QColor yellow(255, 255, 0);
    EXPECT_EQ(countNear(image, QRectF(4, 4, 432, row), yellow, 10), 0);
    EXPECT_GT(countNear(image, QRectF(4, 4 + row, 432, row), yellow, 10), 400);
}

// Selects the last of twelve rows and finds it both by the list's scroll position and by the
// selection colour at the list's lower end.
TEST(PopupView, TheListScrollsToShowTheSelectedRow) {
    PopupHarness harness;
    harness.state.setStyle(solidStyle());
    harness.state.setSuggestions(numbered(12));
    harness.render();
    QQuickItem* list = harness.find("list");
    ASSERT_TRUE(list);
    // The padding belongs to the scrolled content, so a list at its very top stands at minus the
    // padding, not at 0.
    EXPECT_EQ(list->property("contentY").toDouble(), -4) << "the top row, under the padding";
    // `numbered(12)` hands out ids from 0, which makes 11 the last row.
    harness.state.setSelected(11);
    QImage image = harness.render();
    QRectF shown = PopupHarness::bounds(list);
    double row = harness.state.rowHeight();
    // The last row sits at the bottom of the list, on the selection colour.
    QRectF last(4, shown.bottom() - 4 - row, 432, row);
    EXPECT_GT(countNear(image, last, QColor(255, 255, 0), 10), 400);
}

// Back at the first row, by a new list or by the selection, the list shows its padding
// above that row and every row it has room for whole.
TEST(PopupView, BackAtTheTopTheListShowsItsPaddingAndNoCutRow) {
    // Each case is one way back to the first row, run on a popup that was scrolled to its end.
    struct Case {
        const char* name;
        std::function<void(PopupHarness&)> back;
    };
    const std::vector<Case> cases{
        {"a new list on its first row",
         [](PopupHarness& h) {
             // Id 11, still selected from before, is also among the fourteen new rows, so the list
             // alone would not lead back to the top; the selection has to move too.
             h.state.setSuggestions(numbered(14));
             h.state.setSelected(0);
         }},
        {"the selection moved up", [](PopupHarness& h) { h.state.setSelected(0); }},
    };
    for (const auto& c : cases) {
        PopupHarness harness;
        harness.state.setStyle(solidStyle());
        harness.state.setSuggestions(numbered(12));
        harness.render();
        harness.state.setSelected(11);
        harness.render();
        QQuickItem* list = harness.find("list");
        ASSERT_TRUE(list);
        // Without this check the test would pass on a list that never scrolled, since -4 is also
        // where it starts.
        ASSERT_GT(list->property("contentY").toDouble(), 0) << c.name << ": scrolled down first";
        c.back(harness);
        harness.render();
        EXPECT_EQ(list->property("contentY").toDouble(), -4) << c.name;
    }
}

// The rows as drawn, top to bottom.
std::vector<QQuickItem*> shownRows(const PopupHarness& harness) {
    // A row is reached through its name item, so this relies on the name being a direct child of
    // the row. It also relies on `findAll` giving the names in tree order, because callers match
    // the result to the suggestions by index.
    std::vector<QQuickItem*> rows;
    for (QQuickItem* name : harness.findAll("name")) {
        rows.push_back(name->parentItem());
    }
    return rows;
}

// Each keystroke brings a new list: the rows already made are changed in place, not made
// again, and the popup then looks as if the new list had been drawn from the start.
TEST(PopupView, ANewListChangesTheRowsInPlace) {
    // The three looks size names differently: to a shared column, to their own text with the
    // descriptions at the end, and with no descriptions at all.
    PopupStyle inColumn = solidStyle();
    PopupStyle atTheEnd = solidStyle();
    atTheEnd.descriptionAlignment = PopupStyle::DescriptionAlignment::trailing;
    PopupStyle namesOnly = solidStyle();
    namesOnly.showDescriptions = false;
    // Matched characters are drawn bold: the widths are measured run by run.
    const auto matched = [](completion::Suggestion s, std::vector<int> highlights) {
        s.highlights = std::move(highlights);
        return s;
    };
    const auto dangerous = [](completion::Suggestion s) {
        s.isDangerous = true;
        return s;
    };
    // Each list is applied over the one before it. The lengths run 3, 3, 5, 2, 2, 2, so the steps
    // cover equal length, growth and shrinking, and the last two change only how the same names
    // are shown.
    const std::vector<std::vector<completion::Suggestion>> lists{
        {suggestion(1, "checkout", "Switch branches"), suggestion(2, "cherry", "Find commits"),
         suggestion(3, "cherry-pick", "Apply changes")},
        // The same length; the longest name now in the first row.
        {matched(suggestion(4, "cherry-pick-and-more", "Apply"), {0, 1, 7, 8}), suggestion(2, "cherry", "Find commits"),
         suggestion(5, "ch", "Short")},
        {suggestion(6, "check-attr"), suggestion(2, "cherry", "Find commits"), suggestion(7, "check ignore", "Debug"),
         matched(suggestion(8, "check-mailmap"), {0, 1, 2}), suggestion(9, "café-crème", "Copy files")},
        {suggestion(2, "cherry", "Find commits"), suggestion(10, "c")},
        // The same rows again, each with one shown part changed: the matched characters,
        // the kind, the description, the danger mark.
        {matched(suggestion(2, "cherry", "Find commits"), {0, 1, 2}), suggestion(10, "c", std::nullopt, completion::SuggestionKind::option)},
        {suggestion(2, "cherry", "Find the commits"), dangerous(suggestion(10, "c", std::nullopt, completion::SuggestionKind::option))},
    };
    const PopupStyle styles[] = {inColumn, atTheEnd, namesOnly};
    for (size_t look = 0; look < std::size(styles); ++look) {
        const PopupStyle& style = styles[look];
        PopupHarness harness;
        harness.state.setStyle(style);
        harness.state.setSuggestions(lists[0]);
        // Id 2, "cherry", is in each of the lists, so the selection stays valid without being set
        // again. It sits in the second row up to list 2 and in the first row from list 3 on.
        harness.state.setSelected(2);
        harness.render();
        for (size_t step = 1; step < lists.size(); ++step) {
            SCOPED_TRACE(::testing::Message() << "style " << look << ", list " << step);
            const auto before = shownRows(harness);
            for (QQuickItem* row : before) {
                // A dynamic property lives on the item object itself, so it survives only when
                // that same object is used again. An item made anew has no such property and reads
                // as 0, which matches no step because steps count from 1.
                row->setProperty("madeBefore", static_cast<int>(step));
            }
            harness.state.setSuggestions(lists[step]);
            const QImage changed = harness.render();
            const auto after = shownRows(harness);
            ASSERT_EQ(after.size(), lists[step].size());
            // Only rows present both before and after can have been reused. Going from 3 rows to
            // 5, rows 0 to 2 are checked and the other two may be new.
            for (size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
                EXPECT_EQ(after[i]->property("madeBefore").toInt(), static_cast<int>(step)) << "row " << i << " made again";
            }
            auto names = harness.findAll("name");
            for (size_t i = 0; i < names.size(); ++i) {
                EXPECT_EQ(names[i]->property("text").toString(), harness.state.styledName(lists[step][i]));
            }
            // The width follows the longest name, in the column or in the row.
            const auto longest = std::max_element(lists[step].begin(), lists[step].end(), [](const auto& a, const auto& b) {
                // `size()` counts UTF-8 bytes, so "café-crème" weighs 12 with its 10 characters.
                // "check-mailmap" with 13 is still the longest of its list, so the byte count
                // picks the right row here.
                return a.displayName.size() < b.displayName.size();
            }) - lists[step].begin();
            // Found by drawn width, independently of `longest`, so the two can be checked against
            // each other below.
            QQuickItem* widest = *std::max_element(names.begin(), names.end(),
                                                    [](auto* a, auto* b) { return a->width() < b->width(); });
            if (harness.state.columnAligned()) {
                // In the column layout the widest name item fills exactly the shared column, and
                // the column leaves at least 2 pixels beyond the rounded-up text of the longest
                // name.
                EXPECT_EQ(widest->width(), harness.state.nameColumnWidth());
                EXPECT_GE(harness.state.nameColumnWidth(), std::ceil(names[longest]->implicitWidth()) + 2);
            } else {
                // Outside the column layout names have their own widths, so the longest text must
                // also be the widest item, compared here as the same object.
                EXPECT_EQ(widest, names[longest]);
                for (QQuickItem* name : names) {
                    // The width is the text's own width rounded up. Anything less, even by a
                    // fraction of a pixel, could make the text elide, which the `truncated` check
                    // would show.
                    EXPECT_EQ(name->width(), std::ceil(name->implicitWidth()));
                    EXPECT_FALSE(name->property("truncated").toBool());
                }
                for (QQuickItem* description : harness.findAll("description")) {
                    EXPECT_EQ(description->width(), std::ceil(description->implicitWidth()));
                    EXPECT_FALSE(description->property("truncated").toBool());
                }
            }
            // The reference popup goes straight to this list, with no earlier rows to reuse. Whole
            // pictures are compared, so any leftover of an earlier list, such as an old width or
            // colour, shows up as a difference.
            PopupHarness fresh;
            fresh.state.setStyle(style);
            fresh.state.setSuggestions(lists[step]);
            fresh.state.setSelected(2);
            EXPECT_TRUE(fresh.render() == changed) << "drawn as the same list drawn at once";
        }
    }
}

// A panel whose window is filled with its background's colour, opaque, shows the same
// picture without drawing a background of one colour over it, and draws its border opaque,
// in its colour over the backdrop's; a gradient is still drawn, and the border over it as
// given. The same in each layout, where the separators meet the border.
TEST(PopupView, AWindowFilledWithTheBackgroundsColourDrawsNoFillOfOneColour) {
    // `PopupView` is itself the root of this host, so it receives `popup` directly and `root()` is
    // the view whose background is looked up below.
    const char* filledHost = R"(
import QtQuick
PopupView { backdropFilled: true }
)";
    // `drawn` tells whether the background item should still be visible although the window
    // already has the background's colour.
    struct Case {
        const char* name;
        PopupStyle::Background background;
        bool drawn;
    };
    struct Layout {
        const char* name;
        double width;
        bool hints;
    };
    // Widths of 440 and 700 lie on either side of 680, from which the details stand beside the
    // list. Leaving out the hints takes away the footer and with it a separator that would meet
    // the border.
    for (const Layout& layout : {Layout{"details below", 440, true}, Layout{"details beside", 700, true},
                                 Layout{"details beside, no footer", 700, false}}) {
        for (const Case& c : {Case{"solid", PopupStyle::Background::solid, false}, Case{"vibrant", PopupStyle::Background::vibrant, false},
                              Case{"gradient", PopupStyle::Background::gradient, true}}) {
            SCOPED_TRACE(std::string(layout.name) + ", " + c.name);
            PopupStyle style = solidStyle(layout.width);
            style.showHints = layout.hints;
            style.background = c.background;
            // A translucent colour makes the comparison meaningful. Over an opaque backdrop of the
            // same colour c, a fill with alpha a gives a * c + (1 - a) * c = c, so leaving the
            // fill out must not change the picture.
            style.backgroundColor = color::RGBA{0.2, 0.4, 0.6, 0.8};
            style.backgroundOpacity = 0.9;
            PopupHarness drawing;
            PopupHarness filled(filledHost);
            for (PopupHarness* harness : {&drawing, &filled}) {
                harness->state.setStyle(style);
                harness->state.setSuggestions(numbered(4));
                harness->state.setSelected(1);
                // As the panel fills its window where nothing blends it.
                QColor backdrop = harness->state.backgroundColor();
                // Only the alpha is raised; the colour channels have to stay those of the
                // background, or the picture without a fill would differ from the one with it.
                backdrop.setAlphaF(1);
                harness->window().setColor(backdrop);
            }
            const QImage expected = drawing.render();
            const QImage shown = filled.render();
            // `findChild` goes through object children and returns the item whether it is visible
            // or not, which is needed because its visibility is what gets checked.
            auto* background = filled.root()->findChild<QQuickItem*>("background");
            ASSERT_TRUE(background);
            EXPECT_EQ(background->isVisible(), c.drawn);
            EXPECT_TRUE(drawing.find("background"));
            QQuickItem* border = filled.find("border");
            ASSERT_TRUE(border);
            // A Rectangle's `border` is a grouped property, an object of its own that holds the
            // pen, so its colour has to be read in a second step.
            const QObject* pen = border->property("border").value<QObject*>();
            ASSERT_TRUE(pen);
            const QColor borderColour = pen->property("color").value<QColor>();
            // Reads as "opaque exactly when no fill is drawn": both sides are booleans, so a
            // translucent border without a fill fails just as an opaque one over a gradient does.
            EXPECT_EQ(borderColour.alpha() == 255, !c.drawn);
            ASSERT_EQ(shown.size(), expected.size());
            // The border's rounded corners blend their edge once instead of twice: a level or
            // two apart there.
            EXPECT_EQ(countDiffering(shown, expected, 2), 0);
        }
    }
}

// A shorter list hides the rows it drops rather than losing their views, as many as the
// list shows at once, and each longer list after it shows its rows in those views: the
// popup looks as if each list had been drawn from the start, a row once selected too.
TEST(PopupView, RowsAShorterListDropsWaitForTheNextLongerOne) {
    // Six visible rows, plus one that shows in the padding below, give the seven views that the
    // expectations below count on.
    PopupStyle style = solidStyle();
    style.maxVisibleRows = 6;
    // The ids start at 100 and the kind is another one, so a view reused for these rows has to
    // change its id, name and icon together.
    const auto others = [](int count) {
        std::vector<completion::Suggestion> all;
        for (int i = 0; i < count; ++i) {
            all.push_back(suggestion(100 + i, "other" + std::to_string(i), std::nullopt, SuggestionKind::option));
        }
        return all;
    };
    // `selected` is an id within `list`. For `others(5)` the value 103 is the fourth row.
    struct Step {
        std::vector<completion::Suggestion> list;
        std::int64_t selected;
    };
    const std::vector<Step> steps{
        {numbered(2), 0},
        // Woken for what they showed before they rested, when another row was selected.
        {numbered(7), 0},
        {numbered(2), 1},
        // Woken for other suggestions and the selection among them.
        {others(5), 103},
        {numbered(1), 0},
        {numbered(5), 0},
        // More rows than the list shows: its views are still the first ones.
        {numbered(9), 0},
        {numbered(3), 2},
    };
    PopupHarness harness;
    harness.state.setStyle(style);
    // Seven rows at the start make as many views as this style shows at once, so no later list
    // should need a new one.
    harness.state.setSuggestions(numbered(7));
    harness.state.setSelected(4);
    harness.render();
    const std::vector<QQuickItem*> first = shownRows(harness);
    ASSERT_EQ(first.size(), 7u) << "the rows in view and the one under the padding";
    for (QQuickItem* row : first) {
        // Marks the original views. A view made later lacks the property, and its `toBool()` is
        // false.
        row->setProperty("madeFirst", true);
    }
    for (size_t step = 0; step < steps.size(); ++step) {
        SCOPED_TRACE(::testing::Message() << "list " << step);
        // The list goes in before the selection, since the id may exist only in the new list, as
        // with 103.
        harness.state.setSuggestions(steps[step].list);
        harness.state.setSelected(steps[step].selected);
        const QImage drawn = harness.render();
        const auto shown = shownRows(harness);
        // Rows at rest must not be reported, and a long list shows no more than seven: two
        // suggestions give 2, nine give 7.
        ASSERT_EQ(shown.size(), std::min<size_t>(steps[step].list.size(), 7));
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(shown[i]->property("madeFirst").toBool()) << "row " << i << " made again";
        }
        // This popup never had another list or selection, so a highlight or text left over in a
        // reused view makes the pictures differ.
        PopupHarness fresh;
        fresh.state.setStyle(style);
        fresh.state.setSuggestions(steps[step].list);
        fresh.state.setSelected(steps[step].selected);
        EXPECT_TRUE(fresh.render() == drawn) << "drawn as the same list drawn at once";
    }
}

// The views bind to dozens of the style's values: a new list or selection notifies only
// the values that show the rows and the selection.
TEST(PopupView, ANewListOrSelectionLeavesTheStylesValuesAlone) {
    PopupViewState state;
    state.setStyle(solidStyle());
    const QMetaObject* meta = state.metaObject();
    // Finds the notify signal declared for a property, runs the change while spying on it, and
    // tells whether it was emitted at least once. Properties that share a notify signal therefore
    // count as notified together.
    const auto notified = [&](const char* property, const std::function<void()>& change) {
        QSignalSpy spy(&state, meta->property(meta->indexOfProperty(property)).notifySignal());
        EXPECT_TRUE(spy.isValid()) << property;
        change();
        return spy.count() > 0;
    };
    // The changes run in this order on one state, so id 2 is already in the list when it gets
    // selected.
    const std::function<void()> changes[] = {
        [&] { state.setSuggestions(numbered(3)); },
        [&] { state.setSelected(2); },
    };
    for (const auto& change : changes) {
        for (const char* style : {"textColor", "fontFamily", "fontSize", "rowHeight", "backgroundColor", "showIcons"}) {
            EXPECT_FALSE(notified(style, change)) << style;
        }
    }
    for (const char* content : {"count", "selectedIndex", "position", "detailsName", "hasSelection"}) {
        // The length of the property's name serves as the row count: 5 for "count", 13 for
        // "selectedIndex", 8, 11 and 12 for the others. No two are equal, so the list really
        // changes on each pass.
        EXPECT_TRUE(notified(content, [&, n = std::string(content).size()] { state.setSuggestions(numbered(static_cast<int>(n))); }))
            << content;
        // Switching between ids 0 and 1 guarantees a different selection each time, whichever was
        // left by the pass before.
        EXPECT_TRUE(notified(content, [&] { state.setSelected(state.selected() == 0 ? 1 : 0); })) << content;
    }
    // A keystroke that only moves the matched characters shows the same count, selection
    // and details: nothing bound to them is read again.
    const auto matched = [](completion::Suggestion s, std::vector<int> highlights) {
        s.highlights = std::move(highlights);
        return s;
    };
    const auto checkout = suggestion(1, "checkout", "Switch branches");
    const auto cherry = suggestion(2, "cherry-pick", "Apply changes");
    // The starting point for the checks below; each pass of the loop returns to it, so the next
    // property sees the same two changes.
    state.setSuggestions({matched(checkout, {0}), matched(cherry, {0})});
    state.setSelected(1);
    for (const char* content : {"count", "selectedIndex", "position", "detailsName", "detailsText", "detailsTitle", "hasSelection"}) {
        EXPECT_FALSE(notified(content, [&] { state.setSuggestions({matched(checkout, {0, 1}), matched(cherry, {0, 1})}); }))
            << content;
        EXPECT_FALSE(notified(content, [&] { state.setSuggestions({matched(checkout, {0}), matched(cherry, {0})}); })) << content;
    }
    // The selected row described otherwise is told.
    auto described = checkout;
    // Only the description of the selected row changes, while its id, name and position stay.
    described.description = "Switch branches or restore files";
    EXPECT_TRUE(notified("detailsText", [&] { state.setSuggestions({described, cherry}); }));
    EXPECT_EQ(state.detailsText(), "Switch branches or restore files");

    // A style change reaches both.
    PopupStyle bigger = solidStyle();
    bigger.fontSize += 2;
    EXPECT_TRUE(notified("fontSize", [&] { state.setStyle(bigger); }));
    // The size before is already in place, so it is raised again to make the next `setStyle` a
    // real change.
    bigger.fontSize += 2;
    EXPECT_TRUE(notified("nameColumnWidth", [&] { state.setStyle(bigger); }));
}

// A keystroke mostly shows the names of the one before with other matched characters: the
// column measures only names it has not seen since the fonts last changed, and the rows
// show what the current style makes of them.
TEST(PopupView, TheColumnMeasuresOnlyNamesItHasNotSeen) {
    PopupViewState state;
    state.setStyle(solidStyle());
    std::vector<std::string> measured;
    // Stands in for font measuring with 7 per byte and keeps a log of the names it was asked for,
    // in order.
    state.setMeasurer([&](std::string_view text, bool) {
        measured.emplace_back(text);
        return 7.0 * static_cast<double>(text.size());
    });
    const auto matched = [](completion::Suggestion s, std::vector<int> highlights) {
        s.highlights = std::move(highlights);
        return s;
    };
    const auto checkout = suggestion(1, "checkout", "Switch branches");
    const auto cherry = suggestion(2, "cherry-pick", "Apply changes");
    const auto sparse = suggestion(3, "sparse-checkout", "Reduce the tree");

    state.setSuggestions({matched(checkout, {0, 1}), matched(cherry, {0, 1})});
    EXPECT_EQ(measured, (std::vector<std::string>{"checkout", "cherry-pick"}));
    // The longest name decides: "cherry-pick" has 11 characters, so the column is 7 * 11 + 2 = 79.
    EXPECT_EQ(state.nameColumnWidth(), std::ceil(7.0 * 11 + 2));
    measured.clear();
    // "e" typed: the same names, one more matched character each.
    state.setSuggestions({matched(checkout, {0, 1, 2}), matched(cherry, {0, 1, 2})});
    // The streamed `front()` is evaluated only when the expectation fails, that is, when the
    // vector holds something; on success it is never called on an empty vector.
    EXPECT_TRUE(measured.empty()) << measured.front();
    // A new name among them is measured alone, and widens the column.
    state.setSuggestions({matched(checkout, {0}), sparse, cherry});
    EXPECT_EQ(measured, (std::vector<std::string>{"sparse-checkout"}));
    // "sparse-checkout" has 15 characters, giving 7 * 15 + 2 = 107, although the two other names
    // were not measured again.
    EXPECT_EQ(state.nameColumnWidth(), std::ceil(7.0 * 15 + 2));

    auto* rows = qobject_cast<QAbstractItemModel*>(state.rows());
    ASSERT_TRUE(rows);
    const QHash<int, QByteArray> roles = rows->roleNames();
    // Role numbers are looked up by the names QML uses, so the test reads the same values the row
    // items bind to.
    const int styled = roles.key("styledName");
    const int width = roles.key("nameWidth");
    // Kept from before the font change, to show below that the row widths really grew.
    std::vector<double> smaller;
    for (int row = 0; row < rows->rowCount(); ++row) {
        smaller.push_back(rows->data(rows->index(row, 0), width).toDouble());
    }

    // Other fonts: every name again.
    measured.clear();
    PopupStyle bigger = solidStyle();
    bigger.fontSize += 2;
    bigger.matchColor = rgb(0x00FF00);
    state.setStyle(bigger);
    // The order is that of the current rows, with "sparse-checkout" now in the middle.
    EXPECT_EQ(measured, (std::vector<std::string>{"checkout", "sparse-checkout", "cherry-pick"}));
    // The rows show the names in the new match colour at the new size, as a state that
    // never saw the smaller fonts draws them.
    PopupViewState fresh;
    fresh.setStyle(bigger);
    for (int row = 0; row < rows->rowCount(); ++row) {
        const auto& s = state.suggestions()[static_cast<size_t>(row)];
        const double drawn = rows->data(rows->index(row, 0), width).toDouble();
        EXPECT_EQ(rows->data(rows->index(row, 0), styled).toString(), fresh.styledName(s)) << row;
        // `fresh` has no measurer set, and the one above gives the same result at any font size.
        // Equal widths here, and the growth checked next, show that a row's own width does not
        // come from that measurer.
        EXPECT_EQ(drawn, fresh.nameWidth(s)) << row;
        EXPECT_GT(drawn, smaller[static_cast<size_t>(row)]) << row;
    }
    // Qt writes the colour as alpha, red, green, blue, so opaque 00FF00 becomes "#ff00ff00". Row 0
    // is "checkout" with its first character matched, so the match colour must occur in its text.
    EXPECT_TRUE(rows->data(rows->index(0, 0), styled).toString().contains("#ff00ff00"));
}

// Gives one kind an image, one a typed glyph and leaves a third as it is, then removes the image
// and draws the first again. Both the glyph kind reported by the model and the pixels in the
// icon's frame are checked.
TEST(PopupView, KindIconsDrawTheirGlyphAndFallBackToTheBuiltInSymbol) {
    qtest::TempHome home;
    IconStore store(IconStore::defaultFolder(home.paths()));
    QImage red(40, 40, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    fs::path file = home.tmp() / "red.png";
    // The folder has to exist before the save, which would otherwise fail.
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(red.save(QString::fromStdString(file.string())));
    // The style refers to the image by the name the store returns, not by the path it came from.
    std::string name = store.importImage(file);

    PopupHarness harness({}, {}, &store);
    PopupStyle style = solidStyle();
    style.colorfulIcons = false;
    style.editIcon(IconKind::command, [&](KindIcon& icon) { icon.glyph = KindIcon::Image{name}; });
    style.editIcon(IconKind::option, [&](KindIcon& icon) {
        icon.glyph = KindIcon::Text{"O"};
        icon.color = rgb(0x00FF00);
    });
    harness.state.setStyle(style);
    harness.state.setSuggestions({suggestion(0, "commit"), suggestion(1, "--all", {}, SuggestionKind::option),
                                  suggestion(2, "HEAD", {}, SuggestionKind::arg)});
    // The selection is on the third row, so the image and the typed glyph are drawn on white.
    harness.state.setSelected(2);
    QImage image = harness.render();
    auto rows = harness.state.rows();
    auto* model = qobject_cast<QAbstractItemModel*>(rows);
    auto glyphKind = [&](int row) {
        return model->data(model->index(row, 0), SuggestionRows::GlyphKindRole).toString().toStdString();
    };
    EXPECT_EQ(glyphKind(0), "image");
    EXPECT_EQ(glyphKind(1), "text");
    EXPECT_EQ(glyphKind(2), "symbol");
    double row = harness.state.rowHeight();
    double side = harness.state.iconSize();
    // The frame starts at x = 12, which is the list's padding of 4 and 8 more inside the row, and
    // is centred in the height of row i.
    auto icon = [&](int i) { return QRectF(12, 4 + i * row + (row - side) / 2, side, side); };
    EXPECT_GT(countNear(image, icon(0), QColor(255, 0, 0), 10), side * side / 2) << "the image fills its frame";
    EXPECT_GT(countNear(image, icon(1), QColor(0, 255, 0), 60), 5) << "the typed glyph in its colour";
    EXPECT_GT(countInk(image, icon(2), white), 5) << "the built-in symbol";

    // The image is gone: the kind's own symbol is drawn instead.
    store.removeUnused({});
    // A new harness has its own engine and state, so nothing already loaded for the first popup
    // can supply the picture. The style is the same, so `icon` still gives the right frame.
    PopupHarness after({}, {}, &store);
    after.state.setStyle(style);
    after.state.setSuggestions({suggestion(0, "commit")});
    QImage redrawn = after.render();
    auto* rowsAfter = qobject_cast<QAbstractItemModel*>(after.state.rows());
    EXPECT_EQ(rowsAfter->data(rowsAfter->index(0, 0), SuggestionRows::GlyphKindRole).toString(), "symbol");
    EXPECT_EQ(countNear(redrawn, icon(0), QColor(255, 0, 0), 10), 0);
    EXPECT_GT(countInk(redrawn, icon(0), white), 5);
}

// Checks the mark at the row's end by position and colour, and the icon column by colour alone,
// with a harmless second row for comparison.
TEST(PopupView, ADangerousRowEndsInARedTriangleAndHasARedIcon) {
    PopupHarness harness;
    PopupStyle style = solidStyle();
    style.colorfulIcons = false;
    harness.state.setStyle(style);
    auto risky = suggestion(0, "rm", "Remove files");
    risky.isDangerous = true;
    harness.state.setSuggestions({risky, suggestion(1, "ls", "List files")});
    harness.state.setSelected(1);
    QImage image = harness.render();
    // Asked from the state rather than written out, so the test follows whatever red the popup
    // uses.
    QColor red = harness.state.dangerColor();
    auto markers = harness.findAll("danger");
    ASSERT_EQ(markers.size(), 1u);
    QRectF marker = PopupHarness::bounds(markers[0]);
    // The row starts at 4, is 440 - 8 = 432 wide and keeps 8 free at its end, so the mark ends at
    // 428.
    EXPECT_NEAR(marker.right(), 4 + (440 - 8) - 8, 0.5) << "the last element of its row";
    // A triangle fills about half of its bounding box, so a fifth leaves room for blended edges
    // and anything cut out of it.
    EXPECT_GT(countNear(image, marker, red, 40), marker.width() * marker.height() / 5);
    // The icon column of the first row is red, of the second not.
    double row = harness.state.rowHeight();
    // The whole height of the row is taken, since only the colour matters here and not where the
    // icon sits vertically.
    QRectF icon0(12, 4, harness.state.iconSize(), row);
    QRectF icon1(12, 4 + row, harness.state.iconSize(), row);
    EXPECT_GT(countNear(image, icon0, red, 40), 5);
    EXPECT_EQ(countNear(image, icon1, red, 40), 0);
}

// The details pane of a command whose icon colour is pure green: its title is the only
// green on a white popup.
struct DetailsCase {
    double width;
    bool beside;
};

class DetailsPlacement : public ::testing::TestWithParam<DetailsCase> {};

// Runs once for each width, comparing the rectangles of list and pane, and using the title's green
// to make sure that the details are drawn there and not in the other place.
TEST_P(DetailsPlacement, BesideFromTheWidthBoundaryBelowUnderIt) {
    auto [width, beside] = GetParam();
    PopupHarness harness;
    PopupStyle style = solidStyle(width);
    style.editIcon(IconKind::command, [](KindIcon& icon) { icon.color = rgb(0x00FF00); });
    // Icons would bring the same green into the list and spoil the counts.
    style.showIcons = false;
    harness.state.setStyle(style);
    harness.state.setSuggestions(numbered(3));
    harness.state.setSelected(1);
    QImage image = harness.render();
    QQuickItem* details = harness.find("details");
    ASSERT_TRUE(details);
    QRectF pane = PopupHarness::bounds(details);
    QQuickItem* list = harness.find("list");
    ASSERT_TRUE(list);
    QRectF listRect = PopupHarness::bounds(list);
    const QColor green(0, 255, 0);
    if (beside) {
        // The pane takes two fifths of the width, rounded: at 680 that is 272, leaving 408 for the
        // list, and at 700 it is 280, leaving 420.
        EXPECT_EQ(listRect.width(), width - std::round(width * 0.4));
        EXPECT_EQ(pane.left(), listRect.right());
        EXPECT_EQ(pane.height(), listRect.height());
        EXPECT_GT(countNear(image, pane, green, 60), 5);
        EXPECT_EQ(countNear(image, QRectF(0, listRect.bottom(), width, image.height()), green, 60), 0);
    } else {
        EXPECT_EQ(listRect.width(), width);
        EXPECT_EQ(pane.top(), listRect.bottom());
        // Below the list the height comes from the style, while beside it the pane is as tall as
        // the list.
        EXPECT_EQ(pane.height(), style.detailsHeight());
        EXPECT_GT(countNear(image, pane, green, 60), 5);
        EXPECT_EQ(countNear(image, listRect, green, 60), 0);
    }
    // The hairline lies over the pane's leading or top edge.
    QQuickItem* separator = harness.find("detailsSeparator");
    ASSERT_TRUE(separator);
    QRectF line = PopupHarness::bounds(separator);
    // The line is one pixel thick across its direction: upright when the pane stands beside the
    // list, level when it lies below.
    EXPECT_EQ(beside ? line.width() : line.height(), 1);
}

INSTANTIATE_TEST_SUITE_P(Widths, DetailsPlacement,
                         ::testing::Values(DetailsCase{679, false}, DetailsCase{680, true}, DetailsCase{700, true}));

// Checks the count's text and that it is drawn in the description colour.
TEST(PopupView, FooterCountsFromTheSelectedRow) {
    struct Case {
        std::int64_t selected;
        const char* text;
    };
    // Id 4 is the fifth of the ids 0 to 11. Id 99 is in no row, and the count then falls back to
    // the first one.
    for (auto [selected, text] : {Case{4, "5 of 12"}, Case{99, "1 of 12"}}) {
        PopupHarness harness;
        harness.state.setStyle(solidStyle());
        harness.state.setSuggestions(numbered(12));
        harness.state.setSelected(selected);
        QImage image = harness.render();
        QQuickItem* position = harness.find("position");
        ASSERT_TRUE(position);
        EXPECT_EQ(position->property("text").toString().toStdString(), text);
        EXPECT_GT(countNear(image, PopupHarness::bounds(position), QColor(0, 128, 0), 60), 5);
    }
}

// How far the key hints reach left from the footer's right edge, in ink.
double hintsReach(PopupHarness& harness, const QImage& image) {
    // Scans the footer column by column, from just after the row count to the right edge, and
    // stops at the first column with ink. With the band ending at 440 and the first ink at x = 300
    // the reach is 140; without ink it is 0. The popup must be rendered on a white background with
    // its footer shown.
    QQuickItem* footer = harness.find("footer");
    QQuickItem* position = harness.find("position");
    // Three pixels less above and below keep the separator and the border out of the scan, which
    // would otherwise count as ink in the first column.
    QRectF band = PopupHarness::bounds(footer).adjusted(0, 3, 0, -3);
    // Starting 2 pixels after the count keeps the edge of its last digit from being taken for a
    // hint.
    band.setLeft(PopupHarness::bounds(position).right() + 2);
    QRect r = band.toAlignedRect().intersected(image.rect());
    for (int x = r.left(); x <= r.right(); ++x) {
        if (countInk(image, QRectF(x, r.top(), 1, r.height()), white) > 0) {
            return band.right() - x;
        }
    }
    return 0;
}

// Compares a popup with room for labelled hints with one that has only room for the keycaps, first
// by which item exists and then by how far the ink reaches.
TEST(PopupView, NarrowFooterDropsTheHintLabels) {
    PopupHarness wide;
    wide.state.setStyle(solidStyle(440));
    wide.state.setSuggestions(numbered(3));
    QImage wideImage = wide.render();
    ASSERT_TRUE(wide.find("labelledHints"));
    EXPECT_FALSE(wide.find("bareHints"));

    PopupHarness narrow;
    PopupStyle style = solidStyle(320);
    // The larger font takes more room while the narrow window offers less, so the labels cannot
    // fit.
    style.fontSize = 20;
    narrow.state.setStyle(style);
    narrow.state.setSuggestions(numbered(3));
    QImage narrowImage = narrow.render();
    EXPECT_FALSE(narrow.find("labelledHints"));
    ASSERT_TRUE(narrow.find("bareHints"));

    double labelled = hintsReach(wide, wideImage);
    double bare = hintsReach(narrow, narrowImage);
    EXPECT_GT(bare, 40) << "the keycaps are drawn";
    // The narrow popup's keycaps are drawn at a larger font size, and the labelled row must still
    // reach at least 60 pixels further.
    EXPECT_GT(labelled, bare + 60) << "the labels take room";
}

// Takes one popup through three states: no handler, a handler with the footer, and a handler
// without it. It shows that the grip follows changes made after the first drawing.
TEST(PopupView, NoGripWithoutAResizeHandlerAndAFloatingOneWithoutHints) {
    PopupHarness harness;
    PopupStyle style = solidStyle();
    harness.state.setStyle(style);
    harness.state.setSuggestions(numbered(3));
    harness.render();
    EXPECT_FALSE(harness.find("grip"));
    EXPECT_FALSE(harness.find("floatingGrip"));

    // Having a handler is what brings out the grip; nothing is dragged here, so an empty one will
    // do.
    harness.state.setOnResize([](const ResizePhase&) {});
    harness.render();
    QQuickItem* grip = harness.find("grip");
    ASSERT_TRUE(grip);
    EXPECT_EQ(PopupHarness::bounds(grip).right(), 440 - 3);

    // Without hints there is no footer to hold the grip, so it moves to the popup's corner under
    // another name.
    style.showHints = false;
    harness.state.setStyle(style);
    QImage image = harness.render();
    EXPECT_FALSE(harness.find("grip"));
    QQuickItem* floating = harness.find("floatingGrip");
    ASSERT_TRUE(floating);
    QRectF r = PopupHarness::bounds(floating);
    EXPECT_EQ(r.right(), 440 - 3);
    // Both edges keep 3 pixels to the border, the lower one measured from the height of the
    // picture just drawn.
    EXPECT_EQ(r.bottom(), image.height() - 3);
    EXPECT_EQ(r.width(), 12);
    EXPECT_GT(countInk(image, r, white), 3) << "its strokes are drawn";
}

// Shows the three ways a name can be sized next to a column that has reached its limit, and then
// the width below which descriptions disappear.
TEST(PopupView, NamesWithoutADescriptionAreNotConfinedToTheColumn) {
    PopupHarness harness;
    harness.state.setStyle(solidStyle(380));
    // A fixed 7 per byte makes the column independent of the installed fonts. The last name has 42
    // characters and asks for 7 * 42 + 2 = 296, but the limit is (380 - 8 - 16 - 24) * 0.55 =
    // 182.6, rounded to 183.
    harness.state.setMeasurer([](std::string_view text, bool) { return 7.0 * text.size(); });
    harness.state.setSuggestions({suggestion(0, "short", "with a description"),
                                  suggestion(1, "a-much-longer-name-without-one"),
                                  suggestion(2, "an-even-longer-name-that-has-a-description", "described")});
    harness.render();
    // The measurer's widest name is capped by the list width.
    EXPECT_EQ(harness.state.nameColumnWidth(), std::round((380 - 8 - 16 - (18 + 6)) * 0.55));
    auto names = harness.findAll("name");
    ASSERT_EQ(names.size(), 3u);
    // A name with a description fills the column even when it is shorter, so that the descriptions
    // line up.
    EXPECT_EQ(names[0]->width(), harness.state.nameColumnWidth());
    EXPECT_FALSE(names[0]->property("truncated").toBool());
    // With no description to align, this name may run past the column, and so it is not cut.
    EXPECT_GT(names[1]->width(), harness.state.nameColumnWidth());
    EXPECT_FALSE(names[1]->property("truncated").toBool());
    EXPECT_EQ(names[2]->width(), harness.state.nameColumnWidth());
    EXPECT_TRUE(names[2]->property("truncated").toBool()) << "cut in the middle to the column";
    EXPECT_EQ(harness.findAll("description").size(), 2u);

    // Below 380 no description is drawn at all.
    harness.state.setStyle(solidStyle(379));
    harness.render();
    EXPECT_TRUE(harness.findAll("description").empty());
}

// First the style's own theme has to win over a light desktop, then the system theme has to follow
// that desktop, on the same popup.
TEST(PopupView, DarkThemeDrawsADarkPopupOverALightDesktop) {
    PopupHarness harness;
    PopupStyle style;
    style.theme = PopupStyle::Theme::dark;
    harness.state.setSystemPrefersDark(false);
    harness.state.setStyle(style);
    harness.state.setSuggestions(numbered(2));
    QImage image = harness.render();
    // The sampled pixel is in the middle, just above the lower border, where the plain fill shows.
    QColor fill = image.pixelColor(image.width() / 2, image.height() - 3);
    EXPECT_LT(fill.lightness(), 80);
    style.theme = PopupStyle::Theme::system;
    harness.state.setStyle(style);
    image = harness.render();
    fill = image.pixelColor(image.width() / 2, image.height() - 3);
    EXPECT_GT(fill.lightness(), 180);
}

// Records every part a host's wrapper is given.
class PartRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<PopupPart> parts;
    // Called from the wrapper in QML, where a missing row is passed as -1 and a missing icon kind
    // as an empty string; both become empty optionals here. `kind` must be a name that
    // `popupPartKindFrom` knows, since its result is read at once.
    Q_INVOKABLE void record(const QString& kind, qint64 row, const QString& icon) {
        PopupPart part;
        part.kind = *popupPartKindFrom(kind.toStdString());
        if (row >= 0) {
            // This is the suggestion's id and not its place in the list, as the 7 and 9 expected
            // below show.
            part.row = row;
        }
        if (!icon.isEmpty()) {
            part.icon = iconKindFrom(icon.toStdString());
        }
        parts.push_back(part);
    }
};

// The wrapper component is a property of the host's root, and the view inside is given only
// `popup`. Each wrapper item reports its part when it is completed, so a part wrapped twice is
// recorded twice.
const char* wrappingHost = R"(
import QtQuick
Item {
    id: host
    required property var popup
    required property var recorder
    property Component popupPartWrapper: Component {
        Item {
            required property var part
            required property Item content
            anchors.fill: parent
            Component.onCompleted: host.recorder.record(part.kind, part.row === undefined ? -1 : part.row,
                                                        part.iconKind === undefined ? "" : part.iconKind)
        }
    }
    PopupView {
        anchors.fill: parent
        popup: host.popup
    }
}
)";

// Draws two rows, only one of them with a description, and compares the recorded parts with the
// full set expected for them.
TEST(PopupView, TheWrapperSeesEveryDrawnPart) {
    // Declared before the harness and so destroyed after it: the QML holds a plain pointer to the
    // recorder and must not outlive it.
    PartRecorder recorder;
    PopupHarness harness(wrappingHost, {{"recorder", QVariant::fromValue<QObject*>(&recorder)}});
    harness.state.setStyle(solidStyle());
    harness.state.setSuggestions({suggestion(7, "checkout", "Switch branches"),
                                  suggestion(9, "--force", {}, SuggestionKind::option)});
    harness.state.setSelected(9);
    harness.render();
    using K = PopupPart::Kind;
    std::multiset<PopupPart> expected{
        {K::background, {}, {}},
        {K::details, {}, {}},
        {K::footer, {}, {}},
        {K::selection, {}, {}},
        {K::icon, IconKind::command, 7},
        {K::icon, IconKind::option, 9},
        {K::name, {}, 7},
        {K::name, {}, 9},
        {K::description, {}, 7},
    };
    // A multiset ignores the order in which QML completes the items but still counts repeats, so a
    // part wrapped twice fails as surely as one left out.
    EXPECT_EQ(std::multiset<PopupPart>(recorder.parts.begin(), recorder.parts.end()), expected);
}


// The background fills its cleared surface without blending: every pixel as if blended
// over transparency, and nothing outside the part being painted.
TEST(PopupView, TheBackgroundPaintsAsIfBlendedOverItsClearedSurface) {
    // `size` is in logical units and `scale` turns it into pixels, as on a screen with a higher
    // pixel ratio.
    struct Case {
        const char* kind;
        QColor color;
        double opacity;
        double radius;
        QSizeF size;
        double scale;
    };
    const QColor translucent = QColor::fromRgbF(0.16f, 0.16f, 0.17f, 0.94f);
    const QColor opaque(28, 28, 33);
    // Fractional sizes leave the last pixels partly covered: 320.25 x 61 at 1.5 is 480.375 x 91.5,
    // painted on 481 x 92 pixels. Radius 0 gives square corners, and 13.5 a curve that does not
    // end on whole pixels.
    const Case cases[] = {
        {"vibrant", translucent, 1, 8, {440, 300}, 1},
        {"vibrant", translucent, 1, 8, {440, 97.5}, 2},
        {"solid", opaque, 0.95, 8, {440, 300}, 1},
        {"solid", translucent, 0.5, 0, {320.25, 61}, 1.5},
        {"solid", opaque, 1, 13.5, {500, 120}, 1},
        {"gradient", opaque, 0.95, 8, {440, 300}, 1},
        {"gradient", translucent, 1, 0, {680, 97}, 2},
    };
    const QColor endColor = QColor::fromRgbF(0.42f, 0.17f, 0.62f, 0.8f);
    const QColor behind(200, 10, 90, 255);
    for (const Case& c : cases) {
        const QSize pixels(static_cast<int>(std::ceil(c.size.width() * c.scale)),
                           static_cast<int>(std::ceil(c.size.height() * c.scale)));
        // As a painted item's surface: old pixels everywhere, the part painted cleared first.
        const QRect part(pixels.width() / 4, 0, pixels.width() / 2, pixels.height());
        // Both pictures start from the same surface. The clearing needs the Source mode, because
        // transparent drawn in the usual blending mode would leave the old pixels as they were.
        auto surface = [&] {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(behind);
            QPainter painter(&image);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(part, Qt::transparent);
            return image;
        };
        const PopupBackground background{.kind = c.kind, .color = c.color, .endColor = endColor,
                                         .opacity = c.opacity, .radius = c.radius};
        QImage drawn = surface();
        {
            // The inner scope ends the painter before the picture is compared.
            QPainter painter(&drawn);
            // The clip is set before the scaling and is therefore in pixels, matching the cleared
            // part exactly.
            painter.setClipRect(part);
            painter.scale(c.scale, c.scale);
            paintPopupBackground(painter, QRectF(QPointF(), c.size), background);
        }
        QImage blended = surface();
        {
            // The reference is painted the plain way, blending a filled rounded shape over the
            // cleared part with the painter's opacity.
            QPainter painter(&blended);
            painter.setClipRect(part);
            painter.scale(c.scale, c.scale);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            const QRectF bounds(QPointF(), c.size);
            shape.addRoundedRect(bounds, c.radius, c.radius);
            painter.setOpacity(c.opacity);
            // `c.kind` is a plain character pointer; the view makes this a comparison of text
            // instead of addresses.
            if (std::string_view(c.kind) == "gradient") {
                QLinearGradient linear(bounds.topLeft(), bounds.bottomRight());
                linear.setColorAt(0, c.color);
                linear.setColorAt(1, endColor);
                painter.fillPath(shape, linear);
                // The gradient has a second layer, a faint white glow from the top left corner
                // that fades out over 320 logical units. It is blended over the first, so the
                // order of the two fills matters.
                QRadialGradient light(bounds.topLeft(), 320);
                light.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.1f));
                light.setColorAt(1, Qt::transparent);
                painter.fillPath(shape, light);
            } else {
                painter.fillPath(shape, c.color);
            }
        }
        // Exact equality is asked for, down to the blended pixels of the corners and the
        // fractional edges.
        EXPECT_EQ(drawn, blended) << c.kind << " " << c.size.width() << "x" << c.size.height() << " at " << c.scale;
        // The part starts a quarter of the way in, so the first pixel lies outside it and must
        // keep its old colour.
        EXPECT_EQ(drawn.pixelColor(0, 0), behind) << c.kind;
        // The centre must have changed and must not be empty, since two pictures with nothing
        // painted would also be equal.
        EXPECT_NE(drawn.pixelColor(part.center()), behind) << c.kind;
        EXPECT_NE(drawn.pixelColor(part.center()).alpha(), 0) << c.kind;
    }
}

} // namespace
} // namespace quillfen::ui

#include "PopupViewTest.moc"
