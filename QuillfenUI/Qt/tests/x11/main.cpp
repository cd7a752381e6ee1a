#include "QuillfenUI/Qt/MainLoop.hpp"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include "ViewTesting.hpp"
#include "X11Session.hpp"

// The panel on a real X server with a window manager: Xvfb and openbox for this
// process alone, started before the application connects to them.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    quillfen::ui::viewtest::X11Session session;
    qputenv("DISPLAY", session.display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_QUICK_BACKEND", "software");
    qunsetenv("WAYLAND_DISPLAY");
    // No desktop bus: libdbus would otherwise autolaunch one for the private display.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // The event loop the app runs.
    quillfen::ui::OwnMainLoop ownLoop;
    QGuiApplication app(argc, argv);
    ownLoop.restore();
    quillfen::ui::viewtest::failOnWarnings();
    return RUN_ALL_TESTS();
}
