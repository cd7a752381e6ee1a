/*
 * Pins the icon pickers for tab titles: the contents of their lists, the mode a picker starts in
 * for a given icon, the search, the cleaning of typed text and the choice of a Nerd Font family.
 * The lists and the family choice are checked against fixed data, so an added or moved glyph
 * changes the counts and positions below. The last test swaps a shared family source and has to
 * put it back.
 */
#include "QuillfenApp/TerminalPaneModel/TitleIcons.hpp"
#include "QuillfenApp/TerminalPaneModel/NerdFont.hpp"

#include "QuillfenApp/KitModel/GlyphQuery.hpp"

#include <gtest/gtest.h>

using namespace quillfen::terminalpane;
using Mode = TitleIcons::Mode;

namespace {
std::vector<std::string> glyphs(const std::vector<Glyph>& list) {
    std::vector<std::string> out;
    for (const auto& g : list) {
        out.push_back(g.glyph);
    }
    return out;
}
} // namespace

TEST(TitleIcons, ListSizesAndOrder) {
    EXPECT_EQ(PromptGlyphs::symbols().size(), 50u);
    EXPECT_EQ(PromptGlyphs::nerdGlyphs().size(), 36u);
    EXPECT_EQ(PromptGlyphs::emoji().size(), 24u);
    // ASSERT rather than EXPECT: the lines below index into the list, so a wrong size must end the
    // test first.
    ASSERT_EQ(TitleIcons::symbols().size(), 55u);
    EXPECT_EQ(TitleIcons::symbols()[0].glyph, "⎇");
    EXPECT_EQ(TitleIcons::symbols()[5].glyph, "❯");
    ASSERT_EQ(TitleIcons::nerdGlyphs().size(), 32u);
    EXPECT_EQ(TitleIcons::nerdGlyphs().front().glyph, "\U000F0142");
    EXPECT_EQ(TitleIcons::nerdGlyphs().back().glyph, "\U000F07D3");
    ASSERT_EQ(TitleIcons::emoji().size(), 29u);
    EXPECT_EQ(TitleIcons::emoji()[5], "⚡️");
    // Guards against a duplicate: the bolt may appear once only, at position 5.
    EXPECT_EQ(std::count(TitleIcons::emoji().begin(), TitleIcons::emoji().end(), "⚡️"), 1);
    for (const auto& g : PromptGlyphs::nerdGlyphs()) {
        EXPECT_TRUE(g.standIn.has_value()) << g.name;
    }
}

TEST(TitleIcons, StartMode) {
    struct Row {
        std::string icon;
        Mode mode;
    };
    // The list that holds the icon decides the mode. An icon in neither list counts as text, even
    // an emoji, while an empty one starts at the symbols.
    const Row rows[] = {
        {"⎇", Mode::symbols}, {"❯", Mode::symbols}, {"\U000F02A2", Mode::nerd}, {"📁", Mode::text},
        {"any words", Mode::text}, {"", Mode::symbols},
        // A prompt Nerd glyph that tab titles do not offer.
        {"\uE0B0", Mode::text},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(TitleIcons::startMode(r.icon), r.mode) << r.icon;
    }
}

TEST(TitleIcons, SearchMatchesWordsOrTheGlyph) {
    const auto& list = TitleIcons::symbols();
    // Goes the way typed text does: normalised first, then matched. The normalising is what makes
    // "  STAR " and "star" find the same glyphs.
    auto search = [&](std::string_view typed) {
        return glyphs(TitleIcons::matches(quillfen::kit::normalisedGlyphQuery(typed), list));
    };
    EXPECT_EQ(search("arrow"), (std::vector<std::string>{"➜", "→", "⇒", "⟶", "↪", "->", "=>"}));
    EXPECT_EQ(search("  STAR "), (std::vector<std::string>{"❯", "✦", "★", "☆"}));
    EXPECT_EQ(search("star"), search("  STAR "));
    EXPECT_EQ(search("λ"), (std::vector<std::string>{"λ"}));
    // An empty query keeps the whole list.
    EXPECT_EQ(search("").size(), 55u);
    EXPECT_TRUE(search("zzz").empty());
    EXPECT_EQ(TitleIcons::nothingFound("zzz"), "Nothing named “zzz”. Under Emoji or text, any text can be the icon.");
    EXPECT_EQ(TitleIcons::label(Mode::text), "Emoji or text");
}

TEST(TitleIcons, TypedTextIsCleaned) {
    // Tabs and line breaks are dropped, not turned into spaces.
    EXPECT_EQ(TitleIcons::cleanIcon("a\tb\nc"), "abc");
    // Text that is too long is cut, not refused: 50 letters leave 40.
    const std::string long50(50, 'x');
    EXPECT_EQ(TitleIcons::cleanIcon(long50), std::string(40, 'x'));
    EXPECT_EQ(TitleIcons::cleanIcon("🏠"), "🏠");
}

// The pickers' Nerd Font: only names with "Nerd Font" as written, a Mono one first.
TEST(TitleIcons, TheNerdFontFamilyPrefersAMonoOne) {
    struct Case {
        std::vector<std::string> families;
        std::optional<std::string> found;
    };
    // "Mono" may stand anywhere in the name: "JetBrainsMono Nerd Font Propo" beats an earlier
    // "Hack Nerd Font". With no such name the first Nerd Font listed wins. Lower-case "nerd font"
    // and the short "NF" do not count.
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{"DejaVu Sans Mono", "JetBrains Mono"}, std::nullopt},
        {{"Hack nerd font Mono", "FiraCode NF"}, std::nullopt},
        {{"Hack Nerd Font", "JetBrainsMono Nerd Font Propo"}, "JetBrainsMono Nerd Font Propo"},
        {{"Hack Nerd Font", "Symbols Nerd Font"}, "Hack Nerd Font"},
        {{"DejaVu Sans Mono", "Hack Nerd Font", "Hack Nerd Font Mono"}, "Hack Nerd Font Mono"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quillfen::terminalpane::installedNerdFontFamily(c.families), c.found)
            << (c.families.empty() ? std::string("(none)") : c.families.back());
    }
}

// A family source set for tests replaces the installed families, and is asked on every
// lookup.
TEST(TitleIcons, TheNerdFontLookupAsksItsFamilySource) {
    using quillfen::terminalpane::installedNerdFontFamily;
    using quillfen::terminalpane::setFontFamilySource;
    setFontFamilySource([] { return std::vector<std::string>{"DejaVu Sans Mono"}; });
    EXPECT_EQ(installedNerdFontFamily(), std::nullopt);
    int asked = 0;
    // The source holds a reference to the local counter, so it must not stay set after this test
    // returns.
    setFontFamilySource([&asked] {
        ++asked;
        return std::vector<std::string>{"Quillfen Test Nerd Font", "Quillfen Test Nerd Font Mono"};
    });
    EXPECT_EQ(installedNerdFontFamily(), std::optional<std::string>("Quillfen Test Nerd Font Mono"));
    EXPECT_EQ(installedNerdFontFamily(), std::optional<std::string>("Quillfen Test Nerd Font Mono"));
    EXPECT_EQ(asked, 2) << "asked anew on every call";
    // Drops the lambda above before its counter goes out of scope, and keeps the made-up families
    // from later tests.
    setFontFamilySource({});
}
