// `quillfen theme` end to end: the tool writes the prompt files, real zsh and bash under
// tmux draw them, and values from outside (a folder name, a branch name) stay text.
#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace quillfen::tool::test;
using quillfen::testing::readFile;
using quillfen::testing::writeFile;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

// A folder whose name is a command substitution, holding a repository on a branch whose
// name is made of backquotes, another substitution and prompt escapes.
const std::string hostileFolder = "$(touch pwned)";
// Git refuses a space in a branch name, so ${IFS} stands in for it and becomes white space once a
// shell evaluates the text. Each touch names its own file, so a leftover file tells which of the
// three names was run. The !! at the end would be a history expansion.
const std::string hostileBranch = "`touch${IFS}pwned2`$(touch${IFS}pwned3)%F{red}!!";

class ThemeCommandTest : public ::testing::Test {
protected:
    quillfen::testing::TempHome home;
    // Built from home, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    fs::path repo = home.home() / hostileFolder / "repo";

    // TERM is fixed so that the colours don't depend on the machine running the tests, and the
    // bundle identifier is cleared because the glyph choice depends on it; the preview test sets
    // its own. No commit is made, so HEAD names a branch that has no commit yet.
    void SetUp() override {
        home.setEnv("TERM", "xterm-256color");
        home.setEnv("__CFBundleIdentifier", std::nullopt);
        fs::create_directories(repo);
        git({"init", "-q"});
        git({"checkout", "-q", "-b", hostileBranch});
    }

    // The folder and branch names go in as separate arguments, with no shell line built from them.
    // A failed ASSERT leaves only this function, but gtest then skips the test body because SetUp
    // had a fatal failure.
    void git(std::vector<std::string> args) {
        quillfen::platform::SubprocessOptions options;
        options.argv = {"git", "-C", repo.string()};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.deadline = std::chrono::seconds(30);
        ASSERT_TRUE(quillfen::platform::Subprocess::run(options).succeeded());
    }

    // Nothing ran: no file that the hostile names would make exists anywhere.
    void expectNothingRan() {
        for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
            // The whole file name is compared, since the test's own folder "$(touch pwned)"
            // contains the word too and must not count as a hit.
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name != "pwned" && name != "pwned2" && name != "pwned3") << entry.path();
        }
    }

    // The screen with its colours once it holds the text (the shell may still be redrawing).
    static std::string colored(const TmuxServer& tmux, const std::string& text) {
        std::string screen;
        // 400 rounds of 50 ms give the text about 20 seconds. The last capture is returned even
        // when the text never came, so the caller's own check fails and shows the screen.
        for (int i = 0; i < 400 && screen.find(text) == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // -e keeps the colour sequences in the capture. TmuxServer::capture leaves them out,
            // so waitFor could not find a coloured text.
            screen = tmux.tmux({"capture-pane", "-p", "-e", "-t", "main"}).stdoutData;
        }
        return screen;
    }

    // Trailing blanks are cut so that size() gives the column where the visible text ends, as long
    // as the line is plain ASCII: "ab  " becomes "ab", size 2.
    static std::vector<std::string> screenLines(const std::string& screen) {
        std::vector<std::string> lines;
        std::istringstream in(screen);
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && line.back() == ' ') {
                line.pop_back();
            }
            lines.push_back(line);
        }
        return lines;
    }

    // The line holding the text, or empty.
    static std::string lineWith(const std::string& screen, const std::string& text) {
        // The topmost match wins, so an older prompt still on the screen is found before a newer
        // one.
        for (const auto& line : screenLines(screen)) {
            if (line.find(text) != std::string::npos) {
                return line;
            }
        }
        return {};
    }

    // The order of the result is whatever the directory gives; the callers compare only the number
    // of entries.
    std::vector<fs::path> zshrcBackups() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(home.home())) {
            if (entry.path().filename().string().starts_with(".zshrc.quillfen-backup-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
};

// The count covers the interactive shells running at that moment: 0 before a test opens its tmux
// pane, 1 while its shell is running.
std::string toldShells(int count) {
    return "open shells asked to switch: " + std::to_string(count) +
           " (a tab opened before this version of Quillfen needs to be reopened)\n";
}

// Expected after `theme set` wherever the test has not run `install zsh`, even if bash is
// installed.
const std::string notInstalled = "the zsh integration is not installed yet: run `quillfen install`\n";

// The size is tested first, so text[2] and text[5] are in range. Only the shape counts, not the
// value: "99:99:99" passes too. The cast is needed because isdigit is undefined for negative char
// values.
bool isClock(const std::string& text) {
    return text.size() == 8 && text[2] == ':' && text[5] == ':' &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == ':'; });
}

