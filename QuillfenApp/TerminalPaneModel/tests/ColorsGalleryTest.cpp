/*
 * Checks how the colour gallery turns a custom scheme, a list of library schemes, a query and a
 * filter into tiles, and how those tiles are laid out in rows. Each tile list comes from
 * galleryItems, which decides whether the custom scheme needs its own tile, which tiles are
 * selected and which ones pass the search. That list then feeds the column, fold and row
 * functions. The tests share one small read-only library whose schemes differ by a single shade
 * number, so a match or a mismatch can be read off the numbers.
 */
#include "QuillfenApp/TerminalPaneModel/ColorsGallery.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quillfen::terminalpane;
using quillfen::colors::ColorScheme;
using quillfen::color::RGB;
using Appearance = ColorScheme::Appearance;
using ::testing::ElementsAre;

namespace {

// The shade goes into every colour passed to make, so two schemes built with the same shade have
// equal colours whatever their names and appearances. Comparing shades in a test therefore tells
// which tiles must match.
ColorScheme scheme(std::string name, Appearance appearance, std::uint8_t shade) {
    std::vector<RGB> ansi(16, RGB{shade, shade, shade});
    return ColorScheme::make(std::move(name), appearance, RGB{shade, 0, 0}, RGB{0, shade, 0}, ansi);
}

// The order matters, because the expected lists below follow it. Shade 30 appears twice on
// purpose, to give one custom scheme two matches.
const Presets library = {
    {"dracula", scheme("Dracula", Appearance::dark, 10)},
    {"solarized-dark", scheme("Solarized Dark", Appearance::dark, 20)},
    {"solarized-light", scheme("Solarized Light", Appearance::light, 30)},
    {"twin", scheme("Twin of Solarized Light", Appearance::light, 30)},
    {"one-light", scheme("One Light", Appearance::light, 40)},
};

// A star after the id marks a selected tile, so one comparison covers which tiles are there, their
// order and their selection.
std::vector<std::string> ids(const std::vector<SchemeItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        out.push_back(item.id + (item.isSelected ? "*" : ""));
    }
    return out;
}

TEST(ColorsGallery, OnlyTheColoursCountWhenSchemesAreCompared) {
    ColorScheme a = scheme("A", Appearance::dark, 10);
    // Same shade, but another name and appearance. Neither of these, nor the cursor and selection
    // colours set next, may count as a difference.
    ColorScheme b = scheme("B", Appearance::light, 10);
    b.cursor = RGB{1, 2, 3};
    b.selectionBackground = RGB{4, 5, 6};
    EXPECT_TRUE(sameColors(a, b));
    // The smallest possible change in the last of the sixteen entries, 10 to 11 in one channel, so
    // a comparison that stopped early or skipped a channel would be caught.
    b.ansi[15] = RGB{11, 10, 10};
    EXPECT_FALSE(sameColors(a, b));
    // Copying a back undoes the earlier edits, which leaves the background as the sole difference
    // in the last check.
    b = a;
    b.background.blue = 1;
    EXPECT_FALSE(sameColors(a, b));
}

TEST(ColorsGallery, YoursComesFirstUnlessALibrarySchemeHasTheColours) {
    // Equal to a built-in scheme under another name: no "Yours", that tile is selected.
    ColorScheme custom = scheme("My copy", Appearance::dark, 20);
    EXPECT_THAT(ids(galleryItems(custom, library, "", SchemeFilter::all)),
                ElementsAre("preset:dracula", "preset:solarized-dark*", "preset:solarized-light", "preset:twin",
                            "preset:one-light"));
    // Two built-ins with the same colours: both selected.
    custom = scheme("Mine", Appearance::light, 30);
    EXPECT_THAT(ids(galleryItems(custom, library, "", SchemeFilter::all)),
                ElementsAre("preset:dracula", "preset:solarized-dark", "preset:solarized-light*", "preset:twin*",
                            "preset:one-light"));
    // Edited by hand: "Yours" first and selected, the library tiles not.
    custom.ansi[3] = RGB{1, 2, 3};
    const auto items = galleryItems(custom, library, "", SchemeFilter::all);
    // Five library tiles plus the custom one. The assertion stops the test before the indexing
    // below could run past the end.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].id, "yours");
    EXPECT_EQ(items[0].title, "Yours");
    EXPECT_EQ(items[0].symbol, "paintbrush.pointed.fill");
    EXPECT_EQ(items[0].spokenTitle, "Your own colors");
    EXPECT_EQ(items[0].scheme, custom);
    EXPECT_TRUE(items[0].isSelected);
    EXPECT_FALSE(items[0].preset);
    // The custom tile moves the library down by one: index 1 is Dracula and index 2 is Solarized
    // Dark.
    EXPECT_EQ(items[2].title, "Solarized Dark");
    EXPECT_EQ(items[2].spokenTitle, "Solarized Dark colors");
    EXPECT_EQ(items[2].preset, "solarized-dark");
    EXPECT_FALSE(items[2].symbol);
    // Before the edit to ansi[3], the two tiles of shade 30 were both selected. One changed entry
    // takes the mark from both, and the custom tile alone carries it.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const auto& i) { return i.isSelected; }), 1);
}

