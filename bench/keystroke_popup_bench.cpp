// A keystroke that changes the popup's contents against the terminal's own echo of the same
// key, both as they reach the screen. xterm runs zsh with the integration; a line is typed
// and its popup shown; then two keys take turns, each measured:
// - popupAgainstEcho: "git ch", then "e" and BackSpace: the same three rows, the
//   highlight moves (the popup redrawn at its size);
// - rowsChangeAgainstEcho: "git s", then "e" and BackSpace: 7 rows and 2 in turn;
// - shownAgainAgainstEcho: "git ch", then "x", which matches nothing and closes the popup,
//   and BackSpace, which shows it again (only that one measured);
// - folder10/1000/50000AgainstEcho: "ls " in a folder of that many files, then "f" and
//   BackSpace: half the files (in 10: 5 rows against the files and options) and all of
//   them again; past 200 rows the list is cut there and keeps its size.
// Each scenario checks what it claims: the popup's height changes with every measured key
// or never does.
// Every key is sent with XTest; the X server's Damage reports tell when the terminal's
// windows are drawn (the echo) and when the popup's window is drawn with pixels that differ
// from its picture before the key (the popup redrawn). Of a window cut to a shape, only the
// part that shows counts: its pixels and its height.
//
// The keys start once the app has finished its start-up work and the work the shell's first
// popup starts. Each key waits until both are
// seen and the screen has been still for a while. Reports the medians of the echo and the
// popup in milliseconds and the ratio of the popup's to the echo's median; each app run has
// a fresh home on the program's Xvfb with openbox. Medians over runs:
// --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
//   keystroke_popup_bench [--app=LABEL:PATH ...] [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "AppArguments.hpp"
#include "Median.hpp"
#include "PopupWindow.hpp"
#include "XtermZshRun.hpp"

namespace qtest = quillfen::testing;
using quillfen::bench::XtermZshRun;
using Clock = std::chrono::steady_clock;
using quillfen::bench::median;

namespace {

constexpr int keysPerRun = 40;
// Neither window drew anything for this long: the key's work is over.
constexpr auto stillFor = std::chrono::milliseconds(150);
constexpr auto keyLimit = std::chrono::seconds(3);
constexpr auto idleLimit = std::chrono::seconds(120);
constexpr std::uint32_t keysymE = 0x65;
constexpr std::uint32_t keysymF = 0x66;
constexpr std::uint32_t keysymX = 0x78;
constexpr std::uint32_t keysymBackSpace = 0xff08;

template <typename T> struct Free {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Free<T>>;

// The fields of /proc/PID/stat after the command name, which may hold blanks: from the
// state, the third field, on. None for a process that ended before it was read.
std::vector<std::string> statFields(const std::string& pid) {
    std::string stat;
    try {
        std::ifstream in("/proc/" + pid + "/stat");
        stat.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // The read of a process gone since the folder was listed fails with ESRCH.
    }
    const auto close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) {
        return fields;
    }
    std::istringstream rest(stat.substr(close + 2));
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    return fields;
}

// The CPU time the process and all its descendants used so far, in clock ticks: the live
// ones too (the app's manual-page workers run as children for seconds), not only the
// children it has reaped.
long cpuTicks(pid_t app) {
    std::map<std::string, std::vector<std::string>> children;
    std::map<std::string, long> ticks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const auto fields = statFields(pid);
        // ppid is field 4, utime..cstime fields 14 to 17 (the first here is field 3).
        if (fields.size() < 15) {
            continue;
        }
        children[fields[1]].push_back(pid);
        long own = 0;
        for (int i = 14; i <= 17; ++i) {
            own += std::stol(fields[static_cast<size_t>(i - 3)]);
        }
        ticks[pid] = own;
    }
    long total = 0;
    std::vector<std::string> pending{std::to_string(app)};
    while (!pending.empty()) {
        const std::string pid = pending.back();
        pending.pop_back();
        total += ticks[pid];
        for (const auto& child : children[pid]) {
            pending.push_back(child);
        }
    }
    return total;
}

