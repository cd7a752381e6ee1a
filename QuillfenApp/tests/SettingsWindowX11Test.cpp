// The settings window of the app from the bundle, on a private X server with a window
// manager and a session bus: the first launch, the reopen from a second start, the
// channel's answers and the window's sections.
#include "QuillfenApp/tests/TrayHost.hpp"
#include "X11Session.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "platform/Desktop/Notifications.hpp"
#include "platform/Posix.hpp"
#include "testing/DbusSession.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <xcb/xcb.h>

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using ui::viewtest::trimmed;
using ui::viewtest::windowInfo;
using ui::viewtest::X11Session;

std::string xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return trimmed(X11Session::current().run(args));
}

QImage screenshot(const std::string& artefact) {
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    fs::create_directories(QUILLFEN_ARTEFACTS);
    EXPECT_TRUE(shot.save(QString::fromStdString((fs::path(QUILLFEN_ARTEFACTS) / artefact).string()), "PNG"));
    return shot;
}

// The whole screen of another X server, as the user sees it.
QImage grabScreen(const X11Session& session) {
    xcb_connection_t* c = xcb_connect(session.display().c_str(), nullptr);
    QImage image;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        auto* reply = xcb_get_image_reply(c,
                                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                                        screen->width_in_pixels, screen->height_in_pixels, ~0u),
                                          nullptr);
        if (reply && reply->depth == 24) {
            image = QImage(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels,
                           QImage::Format_RGB32)
                        .copy();
        }
        free(reply);
    }
    xcb_disconnect(c);
    return image;
}

// Waits until two pictures of the screen in a row are alike: a window drawn and settled.
bool screenSettles(const std::function<QImage()>& grab) {
    QImage last;
    return qtest::waitUntil([&] {
        QImage now = grab();
        const bool alike = !now.isNull() && now == last;
        last = std::move(now);
        return alike;
    });
}

QImage keepScreen(const X11Session& session, const std::string& artefact) {
    QImage shot = grabScreen(session);
    fs::create_directories(QUILLFEN_ARTEFACTS);
    EXPECT_TRUE(shot.save(QString::fromStdString((fs::path(QUILLFEN_ARTEFACTS) / artefact).string()), "PNG"));
    return shot;
}

// Pixels of the area with a sharp step to their right neighbour: text, borders, icons.
// The window's backdrop is a soft gradient, with none.
int edgesIn(const QImage& shot, const QRect& area) {
    const QRect inside = area.intersected(shot.rect().adjusted(0, 0, -1, 0));
    int edges = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb a = shot.pixel(x, y);
            const QRgb b = shot.pixel(x + 1, y);
            const int step = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                       std::abs(qBlue(a) - qBlue(b))});
            edges += step > 48 ? 1 : 0;
        }
    }
    return edges;
}

// The screen once the window shows its page: mapped, the window is black until its first
// frame, which has the bars and the title; the page under them is made after it.
QImage screenshotOfPage(const std::string& window, const std::string& artefact) {
    QImage shot;
    QImage last;
    const bool drawn = qtest::waitUntil([&] {
        const auto info = windowInfo(window);
        // The band below the title and the section's line of text, inside the window's edges.
        const QRect page(info.x + 20, info.y + 170, info.width - 40, 280);
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QImage now = shot.copy(QRect(info.x, info.y, info.width, info.height));
        const bool steady = now == last;
        last = now;
        return steady && edgesIn(shot, page) > 500;
    }, std::chrono::seconds(90));
    EXPECT_TRUE(drawn) << artefact << ": the window never showed its page";
    fs::create_directories(QUILLFEN_ARTEFACTS);
    EXPECT_TRUE(shot.save(QString::fromStdString((fs::path(QUILLFEN_ARTEFACTS) / artefact).string()), "PNG"));
    return shot;
}

