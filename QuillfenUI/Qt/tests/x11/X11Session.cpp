#include "X11Session.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <xcb/xcb.h>

#include "platform/Subprocess.hpp"

namespace quillfen::ui::viewtest {

namespace {
X11Session* running = nullptr;
// Xvfb and openbox start in well under a second; many tests start theirs at once on a
// loaded two-core machine.
constexpr std::chrono::seconds startLimit{120};

bool viewable(xcb_connection_t* c, xcb_window_t window) {
    auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return mapped;
}

bool listed(xcb_connection_t* c, xcb_window_t root, xcb_atom_t clients, xcb_window_t window) {
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, root, clients, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    bool found = false;
    if (reply) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_window_t));
        found = std::find(ids, ids + count, window) != ids + count;
    }
    free(reply);
    return found;
}

// openbox claims the screen before its start-up is over, and a window mapped in between
// may never be managed: it stays unmapped for good. A probe window is mapped, again every
// tenth of a second, until openbox has mapped it; then it goes, and once openbox has
// forgotten it the session is ready for the test's own windows.
bool managesWindows(const std::string& display) {
    int number = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &number);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 8, 8, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screens.data->root_visual, 0, nullptr);
    const char name[] = "_NET_CLIENT_LIST";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    const xcb_atom_t clients = atom ? atom->atom : XCB_ATOM_NONE;
    free(atom);
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    bool managed = false;
    while (!managed && std::chrono::steady_clock::now() < deadline) {
        xcb_map_window(c, probe);
        xcb_flush(c);
        managed = testing::waitUntil([&] { return viewable(c, probe); }, std::chrono::milliseconds(100));
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    const bool forgotten = testing::waitUntil([&] { return !listed(c, root, clients, probe); }, startLimit);
    xcb_disconnect(c);
    return managed && forgotten;
}
} // namespace

X11Session& X11Session::current() {
    if (!running) {
        throw std::logic_error("no X11 session");
    }
    return *running;
}

X11Session::X11Session(const std::string& screen) {
    // -displayfd 1: Xvfb picks a free display and writes its number when it is ready.
    // -noreset: by default the server resets when its last client leaves and drops the
    // clients still connecting then; the probes below come and go while openbox connects.
    testing::Process::Options server;
    server.argv = {"/usr/bin/Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", screen, "-nolisten", "tcp"};
    server_ = std::make_unique<testing::Process>(server);
    std::string number = server_->readLine(startLimit);
    if (number.empty()) {
        server_->signal(SIGTERM);
        const auto outcome = server_->finish();
        throw std::runtime_error("Xvfb did not start; it said: " + outcome.err);
    }
    display_ = ":" + number;
    testing::Process::Options manager;
    manager.argv = {"/usr/bin/openbox", "--sm-disable"};
    manager.environment = {{"DISPLAY", display_}};
    windowManager_ = std::make_unique<testing::Process>(manager);
    // The manager owns the screen once it answers for _NET_SUPPORTING_WM_CHECK; one that
    // ended will not.
    bool managed = false;
    testing::waitUntil(
        [&] {
            managed = run({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
            return managed || windowManager_->hasExited();
        },
        startLimit);
    if (!managed) {
        // What openbox said tells a crash from a slow start next time.
        windowManager_->signal(SIGTERM);
        const auto outcome = windowManager_->finish();
        throw std::runtime_error("openbox did not take the screen on " + display_ + "; it said: " + outcome.out +
                                 outcome.err);
    }
    if (!managesWindows(display_)) {
        throw std::runtime_error("openbox did not map a window on " + display_);
    }
    if (!running) {
        running = this;
    }
}

X11Session::~X11Session() {
    if (running == this) {
        running = nullptr;
    }
    windowManager_.reset();
    server_.reset();
}

std::string X11Session::run(const std::vector<std::string>& argv) const {
    // xwininfo and xprop given no window ("-id" and nothing) wait for a click on one until
    // the deadline: a wait that looks again for a window not there yet would look twice
    // in its whole time.
    for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
        if (argv[i] == "-id" && argv[i + 1].empty()) {
            return {};
        }
    }
    platform::SubprocessOptions options;
    options.argv = argv;
    auto environment = platform::Subprocess::currentEnvironment();
    std::erase_if(environment, [](const std::string& entry) { return entry.starts_with("DISPLAY="); });
    environment.push_back("DISPLAY=" + display_);
    options.environment = environment;
    options.deadline = std::chrono::seconds(20);
    return platform::Subprocess::run(options).stdoutData;
}

WindowInfo windowInfo(const std::string& id) { return windowInfo(id, X11Session::current()); }

WindowInfo windowInfo(const std::string& id, const X11Session& session) {
    std::istringstream lines(session.run({"/usr/bin/xwininfo", "-shape", "-id", id}));
    WindowInfo info;
    std::string line;
    auto value = [&](const char* key, int& out) {
        if (auto at = line.find(key); at != std::string::npos) {
            out = std::stoi(line.substr(at + std::strlen(key)));
        }
    };
    // A window cut to a shape shows only that part: "Window shape extents:  WxH+X+Y".
    std::optional<std::array<int, 4>> shape;
    while (std::getline(lines, line)) {
        value("Absolute upper-left X:", info.x);
        value("Absolute upper-left Y:", info.y);
        value("Width:", info.width);
        value("Height:", info.height);
        if (line.find("Map State: IsViewable") != std::string::npos) {
            info.viewable = true;
        }
        static constexpr std::string_view extents = "Window shape extents:";
        if (auto at = line.find(extents); at != std::string::npos) {
            std::array<int, 4> part{};
            char x = 0, plus1 = 0, plus2 = 0;
            std::istringstream text(line.substr(at + extents.size()));
            if (text >> part[0] >> x >> part[1] >> plus1 >> part[2] >> plus2 >> part[3] && x == 'x') {
                shape = part;
            }
        }
    }
    if (shape) {
        const auto [width, height, left, top] = *shape;
        info.x += left;
        info.y += top;
        info.width = width;
        info.height = height;
    }
    return info;
}

std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    return text;
}

} // namespace quillfen::ui::viewtest
