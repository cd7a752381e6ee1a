/*
 * Follows a WezTerm pane list from the command line to a caret rectangle. The first tests take the
 * steps singly: decoding the JSON, moving a pane's cursor into its tab's grid, finding a process's
 * tty and running the command line, with its failures and a hang. The last two go through
 * CaretLocator, once with a counting runner and a hand-set clock, once with a script and a real
 * socket. They share the pane list and the cursor below, so changing either number set changes the
 * expected values throughout.
 */
#include "QuillfenCaret/CaretLocator.hpp"
#include "QuillfenCaret/WezTermPanes.hpp"

#include "platform/Subprocess.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/RuntimeDirectory.hpp"

namespace quillfen::caret {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using Pane = WezTermPanes::Pane;

// Three panes in two tabs. The first two sit side by side in tab 1, each 40 columns wide, starting
// at columns 0 and 40; the third is alone in tab 2 and has no tty. One entry carries a pane_id and
// another a pixel_width, which decoding has to tolerate. The text must stay free of single quotes,
// as the tests paste it into a single-quoted shell string.
const std::string twoPanes = R"([
  {"window_id": 0, "tab_id": 1, "pane_id": 7, "size": {"rows": 24, "cols": 40}, "left_col": 0, "top_row": 0,
   "is_zoomed": false, "tty_name": "/dev/pts/3"},
  {"window_id": 0, "tab_id": 1, "size": {"rows": 24, "cols": 40, "pixel_width": 640}, "left_col": 40, "top_row": 0,
   "is_zoomed": false, "tty_name": "/dev/pts/4"},
  {"window_id": 0, "tab_id": 2, "size": {"rows": 50, "cols": 200}, "left_col": 0, "top_row": 0, "is_zoomed": false,
   "tty_name": null}
])";

// The cursor as the program inside one pane sees it. The area agrees with the cells: 40 columns of
// 16 are 640, 24 lines of 32 are 768.
const protocol::GridCursor paneCursor{
    .row = 3, .column = 5, .size = {.lines = 24, .columns = 40, .cellWidth = 16, .cellHeight = 32, .areaWidth = 640, .areaHeight = 768}};

TEST(WezTermPanes, AdjustsToTheTabGrid) {
    const auto panes = WezTermPanes::decode(twoPanes);
    ASSERT_TRUE(panes);
    ASSERT_EQ(panes->size(), 3u);
    EXPECT_EQ((*panes)[2].ttyName, std::nullopt);
    // The pane on /dev/pts/4 starts at column 40, so column 5 becomes 45. The tab is 40 + 40 = 80
    // columns wide, and 80 times 16 gives an area of 1280. Both panes start at row 0, so the row
    // and the height stay. The 200-column pane of tab 2 must not count.
    const auto adjusted = WezTermPanes::adjust(paneCursor, "/dev/pts/4", *panes);
    EXPECT_EQ(adjusted, (protocol::GridCursor{
                            .row = 3, .column = 45,
                            .size = {.lines = 24, .columns = 80, .cellWidth = 16, .cellHeight = 32, .areaWidth = 1280, .areaHeight = 768}}));
    // A tty that no pane lists gives no answer, not the unadjusted cursor.
    EXPECT_EQ(WezTermPanes::adjust(paneCursor, "/dev/pts/9", *panes), std::nullopt);
    // A zoomed pane fills its tab, so its own grid is already the tab's grid and the cursor comes
    // back unchanged.
    auto zoomed = *panes;
    zoomed[1].isZoomed = true;
    EXPECT_EQ(WezTermPanes::adjust(paneCursor, "/dev/pts/4", zoomed), paneCursor);
}

