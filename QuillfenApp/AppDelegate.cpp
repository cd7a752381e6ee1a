#include "QuillfenApp/AppDelegate.hpp"
#include "QuillfenLook/TerminalLook.hpp"
#include "QuillfenApp/SettingsWindowHost/SettingsWindowHost.hpp"

#include <QQuickItem>

#include "QuillfenApp/Activation.hpp"
#include "QuillfenApp/Integration/AppRequests.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/Settings/SettingsWindow.hpp"
#include "QuillfenApp/DemoShell.hpp"
#include "QuillfenApp/DesktopObservers/DesktopObservers.hpp"
#include "QuillfenApp/IntegrationDesktop.hpp"
#include "QuillfenApp/Kit/ProblemReporting.hpp"
#include "QuillfenApp/Kit/SymbolCatalogue.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/MainExecutor.hpp"
#include "QuillfenApp/OtherInstances.hpp"
#include "QuillfenApp/AutocompleteLoop/PanelPresenter.hpp"
#include "QuillfenApp/AutocompleteLoop/PopupOnDemand.hpp"
#include "QuillfenApp/ProblemReportAlert.hpp"
#include "QuillfenApp/Kit/ProblemReporting.hpp"
#include "QuillfenApp/Kit/SymbolCatalogue.hpp"
#include "QuillfenApp/StatusAndUpdates/StatusAndUpdates.hpp"
#include "QuillfenApp/TerminalPaneModel/TerminalCatalogue.hpp"
#include "QuillfenAutocomplete/AutocompleteController.hpp"
#include "QuillfenAutocomplete/EventPump.hpp"
#include "QuillfenAutocomplete/Executor.hpp"
#include "QuillfenAutocomplete/ShellFolder.hpp"
#include "QuillfenCaret/AtSpiAccessibility.hpp"
#include "QuillfenCaret/WindowList.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/ManPages.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "QuillfenCompletion/UsageIndex.hpp"
#include "QuillfenIcons/TerminalIcons.hpp"
#include "QuillfenLook/IconsSetup.hpp"
#include "QuillfenLook/ShellIntegration.hpp"
#include "QuillfenPrompt/PromptService.hpp"
#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenSettings/SettingsContext.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/ShortName.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "QuillfenUI/Qt/IconStore.hpp"
#include "QuillfenUI/Qt/PopupWindowController.hpp"
#include "platform/Bundle.hpp"
#include "platform/Desktop/Notifications.hpp"
#include "platform/SerialQueue.hpp"
#include "privileged-client/PrivilegedHelper.hpp"
#include "quillfen_input/InputMethodCaret.hpp"
#include "session-hub/ChannelDirectory.hpp"
#include "session-hub/ChannelError.hpp"
#include "session-hub/SessionHub.hpp"

#include <algorithm>
#include <string_view>
#include <chrono>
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
    if (!contents) return nullptr;
    return privileged::client::PrivilegedHelper::ifInstalled({.bundleContents = *contents});
}

} // namespace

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
    });
    desktopObservers_ = std::make_unique<DesktopObservers>(
        paths_, DesktopObservers::Actions{
                    .repaintWindows = [this] { statusAndUpdates_->repaintWindows(); },
                    .publishIcons = [this] { publishIcons(); },
                    .notifyShells = [this] { notifyShells(); },
                    .dismissPopup = [this] { dismissPopup(); },
                });
}

