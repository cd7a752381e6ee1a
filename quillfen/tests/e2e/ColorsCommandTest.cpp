/*
 * Checks the colors commands of the tool through their output, the files they write and the
 * colours a real terminal pane ends up with. The fixture keeps a temporary home and, when a test
 * asks for it, an interactive zsh inside tmux that has the integration installed. A command run
 * from the test changes files under that home, and the open shell takes the change up at its next
 * prompt, so the tests ask for a new prompt before they look at the pane. Pane checks poll,
 * because the shell and tmux work at their own pace.
 */
#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "testing/TempHome.hpp"
#include "testing/Tmux.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>

using namespace quillfen::tool::test;
namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// A scheme of the user's whose commands are bright magenta (palette 13, SGR 95).
constexpr const char* mineScheme = R"({"format": 1, "name": "Mine", "appearance": "dark",
  "background": "#102030", "foreground": "#d0e0f0", "syntax": {"command": "bright-magenta"},
  "ansi": ["#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
           "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"]})";

// The pane is declared after the home and is therefore destroyed first, so the shell goes before
// the folders it uses. The pointer stays empty until startZsh runs; the pane helpers must not be
// called before that.
class ColorsCommandTest : public ::testing::Test {
protected:
    fs::path cfg() const { return home.config() / "quillfen"; }

    // The style goes into a defaults file under the temporary home, so a test can choose light or
    // dark without touching the desktop's real setting. It has to be set before the colors command
    // that should see it.
    void setAppearance(const char* style) {
        quillfen::platform::Defaults(std::string(quillfen::platform::Defaults::globalDomain),
                                     cfg() / "defaults")
            .set("AppleInterfaceStyle", style);
    }

    // A real zsh with the highlighting plugin and the integration, in a pane that is its
    // own terminal as far as the integration can tell.
    void startZsh() {
        // The fixed prompt gives the tests a word to wait for, and the plugin is what draws typed
        // commands in colour.
        qtest::writeFile(home.home() / ".zshrc",
                         "PS1='READY> '\nsource /usr/share/zsh-syntax-highlighting/zsh-syntax-highlighting.zsh\n");
        auto installed = runTool({"install"});
        ASSERT_EQ(installed.exitCode, 0) << installed.stderrData;
        qtest::Tmux::Options options;
        options.command = {"/usr/bin/zsh", "-i"};
        // These are the folders of the temporary home, so the shell in the pane reads the same
        // files that the commands run from the test write.
        options.environment = {"HOME=" + home.home().string(), "TMPDIR=" + home.tmp().string(),
                               "XDG_RUNTIME_DIR=" + home.runtime().string(), "XDG_CONFIG_HOME=" + home.config().string(), "PATH=/usr/bin:/bin",
                               "LANG=C.UTF-8", "TERM=xterm-256color"};
        options.workingDirectory = home.home();
        tmux = std::make_unique<qtest::Tmux>(options);
        // A failed ASSERT leaves only this helper, not the test that called it. Callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE, otherwise they would go on with no usable pane.
        ASSERT_TRUE(tmux->waitForText("READY>")) << tmux->screen();
    }

    // tmux answers with the foreground, a space, the background and a line end. A pane whose
    // colours nobody has set reports "default default".
    std::string paneColors() { return tmux->run({"display-message", "-p", "#{pane_fg} #{pane_bg}"}); }
    // A new prompt, at which the shell reads its colour file again.
    void newPrompt() {
        // Ctrl-U empties the line first, so Enter brings a fresh prompt instead of running the
        // half-typed word.
        tmux->press("C-u");
        tmux->press("Enter");
    }
    bool waitPaneColors(const std::string& expected) {
        // The line end belongs to tmux's answer, so callers pass only the two colours.
        return qtest::Tmux::waitUntil([&] { return paneColors() == expected + "\n"; });
    }
    // The typed word with its colour codes, as the highlighter drew it.
    bool waitTypedColor(const std::string& sgr) {
        // The -e option keeps the escape codes in the captured text. The code must stand directly
        // before the word: for green the search is for ESC[32m followed at once by ls.
        return qtest::Tmux::waitUntil([&] {
            return tmux->run({"capture-pane", "-p", "-e"}).find(sgr + "ls") != std::string::npos;
        });
    }

