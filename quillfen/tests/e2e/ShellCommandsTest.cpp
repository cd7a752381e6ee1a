#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "testing/TempHome.hpp"
#include "testing/Tmux.hpp"

#include <filesystem>
#include <gtest/gtest.h>

using namespace quillfen::tool::test;
using quillfen::testing::readFile;
using quillfen::testing::writeFile;
namespace fs = std::filesystem;

TEST(ShellCommands, InstallZshPutsQuillfenOnPathOfARealZsh) {
    quillfen::testing::TempHome home;
    const std::string original = "# my zshrc\nexport EDITOR=vi\n";
    writeFile(home.home() / ".zshrc", original);

    auto r = runTool({"install", "zsh"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrData;
    const fs::path script = home.config() / "quillfen/shell/quillfen.zsh";
    const std::string rc = (home.home() / ".zshrc").string();
    ASSERT_NE(r.stdoutData.find("installed: " + script.string() + "\nsourced from the end of " + rc + " (backup: "),
              std::string::npos)
        << r.stdoutData;
    EXPECT_NE(r.stdoutData.find(")\nopen a new terminal tab to load it\n"), std::string::npos) << r.stdoutData;
    EXPECT_EQ(r.stdoutData.find("login shells"), std::string::npos);
    EXPECT_EQ(r.stdoutData.find("bash gets"), std::string::npos);

    // The hook prints exactly what was installed.
    auto hook = runTool({"hook", "zsh"});
    EXPECT_EQ(hook.exitCode, 0);
    EXPECT_EQ(hook.stdoutData, readFile(script));

    // Installing again changes nothing.
    auto again = runTool({"install"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.stdoutData.substr(0, again.stdoutData.find('\n') + 1), "already installed (" + rc + ")\n");

    {
        TmuxServer tmux;
        tmux.start(100, 20, "zsh -i");
        tmux.sendText("print -r -- FOUND:$(whence -p quillfen):END");
        tmux.sendKeys({"Enter"});
        std::string screen = tmux.waitFor("FOUND:/");
        const std::string link = (home.config() / "quillfen/shell/bin/quillfen").string();
        EXPECT_NE(screen.find("FOUND:" + link + ":END"), std::string::npos) << screen;
    }

    auto removed = runTool({"uninstall", "zsh"});
    EXPECT_EQ(removed.exitCode, 0);
    EXPECT_EQ(removed.stdoutData, "removed from " + rc + "; open a new tab\n");
    EXPECT_EQ(readFile(rc), original);
    EXPECT_FALSE(fs::exists(script));
    auto twice = runTool({"uninstall"});
    EXPECT_EQ(twice.stdoutData, "not installed\n");
}

TEST(ShellCommands, InstallBashNamesTheLoginFile) {
    quillfen::testing::TempHome home;
    writeFile(home.home() / ".bash_profile", "# login\n");
    auto r = runTool({"install", "bash"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrData;
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = r.stdoutData.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(r.stdoutData.substr(start, end - start));
    }
    ASSERT_GE(lines.size(), 5u) << r.stdoutData;
    EXPECT_EQ(lines[0], "installed: " + (home.config() / "quillfen/shell/quillfen.bash").string());
    EXPECT_EQ(lines[1], "sourced from the end of " + (home.home() / ".bashrc").string());
    EXPECT_EQ(lines[2], "and of " + (home.home() / ".bash_profile").string() + ", which login shells read instead");
    EXPECT_EQ(lines[3], "bash gets prompt themes and terminal colors; autocomplete needs zsh");
    EXPECT_EQ(lines[4], "open a new terminal tab to load it");
    EXPECT_EQ(runTool({"hook", "bash"}).stdoutData, readFile(home.config() / "quillfen/shell/quillfen.bash"));
}

TEST(ShellCommands, InstallFailureIsReported) {
    quillfen::testing::TempHome home;
    // The shell folder cannot be made where a file stands.
    writeFile(home.config() / "quillfen", "not a folder");
    auto r = runTool({"install"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stderrData.rfind("quillfen: install failed: ", 0), 0u) << r.stderrData;
    EXPECT_EQ(r.stderrData.find('\n'), r.stderrData.size() - 1);
}

// The user chose a theme, colours and a tab title while the integration was off: only
// the choices exist. Installing brings every file the script sources up to date first,
// so the first shell after it starts with the user's look.
TEST(ShellCommands, InstallWritesTheCompiledLookBeforeTheBlock) {
    quillfen::testing::TempHome home;
    const fs::path cfg = home.config() / "quillfen";
    writeFile(home.home() / ".zshrc", "PS1='PLAIN> '\n");
    writeFile(cfg / "theme.json", R"({"theme": "pure", "glyphs": "ascii", "transient": false, "instant": false})");
    writeFile(cfg / "colors/mine.json", R"({"format": 1, "name": "Mine", "appearance": "dark",
      "background": "#102030", "foreground": "#d0e0f0",
      "ansi": ["#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
               "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"]})");
    writeFile(cfg / "colors.json", R"({"scheme": "mine", "native": [], "lists": false, "syntax": false})");
    writeFile(cfg / "tab-title.json", R"({"isOn": true})");

    auto r = runTool({"install", "zsh"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrData;
    for (const char* name : {"prompt.zsh", "colors.zsh", "tab-title", "generation", "quillfen.zsh"}) {
        EXPECT_TRUE(fs::is_regular_file(cfg / "shell" / name)) << name;
    }

    quillfen::testing::Tmux::Options options;
    options.command = {"/usr/bin/zsh", "-i"};
    options.environment = {"HOME=" + home.home().string(), "TMPDIR=" + home.tmp().string(),
                           "XDG_RUNTIME_DIR=" + home.runtime().string(), "XDG_CONFIG_HOME=" + home.config().string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                           "TERM=xterm-256color"};
    options.workingDirectory = home.home();
    quillfen::testing::Tmux tmux(options);
    // Pure's two lines at the ascii level (the folder, then the symbol), not the zshrc's own prompt.
    ASSERT_TRUE(tmux.waitForScreen([](const std::string& screen) {
        return screen.find("~ ") != std::string::npos && screen.ends_with("\n>");
    })) << tmux.screen();
    EXPECT_EQ(tmux.screen().find("PLAIN>"), std::string::npos) << tmux.screen();
    // The colour file gave the pane the scheme's colours.
    EXPECT_TRUE(quillfen::testing::Tmux::waitUntil([&] {
        return tmux.run({"display-message", "-p", "#{pane_fg} #{pane_bg}"}) == "#d0e0f0 #102030\n";
    })) << tmux.run({"display-message", "-p", "#{pane_fg} #{pane_bg}"});
    // The standard tab title names the folder.
    EXPECT_TRUE(quillfen::testing::Tmux::waitUntil([&] { return tmux.paneTitle() == "~"; })) << tmux.paneTitle();
}
