// Placing a shown popup again for one keystroke, as the app's presenter does it, against
// one X round trip (GetInputFocus) measured in the same iterations. The desktop is a
// private Xvfb with openbox and one 80 x 24 "terminal" window of this process in front.
//
//   asked:  every key asks the X server for the application in front, the window list
//           and the followed window, and the terminal device for its size;
//   kept:   what was learnt is kept while the window does not change (DesktopCache).
//
// Each reports median microseconds and the ratio to the round trip.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

#include "Median.hpp"
#include "QuillfenCaret/CaretLocator.hpp"
#include "QuillfenCaret/DesktopCache.hpp"
#include "QuillfenCaret/WindowList.hpp"
#include "QuillfenCaret/WindowWatch.hpp"
#include "X11Session.hpp"

namespace caret = quillfen::caret;
namespace protocol = quillfen::protocol;
using quillfen::ui::viewtest::X11Session;
using Clock = std::chrono::steady_clock;
using quillfen::bench::median;

namespace {

X11Session& session() {
    static X11Session x11;
    return x11;
}

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A window of this process, 484 x 316 (xterm's 80 x 24 cells of 6 x 13 and its border),
// managed and in front.
class TerminalWindow {
public:
    TerminalWindow() : c_(xcb_connect(session().display().c_str(), nullptr)) {
        if (xcb_connection_has_error(c_)) {
            throw std::runtime_error("no X server");
        }
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 40, 40, 484, 316, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
    }
    ~TerminalWindow() { xcb_disconnect(c_); }

    // One request answered by the server.
    void roundTrip() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    xcb_atom_t atom(const char* name) {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
            &std::free);
        return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
};

// A stand-in shell on a terminal device of its own that holds 80 x 24 cells of 480 x 312
// pixels, as xterm's does.
class Shell {
public:
    Shell() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            throw std::runtime_error("no terminal device");
        }
        const winsize size{.ws_row = 24, .ws_col = 80, .ws_xpixel = 480, .ws_ypixel = 312};
        ::ioctl(master_, TIOCSWINSZ, &size);
        const std::string device = ::ptsname(master_);
        pid_ = ::fork();
        if (pid_ == 0) {
            // A session leader's first terminal becomes its controlling one.
            ::setsid();
            if (::open(device.c_str(), O_RDWR) < 0) {
                ::_exit(1);
            }
            ::pause();
            ::_exit(0);
        }
        // Until /proc shows the device as its terminal.
        for (int i = 0; i < 500 && !caret::TerminalDevice::size(pid_); ++i) {
            ::usleep(2'000);
        }
    }
    ~Shell() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(master_);
    }
    std::int32_t pid() const { return pid_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
};

enum class Mode { asked, kept };

void placeAgain(benchmark::State& state, Mode mode) {
    ::setenv("DISPLAY", session().display().c_str(), 1);
    TerminalWindow terminal;
    Shell shell;
    auto windows = caret::WindowList::x11();
    auto watch = caret::WindowWatch::x11();
    if (!windows || !watch) {
        state.SkipWithError("no X server");
        return;
    }
    const std::int32_t self = ::getpid();
    // Managed and active: the window manager lists it as the front window.
    for (int i = 0; i < 500 && !(windows->frontmost() && windows->frontmost()->pid == self); ++i) {
        ::usleep(10'000);
    }
    caret::DesktopCache cache(windows.get(), [](std::int32_t pid) { return caret::TerminalDevice::size(pid); });
    const caret::WindowList& desktop = mode == Mode::kept ? static_cast<const caret::WindowList&>(cache) : *windows;
    caret::CaretDesktop caretDesktop;
    caretDesktop.windows = &desktop;
    caretDesktop.displayScale = [](const caret::Rect&) { return 1.0; };
    if (mode == Mode::kept) {
        caretDesktop.terminalSize = [&](std::int32_t pid) { return cache.terminalSize(pid); };
    }
    caret::CaretLocator locator(caretDesktop);
    // As xterm reports it: the text area comes from the device, or from the cells.
    const protocol::GridCursor cursor{.row = 3, .column = 12, .size = {.lines = 24, .columns = 80, .cellWidth = 6, .cellHeight = 13}};
    watch->followActive();

    std::vector<double> place;
    std::vector<double> trip;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const auto front = desktop.frontmost();
        if (!front || front->pid != self) {
            state.SkipWithError("the window is not in front");
            break;
        }
        const caret::CaretLocator::Request request{
            .pid = front->pid, .shell = shell.pid(), .strategy = caret::TerminalTable::strategy(front->bundleID), .grid = cursor};
        const auto rect = locator.lookup(request);
        // The window's layer under the caret, and the followed window.
        benchmark::DoNotOptimize(desktop.windows(front->pid));
        if (mode == Mode::asked) {
            watch->followActive();
        }
        auto t1 = Clock::now();
        if (!rect) {
            state.SkipWithError("no caret");
            break;
        }
        terminal.roundTrip();
        auto t2 = Clock::now();
        place.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        trip.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double p = median(place);
    const double r = median(trip);
    state.counters["place_us"] = p;
    state.counters["round_trip_us"] = r;
    state.counters["ratio"] = r > 0 ? p / r : 0;
}

} // namespace

BENCHMARK_CAPTURE(placeAgain, asked, Mode::asked)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(placeAgain, kept, Mode::kept)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
