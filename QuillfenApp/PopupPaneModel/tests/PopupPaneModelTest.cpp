/*
 * Checks the models behind the popup pane without drawing the pane: which menu a part opens, how
 * open and hover state move, the command list, row counts, preset previews, chips, icon choices,
 * font families, and the mock terminal's size and colours. The Menus tests share a fixture that
 * counts two change signals, so they assert silence as well as change. The others call functions
 * directly or build small values of their own, often as a table of cases run through one loop. One
 * fonts test asks the real fontconfig, so its result depends on the fonts installed on the
 * machine.
 */
#include "QuillfenApp/PopupPaneModel/FontFamilies.hpp"
#include "QuillfenApp/PopupPaneModel/IconChoices.hpp"
#include "QuillfenApp/PopupPaneModel/MockTerminal.hpp"
#include "QuillfenApp/PopupPaneModel/PopupMenus.hpp"
#include "QuillfenApp/PopupPaneModel/PopupPane.hpp"

#include <gtest/gtest.h>

#include <map>

#include "QuillfenUI/PopupSettings.hpp"
#include "testing/TempHome.hpp"

// fontconfig keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace ui = quillfen::ui;
namespace platform = quillfen::platform;
using namespace quillfen::popuppane;
using ui::IconKind;
using Kind = PopupPart::Kind;

namespace {

// The order of the members matters: settings takes a path inside home, and menus takes settings.
// Construction follows the declarations and destruction runs backwards, so the temporary home
// outlasts both of its users.
struct Menus : ::testing::Test {
    quillfen::testing::TempHome home;
    ui::PopupSettings settings{platform::Defaults{"dev.quillfen.Quillfen", home.config() / "defaults"}};
    PopupMenus menus{settings};
    int opens = 0;
    int hovers = 0;
    // gtest builds a new fixture for each test and calls this before the body, so both counts
    // start at 0 and a test can compare them with exact numbers.
    void SetUp() override {
        menus.openChanged.connect([this] { ++opens; });
        menus.hoveringChanged.connect([this] { ++hovers; });
    }
};

// A name part carries an icon kind as well. It is fixed to command here, so two name parts made by
// this helper differ by row alone.
PopupPart name(long long row) { return {Kind::name, IconKind::command, row}; }
PopupPart icon(IconKind kind, long long row) { return {Kind::icon, kind, row}; }
const Menu names{Menu::Case::names};
const Menu popupMenu{Menu::Case::popup};

} // namespace

TEST(PopupPart, EachPartOpensItsMenu) {
    struct Case {
        PopupPart part;
        Menu menu;
    };
    // The row is dropped on the way from part to menu: a script icon in row 3 opens the one menu
    // for script icons, while the kind is kept and separates it from the folder icon in the same
    // row.
    const Case cases[] = {
        {icon(IconKind::script, 3), Menu::icon(IconKind::script)},
        {icon(IconKind::folder, 3), Menu::icon(IconKind::folder)},
        {name(2), names},
        {{Kind::description, IconKind::command, 2}, {Menu::Case::descriptions}},
        {{Kind::background}, popupMenu},
        {{Kind::selection}, {Menu::Case::selection}},
        {{Kind::details}, {Menu::Case::details}},
        {{Kind::footer}, {Menu::Case::footer}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuOf(c.part), c.menu) << rawValue(c.menu);
        // The text form has to lead back to the same menu, so two menus in this table cannot share
        // one text.
        EXPECT_EQ(menuFrom(rawValue(c.menu)), c.menu) << rawValue(c.menu);
    }
    EXPECT_NE(Menu::icon(IconKind::script), Menu::icon(IconKind::file));
    // Outside the icon case the kind plays no part.
    EXPECT_EQ((Menu{Menu::Case::names, IconKind::file}), names);
    EXPECT_EQ(rawValue(Menu::icon(IconKind::script)), "icon.script");
    // Text is matched whole and with its case. The refused ones are the empty text, the icon
    // prefix without a kind, an unknown kind, a capital letter and the singular form.
    for (const char* bad : {"", "icon.", "icon.nothing", "Names", "name"}) {
        EXPECT_EQ(menuFrom(bad), std::nullopt) << bad;
    }
    // Part kinds have text forms of their own, apart from the menus': the singular names the part,
    // and the plural is refused here.
    EXPECT_EQ(partKindFrom("description"), Kind::description);
    EXPECT_EQ(partKindFrom("descriptions"), std::nullopt);
}

