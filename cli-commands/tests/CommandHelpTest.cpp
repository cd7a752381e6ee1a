/*
 * Checks how CommandHelp turns command nodes into help pages and usage errors, and how outside
 * text is escaped for the terminal. The first tests feed small hand-made nodes to the building
 * blocks: wrapping, width, synopsis, placeholder, value descriptions and tables. The later ones
 * render whole pages, largely from the tree CommandTree builds, and compare them with stored
 * fixtures or look for single passages. Wording and spacing are therefore fixed here, and a
 * changed summary in the tree can require changed fixtures.
 */
#include "cli-commands/CommandHelp.hpp"
#include "cli-commands/CommandTree.hpp"
#include "testing/TempHome.hpp"

#include <gtest/gtest.h>

using namespace quillfen::cli;
using quillfen::testing::readFile;

namespace {

std::string fixture(const std::string& name) { return readFile(std::string(QUILLFEN_FIXTURES) + "/help/" + name); }

CommandArgument arg(std::string name, std::string summary) {
    CommandArgument a;
    a.name = std::move(name);
    a.summary = std::move(summary);
    return a;
}

} // namespace

TEST(CommandHelpWrap, Cases) {
    struct Case {
        std::string text;
        int width;
        int first;
        std::vector<std::string> lines;
    };
    // In the row with width 5 and first width 2, the first line has room for "aa" alone, while the
    // next holds "bb cc", exactly 5. Runs of spaces collapse, but a tab is no break point and
    // stays. A word longer than the width is kept whole. In the last row an e with its combining
    // accent counts as one character, so 3 + 1 + 2 = 6 fits; counted by code points it would be 9.
    std::vector<Case> cases{
        {"", 10, 10, {""}},
        {"a b c", 3, 3, {"a b", "c"}},
        {"  lead   and  trail  ", 40, 40, {"lead and trail"}},
        {"one\n\ntwo", 40, 40, {"one", "", "two"}},
        {"averyveryverylongword x", 5, 5, {"averyveryverylongword", "x"}},
        {"aa bb cc dd", 5, 2, {"aa", "bb cc", "dd"}},
        // The first-line width holds until the first output line, not per input line.
        {"aa\nbb cc", 5, 2, {"aa", "bb cc"}},
        {"a\tb c", 5, 5, {"a\tb c"}},
        // Characters, not bytes: "é…" is two characters.
        {"\u00e9\u2026 ab", 5, 5, {"\u00e9\u2026 ab"}},
        {"e\u0301e\u0301e\u0301 ab", 6, 6, {"e\u0301e\u0301e\u0301 ab"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandHelp::wrap(c.text, c.width, c.first), c.lines) << c.text;
    }
}

TEST(CommandHelpWidth, ClampsTerminalColumns) {
    // Zero does not go to the lower bound as 30 does: it selects the default of 80.
    EXPECT_EQ(CommandHelp::clampWidth(0), 80);
    EXPECT_EQ(CommandHelp::clampWidth(30), 40);
    EXPECT_EQ(CommandHelp::clampWidth(200), 100);
    EXPECT_EQ(CommandHelp::clampWidth(73), 73);
}

TEST(CommandHelpSynopsis, TokensAndMergedPairs) {
    CommandNode n;
    n.name = "x";
    CommandArgument a = arg("a", "");
    a.optional = true;
    a.variadic = true;
    n.arguments = {a};
    // A "--no-" twin first, or a pair whose first is the last option: no merge.
    n.options = {CommandOption("--no-y", "s"), CommandOption("--y", "s"), CommandOption("--z", "s"),
                 CommandOption("--no-z", "s"), CommandOption("--w", "s")};
    // Only --z directly followed by --no-z is joined into one token; --no-y ahead of --y stays as
    // two. The ellipsis of a variadic argument goes inside the brackets of an optional one.
    EXPECT_EQ(CommandHelp::synopsis("q", {"x"}, n), "q x [<a>\u2026] [--no-y] [--y] [--z|--no-z] [--w]");

    CommandNode group;
    group.subcommands = {CommandNode{}};
    EXPECT_EQ(CommandHelp::synopsis("q", {"g"}, group), "q g <command>");
    group.runsAlone = true;
    EXPECT_EQ(CommandHelp::synopsis("q", {"g"}, group), "q g [<command>]");
    // runsAlone is still set from the step above, so a group that runs alone and has options shows
    // those and drops the command token.
    group.options = {CommandOption("--o", "s")};
    EXPECT_EQ(CommandHelp::synopsis("q", {"g"}, group), "q g [--o]");
}

TEST(CommandHelpPlaceholder, SpelledOutOnlyForOneToFiveOnlySuggestions) {
    CommandArgument a = arg("v", "");
    a.onlySuggestions = true;
    // An empty list gives the plain name even with onlySuggestions set, as there is nothing to
    // spell out.
    EXPECT_EQ(CommandHelp::placeholder(a), "<v>");
    for (int i = 0; i < 5; ++i) {
        a.suggestions.emplace_back("s" + std::to_string(i));
    }
    EXPECT_EQ(CommandHelp::placeholder(a), "s0|s1|s2|s3|s4");
    a.suggestions.emplace_back("s5");
    EXPECT_EQ(CommandHelp::placeholder(a), "<v>");
    // Back to five values, so the count is within the limit again and the flag alone decides the
    // result.
    a.suggestions.pop_back();
    a.onlySuggestions = false;
    EXPECT_EQ(CommandHelp::placeholder(a), "<v>");
}

TEST(CommandHelpDescribe, ValueSentenceAndRows) {
    CommandArgument a = arg("v", "");
    for (int i = 0; i < 6; ++i) {
        a.suggestions.emplace_back("s" + std::to_string(i));
    }
    // A full stop is added only where the text lacks one, so this call and the next give the same
    // sentence.
    EXPECT_EQ(CommandHelp::describe(a, "Pick one", CommandHelp::ValuesShown::inText).text, "Pick one. Values: s0, s1, s2, s3, s4, s5.");
    EXPECT_EQ(CommandHelp::describe(a, "Pick one.", CommandHelp::ValuesShown::inText).text, "Pick one. Values: s0, s1, s2, s3, s4, s5.");
    // With the values shown in the term, the text stays untouched and gets not even a full stop.
    EXPECT_EQ(CommandHelp::describe(a, "Pick one", CommandHelp::ValuesShown::inTerm).text, "Pick one");
    // One summary is enough to turn the sentence into rows for all six values, including those
    // without a summary.
    a.suggestions[2].summary = "two";
    auto d = CommandHelp::describe(a, "Pick one", CommandHelp::ValuesShown::inText);
    EXPECT_EQ(d.text, "Pick one");
    ASSERT_EQ(d.valueRows.size(), 6u);
    EXPECT_EQ(d.valueRows[2], (HelpItem{"s2", "two"}));
    EXPECT_EQ(d.valueRows[0], (HelpItem{"s0", ""}));
    // At 21 values neither the sentence nor the rows appear, although s2 still has its summary.
    while (a.suggestions.size() < 21) {
        a.suggestions.emplace_back("more");
    }
    d = CommandHelp::describe(a, "Pick one", CommandHelp::ValuesShown::inText);
    EXPECT_EQ(d.text, "Pick one");
    EXPECT_TRUE(d.valueRows.empty());
}

TEST(CommandHelpTable, LongTermStandsAlone) {
    // The short term is padded up to the start column: indent 2 + column 12 + gap 2 = 16. The long
    // one has 31 characters, more than the cap of 12, so its summary moves to the next line at
    // that same column.
    auto lines = CommandHelp::table({{"short", "a summary"}, {"a-term-much-longer-than-the-cap", "b"}}, 40, 2);
    // width - indent = 38 > 35: cap 12, column 12, start 16.
    std::vector<std::string> expected{"  short         a summary", "  a-term-much-longer-than-the-cap",
                                      "                b"};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(CommandHelp::table({}, 80, 2).empty());
}

TEST(CommandHelpGolden, ThemeSetHelpAndThemeUsageErrorAt80) {
    CommandNode root = CommandTree::root();
    EXPECT_EQ(CommandHelp::helpText(root, {"theme", "set"}, 80), fixture("theme-set.80.txt"));
    EXPECT_EQ(CommandHelp::usageError(root, {"theme"}, std::nullopt, 80), fixture("theme-usage.80.txt"));
}

TEST(CommandHelpGolden, PagesAtEachWidth) {
    CommandNode root = CommandTree::root();
    // 40 and 100 are the bounds of clampWidth. Each width has its own fixture, such as
    // root.40.txt, since the wrapping depends on it.
    for (int width : {40, 80, 100}) {
        std::string w = std::to_string(width);
        EXPECT_EQ(CommandHelp::helpText(root, {}, width), fixture("root." + w + ".txt")) << width;
        EXPECT_EQ(CommandHelp::helpText(root, {"install"}, width), fixture("install." + w + ".txt")) << width;
        EXPECT_EQ(CommandHelp::helpText(root, {"theme", "set"}, width), fixture("theme-set." + w + ".txt")) << width;
        EXPECT_EQ(CommandHelp::usageError(root, {"theme"}, std::nullopt, width) + "\n",
                  fixture("theme-usage." + w + ".txt") + "\n")
            << width;
        EXPECT_EQ(CommandHelp::usageError(root, {"colors", "set"}, std::string("unknown option: --x"), width) + "\n",
                  fixture("colors-set-usage." + w + ".txt") + "\n")
            << width;
    }
}

TEST(CommandHelpUsage, NarrowWidthLongPathIndentsAtEleven) {
    CommandNode root = CommandTree::root();
    // "quillfen runtime migrate": 7 + 24 + 1 = 32 > 20.
    std::string page = CommandHelp::helpText(root, {"runtime", "migrate"}, 40);
    // Arguments set behind the path would have only 40 - 32 = 8 columns, so they start on a line
    // of their own, 11 spaces in.
    EXPECT_NE(page.find("Usage: quillfen runtime migrate\n           [<manager>"), std::string::npos) << page;
}

TEST(CommandHelpExamples, RenamedRoot) {
    CommandNode root = CommandTree::root();
    root.name = "qf";
    // The new root name replaces quillfen in examples only as a whole word; quillfenx merely
    // begins with it and must stay.
    root.examples.push_back({"quillfenx install", "left alone"});
    std::string page = CommandHelp::helpText(root, {}, 80);
    EXPECT_NE(page.find("\n  qf install\n"), std::string::npos);
    EXPECT_NE(page.find("\n  quillfenx install\n"), std::string::npos);
    EXPECT_EQ(page.find("  quillfen install"), std::string::npos);
    EXPECT_NE(page.find("Run `qf help <command>` or `qf <command> --help`"), std::string::npos);
    EXPECT_EQ(CommandHelp::usageError(root, {"hook"}, std::nullopt, 80), "usage: qf hook zsh|bash\nsee qf hook --help");
}

TEST(CommandHelpFallback, UnknownPathGivesRoot) {
    CommandNode root = CommandTree::root();
    // The path is unknown from its first word, so page and usage fall back to the root's. The
    // footer has no such fallback and yields nothing.
    EXPECT_EQ(CommandHelp::helpText(root, {"nosuch", "x"}, 80), CommandHelp::helpText(root, {}, 80));
    EXPECT_EQ(CommandHelp::usageLines(root, {"nosuch"}, 80), CommandHelp::usageLines(root, {}, 80));
    EXPECT_FALSE(CommandHelp::externalFooter(root, {"nosuch"}, 80));
}

TEST(CommandHelpSections, AllHiddenSubcommandsMeanNoCommandsBlockNorFooter) {
    CommandNode root;
    root.name = "r";
    CommandNode group;
    group.name = "g";
    group.summary = "G";
    group.listsSubcommands = true;
    CommandNode hidden;
    hidden.name = "h";
    hidden.hidden = true;
    group.subcommands = {hidden};
    root.subcommands = {group};
    // The usage line keeps its command token although the hidden child leaves nothing to list.
    EXPECT_EQ(CommandHelp::helpText(root, {"g"}, 80), "G\n\nUsage: r g <command>\n");
}

TEST(CommandHelpExternal, FooterOfRuntime) {
    CommandNode root = CommandTree::runtimesCommands();
    root.name = "qf";
    auto footer = CommandHelp::externalFooter(root, {"runtime"}, 80);
    ASSERT_TRUE(footer);
    EXPECT_EQ(*footer, "\nCommands of runtime itself:\n"
                       "  migrate  Take over other version managers' versions and turn them off\n"
                       "\nRun `qf runtime <command> --help` for their help.\n");
    EXPECT_FALSE(CommandHelp::externalFooter(root, {"xcode"}, 80));
    std::string page = CommandHelp::helpText(root, {"xcode"}, 80);
    EXPECT_NE(page.find("`qf xcode --help` lists its commands (they are quillfen-runtimes').\n"), std::string::npos);
}

#include "cli-commands/Escape.hpp"

TEST(Escape, LineByLine) {
    // The trailing line break is kept, which needs the split to yield an empty last piece.
    EXPECT_EQ(escapingControlCharactersByLine("a\tb\n\nc\x1b\n"), "a\\u{9}b\n\nc\\u{1B}\n");
    EXPECT_EQ(escapingControlCharactersByLine(""), "");
    const std::string line(messageLineLimit, 'x');
    // Each line is cut on its own, after its escapes.
    EXPECT_EQ(messageForTerminal(line + "y\nshort\x01\n" + line + "\r"), line + "\u2026\nshort\\u{1}\n" + line + "\u2026");
}
