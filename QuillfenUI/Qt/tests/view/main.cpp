#include "QuillfenUI/Qt/MainLoop.hpp"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include "ViewTesting.hpp"

// The views are drawn offscreen by the software renderer, so pixels are the same on
// every machine without a display or a GPU. Any warning from Qt or QML fails the test
// that caused it.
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
