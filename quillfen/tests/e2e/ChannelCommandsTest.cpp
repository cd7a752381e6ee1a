/*
 * Runs the built tool's dir, replace and listen commands and checks the exact text and exit codes
 * they give. The first two tests need no shell: they compare the printed folder and the errors for
 * bad pids, a missing pipe and a folder with too open a mode. The last test joins everything:
 * listen runs in one tmux pane, a bash script in another makes a pipe pair and sends frames up,
 * and replace sends a frame down the same pair. Both sides are then checked, listen by its screen
 * and the script by the file it saved.
 */
#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "shell-protocol/AppMessage.hpp"
#include "shell-protocol/Frame.hpp"
#include "testing/TempHome.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quillfen::tool::test;
using quillfen::testing::readFile;
namespace fs = std::filesystem;

namespace {

std::string channelDirectory(const quillfen::testing::TempHome& home) {
    // This mirrors the folder the tool works out from XDG_RUNTIME_DIR, so it holds only while that
    // variable points at the home's runtime folder.
    return (home.runtime() / "quillfen").string();
}

// A stand-in shell speaking the protocol from bash: its pipe pair, a hello, an edit
// stamped with the time it was sent, then whatever arrives on its down pipe goes to a file.
std::string fakeShell(const std::string& directory, const fs::path& received) {
    // The words after the script become $0 and $1, the channel folder and the output file. Opening
    // the pipes with <> keeps bash from blocking until another program opens the other end. The
    // first edit ends with a time field and the second has none, which gives the test both forms.
    // The expect file says how many bytes head has to read, since the pipe itself never ends, and
    // the final sleep keeps the pane and the pid alive.
    return "bash -c " + shellQuoted(R"sh(
dir=$0; out=$1
mkdir -p -m 700 "$dir"
up="$dir/$$.up"; dn="$dir/$$.dn"
mkfifo -m 600 "$up" "$dn" || exit 1
exec 3<>"$up" 4<>"$dn"
echo "shell pid $$"
printf '\x1dH\x1f%s\x1f/dev/pts/9\x1fzsh\x1f5.9\x1fcapture\x1e' "$$" >&3
printf '\x1dE\x1f1\x1fcommand\x1fmain\x1fgit ch\x1f\x1f%s\x1e' "$EPOCHREALTIME" >&3
printf '\x1dE\x1f2\x1fcommand\x1fmain\x1fgit che\x1f\x1e' >&3
head -c "$(cat "$dir/../expect")" <&4 >"$out"
echo "shell got frame"
sleep 60
)sh") + " " + shellQuoted(directory) + " " + shellQuoted(received.string());
}

} // namespace

TEST(ChannelCommands, DirPrintsThePathWithoutMakingIt) {
    quillfen::testing::TempHome home;
    // An extra word after dir is ignored, not refused.
    for (const auto& args : std::vector<std::vector<std::string>>{{"dir"}, {"dir", "extra"}}) {
        auto r = runTool(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.stdoutData, channelDirectory(home) + "\n");
    }
    EXPECT_FALSE(fs::exists(channelDirectory(home)));
    // Without a runtime folder: in TMPDIR, read as the shell reads it.
    home.setEnv("XDG_RUNTIME_DIR", std::nullopt);
    // The slash at the end must not be doubled in the printed path, which has a single one before
    // the folder name.
    home.setEnv("TMPDIR", home.tmp().string() + "/");
    EXPECT_EQ(runTool({"dir"}).stdoutData, home.tmp().string() + "/quillfen-" + std::to_string(::getuid()) + "\n");
}