    qtest::TempHome home;
    std::unique_ptr<qtest::Tmux> tmux;
};

} // namespace

TEST_F(ColorsCommandTest, SetThenOffChangesAnOpenShellAndGivesItBack) {
    // The scheme is chosen by its file name, mine, while the output shows the name inside the
    // file, Mine.
    qtest::writeFile(cfg() / "colors/mine.json", mineScheme);
    ASSERT_NO_FATAL_FAILURE(startZsh());
    tmux->type("ls");
    // Green is the highlighter's own colour for a known command, the state that turning the colors
    // off has to bring back.
    ASSERT_TRUE(waitTypedColor("\x1b[32m")) << tmux->run({"capture-pane", "-p", "-e"});
    EXPECT_EQ(paneColors(), "default default\n");

    auto set = runTool({"colors", "set", "mine", "--syntax"});
    ASSERT_EQ(set.exitCode, 0) << set.stderrData;
    // The count of 1 is the zsh started above, the one open shell of this home.
    EXPECT_EQ(set.stdoutData, "colors: Mine\n  also: command-line highlighting\n"
                              "open shells asked to switch: 1 (a tab opened before this version of Quillfen needs to "
                              "be reopened)\n");
    newPrompt();
    // Foreground comes first here, though the scheme's JSON lists the background first.
    EXPECT_TRUE(waitPaneColors("#d0e0f0 #102030")) << paneColors();
    tmux->type("ls");
    // Bright colours start at SGR 90 for palette entry 8, so bright magenta, entry 13, is 90 + 5 =
    // 95.
    EXPECT_TRUE(waitTypedColor("\x1b[95m")) << tmux->run({"capture-pane", "-p", "-e"});

    auto off = runTool({"colors", "off"});
    ASSERT_EQ(off.exitCode, 0) << off.stderrData;
    EXPECT_THAT(off.stdoutData, ::testing::StartsWith("every terminal shows its own colors again\nopen shells asked "
                                                      "to switch: 1"));
    newPrompt();
    EXPECT_TRUE(waitPaneColors("default default")) << paneColors();
    // Off removes both the saved choice and the file the shells read, so a shell started later
    // finds nothing to apply.
    EXPECT_FALSE(fs::exists(cfg() / "colors.json"));
    EXPECT_FALSE(fs::exists(cfg() / "shell/colors.zsh"));

    // A new shell starts in its own colours and highlighting again.
    tmux->type("exec zsh -i");
    // exec replaces the shell within the same pane, so tmux keeps its colours while zsh reads its
    // startup files from the beginning.
    tmux->press("Enter");
    ASSERT_TRUE(tmux->waitForText("READY>"));
    tmux->type("ls");
    EXPECT_TRUE(waitTypedColor("\x1b[32m")) << tmux->run({"capture-pane", "-p", "-e"});
}

