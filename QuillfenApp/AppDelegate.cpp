/*
 * Builds the app's subsystems, starts them in a fixed order and stops them again in the
 * destructor. The constructor wires them together with references to shared state and with
 * callbacks that look up their target when called. On start, control goes to the demo, to a copy
 * that already runs, or to launch(), which may have to wait until other copies have ended. After
 * that, changes of the settings arrive on the channel's thread and are posted to the main
 * executor, where they reload the look or the settings window.
 */
#include "QuillfenApp/AppDelegate.hpp"
#include "QuillfenLook/TerminalLook.hpp"
#include "QuillfenApp/SettingsWindowHost/SettingsWindowHost.hpp"

#include <QQuickItem>

#include "QuillfenApp/Activation.hpp"
#include "QuillfenApp/Integration/AppRequests.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/SettingsWindow/SettingsWindow.hpp"
#include "QuillfenApp/DemoShell.hpp"
#include "QuillfenApp/AutocompleteLoop/AutocompleteLoop.hpp"
#include "QuillfenApp/DesktopObservers/DesktopObservers.hpp"
#include "QuillfenApp/IntegrationDesktop.hpp"
#include "QuillfenApp/Kit/ProblemReporting.hpp"
#include "QuillfenApp/Kit/SymbolCatalogue.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/MainExecutor.hpp"
#include "QuillfenApp/OtherInstances.hpp"
#include "QuillfenApp/ProblemReportAlert.hpp"
#include "QuillfenApp/Kit/ProblemReporting.hpp"
#include "QuillfenApp/Kit/SymbolCatalogue.hpp"
#include "QuillfenApp/StatusAndUpdates/StatusAndUpdates.hpp"
#include "QuillfenApp/TerminalPaneModel/TerminalCatalogue.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/ManPages.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "QuillfenIcons/TerminalIcons.hpp"
#include "QuillfenLook/IconsSetup.hpp"
#include "QuillfenLook/ShellIntegration.hpp"
#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenSettings/SettingsContext.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/ShortName.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "QuillfenUI/Qt/IconStore.hpp"
#include "platform/Bundle.hpp"
#include "platform/Desktop/Notifications.hpp"
#include "privileged-client/PrivilegedHelper.hpp"

#include <algorithm>
#include <string_view>
#include <map>
#include <cstdlib>
#include <unistd.h>

namespace quillfen::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view releaseID = "dev.quillfen.Quillfen";

// This copy's flavour; none outside a bundle that names one.
std::optional<std::string> ownBundleID() {
    auto bundle = platform::Bundle::main();
    std::string id = bundle ? bundle->identifier() : std::string();
    // An empty identifier counts as no bundle id, so bundleIdentifier() falls back to the release
    // id instead of handing an empty name to the bus and the login item.
    return id.empty() ? std::nullopt : std::optional(id);
}

std::string bundleIdentifier() { return ownBundleID().value_or(std::string(releaseID)); }

std::optional<fs::path> appContents() {
    auto bundle = platform::Bundle::main();
    return bundle ? std::optional(bundle->contents()) : std::nullopt;
}

// The privileged helper's client, made once with the model: only when the bundle carries
// the helper and this app is signed.
std::unique_ptr<runtimesclient::XcodeAdmin> privilegedHelper() {
    auto contents = appContents();
    // Without a bundle there is no place to look for the helper, and the runtimes model is given a
    // null admin client.
    if (!contents) return nullptr;
    return privileged::client::PrivilegedHelper::ifInstalled({.bundleContents = *contents});
}

} // namespace