// The window's frame on the screen, from the extents the window manager puts on it.
QRect frameOf(const X11Session& session, const std::string& window) {
    const auto info = windowInfo(window, session);
    std::string extents = session.run({"/usr/bin/xprop", "-id", window, "_NET_FRAME_EXTENTS"});
    std::array<int, 4> e{0, 0, 0, 0};
    if (const auto at = extents.find('='); at != std::string::npos) {
        std::replace(extents.begin(), extents.end(), ',', ' ');
        std::istringstream(extents.substr(at + 1)) >> e[0] >> e[1] >> e[2] >> e[3];
    }
    return QRect(info.x - e[0], info.y - e[2], info.width + e[0] + e[1], info.height + e[2] + e[3]);
}

class SettingsProgram : public ::testing::Test {
protected:
    qtest::TempHome home;
    qtest::DbusSession session;
    // A desktop with a tray, where a second start opens the settings window.
    traytest::TrayHost tray;

    qtest::Process::Options options() const {
        qtest::Process::Options o;
        o.argv = {std::string(QUILLFEN_BIN_DIR) + "/Quillfen"};
        o.environment = {{"DISPLAY", X11Session::current().display()}, {"QT_QPA_PLATFORM", "xcb"}};
        return o;
    }
    platform::Defaults defaults() const {
        return platform::Defaults{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"};
    }
    // The visible settings window of a process, or "".
    static std::string settingsWindow(pid_t pid) {
        const auto found = xdotool({"search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^Quillfen Settings$"});
        return found.substr(0, found.find('\n'));
    }
    // The visible settings window of a process on another X server, or "".
    static std::string settingsWindowOn(const X11Session& session, pid_t pid) {
        const auto found = trimmed(session.run(
            {"/usr/bin/xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^Quillfen Settings$"}));
        return found.substr(0, found.find('\n'));
    }
    qtest::Process::Options optionsOn(const X11Session& session) const {
        auto o = options();
        o.environment["DISPLAY"] = session.display();
        return o;
    }
    static qtest::Process::Outcome tool(std::vector<std::string> words) {
        qtest::Process::Options o;
        o.argv = {std::string(QUILLFEN_BIN_DIR) + "/quillfen", "settings"};
        o.argv.insert(o.argv.end(), words.begin(), words.end());
        return qtest::Process(o).finish();
    }
    static void quit(qtest::Process& app) {
        app.signal(SIGTERM);
        const auto outcome = app.finish();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    }
    // Focuses the window and types keys into it, as a person would.
    static void keys(const std::string& window, const std::string& keys) {
        xdotool({"windowactivate", "--sync", window});
        xdotool({"key", "--clearmodifiers", keys});
    }
};

TEST_F(SettingsProgram, OpensOnceByItselfAndAgainWhenStartedASecondTime) {
    // As a user starts it: the tests' own setting that keeps GL drivers out is not passed on.
    auto firstLaunch = options();
    firstLaunch.environment["QT_XCB_GL_INTEGRATION"] = std::nullopt;
    auto app = std::make_unique<qtest::Process>(firstLaunch);
    std::string window;
    // A fresh app's first window, on a machine busy with other tests' apps and browsers.
    ASSERT_TRUE(qtest::waitUntil([&] { return !(window = settingsWindow(app->pid())).empty(); },
                                 std::chrono::seconds(90)))
        << "the first launch opens the settings window";
    EXPECT_EQ(defaults().boolean("settingsShownOnce"), true);
    EXPECT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == window; })) << "it takes the focus";
    const auto info = windowInfo(window);
    EXPECT_GE(info.width, 760);
    EXPECT_GE(info.height, 600);

    // Each section by its shortcut, kept as a picture. The first launch shows "appearance",
    // so it comes last: every step moves to another section and must draw anew.
    EXPECT_EQ(defaults().string("settingsSection").value_or("appearance"), "appearance");
    const std::vector<std::pair<std::string, std::string>> sections{
        {"ctrl+2", "terminals"}, {"ctrl+4", "runtimes"}, {"ctrl+3", "app"}, {"ctrl+1", "appearance"}};
    QImage previous = screenshotOfPage(window, "settings-e2e-first-launch.png");
    for (const auto& [shortcut, section] : sections) {
        keys(window, shortcut);
        ASSERT_TRUE(qtest::waitUntil([&] { return defaults().string("settingsSection") == section; })) << section;
        // Drawn anew: each section has its own title and glow.
        QImage shot;
        EXPECT_TRUE(qtest::waitUntil([&] { return (shot = screenshot("settings-e2e-" + section + ".png")) != previous; }))
            << section << " is not drawn";
        // Kept once its page has filled in under the title.
        previous = screenshotOfPage(window, "settings-e2e-" + section + ".png");
    }

    // The web engine is the sign-in sheet's alone: an app that showed every section but
    // never the sheet has neither it nor a GL driver mapped.
    const std::string maps = qtest::readFile("/proc/" + std::to_string(app->pid()) + "/maps");
    for (const char* library : {"libQt6WebEngineCore", "libQt6WebEngineQuick", "libLLVM", "swrast_dri"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped";
    }
    // So is the file dialog the icon picker's: its module comes when an image is chosen.
    EXPECT_EQ(maps.find("libQt6QuickDialogs2"), std::string::npos) << "the file dialogs' module is loaded";
    // Drawing in software, the windows send their pictures in their requests: no shared
    // memory of the X server's is mapped, which a frame would wait on.
    for (const char* shared : {"/memfd:xorg", "/SYSV"}) {
        const auto at = maps.find(shared);
        EXPECT_EQ(at, std::string::npos) << maps.substr(maps.rfind('\n', at) + 1, maps.find('\n', at) - maps.rfind('\n', at));
    }

    // Closed by the window manager, the app keeps running; the channel still answers.
    keys(window, "alt+F4");
    ASSERT_TRUE(qtest::waitUntil([&] { return settingsWindow(app->pid()).empty(); }));
    EXPECT_EQ(tool({"get", "app.open-at-login"}).out, "off\n");

    // A second start hands the reopen to the running copy and ends.
    defaults().set("settingsSection", "runtimes");
    const auto second = qtest::Process(options()).finish();
    EXPECT_EQ(second.exitCode, 0) << second.err;
    ASSERT_TRUE(qtest::waitUntil([&] { return !(window = settingsWindow(app->pid())).empty(); }))
        << "the running copy shows its settings again";
    EXPECT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == window; })) << "raised and focused";
    EXPECT_EQ(defaults().string("settingsSection"), "runtimes");
    EXPECT_TRUE(screenSettles([] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }));
    screenshot("settings-e2e-reopened-runtimes.png");

    // The hand-over comes before any of Qt: a second start without a display of its own
    // (a terminal outside the desktop) reopens the window too.
    keys(window, "alt+F4");
    ASSERT_TRUE(qtest::waitUntil([&] { return settingsWindow(app->pid()).empty(); }));
    auto headless = options();
    headless.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
    const auto third = qtest::Process(headless).finish();
    EXPECT_EQ(third.exitCode, 0) << third.err;
    EXPECT_TRUE(qtest::waitUntil([&] { return !settingsWindow(app->pid()).empty(); }))
        << "the running copy shows its settings for a start without a display";
    quit(*app);

    // Later launches leave it closed.
    app = std::make_unique<qtest::Process>(options());
    auto bus = platform::NotificationCenter::connectSession();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(qtest::waitUntil([&] { return bus->nameOwner("dev.quillfen.Quillfen").has_value(); }));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(settingsWindow(app->pid()), "") << "only the very first launch opens it";
    quit(*app);
}


