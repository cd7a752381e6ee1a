#include "testing/PortalSignal.hpp"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

namespace quillfen::testing {

void announceColorScheme(std::uint32_t scheme) {
    sd_bus* bus = nullptr;
    ASSERT_GE(sd_bus_open_user(&bus), 0);
    EXPECT_GE(sd_bus_emit_signal(bus, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                 "SettingChanged", "ssv", "org.freedesktop.appearance", "color-scheme", "u", scheme),
              0);
    sd_bus_flush_close_unref(bus);
}

} // namespace quillfen::testing