TEST_F(ColorsCommandTest, LightAndDarkFollowTheDefaultsAndPreviewResets) {
    setAppearance("Dark");
    ASSERT_NO_FATAL_FAILURE(startZsh());
    // The first name is the general choice and --light names the one for a light desktop. With the
    // style set to Dark, Nord is applied.
    auto set = runTool({"colors", "set", "nord", "--light", "solarized-light"});
    ASSERT_EQ(set.exitCode, 0) << set.stderrData;
    EXPECT_THAT(set.stdoutData,
                ::testing::StartsWith("colors: Nord (the desktop is dark now; the Quillfen app follows the switch)\n"));
    newPrompt();
    EXPECT_TRUE(waitPaneColors("#d8dee9 #2e3440")) << paneColors();

    setAppearance("Light");
    // No app runs here to follow the switch, so the same command is run again; it now picks the
    // light scheme from the same pair.
    set = runTool({"colors", "set", "nord", "--light", "solarized-light"});
    EXPECT_THAT(set.stdoutData, ::testing::StartsWith("colors: Solarized Light (the desktop is light now;"));
    newPrompt();
    EXPECT_TRUE(waitPaneColors("#657b83 #fdf6e3")) << paneColors();

    // A preview colours this window only; reset brings back the scheme in use.
    tmux->type("quillfen colors preview dracula");
    // The command is typed into the pane because a preview colours the terminal it runs in.
    tmux->press("Enter");
    EXPECT_TRUE(waitPaneColors("#f8f8f2 #282a36")) << paneColors() << tmux->screen();
    // The pane shows Dracula now, yet the file the shells read still names the scheme in use. That
    // is what reset can go back to.
    EXPECT_THAT(qtest::readFile(cfg() / "shell/colors.zsh"), HasSubstr("\"Solarized Light\""));
    tmux->type("quillfen colors reset");
    tmux->press("Enter");
    EXPECT_TRUE(waitPaneColors("#657b83 #fdf6e3")) << paneColors() << tmux->screen();

    auto list = runTool({"colors", "list"});
    // The star marks both halves of the pair, dark and light; a scheme that is not chosen has two
    // spaces in its place.
    EXPECT_THAT(list.stdoutData, HasSubstr("\n* nord                 dark\n"));
    EXPECT_THAT(list.stdoutData, HasSubstr("\n  one-dark             dark\n"));
    EXPECT_THAT(list.stdoutData, HasSubstr("\n* solarized-light      light\n"));
    EXPECT_THAT(list.stdoutData, HasSubstr("in use: nord (dark), solarized-light (light)\n"));
}

