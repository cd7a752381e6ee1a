#include <QCoreApplication>
#include <QTest>

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "QuillfenUI/Qt/MainLoop.hpp"

namespace quillfen::ui {
namespace {

std::optional<std::string> variable() {
    const char* value = std::getenv("QT_NO_GLIB");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Work attached to GLib's default context from elsewhere, as libatspi attaches an
// application's bus while a worker thread reads its tree, is never done by the main
// thread's loop, started as the app starts it.
TEST(MainLoopTest, TheMainThreadNeverRunsWhatIsAttachedToGLibsDefaultContext) {
    int ran = 0;
    GSource* idle = g_idle_source_new();
    g_source_set_callback(
        idle, [](gpointer count) -> gboolean {
            ++*static_cast<int*>(count);
            return G_SOURCE_CONTINUE;
        },
        &ran, nullptr);
    g_source_attach(idle, g_main_context_default());
    int rounds = 0;
    for (int i = 0; i < 3; ++i) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ++rounds; }, Qt::QueuedConnection);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return rounds == 3; }));
    QCoreApplication::processEvents();
    g_source_destroy(idle);
    g_source_unref(idle);
    EXPECT_EQ(ran, 0);
    // Programs started from here get the environment as it was.
    EXPECT_EQ(variable(), std::nullopt);
}

TEST(MainLoopTest, TheUsersOwnChoiceStaysAndNothingIsLeftBehind) {
    const auto before = variable();
    struct Case {
        std::optional<std::string> given;
        std::string during;
    };
    for (const Case& c : {Case{std::nullopt, "1"}, Case{"", "1"}, Case{"0", "0"}, Case{"1", "1"}}) {
        if (c.given) {
            ::setenv("QT_NO_GLIB", c.given->c_str(), 1);
        } else {
            ::unsetenv("QT_NO_GLIB");
        }
        {
            OwnMainLoop loop;
            EXPECT_EQ(variable(), c.during);
            loop.restore();
            EXPECT_EQ(variable(), c.given);
        }
        EXPECT_EQ(variable(), c.given) << "after a second restore";
    }
    if (before) {
        ::setenv("QT_NO_GLIB", before->c_str(), 1);
    } else {
        ::unsetenv("QT_NO_GLIB");
    }
}

} // namespace
} // namespace quillfen::ui