// Members are initialised in the order the header declares them, whatever the order of this list.
// paths_ has to stay first there, since the others read it, and main_ has to stay ahead of the
// integration desktop and the runtimes model, which are built from a reference to it.
AppDelegate::AppDelegate(bool demo, platform::UserPaths paths)
    : paths_(std::move(paths)),
      popupSettings_(std::make_unique<ui::PopupSettings>(settings::AppDefaults::userDefaults())),
      demo_(demo),
      main_(std::make_unique<MainExecutor>()),
      integrationDesktop_(std::make_unique<IntegrationDesktop>(*main_, paths_)),
      integration_(std::make_unique<IntegrationSettings>(
          settings::AppDefaults(), paths_,
          integrationDesktop_->system(appContents(), platform::Bundle::currentExecutable(), bundleIdentifier()))),
      appLook_(std::make_unique<kit::AppLook>(settings::AppLookDefaults())),
      runtimes_(std::make_unique<runtimesclient::RuntimesModel>(runtimesclient::RuntimesHelper::find(paths_), *main_,
                                                                paths_, runtimesclient::RuntimesModel::Detection{},
                                                                privilegedHelper())) {
    // The menu's and the panel's report: no title, no details, nothing of the delegate held.
    reportProblemSoon = [] { ProblemReportAlert::showSoon(kit::ProblemReporting::makeReport("", "")); };
    // The live popup draws every symbol a kind's icon may name.
    kit::symbols::servePopupViews();
    statusAndUpdates_ = std::make_unique<StatusAndUpdates>(StatusAndUpdates::Inputs{
        .status = appStatus_,
        .integration = *integration_,
        .look = *appLook_,
        .paths = paths_,
        // A raw value no section has opens the last page shown.
        .openSettings =
            [this](std::optional<std::string> section) {
                openSettingsPage(section ? settingswindow::settingsSectionFromRaw(*section) : std::nullopt);
            },
        .reportProblem = [this] { reportProblem(); },
        .refreshStatus = [this] { refreshStatus(); },
    });
    // The callbacks capture the delegate and read its members when called, not here. engine_ is
    // still null at this point, so the engine callback gives null until loadSpecs() has succeeded.
    // The panel callbacks dereference statusAndUpdates_, which is made above and lives until the
    // delegate's members are destroyed.
    settingsWindowHost_ = std::make_unique<SettingsWindowHost>(SettingsWindowHost::Inputs{
        .look = *appLook_,
        .popup = *popupSettings_,
        .integration = *integration_,
        .runtimes = *runtimes_,
        .paths = paths_,
        .main = *main_,
        .iconsPublished = iconsPublished,
        .iconStore = [this]() -> ui::IconStore& { return iconStore(); },
        .engine = [this] { return static_cast<const completion::CompletionEngine*>(engine_.get()); },
        .notifyShells = [this] { notifyShells(); },
        .hidePanel = [this] { statusAndUpdates_->hideStatusPanel(); },
        .showPanelWithoutTray = [this] { return statusAndUpdates_->showPanelWithoutTray(); },
        .updater = [this] { return statusAndUpdates_->updater(); },
        .updateServer = [this] { return statusAndUpdates_->updateServer(); },
    });
    autocompleteLoop_ = std::make_unique<AutocompleteLoop>(AutocompleteLoop::Inputs{
        .paths = paths_,
        .main = *main_,
        .status = appStatus_,
        .popupSettings = *popupSettings_,
        .integration = *integration_,
        .iconStore = [this]() -> ui::IconStore& { return iconStore(); },
        .openSettings = [this] { openSettingsPage(std::nullopt); },
    });
    desktopObservers_ = std::make_unique<DesktopObservers>(
        paths_, DesktopObservers::Actions{
                    .repaintWindows = [this] { statusAndUpdates_->repaintWindows(); },
                    .publishIcons = [this] { publishIcons(); },
                    .notifyShells = [this] { notifyShells(); },
                    .dismissPopup = [this] { autocompleteLoop_->dismissPopup(); },
                });
}

AppDelegate::~AppDelegate() {
    // The launch's subsystems stop in the reverse of their start: the observers act on the
    // status panel and the shells, the settings window on the integration and the look,
    // the panel on the integration and the engine's state.
    desktopObservers_->stop();
    autocompleteLoop_->stop();
    settingsWindowHost_->stop();
    statusAndUpdates_->stop();
    requests_.reset();
    popupChanges_.reset();
    demoShell_.reset();
}

// Demo mode leaves before the bus is opened, so bus_ stays null and launched_ stays false for that
// whole run. In a normal start the reopen is tried before other copies are ended: when a running
// copy takes it, this process must neither end that copy nor launch.
void AppDelegate::applicationDidFinishLaunching() {
    if (demo_) {
        startSettingsChannel();
        startDemo();
        return;
    }
    bus_ = platform::NotificationCenter::shared();
    if (handOverReopen()) {
        return;
    }
    // Without a bus no other copies are looked for, and the empty list leads straight to launch().
    auto others = bus_ ? endOtherInstances(*bus_, ownBundleID()) : std::vector<RunningCopy>{};
    if (others.empty()) {
        launch();
        return;
    }
    for (const auto& other : others) {
        log_.info("ending {} (pid {})", other.bundleID, other.pid);
    }
    // The launch goes on from this callback, so launched() can still be false when
    // applicationDidFinishLaunching() returns. The weak pointer to lifetime_ tells whether the
    // delegate still exists by then.
    terminateOthers(std::move(others), [this, alive = std::weak_ptr(lifetime_)] {
        if (alive.lock()) {
            launch();
        }
    });
}

