#include "platform/Desktop/AccessibilityBus.hpp"

#include <cstdint>
#include <systemd/sd-bus.h>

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
    int on = 0;
    const int r = sd_bus_get_property_trivial(session.bus, launcher, launcherPath, statusInterface, "IsEnabled", &error,
                                              'b', &on);
    sd_bus_error_free(&error);
    if (r < 0) {
        return std::nullopt;
    }
    return on != 0;
}

bool enableAccessibility(std::chrono::milliseconds timeout) {
    Session session;
    if (!session.open(timeout)) {
        return false;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r =
        sd_bus_set_property(session.bus, launcher, launcherPath, statusInterface, "IsEnabled", &error, "b", 1);
    sd_bus_error_free(&error);
    return r >= 0;
}

} // namespace quillfen::platform
