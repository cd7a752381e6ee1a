/*
 * Tests how the dark style and reduced motion are read from the desktop portal over D-Bus, and how
 * a stored override and change signals alter the answer. FakePortal serves the settings from its
 * own thread and connection, while the test thread makes the calls. Each test creates the bus
 * before a portal, so that on leaving the scope the portal's thread is joined before the bus goes
 * away. Change signals need no portal: announce() emits them and next() waits for the watch to
 * report.
 */
#include "platform/Desktop/Appearance.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "testing/DbusSession.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <cstdint>
#include <string>
#include <systemd/sd-bus.h>
#include <thread>

namespace qtest = quillfen::testing;
using namespace quillfen::platform;

namespace {

// A desktop portal on the test's bus answering the color-scheme setting and, when given,
// the enable-animations one, through the current method (ReadOne, one variant) or the
// old one only (Read, a variant in a variant). Other settings are not found.
class FakePortal {
public:
    // Names the one method the portal offers: readOne registers ReadOne alone, readOnly registers
    // Read alone. It has nothing to do with write access.
    enum class Method { readOne, readOnly };

    // Returns once serve() owns the bus name or has given up, so a test can query the portal
    // straight away.
    FakePortal(std::uint32_t scheme, Method method, std::optional<bool> animations = {})
        : scheme_(scheme), method_(method), animations_(animations) {
        thread_ = std::thread([this] { serve(); });
        EXPECT_TRUE(qtest::waitUntil([this] { return ready_.load(); }));
    }
    // serve() looks at stop_ between waits of at most 50 ms, so the join is short.
    ~FakePortal() {
        stop_ = true;
        thread_.join();
    }

private:
    // Shared by both methods. With wrapped, the reply's signature "v" holds a second "v" that
    // holds the value; without it the value sits directly in the outer variant. A negative return
    // makes sd-bus send an error reply.
    static int answer(sd_bus_message* call, void* data, bool wrapped) {
        auto* self = static_cast<FakePortal*>(data);
        const char* space = nullptr;
        const char* key = nullptr;
        if (sd_bus_message_read(call, "ss", &space, &key) < 0) {
            return -EINVAL;
        }
        const std::string setting = std::string(space) + "/" + key;
        if (setting == "org.freedesktop.appearance/color-scheme") {
            return wrapped ? sd_bus_reply_method_return(call, "v", "v", "u", self->scheme_)
                           : sd_bus_reply_method_return(call, "v", "u", self->scheme_);
        }
        // Without a value for animations_ the call falls through to NotFound, which lets a test
        // have a running portal that lacks this setting.
        if (setting == "org.gnome.desktop.interface/enable-animations" && self->animations_) {
            // sd-bus takes a "b" argument as an int.
            const int on = *self->animations_ ? 1 : 0;
            return wrapped ? sd_bus_reply_method_return(call, "v", "v", "b", on)
                           : sd_bus_reply_method_return(call, "v", "b", on);
        }
        return sd_bus_reply_method_errorf(call, "org.freedesktop.portal.Error.NotFound", "no such setting");
    }
    static int readOne(sd_bus_message* call, void* data, sd_bus_error*) { return answer(call, data, false); }
    static int read(sd_bus_message* call, void* data, sd_bus_error*) { return answer(call, data, true); }

