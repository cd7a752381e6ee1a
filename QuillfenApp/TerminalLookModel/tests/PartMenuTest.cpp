/*
 * Drives the part menu, the symbol menu and the symbol picker against a look model on a temporary
 * home, checking what they show and what their setters leave in the design. A menu is built from
 * the model, a part menu also from a part id, and reads the design when asked, so a test can edit
 * and then query the same menu again. Edits are visible in the model at once; the test that reads
 * files back calls settle() first to let the delayed save run.
 */
#include "QuillfenApp/TerminalLookModel/PromptDesignCard.hpp"
#include "QuillfenApp/TerminalLookModel/PromptPartMenu.hpp"
#include "QuillfenApp/TerminalLookModel/PromptSymbolPicker.hpp"

#include <gmock/gmock.h>

#include "LookFixture.hpp"

using namespace quillfen;
using namespace quillfen::terminallook;
using prompt::PromptDesign;
using prompt::ThemeColor;
using Kind = Block::Kind;
using Row = PartMenu::Row;
using Option = PartMenu::Option;
using ::testing::ElementsAre;
using ::testing::StartsWith;
namespace fs = std::filesystem;

namespace {

// Lets a test replace the design's blocks, so that order, lines and neighbours come from the test
// and not from the default design.
class PartMenuTest : public fixture::LookTest {
protected:
    // A design of the given blocks only, all on line 1 unless placed.
    void useBlocks(std::vector<Block> blocks, int lines = 1) {
        // The lambda borrows the parameters and moves the blocks out, so it relies on editDesign
        // running it once and before returning.
        look->editDesign([&](PromptDesign& design) {
            design.blocks = std::move(blocks);
            design.lines = lines;
        });
    }
};

// Flattens each choice to its title and place id, as in "Left=line-1", so that one matcher checks
// order, wording and place together.
std::vector<std::string> titles(const std::vector<kit::Choice<Place>>& choices) {
    std::vector<std::string> out;
    for (const auto& choice : choices) {
        out.push_back(choice.title + "=" + placeID(choice.value));
    }
    return out;
}

// Leaves isRight at its default; parts for the right end are built by hand in the tests.
Block onLine(Kind kind, std::string id, int line, bool on = true) {
    Block block(kind, std::move(id));
    block.line = line;
    block.isOn = on;
    return block;
}

} // namespace

TEST_F(PartMenuTest, PositionChoicesAndTheShownPlace) {
    {
        // by line count
        EXPECT_THAT(titles(placeChoices(0)), ElementsAre("Left=line-1", "Right side=right"));
        EXPECT_THAT(titles(placeChoices(1)), ElementsAre("Left=line-1", "Right side=right"));
        EXPECT_THAT(titles(placeChoices(2)), ElementsAre("Line 1=line-1", "Line 2=line-2", "Right end of line 1=right"));
        EXPECT_THAT(titles(placeChoices(3)),
                    ElementsAre("Line 1=line-1", "Line 2=line-2", "Line 3=line-3", "Right end of line 1=right"));
        // Seven lines are held to three, just as zero lines gave the choices of one line above.
        EXPECT_THAT(titles(placeChoices(7)),
                    ElementsAre("Line 1=line-1", "Line 2=line-2", "Line 3=line-3", "Right end of line 1=right"));
    }
    {
        // the shown place is clamped into the design's lines
        Block right(Kind::host, "host");
        right.isRight = true;
        // The line is valid in this two-line design, yet the part shows at the right end: isRight
        // outranks the line.
        right.line = 2;
        useBlocks({onLine(Kind::user, "three", 3), onLine(Kind::folder, "zero", 0), right}, 2);
        EXPECT_EQ(PartMenu(*look, "three").shownPlace(), Place::onLine(2));
        EXPECT_EQ(PartMenu(*look, "zero").shownPlace(), Place::onLine(1));
        EXPECT_EQ(PartMenu(*look, "host").shownPlace(), Place::rightEnd());
        look->editDesign([](PromptDesign& design) { design.lines = 0; });
        EXPECT_EQ(PartMenu(*look, "three").shownPlace(), Place::onLine(1));

        PartMenu menu(*look, "host");
        menu.choosePlace(Place::onLine(5));
        EXPECT_EQ(look->design().block("host")->line, 3);
        EXPECT_FALSE(look->design().block("host")->isRight);
        menu.choosePlace(Place::rightEnd());
        EXPECT_TRUE(look->design().block("host")->isRight);
        EXPECT_EQ(look->design().block("host")->line, 3) << "the right end keeps the line";
    }
}

