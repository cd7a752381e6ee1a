#include "QuillfenApp/OtherInstances.hpp"

#include "QuillfenSettings/AppDefaults.hpp"
#include "platform/Desktop/Notifications.hpp"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <memory>
#include <poll.h>

namespace quillfen::app {

namespace {

constexpr int maxChecks = 50;
constexpr int checkIntervalMs = 100;
// A killed copy still holds the hub lock until the kernel has torn it down.
constexpr int killedChecks = 200;
constexpr int killedIntervalMs = 10;

bool hasEnded(const RunningCopy& copy) {
    pollfd p{.fd = copy.pidfd.get(), .events = POLLIN, .revents = 0};
    return ::poll(&p, 1, 0) > 0;
}

bool allEnded(const std::vector<RunningCopy>& copies) {
    for (const auto& copy : copies) {
        if (!hasEnded(copy)) {
            return false;
        }
    }
    return true;
}

struct Termination {
    std::vector<RunningCopy> copies;
    std::function<void()> then;
    int checks = 0;
};

void awaitKilled(std::shared_ptr<Termination> state, int checks) {
    if (allEnded(state->copies) || checks >= killedChecks) {
        state->then();
        return;
    }
    QTimer::singleShot(killedIntervalMs, QCoreApplication::instance(), [state, checks] { awaitKilled(state, checks + 1); });
}

void check(std::shared_ptr<Termination> state) {
    ++state->checks;
    if (allEnded(state->copies)) {
        state->then();
        return;
    }
    if (state->checks < maxChecks) {
        QTimer::singleShot(checkIntervalMs, QCoreApplication::instance(), [state] { check(state); });
        return;
    }
    QTimer::singleShot(checkIntervalMs, QCoreApplication::instance(), [state] {
        for (const auto& copy : state->copies) {
            if (!hasEnded(copy)) {
                platform::pidfdSendSignal(copy.pidfd.get(), SIGKILL);
            }
        }
        awaitKilled(state, 0);
    });
}

} // namespace

std::vector<RunningCopy> endOtherInstances(platform::NotificationCenter& bus, const std::optional<std::string>& ownID) {
    std::vector<RunningCopy> copies;
    for (const auto& id : settings::DefaultsKey::appIDs) {
        if (ownID && id == *ownID) {
            continue;
        }
        const auto owner = bus.nameOwner(id);
        if (!owner || bus.connectionUid(*owner) != ::getuid()) {
            continue;
        }
        const auto pid = bus.connectionPid(*owner);
        if (!pid) {
            continue;
        }
        platform::UniqueFd pidfd(platform::pidfdOpen(*pid));
        // Still the same connection once the pidfd is held: the pid was not reused.
        if (!pidfd || bus.nameOwner(id) != owner) {
            continue;
        }
        copies.push_back(RunningCopy{.bundleID = id, .pid = *pid, .pidfd = std::move(pidfd)});
    }
    return copies;
}

void terminateOthers(std::vector<RunningCopy> copies, std::function<void()> then) {
    for (const auto& copy : copies) {
        platform::pidfdSendSignal(copy.pidfd.get(), SIGTERM);
    }
    check(std::make_shared<Termination>(Termination{.copies = std::move(copies), .then = std::move(then)}));
}

} // namespace quillfen::app
