// The launch: ending the other flavour's running copy, the steps before and after the
// engine, and the caret read from a live accessibility tree.
#include "QuillfenApp/AppDelegate.hpp"
#include "QuillfenApp/tests/AccessibleTree.hpp"
#include "QuillfenApp/tests/TrayHost.hpp"
#include "QuillfenApp/Integration/IntegrationSettings.hpp"
#include "QuillfenApp/OtherInstances.hpp"
#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/Kit/KitPalette.hpp"
#include "QuillfenApp/Kit/ProblemReporting.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/ProblemReportAlert.hpp"
#include "QuillfenApp/SettingsWindow/SettingsWindow.hpp"
#include "QuillfenApp/SettingsModel/SettingsSection.hpp"
#include "QuillfenApp/SettingsWindowHost/SettingsWindowHost.hpp"
#include "QuillfenApp/StatusAndUpdates/StatusPanel.hpp"
#include "QuillfenApp/StatusAndUpdates/StatusPanelView.hpp"
#include "QuillfenCaret/AtSpiAccessibility.hpp"
#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenCaret/CaretLocator.hpp"
#include "QuillfenCaret/WindowActivation.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "ViewTesting.hpp"
#include "X11Session.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "platform/Desktop/Notifications.hpp"
#include "session-hub/ChannelError.hpp"
#include "session-hub/HubLock.hpp"
#include "testing/DbusSession.hpp"
#include "testing/FakeAccessibilityLauncher.hpp"
#include "testing/PortalSignal.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using ui::viewtest::X11Session;

constexpr const char* release = "dev.quillfen.Quillfen";
constexpr const char* staging = "dev.quillfen.Quillfen.staging";