TEST_F(PartMenuTest, RowsHeaderAndColourControls) {
    {
        // rows follow the kind and the look
        useBlocks({Block(Kind::text, "text-1"), Block(Kind::folder), Block(Kind::gitBranch)});
        // The text part has rows for its text and for removal but none for options; the folder
        // below has it the other way round.
        EXPECT_THAT(PartMenu(*look, "text-1").rows(), ElementsAre(Row::header, Row::divider, Row::text, Row::where,
                                                                  Row::color, Row::style, Row::words, Row::ends,
                                                                  Row::remove));
        EXPECT_THAT(PartMenu(*look, "folder").rows(), ElementsAre(Row::header, Row::divider, Row::where, Row::color,
                                                                  Row::style, Row::words, Row::ends, Row::options));
        look->editDesign([](PromptDesign& design) { design.look = PromptDesign::Look::blocks; });
        // In the blocks look the single colour row gives way to background and text colour, and
        // the words row goes. There is no options row because options() is empty for a git branch.
        EXPECT_THAT(PartMenu(*look, "gitBranch").rows(),
                    ElementsAre(Row::header, Row::divider, Row::where, Row::background, Row::textColor, Row::style,
                                Row::ends));
        // A menu may be asked about a part that is no longer in the design. The failed lookup has
        // to end in an empty list here, and in an empty block() further down.
        EXPECT_TRUE(PartMenu(*look, "gone").rows().empty()) << "a removed part draws nothing";
        EXPECT_EQ(PartMenu::text(Row::words),
                  (PartMenu::RowText{"Words around it", "In the terminal's text color, like \u201Con\u201D before a branch."}));
        EXPECT_EQ(PartMenu::text(Row::remove).title, "Remove this text");
        // One option can be worded by kind: for the user it mentions root as well, for the host
        // only SSH.
        EXPECT_EQ(PartMenu::text(Option::onlyRemote, Kind::user).title, "Only over SSH or as root");
        EXPECT_EQ(PartMenu::text(Option::onlyRemote, Kind::host).title, "Only over SSH");
        EXPECT_EQ(PartMenu::text(Option::folders, Kind::folder).subtitle, "The last ones of the path; 0 shows all of it.");
        EXPECT_EQ(PartMenu(*look, "gone").block(), std::nullopt);

        struct Case {
            Kind kind;
            std::vector<Option> options;
        };
        // Kinds without options are listed too, so an option that turned up on one of them would
        // fail the test.
        for (const auto& c : std::vector<Case>{{Kind::user, {Option::onlyRemote}},
                                               {Kind::host, {Option::onlyRemote}},
                                               {Kind::folder, {Option::folders, Option::fromRepository}},
                                               {Kind::language, {Option::icons, Option::languages}},
                                               {Kind::duration, {Option::durationFrom}},
                                               {Kind::time, {Option::clock, Option::clockSeconds}},
                                               {Kind::gitBranch, {}}, {Kind::gitState, {}}, {Kind::gitStatus, {}},
                                               {Kind::venv, {}}, {Kind::status, {}}, {Kind::jobs, {}}, {Kind::text, {}}}) {
            EXPECT_EQ(PartMenu::options(c.kind), c.options) << label(c.kind);
        }
    }
    {
        // header and colour controls
        useBlocks({Block(Kind::gitBranch, "branch"), Block(Kind::text, "text-1")});
        // The id is "branch" and the kind is gitBranch; title and subtitle come from the kind's
        // label and help.
        const auto header = PartMenu(*look, "branch").header();
        EXPECT_EQ(header.title, "Git branch");
        EXPECT_EQ(header.subtitle, "In a git repository");
        EXPECT_EQ(header.switchCaption, "Show");
        EXPECT_EQ(header.switchTitle, "Show Git branch");
        EXPECT_EQ(PartMenu(*look, "text-1").header().subtitle, "") << "no second line under a text part";

        // Both colours are cleared so that the controls below have to show their fallbacks.
        look->editDesign([](PromptDesign& design) {
            design.modifyBlock("branch", [](Block& block) {
                block.color.reset();
                block.textColor.reset();
            });
        });
        PartMenu menu(*look, "branch");
        const auto color = menu.colorControl(PartMenu::Paint::color);
        EXPECT_EQ(color.title, "Color");
        EXPECT_EQ(color.standardTitle, "Terminal's text color");
        EXPECT_EQ(color.shown, std::nullopt);
        // The same unset colour reads differently by paint. As plain colour it shows none and
        // offers a standard choice; as background it shows indexed 4 and offers none. The text on
        // that background falls back to indexed 0.
        EXPECT_EQ(menu.colorControl(PartMenu::Paint::background).shown, ThemeColor::indexed(4));
        EXPECT_EQ(menu.colorControl(PartMenu::Paint::background).standardTitle, std::nullopt);
        EXPECT_EQ(menu.colorControl(PartMenu::Paint::textColor).shown, ThemeColor::indexed(0));

        menu.setColor(PartMenu::Paint::textColor, ThemeColor::named("red"));
        // Background and plain colour read the same stored field, so setting the colour here
        // changes what the background control shows next, while the text colour keeps its red.
        menu.setColor(PartMenu::Paint::color, ThemeColor::rgb("#102030"));
        EXPECT_EQ(look->design().block("branch")->textColor, ThemeColor::named("red"));
        EXPECT_EQ(menu.colorControl(PartMenu::Paint::background).shown, ThemeColor::rgb("#102030"));
        menu.setColor(PartMenu::Paint::color, std::nullopt);
        EXPECT_EQ(look->design().block("branch")->color, std::nullopt) << "the standard choice stores no colour";
    }
}

