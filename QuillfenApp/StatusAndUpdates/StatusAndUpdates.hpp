#pragma once
#include "QuillfenApp/KitModel/Palette.hpp"
#include "platform/Desktop/Log.hpp"
#include "platform/UserPaths.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen::kit {
class AppLook;
}

namespace quillfen::app {

class AppStatus;
class IntegrationSettings;
class StatusItem;
class StatusPanelController;
class Updater;
class UpdateWindow;
struct PanelFacts;

// The tray item, its status panel, the updater and the window that shows what the user's
// update check found. Main thread only.
class StatusAndUpdates {
public:
    struct Inputs {
        AppStatus& status;
        IntegrationSettings& integration;
        kit::AppLook& look;
        const platform::UserPaths& paths;
        // The panel's actions that belong to the rest of the app: the settings window on a
        // section given by its raw value, the problem report, and the facts brought up to date.
        std::function<void(std::optional<std::string>)> openSettings;
        std::function<void()> reportProblem;
        std::function<void()> refreshStatus;
    };

    explicit StatusAndUpdates(Inputs inputs);
    ~StatusAndUpdates();
    StatusAndUpdates(const StatusAndUpdates&) = delete;
    StatusAndUpdates& operator=(const StatusAndUpdates&) = delete;

    // The updater first: the panel shows its state and the item its dot.
    void start();
    // Takes the item, panel, update window and updater down in that order; none of their
    // handlers runs after it.
    void stop();

    // Hides the shown panel, else shows it under a point of the screen.
    void toggleStatusPanel(int x, int y);
    void hideStatusPanel();
    // With no tray host to click, shows the panel at the top of the screen and says true;
    // false while the tray item is registered, and in demo mode.
    bool showPanelWithoutTray();
    // The user's update check; nothing without an updater.
    void checkForUpdates();
    // The shown panel takes the current facts.
    void showFacts();
    // The shown status panel and update window follow the look and the desktop.
    void repaintWindows();

    // None in demo mode or before the launch.
    StatusItem* statusItem() { return statusItem_.get(); }
    StatusPanelController* statusPanel() { return statusPanel_.get(); }
    // None in demo mode, and in a build that names no update feed and key.
    Updater* updater() { return updater_.get(); }
    // The host name of the server the updater asks; empty without one.
    const std::string& updateServer() const { return updateServer_; }
    UpdateWindow* updateWindow() { return updateWindow_.get(); }

private:
    void makeUpdater();
    void setUpStatusItem();
    // The app's look in light or dark: its own choice, else the desktop's.
    kit::Palette lookPalette() const;
    PanelFacts panelFacts();

    platform::Log log_{"Quillfen", "app"};
    Inputs in_;
    // The window shows the updater's state, and the panel and item use both: each goes
    // before what it uses.
    std::unique_ptr<Updater> updater_;
    std::string updateServer_;
    std::unique_ptr<UpdateWindow> updateWindow_;
    std::unique_ptr<StatusPanelController> statusPanel_;
    std::unique_ptr<StatusItem> statusItem_;
    // The handlers given to the app's signals do nothing once this is gone.
    std::shared_ptr<int> lifetime_;
};

} // namespace quillfen::app