TEST(ColorsGallery, FilterAndSearch) {
    // No library scheme has shade 99, so the custom tile leads every row below. Neither the search
    // nor the filter removes it, even when nothing else is left.
    ColorScheme custom = scheme("Mine", Appearance::dark, 99);
    struct Case {
        const char* query;
        SchemeFilter filter;
        std::vector<std::string> ids;
    };
    // A library tile has to pass both the query and the filter. "LIGHT" matches three schemes, but
    // all three are light, so the dark filter leaves none of them. "Solar" finds the tile with the
    // id "twin" through its name.
    const Case cases[] = {
        // Blanks trimmed, case ignored, name or id.
        {"  Solar \t", SchemeFilter::all, {"yours*", "preset:solarized-dark", "preset:solarized-light", "preset:twin"}},
        {"LIGHT", SchemeFilter::dark, {"yours*"}},
        {"", SchemeFilter::light, {"yours*", "preset:solarized-light", "preset:twin", "preset:one-light"}},
        {"", SchemeFilter::dark, {"yours*", "preset:dracula", "preset:solarized-dark"}},
        // The id matches where the name does not.
        {"one-", SchemeFilter::all, {"yours*", "preset:one-light"}},
        {"zzz", SchemeFilter::all, {"yours*"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(galleryItems(custom, library, c.query, c.filter)), c.ids) << c.query;
    }
    // "Yours" is decided against every library scheme, not only the ones shown.
    EXPECT_THAT(ids(galleryItems(scheme("x", Appearance::dark, 10), library, "", SchemeFilter::light)),
                ElementsAre("preset:solarized-light", "preset:twin", "preset:one-light"));
    // The message quotes the query as typed, blanks included, although the search itself trims
    // them.
    EXPECT_EQ(ColorsTabText::noMatch(" zzz "), "No scheme named like “ zzz ”.");
    EXPECT_EQ(ColorsTabText::searchPrompt(5), "Search 5 schemes");
    EXPECT_EQ(schemeFilterFromRaw("dark"), SchemeFilter::dark);
    // Raw filter values are matched exactly, unlike the search, which ignores case. An unknown
    // value gives no filter rather than a default.
    EXPECT_FALSE(schemeFilterFromRaw("Dark"));
}

// The search for "1" further down finds s1 and s10 to s19 but hides s9, the tile that matches.
// Because s9 is in the library, no custom tile is added either, so nothing shown is selected and
// the fold falls back to row 0.
TEST(ColorsGallery, ColumnsFoldingAndTheRowShownWhileFolded) {
    EXPECT_EQ(galleryColumns(0), 1);
    EXPECT_EQ(galleryColumns(313), 1);
    // The second column appears between 313 and 314. Widths of zero or below still give one
    // column.
    EXPECT_EQ(galleryColumns(314), 2);
    EXPECT_EQ(galleryColumns(642), 4);
    EXPECT_EQ(galleryColumns(-50), 1);

    // Twenty tiles in four columns, the selected one in the third row.
    Presets twenty;
    // Each shade is used once, so a custom scheme of shade 9 matches s9 and no other.
    for (int i = 0; i < 20; ++i) {
        twenty.push_back({"s" + std::to_string(i), scheme("S" + std::to_string(i), Appearance::dark,
                                                        static_cast<std::uint8_t>(i))});
    }
    const auto items = galleryItems(scheme("x", Appearance::dark, 9), twenty, "", SchemeFilter::all);
    ASSERT_EQ(items.size(), 20u);
    EXPECT_TRUE(galleryCanFold("", SchemeFilter::all, items.size(), 4));
    // The selected tile has index 9, and 9 / 4 = 2, so the folded gallery shows row 2 and not the
    // first one.
    EXPECT_THAT(shownRows(items, 4, true), ElementsAre(2u));
    // Twenty tiles in four columns fill 20 / 4 = 5 rows, numbered 0 to 4.
    EXPECT_THAT(shownRows(items, 4, false), ElementsAre(0u, 1u, 2u, 3u, 4u));
    EXPECT_EQ(ColorsTabText::foldButton(true, items.size()), "Show All (20)");
    EXPECT_EQ(ColorsTabText::foldButton(false, items.size()), "Show Less");
    // Nothing selected: the first row.
    EXPECT_THAT(shownRows(galleryItems(scheme("x", Appearance::dark, 9), twenty, "1", SchemeFilter::all), 4, true),
                ElementsAre(0u));
    // A search, a filter, or no more tiles than columns: no fold.
    EXPECT_FALSE(galleryCanFold("s", SchemeFilter::all, 20, 4));
    EXPECT_FALSE(galleryCanFold("", SchemeFilter::dark, 20, 4));
    EXPECT_FALSE(galleryCanFold("", SchemeFilter::all, 4, 4));
    // A fifth tile starts a second row, which is the first time folding hides anything.
    EXPECT_TRUE(galleryCanFold("", SchemeFilter::all, 5, 4));
    // With no tiles there is no row to show, not even row 0.
    EXPECT_TRUE(shownRows({}, 3, true).empty());
}

TEST(ColorsGallery, AnsiLabels) {
    const std::vector<std::string> expected{"Black", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "White",
                                            "Bright black", "Bright red", "Bright green", "Bright yellow",
                                            "Bright blue", "Bright magenta", "Bright cyan", "Bright white"};
    // Indexes 8 to 15 repeat the names of 0 to 7 with "Bright" in front: 1 is "Red" and 9 is
    // "Bright red".
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ColorsTabText::ansiLabel(i), expected[static_cast<std::size_t>(i)]);
    }
}

} // namespace
