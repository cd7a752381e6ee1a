#pragma once
#include "QuillfenApp/SettingsModel/SettingsSection.hpp"
#include "QuillfenApp/SettingsWindow/UpdateChecks.hpp"
#include "platform/ChangeSignal.hpp"
#include "platform/Desktop/Log.hpp"
#include "platform/Desktop/Notifications.hpp"
#include "platform/Executor.hpp"
#include "platform/UserPaths.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace quillfen::completion {
class CompletionEngine;
}
namespace quillfen::kit {
class AppLook;
}
namespace quillfen::look {
class TerminalLook;
}
namespace quillfen::runtimesclient {
class RuntimesModel;
}
namespace quillfen::settingswindow {
class SettingsWindow;
}
namespace quillfen::ui {
class IconStore;
class PopupSettings;
} // namespace quillfen::ui

namespace quillfen::app {

class IntegrationSettings;
class ShortNameCard;
class Updater;

// The settings window's side in the app: the window, built on first use and kept for the
// run, with the terminal look and short-name card it shows; opening it on a page, at the
// first launch and at a second start's request. Main thread only.
class SettingsWindowHost {
public:
    struct Inputs {
        kit::AppLook& look;
        ui::PopupSettings& popup;
        IntegrationSettings& integration;
        // The app's one runtimes model, which outlives the host.
        runtimesclient::RuntimesModel& runtimes;
        const platform::UserPaths& paths;
        // Where work done elsewhere comes back to the main thread.
        platform::Executor& main;
        // Published after each publication of the icon setup; the Terminal section reloads.
        platform::ChangeSignal<>& iconsPublished;
        // What the rest of the app owns: the kind icons shared with the popup, the engine
        // for the preview's rows (none before it loaded), telling the shells their look
        // changed, and closing the status panel that asked for the window.
        std::function<ui::IconStore&()> iconStore;
        std::function<const completion::CompletionEngine*()> engine;
        std::function<void()> notifyShells;
        std::function<void()> hidePanel;
        // Shows the status panel when no tray host is there to open it, and says whether
        // it did: a second start then opens the panel, whose "Settings…" leads on.
        std::function<bool()> showPanelWithoutTray;
        // The app's updater and the host name of its server; none without one.
        std::function<Updater*()> updater;
        std::function<std::string()> updateServer;
    };

    explicit SettingsWindowHost(Inputs inputs);
    ~SettingsWindowHost();
    SettingsWindowHost(const SettingsWindowHost&) = delete;
    SettingsWindowHost& operator=(const SettingsWindowHost&) = delete;

    // A second start's request shows the window from now on (the status panel while no
    // tray host shows the item); none without a bus.
    void start(platform::NotificationCenter* bus);
    // Takes the window down with the card and look it shows; no handler runs after it,
    // and the window is not shown again.
    void stop();

    // Asks the copy of this flavour that runs for this user to show its settings; false
    // when none runs or the bus refused. Needs nothing of Qt.
    static bool handOverReopen(platform::NotificationCenter& bus);

    // Once per user: the first launch shows the window.
    void showFirstLaunchSettings();
    // Stores the page when one is given, then shows the window on the stored page on a
    // later turn of the main loop, after the menu or panel that asked has closed.
    void openSettingsPage(std::optional<settingswindow::SettingsSection> section);
    void showSettingsSoon();
    // The tool changed the prompt, colours or terminals: a window that exists shows it.
    void terminalKeysChanged();

    // None before first use, and after stop().
    settingswindow::SettingsWindow* window() { return window_.get(); }
    // Made on first use.
    look::TerminalLook& terminalLook();
    ShortNameCard& shortNameCard();

private:
    void buildWindow();
    std::optional<settingswindow::UpdateChecks> updateChecks() const;

    platform::Log log_{"Quillfen", "app"};
    Inputs in_;
    // Before the window, which binds to them.
    std::unique_ptr<look::TerminalLook> terminalLook_;
    std::unique_ptr<ShortNameCard> shortNameCard_;
    platform::ChangeSignal<>::Id shortNameConnection_ = 0;
    std::unique_ptr<settingswindow::SettingsWindow> window_;
    platform::ChangeSignal<>::Id iconsConnection_ = 0;
    platform::NotificationCenter::Observation reopenRequests_;
    // Showings and handlers queued on the main loop find the host stopped through this;
    // none once stopped.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace quillfen::app