namespace {

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether the process waits for a flock (the kernel lists waiters with "->").
bool waitsForALock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields{std::istream_iterator<std::string>(words), {}};
        if (fields.size() > 5 && fields[1] == "->" && fields[5] == std::to_string(pid)) {
            return true;
        }
    }
    return false;
}

// An exclusive flock of the test's own, on a file description of its own.
platform::UniqueFd holdLock(const fs::path& file) {
    fs::create_directories(file.parent_path());
    platform::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    EXPECT_EQ(::flock(fd.get(), LOCK_EX | LOCK_NB), 0);
    return fd;
}

} // namespace

// A store the app cannot use, for whatever reason, is reported; the app runs on its
// defaults, opens its first window and leaves the file as it is.
TEST_F(SettingsProgram, AStoreItCannotUseIsReportedAndTheAppRunsOnItsDefaults) {
    const fs::path folder = home.config() / "quillfen/defaults";
    const fs::path store = folder / "dev.quillfen.Quillfen.json";
    const fs::path lock = folder / "dev.quillfen.Quillfen.lock";
    nlohmann::json manyCommands = nlohmann::json::array();
    for (int i = 0; i < 200000; ++i) {
        manyCommands.push_back("command-" + std::to_string(i));
    }
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string says; // on standard error; empty: nothing to say
    };
    const std::vector<Case> cases{
        {"a store it cannot parse", [&] { qtest::writeFile(store, R"({"shortName":"qq","k":"x",})"); },
         "Quillfen: " + store.string() + " cannot be read (not valid JSON at line 1, column 27)"},
        {"a lock that is a folder", [&] { fs::create_directories(lock); }, "Quillfen: opening " + lock.string()},
        {"a lock that is a FIFO", [&] { fs::create_directories(folder); ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
         "Quillfen: locking " + lock.string()},
        {"a defaults folder that is a file", [&] { qtest::writeFile(folder, "x"); }, "Quillfen: mkdir " + folder.string()},
        {"200,000 commands without the popup",
         [&] {
             qtest::writeFile(store, nlohmann::json{{"popupStyle", nlohmann::json{{"commandsWithoutPopup", manyCommands}}.dump()}}.dump());
         },
         ""},
    };
    for (const auto& c : cases) {
        fs::remove_all(home.config() / "quillfen");
        c.make();
        const std::string before = fs::is_regular_file(store) ? bytesOf(store) : "";
        qtest::Process app(options());
        EXPECT_TRUE(qtest::waitUntil([&] { return !settingsWindow(app.pid()).empty(); }, std::chrono::seconds(90)))
            << c.name << ": no window";
        app.signal(SIGTERM);
        const auto outcome = app.finish();
        EXPECT_EQ(outcome.exitCode, 0) << c.name << ": " << outcome.err;
        EXPECT_EQ(outcome.termSignal, 0) << c.name << ": " << outcome.err;
        if (!c.says.empty()) {
            EXPECT_NE(outcome.err.find(c.says), std::string::npos) << c.name << ": " << outcome.err;
            EXPECT_TRUE(!fs::is_regular_file(store) || bytesOf(store) == before) << c.name << ": the store was written";
        }
    }
}

