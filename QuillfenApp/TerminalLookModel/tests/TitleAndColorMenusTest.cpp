/*
 * Runs the title menus and the colour menus over a look from the fixture and checks what each edit
 * leaves in it. The menus hold no copy of the state: one built before a change reports the new
 * state afterwards, so a test can edit through one menu and read through another. Title blocks
 * replace the whole design before they edit it, while the colour blocks share one look and the
 * second starts with what the first switched on. Two tests also call settle() and then load the
 * saved title or scheme from the fixture's home to compare it with the look.
 */
#include "QuillfenApp/TerminalLookModel/ColorMenus.hpp"
#include "QuillfenApp/TerminalLookModel/TabTitleMenus.hpp"

#include <gmock/gmock.h>

#include "LookFixture.hpp"
#include "QuillfenShellScripts/TabTitleStore.hpp"

using namespace quillfen;
using namespace quillfen::terminallook;
using shell::TabTitleDesign;
using TKind = TabTitleDesign::Kind;
using TRow = TitlePartMenu::Row;
using colors::SyntaxColor;
using colors::SyntaxRole;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

class TitleMenuTest : public fixture::LookTest {
protected:
    // Replaces the whole design, so no part or separator from an earlier block carries over. Kinds
    // left out of parts are still added by the design, hidden at the end, so ids() can return more
    // entries than were passed in.
    void useTitle(bool on, std::vector<TitlePart> parts, std::string separator = " | ") {
        look->setTitle(TabTitleDesign(on, std::move(separator), 0, std::move(parts)));
    }
    // Gives the ids in stored order with hidden parts included, which lets a test see where a move
    // put a part relative to ones that do not show.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& part : look->title().parts) {
            out.push_back(part.id);
        }
        return out;
    }
};

class ColorMenuTest : public fixture::LookTest {};

// Keeps only the titles, so one matcher can check the order and the number of choices; values and
// asides are checked by index.
std::vector<std::string> choiceTitles(const std::vector<kit::Choice<std::string>>& choices) {
    std::vector<std::string> out;
    for (const auto& choice : choices) {
        out.push_back(choice.title);
    }
    return out;
}

} // namespace

TEST_F(TitleMenuTest, HeaderRowsAndMoves) {
    {
        // header rows and the off title
        useTitle(false, {TitlePart(std::nullopt, TKind::folder, true), TitlePart(std::nullopt, TKind::command, true),
                         TitlePart("text-1", TKind::text, true, "", "hi")});
        // A part built without an id is found under the name of its kind, here "folder", while a
        // text part needs an id of its own because there can be several.
        TitlePartMenu folder(*look, "folder");
        EXPECT_EQ(folder.header().title, "Folder");
        EXPECT_EQ(folder.header().subtitle, "The tab title is off: no part shows.");
        EXPECT_EQ(folder.header().switchTitle, "Show Folder");
        // The setTitle row is there only while the title is off: six rows here, five once it is
        // on.
        EXPECT_THAT(folder.rows(), ElementsAre(TRow::header, TRow::divider, TRow::setTitle, TRow::where, TRow::icon,
                                               TRow::folders));
        // The same menu object is asked again after the switch, which proves that header() and
        // rows() read the look at each call.
        folder.titleOn().set(true);
        EXPECT_TRUE(look->title().isOn);
        EXPECT_EQ(folder.header().subtitle, "Where you are");
        EXPECT_THAT(folder.rows(), ElementsAre(TRow::header, TRow::divider, TRow::where, TRow::icon, TRow::folders));
        // The rows after the icon depend on the kind: folders for a folder, a note for a command,
        // remove for a text, which also gets a text row near the top.
        EXPECT_THAT(TitlePartMenu(*look, "command").rows(),
                    ElementsAre(TRow::header, TRow::divider, TRow::where, TRow::icon, TRow::commandNote));
        EXPECT_EQ(TitlePartMenu(*look, "command").header().subtitle, "While a command runs (zsh)");
        EXPECT_THAT(TitlePartMenu(*look, "text-1").rows(),
                    ElementsAre(TRow::header, TRow::divider, TRow::text, TRow::where, TRow::icon, TRow::remove));
        EXPECT_EQ(TitlePartMenu(*look, "text-1").header().subtitle, "Words of your own");
        // An id that matches no part gives an empty row list, so a menu can outlive its part.
        EXPECT_TRUE(TitlePartMenu(*look, "gone").rows().empty());

        const std::vector<std::pair<TKind, std::string>> labels{{TKind::folder, "Folder"},    {TKind::gitBranch, "Git branch"},
                                                                {TKind::command, "Command"},  {TKind::user, "User name"},
                                                                {TKind::host, "Computer name"}, {TKind::text, "Text"}};
        for (const auto& [kind, name] : labels) {
            EXPECT_EQ(label(kind), name);
        }
    }
    {
        // moving skips hidden parts and disables at the ends
        useTitle(true, {TitlePart(std::nullopt, TKind::folder, true), TitlePart(std::nullopt, TKind::user, false),
                        TitlePart(std::nullopt, TKind::host, true), TitlePart(std::nullopt, TKind::command, true)});
        // Folder is the first shown part and command the last, so each has one direction disabled.
        // The gitBranch part that the design adds after command is hidden and does not count as a
        // place to move to.
        EXPECT_FALSE(TitlePartMenu(*look, "folder").moveButton(true).enabled);
        EXPECT_EQ(TitlePartMenu(*look, "folder").moveButton(true).opacity, 0.35);
        EXPECT_TRUE(TitlePartMenu(*look, "folder").moveButton(false).enabled);
        EXPECT_FALSE(TitlePartMenu(*look, "command").moveButton(false).enabled);
        // A hidden part cannot move either way, even though user has neighbours on both sides.
        EXPECT_FALSE(TitlePartMenu(*look, "user").moveButton(true).enabled);
        EXPECT_FALSE(TitlePartMenu(*look, "user").moveButton(false).enabled);
        EXPECT_EQ(TitlePartMenu(*look, "host").moveButton(true).accessibleLabel, "Move Computer name earlier");
        // The nearest shown part before host (index 2) is folder (index 0), as user between them
        // is hidden. Host and folder trade places and user keeps index 1, giving host, user,
        // folder, command.
        TitlePartMenu(*look, "host").move(true);
        // The design keeps every kind: the one not given stands hidden at the end.
        EXPECT_THAT(ids(), ElementsAre("host", "user", "folder", "command", "gitBranch"));
        TitlePartMenu(*look, "host").move(true);
        EXPECT_THAT(ids(), ElementsAre("host", "user", "folder", "command", "gitBranch")) << "the first shown part stays";
    }
}

