/*
 * Pins the texts and small display decisions of the autocomplete tab: status card, ring and pill,
 * the input method app list, the Zed row, the column count and the notes about icons and fonts.
 * The tests pass literal inputs to free functions and compare the results, sharing no state, so
 * they can run in any order. User-visible sentences are compared word for word, which means a
 * change of wording has to be made here too.
 */
#include "QuillfenApp/TerminalPaneModel/AppsTabText.hpp"

#include <gtest/gtest.h>

using namespace quillfen::terminalpane;
using quillfen::caret::CaretStrategy;

// The path handed in is not the usual ~/.zshrc, so the failed and off rows also prove that the
// detail text quotes its argument.
TEST(AppsTabText, StatusCardAndRingForEachStatus) {
    struct Case {
        SetupStatus status;
        std::string title;
        std::string detail;
        StatusRingLook ring;
    };
    const std::vector<Case> cases = {
        {SetupStatus::ready, "Autocomplete is on",
         "Every new zsh tab gets suggestions. Tabs that were already open need a new tab.",
         {"green", "checkmark", 1.0}},
        {SetupStatus::needsAccessibility, "One step left",
         "Allow Accessibility below, so Quillfen can open the popup right at the cursor.",
         {"accent", "hand.raised.fill", 0.5}},
        {SetupStatus::failed, "Setup needs attention", "Quillfen could not update ~/.config/zsh/.zshrc.",
         {"orange", "exclamationmark", 0.25}},
        {SetupStatus::off, "Autocomplete is off",
         "Turn it on to add a small marked block to ~/.config/zsh/.zshrc; a backup is saved first.",
         {"muted", "power", 0.0}},
    };
    for (const auto& c : cases) {
        // Adds the card title to any failure in this pass, since the expectations below look the
        // same for each status.
        SCOPED_TRACE(c.title);
        EXPECT_EQ(statusCardText(c.status, "~/.config/zsh/.zshrc"), (StatusCardText{c.title, c.detail}));
        EXPECT_EQ(statusRing(c.status), c.ring);
        // The card and the pill beside the heading name the status alike.
        EXPECT_EQ(statusRing(c.status).symbol, setupPill(c.status).symbol);
    }
}

// An unreached terminal replaces the card's text and turns the full green ring of the ready status
// into a half orange one.
TEST(AppsTabText, StatusCardOfATerminalNotReached) {
    const quillfen::app::Unreached konsole{.terminal = "Konsole", .why = quillfen::app::Unreached::Why::inputMethod};
    // Both sides draw on the same object here, so this shows only that the card passes its words
    // on; the next check pins the title itself.
    EXPECT_EQ(statusCardText(SetupStatus::ready, "~/.zshrc", konsole), (StatusCardText{konsole.title(), konsole.detail()}));
    EXPECT_EQ(konsole.title(), "Autocomplete doesn't reach Konsole");
    EXPECT_EQ(statusRing(SetupStatus::ready, true), (StatusRingLook{"orange", "exclamationmark", 0.5}));
    EXPECT_EQ(setupPill(SetupStatus::ready, true).title, "A terminal isn't reached");
    EXPECT_EQ(statusRing(SetupStatus::ready, true).symbol, setupPill(SetupStatus::ready, true).symbol);
    // Only once autocomplete is on: before, its own step is what the card asks for.
    EXPECT_EQ(statusCardText(SetupStatus::needsAccessibility, "~/.zshrc", konsole).title, "One step left");
    // The flag makes no difference while autocomplete is off: the ring equals the one asked for
    // without it.
    EXPECT_EQ(statusRing(SetupStatus::off, true), statusRing(SetupStatus::off));
}

TEST(AppsTabText, InputMethodAppsNameTheInstalledOnes) {
    // The name doubles as the id, so the two Zed entries below are alike in both.
    auto terminal = [](std::string name, CaretStrategy::Value strategy) {
        return InstalledTerminal{.id = name, .name = name, .icon = "", .supported = true, .strategy = CaretStrategy{strategy}};
    };
    // With no input method app installed the answer is still "Zed", so a sentence built around it
    // is never left with a gap. A terminal with the Probe strategy counts as none.
    EXPECT_EQ(inputMethodApps({}), "Zed");
    EXPECT_EQ(inputMethodApps({terminal("kitty", CaretStrategy::Probe{})}), "Zed");
    EXPECT_EQ(inputMethodApps({terminal("Konsole", CaretStrategy::InputMethod{}), terminal("kitty", CaretStrategy::Probe{}),
                               terminal("Zed", CaretStrategy::InputMethod{}), terminal("Zed", CaretStrategy::InputMethod{})}),
              "Konsole and Zed");
}

