/*
 * Works out dark mode and reduced motion from a stored override and the desktop portal's settings
 * over D-Bus. One-off queries open a connection, ask and close it through small owning structs,
 * passing a missing answer up as nullopt until the desktop-level functions pick a default. The
 * watch keeps a connection of its own: a match callback records the announced scheme in Impl, and
 * process() drains the queue before reporting it. Both routes unwrap the value with the same
 * helper.
 */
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

// A setting's value inside the reply's variant; older portals wrap it in a second one.
template <class T>
std::optional<T> readValue(sd_bus_message* reply, char basicType) {
    // Counts the variants entered: a plain reply ends at 1, a doubly wrapped one at 2. At 0 the
    // message held no variant here and is refused below.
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
    // sd-bus writes through this pointer by the D-Bus type, so T must have its size: uint32_t for
    // a UINT32, int for a BOOLEAN.
    T value{};
    if (depth == 0 || sd_bus_message_read_basic(reply, basicType, &value) <= 0) {
        return std::nullopt;
    }
    return value;
}

// One setting from the portal: ReadOne is the current method; Read is all that portals
// before version 2 have.
template <class T>
std::optional<T> readSetting(const char* space, const char* key, char basicType, std::chrono::milliseconds timeout) {
    BusRef ref;
    if (sd_bus_open_user(&ref.bus) < 0 || !ref.bus) {
        return std::nullopt;
    }
    // Any failed call moves on to the next method, a timeout as much as an unknown method, so with
    // 1000 ms the two calls can wait about two seconds together.
    for (const char* method : {"ReadOne", "Read"}) {
        MessageRef call;
        if (sd_bus_message_new_method_call(ref.bus, &call.message, portalService, portalPath, settingsInterface,
                                           method) < 0 ||
            sd_bus_message_append(call.message, "ss", space, key) < 0) {
            return std::nullopt;
        }
        MessageRef reply;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const auto usec = static_cast<std::uint64_t>(timeout.count()) * 1000;
        const int r = sd_bus_call(ref.bus, call.message, usec, &error, &reply.message);
        sd_bus_error_free(&error);
        // The first method that replies settles the result: a value of an unexpected type gives
        // nullopt and Read is not tried after it.
        if (r >= 0) {
            return readValue<T>(reply.message, basicType);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> portalPrefersDark(std::chrono::milliseconds timeout) {
    auto scheme =
        readSetting<std::uint32_t>("org.freedesktop.appearance", "color-scheme", SD_BUS_TYPE_UINT32, timeout);
    if (!scheme) {
        return std::nullopt;
    }
    return *scheme == preferDark;
}

std::optional<bool> portalEnablesAnimations(std::chrono::milliseconds timeout) {
    // A D-Bus boolean is read into an int.
    auto enabled = readSetting<int>("org.gnome.desktop.interface", "enable-animations", SD_BUS_TYPE_BOOLEAN, timeout);
    if (!enabled) {
        return std::nullopt;
    }
    return *enabled != 0;
}

bool desktopReducesMotion() { return !portalEnablesAnimations().value_or(true); }

bool desktopPrefersDark() {
    // Any stored value decides, even one that is not a string, which reads as light. The portal is
    // then not asked, which also spares the wait for it.
    if (auto style = Defaults(std::string(Defaults::globalDomain)).object("AppleInterfaceStyle")) {
        return style->is_string() && style->get<std::string>() == "Dark";
    }
    return portalPrefersDark().value_or(false);
}

struct AppearanceWatch::Impl {
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    std::optional<bool> announced;
    // The slot is released before the connection it was registered on. Both calls accept null, so
    // an Impl that open() gives up on halfway is destroyed the same way.
    ~Impl() {
        sd_bus_slot_unref(slot);
        sd_bus_flush_close_unref(bus);
    }

    static int onChanged(sd_bus_message* message, void* data, sd_bus_error*) {
        auto* impl = static_cast<Impl*>(data);
        const char* space = nullptr;
        const char* key = nullptr;
        // The match rule filters on the namespace but not on the key, so the key is checked here.
        // Reading both strings also moves the message on to the variant that readValue expects
        // next.
        if (sd_bus_message_read(message, "ss", &space, &key) < 0 || !space || !key ||
            std::string_view(space) != "org.freedesktop.appearance" || std::string_view(key) != "color-scheme") {
            return 0;
        }
        if (auto scheme = readValue<std::uint32_t>(message, SD_BUS_TYPE_UINT32)) {
            impl->announced = *scheme == preferDark;
        }
        return 0;
    }
};

AppearanceWatch::AppearanceWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AppearanceWatch::~AppearanceWatch() = default;

std::unique_ptr<AppearanceWatch> AppearanceWatch::open() {
    auto impl = std::make_unique<Impl>();
    if (sd_bus_open_user(&impl->bus) < 0 || !impl->bus) {
        return nullptr;
    }
    const std::string rule = std::string("type='signal',interface='") + settingsInterface +
                             "',member='SettingChanged',path='" + portalPath + "',arg0='org.freedesktop.appearance'";
    // Synchronous: the bus has the match before we return.
    if (sd_bus_add_match(impl->bus, &impl->slot, rule.c_str(), &Impl::onChanged, impl.get()) < 0) {
        return nullptr;
    }
    return std::unique_ptr<AppearanceWatch>(new AppearanceWatch(std::move(impl)));
}

int AppearanceWatch::fd() const { return sd_bus_get_fd(impl_->bus); }

std::optional<bool> AppearanceWatch::process() {
    // Cleared first, so that an announcement reported by an earlier call is not reported again.
    impl_->announced.reset();
    // One call handles at most one message, so it repeats until nothing is left or an error comes
    // back. Of several readable announcements the last one stands.
    while (sd_bus_process(impl_->bus, nullptr) > 0) {
    }
    if (!impl_->announced) {
        return std::nullopt;
    }
    // Looked up only after an announcement, so a change to the override alone makes this return
    // nothing.
    if (auto style = Defaults(std::string(Defaults::globalDomain)).object("AppleInterfaceStyle")) {
        return style->is_string() && style->get<std::string>() == "Dark";
    }
    return impl_->announced;
}

} // namespace quillfen::platform
