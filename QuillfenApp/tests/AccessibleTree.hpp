#pragma once
// The session's accessibility, turned on for the tests that read another process's tree.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

namespace quillfen::app::test {

// Turns the session's accessibility on, as a desktop's settings would; the bus
// launcher starts on the first call.
inline void enableAccessibility() {
    sd_bus* bus = nullptr;
    ASSERT_GE(sd_bus_open_user(&bus), 0);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = sd_bus_set_property(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled", &error, "b", 1);
    EXPECT_GE(r, 0) << (error.message ? error.message : "");
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
}

} // namespace quillfen::app::test
