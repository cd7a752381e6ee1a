/*
 * Tests the small routines behind the commands by calling them directly with fixed inputs: taking
 * options out of a word list, naming the program, formatting listen lines and latency figures, and
 * parsing pids. No tool context or started program is needed. In the word-list tests the order of
 * calls matters, because each call changes the list that the next one reads.
 */
#include "quillfen/ListenFormat.hpp"
#include "quillfen/Tool.hpp"

#include <gtest/gtest.h>

using namespace quillfen::tool;
using namespace quillfen::protocol;

TEST(ToolRoutines, OptionValueTakesTheFirstOccurrence) {
    Words args{"a", "--specs", "--x", "b", "--specs", "c"};
    // The word after the option is its value even when it starts with dashes; the second --specs
    // pair is left alone.
    EXPECT_EQ(optionValue("--specs", args), "--x");
    EXPECT_EQ(args, (Words{"a", "b", "--specs", "c"}));
    EXPECT_EQ(optionValue("--light", args), std::nullopt);
}

TEST(ToolRoutines, FlagValuePositiveWins) {
    Words args{"x", "--lists", "--no-lists"};
    // The positive form is looked for first and only the matched word is removed, so --no-lists is
    // still there to make the second call return false.
    EXPECT_EQ(flagValue("lists", args), true);
    EXPECT_EQ(args, (Words{"x", "--no-lists"}));
    EXPECT_EQ(flagValue("lists", args), false);
    EXPECT_EQ(args, Words{"x"});
    EXPECT_EQ(flagValue("lists", args), std::nullopt);
    EXPECT_TRUE(removeFlag("x", args));
    EXPECT_FALSE(removeFlag("x", args));
}

TEST(ToolRoutines, ProgramNameFromInvokedPath) {
    EXPECT_EQ(programNameFrom("/usr/local/bin/qf"), "qf");
    EXPECT_EQ(programNameFrom(""), "quillfen");
    EXPECT_EQ(programNameFrom("quillfen"), "quillfen");
}

TEST(ListenFormat, ShownText) {
    // With false as the second argument only the byte count is shown, so the typed text itself
    // stays out of the line.
    EXPECT_EQ(shownText("git ch", false), "6B");
    EXPECT_EQ(shownText("", false), "0B");
    EXPECT_EQ(shownText("git ch", true), "\"git ch\"");
    EXPECT_EQ(shownText("a\x1b[b", true), "\"a\\u{1B}[b\"");
    EXPECT_EQ(shownText("q\"'\\\n\t\r", true), "\"q\\\"\\'\\\\\\n\\t\\r\"");
    // The length is passed explicitly because a plain C string would end before the zero byte.
    EXPECT_EQ(shownText(std::string("n\0", 2), true), "\"n\\0\"");
    // The two bytes are the UTF-8 form of U+009B, a control character, and are escaped as one
    // character, not byte by byte.
    EXPECT_EQ(shownText("c1\xc2\x9b", true), "\"c1\\u{9B}\"");
}

TEST(ListenFormat, LatencySummary) {
    EXPECT_EQ(latencySummary({}), "edits=0");
    // The input is unsorted on purpose. In order it is 1, 2, 3, 4: the median is the upper of the
    // two middle values, and the high percentiles land on the last.
    EXPECT_EQ(latencySummary({4, 2, 1, 3}), "edits=4 p50=3.00ms p95=4.00ms p99=4.00ms max=4.00ms");
    EXPECT_EQ(latencySummary({1.234}), "edits=1 p50=1.23ms p95=1.23ms p99=1.23ms max=1.23ms");
}

TEST(ListenFormat, LatencyLogOfAFloodStaysBounded) {
    LatencyLog log(100);
    for (int i = 1; i <= 100'000; ++i) {
        // Every thousandth value is 5000, which makes 100 outliers among 100,000 entries, too few
        // to move the median.
        log.add(i % 1000 == 0 ? 5000.0 : 1.0);
    }
    EXPECT_EQ(log.sampled(), 100u);
    // Count and maximum are exact; the median comes from the sample, mostly the common value.
    EXPECT_TRUE(log.summary().starts_with("edits=100000 p50=1.00ms ")) << log.summary();
    EXPECT_TRUE(log.summary().ends_with(" max=5000.00ms")) << log.summary();
}

