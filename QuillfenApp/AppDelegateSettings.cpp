// The app's side of the settings window, which its host owns: the delegate's ways in, the
// reopen from a second start, and the app look and icons that the window shares.
#include "QuillfenApp/AppDelegate.hpp"

#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/SettingsWindowHost/SettingsWindowHost.hpp"
#include "QuillfenUI/Qt/IconStore.hpp"
#include "platform/Desktop/Notifications.hpp"

namespace quillfen::app {

bool AppDelegate::handOverReopen(platform::NotificationCenter& bus) { return SettingsWindowHost::handOverReopen(bus); }

bool AppDelegate::handOverReopen() {
    handedReopen_ = bus_ && handOverReopen(*bus_);
    return handedReopen_;
}

void AppDelegate::openSettingsPage(std::optional<settingswindow::SettingsSection> section) {
    settingsWindowHost_->openSettingsPage(section);
}

void AppDelegate::showSettingsSoon() { settingsWindowHost_->showSettingsSoon(); }
settingswindow::SettingsWindow* AppDelegate::settingsWindow() { return settingsWindowHost_->window(); }
look::TerminalLook& AppDelegate::terminalLook() { return settingsWindowHost_->terminalLook(); }
ShortNameCard& AppDelegate::shortNameCard() { return settingsWindowHost_->shortNameCard(); }

ui::IconStore& AppDelegate::iconStore() {
    if (!iconStore_) {
        iconStore_ = std::make_unique<ui::IconStore>(ui::IconStore::defaultFolder(paths_));
    }
    return *iconStore_;
}

void AppDelegate::reloadAppLook() {
    auto& store = appLook_->store();
    const auto mode = store.appearance();
    const auto colors = store.themeChoice();
    const auto custom = store.customColors();
    appLook_->loading = true;
    appLook_->apply(mode, colors, custom);
    appLook_->loading = false;
}

} // namespace quillfen::app
