/*
 * Checks how a theme is drawn for made-up shell states, without running a shell. Tests build a
 * Theme in memory or parse one, pair it with a Sample that supplies the values, and inspect either
 * the runs from render or the escape sequences from terminalText. Small helpers build segments and
 * flatten runs to plain strings, so layout can be compared apart from colors. The last test draws
 * the theme files in the resources folder and compares them with stored text, which needs a fixed
 * time and time zone.
 */
#include "QuillfenPrompt/ThemePreview.hpp"

#include "testing/TempHome.hpp"
#include "platform/UserPaths.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace quillfen::prompt {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using namespace ThemePreview;
using Segment = Theme::Segment;
using GlyphText = Theme::GlyphText;

// Sets just the text, style and "when" conditions; a segment that depends on the typed command
// gets its whenCommand assigned afterwards.
Segment text(const std::string& t, Theme::Style style = {}, std::vector<Theme::Condition> when = {}) {
    Segment s;
    s.text = GlyphText::plain(t);
    s.style = std::move(style);
    s.when = std::move(when);
    return s;
}

Theme::Style on(const char* background) { return {std::nullopt, ThemeColor::named(background)}; }

// Keeps run boundaries but drops style and source, so a separator shows up as an entry of its own.
std::vector<std::string> texts(const std::vector<Run>& runs) {
    std::vector<std::string> result;
    for (const auto& run : runs) {
        result.push_back(run.text);
    }
    return result;
}

// The texts of every line, "|" between left and right.
std::vector<std::string> shown(const Theme& theme, const Sample& sample) {
    // Joining the runs hides their boundaries, and a line with nothing on either side still yields
    // "|", which is how the blank line before the prompt appears.
    std::vector<std::string> result;
    for (const auto& line : render(theme, GlyphLevel::unicode, sample)) {
        std::string all;
        for (const auto& run : line.left) {
            all += run.text;
        }
        all += "|";
        for (const auto& run : line.right) {
            all += run.text;
        }
        result.push_back(all);
    }
    return result;
}

TEST(ThemePreviewTest, LinesSidesAndConditions) {
    Theme theme;
    theme.blankLineBefore = true;
    // The preview has no typed command, so this segment must be missing from the expected lines of
    // both samples.
    Segment command = text("never");
    command.whenCommand = {"git"};
    theme.prompt = {{text("{user}@{host} "), command, text("bad ", {}, {{ThemeVariable::error}}),
                     text("fine ", {}, {{ThemeVariable::ok}}), text("j{jobs} ", {}, {{ThemeVariable::jobs}}),
                     text("[{dir_head}]", {}, {{ThemeVariable::dirHead}})},
                    {text("{status} {duration}")}};
    theme.rightFirstLine = {text("{git_branch}")};
    theme.right = {text("{node_version}", {}, {{ThemeVariable::nodeVersion, true}}), text("R")};
    // The failed sample ran 75 seconds, so it shows "1m15s" here and nothing once the minimum is
    // raised to 100 below.
    theme.duration.minSeconds = 2;
    EXPECT_EQ(shown(theme, Sample::standard()),
              (std::vector<std::string>{"|", "sam@debian fine [~/Projects/shop/src/]|main", "0 |R"}));
    EXPECT_EQ(shown(theme, Sample::failed()),
              (std::vector<std::string>{"|", "sam@debian bad j1 [~/Projects/shop/src/]|main", "1 1m15s|R"}));
    Sample home = Sample::standard();
    // A bare "~" has no parent part, so dir_head is empty and the whole bracketed segment
    // disappears, brackets included.
    home.directory = "~";
    home.values[ThemeVariable::jobs] = "0"; // not set for conditions, shown as text
    theme.prompt[0].push_back(text("<{jobs}>"));
    theme.directory.maxFolders = 3;
    // Index 1 is the first prompt line, because the blank line takes index 0.
    EXPECT_EQ(shown(theme, home)[1], "sam@debian fine <0>|main");
    theme.duration.minSeconds = 100;
    EXPECT_EQ(shown(theme, Sample::failed())[2], "1 |R");
    theme.prompt.clear();
    // Without prompt lines nothing is drawn, even though blankLineBefore and both right lists are
    // still set.
    EXPECT_TRUE(render(theme, GlyphLevel::nerd, Sample::standard()).empty());
}

