/*
 * Serves one writable D-Bus property, IsEnabled, from a background thread, backed by an atomic
 * flag that the test can also read and set directly. The constructor returns after the thread
 * reports ready, so a client started afterwards finds the name on the bus. The connection is
 * opened, used and closed on that one thread.
 */
#include "testing/FakeAccessibilityLauncher.hpp"

#include "testing/Process.hpp"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

namespace quillfen::testing {

namespace {

int getEnabled(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data, sd_bus_error*) {
    // Type "b" takes an int from the variable arguments, hence 1 or 0.
    return sd_bus_message_append(reply, "b", static_cast<std::atomic<bool>*>(data)->load() ? 1 : 0);
}

int setEnabled(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* data, sd_bus_error*) {
    // sd-bus stores a boolean as an int, so a bool here would be too small.
    int on = 0;
    const int r = sd_bus_message_read(value, "b", &on);
    if (r < 0) {
        return r;
    }
    *static_cast<std::atomic<bool>*>(data) = on != 0;
    return 0;
}

} // namespace

FakeAccessibilityLauncher::FakeAccessibilityLauncher(bool enabled) : enabled_(enabled) {
    thread_ = std::thread([this] { serve(); });
    EXPECT_TRUE(waitUntil([this] { return ready_.load(); }));
}

FakeAccessibilityLauncher::~FakeAccessibilityLauncher() {
    stop_ = true;
    thread_.join();
}

void FakeAccessibilityLauncher::serve() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_WRITABLE_PROPERTY("IsEnabled", "b", getEnabled, setEnabled, 0, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_open_user(&bus) < 0 ||
        sd_bus_add_object_vtable(bus, &slot, "/org/a11y/bus", "org.a11y.Status", table, &enabled_) < 0 ||
        sd_bus_request_name(bus, "org.a11y.Bus", 0) < 0) {
        ADD_FAILURE() << "the stand-in accessibility launcher could not start";
        // Set on failure too, so the waiting constructor is released and the failure above is what
        // the test reports.
        ready_ = true;
        sd_bus_flush_close_unref(bus);
        return;
    }
    ready_ = true;
    while (!stop_) {
        if (sd_bus_process(bus, nullptr) > 0) {
            continue;
        }
        // Waits at most 50,000 microseconds (50 ms), which bounds how long the destructor's join
        // waits for an idle loop to see stop_.
        sd_bus_wait(bus, 50'000);
    }
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus);
}

} // namespace quillfen::testing
