// What the running app does when the desktop changes under it: the light or dark
// preference re-applies a colour selection that has a light scheme, new fonts publish
// the icon setup again, and another application in front closes the popup (unless the
// presenter follows its terminal's window itself).
#include "QuillfenApp/AppDelegate.hpp"

#include "QuillfenApp/DesktopObservers/FontsWatch.hpp"
#include "QuillfenApp/DesktopObservers/SystemObservers.hpp"
#include "QuillfenAutocomplete/AutocompleteController.hpp"
#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenColors/NativeColors.hpp"
#include "session-hub/SessionHub.hpp"

namespace quillfen::app {

void AppDelegate::startObservers() {
    const auto alive = std::weak_ptr(lifetime_);
    auto guarded = [this, alive](void (AppDelegate::*step)()) {
        return [this, alive, step] {
            if (alive.lock()) {
                (this->*step)();
            }
        };
    };
    observers_ = std::make_unique<SystemObservers>(
        SystemObservers::Handlers{
            .appearanceChanged = guarded(&AppDelegate::appearanceChanged),
            .fontsChanged = guarded(&AppDelegate::publishIcons),
            .applicationActivated = guarded(&AppDelegate::dismissPopup),
        },
        FontsWatch::standardFolders(paths_));
    if (!observers_->watchesApplications()) {
        log_.info("no X server to watch: the popup stays until its shell closes it");
    }
}

void AppDelegate::dismissPopup() {
    // A presenter that follows its terminal's window hides the popup itself while another
    // window is in front and shows it again when the terminal returns: closing it here
    // would take that return away. Without such a watch the popup closes.
    if (controller_ && !watch_) {
        controller_->dismiss();
    }
}

void AppDelegate::appearanceChanged() {
    // The panel and the update window follow the desktop's light or dark while shown.
    repaintWindows();
    const colors::ColorStore store(paths_);
    std::optional<colors::ColorSelection> selection;
    try {
        selection = store.readSelection();
    } catch (const std::exception&) {
        return;
    }
    // Without a light scheme the colours do not depend on the appearance.
    if (!selection || !selection->light) {
        return;
    }
    try {
        store.apply(*selection, colors::ColorScheme::currentAppearance());
    } catch (const std::exception& error) {
        log_.error("colours for the new appearance: {}", error.what());
        return;
    }
    for (const auto terminal : selection->native) {
        colors::NativeColors(terminal, paths_).reload();
    }
    notifyShells();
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