TEST_F(TitleMenuTest, SeparatorTextAndIcons) {
    {
        // separator presets and your own
        EXPECT_THAT(choiceTitles(separatorChoices(" | ")), ElementsAre("Dash", "Dot", "Bar", "Slash", "Spaces"));
        EXPECT_EQ(separatorChoices(" | ")[0].value, " \u2014 ");
        // The aside is the bare mark without the spaces around it; the Spaces preset has no mark
        // to show and so has no aside.
        EXPECT_EQ(separatorChoices(" | ")[0].aside, "\u2014");
        EXPECT_EQ(separatorChoices(" | ")[1].value, " \u00B7 ");
        EXPECT_EQ(separatorChoices(" | ")[4].value, "  ");
        EXPECT_EQ(separatorChoices(" | ")[4].aside, std::nullopt);
        EXPECT_THAT(choiceTitles(separatorChoices("")), ElementsAre("Dash", "Dot", "Bar", "Slash", "Spaces", "Your own"));

        useTitle(true, {TitlePart(std::nullopt, TKind::folder, true)});
        TitleBarMenu menu(*look);
        // "::" equals no preset, so it is added as a sixth choice after the five. Choosing a
        // preset later drops that entry again, because the list is worked out from the current
        // separator.
        menu.separatorText().set("::");
        EXPECT_EQ(look->title().separator, "::");
        const auto own = menu.separatorChoices();
        ASSERT_EQ(own.size(), 6u);
        EXPECT_EQ(own.back().title, "Your own");
        EXPECT_EQ(own.back().value, "::");
        menu.chooseSeparator(" \u2014 ");
        EXPECT_EQ(menu.separatorText().get(), " \u2014 ");
        EXPECT_EQ(menu.separatorChoices().size(), 5u);
        // The tab is dropped before the length is cut to 40. The 53 characters become 52, and "ab"
        // plus 38 dashes remain; cutting first would have left only 37 dashes.
        menu.separatorText().set("a\tb" + std::string(50, '-'));
        EXPECT_EQ(look->title().separator, "ab" + std::string(38, '-'));
    }
    {
        // text icon folders and remove
        useTitle(true, {TitlePart(std::nullopt, TKind::folder, true), TitlePart("text-1", TKind::text, true, "", "hi")});
        TitlePartMenu text(*look, "text-1");
        // A part's text has the same limit as the separator: 45 characters are cut to 40. Line
        // breaks and tabs are removed, not turned into spaces, so "a\nb\tc" reads "abc".
        text.text().set(std::string(45, 'z'));
        EXPECT_EQ(look->title().parts[1].text, std::string(40, 'z'));
        text.text().set("a\nb\tc");
        EXPECT_EQ(text.text().get(), "abc");

        EXPECT_EQ(text.iconLabel(), "None");
        EXPECT_FALSE(text.showsClearIcon());
        text.icon().set("\u2605");
        EXPECT_EQ(text.iconLabel(), "\u2605");
        EXPECT_TRUE(text.showsClearIcon());
        text.clearIcon();
        EXPECT_EQ(look->title().parts[1].icon, "");

        // The count arrives as a double but is stored whole: 2.5 becomes 2, not 3, and 99 is held
        // at the upper limit of 20.
        TitlePartMenu(*look, "folder").setFolders(2.5);
        EXPECT_EQ(look->title().folders, 2);
        TitlePartMenu(*look, "folder").setFolders(99);
        EXPECT_EQ(look->title().folders, 20);

        // The part's own menu is opened first, because removing the part must also close it;
        // otherwise open() would name a part that no longer exists.
        look->setOpen(Target::titlePart("text-1", Anchor::title()));
        const auto before = ids();
        text.remove();
        EXPECT_EQ(look->open(), std::nullopt);
        auto expected = before;
        std::erase(expected, "text-1");
        EXPECT_EQ(ids(), expected);
        // Guards the comparison above: if "text-1" had been missing from the start, erase would do
        // nothing and both lists would match without any removal.
        EXPECT_EQ(before.size(), expected.size() + 1);
    }
}