TEST_F(Menus, WritingTheSameTargetAnnouncesNothing) {
    // No menu is open at the start, so writing nullopt is already a write of the same value.
    menus.setOpen(std::nullopt);
    EXPECT_EQ(opens, 0);
    menus.setOpen(Target{names, name(1)});
    EXPECT_EQ(opens, 1);
    menus.setOpen(Target{names, name(1)});
    EXPECT_EQ(opens, 1);
    // The menu is the same but the part is gone, which makes it a different target and so a
    // change.
    menus.setOpen(Target{names, std::nullopt});
    EXPECT_EQ(opens, 2);
}

TEST_F(Menus, ToggleMovesBetweenPartsAndClosesOnTheSame) {
    menus.toggle({names, name(1)});
    ASSERT_TRUE(menus.open());
    EXPECT_EQ(menus.open()->part, name(1));
    // Another row of the same menu is another target: the menu moves there.
    menus.toggle({names, name(2)});
    EXPECT_EQ(menus.open()->part, name(2));
    // The second toggle of the same target closes it. The signals so far are open on row 1, move
    // to row 2, close: three, and the move counts once, not as a close and an open.
    menus.toggle({names, name(2)});
    EXPECT_EQ(menus.open(), std::nullopt);
    EXPECT_EQ(opens, 3);
}

TEST_F(Menus, AStaleCloseLeavesTheNewMenuOpen) {
    menus.toggle({names, name(1)});
    menus.toggle({popupMenu, PopupPart{Kind::background}});
    // The caller names the target it believes to be open. The popup menu has replaced names by
    // now, so this late close must not touch it.
    menus.close({names, name(1)});
    ASSERT_TRUE(menus.open());
    EXPECT_EQ(menus.open()->menu, popupMenu);
    // The right menu without its part is still not the open target: close compares the whole
    // target, not the menu alone.
    menus.close({popupMenu, std::nullopt});
    EXPECT_TRUE(menus.open());
    menus.close({popupMenu, PopupPart{Kind::background}});
    EXPECT_EQ(menus.open(), std::nullopt);
}

TEST_F(Menus, AChipTargetHighlightsEveryPartOfItsMenu) {
    // A target without a part stands for the whole menu. Nothing is hovered here, so the highlight
    // comes from the open menu alone.
    menus.toggle({names, std::nullopt});
    EXPECT_TRUE(menus.isHighlighted(names));
    EXPECT_TRUE(menus.isOpen(names));
    EXPECT_FALSE(menus.isHighlighted(popupMenu));
    // The preview's pop-overs compare whole targets: none of its parts matches.
    EXPECT_NE(menus.open(), (std::optional<Target>{Target{names, name(1)}}));
}

