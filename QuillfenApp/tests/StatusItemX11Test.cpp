// The tray item on a session bus with a tray host's watcher, and the status panel it
// opens: the app program from the bundle under Xvfb with openbox.
#include "QuillfenApp/tests/TrayHost.hpp"
#include "X11Session.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "testing/DbusSession.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <systemd/sd-bus.h>
#include <thread>

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using traytest::TrayHost;
using ui::viewtest::trimmed;
using ui::viewtest::windowInfo;
using ui::viewtest::X11Session;

constexpr const char* itemInterface = "org.kde.StatusNotifierItem";

// The test's own connection, as the tray host would call the item.
class HostCalls {
public:
    HostCalls() { EXPECT_GE(sd_bus_open_user(&bus_), 0); }
    ~HostCalls() { sd_bus_flush_close_unref(bus_); }

    std::string error(const std::string& service, const char* method, int x, int y) {
        sd_bus_error e = SD_BUS_ERROR_NULL;
        const int r = sd_bus_call_method(bus_, service.c_str(), "/StatusNotifierItem", itemInterface, method, &e, nullptr,
                                         "ii", x, y);
        std::string message = r < 0 ? std::string(e.message ? e.message : "failed") : "";
        sd_bus_error_free(&e);
        return message;
    }
    std::string text(const std::string& service, const char* property) {
        char* value = nullptr;
        sd_bus_get_property_string(bus_, service.c_str(), "/StatusNotifierItem", itemInterface, property, nullptr, &value);
        std::string result = value ? value : "(none)";
        free(value);
        return result;
    }
    // The sizes of the item's icon pixmaps, each checked to carry width*height*4 bytes.
    std::vector<int> pixmapSizes(const std::string& service) {
        sd_bus_message* reply = nullptr;
        std::vector<int> sizes;
        if (sd_bus_get_property(bus_, service.c_str(), "/StatusNotifierItem", itemInterface, "IconPixmap", nullptr, &reply,
                                "a(iiay)") < 0) {
            return sizes;
        }
        sd_bus_message_enter_container(reply, 'a', "(iiay)");
        while (sd_bus_message_enter_container(reply, 'r', "iiay") > 0) {
            int w = 0;
            int h = 0;
            const void* bytes = nullptr;
            size_t size = 0;
            sd_bus_message_read(reply, "ii", &w, &h);
            sd_bus_message_read_array(reply, 'y', &bytes, &size);
            sizes.push_back(size == static_cast<size_t>(w * h * 4) ? w : -1);
            sd_bus_message_exit_container(reply);
        }
        sd_bus_message_unref(reply);
        return sizes;
    }

private:
    sd_bus* bus_ = nullptr;
};

std::string xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return trimmed(X11Session::current().run(args));
}

// Saves the window's part of the screen as an artefact once it is drawn (many colours
// inside); false when it never is.
bool savedWhenDrawn(const ui::viewtest::WindowInfo& window, const std::string& name) {
    QImage shot;
    const bool drawn = qtest::waitUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).copy(window.x, window.y, window.width, window.height).toImage();
        std::set<QRgb> seen;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                seen.insert(shot.pixel(x, y));
            }
        }
        return seen.size() > 40;
    });
    fs::create_directories(QUILLFEN_ARTEFACTS);
    return drawn && shot.save(QString::fromStdString((fs::path(QUILLFEN_ARTEFACTS) / name).string()), "PNG");
}

class StatusItemTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    qtest::DbusSession session;
    std::unique_ptr<qtest::Process> program;

    void start(const qtest::EnvironmentChanges& extra = {}) {
        // Past the first launch: the settings window it opens would cover the panel.
        platform::Defaults{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"}.set(
            "settingsShownOnce", true);
        qtest::Process::Options o;
        o.argv = {std::string(QUILLFEN_BIN_DIR) + "/Quillfen"};
        o.environment = {{"DISPLAY", X11Session::current().display()}, {"QT_QPA_PLATFORM", "xcb"}};
        o.environment.insert(extra.begin(), extra.end());
        program = std::make_unique<qtest::Process>(o);
    }
    qtest::Process::Options secondStart() const {
        qtest::Process::Options o;
        o.argv = {std::string(QUILLFEN_BIN_DIR) + "/Quillfen"};
        o.environment = {{"DISPLAY", X11Session::current().display()}, {"QT_QPA_PLATFORM", "xcb"}};
        return o;
    }
    std::string service() const { return "org.kde.StatusNotifierItem-" + std::to_string(program->pid()) + "-1"; }
    // Until the item is on the watcher's list.
    void waitForRegistration(TrayHost& watcher) {
        ASSERT_TRUE(qtest::waitUntil([&] {
            const auto items = watcher.items();
            return std::find(items.begin(), items.end(), service()) != items.end();
        })) << "the item never registered";
    }
    // The screen once the panel at `info` shows many colours (text, icons), not one flat
    // area; kept as the artefact.
    static QImage drawnPanel(const ui::viewtest::WindowInfo& info, const std::string& artefact) {
        QImage shot;
        size_t seenColours = 0;
        EXPECT_TRUE(qtest::waitUntil([&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            std::set<QRgb> seen;
            for (int y = info.y; y < info.y + info.height && y < shot.height(); ++y) {
                for (int x = info.x; x < info.x + info.width && x < shot.width(); ++x) {
                    seen.insert(shot.pixel(x, y));
                }
            }
            seenColours = seen.size();
            return seenColours > 40;
        })) << seenColours << " colours";
        fs::create_directories(QUILLFEN_ARTEFACTS);
        EXPECT_TRUE(shot.copy(info.x, info.y, info.width, info.height)
                        .save(QString::fromStdString((fs::path(QUILLFEN_ARTEFACTS) / artefact).string()), "PNG"));
        return shot;
    }

    std::string panelId() {
        std::string found;
        qtest::waitUntil([&] {
            found = xdotool({"search", "--all", "--onlyvisible", "--pid", std::to_string(program->pid()), "--name", "^Quillfen$"});
            return !found.empty() && windowInfo(found.substr(0, found.find('\n'))).viewable;
        });
        return found.substr(0, found.find('\n'));
    }

    void TearDown() override {
        if (program) {
            program->signal(SIGTERM);
            const auto outcome = program->finish();
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        }
    }
};

