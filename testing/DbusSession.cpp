/*
 * Starts a session dbus-daemon and points this process's environment at it, then undoes both on
 * destruction. The constructor reads address and pid from the command's output and changes the
 * environment only after both have arrived and the command has succeeded. A process-wide counter
 * lets live() tell whether a bus is up.
 */
#include "testing/DbusSession.hpp"
#include "platform/UserPaths.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace quillfen::testing {

namespace {

// fgets keeps the line's newline, which must not end up in the address.
std::string trimLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::atomic<int> running{0};

} // namespace

bool DbusSession::live() { return running.load() > 0; }

DbusSession::DbusSession() {
    // --fork: the command returns once the daemon listens; it prints the address, then its pid.
    FILE* out = ::popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 </dev/null", "r");
    if (!out) {
        throw std::runtime_error("cannot start dbus-daemon");
    }
    char line[1024];
    std::string address;
    std::string pid;
    if (std::fgets(line, sizeof line, out)) {
        address = trimLine(line);
    }
    if (std::fgets(line, sizeof line, out)) {
        pid = trimLine(line);
    }
    // Waits for the launching command, which exits once it has forked; the daemon itself runs on.
    int status = ::pclose(out);
    if (address.empty() || pid.empty() || status != 0) {
        throw std::runtime_error("dbus-daemon did not start");
    }
    address_ = address;
    pid_ = static_cast<pid_t>(std::stol(pid));
    // Remembers whether the variable was set at all, so the destructor can choose between
    // restoring and unsetting it.
    if (auto old = quillfen::platform::UserPaths::current().variable("DBUS_SESSION_BUS_ADDRESS")) {
        hadPrevious_ = true;
        previous_ = *old;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    ++running;
}

DbusSession::~DbusSession() {
    --running;
    if (hadPrevious_) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_.c_str(), 1);
    } else {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
    }
}

} // namespace quillfen::testing