    // The connection is opened, used and closed on this thread, because an sd-bus connection must
    // not be shared between threads. The tables are static since sd-bus keeps pointing at them.
    void serve() {
        static const sd_bus_vtable current[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("ReadOne", "ss", "v", readOne, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        static const sd_bus_vtable old[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Read", "ss", "v", read, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        sd_bus* bus = nullptr;
        sd_bus_slot* slot = nullptr;
        // The object is added before the name is requested, so whoever sees the name can already
        // call it.
        if (sd_bus_open_user(&bus) < 0 ||
            sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                     method_ == Method::readOne ? current : old, this) < 0 ||
            sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) < 0) {
            ADD_FAILURE() << "the fake portal could not start";
            // Set on failure too, or the constructor would wait until its timeout.
            ready_ = true;
            return;
        }
        ready_ = true;
        while (!stop_) {
            // A positive result means a message was handled and more may be queued, so waiting is
            // left for when there is nothing to do.
            if (sd_bus_process(bus, nullptr) > 0) {
                continue;
            }
            sd_bus_wait(bus, 50'000);
        }
        sd_bus_slot_unref(slot);
        sd_bus_flush_close_unref(bus);
    }

    // These three are set before the thread starts and not changed afterwards, so they need no
    // lock; the two flags are atomic because both threads use them.
    std::uint32_t scheme_;
    Method method_;
    std::optional<bool> animations_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

TEST(Appearance, PortalAnswersThroughEitherMethod) {
    qtest::DbusSession bus;
    // With no portal on the bus the answer is "unknown", not "light".
    EXPECT_EQ(portalPrefersDark(), std::nullopt);
    struct Case {
        std::uint32_t scheme;
        FakePortal::Method method;
        bool dark;
    };
    for (const Case& c : {Case{1, FakePortal::Method::readOne, true}, Case{2, FakePortal::Method::readOne, false},
                          Case{0, FakePortal::Method::readOne, false}, Case{1, FakePortal::Method::readOnly, true}}) {
        // Destroyed at the end of each pass, which frees the bus name for the next case.
        FakePortal portal(c.scheme, c.method);
        EXPECT_EQ(portalPrefersDark(), c.dark) << c.scheme;
    }
}

TEST(Appearance, TheStoredOverrideComesFirstThenThePortalThenLight) {
    qtest::TempHome home;
    qtest::DbusSession bus;
    EXPECT_FALSE(desktopPrefersDark());
    FakePortal portal(1, FakePortal::Method::readOne);
    EXPECT_TRUE(desktopPrefersDark());
    Defaults global{std::string(Defaults::globalDomain)};
    // The portal keeps answering 1 (dark), so the change to light can come only from the stored
    // value.
    global.set("AppleInterfaceStyle", "Light");
    EXPECT_FALSE(desktopPrefersDark());
    global.set("AppleInterfaceStyle", "Dark");
    EXPECT_TRUE(desktopPrefersDark());
}

TEST(Appearance, ReducedMotionFollowsThePortalsAnimationsSetting) {
    qtest::DbusSession bus;
    EXPECT_EQ(portalEnablesAnimations(), std::nullopt);
    EXPECT_FALSE(desktopReducesMotion());
    struct Case {
        std::optional<bool> animations;
        FakePortal::Method method;
        bool reduced;
    };
    // Reduced motion is the opposite of the animations setting, and a missing setting counts as
    // not reduced.
    for (const Case& c : {Case{false, FakePortal::Method::readOne, true}, Case{true, FakePortal::Method::readOne, false},
                          Case{false, FakePortal::Method::readOnly, true}, Case{{}, FakePortal::Method::readOne, false}}) {
        FakePortal portal(0, c.method, c.animations);
        EXPECT_EQ(portalEnablesAnimations(), c.animations);
        EXPECT_EQ(desktopReducesMotion(), c.reduced);
    }
}

namespace {

// The portal's announcement of a changed setting, from a connection of its own.
void announce(const char* space, const char* key, std::uint32_t value) {
    sd_bus* bus = nullptr;
    // ASSERT leaves only this function, hence the ASSERT_NO_FATAL_FAILURE around the calls.
    ASSERT_GE(sd_bus_open_user(&bus), 0);
    EXPECT_GE(sd_bus_emit_signal(bus, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                 "SettingChanged", "ssv", space, key, "u", value),
              0);
    // Flushing sends the queued signal before the connection closes.
    sd_bus_flush_close_unref(bus);
}

// What the watch reports once its connection has something to read.
std::optional<bool> next(AppearanceWatch& watch) {
    std::optional<bool> seen;
    // The predicate stores what it saw. An empty result means nothing was reported in three
    // seconds.
    qtest::waitUntil([&] { return (seen = watch.process()).has_value(); }, std::chrono::seconds(3));
    return seen;
}

} // namespace

TEST(Appearance, TheWatchFollowsThePortalsColorScheme) {
    qtest::TempHome home;
    qtest::DbusSession bus;
    // Opened before the first announcement, since a signal is not kept for later listeners.
    auto watch = AppearanceWatch::open();
    ASSERT_NE(watch, nullptr);
    EXPECT_GE(watch->fd(), 0);
    ASSERT_NO_FATAL_FAILURE(announce("org.freedesktop.appearance", "color-scheme", 1));
    EXPECT_EQ(next(*watch), true);
    ASSERT_NO_FATAL_FAILURE(announce("org.freedesktop.appearance", "color-scheme", 2));
    EXPECT_EQ(next(*watch), false);
    // Other settings are not the scheme.
    ASSERT_NO_FATAL_FAILURE(announce("org.freedesktop.appearance", "accent-color", 1));
    // The right key in the wrong namespace, after the right namespace with the wrong key; one wait
    // covers both.
    ASSERT_NO_FATAL_FAILURE(announce("org.gnome.desktop.interface", "color-scheme", 1));
    EXPECT_EQ(next(*watch), std::nullopt);
    // The stored override still wins over what the desktop announces.
    Defaults{std::string(Defaults::globalDomain)}.set("AppleInterfaceStyle", "Light");
    ASSERT_NO_FATAL_FAILURE(announce("org.freedesktop.appearance", "color-scheme", 1));
    EXPECT_EQ(next(*watch), false);
}
