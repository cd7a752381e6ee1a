#pragma once
// A tray host for the tests whose session bus needs one: without it a second start of the
// app opens the status panel rather than the settings window.
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <systemd/sd-bus.h>
#include <thread>
#include <vector>

namespace quillfen::app::traytest {

// A tray host's watcher, as small as a host's can be: it owns the watcher's name and
// keeps the items that register. Served on its own thread.
class TrayHost {
public:
    TrayHost() {
        if (sd_bus_open_user(&bus_) < 0 || sd_bus_add_object_vtable(bus_, &slot_, "/StatusNotifierWatcher",
                                                                     "org.kde.StatusNotifierWatcher", table, this) < 0 ||
            sd_bus_request_name(bus_, "org.kde.StatusNotifierWatcher", 0) < 0) {
            throw std::runtime_error("the test tray host could not take the watcher's name");
        }
        thread_ = std::thread([this] {
            while (!stop_) {
                while (sd_bus_process(bus_, nullptr) > 0) {
                }
                sd_bus_wait(bus_, 50'000);
            }
        });
    }
    ~TrayHost() {
        stop_ = true;
        thread_.join();
        sd_bus_slot_unref(slot_);
        sd_bus_flush_close_unref(bus_);
    }

    std::vector<std::string> items() {
        std::lock_guard lock(mutex_);
        return items_;
    }

private:
    static int registerItem(sd_bus_message* m, void* data, sd_bus_error*) {
        const char* service = nullptr;
        if (sd_bus_message_read(m, "s", &service) < 0) {
            return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_INVALID_ARGS, "a service name expected");
        }
        auto* self = static_cast<TrayHost*>(data);
        {
            std::lock_guard lock(self->mutex_);
            self->items_.emplace_back(service);
        }
        return sd_bus_reply_method_return(m, "");
    }
    static int hostRegistered(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return sd_bus_message_append(reply, "b", 1);
    }
    static constexpr sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", registerItem, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", hostRegistered, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_VTABLE_END,
    };

    sd_bus* bus_ = nullptr;
    sd_bus_slot* slot_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> items_;
};

} // namespace quillfen::app::traytest
