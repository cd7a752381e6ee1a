/*
 * Reads terminal sizes through real pseudo terminals and made-up process directories, and checks
 * that nothing is returned for processes or devices that don't qualify. A helper forks a child
 * that takes a fresh terminal as its own and then sleeps, so its pid can stand for a shell. The
 * ownership test may run its checks in a second child under another user, which reports back
 * through its exit status. The last test needs no process and covers merging a device's pixels
 * into a report.
 */
#include "QuillfenCaret/TerminalDevice.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace quillfen::caret {
namespace {

// A process in a session of its own whose controlling terminal is a fresh pseudo
// terminal of the given size; the test holds the terminal's other end.
class ShellOnATerminal {
public:
    // The size is set before the fork, so it is in place by the time the pid can be asked about.
    // The constructor returns only after the child has opened its terminal.
    explicit ShellOnATerminal(winsize size) {
        // O_NOCTTY keeps the test process from taking this terminal as its own.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master_, 0);
        EXPECT_EQ(::grantpt(master_), 0);
        EXPECT_EQ(::unlockpt(master_), 0);
        // Copied into a string because ptsname may return a buffer that its next call overwrites.
        const std::string slave = ::ptsname(master_);
        EXPECT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
        // Without this signal the test could look at the child before it has a controlling
        // terminal.
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            // Has to follow setsid: only a session leader without a terminal gets one by opening
            // it, and a forked child starts in its parent's session.
            const int fd = ::open(slave.c_str(), O_RDWR); // becomes the session's terminal
            ::write(ready[1], "x", 1);
            // Stays alive until the destructor kills it; if it returned, the child would go on
            // running the tests.
            for (;;) {
                ::pause();
            }
            (void)fd;
        }
        ::close(ready[1]);
        char c = 0;
        // Blocks until the child has written its byte. The parent's writing end is closed first,
        // so a child that died early gives 0 here rather than a hang.
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
    }
    ~ShellOnATerminal() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(master_);
    }
    pid_t pid() const { return pid_; }

private:
    // Kept open for as long as the child lives, since closing it would hang up the terminal.
    int master_ = -1;
    pid_t pid_ = -1;
};

TEST(TerminalDevice, ReadsTheSizeOfTheShellsTerminal) {
    ShellOnATerminal withPixels({.ws_row = 30, .ws_col = 100, .ws_xpixel = 604, .ws_ypixel = 394});
    EXPECT_EQ(TerminalDevice::size(withPixels.pid()),
              (TerminalDevice::Size{.lines = 30, .columns = 100, .width = 604, .height = 394}));
    // A terminal without pixels still gives a size, with its lines and columns only.
    ShellOnATerminal withoutPixels({.ws_row = 22, .ws_col = 71, .ws_xpixel = 0, .ws_ypixel = 0});
    EXPECT_EQ(TerminalDevice::size(withoutPixels.pid()), (TerminalDevice::Size{.lines = 22, .columns = 71}));
}

TEST(TerminalDevice, NothingForAProcessWithoutATerminalOrOfAnotherUser) {
    EXPECT_EQ(TerminalDevice::size(0), std::nullopt);
    EXPECT_EQ(TerminalDevice::size(-5), std::nullopt);
    // A made-up /proc with a process that has no controlling terminal (tty_nr 0).
    const auto proc = std::filesystem::temp_directory_path() / ("terminal-device-" + std::to_string(::getpid()));
    std::filesystem::create_directories(proc / "42");
    // The name contains a space, so the fields can't be found by splitting the whole line at
    // spaces. Counted from the closing parenthesis they are state, parent, group, session and then
    // the terminal, 0.
    std::ofstream(proc / "42/stat") << "42 (z sh) S 1 42 42 0 -1 0\n";
    EXPECT_EQ(TerminalDevice::size(42, proc), std::nullopt);
    std::filesystem::remove_all(proc);
    // Run as root, init would be a process of the same user and the check would mean nothing.
    if (::getuid() != 0) {
        EXPECT_EQ(TerminalDevice::size(1), std::nullopt); // init belongs to root
    }
}