// Either reason is enough to show the row: the flag being set, or Zed being installed.
TEST(AppsTabText, ZedRowAndCardColumns) {
    auto terminal = [](std::string id, CaretStrategy::Value strategy) {
        // The name is the same "T" throughout, so the row cannot be found by name.
        return InstalledTerminal{.id = std::move(id), .name = "T", .icon = "", .supported = true,
                                 .strategy = CaretStrategy{strategy}};
    };
    const std::vector<InstalledTerminal> none;
    const std::vector<InstalledTerminal> kitty = {terminal("kitty", CaretStrategy::Probe{})};
    const std::vector<InstalledTerminal> withZed = {terminal("kitty", CaretStrategy::Probe{}),
                                                    terminal("dev.zed.Zed", CaretStrategy::InputMethod{})};
    EXPECT_FALSE(showsZedRow(false, none));
    EXPECT_FALSE(showsZedRow(false, kitty));
    EXPECT_TRUE(showsZedRow(true, none));
    EXPECT_TRUE(showsZedRow(false, withZed));

    // The second column starts at exactly 800. The 799.9 case catches a width that is rounded
    // before it is compared.
    for (auto [width, columns] : std::vector<std::pair<double, int>>{{0, 1}, {799, 1}, {799.9, 1}, {800, 2}, {1400, 2}}) {
        EXPECT_EQ(cardColumns(width), columns) << width;
    }
}

TEST(AppsTabText, SetUpIconsAndTheNotesUnderTheTable) {
    using quillfen::icons::IconTerminal;
    using quillfen::icons::TerminalIcons;
    using quillfen::prompt::GlyphChoice;
    // The dereference relies on "kitty" being a known id; withID gives an optional.
    const auto kitty = *IconTerminal::withID("kitty");
    const std::vector<TerminalIcons::Report> ready = {{kitty, TerminalIcons::Status::ready, "", false}};
    const std::vector<TerminalIcons::Report> canTurnOn = {{kitty, TerminalIcons::Status::ready, "", false},
                                                          {kitty, TerminalIcons::Status::canTurnOn, "", false}};
    // Setting up needs at least one terminal that can be turned on and no value in the first
    // argument. One such report next to a ready one is enough.
    EXPECT_FALSE(canSetUpIcons(std::nullopt, {}));
    EXPECT_FALSE(canSetUpIcons(std::nullopt, ready));
    EXPECT_TRUE(canSetUpIcons(std::nullopt, canTurnOn));
    EXPECT_FALSE(canSetUpIcons(std::string("download:Hack"), canTurnOn));

    // No setting and the automatic one leave the switches in charge, so there is nothing to
    // explain. The other three override them, and the note ends with the setting's own name.
    EXPECT_EQ(iconsNote(std::nullopt), std::nullopt);
    EXPECT_EQ(iconsNote(GlyphChoice::automatic), std::nullopt);
    EXPECT_EQ(iconsNote(GlyphChoice::ascii),
              "The icon switches have no effect: the prompt uses no icons (prompt.glyphs ascii).");
    EXPECT_EQ(iconsNote(GlyphChoice::unicode),
              "The icon switches have no effect: the prompt uses no icons (prompt.glyphs unicode).");
    EXPECT_EQ(iconsNote(GlyphChoice::nerd),
              "The icon switches have no effect: the prompt uses icons everywhere (prompt.glyphs nerd).");

    const std::vector<quillfen::icons::TerminalFontReport> fonts = {{kitty, {}, std::nullopt, "", false}};
    // The note needs both halves: no font chosen and at least one font report.
    EXPECT_TRUE(showsFontNote(std::nullopt, fonts));
    EXPECT_FALSE(showsFontNote(std::string("Hack Nerd Font"), fonts));
    EXPECT_FALSE(showsFontNote(std::nullopt, {}));
}