bool pump(const std::function<bool()>& condition) {
    return qtest::waitUntil([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

// A stand-in for a running copy of one flavour, owning its bus name; one that ignores
// SIGTERM also holds the hub lock. One that obeys it does so only once it reads a line.
std::unique_ptr<qtest::Process> copyOf(const std::string& name, bool ignoresTerm) {
    qtest::Process::Options o;
    o.argv = {QUILLFEN_APP_PEER, "owner", name, ignoresTerm ? "ignore-term" : "term"};
    o.input = qtest::Process::Input::pipe;
    auto process = std::make_unique<qtest::Process>(o);
    EXPECT_EQ(process->readLine(), "ready");
    return process;
}

TEST(OtherFlavour, EndsOnlyTheOtherFlavoursCopies) {
    struct Case {
        const char* name;
        std::optional<std::string> own;
        bool releaseIgnoresTerm;
        bool stagingIgnoresTerm;
        int releaseSignal; // 0: left running
        int stagingSignal;
    };
    const std::vector<Case> cases{
        {"release ends staging", release, false, false, 0, SIGTERM},
        {"staging ends release, by force when it stays", staging, true, false, SIGKILL, 0},
        {"no flavour of its own ends both", std::nullopt, false, true, SIGTERM, SIGKILL},
    };
    for (const auto& c : cases) {
        qtest::TempHome home; // the copies' channel directory
        qtest::DbusSession session;
        auto releaseCopy = copyOf(release, c.releaseIgnoresTerm);
        auto stagingCopy = copyOf(staging, c.stagingIgnoresTerm);
        auto bus = platform::NotificationCenter::connectSession();
        ASSERT_TRUE(bus) << c.name;

        auto found = endOtherInstances(*bus, c.own);
        std::vector<std::string> ids;
        for (const auto& copy : found) {
            ids.push_back(copy.bundleID);
            EXPECT_EQ(copy.pid, copy.bundleID == release ? releaseCopy->pid() : stagingCopy->pid()) << c.name;
        }
        std::vector<std::string> expected;
        if (c.releaseSignal) {
            expected.push_back(release);
        }
        if (c.stagingSignal) {
            expected.push_back(staging);
        }
        EXPECT_EQ(ids, expected) << c.name;

        bool launched = false;
        terminateOthers(std::move(found), [&] { launched = true; });
        // No copy can have quit yet: the first check finds them running.
        EXPECT_FALSE(launched) << c.name << ": the launch waits for the event loop";
        releaseCopy->write("quit\n");
        stagingCopy->write("quit\n");
        ASSERT_TRUE(pump([&] { return launched; })) << c.name;
        // A copy ended by force has let go of the hub lock that this launch's hub takes.
        EXPECT_NO_THROW({ hub::HubLock lock(hub::ChannelDirectory(quillfen::platform::UserPaths::current()).prepare()); }) << c.name;

        for (auto [copy, signal] : {std::pair{releaseCopy.get(), c.releaseSignal}, std::pair{stagingCopy.get(), c.stagingSignal}}) {
            if (signal == 0) {
                EXPECT_EQ(::kill(copy->pid(), 0), 0) << c.name << ": its own flavour keeps running";
                copy->signal(SIGKILL);
            }
            const auto outcome = copy->finish();
            EXPECT_EQ(outcome.termSignal, signal == 0 ? SIGKILL : signal) << c.name;
        }
    }
}

TEST(OtherFlavour, NobodyOwningTheNameIsNothingToEnd) {
    qtest::DbusSession session;
    auto bus = platform::NotificationCenter::connectSession();
    ASSERT_TRUE(bus);
    EXPECT_TRUE(endOtherInstances(*bus, std::string(release)).empty());
}

int indexedCommands(const fs::path& specs) {
    return static_cast<int>(nlohmann::json::parse(qtest::readFile(specs / "index.json")).at("completions").size());
}

// The app in this process: its launch steps around the engine.
class LaunchTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    fs::path specs = fs::path(QUILLFEN_SOURCE_DIR) / "quillfen/tests/fixtures/specs";

    void SetUp() override { home.setEnv("QUILLFEN_SPECS", specs.string()); }
    fs::path zshrc() const { return home.home() / ".zshrc"; }
    fs::path iconTerminals() const { return shell::ShellInstaller::zsh(home.paths()).iconTerminalsFile(); }
};

TEST_F(LaunchTest, BringsUpTheChannelShellBlockEngineAndIcons) {
    qtest::DbusSession session;
    {
        AppDelegate delegate(false, platform::UserPaths::current());
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(delegate.launched());
        EXPECT_EQ(delegate.status().problem(), std::nullopt);
        EXPECT_EQ(delegate.status().commands(), indexedCommands(specs));
        EXPECT_EQ(delegate.status().shells(), 0);
        ASSERT_TRUE(fs::exists(zshrc()));
        EXPECT_NE(qtest::readFile(zshrc()).find("# Added by Quillfen."), std::string::npos) << qtest::readFile(zshrc());
        EXPECT_TRUE(fs::exists(iconTerminals()));

        // A popup setting changed by another process reaches the running app.
        auto defaults = settings::AppDefaults::userDefaults();
        auto style = ui::PopupSettings::load(defaults);
        const double width = style.width + 40;
        style.width = width;
        ui::PopupSettings::save(style, defaults);
        qtest::Process::Options post;
        post.argv = {QUILLFEN_SETTINGS_PEER, "post-changed", "popup.width"};
        ASSERT_EQ(qtest::Process(post).finish().exitCode, 0);
        EXPECT_TRUE(pump([&] { return delegate.popupSettings().style().width == width; }));
        delegate.applicationWillTerminate();
    }
}

TEST_F(LaunchTest, LeavesTheShellAloneWhenTheIntegrationIsOff) {
    settings::AppDefaults().setShellIntegrationEnabled(false);
    AppDelegate delegate(false, platform::UserPaths::current());
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.launched());
    EXPECT_EQ(delegate.status().problem(), std::nullopt);
    EXPECT_FALSE(fs::exists(zshrc()));
    EXPECT_TRUE(fs::exists(iconTerminals()));
    delegate.applicationWillTerminate();
}

// The autocomplete loop holds the shells' channels from its start until its copy is taken
// down; a copy that finds them taken says another one is running.
TEST_F(LaunchTest, TheShellsChannelsStayTakenUntilTheCopyHoldingThemEnds) {
    const auto takeChannels = [] { hub::HubLock lock(hub::ChannelDirectory(platform::UserPaths::current()).prepare()); };
    {
        hub::HubLock held(hub::ChannelDirectory(platform::UserPaths::current()).prepare());
        AppDelegate delegate(false, platform::UserPaths::current());
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(delegate.launched());
        EXPECT_EQ(delegate.status().problem(), std::optional(std::string(AppStatus::runningProblem)));
        EXPECT_EQ(delegate.status().shells(), 0);
        delegate.applicationWillTerminate();
    }
    {
        AppDelegate delegate(false, platform::UserPaths::current());
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(delegate.launched());
        EXPECT_EQ(delegate.status().problem(), std::nullopt);
        EXPECT_THROW(takeChannels(), hub::ChannelError);
        delegate.applicationWillTerminate();
    }
    EXPECT_NO_THROW(takeChannels());
}

// What the tool changes reaches the running app's setup and its status panel; the
// terminal page opens on its applications tab until the setup is ready; the desktop
// turning dark or light re-applies a colour selection that has a light scheme, and
// leaves one without it alone.
TEST_F(LaunchTest, FollowsTheToolsChangesAndTheDesktopsAppearance) {
    qtest::DbusSession session;
    // The user's own line stays when the block goes.
    qtest::writeFile(zshrc(), "# mine\n");
    const fs::path config = home.config() / "quillfen";
    const fs::path compiled = colors::ColorStore(home.paths()).compiledFile();
    qtest::writeFile(config / "colors.json",
                     R"({"scheme":"gruvbox-dark","light":"gruvbox-light","native":[],"lists":false,"syntax":false})");
    platform::Defaults global{std::string(platform::Defaults::globalDomain)};
    global.set("AppleInterfaceStyle", "Dark");
    // A terminal that finds the cursor only through accessibility: Allow is a step here.
    qtest::writeFile(home.data() / "applications/code.desktop",
                     "[Desktop Entry]\nType=Application\nName=Visual Studio Code\nExec=/usr/share/code/code %F\n"
                     "StartupWMClass=Code\n");
    qtest::FakeAccessibilityLauncher launcher(false);
    AppDelegate delegate(false, platform::UserPaths::current());
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.launched());
    auto& integration = delegate.integration();
    ASSERT_TRUE(delegate.statusPanel());
    auto& panel = delegate.statusPanel()->model();
    EXPECT_EQ(integration.setupStatus(), SetupStatus::needsAccessibility);
    EXPECT_EQ(panel.facts().setup, SetupStatus::needsAccessibility);
    EXPECT_TRUE(integration.trustTimerRunning());

    // The prompt group: the icon setup is published again, and said so in the app.
    int published = 0;
    delegate.iconsPublished.connect([&] { ++published; });
    fs::remove(iconTerminals());
    qtest::Process::Options post;
    post.argv = {QUILLFEN_SETTINGS_PEER, "post-changed", "prompt.theme"};
    ASSERT_EQ(qtest::Process(post).finish().exitCode, 0);
    EXPECT_TRUE(pump([&] { return fs::exists(iconTerminals()); }));
    EXPECT_TRUE(pump([&] { return published == 1; }));

    // The terminals group: the tool turned the integration off and took the block away.
    qtest::Process::Options tool;
    tool.argv = {std::string(QUILLFEN_BIN_DIR) + "/quillfen", "settings", "set", "terminals.integration", "off"};
    const auto off = qtest::Process(tool).finish();
    ASSERT_EQ(off.exitCode, 0) << off.err;
    EXPECT_TRUE(pump([&] { return !integration.shellEnabled(); }));
    EXPECT_FALSE(integration.blockInstalled());
    EXPECT_EQ(panel.facts().setup, SetupStatus::off);
    EXPECT_EQ(qtest::readFile(zshrc()).find("# Added by Quillfen."), std::string::npos);

    // The panel's Turn On and Allow act on the same settings.
    panel.setupAction();
    EXPECT_TRUE(integration.shellEnabled());
    EXPECT_TRUE(settings::AppDefaults().shellIntegrationEnabled());
    EXPECT_NE(qtest::readFile(zshrc()).find("# Added by Quillfen."), std::string::npos);
    EXPECT_EQ(panel.facts().setup, SetupStatus::needsAccessibility);

    auto defaults = settings::AppDefaults::userDefaults();
    defaults.set(settings::DefaultsKey::terminalTab, "prompt");
    delegate.openSettingsPage(settingswindow::SettingsSection::terminals);
    EXPECT_EQ(defaults.string(settings::DefaultsKey::settingsSection), "terminals");
    EXPECT_EQ(defaults.string(settings::DefaultsKey::terminalTab), "apps");
    // The Apps tab holds the short-name card over the integration's stored name.
    ASSERT_TRUE(pump([&] { return delegate.settingsWindow() && delegate.settingsWindow()->isVisible(); }));
    // The page fills in between frames: the field can be there before its text is bound.
    QQuickItem* shortName = nullptr;
    EXPECT_TRUE(pump([&] {
        shortName = ui::viewtest::findInTree(delegate.settingsWindow()->window().contentItem(), "shortNameField");
        return shortName != nullptr && shortName->property("text").toString().toStdString() == integration.shortName();
    })) << "no short-name card on the Apps tab, or it shows \""
        << (shortName ? shortName->property("text").toString().toStdString() : std::string()) << "\"";

    panel.allowAccessibility();
    EXPECT_TRUE(launcher.enabled());
    EXPECT_EQ(panel.facts().setup, SetupStatus::ready);
    EXPECT_TRUE(panel.facts().trusted);
    EXPECT_FALSE(integration.trustTimerRunning());
    defaults.set(settings::DefaultsKey::terminalTab, "prompt");
    delegate.openSettingsPage(settingswindow::SettingsSection::terminals);
    EXPECT_EQ(defaults.string(settings::DefaultsKey::terminalTab), "prompt");

    std::error_code ec;
    fs::remove(compiled, ec);
    qtest::announceColorScheme(1);
    ASSERT_TRUE(pump([&] { return fs::exists(compiled); })) << "the colours were not applied";
    const std::string dark = qtest::readFile(compiled);
    global.set("AppleInterfaceStyle", "Light");
    qtest::announceColorScheme(2);
    EXPECT_TRUE(pump([&] { return fs::exists(compiled) && qtest::readFile(compiled) != dark; }));

    // No light scheme: the colours do not depend on the appearance.
    qtest::writeFile(config / "colors.json",
                     R"({"scheme":"gruvbox-dark","native":[],"lists":false,"syntax":false})");
    fs::remove(compiled);
    global.set("AppleInterfaceStyle", "Dark");
    qtest::announceColorScheme(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_FALSE(fs::exists(compiled));
    delegate.applicationWillTerminate();
}

// A second start asks the running app for its settings window over the bus; the window's
// host answers until it stops, which takes the window down for good.
TEST_F(LaunchTest, TheSettingsWindowHostAnswersASecondStartUntilItStops) {
    qtest::DbusSession session;
    // With a tray to open the status panel from: without one a second start opens the panel.
    traytest::TrayHost tray;
    settings::AppDefaults::userDefaults().set(settings::DefaultsKey::settingsShownOnce, true);
    AppDelegate delegate(false, platform::UserPaths::current());
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.launched());
    const auto bus = platform::NotificationCenter::shared();
    ASSERT_TRUE(bus);
    const auto settingsWindows = [] {
        const auto windows = QGuiApplication::topLevelWindows();
        return std::count_if(windows.begin(), windows.end(), [](const QWindow* window) {
            return window->title() == QString::fromUtf8(settingswindow::SettingsWindow::title);
        });
    };
    EXPECT_EQ(delegate.settingsWindow(), nullptr) << "shown at an earlier launch: not at this one";

    ASSERT_TRUE(AppDelegate::handOverReopen(*bus));
    ASSERT_TRUE(pump([&] { return delegate.settingsWindow() && delegate.settingsWindow()->isVisible(); }));
    EXPECT_EQ(settingsWindows(), 1);

    delegate.settingsWindowHost().stop();
    EXPECT_EQ(delegate.settingsWindow(), nullptr);
    EXPECT_EQ(settingsWindows(), 0);
    // Asked again, by a second start and by the menu: the request arrives, and nothing shows.
    std::atomic<int> delivered{0};
    auto seen = bus->observe("dev.quillfen.app.reopen", [&](const platform::Notification&) { ++delivered; });
    ASSERT_TRUE(AppDelegate::handOverReopen(*bus));
    delegate.showSettings();
    ASSERT_TRUE(pump([&] { return delivered.load() == 1; }));
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(delegate.settingsWindow(), nullptr);
    EXPECT_EQ(settingsWindows(), 0);
    delegate.applicationWillTerminate();
}