TEST(TerminalDevice, NothingForAShellThatIsGone) {
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_GT(gone, 0);
    // Reaping the child removes its process entry; until then it would remain as a zombie.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    EXPECT_EQ(TerminalDevice::size(gone), std::nullopt);
}

TEST(TerminalDevice, NothingFromADeviceOrAShellOfAnotherUser) {
    // A shell of ours whose terminal is /dev/ptmx (5:2), which belongs to root, can be
    // opened by anyone and answers the size question. Run as root, the check runs in a
    // child that becomes another user, so root's devices and processes are someone else's.
    ShellOnATerminal rootsOrOurs({.ws_row = 30, .ws_col = 100, .ws_xpixel = 604, .ws_ypixel = 394});
    const auto proc = std::filesystem::temp_directory_path() / ("terminal-device-owner-" + std::to_string(::getpid()));
    std::filesystem::create_directories(proc / "42");
    // The terminal's number packs major 5 and minor 2 as 5 x 256 + 2 = 1282.
    std::ofstream(proc / "42/stat") << "42 (zsh) S 1 42 42 " << ((5 << 8) | 2) << " -1 0\n";
    const bool root = ::getuid() == 0;
    const uid_t other = 65534;
    if (root) {
        // Gives the made-up process to the user the child becomes, so that a refusal comes from
        // the device's owner and not from the directory's.
        ASSERT_EQ(::chown(proc.c_str(), other, other), 0);
        ASSERT_EQ(::chown((proc / "42").c_str(), other, other), 0);
    }
    // Without root there is no fork: the value 0 sends the test process itself into the checking
    // branch.
    const pid_t checker = root ? ::fork() : 0;
    ASSERT_GE(checker, 0);
    if (checker == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit status 2 tells a failed switch from a failed check.
        if (root && (::setgid(other) != 0 || ::setuid(other) != 0)) {
            ::_exit(2);
        }
        const bool device = TerminalDevice::size(42, proc) == std::nullopt;
        // Someone else's shell is the helper's child when started as root, and init otherwise.
        const bool shell = TerminalDevice::size(root ? rootsOrOurs.pid() : 1) == std::nullopt;
        // Expectations that fail in a forked child don't reach the parent's test result, so the
        // outcome travels as the exit status. _exit also skips the destructors, which leaves the
        // helper's child for the parent to end.
        if (root) {
            ::_exit(device && shell ? 0 : 1);
        }
        EXPECT_TRUE(device);
        EXPECT_TRUE(shell);
    } else {
        int status = -1;
        ASSERT_EQ(::waitpid(checker, &status, 0), checker);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    std::filesystem::remove_all(proc);
}

TEST(TerminalDevice, PixelsFillOnlyAReportWithoutThem) {
    const protocol::GridSize bare{.lines = 30, .columns = 100};
    const TerminalDevice::Size device{.lines = 30, .columns = 100, .width = 604, .height = 394};
    // Cell sizes are rounded to whole pixels: 604 / 100 = 6.04 gives 6, and 394 / 30 = 13.1 gives
    // 13. The area keeps the exact values.
    EXPECT_EQ(TerminalDevice::withPixels(bare, device),
              (protocol::GridSize{.lines = 30, .columns = 100, .cellWidth = 6, .cellHeight = 13, .areaWidth = 604, .areaHeight = 394}));
    const protocol::GridSize reported{.lines = 30, .columns = 100, .cellWidth = 7, .cellHeight = 14, .areaWidth = 700, .areaHeight = 420};
    // The report's pixels differ from the device's in every field, so any mixing of the two would
    // show.
    EXPECT_EQ(TerminalDevice::withPixels(reported, device), reported);
    EXPECT_EQ(TerminalDevice::withPixels(bare, TerminalDevice::Size{.lines = 30, .columns = 100}), bare);
    EXPECT_EQ(TerminalDevice::withPixels(bare, std::nullopt), bare);
}

} // namespace
} // namespace quillfen::caret