TEST_F(StatusItemTest, RegistersAndActivatingTogglesThePanelBelowIt) {
    TrayHost watcher;
    start();
    ASSERT_NO_FATAL_FAILURE(waitForRegistration(watcher));
    HostCalls host;
    EXPECT_EQ(host.text(service(), "Id"), "quillfen");
    EXPECT_EQ(host.text(service(), "Title"), "Quillfen");
    EXPECT_EQ(host.text(service(), "Status"), "Active");
    EXPECT_EQ(host.pixmapSizes(service()), (std::vector<int>{16, 22, 32, 48}));

    // A click at the top of the screen, as a tray at the top would report it.
    ASSERT_EQ(host.error(service(), "Activate", 700, 24), "");
    const auto panel = panelId();
    ASSERT_FALSE(panel.empty()) << "no panel";
    ASSERT_TRUE(qtest::waitUntil([&] {
        const auto info = windowInfo(panel);
        return info.x == 700 - 190 && info.y == 24 + 6;
    })) << windowInfo(panel).x << "," << windowInfo(panel).y;
    const auto info = windowInfo(panel);
    EXPECT_EQ(info.width, 380);
    EXPECT_GT(info.height, 300) << "header, card, overview, shortcuts and footer";
    EXPECT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == panel; })) << "the panel takes the focus";

    // Drawn: many colours inside, and the screenshot kept.
    drawnPanel(info, "status-panel.png");

    xdotool({"key", "--window", panel, "Escape"});
    EXPECT_TRUE(qtest::waitUntil([&] { return !windowInfo(panel).viewable; })) << "Escape hides the panel";

    // The right button toggles it as the left one does; a second click hides it.
    ASSERT_EQ(host.error(service(), "ContextMenu", 300, 24), "");
    EXPECT_TRUE(qtest::waitUntil([&] {
        const auto again = windowInfo(panel);
        return again.viewable && again.x == 300 - 190 && again.y == 30;
    })) << windowInfo(panel).x << "," << windowInfo(panel).y << " shown: " << windowInfo(panel).viewable;
    ASSERT_EQ(host.error(service(), "Activate", 300, 24), "");
    EXPECT_TRUE(qtest::waitUntil([&] { return !windowInfo(panel).viewable; })) << "a second click hides the panel";
}

// A tray at the bottom of the screen (KDE, XFCE and Cinnamon put theirs there): the
// panel opens above the click and, once laid out, still ends above it, inside the screen.
TEST_F(StatusItemTest, AClickOnABottomTrayOpensThePanelAboveItInsideTheScreen) {
    TrayHost watcher;
    start();
    ASSERT_NO_FATAL_FAILURE(waitForRegistration(watcher));
    HostCalls host;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int clickY = screen.bottom() - 12;
    ASSERT_EQ(host.error(service(), "Activate", 700, clickY), "");
    const auto panel = panelId();
    ASSERT_FALSE(panel.empty()) << "no panel";
    // Its whole height laid out, and its bottom 6 above the click.
    ui::viewtest::WindowInfo info;
    EXPECT_TRUE(qtest::waitUntil([&] {
        info = windowInfo(panel);
        return info.height > 300 && info.y + info.height == clickY - 6;
    })) << info.x << "," << info.y << " " << info.width << "x" << info.height;
    EXPECT_GE(info.y, screen.top());
    EXPECT_LE(info.y + info.height, screen.bottom() + 1);
    drawnPanel(info, "status-panel-bottom-tray.png");
}

