// The daemon for the tests: the same code with its idle time, request time, Xcode
// folder and xcode-select taken from the environment.
#include <cstdlib>
#include <string>

#include "privileged-daemon/Daemon.hpp"

int main() {
    namespace daemon = quillfen::privileged::daemon;
    daemon::DaemonOptions options;
    if (const char* idle = std::getenv("QUILLFEN_PRIVILEGED_IDLE_MS")) {
        options.idle = std::chrono::milliseconds(std::stoll(idle));
    }
    if (const char* apps = std::getenv("QUILLFEN_PRIVILEGED_APPLICATIONS")) options.applications = apps;
    if (const char* tool = std::getenv("QUILLFEN_PRIVILEGED_XCODE_SELECT")) {
        options.tools = options.tools.with(quillfen::platform::MacTool::xcode_select, tool);
    }
    if (const char* wait = std::getenv("QUILLFEN_PRIVILEGED_REQUEST_MS")) {
        options.requestTime = std::chrono::milliseconds(std::stoll(wait));
    }
    const quillfen::platform::SteadyClock clock{};
    return daemon::runDaemon(options, clock);
}
