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
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "AppArguments.hpp"
#include "Median.hpp"
#include "PopupWindow.hpp"
#include "XtermZshRun.hpp"
#include "testing/Process.hpp"

namespace qtest = quillfen::testing;
using quillfen::bench::XtermZshRun;
using Clock = std::chrono::steady_clock;
using quillfen::bench::median;

namespace {

// A user reads the new prompt before typing.
constexpr auto promptToFirstKey = std::chrono::seconds(1);
// A popup whose picture has not changed for this long has settled.
constexpr auto settledAfter = std::chrono::milliseconds(800);
constexpr auto popupLimit = std::chrono::seconds(8);
constexpr auto pollEvery = std::chrono::milliseconds(3);
constexpr int laterPopups = 3;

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

    std::optional<xcb_window_t> find(pid_t app) { return quillfen::bench::findPopupWindow(connection_, app); }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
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

void firstAndLater(benchmark::State& state, const std::string& app) {
    const std::string line = "git ch";
    for (auto _ : state) {
        XtermZshRun run(app);
        Screen screen(quillfen::bench::x11Session().display());
        std::this_thread::sleep_for(promptToFirstKey);
        const auto first = watchPopup(screen, run.app(), XtermZshRun::type(line));
        if (!first) {
            state.SkipWithError("no first popup");
            break;
        }
        std::vector<double> shown;
        std::vector<double> settled;
        std::vector<double> strays;
        int sameAsFirst = 0;
        for (int i = 0; i < laterPopups; ++i) {
            XtermZshRun::clear();
            if (!popupHidden(screen, run.app())) {
                state.SkipWithError("the popup did not close");
                break;
            }
            std::this_thread::sleep_for(promptToFirstKey);
            const auto later = watchPopup(screen, run.app(), XtermZshRun::type(line));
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
    return quillfen::bench::runForApps(argc, argv, QUILLFEN_APP, "BM_Popup", {{"firstAndLater", firstAndLater}});
}
