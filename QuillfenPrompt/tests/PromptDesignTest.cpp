/*
 * Follows a prompt design from editing through its JSON form to the compiled theme. The model
 * tests change blocks, places and languages; the file tests parse JSON, compare error texts and
 * write designs back; the compiler tests look at segments, conditions and the parts map, which
 * leads from a segment's position to the id of its block. Bounds are applied at different stages,
 * some while reading and some only in compile, and the tests pin down which. The last test runs
 * many designs through the zsh and bash compilers and through the theme's own JSON.
 */
#include "QuillfenPrompt/PromptDesign.hpp"
#include "QuillfenPrompt/ThemeCompiler.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillfen::prompt {
namespace {

using Block = PromptDesign::Block;
using Kind = Block::Kind;
using Place = PromptDesign::Place;
using Language = PromptDesign::Language;
using ::testing::HasSubstr;

// Reduces blocks to their ids in order, so a test can compare order and presence without the other
// fields.
std::vector<std::string> ids(const std::vector<Block>& blocks) {
    std::vector<std::string> result;
    for (const auto& b : blocks) {
        result.push_back(b.id);
    }
    return result;
}

// A document that is wrongly accepted gives "no error", which then differs readably from the
// expected text. Only ThemeError is caught, so an error of the JSON library has to be turned into
// one inside parse, as the "not JSON" case demands.
std::string messageOf(std::string_view json) {
    try {
        PromptDesign::parse(json);
    } catch (const ThemeError& error) {
        return error.what();
    }
    return "no error";
}

TEST(PromptDesignModelTest, DefaultDesign) {
    PromptDesign design = PromptDesign::defaultDesign();
    ASSERT_EQ(design.blocks.size(), 12u);
    // Built-in blocks stand in the order of allKinds and take the raw name of their kind as id.
    // The first nine are on; the last three are time, status and jobs.
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(design.blocks[i].id, Block::rawValue(Block::allKinds[i]));
        EXPECT_EQ(design.blocks[i].isOn, i < 9) << i;
    }
    EXPECT_EQ(ids(design.offBlocks()), (std::vector<std::string>{"time", "status", "jobs"}));
    EXPECT_EQ(design.symbol.text, "\u276F");
    EXPECT_EQ(design.block("time")->color, ThemeColor::indexed(8));
    EXPECT_EQ(design.block("status")->prefix, "\u2718 ");
    design.blocks.clear();
    EXPECT_EQ(PromptDesign::defaultDesign().blocks.size(), 12u); // a copy was changed
}

TEST(PromptDesignModelTest, LinesAndPlaces) {
    PromptDesign design = PromptDesign::defaultDesign();
    // lineCount brings any number into the range 1 to 3.
    for (auto [lines, count] : std::vector<std::pair<int, int>>{{0, 1}, {-5, 1}, {2, 2}, {7, 3}}) {
        design.lines = lines;
        EXPECT_EQ(design.lineCount(), count) << lines;
    }
    design.lines = 2;
    // This block is not part of the design: place works on the block it is given and bounds its
    // line by the lines in use, so 3 becomes 2 here and 0 becomes 1.
    Block b(Kind::folder);
    b.line = 3;
    EXPECT_EQ(design.place(b), Place::onLine(2));
    b.line = 0;
    EXPECT_EQ(design.place(b), Place::onLine(1));

    design.setPlace(Place::onLine(9), "folder");
    EXPECT_EQ(design.block("folder")->line, 3);
    // The right end is a flag beside the line number, which keeps its 3. Choosing a line further
    // down clears the flag again and stores 0 as 1.
    design.setPlace(Place::rightEnd(), "folder");
    EXPECT_TRUE(design.block("folder")->isRight);
    EXPECT_EQ(design.block("folder")->line, 3);
    EXPECT_EQ(ids(design.blocksAt(Place::rightEnd())), std::vector<std::string>{"folder"});
    EXPECT_TRUE(design.blocksAt(Place::onLine(4)).empty());
    design.setPlace(Place::onLine(0), "folder");
    EXPECT_EQ(design.block("folder")->line, 1);
    EXPECT_FALSE(design.block("folder")->isRight);
}