// Cancels every problem-report alert that comes up, counting them.
class CancelAlerts {
public:
    CancelAlerts() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QQuickWindow* alert = ProblemReportAlert::shown(); alert && alert->isExposed()) {
                titles.push_back(alert->title().toStdString());
                alert->close();
            }
        });
        timer_.start(20);
    }
    std::vector<std::string> titles;

private:
    QTimer timer_;
};

TEST_F(LaunchTest, MenuActionsAndThePanelsLook) {
    qtest::DbusSession session;
    AppDelegate delegate(false, platform::UserPaths::current());
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.launched());
    CancelAlerts alerts;
    // This build names no update feed: the update check has nothing to ask and does nothing.
    ASSERT_EQ(delegate.updater(), nullptr);
    delegate.checkForUpdates();

    // The status panel's report: on a later turn, after the panel has gone.
    ASSERT_TRUE(delegate.statusPanel());
    delegate.statusPanel()->model().reportProblem();
    EXPECT_TRUE(alerts.titles.empty()) << "not while the click is being handled";
    EXPECT_TRUE(pump([&] { return alerts.titles.size() == 1; }));
    EXPECT_EQ(alerts.titles, std::vector<std::string>{"Report a Problem"});
    EXPECT_EQ(ProblemReportAlert::shown(), nullptr);

    // The panel is drawn light or dark as the app's look says, whatever the desktop is.
    // Each showing starts once the focus changes of the windows before it have arrived: a
    // late focus-out would count as a click elsewhere and hide the new panel.
    auto settleFocus = [] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    };
    auto& look = delegate.appLook();
    for (const auto mode : {settings::AppAppearance::dark, settings::AppAppearance::light}) {
        settleFocus();
        look.setMode(mode);
        delegate.toggleStatusPanel(200, 30);
        ASSERT_TRUE(pump([&] { return delegate.statusPanel()->visible(); }));
        const auto scheme = mode == settings::AppAppearance::dark ? kit::ColorScheme::dark : kit::ColorScheme::light;
        EXPECT_EQ(delegate.statusPanel()->window()->color(), kit::toColor(kit::Palette(scheme, look.theme()).paper));
        delegate.toggleStatusPanel(200, 30);
        EXPECT_FALSE(delegate.statusPanel()->visible());
    }
    EXPECT_NE(kit::Palette(kit::ColorScheme::dark, look.theme()).paper, kit::Palette(kit::ColorScheme::light, look.theme()).paper);

    // While it is open the panel follows the look, and in the system mode the desktop's
    // light or dark as the desktop announces it.
    const auto paper = [&](kit::ColorScheme scheme) { return kit::toColor(kit::Palette(scheme, look.theme()).paper); };
    const auto panelColor = [&] { return delegate.statusPanel()->window()->color(); };
    platform::Defaults global{std::string(platform::Defaults::globalDomain)};
    global.set("AppleInterfaceStyle", "Light");
    look.setMode(settings::AppAppearance::system);
    settleFocus();
    delegate.toggleStatusPanel(200, 30);
    ASSERT_TRUE(pump([&] { return delegate.statusPanel()->visible(); }));
    EXPECT_EQ(panelColor(), paper(kit::ColorScheme::light));
    global.set("AppleInterfaceStyle", "Dark");
    qtest::announceColorScheme(1);
    EXPECT_TRUE(pump([&] { return panelColor() == paper(kit::ColorScheme::dark); })) << "the desktop turned dark";
    look.setMode(settings::AppAppearance::light);
    EXPECT_EQ(panelColor(), paper(kit::ColorScheme::light)) << "the app's own choice, at once";
    // The colours too: everything the panel's views draw with.
    const auto drawnWith = [&] {
        return kit::KitEnvironment::of(*qmlEngine(delegate.statusPanel()->window())).palette()->palette();
    };
    const auto before = drawnWith();
    look.setColors(look.colors() == settings::AppThemeChoice::mint ? settings::AppThemeChoice::amber
                                                                   : settings::AppThemeChoice::mint);
    EXPECT_NE(drawnWith(), before);
    EXPECT_EQ(drawnWith(), kit::Palette(kit::ColorScheme::light, look.theme()));
    EXPECT_TRUE(delegate.statusPanel()->visible()) << "repainted, not closed";
    delegate.toggleStatusPanel(200, 30);
    global.remove("AppleInterfaceStyle");

    delegate.showSettings();
    ASSERT_TRUE(pump([&] { return delegate.settingsWindow() && delegate.settingsWindow()->isVisible(); }));
    // The window comes to the front with the focus, asked again when the window manager
    // kept it elsewhere.
    {
        auto activation = caret::WindowActivation::x11();
        ASSERT_TRUE(activation);
        EXPECT_TRUE(pump([&] {
            return activation->isActive(static_cast<std::uint32_t>(delegate.settingsWindow()->window().winId()));
        }));
    }
    // A failure note's "Report…" in the settings window asks through the same alert.
    kit::ProblemReporting::of(delegate.settingsWindow()->engine())
        .showProblemReportAlert(kit::ProblemReporting::makeReport("Couldn't save", "disk full"));
    EXPECT_TRUE(pump([&] { return alerts.titles.size() == 2; }));
    delegate.settingsWindow()->close();
    delegate.applicationWillTerminate();
}