// Follows one zsh through the whole cycle: install, set, a first prompt, a change of folder, then
// `theme off` while the shell is still open. The later steps rely on the screen the earlier ones
// left.
TEST_F(ThemeCommandTest, ZshDrawsTheThemeAndGetsItsOwnPromptBack) {
    // Written before the install, so the tool edits an existing file and there is a recognisable
    // prompt to come back to after `theme off`.
    writeFile(home.home() / ".zshrc", "PS1='READY> '\n");
    ASSERT_EQ(runTool({"install", "zsh"}).exitCode, 0);
    // Counted after the install, so that a backup made by the install itself is not taken for the
    // one `theme set` makes.
    const auto backupsBefore = zshrcBackups().size();

    auto set = runTool({"theme", "set", "pure", "--transient", "--instant"});
    ASSERT_EQ(set.exitCode, 0) << set.stderrData;
    EXPECT_EQ(set.stdoutData, "theme: Pure (glyphs: auto, transient, first prompt early)\n" + toldShells(0));
    const std::string zshrc = readFile(home.home() / ".zshrc");
    // rfind with position 0 can match only at the very start, so this asks that the block for the
    // early first prompt comes before everything else in .zshrc.
    EXPECT_EQ(zshrc.rfind("# >>> quillfen first >>>\n", 0), 0u) << zshrc;
    ASSERT_EQ(zshrcBackups().size(), backupsBefore + 1);

    TmuxServer tmux;
    // Starting in the home folder makes the folder part a bare "~", and exec puts the interactive
    // zsh in place of the shell that launched it.
    tmux.start(100, 24, "cd ~ && exec zsh -i");
    std::string screen = tmux.waitFor("\u276f");
    // The first line: the folder in bold cyan, the time ending one column short of the edge (100 columns).
    const std::string first = lineWith(screen, "~");
    // The text ends at column 99 of 100, and the clock takes the last 8 columns, so it starts at
    // 99 - 8 = 91.
    ASSERT_EQ(first.size(), 99u) << screen;
    EXPECT_TRUE(isClock(first.substr(91))) << first;
    // 1 is bold and 36 is cyan. This needs a capture of its own, because the screen read above has
    // no colours in it.
    EXPECT_THAT(colored(tmux, "\x1b[1m\x1b[36m~"), HasSubstr("\x1b[1m\x1b[36m~"));

    // The single quotes keep the typed line itself from running the substitution; the ~ stays
    // outside them because a quoted one is not expanded. Whatever runs after that was run by the
    // prompt.
    tmux.sendText("cd ~/'" + hostileFolder + "'/repo");
    tmux.sendKeys({"Enter"});
    // The typed command does not contain the branch name, so finding it means that the prompt for
    // the new folder has been drawn.
    screen = tmux.waitFor(hostileBranch);
    EXPECT_THAT(lineWith(screen, hostileBranch), HasSubstr("~/" + hostileFolder + "/repo on " + hostileBranch))
        << screen;
    // The finished prompt shrank to its last line: one folder line is left, the new one.
    EXPECT_THAT(screen, HasSubstr("\u276f cd ~/'" + hostileFolder + "'/repo\n")) << screen;
    // The first prompt's full line was "~" followed by blanks up to the clock, while the new one
    // has "~/". A line with "~ " would be the old prompt left at full size; lineWith gives an
    // empty string when there is none.
    EXPECT_EQ(lineWith(screen, "~ ").find("~ "), std::string::npos) << screen;
    expectNothingRan();

    auto off = runTool({"theme", "off"});
    ASSERT_EQ(off.exitCode, 0) << off.stderrData;
    // The zsh in the tmux pane is still open, so now one shell is told.
    EXPECT_EQ(off.stdoutData, "the prompt is drawn by your shell setup again\n" + toldShells(1));
    EXPECT_THAT(readFile(home.home() / ".zshrc"), Not(HasSubstr("quillfen first")));
    // An empty command makes the shell draw another prompt, which is where the switch becomes
    // visible.
    tmux.sendKeys({"Enter"});
    screen = tmux.waitFor("READY> ");
    EXPECT_THAT(screen, HasSubstr("READY> ")) << screen;
    expectNothingRan();
}