// Later steps lean on earlier ones. startSettingsChannel() makes requests_, to which startEngine()
// hands the accessibility object; with the two swapped it would be skipped without a word.
// refreshStatus() follows the engine so that the command count comes from the loaded specs.
void AppDelegate::launch() {
    startSettingsChannel();
    // The updater before the status item, whose panel and dot show its state.
    statusAndUpdates_->start();
    settingsWindowHost_->start(bus_.get());
    launchIntegration();
    startEngine();
    // A copy that runs with a start problem is still the running copy; a second one is not.
    if (appStatus_.problem() != AppStatus::runningProblem && bus_) {
        // "Is it running" asks the bus for this name.
        if (!bus_->requestName(bundleIdentifier())) {
            log_.error("bus name {} is taken", bundleIdentifier());
        }
    }
    findAccessibilityRoad();
    refreshStatus();
    settingsWindowHost_->showFirstLaunchSettings();
    publishIcons();
    desktopObservers_->start();
    // Set before onLaunched, so that the callback already sees launched() as true.
    // applicationWillTerminate() also reads it to decide whether there is a bus name to give back.
    launched_ = true;
    if (onLaunched) {
        onLaunched();
    }
}

// Used by the demo and by the normal launch. The observations are kept in members declared after
// main_ and lifetime_, so they are destroyed before both, and the raw executor pointer in the
// handlers stays valid for as long as they are held.
void AppDelegate::startSettingsChannel() {
    const auto channel = settings::SettingsChannel::shared(paths_);
    if (!requests_) {
        requests_ = std::make_shared<AppRequests>(platform::LoginItem(paths_, bundleIdentifier()),
                                                  platform::Bundle::currentExecutable());
    }
    requestAnswers_ = AppRequests::observe(channel, requests_);
    // The channel's handlers run on its own thread; the reload belongs on the main one.
    popupChanges_ = ui::reloadOnPopupChanges(
        channel, [main = main_.get()](std::function<void()> task) { main->post(std::move(task)); },
        *popupSettings_);
    // The look's keys changed elsewhere (the tool): the window follows without writing back.
    integrationChanges_ = observeIntegrationKeys(channel);
    lookChanges_ = channel.observeChanged([main = main_.get(), this, alive = std::weak_ptr(lifetime_)](
                                              const std::vector<std::string>& keys) {
        const auto has = [&keys](std::string_view group) {
            return std::any_of(keys.begin(), keys.end(), [group](const std::string& key) {
                // Compares the part before the first dot: "app.x" belongs to the group "app",
                // while "apps.x" does not. In a key without a dot, find() gives npos and the whole
                // key is compared.
                return std::string_view(key).substr(0, key.find('.')) == group;
            });
        };
        const bool look = has("app");
        // Keys of "terminals" and "prompt" also reach integrationKeysChanged() through its own
        // observation. That one reloads the integration and the icons; this one only tells the
        // settings window.
        const bool terminal = has("prompt") || has("colors") || has("terminals");
        if (look || terminal) {
            // Only the two flags cross over to the main thread. The lifetime is checked there and
            // not in the handler, because the delegate is used and destroyed on that thread and so
            // cannot vanish between the check and the reloads.
            main->post([this, alive, look, terminal] {
                if (!alive.lock()) {
                    return;
                }
                if (look) {
                    reloadAppLook();
                }
                if (terminal) {
                    settingsWindowHost_->terminalKeysChanged();
                }
            });
        }
    });
}

// Runs once in the launch and again when keys of the "terminals" group change; a terminal
// installed in between is not noticed until then.
void AppDelegate::findAccessibilityRoad() {
    // Accessibility is a step of the setup only where a terminal here needs it. This reads
    // every desktop entry and PATH folder, so not on each showing of the panel.
    integration_->setAccessibilityIsTheRoad(terminalpane::accessibilityIsTheRoad(
        terminalpane::discoverTerminals(terminalpane::AppRegistry::scanWithoutIcons(paths_))));
}

