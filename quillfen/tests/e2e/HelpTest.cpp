/*
 * Checks the help pages and usage errors of the built tool against stored pages and literal texts.
 * Without a terminal the layout is for 80 columns; inside tmux panes it follows the width of the
 * pane. The tests also cover the many ways to ask for the same page, the name the tool calls
 * itself by when started through a link, and words that must not appear in help on this platform.
 */
#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "testing/TempHome.hpp"

#include <gtest/gtest.h>

using namespace quillfen::tool::test;
using quillfen::testing::readFile;

namespace {

// The pages are read from the source tree, so a change to a help text needs its stored page
// changed at each width. The names end in the column count, as in root.80.txt.
std::string golden(const std::string& name) {
    return readFile(std::string(QUILLFEN_SOURCE_DIR) + "/cli-commands/tests/fixtures/help/" + name);
}

} // namespace

TEST(ToolHelp, WithoutTerminalIsLaidOutFor80Columns) {
    const std::string root = golden("root.80.txt");
    // No arguments, each spelling of help, and an unknown word followed by a help flag all give
    // the root page with exit code 0.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-h"}, {"--help"}, {"help"}, {"nosuch", "--help"}}) {
        auto r = runTool(args);
        EXPECT_EQ(r.exitCode, 0);
        // The empty argument list has no first word, so the label must not index into it.
        EXPECT_EQ(r.stdoutData, root) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(r.stderrData, "");
    }
    auto install = runTool({"help", "install"});
    EXPECT_EQ(install.stdoutData, golden("install.80.txt"));
    EXPECT_EQ(runTool({"install", "--help"}).stdoutData, golden("install.80.txt"));
    EXPECT_EQ(runTool({"theme", "set", "--help"}).stdoutData, golden("theme-set.80.txt"));
    // Asking twice, with the help word and the flag, gives the same page as asking once.
    EXPECT_EQ(runTool({"help", "theme", "set", "-h"}).stdoutData, golden("theme-set.80.txt"));
}

TEST(ToolHelp, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string stderrText;
    };
    // The texts are compared whole, including where long usage lines break and how far the next
    // line is indented. Command names are case-sensitive, so Install is unknown. An unknown word
    // at the top brings the root usage, while one under colors brings the usage of colors alone.
    std::vector<Case> cases{
        {{"hook"}, "quillfen: usage: quillfen hook zsh|bash\nsee quillfen hook --help\n"},
        {{"hook", "fish"}, "quillfen: usage: quillfen hook zsh|bash\nsee quillfen hook --help\n"},
        {{"uninstall", "--all", "zsh"}, "quillfen: usage: quillfen uninstall [zsh|bash] [--all]\nsee quillfen uninstall --help\n"},
        {{"install", "zsh", "bash"}, "quillfen: usage: quillfen install [zsh|bash]\nsee quillfen install --help\n"},
        {{"replace", "1", "a", "b", "c"},
         "quillfen: usage: quillfen replace <pid> <expect-left> <expect-right> <new-left>\n"
         "                        <new-right>\nsee quillfen replace --help\n"},
        {{"complete"}, "quillfen: usage: quillfen complete <text-before-cursor> [<text-after-cursor>] [--specs\n"
                       "                         <dir>]\nsee quillfen complete --help\n"},
        {{"complete", "--specs"}, "quillfen: --specs needs a value\n"},
        {{"preview", "stray"},
         "quillfen: unknown option: stray\nusage: quillfen preview [--specs <dir>] [--show-buffer]\nsee quillfen preview --help\n"},
        {{"listen", "--show-buffer", "x"},
         "quillfen: unknown option: x\nusage: quillfen listen [--show-buffer]\nsee quillfen listen --help\n"},
        {{"spec", "x"}, "quillfen: usage: quillfen spec\nsee quillfen spec --help\n"},
        {{"Install"}, "quillfen: unknown command: Install\n" + golden("root-usage.80.txt")},
        {{"help", "nosuch"}, "quillfen: unknown command: nosuch\n" + golden("root-usage.80.txt")},
        {{"help", "colors", "nosuch", "x"},
         "quillfen: unknown command: colors nosuch\nusage: quillfen colors list\n"
         "       quillfen colors set <scheme> [--light <scheme>] [--lists|--no-lists]\n"
         "                           [--syntax|--no-syntax]\n"
         "       quillfen colors native [off] ghostty|kitty|wezterm|alacritty|all\n"
         "       quillfen colors preview <scheme>\n"
         "       quillfen colors reset\n"
         "       quillfen colors off\n"
         "see quillfen colors --help\n"},
    };
    for (const auto& c : cases) {
        auto r = runTool(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args[0];
        // Errors go to stderr alone, so a caller that reads stdout gets nothing it could take for
        // a result.
        EXPECT_EQ(r.stdoutData, "") << c.args[0];
        EXPECT_EQ(r.stderrData, c.stderrText) << c.args[0];
    }
    // After "--" a help flag is an ordinary word.
    auto r = runTool({"hook", "--", "-h"});
    // Read as a flag, -h would have printed the page with exit code 0; here it is a shell name
    // that hook does not know.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stderrData, "quillfen: usage: quillfen hook zsh|bash\nsee quillfen hook --help\n");
}

