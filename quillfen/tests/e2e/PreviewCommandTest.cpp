// `quillfen preview` against real shells under tmux: the controller completes what is
// typed, and Tab writes the chosen suggestion back into the live line.
#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"
#include "testing/Tmux.hpp"
#include "platform/UserPaths.hpp"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace quillfen::tool::test;
namespace qtest = quillfen::testing;

namespace {

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Escape alone is taken at once, not as the start of a longer key.
        qtest::writeFile(home.home() / ".zshrc", "PS1='READY> '\nKEYTIMEOUT=1\n"
                                                 "autoload -Uz compinit && compinit -u -d ~/.zcompdump\n");
        qtest::writeFile(home.home() / ".bashrc", "PS1='READY> '\n");
        ASSERT_EQ(runTool({"install", "zsh"}).exitCode, 0);
        ASSERT_EQ(runTool({"install", "bash"}).exitCode, 0);

        qtest::Process::Options options;
        options.argv = {toolPath(), "preview", "--show-buffer", "--specs",
                        std::string(QUILLFEN_SOURCE_DIR) + "/quillfen/tests/fixtures/specs"};
        preview = std::make_unique<qtest::Process>(options);
        const std::string started = lineWith("(Ctrl-C to stop)");
        ASSERT_NE(started, "");
        // "previewing on DIR (Ctrl-C to stop)": the channel folder, where each shell's pipes are.
        const auto from = started.find(" on ");
        const auto to = started.rfind(" (Ctrl-C");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos && to > from) << started;
        channel = started.substr(from + 4, to - from - 4);
    }

    // Whether the shell has read all that was sent to it: its down pipe holds nothing unread.
    // A key typed after that is read after what was sent, as a person's would be.
    bool shellReadAll(const std::string& pid) const {
        const auto pipe = channel / (pid + ".dn");
        const int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            return false;
        }
        int unread = -1;
        const bool asked = ::ioctl(fd, FIONREAD, &unread) == 0;
        ::close(fd);
        return asked && unread == 0;
    }

    // Waits until the shell knows its popup is shown: preview told it so (since it last
    // told it of a hidden one), and the shell read that. A key pressed at the popup before
    // then goes to the shell's own line editor.
    void waitUntilTheShellKnowsThePopup(const std::string& pid) {
        const std::string shown = "[" + pid + "] -> popup visible=true";
        const std::string hidden = "[" + pid + "] -> popup visible=false";
        bool told = false;
        for (auto line = transcript.rbegin(); line != transcript.rend() && !told; ++line) {
            if (line->find(hidden) != std::string::npos) {
                break;
            }
            told = line->find(shown) != std::string::npos;
        }
        if (!told) {
            ASSERT_NE(lineWith(shown), "") << seen();
        }
        ASSERT_TRUE(qtest::waitUntil([&] { return shellReadAll(pid); })) << "the shell never read what it was sent";
    }

    std::unique_ptr<qtest::Tmux> shell(const std::string& program) {
        qtest::Tmux::Options options;
        options.command = {"/usr/bin/" + program, "-i"};
        for (const char* name : {"HOME", "TMPDIR", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            options.environment.push_back(std::string(name) + "=" + quillfen::platform::UserPaths::current().variable(name).value_or(""));
        }
        options.environment.insert(options.environment.end(),
                                   {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm-256color", "USER=tester"});
        options.workingDirectory = home.home();
        return std::make_unique<qtest::Tmux>(options);
    }

    // Reads preview's output up to the first line holding text; empty when the output
    // ended or went quiet for the reader's time limit first (preview prints no empty line).
    std::string lineWith(const std::string& text) {
        for (;;) {
            std::string line = preview->readLine();
            if (line.empty()) {
                return "";
            }
            transcript.push_back(line);
            if (line.find(text) != std::string::npos) {
                return line;
            }
        }
    }

    std::string seen() const {
        std::string all;
        for (const auto& line : transcript) {
            all += line + "\n";
        }
        return all;
    }

    qtest::TempHome home;
    std::unique_ptr<qtest::Process> preview;
    std::vector<std::string> transcript;
    std::filesystem::path channel;
};

TEST_F(PreviewTest, CompletesALiveZshLineAndWritesTheChoiceBack) {
    auto zsh = shell("zsh");
    const std::string pid = std::to_string(zsh->panePid());
    ASSERT_NE(lineWith("[" + pid + "] -> introduce"), "") << seen();
    ASSERT_TRUE(zsh->waitForText("READY>")) << zsh->screen();

    zsh->type("git ch");
    // The popup follows each keystroke: "g", "gi", "git", "git ", "git c", "git ch".
    EXPECT_NE(lineWith("[" + pid + "] popup: > checkout |   cherry-pick |   check\\u{1B}out-x"), "") << seen();

    ASSERT_NO_FATAL_FAILURE(waitUntilTheShellKnowsThePopup(pid));
    zsh->press("Tab");
    EXPECT_NE(lineWith("[" + pid + "] key tab"), "") << seen();
    EXPECT_NE(lineWith("[" + pid + "] -> replace left=\"git checkout\" right=\"\""), "") << seen();
    EXPECT_TRUE(zsh->waitForText("READY> git checkout")) << zsh->screen();
    EXPECT_NE(lineWith("[" + pid + "] -> popup visible=false enter=false"), "") << seen();

    // Escape closes the popup; a key that leaves the line as it was opens nothing, and
    // the next character typed completes again.
    zsh->press("C-u");
    zsh->type("git cl");
    EXPECT_NE(lineWith("[" + pid + "] popup: > clone"), "") << seen();
    ASSERT_NO_FATAL_FAILURE(waitUntilTheShellKnowsThePopup(pid));
    zsh->press("Escape");
    EXPECT_NE(lineWith("[" + pid + "] key esc"), "") << seen();
    EXPECT_NE(lineWith("popup hidden"), "") << seen();
    EXPECT_NE(lineWith("-> popup visible=false"), "") << seen();
    zsh->press("C-e");
    zsh->type("o");
    const std::string reopened = lineWith("[" + pid + "] popup: ");
    EXPECT_NE(reopened.find("clone"), std::string::npos) << seen();
    EXPECT_EQ(transcript[transcript.size() - 2].find("popup: "), std::string::npos) << seen();

    // A command without a spec but with a zsh completion function: zsh is asked.
    zsh->press("C-u");
    zsh->type("setopt autoc");
    EXPECT_NE(lineWith("[" + pid + "] -> shell completions id=1 line=\"setopt \""), "") << seen();
    const std::string captured = lineWith("[" + pid + "] popup: ");
    EXPECT_NE(captured.find("autocd"), std::string::npos) << seen();

    preview->signal(SIGINT);
    auto outcome = preview->finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("-> popup visible=false"), std::string::npos) << outcome.out;

    // The hub was released: another session can take it.
    qtest::Process::Options options;
    options.argv = {toolPath(), "listen"};
    qtest::Process listen(options);
    EXPECT_TRUE(listen.waitFor(1, "(Ctrl-C to stop)"));
}

TEST_F(PreviewTest, IntroducesItselfToBash) {
    auto bash = shell("bash");
    const std::string pid = std::to_string(bash->panePid());
    EXPECT_NE(lineWith("[" + pid + "] -> introduce"), "") << seen();
    ASSERT_TRUE(bash->waitForText("READY>")) << bash->screen();
    bash->type("echo done-$((6*7))");
    bash->press("Enter");
    EXPECT_TRUE(bash->waitForText("done-42")) << bash->screen();

    // The hub is taken while preview runs.
    auto second = runTool({"preview", "--specs", std::string(QUILLFEN_SOURCE_DIR) + "/quillfen/tests/fixtures/specs"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.stderrData.find("is attached to"), std::string::npos) << second.stderrData;

    preview->signal(SIGINT);
    auto outcome = preview->finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // Bash reports no edits: nothing popped up.
    EXPECT_EQ(outcome.out.find("popup:"), std::string::npos) << outcome.out;
}

} // namespace