TEST(ListenFormat, Lines) {
    std::optional<double> latency;
    EditState edit{7, "cmd", "main", "git ch", "", 100.0};
    // Times are in seconds and the latency in milliseconds: 100.0125 - 100.0 is 0.0125 s, or 12.50
    // ms.
    EXPECT_EQ(listenLine(42, edit, 100.0125, false, &latency),
              "[42] edit seq=7 ctx=cmd keymap=main left=6B right=0B latency=12.50ms");
    ASSERT_TRUE(latency);
    EXPECT_NEAR(*latency, 12.5, 1e-6);
    // Cleared so that the check below can show that an edit without a sent time leaves it unset.
    latency.reset();
    edit.sentAt.reset();
    EXPECT_EQ(listenLine(42, edit, 1, true, &latency), "[42] edit seq=7 ctx=cmd keymap=main left=\"git ch\" right=\"\"");
    EXPECT_FALSE(latency);

    ShellNames names;
    names.names = {{ShellNames::Kind::alias, "a", ""}, {ShellNames::Kind::builtin, "b", ""},
                   {ShellNames::Kind::alias, "c", ""}};
    ShellCompletions completions;
    completions.id = 3;
    completions.status = ShellCompletions::Status::partial;
    completions.items.resize(2);
    struct Case {
        ShellMessage message;
        std::string line;
    };
    // Texts appear as byte counts, so /tmp gives 4B. The grid holds 24 rows and 80 columns but is
    // printed columns first, and its area agrees with the cells: 80 x 9 is 720 and 24 x 18 is 432.
    // A partial completion status adds the word more.
    std::vector<Case> cases{
        {Hello{1, "/dev/pts/3", "zsh", "5.9", {}}, "[9] hello zsh 5.9 tty=/dev/pts/3"},
        {ShellMessage::Prompt{1, "/tmp"}, "[9] prompt status=1 cwd=4B"},
        {ShellMessage::Finish{"ls"}, "[9] finish line=2B"},
        {ShellMessage::KeyPress{Key::esc, 4}, "[9] key esc seq=4"},
        {GridReport{5, 2, 3, GridSize{24, 80, 9, 18, 720, 432}}, "[9] grid seq=5 row=2 col=3 80x24 cell=9x18px area=720x432px"},
        {ValueRequest{8, "/home", {"git", "time"}}, "[9] values wanted serial=8 cwd=5B git,time"},
        {completions, "[9] shell completions id=3 more matches=2"},
        {ShellCommands{{"/bin", "/usr/bin"}, {"git"}}, "[9] commands 2 completed-by-shell=1"},
        {names, "[9] names aliases=2 functions=0 builtins=1"},
        {ShellMessage::Execute{}, "[9] execute"},
        {ShellMessage::Stale{}, "[9] stale (replace rejected)"},
        // What the shell says about itself stays on one line.
        {Hello{1, "tty\n", "zsh\x1b", "5", {}}, "[9] hello zsh\\u{1B} 5 tty=tty\\u{A}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listenLine(9, c.message, 0, false), c.line);
    }
}

#include "quillfen/Pid.hpp"

TEST(ReplacePid, Parse) {
    struct Case {
        std::string word;
        std::optional<std::int32_t> pid;
    };
    // A pid must be positive and fit in 32 signed bits, so 2147483647 passes and 2147483648 does
    // not. One leading plus and leading zeros are accepted, while a blank, a lone plus or a stray
    // letter makes the whole word invalid.
    std::vector<Case> cases{{"42", 42},        {"+42", 42},         {"0", std::nullopt},  {"-42", std::nullopt},
                            {"-0", std::nullopt}, {"4x2", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
                            {"99999999999", std::nullopt}, {"2147483647", 2147483647}, {"2147483648", std::nullopt},
                            {" 1", std::nullopt}, {"007", 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(parsePID(c.word), c.pid) << c.word;
    }
}