// Until the app's start-up work (the command index, manual pages, the programs it runs for
// them) is over: the keys measure the popup, not a machine busy with that.
bool idle(pid_t app) {
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    for (auto until = Clock::now() + idleLimit; Clock::now() < until;) {
        const long before = cpuTicks(app);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (cpuTicks(app) - before <= perSecond / 20) {
            return true;
        }
    }
    return false;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What a key does to the popup.
enum class Popup { redrawn, hidden };

// The keys taken in turns, from the popup of the typed line.
struct Step {
    std::uint32_t keysym;
    Popup popup;
};

// What the measured keys do to the popup's size.
enum class Height { kept, changes };

struct Scenario {
    std::string typed;
    std::vector<Step> steps;
    Height height;
    // Files in the shell's folder, named f… and g… in halves; none: the shell's home.
    int files = 0;
};

// A connection that sends keys with XTest and watches windows with Damage.
class Watcher {
public:
    explicit Watcher(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(c_)) {
            throw std::runtime_error("cannot connect to " + display);
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const auto* damage = xcb_get_extension_data(c_, &xcb_damage_id);
        const auto* test = xcb_get_extension_data(c_, &xcb_test_id);
        if (!damage || !damage->present || !test || !test->present) {
            throw std::runtime_error("the X server has no Damage or XTest");
        }
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        Reply<xcb_damage_query_version_reply_t> version(
            xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
        if (!version) {
            throw std::runtime_error("Damage did not answer");
        }
    }
    ~Watcher() { xcb_disconnect(c_); }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // The terminal's window and all its descendants: xterm draws in a child window.
    void watchTerminal(xcb_window_t window) {
        std::vector<xcb_window_t> pending{window};
        while (!pending.empty()) {
            const xcb_window_t w = pending.back();
            pending.pop_back();
            terminal_.insert(w);
            watch(w);
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
            if (tree) {
                const auto* children = xcb_query_tree_children(tree.get());
                pending.insert(pending.end(), children, children + xcb_query_tree_children_length(tree.get()));
            }
        }
    }

    // The app's completion popup.
    bool watchPopup(pid_t app) {
        const auto window = quillfen::bench::findPopupWindow(c_, app);
        if (window) {
            popup_ = *window;
            watch(*window);
        }
        return window.has_value();
    }

    xcb_keycode_t keycode(std::uint32_t keysym) {
        const auto* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
        if (!map) {
            return 0;
        }
        const auto* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int i = 0; i < count * map->keysyms_per_keycode; ++i) {
            if (syms[i] == keysym) {
                return static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
            }
        }
        return 0;
    }

    struct Seen {
        std::optional<double> echoMs;
        std::optional<double> popupMs;
        // The popup's height once the key's work is over; none while it is hidden.
        std::optional<int> height;
    };

    // Presses and releases a key; when the terminal and the popup were drawn after it. A
    // key that closes the popup is over once the popup's window is off the screen.
    Seen press(xcb_keycode_t key, Popup popup) {
        settle();
        const auto before = picture();
        xcb_test_fake_input(c_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, root_, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, root_, 0, 0, 0);
        const Clock::time_point sent = Clock::now();
        xcb_flush(c_);
        Seen seen;
        Clock::time_point last = sent;
        // The popup's picture is read only once the echo is seen: reading it takes the X
        // server and this thread for a while, which would hold back the terminal's drawing
        // and the note of when it came. A change found then is dated by the popup's last
        // report before it, never earlier.
        std::optional<Clock::time_point> popupUnread;
        const auto readPopup = [&] {
            const auto now = picture();
            if (now && now != before) {
                seen.popupMs = milliseconds(*popupUnread - sent);
            }
            popupUnread.reset();
        };
        const auto waiting = [&] {
            return !seen.echoMs || (popup == Popup::redrawn && !seen.popupMs) || Clock::now() - last < stillFor;
        };
        while (Clock::now() - sent < keyLimit && waiting()) {
            auto event = next(stillFor);
            if (!event) {
                if (popupUnread && !seen.popupMs) {
                    readPopup();
                }
                continue;
            }
            const Clock::time_point at = Clock::now();
            last = at;
            const auto& notify = reinterpret_cast<const xcb_damage_notify_event_t&>(*event);
            xcb_damage_subtract(c_, notify.damage, XCB_NONE, XCB_NONE);
            if (terminal_.count(notify.drawable) && !seen.echoMs) {
                seen.echoMs = milliseconds(at - sent);
                if (popupUnread && !seen.popupMs) {
                    readPopup();
                }
            } else if (notify.drawable == popup_ && !seen.popupMs) {
                popupUnread = at;
                if (seen.echoMs) {
                    readPopup();
                }
            }
        }
        if (popup == Popup::hidden && !qtest::waitUntil([&] { return !viewable(); }, keyLimit)) {
            seen.echoMs.reset();
        }
        if (popup == Popup::redrawn) {
            seen.height = height();
        }
        return seen;
    }

private:
    // The part of the popup's window that shows, in the window's own space: all of it, or
    // the part an X shape cuts it to.
    struct Part {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<Part> shown() {
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, popup_), nullptr));
        if (!geometry) {
            return std::nullopt;
        }
        Part part{0, 0, geometry->width, geometry->height};
        Reply<xcb_shape_query_extents_reply_t> extents(
            xcb_shape_query_extents_reply(c_, xcb_shape_query_extents(c_, popup_), nullptr));
        if (extents && extents->bounding_shaped) {
            const int top = std::max<int>(extents->bounding_shape_extents_y, 0);
            const int bottom = std::min<int>(extents->bounding_shape_extents_y + extents->bounding_shape_extents_height,
                                             geometry->height);
            part.y = top;
            part.height = std::max(bottom - top, 0);
        }
        return part;
    }

    std::optional<int> height() {
        const auto part = shown();
        return part && viewable() ? std::optional<int>(part->height) : std::nullopt;
    }

    bool viewable() {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, popup_), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    void watch(xcb_window_t window) {
        const xcb_damage_damage_t damage = xcb_generate_id(c_);
        xcb_damage_create(c_, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        damages_.push_back(damage);
        xcb_flush(c_);
    }

    // The next Damage report within the limit; none when none came.
    Reply<xcb_generic_event_t> next(Clock::duration limit) {
        const auto until = Clock::now() + limit;
        for (;;) {
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c_)}) {
                if ((event->response_type & 0x7f) == damageEvent_) {
                    return event;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0 || xcb_connection_has_error(c_)) {
                return nullptr;
            }
            pollfd fd{.fd = xcb_get_file_descriptor(c_), .events = POLLIN, .revents = 0};
            ::poll(&fd, 1, static_cast<int>(left) + 1);
        }
    }

    // Until neither window has drawn for a while, every report taken.
    void settle() {
        for (const auto damage : damages_) {
            xcb_damage_subtract(c_, damage, XCB_NONE, XCB_NONE);
        }
        xcb_flush(c_);
        while (auto event = next(stillFor)) {
            xcb_damage_subtract(c_, reinterpret_cast<const xcb_damage_notify_event_t&>(*event).damage, XCB_NONE, XCB_NONE);
            xcb_flush(c_);
        }
    }

    // The popup as shown, with its place on the screen: FNV-1a over both. None while it is
    // not viewable, and for a picture of one colour, which is the backdrop alone.
    std::optional<std::uint64_t> picture() {
        const auto part = shown();
        Reply<xcb_translate_coordinates_reply_t> place(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, popup_, root_, 0, 0), nullptr));
        if (!part || !place || part->height == 0) {
            return std::nullopt;
        }
        Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, popup_, static_cast<std::int16_t>(part->x), static_cast<std::int16_t>(part->y),
                          static_cast<std::uint16_t>(part->width), static_cast<std::uint16_t>(part->height), ~0u),
            nullptr));
        if (!image) {
            return std::nullopt;
        }
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
        const int count = xcb_get_image_data_length(image.get()) / 4;
        std::uint64_t hash = 1469598103934665603ull;
        auto mix = [&](std::uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
        mix(static_cast<std::uint16_t>(place->dst_x));
        mix(static_cast<std::uint16_t>(place->dst_y + part->y));
        bool plain = true;
        for (int i = 0; i < count; ++i) {
            mix(data[i] & 0xFFFFFF);
            plain = plain && (data[i] & 0xFFFFFF) == (data[0] & 0xFFFFFF);
        }
        if (plain) {
            return std::nullopt;
        }
        return hash;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::uint8_t damageEvent_ = 0;
    std::set<xcb_window_t> terminal_;
    xcb_window_t popup_ = XCB_WINDOW_NONE;
    std::vector<xcb_damage_damage_t> damages_;
};