TEST(PromptDesignModelTest, MovesSwapWithTheNextShownBlockAtThePlace) {
    PromptDesign design;
    // Seen from C, the next block earlier is A: B lies between them but is off, and D sits at the
    // right end. The move swaps A and C and leaves B in its position, which gives C, B, A, D.
    design.blocks = {Block(Kind::user, "A"), Block(Kind::host, "B"), Block(Kind::folder, "C"), Block(Kind::time, "D")};
    design.blocks[1].isOn = false;
    design.blocks[3].isOn = true;
    design.blocks[3].isRight = true;
    EXPECT_TRUE(design.canMove("C", true));
    design.move("C", true);
    EXPECT_EQ(ids(design.blocks), (std::vector<std::string>{"C", "B", "A", "D"}));
    // Each of these is refused for its own reason: C is already first, D is alone at the right
    // end, B is off, and "none" names no block. move is called all the same and must leave the
    // order as it is.
    for (auto [id, earlier] : std::vector<std::pair<std::string, bool>>{{"C", true}, {"D", true}, {"D", false},
                                                                         {"B", true}, {"none", false}}) {
        EXPECT_FALSE(design.canMove(id, earlier)) << id;
        design.move(id, earlier);
    }
    EXPECT_EQ(ids(design.blocks), (std::vector<std::string>{"C", "B", "A", "D"}));
}

TEST(PromptDesignModelTest, TextBlocksAndLanguages) {
    PromptDesign design = PromptDesign::defaultDesign();
    EXPECT_EQ(design.addTextBlock("a"), "text-1");
    EXPECT_EQ(design.addTextBlock("b"), "text-2");
    EXPECT_EQ(design.addTextBlock("c"), "text-3");
    // A new text block takes the lowest free number, not one above the highest, so with 1 and 3 in
    // use the next is text-2 again. An id can therefore come back for a different block after a
    // removal.
    design.removeTextBlock("text-2");
    EXPECT_EQ(design.addTextBlock("d"), "text-2");
    design.removeTextBlock("text-1");
    EXPECT_EQ(design.addTextBlock("e"), "text-1");
    EXPECT_EQ(design.block("text-1")->text, "e");
    EXPECT_EQ(design.block("text-1")->color, ThemeColor::named("blue"));
    // removeTextBlock ignores the id of a built-in block; those can be switched off but stay in
    // the list.
    design.removeTextBlock("folder");
    EXPECT_NE(design.block("folder"), nullptr);

    // Hiding rust twice stores it once, and showing go, which was not hidden, changes nothing. The
    // list comes out as node, rust although rust was hidden first, so its order does not depend on
    // the order of the calls. modifyBlock returns false when no block has the id.
    EXPECT_TRUE(design.modifyBlock("language", [](Block& b) {
        b.setLanguage(Language::rust, false);
        b.setLanguage(Language::node, false);
        b.setLanguage(Language::rust, false);
        b.setLanguage(Language::go, true);
    }));
    EXPECT_EQ(design.block("language")->hiddenLanguages, (std::vector<Language>{Language::node, Language::rust}));
    EXPECT_FALSE(design.block("language")->shows(Language::rust));
    EXPECT_FALSE(design.modifyBlock("nothing", [](Block&) {}));
    EXPECT_EQ(PromptDesign::icon(Language::deno, PromptDesign::Icons::nerd), "\uE7C0");
    EXPECT_EQ(PromptDesign::icon(Language::deno, PromptDesign::Icons::off), "");
}

TEST(PromptDesignModelTest, MaterialGlyphsLeaveTheStandInAlone) {
    PromptDesign design = PromptDesign::defaultDesign();
    const std::string glyph = "\uF07B"; // a folder, drawn at U+F024B in Material
    design.symbol.standIn = glyph;
    design.blocks[0].prefix = glyph;
    // The same glyph goes into both fields, and only the prefix is exchanged for its Material code
    // point.
    const PromptDesign material = design.withMaterialGlyphs();
    EXPECT_EQ(material.symbol.standIn, glyph);
    EXPECT_EQ(material.blocks[0].prefix, "\U000F024B");
    EXPECT_NE(material.blocks[0].prefix, glyph);
}

