#pragma once
#include <string>
#include <sys/types.h>

namespace quillfen::testing {

// A private D-Bus session bus for one test: starts its own dbus-daemon and points
// DBUS_SESSION_BUS_ADDRESS at it until destroyed, when the daemon is stopped and the
// previous value comes back. Each test gets its own bus, so tests run in parallel.
class DbusSession {
public:
    DbusSession();
    ~DbusSession();
    DbusSession(const DbusSession&) = delete;
    DbusSession& operator=(const DbusSession&) = delete;

    const std::string& address() const { return address_; }
    // Whether a bus of this process's tests is running now.
    static bool live();

private:
    std::string address_;
    pid_t pid_ = -1;
    bool hadPrevious_ = false;
    std::string previous_;
};

} // namespace quillfen::testing