TEST_F(Menus, HoverStackOutlinesTheInnermostUntilEveryExit) {
    menus.setHovering(popupMenu, true);
    menus.setHovering(names, true);
    EXPECT_TRUE(menus.isHighlighted(names));
    EXPECT_FALSE(menus.isHighlighted(popupMenu));
    // Two parts of one menu overlap: one exit keeps it.
    menus.setHovering(names, true);
    menus.setHovering(names, false);
    EXPECT_TRUE(menus.isHighlighted(names));
    menus.setHovering(names, false);
    EXPECT_FALSE(menus.isHighlighted(names));
    EXPECT_TRUE(menus.isHighlighted(popupMenu));
    // The list went from popup to popup, names, then popup, names, names, and back down by two
    // exits. Three entries and two exits make five signals, even where the highlighted menu stayed
    // the same.
    EXPECT_EQ(hovers, 5);
    // An exit for a menu that is not there changes nothing and says nothing.
    menus.setHovering(Menu::icon(IconKind::file), false);
    EXPECT_EQ(hovers, 5);
    EXPECT_EQ(menus.hovering(), (std::vector<Menu>{popupMenu}));
    // Writing the list that is already held is as silent as an exit that finds no entry.
    menus.setHoveringList({popupMenu});
    EXPECT_EQ(hovers, 5);
    menus.setHovering(popupMenu, false);
    EXPECT_TRUE(menus.hovering().empty());
}

TEST(Commands, AddsThroughTheCommandLineParser) {
    using List = std::vector<std::string>;
    struct Case {
        List current;
        std::string typed;
        std::optional<List> result;
    };
    const std::string sixtyFour(64, 'a');
    // A list at its limit, c0 to c99. A new name would be the 101st and is refused, while c7 is
    // there already and leaves the list as it was.
    List hundred;
    for (int i = 0; i < 100; ++i) {
        hundred.push_back("c" + std::to_string(i));
    }
    // Each letter is an e followed by a combining accent, 3 bytes in UTF-8. The name is 192 bytes
    // long and still 64 characters as the limit counts them.
    std::string accented;
    for (int i = 0; i < 64; ++i) {
        accented += "e\xCC\x81";
    }
    // Spaces, commas, tabs and line breaks separate names, and a duplicate is dropped: ls plus
    // "ls, ls,cat" gives ls, cat. Blank text changes nothing and the word none gives an empty
    // list. A refused name refuses the whole text, which is told apart from an empty list by
    // nullopt.
    const Case cases[] = {
        {{}, "git push", List{"git", "push"}},
        {{"ls"}, "ls, ls,cat", List{"ls", "cat"}},
        {{}, "none", List{}},
        {{"ls"}, "   ", List{"ls"}},
        {{}, sixtyFour, List{sixtyFour}},
        {{}, sixtyFour + "a", std::nullopt},
        {{}, "bad\x01name", std::nullopt},
        {{}, "tab\tsplit\nlines", List{"tab", "split", "lines"}},
        {hundred, "new", std::nullopt},
        {hundred, "c7", hundred},
        // Grapheme clusters count, not bytes: 64 accented letters are fine.
        {{}, accented, List{accented}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commands::add(c.current, c.typed), c.result) << c.typed;
    }
}

TEST(Commands, RemovesExactlyThatNameAndOffersAddOnlyForText) {
    // Names are compared whole. A name that is not in the list leaves it unchanged, and removing
    // the last one gives an empty list.
    EXPECT_EQ(commands::remove({"git", "ls", "cat"}, "ls"), (std::vector<std::string>{"git", "cat"}));
    EXPECT_EQ(commands::remove({"git"}, "l"), (std::vector<std::string>{"git"}));
    EXPECT_EQ(commands::remove({"git"}, "git"), std::vector<std::string>{});
    EXPECT_FALSE(commands::canAdd(""));
    EXPECT_FALSE(commands::canAdd("  \t "));
    EXPECT_TRUE(commands::canAdd(" ls "));
    // Only spaces and tabs are trimmed for the button; a line break is text.
    EXPECT_TRUE(commands::canAdd("\n"));
}

TEST(Rows, TypedCountsRoundHalfAwayAndStayInRange) {
    // Both steps show in the numbers: 7.5 goes up to 8 and 7.49 down to 7, while 20.5 would round
    // to 21 and is held at 20. Zero and negative counts come up to 3.
    const std::pair<double, int> cases[] = {{7.4, 7}, {7.5, 8}, {7.49, 7}, {3, 3}, {2.6, 3},
                                            {0, 3},   {20.4, 20}, {20.5, 20}, {99, 20}, {-5, 3}};
    for (auto [typed, rows] : cases) {
        EXPECT_EQ(rowsFromTyped(typed), rows) << typed;
    }
}

