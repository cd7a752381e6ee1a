#include "QuillfenApp/DesktopObservers/DesktopObservers.hpp"

#include "QuillfenApp/DesktopObservers/FontsWatch.hpp"
#include "QuillfenApp/DesktopObservers/SystemObservers.hpp"
#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenColors/NativeColors.hpp"

namespace quillfen::app {

DesktopObservers::DesktopObservers(const platform::UserPaths& paths, Actions actions)
    : paths_(paths), actions_(std::move(actions)) {}

DesktopObservers::~DesktopObservers() { stop(); }

void DesktopObservers::start() {
    // The watches run their handlers only while they exist, and stop() ends them first.
    observers_ = std::make_unique<SystemObservers>(
        SystemObservers::Handlers{
            .appearanceChanged = [this] { appearanceChanged(); },
            .fontsChanged = [this] { actions_.publishIcons(); },
            .applicationActivated = [this] { actions_.dismissPopup(); },
        },
        FontsWatch::standardFolders(paths_));
    if (!observers_->watchesApplications()) {
        log_.info("no X server to watch: the popup stays until its shell closes it");
    }
}

void DesktopObservers::stop() { observers_.reset(); }

void DesktopObservers::appearanceChanged() {
    // The panel and the update window follow the desktop's light or dark while shown.
    actions_.repaintWindows();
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
    actions_.notifyShells();
}

} // namespace quillfen::app
