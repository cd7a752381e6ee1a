#include "platform/Desktop/Appearance.hpp"

#include "platform/Desktop/Defaults.hpp"

#include <cstdint>
#include <string>
#include <systemd/sd-bus.h>

namespace quillfen::platform {

namespace {

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr std::uint32_t preferDark = 1;

struct BusRef {
    sd_bus* bus = nullptr;
    ~BusRef() { sd_bus_flush_close_unref(bus); }
};

struct MessageRef {
    sd_bus_message* message = nullptr;
    ~MessageRef() { sd_bus_message_unref(message); }
};

// The colour scheme inside the reply's variant; older portals wrap it in a second one.
std::optional<std::uint32_t> readScheme(sd_bus_message* reply) {
    int depth = 0;
    for (; depth < 2; ++depth) {
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_peek_type(reply, &type, &contents) <= 0 || type != SD_BUS_TYPE_VARIANT) {
            break;
        }
        if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_VARIANT, contents) < 0) {
            return std::nullopt;
        }
    }
    std::uint32_t value = 0;
    if (depth == 0 || sd_bus_message_read_basic(reply, SD_BUS_TYPE_UINT32, &value) <= 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint32_t> callPortal(sd_bus* bus, const char* method, std::chrono::milliseconds timeout) {
    MessageRef call;
    if (sd_bus_message_new_method_call(bus, &call.message, portalService, portalPath, settingsInterface, method) < 0 ||
        sd_bus_message_append(call.message, "ss", "org.freedesktop.appearance", "color-scheme") < 0) {
        return std::nullopt;
    }
    MessageRef reply;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const auto usec = static_cast<std::uint64_t>(timeout.count()) * 1000;
    const int r = sd_bus_call(bus, call.message, usec, &error, &reply.message);
    sd_bus_error_free(&error);
    if (r < 0) {
        return std::nullopt;
    }
    return readScheme(reply.message);
}

} // namespace

std::optional<bool> portalPrefersDark(std::chrono::milliseconds timeout) {
    BusRef ref;
    if (sd_bus_open_user(&ref.bus) < 0 || !ref.bus) {
        return std::nullopt;
    }
    // ReadOne is the current method; Read is all that portals before version 2 have.
    auto scheme = callPortal(ref.bus, "ReadOne", timeout);
    if (!scheme) {
        scheme = callPortal(ref.bus, "Read", timeout);
    }
    if (!scheme) {
        return std::nullopt;
    }
    return *scheme == preferDark;
}

bool desktopPrefersDark() {
    if (auto style = Defaults(std::string(Defaults::globalDomain)).object("AppleInterfaceStyle")) {
        return style->is_string() && style->get<std::string>() == "Dark";
    }
    return portalPrefersDark().value_or(false);
}

} // namespace quillfen::platform