TEST(Presets, MatchingFollowsColoursNotSize) {
    for (const auto& preset : ui::PopupPreset::all()) {
        ui::PopupStyle style;
        style.apply(preset);
        EXPECT_TRUE(style.matches(preset)) << preset.name;
        // The size is not part of a preset's match, so a user can enlarge the text and the tile
        // still counts as in use.
        style.fontSize = 18;
        EXPECT_TRUE(style.matches(preset)) << preset.name;
        // One colour outside the presets is enough to end the match. The loop below makes sure
        // that the changed style is not taken for a different preset instead.
        style.matchColor = quillfen::color::RGBA{0.123, 0.456, 0.789, 1};
        EXPECT_FALSE(style.matches(preset)) << preset.name;
        int inUse = 0;
        for (const auto& other : ui::PopupPreset::all()) {
            inUse += style.matches(other) ? 1 : 0;
        }
        EXPECT_EQ(inUse, 0) << preset.name;
    }
    // An untouched style matches the first preset, so a change to the defaults or to the order of
    // the presets has to keep the two together.
    EXPECT_TRUE(ui::PopupStyle{}.matches(ui::PopupPreset::all().front()));
}

TEST(Presets, HoverKeepsTheNewerPreviewInEitherOrder) {
    PresetPreview preview;
    int changes = 0;
    preview.changed.connect([&] { ++changes; });
    // References into the list of presets, picked by position: the list needs at least eight
    // entries for this test.
    const auto& a = ui::PopupPreset::all()[2];
    const auto& b = ui::PopupPreset::all()[7];
    preview.enter(a.name);
    preview.leave(a.name);
    preview.enter(b.name);
    EXPECT_EQ(preview.preset(), b.name);
    // B's enter before A's exit.
    preview.enter(a.name);
    preview.enter(b.name);
    preview.leave(a.name);
    EXPECT_EQ(preview.preset(), b.name);
    ui::PopupStyle stored;
    // A size set by the user must survive the preview, which lays the preset's colours over a copy
    // of the stored style.
    stored.fontSize = 17;
    auto shown = preview.shown(stored);
    EXPECT_TRUE(shown.matches(b));
    EXPECT_EQ(shown.fontSize, 17);
    preview.leave(b.name);
    EXPECT_EQ(preview.preset(), std::nullopt);
    EXPECT_EQ(preview.shown(stored), stored);
    preview.clear();
    // The changes are enter a, leave a, enter b, enter a, enter b and leave b. The late leave of a
    // and the clear of an empty preview change nothing, so they are not announced.
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(presetNamed("Nope"), nullptr);
}

TEST(Chips, ColoursAndOnStatesFollowTheStyle) {
    ui::PopupStyle style;
    auto chips = partChips(style);
    // An assertion that stops the test, since the lines below index the chips by position.
    ASSERT_EQ(chips.size(), 6u);
    EXPECT_EQ(chips[0].title, "The popup");
    // The first chip has no colour while the background is not solid. Once it is solid, further
    // down, the chip takes the background colour.
    EXPECT_EQ(chips[0].color, std::nullopt);
    EXPECT_EQ(chips[3].color, ui::ColorChoice::of(ui::SystemColor::accent, 0.35));
    EXPECT_EQ(chips[4].color, std::nullopt);
    style.background = ui::PopupStyle::Background::solid;
    style.backgroundColor = {0.2, 0.3, 0.4, 1};
    style.showDescriptions = false;
    style.showHints = false;
    style.textColor = quillfen::color::RGBA{1, 0, 0, 0.5};
    chips = partChips(style);
    EXPECT_EQ(chips[0].color, ui::ColorChoice::of(style.backgroundColor));
    // The text colour is half transparent here, and the chip has to carry that alpha along.
    EXPECT_EQ(chips[1].color, ui::ColorChoice::of(*style.textColor));
    EXPECT_FALSE(chips[2].isOn);
    // No switch for this chip was touched, so turning off descriptions and hints must leave it on.
    EXPECT_TRUE(chips[4].isOn);
    EXPECT_FALSE(chips[5].isOn);
    EXPECT_EQ(chips[5].menu, Menu{Menu::Case::footer});
    // The width is not rounded before the test: 799.5 still gives one column, and 800 itself gives
    // two.
    EXPECT_EQ(iconColumns(799.5), 1);
    EXPECT_EQ(iconColumns(800), 2);
}

