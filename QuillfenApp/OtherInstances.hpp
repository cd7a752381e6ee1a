#pragma once
#include "platform/Posix.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::platform {
class NotificationCenter;
}

namespace quillfen::app {

// A running copy of the app's other flavour, held by a pidfd so a recycled pid is
// never signalled.
struct RunningCopy {
    std::string bundleID;
    int pid = 0;
    platform::UniqueFd pidfd;
};

// The copies of the other flavours running now: each flavour's bus name whose owner is
// a process of this user. ownID is skipped; with none, no flavour is.
std::vector<RunningCopy> endOtherInstances(platform::NotificationCenter& bus, const std::optional<std::string>& ownID);

// Asks each copy to quit (SIGTERM), checks up to 50 times 0.1 s apart whether all have
// ended, ends the rest by force and waits (at most 2 s) until they are gone, then
// calls then. Waits on the Qt main thread's timers
// without blocking it.
void terminateOthers(std::vector<RunningCopy> copies, std::function<void()> then);

} // namespace quillfen::app