TEST_F(ColorsCommandTest, ListSetAndNativeWithoutAShell) {
    // A lone brace is not valid JSON. The list must still succeed, show the scheme as unusable
    // with the reason, and go on to the next one.
    qtest::writeFile(cfg() / "colors/broken.json", "{");
    qtest::writeFile(cfg() / "colors/mine.json", mineScheme);
    auto list = runTool({"colors", "list"});
    ASSERT_EQ(list.exitCode, 0);
    EXPECT_THAT(list.stdoutData, ::testing::StartsWith("  catppuccin-latte     light\n"));
    EXPECT_THAT(list.stdoutData, HasSubstr("\n  broken (unusable: scheme: not a JSON object (or larger than 64 KB))\n"
                                           "  mine                 dark  (yours)\n"));
    EXPECT_THAT(list.stdoutData, HasSubstr("no colors in use: every terminal shows its own\nyour own schemes: " +
                                           (cfg() / "colors").string() + "/<name>.json\n"));

    // No scheme has been set yet, so there are no colours to write into a terminal's config.
    auto native = runTool({"colors", "native", "kitty"});
    EXPECT_EQ(native.exitCode, 1);
    EXPECT_EQ(native.stderrData, "quillfen: choose a scheme first: quillfen colors set <scheme>\n");

    ASSERT_EQ(runTool({"colors", "set", "mine", "--light", "one-light", "--lists", "--syntax"}).exitCode, 0);
    // The second set names neither --light nor --lists. The light scheme is gone afterwards, while
    // lists stays true from the first call and syntax turns false because --no-syntax says so.
    ASSERT_EQ(runTool({"colors", "set", "nord", "--no-syntax"}).exitCode, 0);
    EXPECT_EQ(qtest::readFile(cfg() / "colors.json"),
              "{\n  \"lists\" : true,\n  \"native\" : [],\n  \"scheme\" : \"nord\",\n  \"syntax\" : false\n}");

    // kitty has a config before its colours are turned on and alacritty has none, so turning them
    // off must restore one file and remove the other.
    qtest::writeFile(home.config() / "kitty/kitty.conf", "font_size 10\n");
    ASSERT_EQ(runTool({"colors", "native", "alacritty"}).exitCode, 0);
    auto kitty = runTool({"colors", "native", "kitty"});
    // Alacritty was turned on first, but the output names kitty first: the order does not follow
    // the order of the calls.
    EXPECT_THAT(kitty.stdoutData,
                HasSubstr("\n  kitty: kitty reloads its config when it gets SIGUSR1; new kitty processes have the "
                          "colors\n  alacritty: Alacritty reloads its config by itself\n"));
    EXPECT_THAT(runTool({"colors", "list"}).stdoutData,
                HasSubstr("also in kitty's own config: " + (home.config() / "kitty/kitty.conf").string() +
                          "\nalso in alacritty's own config: "));
    EXPECT_EQ(runTool({"colors", "native", "iterm2"}).stderrData,
              "quillfen: terminals: ghostty, kitty, wezterm, alacritty, all\n");
    ASSERT_EQ(runTool({"colors", "native", "off", "all"}).exitCode, 0);
    // The user's own line comes back byte for byte, with nothing added left behind.
    EXPECT_EQ(qtest::readFile(home.config() / "kitty/kitty.conf"), "font_size 10\n");
    EXPECT_FALSE(fs::exists(home.config() / "alacritty/alacritty.toml"));

    auto unknown = runTool({"colors", "set", "no-such"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.stderrData, "quillfen: no color scheme named no-such (see `quillfen colors list`)\n");
    EXPECT_THAT(runTool({"colors", "paint"}).stderrData, ::testing::StartsWith("quillfen: unknown command: colors paint\n"));
    EXPECT_THAT(runTool({"colors", "set"}).stderrData, HasSubstr("usage: quillfen colors set <scheme>"));

    // Without a terminal there is nothing to preview in.
    quillfen::platform::SubprocessOptions detached;
    // setsid starts the tool in a new session, which has no controlling terminal, even when the
    // test itself is run from one. With -w it waits for the tool to end, so the error text is
    // complete.
    detached.argv = {"/usr/bin/setsid", "-w", toolPath(), "colors", "preview", "nord"};
    detached.deadline = std::chrono::seconds(60);
    auto preview = quillfen::platform::Subprocess::run(detached);
    EXPECT_EQ(preview.stderrData, "quillfen: this command needs a terminal\n");
}

// Two terminals turned on at once: each run reads the selection, adds its terminal and
// writes it back, one after the other, so neither undoes the other.
TEST_F(ColorsCommandTest, NativeRunsAtOnceKeepBothTerminals) {
    ASSERT_EQ(runTool({"colors", "set", "nord"}).exitCode, 0);
    // Whether the two runs overlap depends on timing, so several rounds give a lost update more
    // chances to show. Each round starts with both terminals off; otherwise the first round's
    // result would satisfy the later ones.
    for (int round = 0; round < 6; ++round) {
        ASSERT_EQ(runTool({"colors", "native", "off", "all"}).exitCode, 0);
        // The async policy starts each run on its own thread at once. Without it the call could be
        // put off until get, and the runs would follow one another.
        auto kitty = std::async(std::launch::async, [] { return runTool({"colors", "native", "kitty"}); });
        auto alacritty = std::async(std::launch::async, [] { return runTool({"colors", "native", "alacritty"}); });
        ASSERT_EQ(kitty.get().exitCode, 0);
        ASSERT_EQ(alacritty.get().exitCode, 0);
        // kitty stands before alacritty whichever run finished first, so one fixed text can be
        // compared.
        EXPECT_THAT(qtest::readFile(cfg() / "colors.json"), HasSubstr("\"native\" : [\n    \"kitty\",\n    \"alacritty\"\n  ]"))
            << "round " << round;
    }
}
