/*
 * Reads and writes one boolean D-Bus property over a session-bus connection opened for each call
 * and closed on return. Allowing reads the old value, sets the property and then leaves a note
 * file if the switch was not already on. Undoing looks for that note, switches off and removes the
 * note last, so the note on disk is what links the two calls.
 */
#include "platform/Desktop/AccessibilityBus.hpp"

#include <cstdint>
#include <exception>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include "platform/AtomicFile.hpp"

namespace quillfen::platform {

namespace {

constexpr const char* launcher = "org.a11y.Bus";
constexpr const char* launcherPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";

struct Session {
    sd_bus* bus = nullptr;
    ~Session() { sd_bus_flush_close_unref(bus); }

    bool open(std::chrono::milliseconds timeout) {
        if (sd_bus_open_user(&bus) < 0 || !bus) {
            bus = nullptr;
            return false;
        }
        // sd-bus counts in microseconds: a timeout of 250 ms becomes 250000.
        sd_bus_set_method_call_timeout(bus, static_cast<std::uint64_t>(timeout.count()) * 1000);
        return true;
    }
};

} // namespace

std::optional<bool> accessibilityEnabled(std::chrono::milliseconds timeout) {
    Session session;
    if (!session.open(timeout)) {
        return std::nullopt;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // sd-bus stores a 'b' value as a whole int, so a bool here would be written past its end.
    int on = 0;
    const int r = sd_bus_get_property_trivial(session.bus, launcher, launcherPath, statusInterface, "IsEnabled", &error,
                                              'b', &on);
    sd_bus_error_free(&error);
    if (r < 0) {
        return std::nullopt;
    }
    return on != 0;
}

namespace {

bool setAccessibility(bool on, std::chrono::milliseconds timeout) {
    Session session;
    if (!session.open(timeout)) {
        return false;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = sd_bus_set_property(session.bus, launcher, launcherPath, statusInterface, "IsEnabled", &error, "b",
                                      on ? 1 : 0);
    sd_bus_error_free(&error);
    return r >= 0;
}

} // namespace

bool enableAccessibility(std::chrono::milliseconds timeout) { return setAccessibility(true, timeout); }

std::filesystem::path accessibilityNote(const UserPaths& paths) {
    return paths.configDirectory() / "accessibility-turned-on";
}

bool allowAccessibility(const UserPaths& paths, std::chrono::milliseconds timeout) {
    // Has to be read before the switch is set, since afterwards it would read as on. No answer
    // counts as off, so a set that then succeeds still writes the note.
    const bool wasOn = accessibilityEnabled(timeout).value_or(false);
    if (!setAccessibility(true, timeout)) {
        return false;
    }
    if (!wasOn) {
        try {
            std::error_code ec;
            std::filesystem::create_directories(paths.configDirectory(), ec);
            writeFileAtomically(accessibilityNote(paths), "toolkit-accessibility turned on by Quillfen's Allow…\n");
        } catch (const std::exception&) {
            // Without the note the switch just stays on after an uninstall, as the user's would.
        }
    }
    return true;
}

AccessibilityUndo undoAllowAccessibility(const UserPaths& paths, std::chrono::milliseconds timeout) {
    const std::filesystem::path note = accessibilityNote(paths);
    struct stat st {};
    // lstat does not follow links, so a note that is a dangling link still counts as present.
    if (::lstat(note.c_str(), &st) != 0) {
        return AccessibilityUndo::notOurs;
    }
    // Returning before the unlink keeps the note, so a later call can try again.
    if (!setAccessibility(false, timeout)) {
        return AccessibilityUndo::noAnswer;
    }
    ::unlink(note.c_str());
    return AccessibilityUndo::turnedOff;
}

} // namespace quillfen::platform