TEST(PromptDesignFileTest, ReadsWithDefaultsAndRefusesBadValues) {
    // A document needs nothing but its format; a missing "blocks" key gives the default blocks,
    // unlike the empty array in the next test.
    EXPECT_EQ(PromptDesign::parse(R"({"format": 1})"), PromptDesign::defaultDesign());
    struct Case {
        std::string json;
        std::string message;
    };
    // The message names the path to the value, array index included, and tells a missing key, a
    // wrong type and an unknown value apart. Names are case-sensitive, so "NERD" fails where
    // "nerd" is accepted. Types are not converted: a palette colour has to be the text "8", and
    // the number 8 is refused. A symbol that is given is not completed from the default one, so
    // leaving out bold is an error.
    const std::vector<Case> refused{
        {"{}", "prompt design: not format 1"},
        {R"({"format": 2})", "prompt design: not format 1"},
        {R"({"format": "1"})", "prompt design.format: expected a whole number"},
        {"[1]", "prompt design: expected an object"},
        {"{", "prompt design: not JSON"},
        {R"({"format": 1, "look": "Text"})", "prompt design.look: unknown value Text"},
        {R"({"format": 1, "lines": "2"})", "prompt design.lines: expected a whole number"},
        {R"({"format": 1, "blocks": {}})", "prompt design.blocks: expected an array"},
        {R"({"format": 1, "blocks": [{"id": "x"}]})", "prompt design.blocks[0].kind: missing"},
        {R"({"format": 1, "blocks": [{"kind": "folder", "icons": "NERD"}]})",
         "prompt design.blocks[0].icons: unknown value NERD"},
        {R"({"format": 1, "blocks": [{"kind": "folder", "color": 8}]})",
         "prompt design.blocks[0].color: expected a text"},
        {R"({"format": 1, "blocks": [{"kind": "folder", "color": "mauve"}]})",
         "prompt design.blocks[0].color: not a color: mauve"},
        {R"({"format": 1, "blocks": [{"kind": "folder", "hiddenLanguages": [1]}]})",
         "prompt design.blocks[0].hiddenLanguages[0]: expected a text"},
        {R"({"format": 1, "symbol": {"text": ">"}})", "prompt design.symbol.bold: missing"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(messageOf(c.json), c.message) << c.json;
    }
}

TEST(PromptDesignFileTest, CleansAndCompletesBlocks) {
    // An empty array still yields all twelve built-in blocks, but switched off. They carry the
    // default words of their kind, such as "on" for the fourth.
    auto design = PromptDesign::parse(R"({"format": 1, "blocks": []})");
    ASSERT_EQ(design.blocks.size(), 12u);
    EXPECT_TRUE(design.offBlocks().size() == 12);
    EXPECT_EQ(design.blocks[3].wordBefore, "on");

    // Of eight blocks five stay. The second folder repeats an id, "symbol" is the id that the
    // compiled parts use for the prompt symbol, and the block of kind user would take the id user
    // that the host block already holds. Six built-in blocks are then added at the end, which
    // makes eleven: the host block with the id user leaves neither a host nor a user to add.
    design = PromptDesign::parse(R"({"format": 1, "lines": 9, "folders": -1, "blocks": [
        {"kind": "folder", "color": "#ABCDEF"}, {"kind": "folder", "id": "folder"}, {"kind": "text", "id": "symbol"},
        {"kind": "host", "id": "user"}, {"kind": "user"},
        {"kind": "language", "icons": true, "hiddenLanguages": ["rust", "cobol", "node", "rust"]},
        {"kind": "venv", "icons": false}, {"kind": "time", "color": "8", "icons": "nerd"}]})");
    // lines is bounded while reading, 9 to 3, but folders keeps its -1; that one is bounded only
    // in compile.
    EXPECT_EQ(design.lines, 3);
    EXPECT_EQ(design.folders, -1);
    EXPECT_EQ(ids(design.blocks),
              (std::vector<std::string>{"folder", "user", "language", "venv", "time", "gitBranch", "gitState",
                                        "gitStatus", "duration", "status", "jobs"}));
    // Hex digits are stored in lower case, so two spellings of one colour compare equal.
    EXPECT_EQ(design.blocks[0].color, ThemeColor::rgb("#abcdef"));
    EXPECT_EQ(design.blocks[1].kind, Kind::host);
    // icons may be a boolean as well as a name: true is read as emoji and false as off. An unknown
    // language such as "cobol" is dropped without an error, and the doubled "rust" is kept once.
    EXPECT_EQ(design.block("language")->icons, PromptDesign::Icons::emoji);
    EXPECT_EQ(design.block("language")->hiddenLanguages, (std::vector<Language>{Language::node, Language::rust}));
    EXPECT_EQ(design.block("venv")->icons, PromptDesign::Icons::off);
    EXPECT_EQ(design.block("time")->icons, PromptDesign::Icons::nerd);
    EXPECT_EQ(design.block("time")->color, ThemeColor::indexed(8));
    EXPECT_FALSE(design.block("gitBranch")->isOn);

    // A block with only its kind has no colour.
    design = PromptDesign::parse(R"({"format": 1, "blocks": [{"kind": "folder"}]})");
    // The constructor sets the default colour of the kind, so it has to be cleared before
    // comparing. The other fields left out of the document take the same values as the constructor
    // gives.
    Block folder(Kind::folder);
    folder.color.reset();
    EXPECT_EQ(design.blocks[0], folder);
}