TEST(WezTermPanes, DecodeRejects) {
    // One wrong or absent member rejects the whole list; no pane is dropped or filled with a
    // default.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"not an array", R"({"window_id": 0})"},
        {"not JSON", "wezterm: no running instance"},
        {"no left_col", R"([{"window_id": 0, "tab_id": 1, "size": {"rows": 1, "cols": 1}, "top_row": 0, "is_zoomed": false}])"},
        {"string rows", R"([{"window_id": 0, "tab_id": 1, "size": {"rows": "1", "cols": 1}, "left_col": 0, "top_row": 0, "is_zoomed": false}])"},
        {"numeric tty", R"([{"window_id": 0, "tab_id": 1, "size": {"rows": 1, "cols": 1}, "left_col": 0, "top_row": 0, "is_zoomed": false, "tty_name": 3}])"},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(WezTermPanes::decode(text), std::nullopt) << name;
    }
    // An empty list is a valid answer and differs from a failed decode.
    EXPECT_EQ(WezTermPanes::decode("[]"), std::vector<Pane>{});
}

TEST(WezTermPanes, TtyFromProcStat) {
    qtest::TempHome home;
    // The process folder is a parameter, so the test reads made-up entries here instead of the
    // system's own. The parentheses inside the first name mean that the fields can be counted only
    // from the last closing one.
    const auto proc = home.root() / "proc";
    // A command name with blanks and parentheses; tty_nr 34819 is major 136, minor 3.
    qtest::writeFile(proc / "42/stat", "42 (odd) name)) S 1 42 42 34819 42 4194560 0 0\n");
    qtest::writeFile(proc / "43/stat", "43 (daemon) S 1 43 43 0 -1 4194560\n");
    EXPECT_EQ(WezTermPanes::ttyName(42, proc), "/dev/pts/3");
    // A tty_nr of 0 means the process has no controlling terminal. Process 44 has no stat file at
    // all and gives the same empty answer.
    EXPECT_EQ(WezTermPanes::ttyName(43, proc), std::nullopt);
    EXPECT_EQ(WezTermPanes::ttyName(44, proc), std::nullopt);
}

// A stand-in for WezTerm's command line: records its arguments and the variables it
// was given, then does what the test asks.
fs::path fakeCli(const fs::path& dir, const std::string& body) {
    const fs::path program = dir / "bin/wezterm";
    // The arguments are written one per line. ${HOME-unset} prints "unset" only when the variable
    // is absent, so an empty value would still show up as empty. The folder's path lands between
    // single quotes and must contain none.
    qtest::writeFile(program, "#!/bin/sh\n"
                              "printf '%s\\n' \"$@\" > '" + (dir / "argv").string() + "'\n"
                              "printf 'socket=%s home=%s config=%s\\n' \"$WEZTERM_UNIX_SOCKET\" \"${HOME-unset}\" \"${WEZTERM_CONFIG_FILE-unset}\" > '" +
                                  (dir / "env").string() + "'\n" + body);
    // Without the execute bit the script could not be started.
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

TEST(WezTermPanes, ListRunsTheCliWithOnlyItsSocket) {
    qtest::TempHome home;
    // A variable of ours that would change what WezTerm does must not reach it.
    home.setEnv("WEZTERM_CONFIG_FILE", "/elsewhere.lua");
    const auto program = fakeCli(home.root(), "printf '%s' '" + twoPanes + "'\n");
    // The process number 4321 and the socket folder together make the socket path that the
    // recorded environment shows below.
    const auto panes = WezTermPanes::list(4321, program, WezTermPanes::socketFolder(home.home(), std::nullopt),
                                          platform::ProcessRunner::system());
    ASSERT_TRUE(panes);
    EXPECT_EQ(panes->size(), 3u);
    EXPECT_EQ(qtest::readFile(home.root() / "argv"), "cli\n--no-auto-start\nlist\n--format\njson\n");
    // HOME is reported as unset although the test has one, so the child does not simply inherit
    // our environment.
    EXPECT_EQ(qtest::readFile(home.root() / "env"),
              fmt::format("socket={}/.local/share/wezterm/gui-sock-4321 home=unset config=unset\n", home.home().string()));
}

TEST(WezTermPanes, ListFailures) {
    qtest::TempHome home;
    // The first body prints a valid empty list and then exits with 1, so the exit status must
    // outweigh readable output. The second writes 3,000,000 bytes. Its program is named by full
    // path and so needs no PATH in the child.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"exit status", "printf '[]'; exit 1\n"},
        {"bounded output", "/usr/bin/head -c 3000000 /dev/zero\n"},
    };
    for (const auto& [name, body] : cases) {
        EXPECT_EQ(WezTermPanes::list(1, fakeCli(home.root(), body), home.home(), platform::ProcessRunner::system()), std::nullopt)
            << name;
    }
    // A program that does not exist ends in the same empty answer, without an exception.
    EXPECT_EQ(WezTermPanes::list(1, home.root() / "missing", home.home(), platform::ProcessRunner::system()), std::nullopt);
}