TEST_F(TitleMenuTest, AddTextOpensTheNewPartAndTheSaveWritesTheTitle) {
    useTitle(true, {TitlePart(std::nullopt, TKind::folder, true)});
    TitleBarMenu menu(*look);
    // Each call returns the id of the new part, numbered upwards, and opens that part's menu, so
    // after two calls only text-2 is open.
    const std::string first = menu.addText();
    const std::string second = menu.addText();
    EXPECT_EQ(first, "text-1");
    EXPECT_EQ(second, "text-2");
    EXPECT_EQ(look->open(), Target::titlePart("text-2", Anchor::title()));
    EXPECT_EQ(TitlePartMenu(*look, first).text().get(), "text");
    EXPECT_EQ(TitlePartMenu(*look, second).text().get(), "text");

    // With the title off there is no part in the tab title to open the menu from, so the next
    // addText() anchors it to the list instead.
    menu.isOn().set(false);
    EXPECT_TRUE(menu.showsOffNote());
    EXPECT_EQ(menu.addText(), "text-3");
    EXPECT_EQ(look->open(), Target::titlePart("text-3", Anchor::list())) << "off: opened among the chips";
    menu.isOn().set(true);
    EXPECT_FALSE(menu.showsOffNote());

    // The save has to finish before the file is read. The assertion ends the test if settle()
    // fails, so the comparison below never runs against an unfinished save.
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(look->titleError(), std::nullopt);
    EXPECT_EQ(shell::TabTitleStore(home.paths()).load(), look->title()) << "the store wrote what the menus made";
}

