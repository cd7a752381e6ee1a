#include "QuillfenUI/Qt/MainLoop.hpp"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include "ViewTesting.hpp"
#include "WebEngineUnderTest.hpp"

// Offscreen with the software renderer, as the other view tests. The web engine loads
// when the sheet first shows, as in the app. Any warning from Qt or QML fails the test.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qunsetenv("QT_SCALE_FACTOR");
    ::testing::InitGoogleTest(&argc, argv);
    // The event loop the app runs.
    quillfen::ui::OwnMainLoop ownLoop;
    QGuiApplication app(argc, argv);
    ownLoop.restore();
    quillfen::ui::viewtest::failOnWarnings();
    return RUN_ALL_TESTS();
}