TEST(WezTermPanes, WatchdogEndsAHungCliAndItsGroup) {
    qtest::TempHome home;
    const auto pidFile = home.root() / "child";
    // The shell starts a sleeper, notes its process number and waits for it, so it would not end
    // by itself for 300 seconds. The sleeper also inherits the shell's output, so ending the shell
    // alone would leave that output open.
    const auto program = fakeCli(home.root(), "/bin/sleep 300 & echo $! > '" + pidFile.string() + "'\nwait\n");
    EXPECT_EQ(WezTermPanes::list(1, program, home.home(), platform::ProcessRunner::system()), std::nullopt);
    const pid_t child = std::stoi(qtest::readFile(pidFile));
    // The sleeping grandchild went with the group: gone, or a zombie waiting for init.
    EXPECT_TRUE(qtest::waitUntil([&] {
        std::error_code ec;
        const auto stat = fs::path("/proc") / std::to_string(child) / "stat";
        if (!fs::exists(stat, ec)) {
            return true;
        }
        const auto text = qtest::readFile(stat);
        // In a stat line the state letter follows the closing parenthesis of the name, so a
        // finished sleeper reads "(sleep) Z".
        return text.find(") Z") != std::string::npos;
    }));
}

// Answers every run with the same pane list and counts the runs.
class CountingRunner : public platform::ProcessRunner {
public:
    // Mutable because run() is const in the interface it overrides.
    mutable int runs = 0;
    platform::SubprocessResult run(const platform::SubprocessOptions&) const override {
        ++runs;
        platform::SubprocessResult result;
        result.exitCode = 0;
        result.stdoutData = twoPanes;
        return result;
    }
};

TEST(WezTermPanes, LocatorCachesThePanesForTwoSeconds) {
    CountingRunner runner;
    // Time moves only when the test moves it. It starts an hour past the clock's zero, so a zero
    // time stamp would count as long expired.
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The panes translate the cursor into the tab's grid; a window the size of the whole
    // tab then places it.
    struct TabWindow : WindowList {
        std::vector<Window> windows(std::int32_t) const override {
            // 1 cell of padding left and right, a 21-point tab bar, half a cell top and bottom.
            return {{.bounds = {0, 0, 640 + 16, 21 + 384 + 16}, .layer = 0}};
        }
        std::optional<Front> frontmost() const override { return std::nullopt; }
    } tabWindow;
    CaretDesktop desktop;
    // The desktop holds plain pointers to the window list and the runner, so both have to outlive
    // the locator.
    desktop.windows = &tabWindow;
    // At scale 2 the cursor's cell of 16 by 32 pixels is 8 by 16 points. The tab's 80 by 24 cells
    // then take 640 by 384 points, the inner size of the window above.
    desktop.displayScale = [](const Rect&) { return 2.0; };
    desktop.runner = &runner;
    // Captured by reference, so the later steps of the clock reach the locator.
    desktop.now = [&] { return now; };
    desktop.home = "/home/someone";
    desktop.ttyName = [](std::int32_t) { return std::optional<std::string>("/dev/pts/4"); };
    desktop.weztermProgram = [](std::int32_t) { return std::optional<fs::path>("/opt/wezterm/wezterm"); };
    CaretLocator locator(desktop);
    const auto strategy = TerminalTable::strategy("com.github.wez.wezterm");
    const CaretLocator::Request request{9, 10, strategy, paneCursor, 0};
    // Column 45 of the tab at 8 points a cell, after one cell of padding; row 3 under the tab bar.
    const Rect expected{8 + 45 * 8, 21 + 8 + 3 * 16, 8, 16};
    EXPECT_EQ(locator.lookup(request), expected);
    // 1999 ms after the first run the panes still come from the cache. One more millisecond makes
    // exactly two seconds, and that already counts as expired.
    now += std::chrono::milliseconds(1999);
    EXPECT_EQ(locator.lookup(request), expected);
    EXPECT_EQ(runner.runs, 1);
    now += std::chrono::milliseconds(1);
    EXPECT_EQ(locator.lookup(request), expected);
    EXPECT_EQ(runner.runs, 2);
    // Another grid size asks again at once.
    auto resized = request;
    // Lines and area change together: 23 lines of 32 pixels are 736. The clock has not moved since
    // the second run, so the third can only come from the new size.
    resized.grid->size.lines = 23;
    resized.grid->size.areaHeight = 736;
    locator.lookup(resized);
    EXPECT_EQ(runner.runs, 3);
}