TEST_F(ColorMenuTest, HeadersNotesAndWells) {
    {
        // headers and notes follow the colour switch
        CommandMenu command{*look};
        ListsMenu lists{*look};
        WindowMenu window{*look};
        // The command and list switches depend on the window's colour switch, so they start
        // disabled. The window's own header stays enabled, as it is the one that turns the colours
        // on.
        EXPECT_TRUE(command.header().disabled);
        EXPECT_TRUE(lists.header().disabled);
        EXPECT_FALSE(window.header().disabled);
        EXPECT_EQ(command.note(), "Needs \u201CUse these colors in my terminals\u201D, under Colors below.");
        EXPECT_EQ(lists.note(), command.note());
        EXPECT_EQ(window.note(), "Off: your terminals keep their own colors until this is on.");
        EXPECT_TRUE(command.rowsDisabled());
        EXPECT_EQ(command.header().switchCaption, "Color it");
        EXPECT_EQ(lists.header().switchTitle, "Color file lists");

        window.use().set(true);
        EXPECT_FALSE(command.header().disabled);
        EXPECT_FALSE(lists.header().disabled);
        EXPECT_EQ(command.note(), std::nullopt);
        EXPECT_EQ(window.note(), std::nullopt);
        // Turning the colours on only unlocks the command menu; its rows appear once its own
        // switch is on too.
        EXPECT_FALSE(command.showsRows());
        command.colorIt().set(true);
        EXPECT_TRUE(command.showsRows());
        lists.colorThem().set(true);
        EXPECT_TRUE(look->listColors());
        EXPECT_EQ(look->colorError(), std::nullopt);
    }
    {
        // window wells
        look->editColors([](colors::ColorScheme& scheme) {
            scheme.cursor.reset();
            scheme.selectionBackground.reset();
        });
        auto wells = windowWells(look->colors());
        ASSERT_EQ(wells.size(), 4u);
        EXPECT_EQ(wells[0].caption, "Background");
        EXPECT_EQ(wells[1].caption, "Text");
        EXPECT_EQ(wells[2].shown, color::toRGBA(look->colors().foreground));
        EXPECT_EQ(wells[2].caption, "Cursor: own");
        EXPECT_FALSE(wells[2].captionClears);
        EXPECT_EQ(wells[3].shown, color::toRGBA(look->colors().ansi[8]));
        EXPECT_EQ(wells[3].caption, "Selection: own");

        // Red 1.2 is clamped to 1 and gives 255, green is 0.5 * 255 = 127.5 and rounds to 128,
        // blue is 63.75 and rounds to 64.
        setWellColor(*look, Well::cursor, RGBA{1.2, 0.5, 0.25, 1});
        EXPECT_EQ(look->colors().cursor, (RGB{255, 128, 64})) << "clamped, halves rounded away from zero";
        // The list is a snapshot of the colours passed in, so it must be built again after an
        // edit.
        wells = windowWells(look->colors());
        EXPECT_EQ(wells[2].caption, "Cursor \u2715");
        EXPECT_TRUE(wells[2].captionClears);
        EXPECT_EQ(wells[2].clearHelp, "Back to the terminal's own");
        clearWell(*look, Well::cursor);
        EXPECT_EQ(look->colors().cursor, std::nullopt);
        setWellColor(*look, Well::background, RGBA{0, 0, 0, 1});
        EXPECT_EQ(look->colors().background, (RGB{0, 0, 0}));
    }
}

TEST_F(ColorMenuTest, SyntaxRowsReadTheSchemeThenTheDefaults) {
    // With no entries of its own the scheme leaves each row to the defaults. Command has a default
    // colour and so no standard choice, while option has none and offers "As it is".
    look->editColors([](colors::ColorScheme& scheme) { scheme.syntax.clear(); });
    auto rows = syntaxRows(look->colors());
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].title, "Commands");
    EXPECT_EQ(rows[0].shown, SyntaxColor::ansi(2)) << "from the default table";
    EXPECT_EQ(rows[0].standardTitle, std::nullopt);
    EXPECT_EQ(rows[4].role, SyntaxRole::option);
    EXPECT_EQ(rows[4].shown, std::nullopt);
    EXPECT_EQ(rows[4].standardTitle, "As it is");
    EXPECT_EQ(rows[8].role, SyntaxRole::operator_);
    EXPECT_EQ(rows[8].standardTitle, "As it is");

    setSyntaxColor(*look, SyntaxRole::option, SyntaxColor::rgb(RGB{1, 2, 3}));
    setSyntaxColor(*look, SyntaxRole::command, SyntaxColor::ansi(2));
    rows = syntaxRows(look->colors());
    EXPECT_EQ(rows[4].shown, SyntaxColor::rgb(RGB{1, 2, 3}));
    EXPECT_TRUE(look->colors().syntax.contains(SyntaxRole::command)) << "the default's own colour is stored";
    // No colour means that the entry is erased, not stored as empty, so the row goes back to its
    // default.
    setSyntaxColor(*look, SyntaxRole::option, std::nullopt);
    EXPECT_FALSE(look->colors().syntax.contains(SyntaxRole::option));
    // Read before settle(), which lets the waiting save finish.
    EXPECT_TRUE(look->colorSavePending());
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(look->colorError(), std::nullopt);
    // Edited colours are saved under the custom scheme's id, so that is the one to load.
    EXPECT_EQ(colors::ColorStore(home.paths()).load(std::string(colors::ColorStore::customSchemeID)).syntax,
              look->colors().syntax);
}

