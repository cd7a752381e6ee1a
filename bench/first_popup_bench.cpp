// The first popup after the app starts against later popups of the same app: time from the
// last key of "git ch" typed into xterm, running zsh with the integration, to the first
// picture on screen that is the settled popup of that line. The later popups of each app
// run are the baseline. Each app run gets a fresh home, its own Xvfb with openbox and a
// private session bus; the app runs from the build's bundle with the renderer it picks.
//
// The screen is read as the user sees it: the popup's area of the root window, every few
// milliseconds. Besides the times, each run counts the pictures shown before the settled
// one (a backdrop-only, black or stale popup) and the settled picture's colours.
//
//   first_popup_bench [--app=LABEL:PATH ...] [benchmark flags]
// Medians: --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "X11Session.hpp"
#include "AppArguments.hpp"
#include "testing/DbusSession.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using quillfen::ui::viewtest::X11Session;
using quillfen::ui::viewtest::trimmed;
using Clock = std::chrono::steady_clock;

namespace {

// A user reads the new prompt before typing.
constexpr auto promptToFirstKey = std::chrono::seconds(1);
// A popup whose picture has not changed for this long has settled.
constexpr auto settledAfter = std::chrono::milliseconds(800);
constexpr auto popupLimit = std::chrono::seconds(8);
constexpr auto pollEvery = std::chrono::milliseconds(3);
constexpr int laterPopups = 3;

X11Session& session() {
    static X11Session x11;
    return x11;
}

qtest::DbusSession& bus() {
    static qtest::DbusSession session;
    return session;
}

std::string xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return trimmed(session().run(args));
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One look at the screen: the popup's area as shown, when its window is viewable.
struct Picture {
    Clock::time_point at;
    std::uint64_t hash = 0;
    std::size_t colours = 0;
    int height = 0;
};

// Reads the app's popup window off the screen over a connection of its own.
class Screen {
public:
    explicit Screen(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(connection_)) {
            throw std::runtime_error("cannot connect to " + display);
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        clientList_ = atom("_NET_CLIENT_LIST");
        pidAtom_ = atom("_NET_WM_PID");
    }
    ~Screen() { xcb_disconnect(connection_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The popup of the app with this pid as it is on screen; none while it is not viewable.
    std::optional<Picture> popup(pid_t app) {
        if (!window_) {
            window_ = find(app);
            if (!window_) {
                return std::nullopt;
            }
        }
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, *window_), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            return std::nullopt;
        }
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, *window_), nullptr));
        Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, *window_, root_, 0, 0), nullptr));
        if (!geometry || !place) {
            return std::nullopt;
        }
        const Clock::time_point at = Clock::now();
        Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, place->dst_x, place->dst_y, geometry->width,
                          geometry->height, ~0u),
            nullptr));
        if (!image) {
            return std::nullopt;
        }
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
        const int count = xcb_get_image_data_length(image.get()) / 4;
        Picture picture{.at = at, .height = geometry->height};
        // FNV-1a over the pixels and the place: a picture that moved is another picture.
        std::uint64_t hash = 1469598103934665603ull;
        auto mix = [&](std::uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
        mix(static_cast<std::uint16_t>(place->dst_x));
        mix(static_cast<std::uint16_t>(place->dst_y));
        std::set<std::uint32_t> colours;
        for (int i = 0; i < count; ++i) {
            mix(data[i] & 0xFFFFFF);
            if (colours.size() < 64) {
                colours.insert(data[i] & 0xFFFFFF);
            }
        }
        picture.hash = hash;
        picture.colours = colours.size();
        return picture;
    }

private:
    template <typename T> struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    template <typename T> using Reply = std::unique_ptr<T, Free<T>>;

    xcb_atom_t atom(std::string_view name) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    std::vector<std::uint32_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, name, type, 0, 4096), nullptr));
        if (!reply || reply->format != 32) {
            return {};
        }
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    // The window manager lists the windows it manages; the popup is the app's one.
    std::optional<xcb_window_t> find(pid_t app) {
        for (const auto window : property(root_, clientList_, XCB_ATOM_WINDOW)) {
            const auto pid = property(window, pidAtom_, XCB_ATOM_CARDINAL);
            if (!pid.empty() && static_cast<pid_t>(pid.front()) == app) {
                return window;
            }
        }
        return std::nullopt;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t clientList_ = XCB_ATOM_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    std::optional<xcb_window_t> window_;
};

// What one popup showed after the last key.
struct Showing {
    double shownMs = 0;   // the window viewable
    double settledMs = 0; // the first picture that is the settled one
    int strays = 0;       // other pictures shown before it
    std::size_t colours = 0;
    std::uint64_t hash = 0;
};

// Watches the popup from the last key until its picture settles.
std::optional<Showing> watchPopup(Screen& screen, pid_t app, Clock::time_point lastKey) {
    std::vector<Picture> pictures;
    while (Clock::now() - lastKey < popupLimit) {
        if (auto picture = screen.popup(app)) {
            if (pictures.empty() || pictures.back().hash != picture->hash) {
                pictures.push_back(*picture);
            } else if (picture->at - pictures.back().at >= settledAfter) {
                break;
            }
        }
        std::this_thread::sleep_for(pollEvery);
    }
    if (pictures.empty()) {
        return std::nullopt;
    }
    const Picture& settled = pictures.back();
    Showing showing{.shownMs = milliseconds(pictures.front().at - lastKey),
                    .settledMs = milliseconds(settled.at - lastKey),
                    .colours = settled.colours,
                    .hash = settled.hash};
    std::set<std::uint64_t> others;
    for (const auto& picture : pictures) {
        if (picture.hash == settled.hash) {
            showing.settledMs = milliseconds(picture.at - lastKey);
            break;
        }
        others.insert(picture.hash);
    }
    showing.strays = static_cast<int>(others.size());
    return showing;
}