// A store's lock that another program keeps (a tool run stopped with Ctrl-Z): the app
// waits a while, says so and opens; asked to quit while it waits, it quits.
TEST_F(SettingsProgram, AHeldStoreLockNeitherHangsTheAppNorKeepsItFromQuitting) {
    const fs::path lock = home.config() / "quillfen/defaults/dev.quillfen.Quillfen.lock";
    const auto held = holdLock(lock);
    {
        qtest::Process app(options());
        EXPECT_TRUE(qtest::waitUntil([&] { return !settingsWindow(app.pid()).empty(); }, std::chrono::seconds(90)))
            << "no window";
        app.signal(SIGTERM);
        const auto outcome = app.finish();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_NE(outcome.err.find("Quillfen: another program has held " + lock.string() + " for 10 s"), std::string::npos)
            << outcome.err;
    }
    qtest::Process app(options());
    ASSERT_TRUE(qtest::waitUntil([&] { return waitsForALock(app.pid()); }, std::chrono::seconds(60)));
    app.signal(SIGTERM);
    const auto outcome = app.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("Quillfen: stopped waiting for " + lock.string() + ": asked to quit"), std::string::npos)
        << outcome.err;
    EXPECT_FALSE(fs::exists(lock.parent_path() / "dev.quillfen.Quillfen.json"));
}