TEST(Icons, SymbolSearchOffersWhatThePopupDraws) {
    // The counts are fixed here on purpose of the test: adding or removing a listed name means
    // changing them, and the count of offered names below.
    EXPECT_EQ(icons::listedSymbols().size(), 81u);
    EXPECT_EQ(icons::emoji().size(), 30u);
    const auto offered = icons::offeredSymbols();
    // Every listed name, in the list's order: the popup draws them all.
    ASSERT_EQ(offered.size(), 81u);
    EXPECT_EQ(offered.front(), "play.fill");
    EXPECT_EQ(offered.back(), "trash.fill");
    for (const auto& name : offered) {
        EXPECT_TRUE(ui::isDrawnSymbol(name)) << name;
    }
    // The built-in symbol of a kind must be among those offered, or a user who picked another
    // could not find it again by search.
    for (IconKind kind : ui::allIconKinds()) {
        EXPECT_NE(std::find(offered.begin(), offered.end(), ui::symbolName(kind)), offered.end());
    }
    EXPECT_EQ(icons::matches(""), offered);
    // The search looks for the text anywhere in a name and minds its case: fold finds two names,
    // Fold none, and tube is found in the middle of testtube.2.
    EXPECT_EQ(icons::matches("fold"), (std::vector<std::string>{"folder", "folder.fill"}));
    EXPECT_EQ(icons::matches("Fold"), std::vector<std::string>{});
    EXPECT_EQ(icons::matches("nonsense-name"), std::vector<std::string>{});
    EXPECT_EQ(icons::matches("cpu"), (std::vector<std::string>{"cpu"}));
    EXPECT_EQ(icons::matches("tube"), (std::vector<std::string>{"testtube.2"}));
    // A name the popup cannot draw is not offered, even typed in full.
    EXPECT_EQ(icons::matches("gearshape"), (std::vector<std::string>{"gearshape.fill"}));
    // The mode is looked up by the text of its label, so rewording the label changes what this
    // accepts.
    EXPECT_EQ(icons::modeFrom("Emoji or text"), icons::Mode::text);
    EXPECT_EQ(icons::modeOf(ui::KindIcon::Image{"A.png"}), icons::Mode::image);
}

TEST(Icons, TheBuiltInSymbolIsStoredAsNoGlyph) {
    ui::PopupStyle style;
    icons::setGlyph(style, IconKind::script, ui::KindIcon::Symbol{"star"});
    EXPECT_EQ(style.glyph(IconKind::script), (ui::KindIcon::Glyph{ui::KindIcon::Symbol{"star"}}));
    icons::setGlyph(style, IconKind::script, ui::KindIcon::Symbol{"play.fill"});
    // Picking the built-in symbol again removes the glyph. With no colour set either, nothing is
    // left to store and the entry goes too.
    EXPECT_FALSE(style.icons.contains(IconKind::script));
    // With a colour set the entry has to stay: the same choice now clears the glyph alone and
    // keeps the colour.
    icons::setColor(style, IconKind::script, {1, 0, 0, 1});
    icons::setGlyph(style, IconKind::script, ui::KindIcon::Symbol{"folder"});
    icons::setGlyph(style, IconKind::script, ui::KindIcon::Symbol{"play.fill"});
    ASSERT_TRUE(style.icons.contains(IconKind::script));
    EXPECT_EQ(style.icons.at(IconKind::script).glyph, std::nullopt);
    EXPECT_TRUE(style.icons.at(IconKind::script).color);
    icons::setGlyph(style, IconKind::file, ui::KindIcon::Text{"ab"});
    EXPECT_EQ(style.icons.at(IconKind::file).glyph, (ui::KindIcon::Glyph{ui::KindIcon::Text{"ab"}}));
    // Unlike picking the built-in symbol, a reset drops the colour as well, and so the whole
    // entry.
    icons::reset(style, IconKind::script);
    EXPECT_FALSE(style.icons.contains(IconKind::script));
}