AppDelegate::~AppDelegate() {
    // The launch's subsystems stop in the reverse of their start: the observers act on the
    // status panel and the shells, the settings window on the integration and the look,
    // the panel on the integration and the engine's state.
    desktopObservers_->stop();
    settingsWindowHost_->stop();
    statusAndUpdates_->stop();
    requests_.reset();
    cancelCount();
    popupChanges_.reset();
    // The pump waits for the stream's end, which only a stopped hub gives.
    if (hub_) {
        hub_->stop();
    }
    events_.reset();
    demoShell_.reset();
}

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
    auto others = bus_ ? endOtherInstances(*bus_, ownBundleID()) : std::vector<RunningCopy>{};
    if (others.empty()) {
        launch();
        return;
    }
    for (const auto& other : others) {
        log_.info("ending {} (pid {})", other.bundleID, other.pid);
    }
    terminateOthers(std::move(others), [this, alive = std::weak_ptr(lifetime_)] {
        if (alive.lock()) {
            launch();
        }
    });
}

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
    launched_ = true;
    if (onLaunched) {
        onLaunched();
    }
}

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
                return std::string_view(key).substr(0, key.find('.')) == group;
            });
        };
        const bool look = has("app");
        const bool terminal = has("prompt") || has("colors") || has("terminals");
        if (look || terminal) {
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

void AppDelegate::findAccessibilityRoad() {
    // Accessibility is a step of the setup only where a terminal here needs it. This reads
    // every desktop entry and PATH folder, so not on each showing of the panel.
    integration_->setAccessibilityIsTheRoad(terminalpane::accessibilityIsTheRoad(
        terminalpane::discoverTerminals(terminalpane::AppRegistry::scanWithoutIcons(paths_))));
}

void AppDelegate::refreshStatus() {
    integration_->refresh();
    appStatus_.setShells(hub_ ? static_cast<int>(hub_->sessionPIDs().size()) : 0);
    appStatus_.setCommands(engine_ ? std::optional(static_cast<int>(engine_->store().commands().size())) : std::nullopt);
    statusAndUpdates_->showFacts();
}

void AppDelegate::publishIcons() {
    look::IconsSetup::refreshIconTerminals(icons::TerminalIcons::system(paths_));
    iconsPublished.notify();
}

void AppDelegate::startDemo() {
    if (auto engine = loadSpecs()) {
        demoShell_ = std::make_unique<DemoShell>(engine, paths_, *popupSettings_, [this] { showSettingsSoon(); });
    }
}

std::shared_ptr<completion::CompletionEngine> AppDelegate::loadSpecs() {
    fs::path folder;
    if (auto specs = paths_.variable("QUILLFEN_SPECS")) {
        folder = *specs;
    } else if (auto bundle = platform::Bundle::main(); bundle && fs::is_directory(bundle->resources())) {
        folder = bundle->resource("specs");
    } else {
        appStatus_.setProblem(std::string(AppStatus::specsProblem));
        return nullptr;
    }
    std::shared_ptr<completion::SpecStore> store;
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

std::shared_ptr<completion::CompletionEngine> AppDelegate::startEngine() {
    auto engine = loadSpecs();
    if (!engine) {
        return nullptr;
    }
    try {
        auto sessions = std::make_unique<hub::SessionHub>(hub::ChannelDirectory(paths_).prepare());

        accessibility_ = caret::makeAtSpiAccessibility();
        if (requests_) {
            requests_->setAccessibility(accessibility_);
        }
        // Made when the first shell attaches: an app that no shell uses stays small, and
        // the window is ready before that shell's first keystroke asks for it.
        popup_ = std::make_shared<PopupOnDemand>([this] { return makePopup(); });

        if (!usage_) {
            usage_ = std::make_shared<completion::UsageIndex>(completion::UsageIndex::defaultFile(paths_), std::chrono::seconds(2));
            if (popupSettings_->style().learnsFrom == completion::UsageLearning::off) {
                usage_->reset();
            }
            popupSettings_->onChange = [usage = usage_](const ui::PopupStyle& old, const ui::PopupStyle& now) {
                if (now.learnsFrom == completion::UsageLearning::off && old.learnsFrom != completion::UsageLearning::off) {
                    usage->reset();
                }
            };
        }

        work_ = std::make_unique<autocomplete::QueueExecutor>("quillfen.complete");
        auto* hubPtr = sessions.get();
        auto* settings = popupSettings_.get();
        auto controller = autocomplete::AutocompleteController::make({
            .engine = engine,
            .ownerPID = static_cast<std::int32_t>(::getpid()),
            .workingDirectory = autocomplete::shellWorkingDirectory,
            .commandsWithoutPopup =
                [settings] {
                    const auto& list = settings->style().commandsWithoutPopup;
                    return std::set<std::string>(list.begin(), list.end());
                },
            .commandAliases = [integration = integration_.get()] { return integration->commandAliases(); },
            .completesCommandNames = [settings] { return settings->style().completesCommandNames; },
            .usage = usage_,
            .learning = [settings] { return settings->style().learnsFrom; },
            .isEnabled = [] { return true; },
            .presenter = popup_,
            .send = [hubPtr](const protocol::AppMessage& message, std::int32_t pid) { return hubPtr->send(message, pid); },
            .main = *main_,
            .work = *work_,
        });
        sessions->start();

        hub_ = std::move(sessions);
        controller_ = std::move(controller);
        engine->setLiveValuesChanged([main = main_.get(), weak = std::weak_ptr(controller_)] {
            main->post([weak] {
                if (auto controller = weak.lock()) {
                    controller->refresh();
                }
            });
        });
        promptService_ = std::make_unique<prompt::PromptService>(
            prompt::GitProbe{prompt::GitProbe::findExecutable(), 5, prompt::GitProbe::baseEnvironment(paths_)},
            [hubPtr](const protocol::AppMessage& message, std::int32_t pid) { hubPtr->send(message, pid); });
        events_ = std::make_unique<autocomplete::EventPump>(
            hub_->events(), *main_,
            [this](const hub::HubEvent& event, std::function<void()> done) {
                promptService_->handle(event);
                controller_->handle(event, [this, event, done = std::move(done)] {
                    afterEvent(event);
                    done();
                });
            },
            [] {});
    } catch (const hub::ChannelError& error) {
        controller_.reset();
        popup_.reset();
        if (error.kind() == hub::ChannelError::Case::hubAlreadyRunning) {
            appStatus_.setProblem(std::string(AppStatus::runningProblem));
        } else {
            appStatus_.setProblem(std::string(AppStatus::startProblem));
            log_.error("start failed: {}", error.what());
        }
    } catch (const std::exception& error) {
        controller_.reset();
        popup_.reset();
        appStatus_.setProblem(std::string(AppStatus::startProblem));
        log_.error("start failed: {}", error.what());
    }
    return engine;
}

std::shared_ptr<autocomplete::PopupPresenter> AppDelegate::makePopup() {
    try {
        windows_ = caret::WindowList::x11();
        watch_ = caret::WindowWatch::x11();
        window_ = std::make_unique<ui::PopupWindowController>(
            *popupSettings_, [this] { openSettingsPage(std::nullopt); }, ui::PopupWindowEnvironment{.icons = &iconStore()});
        // Before the shell's first keystroke, not on it.
        window_->drawAhead();
        caret::CaretDesktop caretDesktop;
        caretDesktop.accessibility = accessibility_.get();
        // The X server's windows are in pixels, and so are the points the popup is placed in.
        caretDesktop.displayScale = [](const ui::Rect&) { return 1.0; };
        caretDesktop.home = paths_.home();
        caretDesktop.inputMethodCaret = [](const std::optional<std::string>& bundleID) -> std::optional<ui::Rect> {
            auto rect = input::InputMethodCaret::shared().caretRect(bundleID, input::channel::wait);
            if (!rect) {
                return std::nullopt;
            }
            return ui::Rect{.x = rect->x, .y = rect->y, .width = rect->w, .height = rect->h};
        };
        return std::make_shared<PanelPresenter>(
            *window_, std::move(caretDesktop),
            PanelPresenter::Desktop{
                .windows = windows_.get(), .firstScreenMaxY = PanelPresenter::firstScreenMaxY, .watch = watch_.get()});
    } catch (const std::exception& error) {
        log_.error("the popup can't be shown: {}", error.what());
        return nullptr;
    }
}

void AppDelegate::afterEvent(const hub::HubEvent& event) {
    if (event.kind() == hub::HubEvent::Case::attached || event.kind() == hub::HubEvent::Case::detached) {
        if (event.kind() == hub::HubEvent::Case::attached && popup_ && !popup_->prepared()) {
            // After the events already waiting: the shell's first requests go first.
            main_->post([popup = std::weak_ptr(popup_)] {
                if (auto ready = popup.lock()) {
                    ready->prepare();
                }
            });
        }
        if (hub_) {
            appStatus_.setShells(static_cast<int>(hub_->sessionPIDs().size()));
        }
        return;
    }
    const auto* message = event.get<hub::HubEvent::Message>();
    const auto* commands = message ? message->message.get<protocol::ShellCommands>() : nullptr;
    if (!commands || (lastCommandPaths_ == commands->paths && lastCommandNames_ == commands->completed)) {
        return;
    }
    lastCommandPaths_ = commands->paths;
    lastCommandNames_ = commands->completed;
    countCoverage(commands->paths, commands->completed);
}

void AppDelegate::countCoverage(std::vector<std::string> paths, std::set<std::string> completed) {
    if (!coverageQueue_) {
        // Hundreds of manual pages read at a shell's first prompt: never ahead of its popup.
        coverageQueue_ =
            std::make_unique<autocomplete::QueueExecutor>("quillfen.coverage", platform::QueuePriority::background);
    }
    // A newer report cancels this count: its result is then logged but not kept.
    const std::uint64_t generation = ++countGeneration_;
    cancelCount();
    countCancelled_ = std::make_shared<std::atomic<bool>>(false);
    coverageQueue_->post([this, generation, engine = engine_, paths = std::move(paths), completed = std::move(completed),
                          cancelled = countCancelled_] {
        const auto start = std::chrono::steady_clock::now();
        const auto coverage =
            completion::CommandCoverage::measure(paths, completed, *engine, [&cancelled] { return cancelled->load(); });
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        log_.info("commands: {} of {} completed, counted in {} ms", coverage.completed, coverage.total, ms);
        main_->post([this, generation, coverage] {
            if (generation == countGeneration_) {
                appStatus_.setCoverage(coverage);
            }
        });
    });
}

void AppDelegate::cancelCount() {
    if (countCancelled_) {
        *countCancelled_ = true;
    }
}

void AppDelegate::applicationWillTerminate() {
    // The process ends without waiting for a count of commands nobody will see.
    cancelCount();
    if (controller_) {
        controller_->dismissAll();
    }
    if (hub_) {
        hub_->stop();
    }
    if (usage_) {
        usage_->flush();
    }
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

void AppDelegate::dismissPopup() {
    // A presenter that follows its terminal's window hides the popup itself while another
    // window is in front and shows it again when the terminal returns: closing it here
    // would take that return away. Without such a watch the popup closes.
    if (controller_ && !watch_) {
        controller_->dismiss();
    }
}

void AppDelegate::notifyShells() {
    publishIcons();
    if (!hub_) {
        return;
    }
    for (const auto pid : hub_->sessionPIDs()) {
        hub_->send(protocol::AppMessage::themeChanged(), pid);
    }
}

} // namespace quillfen::app
