#pragma once
#include "platform/Desktop/Log.hpp"
#include "platform/UserPaths.hpp"

#include <functional>
#include <memory>

namespace quillfen::app {

class SystemObservers;

// What the running app does when the desktop changes under it: the light or dark
// preference re-applies a colour selection that has a light scheme, new fonts publish
// the icon setup again, and another application in front closes the popup. The steps
// that belong to other subsystems come in as actions. Main thread only.
class DesktopObservers {
public:
    struct Actions {
        // The shown status panel and update window follow the desktop's light or dark.
        std::function<void()> repaintWindows;
        std::function<void()> publishIcons;
        // Publishes the icons and tells every shell its theme changed.
        std::function<void()> notifyShells;
        std::function<void()> dismissPopup;
    };

    DesktopObservers(const platform::UserPaths& paths, Actions actions);
    ~DesktopObservers();
    DesktopObservers(const DesktopObservers&) = delete;
    DesktopObservers& operator=(const DesktopObservers&) = delete;

    // The last step of the launch; none in demo mode.
    void start();
    // No handler runs after it.
    void stop();

private:
    void appearanceChanged();

    platform::Log log_{"Quillfen", "app"};
    const platform::UserPaths& paths_;
    Actions actions_;
    std::unique_ptr<SystemObservers> observers_;
};

} // namespace quillfen::app