// The shell's folder filled with files, half named f…, half g…; no other letters in common.
void fill(const std::filesystem::path& folder, int files) {
    const int digits = static_cast<int>(std::to_string(files).size());
    for (int i = 0; i < files; ++i) {
        std::string number = std::to_string(i / 2);
        number.insert(0, static_cast<size_t>(digits) - number.size(), '0');
        std::ofstream(folder / ((i % 2 ? "g" : "f") + number + ".txt"));
    }
}

void keystrokes(benchmark::State& state, const std::string& app, const Scenario& scenario) {
    const auto& steps = scenario.steps;
    for (auto _ : state) {
        std::unique_ptr<XtermZshRun> started;
        try {
            started = std::make_unique<XtermZshRun>(app, scenario.files > 0 ? "files" : "");
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        XtermZshRun& run = *started;
        if (scenario.files > 0) {
            fill(run.home() / "files", scenario.files);
        }
        Watcher watcher(quillfen::bench::x11Session().display());
        if (!idle(run.app())) {
            state.SkipWithError("the app did not come to rest");
            break;
        }
        XtermZshRun::typeAll(scenario.typed);
        if (!qtest::waitUntil([&] { return watcher.watchPopup(run.app()); }, std::chrono::seconds(10))) {
            state.SkipWithError("no popup");
            break;
        }
        // The shell's first popup starts work of its own (its commands' manual pages read):
        // the keys measure the popup, not a machine busy with that.
        if (!idle(run.app())) {
            state.SkipWithError("the app did not come to rest after its first popup");
            break;
        }
        watcher.watchTerminal(static_cast<xcb_window_t>(std::stoul(run.terminalWindow())));
        std::vector<xcb_keycode_t> keys;
        for (const auto& step : steps) {
            keys.push_back(watcher.keycode(step.keysym));
        }
        if (std::count(keys.begin(), keys.end(), 0) > 0) {
            state.SkipWithError("a key has no key code");
            break;
        }
        std::vector<double> echo;
        std::vector<double> popup;
        int missed = 0;
        // Measured keys after which the popup's height is not what the scenario says.
        int otherHeight = 0;
        std::optional<int> lastHeight;
        for (int i = 0; i < keysPerRun; ++i) {
            const Step& step = steps[i % steps.size()];
            const auto seen = watcher.press(keys[i % steps.size()], step.popup);
            if (!seen.echoMs || (step.popup == Popup::redrawn && !seen.popupMs)) {
                ++missed;
            } else if (step.popup == Popup::redrawn) {
                echo.push_back(*seen.echoMs);
                popup.push_back(*seen.popupMs);
                if (lastHeight && seen.height && (*seen.height != *lastHeight) != (scenario.height == Height::changes)) {
                    ++otherHeight;
                }
            }
            if (step.popup == Popup::redrawn) {
                lastHeight = seen.height;
            }
        }
        if (popup.size() < keysPerRun / 4) {
            state.SkipWithError("the popup was not redrawn for most keys");
            break;
        }
        if (otherHeight > static_cast<int>(popup.size()) / 4) {
            state.SkipWithError(scenario.height == Height::changes ? "the rows' count did not change"
                                                                   : "the popup's size did not stay");
            break;
        }
        const double e = median(echo);
        const double p = median(popup);
        state.SetIterationTime(p / 1000);
        state.counters["echo_ms"] = e;
        state.counters["popup_ms"] = p;
        state.counters["ratio"] = e > 0 ? p / e : 0;
        std::sort(popup.begin(), popup.end());
        state.counters["popup_p90_ms"] = popup[popup.size() * 9 / 10];
        state.counters["missed"] = missed;
        state.counters["height_px"] = lastHeight.value_or(0);
    }
}

const std::vector<Step> narrowAndWiden{{keysymE, Popup::redrawn}, {keysymBackSpace, Popup::redrawn}};
const std::vector<Step> halfAndAll{{keysymF, Popup::redrawn}, {keysymBackSpace, Popup::redrawn}};

// "e" and BackSpace after "git ch": the same rows, the highlight moves.
void sameRows(benchmark::State& state, const std::string& app) {
    keystrokes(state, app, {"git ch", narrowAndWiden, Height::kept});
}

// "e" and BackSpace after "git s": 7 rows and 2 in turn.
void rowsChange(benchmark::State& state, const std::string& app) {
    keystrokes(state, app, {"git s", narrowAndWiden, Height::changes});
}

// "x" matches nothing and closes the popup; BackSpace shows it again, measured.
void shownAgain(benchmark::State& state, const std::string& app) {
    keystrokes(state, app, {"git ch", {{keysymX, Popup::hidden}, {keysymBackSpace, Popup::redrawn}}, Height::kept});
}

void folder10(benchmark::State& state, const std::string& app) {
    keystrokes(state, app, {"ls ", halfAndAll, Height::changes, 10});
}

void folder1000(benchmark::State& state, const std::string& app) {
    keystrokes(state, app, {"ls ", halfAndAll, Height::kept, 1000});
}

void folder50000(benchmark::State& state, const std::string& app) {
    keystrokes(state, app, {"ls ", halfAndAll, Height::kept, 50000});
}

} // namespace

int main(int argc, char** argv) {
    return quillfen::bench::runForApps(argc, argv, QUILLFEN_APP, "BM_Keystroke",
                                       {{"popupAgainstEcho", sameRows},
                                        {"rowsChangeAgainstEcho", rowsChange},
                                        {"shownAgainAgainstEcho", shownAgain},
                                        {"folder10AgainstEcho", folder10},
                                        {"folder1000AgainstEcho", folder1000},
                                        {"folder50000AgainstEcho", folder50000}});
}
