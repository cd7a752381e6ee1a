#pragma once
#include <chrono>
#include <string>

#include "platform/Clock.hpp"
#include "platform/ToolPaths.hpp"

namespace quillfen::privileged::daemon {

struct DaemonOptions {
    // How long the daemon stays after start-up or its last reply with nothing to do.
    std::chrono::milliseconds idle{std::chrono::seconds(60)};
    platform::ToolPaths tools = platform::ToolPaths::standard();
    // The only folder an Xcode may be in.
    std::string applications = "/Applications";
    // How long a connection may take to send its request.
    std::chrono::milliseconds requestTime{std::chrono::seconds(10)};
};

// The refusal of an unsigned daemon, its only output.
inline constexpr std::string_view kRefusal = "quillfen-privileged: not signed with a certificate; refusing to run\n";

// The program: checks its own signature, takes the socket systemd handed over and
// serves until it has been idle; the exit status (0 after idling, 1 when refusing). The
// idle and request times run on the clock.
int runDaemon(const DaemonOptions& options, const platform::Clock& clock);

} // namespace quillfen::privileged::daemon