TEST(PromptDesignFileTest, WritesSortedKeysAndReadsBack) {
    PromptDesign design = PromptDesign::defaultDesign();
    design.addTextBlock("hi {there}");
    design.blocks[0].color.reset();
    design.blocks[1].textColor = ThemeColor::rgb("#00ff00");
    design.symbol.standIn = ">";
    design.symbol.errorColor.reset();
    // nlohmann::json keeps an object's keys in a sorted map by default, so the written text does
    // not depend on the order in which the fields are added.
    const nlohmann::json json = design;
    // A colour that is not set is left out and not written as null; the missing errorColor of the
    // symbol shows the same. Block 9 is time, and its palette number is written as the text "8",
    // the form that parse asks for.
    EXPECT_FALSE(json["blocks"][0].contains("color"));
    EXPECT_EQ(json["blocks"][1]["textColor"], "#00ff00");
    EXPECT_EQ(json["blocks"][9]["color"], "8");
    EXPECT_EQ(json["symbol"], (nlohmann::json{{"bold", true}, {"color", "green"}, {"standIn", ">"}, {"text", "\u276F"}}));
    // The braces in "hi {there}" come back as typed, since doubling them is left to compile.
    EXPECT_EQ(PromptDesign::parse(json.dump()), design);
}

// MARK: compiler

TEST(PromptDesignCompilerTest, WholePromptChoices) {
    PromptDesign design = PromptDesign::defaultDesign();
    struct Case {
        int folders;
        int maxFolders;
        std::string prefix;
    };
    // The design may hold any number of folders; compile brings it into 0 to 20, so -5 gives 0 and
    // 50 gives 20. The ellipsis prefix comes only with a count above zero.
    for (const auto& c : std::vector<Case>{{-5, 0, ""}, {0, 0, ""}, {1, 1, "\u2026/"}, {50, 20, "\u2026/"}}) {
        design.folders = c.folders;
        const Theme theme = design.compile().theme;
        EXPECT_EQ(theme.directory.maxFolders, c.maxFolders);
        EXPECT_EQ(theme.directory.truncationPrefix, c.prefix);
    }
    // The least duration is held between 0 and 86400 seconds, one day, so 100000 is cut to 86400.
    for (auto [from, seconds] : std::vector<std::pair<int, int>>{{-1, 0}, {100000, 86400}}) {
        design.durationFrom = from;
        EXPECT_EQ(design.compile().theme.duration.minSeconds, seconds);
    }
    // The twelve-hour forms put %p at the end, after the seconds when these are shown. All four
    // formats use only characters that isTimeFormat allows.
    for (auto [clock, seconds, format] : std::vector<std::tuple<PromptDesign::Clock, bool, std::string>>{
             {PromptDesign::Clock::h24, false, "%H:%M"},
             {PromptDesign::Clock::h24, true, "%H:%M:%S"},
             {PromptDesign::Clock::h12, false, "%I:%M %p"},
             {PromptDesign::Clock::h12, true, "%I:%M:%S %p"}}) {
        design.clock = clock;
        design.clockSeconds = seconds;
        EXPECT_EQ(design.compile().theme.timeFormat, format);
    }
    // The edge has no effect until the look is blocks. A flat edge then gives a powerline with
    // default values, which is not the same as having none.
    design.edge = PromptDesign::Edge::arrow;
    EXPECT_FALSE(design.compile().theme.powerline);
    design.look = PromptDesign::Look::blocks;
    EXPECT_EQ(design.compile().theme.powerline->separator.nerd, "\uE0B0");
    design.edge = PromptDesign::Edge::flat;
    EXPECT_EQ(design.compile().theme.powerline, Theme::Powerline{});
}

