#pragma once
#include "QuillfenApp/Integration/IntegrationSettings.hpp"
#include "platform/Executors.hpp"

namespace quillfen::app {

// The desktop behind the app's integration settings: the accessibility switch on the
// session bus, the input method through IBus, the short-name probe through the user's
// zsh, Qt timers, and the two queues the slow work runs on. Outlives the settings it
// serves; destroyed, it first finishes the work already queued.
class IntegrationDesktop {
public:
    IntegrationDesktop(platform::Executor& main, platform::UserPaths paths);

    // appContents: the bundle's Contents folder (none outside a bundle); executable: what
    // an autostart entry starts; appID: this flavour's identifier.
    IntegrationSettings::System system(std::optional<std::filesystem::path> appContents,
                                       std::filesystem::path executable, std::string appID);

private:
    platform::Executor& main_;
    platform::UserPaths paths_;
    platform::QueueExecutor probes_{"quillfen.probe"};
    platform::QueueExecutor inputMethod_{"quillfen.ime"};
};

} // namespace quillfen::app
