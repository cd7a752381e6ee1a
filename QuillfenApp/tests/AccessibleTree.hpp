#pragma once
// Another process's accessibility tree as the tests read it through AT-SPI.
#include <algorithm>
#include <atspi/atspi.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

namespace detail {
inline void showingListItems(AtspiAccessible* node, std::vector<std::pair<int, std::string>>& rows, int depth) {
    if (depth > 40) {
        return;
    }
    if (atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_LIST_ITEM) {
        AtspiStateSet* states = atspi_accessible_get_state_set(node);
        const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        if (states) {
            g_object_unref(states);
        }
        AtspiComponent* component = atspi_accessible_get_component_iface(node);
        AtspiRect* rect = component ? atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr) : nullptr;
        gchar* name = atspi_accessible_get_name(node, nullptr);
        if (showing && rect && name) {
            rows.emplace_back(rect->y, name);
        }
        g_free(name);
        g_free(rect);
        if (component) {
            g_object_unref(component);
        }
        return;
    }
    const int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count && i < 200; ++i) {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr)) {
            showingListItems(child, rows, depth + 1);
            g_object_unref(child);
        }
    }
}
} // namespace detail

// The names of the list rows a process shows, top to bottom.
inline std::vector<std::string> shownRows(pid_t pid) {
    static const bool ready = (atspi_init(), true);
    (void)ready;
    std::vector<std::pair<int, std::string>> rows;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int apps = desktop ? atspi_accessible_get_child_count(desktop, nullptr) : 0;
    for (int i = 0; i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app) {
            continue;
        }
        if (atspi_accessible_get_process_id(app, nullptr) == static_cast<guint>(pid)) {
            detail::showingListItems(app, rows, 0);
        }
        g_object_unref(app);
    }
    if (desktop) {
        g_object_unref(desktop);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (auto& row : rows) {
        names.push_back(std::move(row.second));
    }
    return names;
}

} // namespace quillfen::app::test