TEST(ThemePreviewTest, FolderHeadAndTail) {
    struct Case {
        int maxFolders;
        bool fromRepository;
        std::string prefix;
        std::string dir;
    };
    // The sample folder is ~/Projects/shop/src/cart. A limit of 3 keeps shop, src and cart behind
    // the prefix; counting from the repository starts at shop, which fits in 3, so no prefix
    // appears. A limit of 0 keeps the full path, and a limit of 1 leaves the prefix alone as the
    // head.
    for (const auto& c : std::vector<Case>{{3, false, "\u2026/", "\u2026/shop/src/|cart"},
                                           {3, true, "\u2026/", "shop/src/|cart"},
                                           {0, false, "", "~/Projects/shop/src/|cart"},
                                           {1, false, ">", ">|cart"}}) {
        Theme theme;
        theme.directory = {c.maxFolders, c.fromRepository, c.prefix};
        theme.prompt = {{text("{dir_head}|{dir_tail}")}};
        EXPECT_EQ(shown(theme, Sample::standard())[0], c.dir + "|");
    }
    // Units below the largest are kept even at zero, as in "1h0m0s"; 90061 is 86400 + 3600 + 60 +
    // 1. Zero seconds gives empty text although the minimum is 0.
    for (auto [seconds, expected] : std::vector<std::pair<long long, std::string>>{
             {75, "1m15s"}, {3600, "1h0m0s"}, {90061, "1d1h1m1s"}, {0, ""}}) {
        Theme theme;
        theme.duration = {0, ""};
        theme.prompt = {{text("{duration}")}};
        Sample sample;
        sample.seconds = seconds;
        EXPECT_EQ(shown(theme, sample)[0], expected + "|");
    }
}

TEST(ThemePreviewTest, PowerlineSeparatorsAndSources) {
    Theme theme;
    theme.powerline = Theme::Powerline{GlyphText{"\uE0B0", ">", ""}, GlyphText{"\uE0B2", "<", ""}};
    theme.prompt = {{text("a", on("red")), text("b", on("red")), text("c", on("blue"))}};
    theme.right = {text("d", on("red")), text("e", on("blue"))};
    const auto lines = render(theme, GlyphLevel::unicode, Sample::standard());
    ASSERT_EQ(lines.size(), 1u);
    // No separator stands between "a" and "b" because they share a background; one follows where
    // red meets blue, and another closes the line.
    EXPECT_EQ(texts(lines[0].left), (std::vector<std::string>{"a", "b", ">", "c", ">"}));
    // A left separator takes the color being left as foreground and the next one as background;
    // the closing one has no background.
    EXPECT_EQ(lines[0].left[2].style, (Theme::Style{ThemeColor::named("red"), ThemeColor::named("blue")}));
    EXPECT_EQ(lines[0].left[4].style, (Theme::Style{ThemeColor::named("blue"), std::nullopt}));
    EXPECT_EQ(lines[0].left[2].source, std::nullopt);
    // The index counts segments in the list, not runs: "c" is run 3 but segment 2, since the
    // separator has no source.
    EXPECT_EQ(lines[0].left[3].source, (Source{Source::List::prompt(0), 2}));
    // On the right, separators come before their segment, so the foreground is the color being
    // entered and the background the one before it.
    EXPECT_EQ(texts(lines[0].right), (std::vector<std::string>{"<", "d", "<", "e"}));
    EXPECT_EQ(lines[0].right[0].style, (Theme::Style{ThemeColor::named("red"), std::nullopt}));
    EXPECT_EQ(lines[0].right[2].style, (Theme::Style{ThemeColor::named("blue"), ThemeColor::named("red")}));
    EXPECT_EQ(lines[0].right[3].source, (Source{Source::List::right(), 1}));
    // Empty ascii separators leave no runs; the backgrounds stay.
    const auto ascii = render(theme, GlyphLevel::ascii, Sample::standard());
    EXPECT_EQ(texts(ascii[0].left), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ascii[0].left[2].style.bg, ThemeColor::named("blue"));
}