// A listening Unix socket at path, as a running WezTerm leaves one.
class ListeningSocket {
public:
    // Reports failure through bound() instead of throwing, so the test can stop with a message.
    // The parent folder is made first because bind() does not create it.
    explicit ListeningSocket(const fs::path& path) {
        fs::create_directories(path.parent_path());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // Each step runs only if the one before worked: no bind() on an invalid descriptor, no
        // listen() on an unbound one.
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 1) == 0;
    }
    ~ListeningSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_ = -1;
    bool bound_ = false;
};

// A split tab found through the socket where WezTerm on Linux keeps it: under
// XDG_RUNTIME_DIR when the session has one, else under ~/.local/share.
TEST(WezTermPanes, SplitPaneThroughTheSessionsSocket) {
    struct Case {
        const char* name;
        bool runtimeDir;
    };
    for (const Case& c : {Case{"runtime folder", true}, Case{"no runtime folder", false}}) {
        qtest::TempHome home;
        if (!c.runtimeDir) {
            // The variable has to be gone before UserPaths::current() runs, since the desktop's
            // home and runtime folder are both taken from that result.
            home.setEnv("XDG_RUNTIME_DIR", std::nullopt);
        }
        const auto paths = platform::UserPaths::current();
        // The 9 in the socket's name is the process number in the request below; with another
        // number the script would refuse to answer.
        const fs::path socket = c.runtimeDir ? home.runtime() / "wezterm/gui-sock-9"
                                             : home.home() / ".local/share/wezterm/gui-sock-9";
        ListeningSocket listening(socket);
        ASSERT_TRUE(listening.bound()) << c.name;
        // The stand-in answers only when pointed at a live socket at that very path.
        const auto program = fakeCli(home.root(), "[ \"$WEZTERM_UNIX_SOCKET\" = '" + socket.string() +
                                                      "' ] && [ -S \"$WEZTERM_UNIX_SOCKET\" ] || exit 1\nprintf '%s' '" +
                                                      twoPanes + "'\n");
        struct TabWindow : WindowList {
            std::vector<Window> windows(std::int32_t) const override {
                return {{.bounds = {0, 0, 640 + 16, 21 + 384 + 16}, .layer = 0}};
            }
            std::optional<Front> frontmost() const override { return std::nullopt; }
        } tabWindow;
        CaretDesktop desktop;
        desktop.windows = &tabWindow;
        desktop.displayScale = [](const Rect&) { return 2.0; };
        desktop.home = paths.home();
        desktop.runtimeDir = platform::runtimeDirectory(paths);
        desktop.ttyName = [](std::int32_t) { return std::optional<std::string>("/dev/pts/4"); };
        desktop.weztermProgram = [&](std::int32_t) { return std::optional<fs::path>(program); };
        CaretLocator locator(desktop);
        const CaretLocator::Request request{9, 10, TerminalTable::strategy("com.github.wez.wezterm"), paneCursor, 0};
        // The right-hand pane's column 5 is the tab's column 45.
        EXPECT_EQ(locator.lookup(request), (Rect{8 + 45 * 8, 21 + 8 + 3 * 16, 8, 16})) << c.name;
    }
}

} // namespace
} // namespace quillfen::caret
