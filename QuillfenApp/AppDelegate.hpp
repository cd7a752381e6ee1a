#pragma once
#include "QuillfenApp/AppStatus.hpp"
#include "QuillfenSettings/SettingsChannel.hpp"
#include "platform/ChangeSignal.hpp"
#include "platform/Desktop/Log.hpp"
#include "platform/UserPaths.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen::completion {
class CompletionEngine;
}
namespace quillfen::ui {
class PopupSettings;
class IconStore;
} // namespace quillfen::ui
namespace quillfen::platform {
class NotificationCenter;
}
namespace quillfen::kit {
class AppLook;
}
namespace quillfen::runtimesclient {
class RuntimesModel;
}
namespace quillfen::look {
class TerminalLook;
}
namespace quillfen::settingswindow {
class SettingsWindow;
enum class SettingsSection;
} // namespace quillfen::settingswindow

namespace quillfen::app {

class AppRequests;
class AutocompleteLoop;
class DemoShell;
class DesktopObservers;
class IntegrationDesktop;
class IntegrationSettings;
class SettingsWindowHost;
class ShortNameCard;
class StatusAndUpdates;
class StatusPanelController;
class Updater;
class MainExecutor;

// The app for its whole run: brings the subsystems up in order and takes them down on
// quit. Main thread only.
class AppDelegate {
public:
    AppDelegate(bool demo, platform::UserPaths paths);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Runs once the application object exists. The normal launch may wait for the other
    // flavour to quit first: launched() tells when it has run, and onLaunched is called then.
    void applicationDidFinishLaunching();
    bool launched() const { return launched_; }
    std::function<void()> onLaunched;
    // Hides every popup, stops the hub and writes pending usage; before the process ends.
    void applicationWillTerminate();

    std::shared_ptr<completion::CompletionEngine> loadSpecs();
    std::shared_ptr<completion::CompletionEngine> startEngine();

    // The settings window (AppDelegateSettings.cpp). openSettingsPage stores the page when
    // one is given, then shows the window on the stored page on a later turn of the main
    // loop, after the menu or panel that asked has closed.
    void openSettingsPage(std::optional<settingswindow::SettingsSection> section);
    void showSettingsSoon();
    // Built on first use and kept for the rest of the run; none before.
    settingswindow::SettingsWindow* settingsWindow();
    SettingsWindowHost& settingsWindowHost() { return *settingsWindowHost_; }
    runtimesclient::RuntimesModel& runtimes() { return *runtimes_; }
    kit::AppLook& appLook() { return *appLook_; }
    // True when this start found the app already running and handed it the reopen: the
    // process then ends at once, successfully.
    bool handedReopen() const { return handedReopen_; }
    // Asks the copy of this flavour that runs for this user to show its settings; false
    // when none runs or the bus refused. Needs nothing of Qt: a second start asks before
    // it sets up any of it.
    static bool handOverReopen(platform::NotificationCenter& bus);

    AppStatus& status() { return appStatus_; }
    // After each publication of the icon setup (the panes' fonts reload on it).
    platform::ChangeSignal<> iconsPublished;
    // The setup of the integration, shared by the panel, the settings window and the channel.
    IntegrationSettings& integration() { return *integration_; }
    // The settings window's terminal look, made on first use.
    look::TerminalLook& terminalLook();
    // The Apps tab's short-name card over the integration settings, made on first use.
    ShortNameCard& shortNameCard();

    // Shows the problem report once the current event is over.
    std::function<void()> reportProblemSoon;
    // The app's menu actions, reached here through the status panel: the settings window,
    // the user's update check (nothing without an updater) and the problem report.
    void showSettings() { showSettingsSoon(); }
    void checkForUpdates();
    void reportProblem() {
        if (reportProblemSoon) {
            reportProblemSoon();
        }
    }
    // The tray item's panel: none in demo mode or before the launch.
    StatusPanelController* statusPanel();
    // None in demo mode, and in a build that names no update feed and key.
    Updater* updater();
    // Hides the shown panel, else shows it under a point of the screen.
    void toggleStatusPanel(int x, int y);
    ui::PopupSettings& popupSettings() { return *popupSettings_; }
    bool demo() const { return demo_; }
    DemoShell* demoShell() { return demoShell_.get(); }

private:
    void launch();
    bool handOverReopen();
    ui::IconStore& iconStore();
    void reloadAppLook();
    void startSettingsChannel();
    // AppDelegateIntegration.cpp: the setup steps of the launch and the reloads that
    // follow the tool's changes of the "terminals" and "prompt" keys.
    void launchIntegration();
    settings::SettingsChannel::Observation observeIntegrationKeys(const settings::SettingsChannel& channel);
    void integrationKeysChanged(const std::vector<std::string>& keys);
    void notifyShells();
    void findAccessibilityRoad();
    void refreshStatus();
    void publishIcons();
    void startDemo();

    platform::Log log_{"Quillfen", "app"};
    platform::UserPaths paths_;
    AppStatus appStatus_;
    std::unique_ptr<ui::PopupSettings> popupSettings_;
    // The imported kind icon images, shared by the popup and the settings window.
    std::unique_ptr<ui::IconStore> iconStore_;
    std::shared_ptr<completion::CompletionEngine> engine_;
    bool demo_ = false;
    std::unique_ptr<MainExecutor> main_;
    // After main_, where their results come back; the desktop outlives the settings.
    std::unique_ptr<IntegrationDesktop> integrationDesktop_;
    std::unique_ptr<IntegrationSettings> integration_;
    std::shared_ptr<platform::NotificationCenter> bus_;
    std::unique_ptr<DemoShell> demoShell_;
    // Made with the delegate, started by the launch and stopped by the destructor; the
    // loop after the settings and the integration it reads, so it goes before them.
    std::unique_ptr<AutocompleteLoop> autocompleteLoop_;
    std::unique_ptr<StatusAndUpdates> statusAndUpdates_;
    std::unique_ptr<DesktopObservers> desktopObservers_;
    bool launched_ = false;
    // Timers that outlive the delegate find it gone through this.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::shared_ptr<AppRequests> requests_;
    // The app's own look and the settings window over it.
    std::unique_ptr<kit::AppLook> appLook_;
    // The app's one runtimes model, driven by main_, for its whole life; before the
    // window that shows it, so it goes after it (waiting for the runs under way).
    std::unique_ptr<runtimesclient::RuntimesModel> runtimes_;
    // The settings window, its terminal look and short-name card; after the runtimes
    // model and the look it shows, so it goes first. Started by the launch.
    std::unique_ptr<SettingsWindowHost> settingsWindowHost_;
    bool handedReopen_ = false;
    // Last: its handler posts to the main executor and reloads popupSettings_.
    settings::SettingsChannel::Observation popupChanges_;
    settings::SettingsChannel::Observation lookChanges_;
    settings::SettingsChannel::Observation integrationChanges_;
    // Answers while the delegate is taken down too, that the app is quitting.
    settings::SettingsChannel::Observation requestAnswers_;
};

} // namespace quillfen::app