// Reads the integration again first, then writes the counts, then has the panel show the result.
// Counts that stayed the same notify nobody, so it can be called freely.
void AppDelegate::refreshStatus() {
    integration_->refresh();
    appStatus_.setShells(autocompleteLoop_->shells());
    // Without an engine the count is none rather than 0, which keeps "not loaded" apart from a
    // store that holds no commands.
    appStatus_.setCommands(engine_ ? std::optional(static_cast<int>(engine_->store().commands().size())) : std::nullopt);
    statusAndUpdates_->showFacts();
}

// The setup is refreshed before the signal goes out, because the listeners reload their fonts on
// it and would otherwise pick up the previous state.
void AppDelegate::publishIcons() {
    look::IconsSetup::refreshIconTerminals(icons::TerminalIcons::system(paths_));
    iconsPublished.notify();
}

void AppDelegate::startDemo() {
    // The demo takes the engine from loadSpecs() and not from startEngine(), so the autocomplete
    // loop is not started. When the specs fail to load, demoShell() stays null.
    if (auto engine = loadSpecs()) {
        demoShell_ = std::make_unique<DemoShell>(engine, paths_, *popupSettings_, [this] { showSettingsSoon(); });
    }
}

// Finds the spec folder, builds the engine over it and keeps it in engine_. On failure it records
// specsProblem in the status, returns null and leaves engine_ as it was.
std::shared_ptr<completion::CompletionEngine> AppDelegate::loadSpecs() {
    fs::path folder;
    // The variable wins over the bundle, and its folder is not checked here: a bad one shows up
    // when the store is built. The bundle counts only if its resources folder exists.
    if (auto specs = paths_.variable("QUILLFEN_SPECS")) {
        folder = *specs;
    } else if (auto bundle = platform::Bundle::main(); bundle && fs::is_directory(bundle->resources())) {
        folder = bundle->resource("specs");
    } else {
        appStatus_.setProblem(std::string(AppStatus::specsProblem));
        return nullptr;
    }
    std::shared_ptr<completion::SpecStore> store;
    // An exception from the store becomes a status problem, so the app still comes up and can show
    // the person what is wrong.
    try {
        store = std::make_shared<completion::SpecStore>(folder);
    } catch (const std::exception& error) {
        appStatus_.setProblem(std::string(AppStatus::specsProblem));
        log_.error("specs failed: {}", error.what());
        return nullptr;
    }
    auto manPages = std::make_shared<completion::ManPages>(completion::ManPages::defaultDirectories(), "/usr/bin/mandoc", 2.0);
    engine_ = std::make_shared<completion::CompletionEngine>(store, manPages, 200, paths_);
    return engine_;
}

// launch() ignores the result: without specs the loop is not started, but the panel and the
// settings window still work.
std::shared_ptr<completion::CompletionEngine> AppDelegate::startEngine() {
    auto engine = loadSpecs();
    if (!engine) {
        return nullptr;
    }
    autocompleteLoop_->start(engine);
    // The accessibility object is asked for only after start(), and may be absent even then.
    // requests_ exists only once startSettingsChannel() has run.
    if (auto accessibility = autocompleteLoop_->accessibility(); accessibility && requests_) {
        requests_->setAccessibility(std::move(accessibility));
    }
    return engine;
}

// The loop finishes first and the name is released last, so a check for a running copy still finds
// this one while the loop winds down. A demo run, or a start that ended before launch(), releases
// nothing.
void AppDelegate::applicationWillTerminate() {
    autocompleteLoop_->willTerminate();
    if (bus_ && launched_) {
        bus_->releaseName(bundleIdentifier());
    }
}

} // namespace quillfen::app

namespace quillfen::app {

StatusPanelController* AppDelegate::statusPanel() { return statusAndUpdates_->statusPanel(); }
Updater* AppDelegate::updater() { return statusAndUpdates_->updater(); }

void AppDelegate::checkForUpdates() { statusAndUpdates_->checkForUpdates(); }

void AppDelegate::toggleStatusPanel(int x, int y) { statusAndUpdates_->toggleStatusPanel(x, y); }

// The icon setup is published before the loop tells of the new theme, so shells that redraw on
// that message find the icons already in place.
void AppDelegate::notifyShells() {
    publishIcons();
    autocompleteLoop_->notifyThemeChanged();
}

} // namespace quillfen::app
