/*
 * Installs the zsh integration into a temporary home, then runs the listen command in one tmux
 * session and an interactive zsh in another. Text typed in the shell is checked on the listener's
 * screen, and the id read from that screen is passed to replace, which edits the live command
 * line. The listener is awaited before the shell starts, so the shell finds it already running.
 */
#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "testing/TempHome.hpp"

#include <gtest/gtest.h>

using namespace quillfen::tool::test;

TEST(ListenWithZsh, ReportsARealZshAndItsKeystrokes) {
    quillfen::testing::TempHome home;
    ASSERT_EQ(runTool({"install", "zsh"}).exitCode, 0);

    TmuxServer tmux;
    // The trailing sleep keeps the session open after listen ends, so its exit status can still be
    // read.
    tmux.start(200, 60, shellQuoted(toolPath()) + " listen; echo listen-exit=$?; sleep 60", "listen");
    tmux.waitFor("(Ctrl-C to stop)", 20, 0, "listen");
    tmux.start(100, 20, "zsh -i", "shell");
    std::string screen = tmux.waitFor(" hello zsh ", 30, 0, "listen");
    EXPECT_NE(screen.find("] attached\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("] hello zsh "), std::string::npos) << screen;

    tmux.sendText("git ch", "shell");
    screen = tmux.waitFor("left=6B right=0B latency=", 30, 0, "listen");
    EXPECT_NE(screen.find("left=6B right=0B latency="), std::string::npos) << screen;

    // replace changes the live line when it still is what we expect.
    size_t at = screen.find("] hello zsh ");
    ASSERT_NE(at, std::string::npos);
    // For "[123] hello zsh ", at is the "]" and open the "[", which leaves the three characters
    // "123".
    size_t open = screen.rfind('[', at);
    const std::string pid = screen.substr(open + 1, at - open - 1);
    auto replaced = runTool({"replace", pid, "git ch", "", "git checkout ", ""});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.stderrData;
    std::string shell = tmux.waitFor("git checkout", 20, 0, "shell");
    EXPECT_NE(shell.find("git checkout"), std::string::npos) << shell;

    // A second listen is refused while this one holds the hub.
    auto second = runTool({"listen"});
    EXPECT_EQ(second.exitCode, 1);

    tmux.sendKeys({"C-c"}, "listen");
    screen = tmux.waitFor("listen-exit=", 20, 0, "listen");
    EXPECT_NE(screen.find("edits="), std::string::npos) << screen;
    EXPECT_EQ(screen.find("edits=0"), std::string::npos) << screen;
    EXPECT_NE(screen.find("listen-exit=0"), std::string::npos) << screen;
}