// Specs that do not load leave the app running without live completion; its panel says
// why, in a note the panel of a healthy start does not have.
TEST_F(StatusItemTest, AStartProblemShowsInThePanelAndTheAppKeepsRunning) {
    TrayHost watcher;
    // The panel's frame once shown under the item.
    auto shownPanel = [&] {
        EXPECT_TRUE(qtest::waitUntil([&] {
            const auto items = watcher.items();
            return std::find(items.begin(), items.end(), service()) != items.end() || program->hasExited();
        }));
        EXPECT_FALSE(program->hasExited()) << "the app ended at its start";
        HostCalls host;
        EXPECT_EQ(host.error(service(), "Activate", 700, 24), "");
        // A start on a machine busy with other tests' apps may take a while to show it.
        std::string panel;
        qtest::waitUntil([&] { return !(panel = panelId()).empty(); }, std::chrono::seconds(60));
        EXPECT_FALSE(panel.empty()) << "no panel";
        return panel.empty() ? ui::viewtest::WindowInfo{} : windowInfo(panel);
    };
    auto quit = [&] {
        program->signal(SIGTERM);
        const auto outcome = program->finish();
        program.reset();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        return outcome.err;
    };
    start();
    const auto healthy = shownPanel();
    quit();

    const fs::path noIndex = home.home() / "specs-without-index";
    fs::create_directories(noIndex);
    start({{"QUILLFEN_SPECS", noIndex.string()}});
    const auto troubled = shownPanel();
    ASSERT_GT(troubled.height, 0);
    EXPECT_GT(troubled.height, healthy.height + 20) << "no problem note";
    EXPECT_TRUE(savedWhenDrawn(troubled, "status-panel-start-problem.png"));
    EXPECT_FALSE(program->hasExited());
    const auto said = quit();
    EXPECT_NE(said.find("Quillfen couldn't load its command suggestions. Install Quillfen again."), std::string::npos) << said;
}

TEST_F(StatusItemTest, AClickElsewhereHidesThePanel) {
    TrayHost watcher;
    start();
    ASSERT_TRUE(qtest::waitUntil([&] { return !watcher.items().empty(); }));
    HostCalls host;
    // Near the right edge: the panel ends 8 inside the screen.
    ASSERT_EQ(host.error(service(), "Activate", 1270, 10), "");
    const auto panel = panelId();
    ASSERT_FALSE(panel.empty());
    EXPECT_TRUE(qtest::waitUntil([&] { return windowInfo(panel).x == 1280 - 380 - 8; })) << windowInfo(panel).x;
    ASSERT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == panel; }));
    xdotool({"mousemove", "100", "700", "click", "1"});
    EXPECT_TRUE(qtest::waitUntil([&] { return !windowInfo(panel).viewable; })) << "a click elsewhere hides it";
}

TEST_F(StatusItemTest, WithoutATrayHostTheItemStillAnswersAndRegistersWhenOneComes) {
    start();
    HostCalls host;
    ASSERT_TRUE(qtest::waitUntil([&] { return host.text(service(), "Id") == "quillfen"; })) << "the item is on the bus";
    TrayHost late;
    EXPECT_TRUE(qtest::waitUntil([&] { return !late.items().empty(); })) << "registered with a host that came later";
    EXPECT_EQ(late.items(), std::vector<std::string>{service()});
}

// No tray host: the item has nowhere to show, so a second start opens the status panel, as
// the log says, and the line reaches a file and standard error when no journal takes it.
TEST_F(StatusItemTest, WithoutATrayHostASecondStartOpensThePanel) {
    start();
    HostCalls host;
    ASSERT_TRUE(qtest::waitUntil([&] { return host.text(service(), "Id") == "quillfen"; })) << "the item is on the bus";
    const auto second = qtest::Process(secondStart()).finish();
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const auto panel = panelId();
    ASSERT_FALSE(panel.empty()) << "no panel after a second start";
    const auto shown = windowInfo(panel);
    EXPECT_EQ(shown.width, 380);
    ASSERT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == panel; }));
    ASSERT_TRUE(savedWhenDrawn(shown, "status-panel-second-start.png"));
    // Escape hides it; another second start shows it again, and never the settings window.
    // Pressed on the keyboard: a key sent to the window itself can reach its next showing.
    xdotool({"key", "Escape"});
    ASSERT_TRUE(qtest::waitUntil([&] { return !windowInfo(panel).viewable; }));
    ASSERT_EQ(qtest::Process(secondStart()).finish().exitCode, 0);
    EXPECT_FALSE(panelId().empty()) << "the panel did not open again; its window is viewable: "
                                    << windowInfo(panel).viewable << "\n"
                                    << qtest::readFile(home.state() / "quillfen/Quillfen.log");
    EXPECT_EQ(xdotool({"search", "--all", "--onlyvisible", "--pid", std::to_string(program->pid()), "--name",
                       "^Quillfen Settings$"}),
              "");

    if (!fs::exists("/run/systemd/journal/socket")) {
        const fs::path log = home.state() / "quillfen/Quillfen.log";
        ASSERT_TRUE(fs::exists(log)) << "no journal and no log file";
        EXPECT_NE(qtest::readFile(log).find("no tray host on the session bus"), std::string::npos) << qtest::readFile(log);
        program->signal(SIGTERM);
        const auto outcome = program->finish();
        program.reset();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_NE(outcome.err.find("Quillfen: no tray host on the session bus"), std::string::npos) << outcome.err;
    }
}

} // namespace
} // namespace quillfen::app