TEST_F(PartMenuTest, MoveRulesSkipHiddenPartsAndOtherPlaces) {
    Block right(Kind::host, "right");
    right.isRight = true;
    useBlocks({onLine(Kind::user, "a", 1), onLine(Kind::folder, "hidden", 1, false), onLine(Kind::gitBranch, "other", 2),
               right, onLine(Kind::time, "b", 1)},
              2);
    PartMenu a(*look, "a");
    PartMenu b(*look, "b");
    // Nothing shown comes before "a" on its line, so earlier is off. Later is on because "b"
    // counts as its neighbour despite the three blocks in between.
    EXPECT_FALSE(a.moveButton(true).enabled);
    EXPECT_EQ(a.moveButton(true).opacity, 0.35);
    EXPECT_EQ(a.moveButton(true).symbol, "arrow.left");
    EXPECT_EQ(a.moveButton(true).help, "Show it earlier");
    EXPECT_EQ(a.moveButton(true).accessibleLabel, "Move User name earlier");
    EXPECT_TRUE(a.moveButton(false).enabled);
    EXPECT_EQ(a.moveButton(false).opacity, 1.0);
    EXPECT_EQ(a.moveButton(false).accessibleLabel, "Move User name later");
    EXPECT_FALSE(b.moveButton(false).enabled);
    // A hidden part can move neither way, although shown parts of its line lie on both sides of
    // it.
    EXPECT_FALSE(PartMenu(*look, "hidden").moveButton(true).enabled);
    EXPECT_FALSE(PartMenu(*look, "hidden").moveButton(false).enabled);
    // The right end is a place of its own. This part is alone there, so the shown parts ahead of
    // it in the list do not count.
    EXPECT_FALSE(PartMenu(*look, "right").moveButton(true).enabled);

    // The move exchanges two list slots and leaves the rest where they are: a, hidden, other,
    // right, b becomes b, hidden, other, right, a. Inserting "b" ahead of "a" would have shifted
    // the parts in between.
    b.move(true);
    std::vector<std::string> ids;
    for (const auto& block : look->design().blocks) {
        ids.push_back(block.id);
    }
    EXPECT_THAT(ids, ElementsAre("b", "hidden", "other", "right", "a"))
        << "only the two shown parts of line 1 swap";
    const auto before = look->design();
    // move() keeps the button's rules itself, so a call in a direction whose button is disabled
    // leaves the design as it was.
    PartMenu(*look, "hidden").move(true);
    PartMenu(*look, "b").move(true);
    EXPECT_EQ(look->design(), before) << "a hidden part and a first part do not move";
}