TEST(PromptDesignCompilerTest, LinesRightSideAndParts) {
    // A design not taken from defaultDesign has no blocks, so only the symbol is compiled. It goes
    // on the last line, and the first line is still there but empty.
    PromptDesign design;
    design.lines = 2;
    auto compiled = design.compile();
    ASSERT_EQ(compiled.theme.prompt.size(), 2u);
    EXPECT_TRUE(compiled.theme.prompt[0].empty());
    EXPECT_EQ(compiled.theme.prompt[1].size(), 2u);
    using Source = ThemePreview::Source;
    // The symbol is two segments, the second of them for a failed command, and both lead back to
    // the part "symbol". Line and segment positions count from 0.
    EXPECT_EQ(compiled.parts, (std::map<Source, std::string>{{{Source::List::prompt(1), 0}, "symbol"},
                                                             {{Source::List::prompt(1), 1}, "symbol"}}));

    design = PromptDesign::defaultDesign();
    design.look = PromptDesign::Look::blocks;
    // Placed first on purpose: if this text were not dropped, every position checked below would
    // shift by one and "user" would not be at 0.
    design.blocks.insert(design.blocks.begin(), Block(Kind::text, "text-1"));
    design.blocks[0].text = "\x01\x02";
    design.setPlace(Place::rightEnd(), "time");
    design.modifyBlock("time", [](Block& b) { b.isOn = true; });
    // With one line the time goes to right, with two or more to rightFirstLine, and never to both.
    // The 0 and the 7 show that compile uses the bounded line count.
    for (auto [lines, count, firstLine] :
         std::vector<std::tuple<int, size_t, bool>>{{0, 1, false}, {1, 1, false}, {2, 2, true}, {7, 3, true}}) {
        design.lines = lines;
        compiled = design.compile();
        EXPECT_EQ(compiled.theme.prompt.size(), count);
        EXPECT_EQ(compiled.theme.rightFirstLine.size(), firstLine ? 1u : 0u);
        EXPECT_EQ(compiled.theme.right.size(), firstLine ? 0u : 1u);
    }
    // Nine shown blocks (the control-only text is dropped), the space, then the symbols.
    EXPECT_EQ(compiled.parts.at({Source::List::prompt(0), 0}), "user");
    // compiled still holds the last round of the loop, where 7 lines became 3, so the symbol is on
    // the line with index 2.
    EXPECT_EQ(compiled.parts.at({Source::List::prompt(2), 0}), "symbol");
    EXPECT_EQ(compiled.parts.at({Source::List::rightFirstLine(), 0}), "time");
    design.lines = 1;
    compiled = design.compile();
    EXPECT_EQ(compiled.theme.prompt[0].size(), 12u);
    EXPECT_EQ(compiled.theme.prompt[0][9], (Theme::Segment{Theme::GlyphText::plain(" ")}));
    EXPECT_EQ(compiled.parts.at({Source::List::prompt(0), 10}), "symbol");
    // The space belongs to no block and has no entry, so the positions in parts can have gaps and
    // must not be taken as a running count.
    EXPECT_FALSE(compiled.parts.contains({Source::List::prompt(0), 9}));
}

TEST(PromptDesignCompilerTest, BlockSegments) {
    PromptDesign design;
    design.lines = 1;
    design.blocks = {Block(Kind::user)};
    // Text look: the value in the block colour, then the words after and the space.
    auto segment = design.compile().theme.prompt[0][0];
    Theme::Style yellowBold{ThemeColor::named("yellow"), std::nullopt, true};
    // user appears when either condition holds, so both stand in whenAny; the host block below has
    // a single one in when.
    EXPECT_EQ(segment.whenAny, (std::vector<Theme::Condition>{{ThemeVariable::ssh}, {ThemeVariable::root}}));
    ASSERT_EQ(segment.parts.size(), 2u);
    EXPECT_EQ(segment.parts[0].text, Theme::GlyphText::plain("{user}"));
    EXPECT_EQ(segment.parts[0].style, yellowBold);
    EXPECT_EQ(segment.parts[1].text, Theme::GlyphText::plain(" in "));
    // Blocks look: one segment, bold black on yellow.
    design.look = PromptDesign::Look::blocks;
    // The words after the value, " in ", are left out in this look, and one space on each side
    // pads the value instead.
    segment = design.compile().theme.prompt[0][0];
    ASSERT_EQ(segment.parts.size(), 1u);
    EXPECT_EQ(segment.parts[0].text, Theme::GlyphText::plain(" {user} "));
    EXPECT_EQ(segment.parts[0].style, (Theme::Style{ThemeColor::named("black"), ThemeColor::named("yellow"), true}));

    design.look = PromptDesign::Look::text;
    design.blocks = {Block(Kind::host), Block(Kind::text, "text-1"), Block(Kind::language)};
    // Braces mark a variable in a theme's text, so typed ones are doubled: a{b} becomes a{{b}}.
    // The prefix set next is cut from 50 characters to 40.
    design.blocks[1].text = "a{b}";
    design.blocks[1].prefix = std::string(50, 'p');
    design.blocks[2].hiddenLanguages.assign(PromptDesign::allLanguages.begin(), PromptDesign::allLanguages.end());
    auto line = design.compile().theme.prompt[0];
    ASSERT_EQ(line.size(), 4u); // host, text, the two symbols; the language block is dropped
    EXPECT_EQ(line[0].when, (std::vector<Theme::Condition>{{ThemeVariable::ssh}}));
    EXPECT_EQ(line[1].parts[0].text, Theme::GlyphText::plain(std::string(40, 'p') + "a{{b}}"));

    // Rust is at index 2 of allLanguages, so it becomes the only language not hidden. whenAny then
    // names only its version, and the block with its "via " appears only where there is a Rust
    // version to show.
    design.blocks[2].hiddenLanguages.erase(design.blocks[2].hiddenLanguages.begin() + 2); // rust shown
    line = design.compile().theme.prompt[0];
    ASSERT_EQ(line[2].parts.size(), 3u); // "via ", the language, the space
    EXPECT_EQ(line[2].parts[1].text, Theme::GlyphText::plain("\U0001F980 v{rust_version}"));
    EXPECT_EQ(line[2].whenAny, (std::vector<Theme::Condition>{{ThemeVariable::rustVersion}}));
}