TEST(ToolHelp, ShortNameLinkRenamesEveryText) {
    quillfen::testing::TempHome home;
    auto link = home.root() / "qf";
    std::filesystem::create_symlink(toolPath(), link);
    // The third argument is the path the tool is started by. The link points at the same binary,
    // so the new name can only come from that path.
    auto r = runTool({"--help"}, std::nullopt, link.string());
    EXPECT_NE(r.stdoutData.find("Usage: qf [<command>]\n"), std::string::npos);
    EXPECT_NE(r.stdoutData.find("\n  qf install\n"), std::string::npos);
    // Finding the new name is not enough: the old one must be gone from the commands as well.
    EXPECT_EQ(r.stdoutData.find("quillfen install"), std::string::npos);
    r = runTool({"hook"}, std::nullopt, link.string());
    EXPECT_EQ(r.stderrData, "qf: usage: qf hook zsh|bash\nsee qf hook --help\n");
    r = runTool({"help", "nope"}, std::nullopt, link.string());
    EXPECT_EQ(r.stderrData.rfind("qf: unknown command: nope\nusage: qf [<command>]\n", 0), 0u) << r.stderrData;
}

TEST(ToolHelp, TerminalWidthsInTmux) {
    struct Case {
        int columns;
        std::string command;
        std::string expected;
    };
    std::vector<Case> cases;
    // Every width has its own stored pages. The unknown command is included because its usage is
    // laid out for the terminal too, although it is an error.
    for (int width : {40, 80, 100}) {
        std::string w = std::to_string(width);
        cases.push_back({width, "--help", golden("root." + w + ".txt")});
        cases.push_back({width, "help install", golden("install." + w + ".txt")});
        cases.push_back({width, "help theme set", golden("theme-set." + w + ".txt")});
        cases.push_back({width, "help colours",
                         "quillfen: unknown command: colours\n" + golden("root-usage." + w + ".txt")});
    }
    // Widths outside 40 to 100 use the nearest limit: a pane of 30 columns gets the page for 40,
    // and one of 200 gets the page for 100.
    cases.push_back({30, "--help", golden("root.40.txt")});
    cases.push_back({200, "--help", golden("root.100.txt")});
    for (const auto& c : cases) {
        TmuxServer tmux;
        // With 150 rows a long page fits on the screen without its top scrolling away.
        std::string screen = tmux.runInPane(c.columns, 150, shellQuoted(toolPath()) + " " + c.command);
        // Both sides go through the same normalizing, so the comparison does not depend on how a
        // screen capture differs from a file in the details it removes.
        EXPECT_EQ(normalized(screen), normalized(c.expected)) << c.columns << " " << c.command;
    }
}

// Help speaks of this computer: no app or folder that exists only on a Mac.
TEST(ToolHelp, HelpNamesNoMacOnlyAppOrFolder) {
    const struct {
        std::vector<std::string> args;
        std::string shown; // a line the page has, so the page is the one asked for
        std::vector<std::string> absent;
    } cases[] = {
        {{"help", "icons", "font"}, "Where the font goes: ", {"iTerm2", "Terminal and", "Terminal:"}},
        {{"help", "icons", "on"}, "Tabby: its fallback font", {"iTerm2:", "Terminal:"}},
        {{"help", "icons", "setup"}, "Tabby is skipped while it runs", {"iTerm2"}},
        {{"help", "runtime", "install"}, "--from ~/Downloads/Xcode.app", {"/Applications"}},
    };
    for (const auto& c : cases) {
        auto r = runTool(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args[1] << ": " << r.stderrData;
        // The page's words with the wrapping taken out.
        std::string page;
        for (char ch : r.stdoutData) {
            const bool blank = ch == ' ' || ch == '\n';
            // A blank is added only after a character that is not a blank, so a line end and the
            // indent after it become one space: "font\n    goes" turns into "font goes". Blanks at
            // the start of the page are dropped.
            if (!blank || (!page.empty() && page.back() != ' ')) {
                page += blank ? ' ' : ch;
            }
        }
        // Without this check an empty or wrong page would pass, since the unwanted words would be
        // missing from it too.
        EXPECT_NE(page.find(c.shown), std::string::npos) << r.stdoutData;
        for (const auto& word : c.absent) {
            EXPECT_EQ(page.find(word), std::string::npos) << word << " in:\n" << r.stdoutData;
        }
    }
}