TEST(ChannelCommands, ReplaceRefusesBadPidsAndMissingPipes) {
    quillfen::testing::TempHome home;
    // Zero, a negative number, trailing characters, no digits and a number beyond 32 bits all fail
    // as pids before any pipe is looked for.
    for (const std::string word : {"0", "-42", "4x2", "", "99999999999"}) {
        auto r = runTool({"replace", word, "a", "b", "c", "d"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.stderrData, "quillfen: invalid pid: " + word + "\n");
    }
    // A leading plus is accepted and read as 42, so the failure is the missing 42.dn (errno 2, no
    // such file).
    auto r = runTool({"replace", "+42", "a", "b", "c", "d"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stderrData, "quillfen: system(\"lstat " + channelDirectory(home) + "/42.dn\", errno: 2)\n");
    // A directory that cannot be prepared is reported before the pid.
    fs::permissions(channelDirectory(home), fs::perms::group_read, fs::perm_options::add);
    r = runTool({"replace", "0", "a", "b", "c", "d"});
    // Adding group read to a folder of mode 0700 gives 0740, the mode in the message.
    EXPECT_EQ(r.stderrData, "quillfen: insecureMode(\"" + channelDirectory(home) + "\", mode: 0o740)\n");
}

TEST(ChannelCommands, ListenReportsAShellAndReplaceReachesIt) {
    quillfen::testing::TempHome home;
    const auto replace = quillfen::protocol::AppMessage::replace("git ch", "", "git checkout ", "");
    // The listener introduces itself first, then replace writes its frame.
    const std::string frame =
        quillfen::protocol::Frame{quillfen::protocol::AppMessage::introduce().fields()}.encode() +
        quillfen::protocol::Frame{replace.fields()}.encode();
    // Beside the channel directory, where the stand-in shell reads it.
    quillfen::testing::writeFile(fs::path(channelDirectory(home)).parent_path() / "expect", std::to_string(frame.size()));
    const fs::path received = home.tmp() / "received";

    TmuxServer tmux;
    // The echo shows the exit status on the screen, and the sleep keeps the pane open long enough
    // to read it.
    tmux.start(200, 40, shellQuoted(toolPath()) + " listen; echo listen-exit=$?; sleep 60", "listen");
    std::string screen = tmux.waitFor("(Ctrl-C to stop)", 20, 0, "listen");
    ASSERT_NE(screen.find("listening on " + channelDirectory(home) + " (Ctrl-C to stop)"), std::string::npos) << screen;

    // A second listen is refused while the first holds the hub.
    auto second = runTool({"listen"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.stderrData, "quillfen: another Quillfen app or `quillfen listen`/`quillfen preview` is attached to " +
                                     channelDirectory(home) + "\n");

    tmux.start(100, 10, fakeShell(channelDirectory(home), received), "shell");
    std::string shellScreen = tmux.waitFor("shell pid ", 20, 0, "shell");
    size_t at = shellScreen.find("shell pid ");
    ASSERT_NE(at, std::string::npos);
    // The marker "shell pid " is 10 characters long, so the pid starts at at + 10 and runs to the
    // end of that line.
    const std::string pid = shellScreen.substr(at + 10, shellScreen.find('\n', at) - at - 10);

    // Frames in one pipe keep their order, so once edit 2 is shown the attach, hello and edit 1
    // lines have been handled too.
    screen = tmux.waitFor("edit seq=2", 20, 0, "listen");
    EXPECT_NE(screen.find("[" + pid + "] attached\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[" + pid + "] hello zsh 5.9 tty=/dev/pts/9\n"), std::string::npos) << screen;
    // "git ch" is 6 bytes and "git che" is 7. A latency follows only the edit that carried a send
    // time; the line for edit 2 ends right after right=0B.
    EXPECT_NE(screen.find("[" + pid + "] edit seq=1 ctx=command keymap=main left=6B right=0B latency="),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("[" + pid + "] edit seq=2 ctx=command keymap=main left=7B right=0B\n"), std::string::npos)
        << screen;

    // replace writes into the shell's pipe beside the running hub.
    auto r = runTool({"replace", pid, "git ch", "", "git checkout ", ""});
    EXPECT_EQ(r.exitCode, 0) << r.stderrData;
    EXPECT_EQ(r.stdoutData, "");
    // This line is printed after head has finished, so the received file is complete when it is
    // read.
    tmux.waitFor("shell got frame", 20, 0, "shell");
    EXPECT_EQ(readFile(received), frame);

    tmux.sendKeys({"C-c"}, "listen");
    screen = tmux.waitFor("listen-exit=", 20, 0, "listen");
    // Two edits arrived but the summary counts one, the edit with a time to measure from.
    EXPECT_NE(screen.find("edits=1 p50="), std::string::npos) << screen;
    EXPECT_NE(screen.find("listen-exit=0"), std::string::npos) << screen;
}