TEST(Fonts, DottedNamesAreHiddenAndPitchSplitsTheRest) {
    // Pitch has three answers: fixed, not fixed, and unknown. Unknown counts as not fixed, so Gone
    // lands in the other list, and the dotted name is dropped even though it is fixed. Both lists
    // keep the order of the input.
    const std::map<std::string, std::optional<bool>> pitch = {
        {"DejaVu Sans Mono", true}, {".Hidden Mono", true}, {"Noto Sans", false}, {"Gone", std::nullopt},
        {"Liberation Mono", true},
    };
    auto families = fonts::split({"DejaVu Sans Mono", ".Hidden Mono", "Noto Sans", "Gone", "Liberation Mono"},
                                 [&](const std::string& name) { return pitch.at(name); });
    EXPECT_EQ(families.monospaced, (std::vector<std::string>{"DejaVu Sans Mono", "Liberation Mono"}));
    EXPECT_EQ(families.other, (std::vector<std::string>{"Noto Sans", "Gone"}));
}

TEST(Fonts, InstalledFamiliesComeFromFontconfigOnce) {
    const auto& first = fonts::installed();
    // The same address twice shows that the second call returns the stored result instead of a new
    // one.
    EXPECT_EQ(&first, &fonts::installed());
    // The test machine has DejaVu: its mono family is fixed-pitch, its sans is not.
    auto has = [](const std::vector<std::string>& list, const char* name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    EXPECT_TRUE(has(first.monospaced, "DejaVu Sans Mono"));
    EXPECT_TRUE(has(first.other, "DejaVu Sans"));
    for (const auto& name : first.other) {
        EXPECT_FALSE(name.starts_with('.')) << name;
    }
}

TEST(Mock, ScaleAndCaption) {
    ui::PopupStyle style;
    // Width and height are far larger than needed, so the first layout comes out at full size and
    // the sums below are unscaled.
    mock::Inputs in{.typedWidth = 100, .lineHeight = 16, .rows = 14, .width = 2000, .maxHeight = 2000};
    auto layout = mock::layout(style, in);
    // Icons on at 13 points: names start 18 + 6 + 12 in.
    EXPECT_EQ(layout.textInset, 36);
    // 64 is the typed width less the text inset, 100 - 36, so the names in the popup start where
    // the typed text ends.
    EXPECT_EQ(layout.offset, 64);
    EXPECT_EQ(layout.popupWidth, 440);
    EXPECT_EQ(layout.width, 440 + 64 + 40);
    EXPECT_EQ(layout.height, style.panelSize(14).height + 16 + 4 + 40);
    EXPECT_EQ(layout.scale, 1);
    EXPECT_EQ(layout.caption, "");
    // One point too narrow: scaled, and 99.8 % rounds to 100.
    in.width = layout.width - 1;
    auto narrow = mock::layout(style, in);
    EXPECT_LT(narrow.scale, 1);
    // The caption depends on the scale being below 1, not on the rounded figure, so it can read
    // 100 % and still be right.
    EXPECT_EQ(narrow.caption, "Scaled to fit \u00B7 100 %");
    // The height term limits a tall popup even when the width allows more.
    in.width = 2000;
    // 30 points of the height are set aside before scaling: what remains is 0.4 of the layout's
    // height, and that is the scale expected.
    in.maxHeight = 30 + layout.height * 0.4;
    EXPECT_DOUBLE_EQ(mock::layout(style, in).scale, 0.4);
    EXPECT_EQ(mock::layout(style, in).caption, "Scaled to fit \u00B7 40 %");
    // Icons off: the popup moves right by the icon's room.
    style.showIcons = false;
    in.maxHeight = 2000;
    // 24 is 18 + 6, the part of the text inset that the icons took up.
    EXPECT_EQ(mock::layout(style, in).offset - layout.offset, 24);
    // No rows: still sized from the popup for none.
    in.rows = 0;
    EXPECT_EQ(mock::layout(style, in).popupHeight, style.panelSize(0).height);
}

TEST(Mock, ColoursComeFromTheTerminalOrTheDefaultLook) {
    using quillfen::color::RGBA;
    using ui::ColorChoice;
    using ui::SystemColor;
    const RGBA paper{0.1, 0.2, 0.3, 1}, ink{0.9, 0.8, 0.7, 1}, caret{1, 0, 0.5, 1};
    const RGBA sky{0.45, 0.78, 0.98, 1};
    // Black everywhere except at 2 and 4, so reading a wrong index shows up as black.
    std::vector<RGBA> sixteen(16, RGBA{0, 0, 0, 1});
    sixteen[2] = RGBA{0, 1, 0, 1};
    sixteen[4] = RGBA{0, 0, 1, 1};
    // Gives the terminal just the first few of the sixteen colours: 3 include index 2 but not 4,
    // and 2 include neither.
    auto terminal = [&](std::size_t ansi, bool dark) {
        return quillfen::terminallook::TerminalColors{.background = paper,
                                                      .foreground = ink,
                                                      .cursor = caret,
                                                      .ansi = std::vector<RGBA>(sixteen.begin(), sixteen.begin() + ansi),
                                                      .isDark = dark};
    };
    struct Case {
        const char* name;
        std::optional<quillfen::terminallook::TerminalColors> terminal;
        bool desktopDark;
        mock::Colors expected;
    };
    // Each missing colour falls back on its own. Index 4 becomes sky on a dark terminal and the
    // system blue on a light one, and index 2 becomes the system green. With three colours, index
    // 2 is still the terminal's while index 4 falls back.
    const Case cases[] = {
        {"default light", std::nullopt, false,
         {false, ColorChoice::of(RGBA{0.99, 0.99, 0.995, 1}), ColorChoice::of(SystemColor::blue),
          ColorChoice::of(SystemColor::green), ColorChoice::of(RGBA{0, 0, 0, 1}), ColorChoice::of(RGBA{0, 0, 0, 1})}},
        {"default dark", std::nullopt, true,
         {true, ColorChoice::of(RGBA{0.08, 0.08, 0.10, 1}), ColorChoice::of(sky), ColorChoice::of(SystemColor::green),
          ColorChoice::of(RGBA{1, 1, 1, 1}), ColorChoice::of(RGBA{1, 1, 1, 1})}},
        // A light terminal on a dark desktop: the terminal decides.
        {"sixteen colours", terminal(16, false), true,
         {false, ColorChoice::of(paper), ColorChoice::of(sixteen[4]), ColorChoice::of(sixteen[2]), ColorChoice::of(ink),
          ColorChoice::of(caret)}},
        {"three colours, dark", terminal(3, true), false,
         {true, ColorChoice::of(paper), ColorChoice::of(sky), ColorChoice::of(sixteen[2]), ColorChoice::of(ink),
          ColorChoice::of(caret)}},
        {"two colours, light", terminal(2, false), false,
         {false, ColorChoice::of(paper), ColorChoice::of(SystemColor::blue), ColorChoice::of(SystemColor::green),
          ColorChoice::of(ink), ColorChoice::of(caret)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mock::colors(c.terminal, c.desktopDark), c.expected) << c.name;
    }
}