// The bash counterpart, without the transient and early prompt options. It also checks the exit
// status in the right part of the line.
TEST_F(ThemeCommandTest, BashDrawsTheThemeWithTheRightTextAtTheEdge) {
    writeFile(home.home() / ".bashrc", "PS1='READY$ '\n");
    ASSERT_EQ(runTool({"install", "bash"}).exitCode, 0);
    auto set = runTool({"theme", "set", "pure", "--glyphs", "unicode"});
    ASSERT_EQ(set.exitCode, 0) << set.stderrData;
    // Only bash was installed, so the hint about zsh stands between the theme line and the shell
    // count.
    EXPECT_EQ(set.stdoutData, "theme: Pure (glyphs: unicode)\n" + notInstalled + toldShells(0));

    TmuxServer tmux;
    tmux.start(100, 24, "cd ~ && exec bash -i");
    std::string screen = tmux.waitFor("\u276f");
    std::string first = lineWith(screen, "~");
    ASSERT_EQ(first.size(), 99u) << screen;
    EXPECT_TRUE(isClock(first.substr(91))) << first;
    EXPECT_THAT(colored(tmux, "\x1b[1m\x1b[36m~"), HasSubstr("\x1b[1m\x1b[36m~"));

    // The final false leaves exit status 1 behind for the next prompt to show.
    tmux.sendText("cd ~/'" + hostileFolder + "'/repo; false");
    tmux.sendKeys({"Enter"});
    screen = tmux.waitFor(hostileBranch);
    first = lineWith(screen, hostileBranch);
    EXPECT_EQ(first.rfind("~/" + hostileFolder + "/repo on " + hostileBranch, 0), 0u) << screen;
    EXPECT_EQ(first.size(), 99u) << first;
    // The clock starts at column 91 and "[1] " takes the four before it, so it starts at 87. The
    // left part is 25 columns of folder and " on " plus 48 of branch name, 73 in all, so both
    // parts fit on one line.
    EXPECT_EQ(first.substr(87, 4), "[1] ") << first;
    expectNothingRan();

    ASSERT_EQ(runTool({"theme", "off"}).exitCode, 0);
    tmux.sendKeys({"Enter"});
    screen = tmux.waitFor("READY$ ");
    EXPECT_THAT(screen, HasSubstr("READY$ ")) << screen;
}