using test::enableAccessibility;

TEST(AtSpiAccessibility, ReadsTheCaretOfAnotherApplication) {
    qtest::DbusSession session;
    ASSERT_NO_FATAL_FAILURE(enableAccessibility());
    qtest::Process::Options o;
    o.argv = {QUILLFEN_APP_PEER, "text"};
    o.environment = {{"DISPLAY", X11Session::current().display()}, {"QT_QPA_PLATFORM", "xcb"},
                     {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
    qtest::Process peer(o);
    std::istringstream ready(peer.readLine());
    std::string word;
    caret::Rect expected;
    ready >> word >> expected.x >> expected.y >> expected.width >> expected.height;
    ASSERT_EQ(word, "ready");
    ASSERT_GT(expected.width, 0);

    // Generous: libatspi keeps for good a call it gives up on, which the leak check reports.
    auto accessibility = caret::makeAtSpiAccessibility(std::chrono::seconds(10));
    ASSERT_TRUE(qtest::waitUntil([&] { return accessibility->isTrusted(); }));
    caret::AXElementRef focused;
    ASSERT_TRUE(qtest::waitUntil([&] {
        auto app = accessibility->application(peer.pid());
        focused = app ? app->read<caret::AXElementRef>("AXFocusedUIElement").value_or(nullptr) : nullptr;
        return focused != nullptr;
    }));
    EXPECT_EQ(focused->read<caret::TextRange>("AXSelectedTextRange"), (caret::TextRange{5, 0}));
    const auto bounds = focused->attribute("AXBoundsForRange", caret::TextRange{5, 1});
    ASSERT_TRUE(bounds && std::holds_alternative<caret::Rect>(*bounds));
    EXPECT_EQ(std::get<caret::Rect>(*bounds), expected);
    EXPECT_EQ(focused->read<bool>("AXFocused"), true);
    const auto frame = focused->read<caret::Rect>("AXFrame");
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->x <= expected.x && expected.x + expected.width <= frame->x + frame->width) << frame->x;

    // What the search for a web terminal's input walks: the active window, children, roles.
    EXPECT_EQ(focused->read<std::string>("AXRole"), "AXTextArea");
    auto app = accessibility->application(peer.pid());
    ASSERT_TRUE(app);
    const auto window = app->read<caret::AXElementRef>("AXFocusedWindow").value_or(nullptr);
    ASSERT_TRUE(window);
    // The field was found inside the window, not taken for it.
    EXPECT_NE(focused->read<std::string>("AXRole"), "AXWindow");
    const auto windowFrame = window->read<caret::Rect>("AXFrame");
    ASSERT_TRUE(windowFrame);
    EXPECT_NE(windowFrame, frame);
    EXPECT_TRUE(windowFrame->x <= frame->x && windowFrame->y <= frame->y &&
                frame->x + frame->width <= windowFrame->x + windowFrame->width &&
                frame->y + frame->height <= windowFrame->y + windowFrame->height)
        << windowFrame->x << "," << windowFrame->y << " " << windowFrame->width << "x" << windowFrame->height;
    const auto children = app->read<std::vector<caret::AXElementRef>>("AXChildren");
    ASSERT_TRUE(children);
    EXPECT_EQ(children->size(), 1u);

    // The locator's accessibility strategy places the caret from it.
    caret::CaretDesktop desktop;
    desktop.accessibility = accessibility.get();
    caret::CaretLocator locator(desktop);
    caret::CaretLocator::Request request;
    request.pid = peer.pid();
    request.strategy = {caret::CaretStrategy::Ax{}};
    EXPECT_EQ(locator.lookup(request), expected);

    // Once the application is gone its elements' calls fail: no rectangle, not a made-up one.
    peer.signal(SIGKILL);
    peer.finish();
    EXPECT_EQ(focused->attribute("AXBoundsForRange", caret::TextRange{5, 1}), std::nullopt);
    EXPECT_EQ(focused->attribute("AXFrame"), std::nullopt);
    EXPECT_EQ(window->attribute("AXFrame"), std::nullopt);
}

} // namespace
} // namespace quillfen::app