bool popupHidden(Screen& screen, pid_t app) {
    return qtest::waitUntil([&] { return !screen.popup(app); }, std::chrono::seconds(10));
}

// Whether the app has a shell's pipe open: its hub attached the shell.
bool readsPipeOf(pid_t app, const std::string& shellPid) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(app) / "fd", ec)) {
        if (fs::read_symlink(fd.path(), ec).filename().string().starts_with(shellPid + ".")) {
            return true;
        }
    }
    return false;
}

// One app run: the app, xterm with zsh at its prompt, the shell attached.
class Run {
public:
    explicit Run(const std::string& app) {
        const auto tool = fs::path(app).parent_path() / "quillfen";
        qtest::writeFile(home_.home() / ".zshrc", "PS1='READY> '\nKEYTIMEOUT=1\n");
        qtest::Process::Options install;
        install.argv = {tool.string(), "install", "zsh"};
        qtest::Process installer(install);
        if (installer.finish().exitCode != 0) {
            throw std::runtime_error("the integration did not install");
        }
        std::ofstream(home_.home() / ".zshrc", std::ios::app)
            << "_bench_ready() { print -rn -- $'\\e[H\\e[2J'; print -r -- $$ > ~/ready.txt }\n"
               "precmd_functions+=(_bench_ready)\n";

        qtest::Process::Options o;
        o.argv = {app};
        o.environment = {{"DISPLAY", session().display()}, {"QT_QPA_PLATFORM", "xcb"}};
        app_ = std::make_unique<qtest::Process>(o);

        qtest::Process::Options t;
        t.argv = {"/usr/bin/xterm", "-geometry", "80x24+40+40", "-fn", "fixed", "-e", "/usr/bin/zsh", "-i"};
        t.environment = {{"DISPLAY", session().display()}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
        terminal_ = std::make_unique<qtest::Process>(t);
        std::string id;
        if (!qtest::waitUntil([&] {
                id = xdotool({"search", "--onlyvisible", "--pid", std::to_string(terminal_->pid())});
                return !id.empty();
            })) {
            throw std::runtime_error("no xterm window");
        }
        id = id.substr(0, id.find('\n'));
        xdotool({"windowactivate", "--sync", id});
        std::string shell;
        if (!qtest::waitUntil([&] {
                std::ifstream in(home_.home() / "ready.txt");
                return std::getline(in, shell) && !shell.empty();
            }) ||
            !qtest::waitUntil([&] { return readsPipeOf(app_->pid(), shell); })) {
            throw std::runtime_error("the shell did not attach");
        }
    }
    ~Run() {
        terminal_->signal(SIGTERM);
        terminal_->finish();
        app_->signal(SIGTERM);
        app_->finish();
    }

    pid_t app() const { return app_->pid(); }

    // Types the line at a person's pace; the last key alone, as the time it reached the
    // X server.
    static Clock::time_point type(const std::string& line) {
        xdotool({"type", "--delay", "60", line.substr(0, line.size() - 1)});
        xdotool({"key", "--delay", "0", line.substr(line.size() - 1)});
        return Clock::now();
    }

    // Escape closes the popup, Ctrl-U empties the line.
    static void clear() {
        xdotool({"key", "Escape"});
        xdotool({"key", "ctrl+u"});
    }

private:
    qtest::TempHome home_;
    std::unique_ptr<qtest::Process> app_;
    std::unique_ptr<qtest::Process> terminal_;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void firstAndLater(benchmark::State& state, const std::string& app) {
    session();
    bus();
    const std::string line = "git ch";
    for (auto _ : state) {
        Run run(app);
        Screen screen(session().display());
        std::this_thread::sleep_for(promptToFirstKey);
        const auto first = watchPopup(screen, run.app(), Run::type(line));
        if (!first) {
            state.SkipWithError("no first popup");
            break;
        }
        std::vector<double> shown;
        std::vector<double> settled;
        std::vector<double> strays;
        int sameAsFirst = 0;
        for (int i = 0; i < laterPopups; ++i) {
            Run::clear();
            if (!popupHidden(screen, run.app())) {
                state.SkipWithError("the popup did not close");
                break;
            }
            std::this_thread::sleep_for(promptToFirstKey);
            const auto later = watchPopup(screen, run.app(), Run::type(line));
            if (!later) {
                state.SkipWithError("no later popup");
                break;
            }
            shown.push_back(later->shownMs);
            settled.push_back(later->settledMs);
            strays.push_back(later->strays);
            sameAsFirst += later->hash == first->hash ? 1 : 0;
        }
        state.SetIterationTime(first->settledMs / 1000);
        state.counters["first_shown_ms"] = first->shownMs;
        state.counters["first_ms"] = first->settledMs;
        state.counters["first_strays"] = first->strays;
        state.counters["colours"] = static_cast<double>(first->colours);
        state.counters["later_shown_ms"] = median(shown);
        state.counters["later_ms"] = median(settled);
        state.counters["later_strays"] = median(strays);
        // The later popups show the same picture as the first: the same rows.
        state.counters["later_same"] = sameAsFirst;
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const auto apps = quillfen::bench::appArguments(argc, argv, QUILLFEN_APP);
    if (!apps) {
        std::fprintf(stderr, "usage: %s [--app=LABEL:PATH ...] [benchmark flags]\n", argv[0]);
        return 2;
    }
    for (const auto& app : *apps) {
        benchmark::RegisterBenchmark(("BM_Popup/" + app.label + "/firstAndLater").c_str(),
                                     [path = app.path](benchmark::State& s) { firstAndLater(s, path); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