// The steps build on each other: the choices stored by one `theme set` are what the next ones
// keep, and the failures at the end must leave them alone.
TEST_F(ThemeCommandTest, ListSetAndTheirFailures) {
    auto list = runTool({"theme", "list"});
    ASSERT_EQ(list.exitCode, 0);
    EXPECT_THAT(list.stdoutData, HasSubstr("  lean\n    The folder's name"));
    EXPECT_THAT(list.stdoutData, HasSubstr("  powerline\n    Coloured blocks"));
    EXPECT_THAT(list.stdoutData, HasSubstr("\n    After the powerline look; best with a Nerd Font\n"));
    EXPECT_THAT(list.stdoutData, HasSubstr("\nno theme in use: the prompt is drawn by your shell setup\nyour own themes: " +
                                           (home.config() / "quillfen/themes").string() + "/<name>.json\n"));
    // With no theme in use there is no glyph choice to report either.
    EXPECT_THAT(list.stdoutData, Not(HasSubstr("glyphs:")));

    // Valid JSON but no valid theme: the list has to name the problem and still go on to the other
    // themes.
    writeFile(home.config() / "quillfen/themes/bad.json", "{}");
    writeFile(home.root() / "mine.json", R"({"format":1,"name":"Mine","prompt":[["> "]]})");
    // The theme is given as a path outside the theme folder, and the option comes before it, so
    // the order of the words must not matter.
    ASSERT_EQ(runTool({"theme", "set", "--glyphs", "nerd", (home.root() / "mine.json").string()}).exitCode, 0);
    list = runTool({"theme", "list"});
    EXPECT_THAT(list.stdoutData, HasSubstr("  bad (unusable: theme.format: missing (expected 1))\n"));
    EXPECT_THAT(list.stdoutData, HasSubstr("* " + (home.root() / "mine.json").string() + "\nglyphs: nerd\n"));

    // A set without options keeps the stored choices.
    ASSERT_EQ(runTool({"theme", "set", "lean", "--transient"}).exitCode, 0);
    // Two earlier commands meet here: nerd comes from the set of mine.json, transient from the set
    // of lean.
    auto kept = runTool({"theme", "set", "classic"});
    EXPECT_EQ(kept.stdoutData, "theme: Classic (glyphs: nerd, transient)\n" + notInstalled + toldShells(0));
    EXPECT_THAT(runTool({"theme", "list"}).stdoutData, HasSubstr("* classic\n"));

    // Taken before the failing commands and compared afterwards, so a refused option or an unknown
    // name may not change the stored choice, not even in part.
    const std::string before = readFile(home.config() / "quillfen/theme.json");
    auto bad = runTool({"theme", "set", "lean", "--glyphs", "emoji"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.stderrData, "quillfen: --glyphs: auto, ascii, unicode or nerd\n");
    auto missing = runTool({"theme", "set", "nothing-here"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.stderrData, "quillfen: no theme named nothing-here (see `quillfen theme list`)\n");
    EXPECT_EQ(missing.stdoutData, ""); // nothing printed or announced
    EXPECT_EQ(readFile(home.config() / "quillfen/theme.json"), before);
    // The option is the last word, so there is nothing left to take as its value.
    EXPECT_EQ(runTool({"theme", "set", "--glyphs"}).stderrData, "quillfen: --glyphs needs a value\n");

    auto noWords = runTool({"theme", "set"});
    EXPECT_EQ(noWords.exitCode, 1);
    EXPECT_THAT(noWords.stderrData, HasSubstr("theme set"));
    auto unknown = runTool({"theme", "show"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_THAT(unknown.stderrData, HasSubstr("unknown command: theme show"));
    // `theme off` takes no further words; an extra one is refused instead of ignored.
    EXPECT_EQ(runTool({"theme", "off", "now"}).exitCode, 1);
}

// What `theme set` refuses by its id is no usable theme in `theme list` (which says why)
// nor in `theme preview`.
TEST_F(ThemeCommandTest, ListAndPreviewRefuseWhatSetRefuses) {
    struct Case {
        std::string file; // in the user's theme folder
        // The file name without its last ".json", so "mine.json.json" has the id "mine.json".
        std::string id;
        std::string theme;
        std::string problem;
        std::string refusal; // what set says, when not the problem: the id reads as a file
    };
    const std::string good = R"({"format":1,"name":"Mine","prompt":[["> "]]})";
    // The first two have a good theme under a bad name, the last two a good name with a bad theme.
    // "mine.json" reads as a path to `theme set`, which looks for it in the current directory,
    // while the list judges it as a name. In "late" the prompt is fine and only the transient part
    // is wrong, so that part has to be checked as well.
    const std::vector<Case> cases{
        {"two words.json", "two words", good, "not a theme name: two words", ""},
        {"mine.json.json", "mine.json", good, "not a theme name: mine.json",
         "can't read " + (fs::current_path() / "mine.json").string()},
        {"red.json", "red", R"({"format":1,"name":"Red","prompt":[["%F{red}> "]]})",
         "theme.prompt[0][0].text: unknown value {red}", ""},
        {"late.json", "late", R"({"format":1,"name":"Late","prompt":[["> "]],"transient":["{nothing}"]})",
         "theme.transient[0].text: unknown value {nothing}", ""},
    };
    for (const auto& c : cases) {
        writeFile(home.config() / "quillfen/themes" / c.file, c.theme);
    }
    // The same theme text under a usable name, which shows that the name alone makes the first two
    // cases fail.
    writeFile(home.config() / "quillfen/themes/fine.json", good);
    // List and preview run once with all the files in place, so one bad theme must not keep the
    // others from being shown. The loop then compares both outputs with what `theme set` says.
    const auto list = runTool({"theme", "list"});
    ASSERT_EQ(list.exitCode, 0);
    const auto preview = runTool({"theme", "preview"});
    ASSERT_EQ(preview.exitCode, 0);
    EXPECT_THAT(list.stdoutData, HasSubstr("\n  fine (yours)\n"));
    EXPECT_THAT(preview.stdoutData, HasSubstr(" fine \u2500"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto set = runTool({"theme", "set", c.id});
        EXPECT_EQ(set.exitCode, 1);
        EXPECT_EQ(set.stderrData, "quillfen: " + (c.refusal.empty() ? c.problem : c.refusal) + "\n");
        EXPECT_THAT(list.stdoutData, HasSubstr("\n  " + c.id + " (unusable: " + c.problem + ")\n"));
        // A theme that is drawn has a header with its id followed by a rule; looking for that form
        // avoids matching the id elsewhere.
        EXPECT_THAT(preview.stdoutData, Not(HasSubstr(" " + c.id + " \u2500")));
        const auto one = runTool({"theme", "preview", c.id});
        EXPECT_EQ(one.exitCode, 1);
        EXPECT_EQ(one.stderrData, set.stderrData);
    }
    // No refused set may have stored a choice.
    EXPECT_FALSE(fs::exists(home.config() / "quillfen/theme.json"));
}

// File names and texts from outside reach the terminal inert: no clipboard write, no
// screen clear from a theme or scheme named with control characters.
TEST_F(ThemeCommandTest, OutsideTextIsShownWithItsControlCharactersEscaped) {
    // These are real ESC and BEL bytes in a file name: the sequence by which a program asks the
    // terminal to write the clipboard.
    const std::string hostile = "x\x1b]52;c;cHduZWQ=\a";
    const std::string mine = R"({"format":1,"name":"Mine","description":"a\u001b[2Jb","prompt":[["> "]]})";
    writeFile(home.config() / "quillfen/themes" / (hostile + ".json"), mine);
    writeFile(home.config() / "quillfen/themes/odd.json",
              R"({"format":1,"name":"Odd","prompt":[["> "]],"x\u001b]52;c;cHduZWQ=\u0007":1})");
    writeFile(home.config() / "quillfen/colors" / (hostile + ".json"), "{}");
    // The texts come in by different ways: a file name, a description, a JSON key, and an argument
    // that matches no file.
    const std::vector<std::vector<std::string>> runs = {
        {"theme", "list"},       {"theme", "preview"}, {"theme", "preview", hostile}, {"colors", "list"},
        {"theme", "set", "odd"}, {"theme", "set", hostile + "-missing"},
    };
    for (const auto& words : runs) {
        auto r = runTool(words);
        for (const std::string& output : {r.stdoutData, r.stderrData}) {
            // A lone ESC is not forbidden, because the preview draws with colour sequences of its
            // own. Only BEL, the start of an operating system command and the screen clear must be
            // missing.
            EXPECT_EQ(output.find('\a'), std::string::npos) << words[1] << ": " << output;
            EXPECT_EQ(output.find("\x1b]"), std::string::npos) << words[1] << ": " << output;
            EXPECT_EQ(output.find("\x1b[2J"), std::string::npos) << words[1] << ": " << output;
        }
    }
    EXPECT_THAT(runTool({"theme", "list"}).stdoutData,
                HasSubstr("  x\\u{1B}]52;c;cHduZWQ=\\u{7} (unusable: not a theme name: x\\u{1B}]52;c;cHduZWQ=\\u{7})\n"));
    EXPECT_THAT(runTool({"colors", "list"}).stdoutData, HasSubstr("  x\\u{1B}]52;c;cHduZWQ=\\u{7} (unusable: "));

    // A name of any length comes back cut.
    auto longName = runTool({"theme", "set", std::string(5000, 'n')});
    EXPECT_EQ(longName.exitCode, 1);
    // The name alone has 5000 characters, so a message below 400 bytes cannot hold it whole; the
    // ellipsis shows where it was cut.
    EXPECT_LT(longName.stderrData.size(), 400u);
    EXPECT_THAT(longName.stderrData, HasSubstr("nnn\u2026\n"));
}

// The sample command goes where a shell puts it, after the left part: it never wraps
// behind the right part.
TEST_F(ThemeCommandTest, PreviewTypesTheSampleCommandAfterTheLeftPart) {
    for (const char* theme : {"powerline", "right"}) {
        // A new server for each theme, so the second capture can't hold output of the first.
        TmuxServer tmux;
        tmux.runInPane(60, 30, shellQuoted(toolPath()) + " theme preview " + theme);
        // The text returned by runInPane is not used because capture joins wrapped lines. Without
        // -J a wrap stays visible as a line break, and the pane is still there to read because
        // runInPane keeps it alive.
        const std::string screen = tmux.tmux({"capture-pane", "-p", "-t", "main"}).stdoutData;
        EXPECT_THAT(screen, HasSubstr("git status")) << theme << "\n" << screen;
        // This is what a wrapped command looks like: the g in the last column and the rest on the
        // next line.
        EXPECT_THAT(screen, Not(HasSubstr("\nit status"))) << theme << "\n" << screen;
    }
}

TEST_F(ThemeCommandTest, PreviewDrawsWithTheTerminalsGlyphs) {
    const std::string header = "\x1b[2m\u2500\u2500 powerline \u2500\u2500\x1b[0m\n";
    // Not yet listed in icon-terminals, so the first preview has to do without nerd glyphs.
    home.setEnv("__CFBundleIdentifier", "com.example.term");
    auto drawn = runTool({"theme", "preview", "powerline"});
    EXPECT_EQ(drawn.exitCode, 0);
    EXPECT_TRUE(drawn.stdoutData.starts_with(header)) << drawn.stdoutData;
    EXPECT_THAT(drawn.stdoutData, HasSubstr("\u25b6")); // unicode separators
    EXPECT_THAT(drawn.stdoutData, Not(HasSubstr("\ue0b0")));
    EXPECT_THAT(drawn.stdoutData, HasSubstr("git status\n"));
    EXPECT_TRUE(drawn.stdoutData.ends_with("\n\n"));

    // The terminal's icon font is set up: nerd glyphs, also for every theme at once.
    writeFile(home.config() / "quillfen/shell/icon-terminals", "other\ncom.example.term\n");
    EXPECT_THAT(runTool({"theme", "preview", "powerline"}).stdoutData, HasSubstr("\ue0b0"));
    // The terminal is listed by now, so without the option these would be nerd glyphs: --glyphs
    // goes before what the terminal can do. The rules in the headers stay as they are at the ascii
    // level.
    auto all = runTool({"theme", "preview", "--glyphs", "ascii"});
    EXPECT_THAT(all.stdoutData, Not(HasSubstr("\ue0b0")));
    for (const char* name : {"classic", "lean", "powerline", "pure", "right"}) {
        EXPECT_THAT(all.stdoutData, HasSubstr(" " + std::string(name) + " \u2500"));
    }

    auto missing = runTool({"theme", "preview", "nothing-here"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.stdoutData, "");
    EXPECT_EQ(missing.stderrData, "quillfen: no theme named nothing-here (see `quillfen theme list`)\n");
    EXPECT_EQ(missing.stdoutData, ""); // nothing printed or announced
    // One name at most: a second one is an error.
    EXPECT_EQ(runTool({"theme", "preview", "a", "b"}).exitCode, 1);
}

// `quillfen listen` and `quillfen preview` answer the prompt's value requests: the git
// counts of a real zsh's prompt follow the work tree at the next prompt.
TEST_F(ThemeCommandTest, ListenAndPreviewAnswerThePromptsGitValues) {
    writeFile(home.home() / ".zshrc", "PS1='READY> '\n");
    ASSERT_EQ(runTool({"install", "zsh"}).exitCode, 0);
    ASSERT_EQ(runTool({"theme", "set", "pure", "--glyphs", "ascii"}).exitCode, 0);
    // Each command with the text it prints once it is ready.
    const std::pair<const char*, const char*> sessions[] = {{"listen", "listening on"}, {"preview", "previewing on"}};
    for (const auto& [session, ready] : sessions) {
        SCOPED_TRACE(session);
        quillfen::testing::Process::Options options;
        options.argv = {toolPath(), session};
        quillfen::testing::Process host(options);
        // The shell is started only after the host has said it is ready, so that the first
        // prompt's request finds someone to answer it.
        ASSERT_TRUE(host.waitFor(1, ready));

        TmuxServer tmux;
        // The path contains "$(touch pwned)", so it needs the single quotes in the command line
        // that tmux hands to a shell.
        tmux.start(100, 24, "cd '" + repo.string() + "' && exec zsh -i");
        std::string screen = tmux.waitFor(hostileBranch);
        // No untracked files yet. The branch name has no question mark, so one on this line could
        // only be a count.
        EXPECT_THAT(lineWith(screen, hostileBranch), Not(HasSubstr("?"))) << screen;

        // Two untracked files should turn into "?2", but only at the next prompt, which the Enter
        // below asks for.
        writeFile(repo / "one.txt", "1");
        writeFile(repo / "two.txt", "2");
        tmux.sendKeys({"Enter"});
        screen = tmux.waitFor(hostileBranch + " ?2");
        EXPECT_THAT(screen, HasSubstr(hostileBranch + " ?2")) << screen;
        // Removed again so that the second session also starts from a work tree without untracked
        // files.
        fs::remove(repo / "one.txt");
        fs::remove(repo / "two.txt");
    }
    expectNothingRan();
}

// The default prompt design saved as "custom" draws in a real zsh.
TEST_F(ThemeCommandTest, TheDefaultDesignDrawsInZsh) {
    writeFile(home.home() / ".zshrc", "PS1='READY> '\n");
    ASSERT_EQ(runTool({"install", "zsh"}).exitCode, 0);
    // The design is saved through the store, not the command line, and the tool then has to find
    // it in the same home.
    const quillfen::prompt::ThemeStore store(home.paths());
    store.saveDesign(quillfen::prompt::PromptDesign::defaultDesign(), true);
    ASSERT_TRUE(fs::exists(home.config() / "quillfen/themes/custom.json"));
    EXPECT_THAT(runTool({"theme", "list"}).stdoutData, HasSubstr("* custom (yours)\n"));

    TmuxServer tmux;
    tmux.start(100, 24, "cd '" + repo.string() + "' && exec zsh -i");
    const std::string screen = tmux.waitFor("\u276f");
    // The folder from the repository's top, "on" and the branch; the symbol on line two.
    EXPECT_THAT(lineWith(screen, hostileBranch), HasSubstr("repo on " + hostileBranch)) << screen;
    // The line break before the symbol shows that it stands at the start of its own line.
    EXPECT_THAT(screen, HasSubstr("\n\u276f")) << screen;
    expectNothingRan();
}

} // namespace