// On a screen smaller than the window, with a panel's strip kept free at its top, the
// first window is shrunk and moved until its frame lies inside the free area; on a
// screen smaller than the window's least size too.
TEST_F(SettingsProgram, OnASmallScreenTheWindowIsShownInsideIt) {
    struct Case {
        const char* screen;
        QRect area;
        // Shrunk no further than the screen asks.
        int leastHeight;
    };
    for (const auto& c : std::vector<Case>{
             {"1280x720", QRect(0, 30, 1280, 690), 600},
             {"1024x600", QRect(0, 30, 1024, 570), 540},
         }) {
        X11Session small(std::string(c.screen) + "x24");
        small.run({"/usr/bin/xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                   std::to_string(c.area.x()) + ", " + std::to_string(c.area.y()) + ", " +
                       std::to_string(c.area.width()) + ", " + std::to_string(c.area.height())});
        qtest::Process app(optionsOn(small));
        std::string window;
        ASSERT_TRUE(qtest::waitUntil([&] { return !(window = settingsWindowOn(small, app.pid())).empty(); },
                                     std::chrono::seconds(90)))
            << c.screen << ": the first launch opens the settings window";
        QRect frame;
        EXPECT_TRUE(qtest::waitUntil([&] {
            frame = frameOf(small, window);
            return c.area.contains(frame);
        })) << c.screen << ": " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_GT(frame.height(), c.leastHeight) << c.screen;
        EXPECT_EQ(frame.bottom(), c.area.bottom()) << c.screen << ": the window was taller than the free area";
        // Once its page is drawn: the picture shows where it settled.
        EXPECT_TRUE(qtest::waitUntil([&] {
            const QImage now = grabScreen(small);
            return !now.isNull() && edgesIn(now, frame.adjusted(20, 170, -20, 0)) > 500;
        }, std::chrono::seconds(60))) << c.screen;
        keepScreen(small, std::string("settings-e2e-") + c.screen + ".png");
        quit(app);
        // The next screen is a first launch again, with no frame kept from this one.
        fs::remove(home.config() / "quillfen/defaults/dev.quillfen.Quillfen.json");
    }
}

// On a 1366 × 768 screen the page scrolls under the section's header: the popup preview
// and the Terminal section's tabs and picture stay where they are.
TEST_F(SettingsProgram, ThePageScrollsUnderAFixedHeader) {
    X11Session laptop("1366x768x24");
    qtest::Process app(optionsOn(laptop));
    std::string window;
    ASSERT_TRUE(qtest::waitUntil([&] { return !(window = settingsWindowOn(laptop, app.pid())).empty(); },
                                 std::chrono::seconds(90)));
    auto run = [&](std::vector<std::string> words) {
        words.insert(words.begin(), "/usr/bin/xdotool");
        return laptop.run(words);
    };
    run({"windowactivate", "--sync", window});
    for (const auto& [shortcut, section] : std::vector<std::pair<std::string, std::string>>{
             {"ctrl+1", "appearance"}, {"ctrl+2", "terminals"}}) {
        run({"key", "--clearmodifiers", shortcut});
        ASSERT_TRUE(qtest::waitUntil([&] { return defaults().string("settingsSection").value_or("appearance") == section; }));
        const auto info = windowInfo(window, laptop);
        // The section drawn and its glow settled: two pictures in a row alike.
        QImage before = grabScreen(laptop);
        ASSERT_TRUE(qtest::waitUntil([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QImage again = grabScreen(laptop);
            const bool alike = again == before;
            before = std::move(again);
            return alike;
        })) << section << " never settled";
        // The wheel over the lower part of the window, where the page is.
        run({"mousemove", "--sync", std::to_string(info.x + info.width / 2), std::to_string(info.y + info.height - 60)});
        for (int i = 0; i < 8; ++i) {
            run({"click", "5"});
        }
        QImage after;
        const QRect page(info.x, info.y + info.height - 200, info.width, 150);
        EXPECT_TRUE(qtest::waitUntil([&] {
            after = grabScreen(laptop);
            return after.copy(page) != before.copy(page);
        })) << section << ": the page did not scroll";
        EXPECT_TRUE(screenSettles([&] { return grabScreen(laptop); })) << section << ": the page never settled";
        after = keepScreen(laptop, "settings-e2e-1366x768-" + section + "-scrolled.png");
    }
    quit(app);
}

} // namespace
} // namespace quillfen::app
