/*
 * Runs the command-line tool as a child process against a temporary home and checks its exit code,
 * its printed text and the files it leaves or removes. Each test sets up its TempHome before the
 * first tool run, because the commands name no folder and yet must act on that home. The tool runs
 * within a test build on one another, such as install, hook, install again, uninstall, so their
 * order matters. Two tests go further and start an interactive zsh in tmux, to check what a user
 * would see rather than only what is on disk. The uninstall tests compare the user's own files
 * with the text written at the start.
 */
#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "platform/Desktop/AccessibilityBus.hpp"
#include "platform/Desktop/LoginItem.hpp"
#include "testing/DbusSession.hpp"
#include "testing/FakeAccessibilityLauncher.hpp"
#include "testing/TempHome.hpp"
#include "testing/Tmux.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

using namespace quillfen::tool::test;
using quillfen::testing::readFile;
using quillfen::testing::writeFile;
namespace fs = std::filesystem;

TEST(ShellCommands, InstallZshPutsQuillfenOnPathOfARealZsh) {
    quillfen::testing::TempHome home;
    // Compared byte for byte after the uninstall, so the block the install appends has to come out
    // with no stray blank line and no lost final newline.
    const std::string original = "# my zshrc\nexport EDITOR=vi\n";
    writeFile(home.home() / ".zshrc", original);

    auto r = runTool({"install", "zsh"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrData;
    const fs::path script = home.config() / "quillfen/shell/quillfen.zsh";
    const std::string rc = (home.home() / ".zshrc").string();
    // The backup's name is not predictable here, so this match stops at "(backup: " and the next
    // one picks up again at the closing bracket.
    ASSERT_NE(r.stdoutData.find("installed: " + script.string() + "\nsourced from the end of " + rc + " (backup: "),
              std::string::npos)
        << r.stdoutData;
    EXPECT_NE(r.stdoutData.find(")\nopen a new terminal tab to load it\n"), std::string::npos) << r.stdoutData;
    // These two remarks belong to bash, where InstallBashNamesTheLoginFile expects them, and must
    // not show up for zsh.
    EXPECT_EQ(r.stdoutData.find("login shells"), std::string::npos);
    EXPECT_EQ(r.stdoutData.find("bash gets"), std::string::npos);

    // The hook prints exactly what was installed.
    auto hook = runTool({"hook", "zsh"});
    EXPECT_EQ(hook.exitCode, 0);
    EXPECT_EQ(hook.stdoutData, readFile(script));

    // Installing again changes nothing.
    auto again = runTool({"install"});
    EXPECT_EQ(again.exitCode, 0);
    // Only the first line is compared. Were there no newline, find would give npos, and npos + 1
    // wraps to 0, so the empty substring would fail the comparison.
    EXPECT_EQ(again.stdoutData.substr(0, again.stdoutData.find('\n') + 1), "already installed (" + rc + ")\n");

    {
        // Lives in its own block so that the tmux object is destroyed before the uninstall below
        // takes the script away.
        TmuxServer tmux;
        tmux.start(100, 20, "zsh -i");
        // whence -p searches PATH alone, so a function or alias called quillfen could not satisfy
        // the check. The typed line itself shows up as "FOUND:$(", so waiting for "FOUND:/"
        // matches only the printed result, and ":END" rejects a longer path that merely starts
        // with the link.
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
    // Without a shell name the command means zsh here, and a second removal is a plain message
    // rather than a change to the file.
    auto twice = runTool({"uninstall"});
    EXPECT_EQ(twice.stdoutData, "not installed\n");
}

TEST(ShellCommands, InstallBashNamesTheLoginFile) {
    quillfen::testing::TempHome home;
    // A bash login shell reads .bash_profile in preference to .profile, so with this file present
    // it is the one the install has to hook and name.
    writeFile(home.home() / ".bash_profile", "# login\n");
    auto r = runTool({"install", "bash"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrData;
    std::vector<std::string> lines;
    // Splits at newlines and drops any unfinished last line. For "a\nb\n", start 0 and end 1 give
    // "a", start 2 and end 3 give "b", and from 4 find returns npos and the loop stops.
    for (size_t start = 0, end; (end = r.stdoutData.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(r.stdoutData.substr(start, end - start));
    }
    // Has to stop the test, since the checks below index up to lines[4].
    ASSERT_GE(lines.size(), 5u) << r.stdoutData;
    EXPECT_EQ(lines[0], "installed: " + (home.config() / "quillfen/shell/quillfen.bash").string());
    // Full equality also rules out a "(backup: " part: the test wrote no .bashrc, so there was
    // nothing to copy.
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
    // rfind with position 0 can match only at index 0, which makes this a starts-with test.
    EXPECT_EQ(r.stderrData.rfind("quillfen: install failed: ", 0), 0u) << r.stderrData;
    // The first newline is also the last character, so the error is exactly one line. Empty output
    // would pass here, as npos equals 0 - 1 in size_t, but the check above already fails on it.
    EXPECT_EQ(r.stderrData.find('\n'), r.stderrData.size() - 1);
}

// The user chose a theme, colours and a tab title while the integration was off: only
// the choices exist. Installing brings every file the script sources up to date first,
// so the first shell after it starts with the user's look.
TEST(ShellCommands, InstallWritesTheCompiledLookBeforeTheBlock) {
    quillfen::testing::TempHome home;
    const fs::path cfg = home.config() / "quillfen";
    // If the installed block did not take over, this prompt would be on the screen, which is what
    // the PLAIN> check below looks for.
    writeFile(home.home() / ".zshrc", "PS1='PLAIN> '\n");
    writeFile(cfg / "theme.json", R"({"theme": "pure", "glyphs": "ascii", "transient": false, "instant": false})");
    writeFile(cfg / "colors/mine.json", R"({"format": 1, "name": "Mine", "appearance": "dark",
      "background": "#102030", "foreground": "#d0e0f0",
      "ansi": ["#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
               "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"]})");
    // The scheme value matches the file stem of colors/mine.json, not the display name "Mine"
    // inside it.
    writeFile(cfg / "colors.json", R"({"scheme": "mine", "native": [], "lists": false, "syntax": false})");
    writeFile(cfg / "tab-title.json", R"({"isOn": true})");

    auto r = runTool({"install", "zsh"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrData;
    // Checked before any shell starts, so it is the install that wrote these files and not a first
    // shell catching up.
    for (const char* name : {"prompt.zsh", "colors.zsh", "tab-title", "generation", "quillfen.zsh"}) {
        EXPECT_TRUE(fs::is_regular_file(cfg / "shell" / name)) << name;
    }

    quillfen::testing::Tmux::Options options;
    options.command = {"/usr/bin/zsh", "-i"};
    // HOME and XDG_CONFIG_HOME lead the shell to the temporary home, so it reads the .zshrc and
    // the compiled files made above.
    options.environment = {"HOME=" + home.home().string(), "TMPDIR=" + home.tmp().string(),
                           "XDG_RUNTIME_DIR=" + home.runtime().string(), "XDG_CONFIG_HOME=" + home.config().string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                           "TERM=xterm-256color"};
    // Starting in the home folder is what makes the prompt and the tab title show "~", which the
    // checks below wait for.
    options.workingDirectory = home.home();
    quillfen::testing::Tmux tmux(options);
    // Pure's two lines at the ascii level (the folder, then the symbol), not the zshrc's own prompt.
    ASSERT_TRUE(tmux.waitForScreen([](const std::string& screen) {
        // The last line must be ">" and nothing else: a screen ending in "\nPLAIN>" ends in "N>"
        // and does not match.
        return screen.find("~ ") != std::string::npos && screen.ends_with("\n>");
    })) << tmux.screen();
    EXPECT_EQ(tmux.screen().find("PLAIN>"), std::string::npos) << tmux.screen();
    // The colour file gave the pane the scheme's colours.
    EXPECT_TRUE(quillfen::testing::Tmux::waitUntil([&] {
        // Polled, because the prompt can be on screen before tmux has taken in the colours. The
        // format asks for the foreground first, so the expected pair is in the reverse order of
        // the scheme file.
        return tmux.run({"display-message", "-p", "#{pane_fg} #{pane_bg}"}) == "#d0e0f0 #102030\n";
    })) << tmux.run({"display-message", "-p", "#{pane_fg} #{pane_bg}"});
    // The standard tab title names the folder.
    EXPECT_TRUE(quillfen::testing::Tmux::waitUntil([&] { return tmux.paneTitle() == "~"; })) << tmux.paneTitle();
}

// A write killed half-way (here by the file size limit) leaves its temporary file beside
// the file it was to replace; the next write into that folder takes it away.
TEST(ShellCommands, AWriteKilledHalfWayLeavesNoTemporaryFileForGood) {
    quillfen::testing::TempHome home;
    const auto leftovers = [&] {
        std::vector<std::string> found;
        // Walks the whole temporary root rather than the shell folder, so a temporary file left
        // anywhere in it counts. The lambda looks afresh at each call, which lets the test compare
        // before and after the second install.
        for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
            if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    };
    quillfen::platform::SubprocessOptions options;
    // The tool's path follows the -c text and so becomes $0. ulimit -f 1 caps a written file at
    // 1024 bytes, and writing past that raises SIGXFSZ. exec puts the tool in bash's place, so the
    // signal ends the process being watched; a bash left in between could report it as an exit
    // code instead. The && keeps the tool from running without the limit.
    options.argv = {"/bin/bash", "-c", "ulimit -f 1 && exec \"$0\" install zsh", toolPath()};
    options.deadline = std::chrono::seconds(60);
    const auto killed = quillfen::platform::Subprocess::run(options);
    // The rest makes sense only if the write was really cut off, so any other ending stops the
    // test.
    ASSERT_EQ(killed.termSignal, SIGXFSZ) << killed.stderrData;
    const auto left = leftovers();
    ASSERT_EQ(left.size(), 1u);
    // The leftover has to lie in the folder of its target, because the next write into that same
    // folder is what clears it.
    EXPECT_EQ(fs::path(left.front()).parent_path(), home.config() / "quillfen/shell");

    const auto again = runTool({"install", "zsh"});
    ASSERT_EQ(again.exitCode, 0) << again.stderrData;
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_regular_file(home.config() / "quillfen/shell/quillfen.zsh"));
}

namespace {

// Backups beside a file, in name order.
std::vector<fs::path> backupsOf(const fs::path& file) {
    std::vector<fs::path> found;
    // Looks at the one folder without descending. The file itself may be missing, as .bashrc is
    // after the uninstall, but its parent folder must exist or the iterator throws.
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        // The prefix holds the file's own name, so a backup of .bashrc is not counted for .profile
        // in the same folder.
        if (entry.path().filename().string().starts_with(file.filename().string() + ".quillfen-backup-")) {
            found.push_back(entry.path());
        }
    }
    // Directory iteration has no fixed order.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

// Everything the tool and the app made outside their own folders goes: the login entry,
// the accessibility switch that Allow… turned on, the kitty folder `colors native` made,
// and every backup but the one of each file from before Quillfen first changed it.
TEST(ShellCommands, UninstallAllLeavesNothingOfQuillfensBehind) {
    quillfen::testing::TempHome home;
    quillfen::testing::DbusSession bus;
    // The switch starts off, so that allowing accessibility below really changes it and the
    // uninstall has something to undo. Locals are destroyed in reverse order, so the launcher goes
    // before the bus it was created after.
    quillfen::testing::FakeAccessibilityLauncher launcher(false);
    const fs::path zshrc = home.home() / ".zshrc";
    const fs::path profile = home.home() / ".profile";
    writeFile(zshrc, "# mine\n");
    writeFile(profile, "# my profile\n");
    // Takes .zshrc and .profile each through install, uninstall and install, so there can be more
    // than one backup to thin out. It ends with both shells installed, which gives the final
    // uninstall work in each. No .bashrc is written beforehand, so that file is the tool's own.
    for (const auto& words : std::vector<std::vector<std::string>>{{"install"},
                                                                    {"install", "bash"},
                                                                    {"uninstall"},
                                                                    {"install"},
                                                                    {"uninstall", "bash"},
                                                                    {"install", "bash"},
                                                                    {"colors", "set", "nord"},
                                                                    {"colors", "native", "kitty"}}) {
        auto r = runTool(words);
        ASSERT_EQ(r.exitCode, 0) << words[0] << ": " << r.stderrData;
    }
    ASSERT_TRUE(fs::exists(home.config() / "kitty/kitty.conf"));
    // What the app's "Open at login" and "Allow…" leave.
    const quillfen::platform::LoginItem login(home.paths(), "dev.quillfen.Quillfen");
    // Made in the test's process but on the temporary home's paths, where the separate tool
    // process finds it: its output names the entry under ~/.config/autostart.
    login.enable("/opt/Quillfen.app/Contents/MacOS/Quillfen");
    ASSERT_TRUE(quillfen::platform::allowAccessibility(home.paths()));
    ASSERT_TRUE(launcher.enabled());

    auto r = runTool({"uninstall", "--all"});
    EXPECT_EQ(r.exitCode, 0) << r.stdoutData << r.stderrData;
    // The leading newline pins the match to the start of a line.
    EXPECT_NE(r.stdoutData.find("\napp.open-at-login: off, ~/.config/autostart/dev.quillfen.Quillfen.desktop removed\n"),
              std::string::npos)
        << r.stdoutData;
    EXPECT_NE(r.stdoutData.find("\napp.accessibility: turned off again"), std::string::npos) << r.stdoutData;
    EXPECT_NE(r.stdoutData.find("terminal colors: taken out of the config of kitty\n"), std::string::npos)
        << r.stdoutData;
    EXPECT_FALSE(fs::exists(login.file()));
    EXPECT_FALSE(login.isEnabled());
    EXPECT_FALSE(launcher.enabled());
    // The whole folder must go, not just kitty.conf, since the folder did not exist before the
    // tool made it.
    EXPECT_FALSE(fs::exists(home.config() / "kitty"));
    EXPECT_EQ(readFile(zshrc), "# mine\n");
    EXPECT_EQ(readFile(profile), "# my profile\n");
    for (const auto& [file, text] : {std::pair{zshrc, "# mine\n"}, std::pair{profile, "# my profile\n"}}) {
        const auto backups = backupsOf(file);
        // Guards backups[0] below.
        ASSERT_EQ(backups.size(), 1u) << file;
        // Shows that the right one was kept: a backup taken while the integration's lines were in
        // the file would differ from this text.
        EXPECT_EQ(readFile(backups[0]), text);
        // Named where the output lists what stays.
        EXPECT_NE(r.stdoutData.find("\n  ~/" + backups[0].filename().string() + "  your ~/" +
                                    file.filename().string() + " from before Quillfen first changed it\n"),
                  std::string::npos)
            << r.stdoutData;
    }
    EXPECT_TRUE(backupsOf(home.home() / ".bashrc").empty()) << "the install made ~/.bashrc, the uninstall took it";
    EXPECT_FALSE(fs::exists(home.home() / ".bashrc"));

    // Run again: nothing left to do, the user's files and their one backup untouched.
    auto again = runTool({"uninstall", "--all"});
    EXPECT_EQ(again.exitCode, 0) << again.stderrData;
    // Both lines were printed by the first run; their absence shows that an entry or switch
    // already undone is not reported again.
    EXPECT_EQ(again.stdoutData.find("\napp.open-at-login:"), std::string::npos) << again.stdoutData;
    EXPECT_EQ(again.stdoutData.find("\napp.accessibility:"), std::string::npos) << again.stdoutData;
    EXPECT_EQ(backupsOf(zshrc).size(), 1u);
}

// A switch the user had turned on stays on.
TEST(ShellCommands, UninstallAllLeavesAnAccessibilitySwitchQuillfenDidNotTurnOn) {
    quillfen::testing::TempHome home;
    quillfen::testing::DbusSession bus;
    quillfen::testing::FakeAccessibilityLauncher launcher(true);
    // Succeeds although the switch is already on, so a true result does not mean that Quillfen
    // changed anything. The uninstall has to tell the two cases apart.
    ASSERT_TRUE(quillfen::platform::allowAccessibility(home.paths()));
    auto r = runTool({"uninstall", "--all"});
    EXPECT_EQ(r.exitCode, 0) << r.stdoutData << r.stderrData;
    EXPECT_TRUE(launcher.enabled());
    // Searched without a leading newline, unlike in the test above, so a mention anywhere in the
    // output fails.
    EXPECT_EQ(r.stdoutData.find("app.accessibility"), std::string::npos) << r.stdoutData;
}

TEST(ShellCommands, UninstallBashNamesEveryFileItCleaned) {
    quillfen::testing::TempHome home;
    writeFile(home.home() / ".bashrc", "# rc\n");
    // With no .bash_profile in this home, .profile is the login file that the install hooks and
    // the uninstall has to name second.
    writeFile(home.home() / ".profile", "# profile\n");
    ASSERT_EQ(runTool({"install", "bash"}).exitCode, 0);
    auto r = runTool({"uninstall", "bash"});
    EXPECT_EQ(r.exitCode, 0) << r.stderrData;
    EXPECT_EQ(r.stdoutData, "removed from " + (home.home() / ".bashrc").string() + " and " +
                                (home.home() / ".profile").string() + "; open a new tab\n");
    EXPECT_EQ(readFile(home.home() / ".profile"), "# profile\n");
}

// A selection file that does not read is named as broken, never taken for no choice.
TEST(ShellCommands, ListsNameABrokenSelectionFile) {
    // Two ways to be broken: the theme file is cut off after a comma and is not JSON at all, while
    // the colours file is valid JSON with a number where a scheme name belongs.
    const struct {
        const char* command;
        const char* file;
        const char* contents;
        const char* nothing;
    } cases[] = {
        {"theme", "theme.json", "{\"theme\": \"pure\",", "no theme in use"},
        {"colors", "colors.json", "{\"scheme\": 7}", "no colors in use"},
    };
    for (const auto& c : cases) {
        // A new home for each case, so the first broken file cannot affect the second.
        quillfen::testing::TempHome home;
        const fs::path file = home.config() / "quillfen" / c.file;
        writeFile(file, c.contents);
        auto r = runTool({c.command, "list"});
        // A broken selection does not make the list command fail; it is reported in the normal
        // output.
        EXPECT_EQ(r.exitCode, 0) << c.command << ": " << r.stderrData;
        // Stops at the opening bracket because the reason inside differs between the two cases.
        EXPECT_NE(r.stdoutData.find("\n" + file.string() + " is corrupt ("), std::string::npos) << r.stdoutData;
        EXPECT_EQ(r.stdoutData.find(c.nothing), std::string::npos) << r.stdoutData;
        EXPECT_EQ(readFile(file), c.contents) << "left for the user to mend";
    }
}