TEST(PromptDesignCompilerTest, SymbolAndNerdTexts) {
    PromptDesign design;
    design.lines = 1;
    design.symbol.text = "\uF101";
    auto line = design.compile().theme.prompt[0];
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[0].text, (Theme::GlyphText{"\uF101 ", "\u276F ", "\u276F "}));
    EXPECT_EQ(line[1].style.fg, ThemeColor::named("red"));
    EXPECT_EQ(line[1].when, (std::vector<Theme::Condition>{{ThemeVariable::error}}));
    // The symbol is cut to 12 characters before the space is added, so 20 give 13 in the end.
    design.symbol.text = std::string(20, '>');
    EXPECT_EQ(design.compile().theme.prompt[0][0].text->ascii, std::string(12, '>') + " ");
    // Nothing is left after the control characters are taken out, so both symbol segments
    // disappear, and with them their entries in parts.
    design.symbol.text = "\x01\x7f";
    EXPECT_TRUE(design.compile().theme.prompt[0].empty());
    EXPECT_TRUE(design.compile().parts.empty());

    design.blocks = {Block(Kind::folder)};
    design.blocks[0].prefix = "\uF07B ";
    // Without its glyph and the one space after it the prefix is empty, so the fallback is the
    // bare value.
    const auto prefix = design.compile().theme.prompt[0][0].parts[0].text;
    EXPECT_EQ(prefix, (Theme::GlyphText{"\uF07B {dir}", std::nullopt, "{dir}"})); // merged with the value
}

// Every design the editing operations make compiles at every level and reads back.
TEST(PromptDesignCompilerTest, DesignsCompileAndReadBack) {
    // Holds the default design and one for each pair of look and edge, all with every block on.
    std::vector<PromptDesign> designs;
    PromptDesign design = PromptDesign::defaultDesign();
    designs.push_back(design);
    for (auto look : PromptDesign::allLooks) {
        for (auto edge : PromptDesign::allEdges) {
            PromptDesign d = design;
            d.look = look;
            d.edge = edge;
            for (auto& b : d.blocks) {
                b.isOn = true;
                b.icons = PromptDesign::Icons::nerd;
                // Brings together what needs treatment on the way to a shell: braces to double, an
                // escape character to remove and a glyph that only the nerd level can show.
                b.wordBefore = "{x}\x1b\uF101 ";
            }
            d.addTextBlock("}{ \uF101");
            d.setPlace(Place::rightEnd(), "time");
            d.symbol.text = "\uF101{";
            d.symbol.standIn = "\uF102";
            designs.push_back(d);
        }
    }
    for (const auto& d : designs) {
        const Theme theme = d.compile().theme;
        // EXPECT_NO_THROW goes on after a failure, so one run shows all levels that fail, not just
        // the first.
        for (GlyphLevel level : glyphlevel::allCases) {
            EXPECT_NO_THROW(ThemeCompiler::zsh(theme, level, Transient::on));
            EXPECT_NO_THROW(ThemeCompiler::bash(theme, level));
        }
        // The theme is compared and not the design: whatever Theme's equality looks at has to
        // survive writing and parsing.
        EXPECT_EQ(Theme::parse(theme.jsonData()), theme);
    }
}

} // namespace
} // namespace quillfen::prompt