TEST_F(PartMenuTest, NumbersAndLanguageToggles) {
    {
        // numbers keep their range and drop the fraction
        PartMenu menu(*look, "folder");
        struct Case {
            double typed;
            int folders;
        };
        // Fractions are cut, not rounded, so 7.9 gives 7; the range is 0 to 20, so 25 gives 20 and
        // -3 gives 0. The row with 2.5 has to stay last, because the check after the loop expects
        // its 2 to be still there.
        for (const auto& c : std::vector<Case>{{7.9, 7}, {25, 20}, {-3, 0}, {0, 0}, {2.5, 2}}) {
            menu.setFolders(c.typed);
            EXPECT_EQ(look->design().folders, c.folders) << c.typed;
        }
        // Every ordered comparison with NaN is false, so a clamp lets it through, and converting
        // it to an integer is undefined. The setter has to leave the earlier value alone instead.
        menu.setFolders(std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ(look->design().folders, 2);
        // The menu was opened for the folder, yet this setter and the clock setters below work
        // through it, because they write fields of the design and not of a block. Here 4000.7 is
        // held to 3600.
        menu.setDurationFrom(4000.7);
        EXPECT_EQ(look->design().durationFrom, 3600);
        menu.setDurationFrom(12.9);
        EXPECT_EQ(look->design().durationFrom, 12);
        menu.setClock(PromptDesign::Clock::h12);
        menu.setClockSeconds(false);
        menu.setFromRepository(false);
        EXPECT_EQ(look->design().clock, PromptDesign::Clock::h12);
        EXPECT_FALSE(look->design().clockSeconds);
        EXPECT_FALSE(look->design().fromRepository);
    }
    {
        // language toggles
        useBlocks({Block(Kind::language, "lang")});
        PartMenu menu(*look, "lang");
        menu.setLanguageShown(PromptDesign::Language::rust, false);
        menu.setLanguageShown(PromptDesign::Language::node, false);
        // Rust was hidden first, yet node leads the stored list, so the list does not follow the
        // order of the calls.
        EXPECT_EQ(look->design().block("lang")->hiddenLanguages,
                  (std::vector<PromptDesign::Language>{PromptDesign::Language::node, PromptDesign::Language::rust}));
        menu.icons().set(PromptDesign::Icons::nerd);
        // Nerd icons need the setting and a font name together. Without a font the toggles keep
        // their names and states and have empty icons.
        const auto withoutFont = menu.languageToggles(std::nullopt);
        // Ends the test on a wrong size, since the entries 0 to 9 are read by index next.
        ASSERT_EQ(withoutFont.size(), 10u);
        EXPECT_EQ(withoutFont[0].name, "Node.js");
        EXPECT_EQ(withoutFont[9].name, "Bun");
        EXPECT_FALSE(withoutFont[0].shown);
        EXPECT_EQ(withoutFont[0].opacity, 0.5);
        EXPECT_TRUE(withoutFont[1].shown);
        EXPECT_EQ(withoutFont[1].opacity, 1.0);
        for (const auto& toggle : withoutFont) {
            EXPECT_EQ(toggle.icon, "") << "no Nerd Font: names without icons";
        }
        const auto withFont = menu.languageToggles("Hack Nerd Font");
        EXPECT_EQ(withFont[1].icon, PromptDesign::icon(PromptDesign::Language::python, PromptDesign::Icons::nerd));
        EXPECT_FALSE(withFont[1].icon.empty());
        // The font alone is not enough either: with icons off, the same font name gives an empty
        // icon.
        menu.icons().set(PromptDesign::Icons::off);
        EXPECT_EQ(menu.languageToggles("Hack Nerd Font")[1].icon, "");
    }
}

TEST_F(PartMenuTest, RemoveClosesTheMenuThenRemovesOnlyThatTextPart) {
    std::string first;
    std::string second;
    // addTextBlock returns the new part's id, which the test keeps in order to remove one part and
    // look for the other.
    look->editDesign([&](PromptDesign& design) {
        first = design.addTextBlock("one");
        second = design.addTextBlock("two");
    });
    const Target target = Target::part(first, Anchor::prompt(0));
    look->setOpen(target);
    std::vector<std::optional<Target>> openWhenDesignChanged;
    // Notes which menu is open each time a design change is announced. The end state would be the
    // same whichever step came first, so the order can only be seen from inside the signal.
    const auto connection = look->changed.connect([&](look::TerminalLook::Field field) {
        if (field == look::TerminalLook::Field::design) {
            openWhenDesignChanged.push_back(look->open());
        }
    });
    PartMenu(*look, first).remove();
    // Disconnected before the second remove() below, so the list holds only what the first removal
    // announced. The slot also refers to a local vector, which goes away before the fixture's
    // model does.
    look->changed.disconnect(connection);
    EXPECT_EQ(look->open(), std::nullopt);
    // Removal must be announced as one design change; the assert also guards the index on the next
    // line.
    ASSERT_EQ(openWhenDesignChanged.size(), 1u);
    EXPECT_EQ(openWhenDesignChanged[0], std::nullopt) << "closed before the part went";
    EXPECT_EQ(look->design().block(first), nullptr);
    EXPECT_NE(look->design().block(second), nullptr);
    const auto blocks = look->design().blocks.size();
    PartMenu(*look, "folder").remove();
    EXPECT_EQ(look->design().blocks.size(), blocks) << "only text parts are removed";
}

TEST_F(PartMenuTest, ADesignThatWouldNotCompileIsRefusedAndNothingWritten) {
    // A hundred parts of one's own make more segments than a theme may hold.
    PromptDesignCard card(*look);
    std::string last;
    for (int i = 0; i < 100; ++i) {
        last = card.addText();
    }
    // settle() waits for no save to be pending, and a refused save counts as finished, which is
    // why the error can be read straight away.
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_TRUE(look->promptError().has_value());
    // Matched only up to the bracket, so the test does not depend on which entry of the prompt is
    // named.
    EXPECT_THAT(*look->promptError(), StartsWith("Could not save the prompt: theme.prompt["));
    // The home started out fresh, so a save that got partway before the refusal would show as one
    // of these paths.
    EXPECT_FALSE(fs::exists(config() / "prompt-design.json"));
    EXPECT_FALSE(fs::exists(config() / "themes"));
    EXPECT_FALSE(fs::exists(config() / "theme.json"));
    EXPECT_NE(look->design().block(last), nullptr) << "the edit stays in the model";

    // Removed again through their menus, the next save goes through and clears the failure.
    for (int i = 1; i <= 100; ++i) {
        // Counts on addText having handed out the ids text-1 to text-100 in this design.
        PartMenu(*look, "text-" + std::to_string(i)).remove();
    }
    // One more edit, whose bracket shows that the file read back below holds the latest design.
    PartMenu(*look, "folder").words(PartMenu::Words::prefix).set("[");
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(look->promptError(), std::nullopt);
    const auto saved = PromptDesign::parse(qtest::readFile(config() / "prompt-design.json"));
    EXPECT_EQ(saved.block("folder")->prefix, "[");
    EXPECT_EQ(saved.block(last), nullptr);
}

TEST_F(PartMenuTest, SymbolMenuAndPicker) {
    {
        // symbol menu shows the symbol and its nerd note
        SymbolMenu menu(*look);
        EXPECT_EQ(menu.header().title, "Prompt symbol");
        EXPECT_EQ(menu.header().switchCaption, std::nullopt);
        PromptSymbolPicker::setSymbol(*look, "", std::nullopt);
        EXPECT_EQ(menu.tile().text, " ");
        EXPECT_EQ(menu.tile().accessibleLabel, "Symbol: ");
        EXPECT_EQ(menu.tile().widen, 0);
        PromptSymbolPicker::setSymbol(*look, "\u03BB\u203A", std::nullopt);
        EXPECT_EQ(menu.tile().widen, 6);
        // An e followed by a combining acute accent is two code points but one visible character.
        // The width must go by visible characters, so this adds 0 where the two characters above
        // add 6.
        PromptSymbolPicker::setSymbol(*look, "e\u0301", std::nullopt);
        EXPECT_EQ(menu.tile().widen, 0) << "one character of two code points";
        EXPECT_EQ(menu.nerdNote(), std::nullopt);

        PromptSymbolPicker::setSymbol(*look, "\U000F0142", std::nullopt);
        EXPECT_EQ(menu.nerdNote(), "Terminals without Nerd Font icons show \u276F instead.");
        PromptSymbolPicker::setSymbol(*look, "\U000F0142", "\u203A");
        EXPECT_EQ(menu.nerdNote(), "Terminals without Nerd Font icons show \u203A instead.");
        PromptSymbolPicker::setSymbol(*look, "\u276F", std::nullopt);
        EXPECT_EQ(menu.nerdNote(), std::nullopt);

        menu.color().set(std::nullopt);
        menu.errorColor().set(ThemeColor::indexed(9));
        // The same menu object shows the change in its tile, since it reads the design on each
        // call and holds no copy.
        menu.bold().set(false);
        EXPECT_EQ(look->design().symbol.color, std::nullopt);
        EXPECT_EQ(look->design().symbol.errorColor, ThemeColor::indexed(9));
        EXPECT_FALSE(menu.tile().bold);
        EXPECT_FALSE(menu.picking);
    }
    {
        // symbol picker modes and writes
        const std::vector<Glyph> symbols{{"\u276F", "chevron", std::nullopt}, {"\u03BB\u203A", "lambda", std::nullopt},
                                         {"\u203A", "angle", std::nullopt}};
        const std::vector<Glyph> nerd{{"\uE0B0", "powerline", "\u25B6"}, {"\U000F0142", "chevron", "\u276F"}};
        using Mode = PromptSymbolPicker::Mode;
        struct Case {
            std::string text;
            Mode mode;
        };
        // The list that holds the text decides the mode. A non-empty text found in neither, such
        // as U+1F680, starts in text mode.
        for (const auto& c : std::vector<Case>{{"\u276F", Mode::symbols},
                                               {"\uE0B0", Mode::nerd},
                                               {"\u03BB\u203A", Mode::symbols},
                                               {"\U0001F680", Mode::text},
                                               {"", Mode::symbols}}) {
            EXPECT_EQ(PromptSymbolPicker::initialMode(c.text, symbols, nerd), c.mode) << c.text;
            // The picker takes its first mode from the symbol in the design, so the text must be
            // stored before the picker is built.
            PromptSymbolPicker::setSymbol(*look, c.text, std::nullopt);
            EXPECT_EQ(PromptSymbolPicker(*look, symbols, nerd).mode(), c.mode) << c.text;
        }
        EXPECT_EQ(PromptSymbolPicker::rawValue(Mode::nerd), "Nerd Font");
        EXPECT_EQ(PromptSymbolPicker::modeNamed("Emoji or text"), Mode::text);
        // Modes are looked up by their full title, so a lower-case part of one finds nothing.
        EXPECT_EQ(PromptSymbolPicker::modeNamed("emoji"), std::nullopt);

        PromptSymbolPicker picker(*look, symbols, nerd);
        int changes = 0;
        picker.changed.connect([&] { ++changes; });
        picker.setQuery("arr");
        // Setting the same query again announces nothing, so the count stays at 1.
        picker.setQuery("arr");
        EXPECT_EQ(changes, 1);
        // A new mode also clears the query, but both are announced as one change: the count goes
        // from 1 to 2, not to 3.
        picker.setMode(Mode::nerd);
        EXPECT_EQ(picker.query(), "");
        EXPECT_EQ(picker.mode(), Mode::nerd);
        EXPECT_EQ(changes, 2);
        picker.pick(nerd[1]);
        EXPECT_EQ(look->design().symbol.text, "\U000F0142");
        EXPECT_EQ(look->design().symbol.standIn, "\u276F");
        EXPECT_TRUE(picker.isSelected(nerd[1]));
        picker.pick(symbols[2]);
        EXPECT_EQ(look->design().symbol.text, "\u203A");
        EXPECT_EQ(look->design().symbol.standIn, std::nullopt) << "a plain symbol clears the stand-in";
        // Kept to show that typing a new text leaves the symbol's other settings alone.
        const auto colorBefore = look->design().symbol.color;
        // Longer than the forty characters that cleanedBinding keeps, so a symbol typed through
        // that limit would come out short.
        const std::string longText(45, 'y');
        picker.type(longText);
        EXPECT_EQ(look->design().symbol.text, longText) << "typed text is kept whole";
        EXPECT_EQ(look->design().symbol.color, colorBefore);
        EXPECT_TRUE(picker.isSelected(longText));
        EXPECT_EQ(PromptSymbolPicker::nothingFound("zz"),
                  "Nothing named \u201Czz\u201D. Under Emoji or text, any text can be the symbol.");
    }
}

