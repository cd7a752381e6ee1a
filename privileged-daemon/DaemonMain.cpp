// quillfen-privileged: the root daemon systemd starts on the first connection to its socket.
#include "privileged-daemon/Daemon.hpp"

int main() {
    const quillfen::platform::SteadyClock clock{};
    return quillfen::privileged::daemon::runDaemon({}, clock);
}