TEST(ThemePreviewTest, WidthsAndTerminalText) {
    Theme theme;
    theme.prompt = {{text("0123456789")}};
    theme.right = {text("abcde", {ThemeColor::indexed(8), std::nullopt, true})};
    // 10 columns of text, 4 spaces and 5 columns on the right make 19 of 20, leaving the last
    // column free. The carriage return and the move by 10 then put the cursor back after the left
    // text.
    EXPECT_EQ(terminalText(theme, GlyphLevel::nerd, Sample::standard(), 20),
              "0123456789    \x1b[1;90mabcde\x1b[0m\r\x1b[10C");
    // 10 + 5 would fill all 15 columns, so the right side is dropped, along with the cursor
    // movement.
    EXPECT_EQ(terminalText(theme, GlyphLevel::nerd, Sample::standard(), 15), "0123456789");
    // The right side belongs to the last line, so it returns beside "x": 1 + 8 + 5 is 14 of 15
    // columns.
    theme.prompt.push_back({text("x", {std::nullopt, std::nullopt, false, true, true, true})});
    EXPECT_EQ(terminalText(theme, GlyphLevel::nerd, Sample::standard(), 15),
              "0123456789\n\x1b[2;3;4mx\x1b[0m        \x1b[1;90mabcde\x1b[0m\r\x1b[1C");
}

// The built-in themes drawn with both samples at every level, against stored texts.
// QUILLFEN_UPDATE_GOLDENS=1 writes them afresh.
TEST(ThemePreviewTest, BuiltInThemeGoldens) {
    qtest::TempHome home;
    // The C library picks up a changed TZ through tzset, so both calls must come before any
    // drawing that shows the time.
    home.setEnv("TZ", "UTC");
    ::tzset();
    const fs::path themes = fs::path(QUILLFEN_FIXTURES).parent_path().parent_path() / "resources/Themes";
    const fs::path goldens = fs::path(QUILLFEN_FIXTURES) / "preview";
    const std::time_t now = 1'700'000'000; // 22:13:20 UTC
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(themes)) {
        const Theme theme = Theme::parse(qtest::readFile(entry.path()));
        std::string drawn;
        for (GlyphLevel level : glyphlevel::allCases) {
            drawn += "== " + std::string(glyphlevel::rawValue(level)) + "\n";
            // The typed command lands right after the left prompt, where terminalText leaves the
            // cursor.
            drawn += terminalText(theme, level, Sample::standard(), 60, now) + "git status\n";
            drawn += terminalText(theme, level, Sample::failed(), 60, now) + "\n";
        }
        const fs::path golden = goldens / (entry.path().stem().string() + ".txt");
        // After an update the comparison reads back what was just written, so changes to the
        // drawing have to be judged from the golden files themselves.
        if (quillfen::platform::UserPaths::current().variable("QUILLFEN_UPDATE_GOLDENS")) {
            qtest::writeFile(golden, drawn);
        }
        EXPECT_EQ(drawn, qtest::readFile(golden)) << golden;
        ++count;
    }
    // Keeps an empty folder from passing unnoticed; adding or removing a theme file means changing
    // this number.
    EXPECT_EQ(count, 5u);
    ::unsetenv("TZ");
    ::tzset();
}

} // namespace
} // namespace quillfen::prompt
