/*
 * Pins the wording and rules of a settings pane for terminals: which tabs exist and how the chosen
 * one is stored, what the set-up pill says for four statuses, and how the Font tab filters fonts
 * and words its texts. The expectations are mostly exact strings, so a change of wording has to be
 * made here too. The tab test keeps its defaults under a temporary home.
 */
#include "QuillfenApp/TerminalPaneModel/TerminalPaneText.hpp"

#include <gtest/gtest.h>

#include "platform/Desktop/Defaults.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::terminalpane;
using Font = quillfen::icons::FontHelper::Release::Font;

TEST(TerminalTab, TableAndStoredValue) {
    std::vector<std::string> titles;
    for (auto tab : allTerminalTabs) {
        titles.emplace_back(title(tab));
        EXPECT_EQ(terminalTabFromRaw(rawValue(tab)), tab);
    }
    // Titles were gathered in loop order, so this fixes the order of the tabs as well as their
    // names.
    EXPECT_EQ(titles, (std::vector<std::string>{"Prompt", "Colors", "Font", "Tab Title", "Apps"}));
    EXPECT_EQ(symbol(TerminalTab::title), "rectangle.topthird.inset.filled");
    // Lookup goes by raw value, not by the title shown: "Colors" is a title and finds nothing.
    EXPECT_EQ(terminalTabFromRaw("Colors"), std::nullopt);
    EXPECT_EQ(terminalTabFromRaw("look"), std::nullopt);

    quillfen::testing::TempHome home;
    quillfen::platform::Defaults defaults("test.domain", home.root() / "defaults");
    EXPECT_EQ(storedTerminalTab(defaults), TerminalTab::prompt);
    storeTerminalTab(defaults, TerminalTab::colors);
    // A second Defaults on the same domain and path reads the choice back, so it must have gone
    // through the store.
    EXPECT_EQ(storedTerminalTab(quillfen::platform::Defaults("test.domain", home.root() / "defaults")),
              TerminalTab::colors);
    // An unknown stored value falls back to the prompt tab.
    defaults.set("terminalTab", "Colors");
    EXPECT_EQ(storedTerminalTab(defaults), TerminalTab::prompt);
}

TEST(SetupPill, EachStatus) {
    EXPECT_EQ(setupPill(SetupStatus::ready).title, "Autocomplete is on");
    EXPECT_EQ(setupPill(SetupStatus::needsAccessibility).symbol, "hand.raised.fill");
    EXPECT_EQ(setupPill(SetupStatus::failed).colour, "orange");
    EXPECT_EQ(setupPill(SetupStatus::off).title, "Autocomplete is off");
    EXPECT_EQ(setupPill(SetupStatus::off).colour, "muted");
}

TEST(FontTabText, ColumnsFilterAndTexts) {
    // The limit is inclusive: 720 already gives two columns.
    EXPECT_FALSE(FontTabText::twoColumns(719));
    EXPECT_TRUE(FontTabText::twoColumns(720));
    const quillfen::icons::FontHelper::Release release{
        "v3.4.0", {{"JetBrainsMono", 2'400'000, false}, {"Monofur", 1, true}, {"Hack", 5, false},
                   {"NerdFontsSymbolsOnly", 1'260'000, false}}};
    auto names = [&](std::string_view q) {
        std::vector<std::string> out;
        for (const auto& f : FontTabText::filtered(release, q)) {
            out.push_back(f.name);
        }
        return out;
    };
    // A query of blanks alone filters nothing out, so all four fonts stay.
    EXPECT_EQ(names(" \t ").size(), 4u);
    EXPECT_EQ(names("  Mono "), (std::vector<std::string>{"JetBrainsMono", "Monofur"}));
    EXPECT_TRUE(names("zzz").empty());
    // The typed text is quoted as it stands, outer spaces included, though the filter ignores
    // them.
    EXPECT_EQ(FontTabText::noMatch(" zzz "), "No font named like “ zzz ”.");
    EXPECT_EQ(FontTabText::sizeText(2'400'000), "2.4 MB");
    EXPECT_EQ(FontTabText::downloadTitle(release.fonts[3]), "Icons only");
    // Sizes here are decimal and rounded to one place: 1'260'000 bytes become 1.3 MB.
    EXPECT_EQ(FontTabText::downloadSubtitle(release.fonts[3]), "Only the icons: each terminal keeps its letters · 1.3 MB");
    EXPECT_EQ(FontTabText::downloadTitle(release.fonts[0]), "JetBrainsMono");
    EXPECT_EQ(FontTabText::header(release), "Nerd Fonts v3.4.0");
    EXPECT_EQ(FontTabText::header(std::nullopt), "Nerd Fonts Download");
    EXPECT_EQ(FontTabText::everyTerminalTitle(std::string("Hack Nerd Font Mono"), 2, 5), "Hack Nerd Font in 2 of 5 terminals");
    EXPECT_EQ(FontTabText::everyTerminalTitle(std::nullopt, 0, 5), "Each terminal keeps its own font");
    // Progress counts in binary units: 1'572'864 / 1'048'576 = 1.5. With no known total the "of"
    // part is left out.
    EXPECT_EQ(FontTabText::downloadProgress(1'572'864, 3'145'728), "Downloading: 1.5 of 3.0 MiB");
    EXPECT_EQ(FontTabText::downloadProgress(0, std::nullopt), "Downloading: 0.0 MiB");
}
