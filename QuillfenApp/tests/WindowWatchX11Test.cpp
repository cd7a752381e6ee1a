// The terminal window's focus, place and size as the X server reports them, and the
// desktop changes the app follows.
#include "QuillfenApp/DesktopObservers/SystemObservers.hpp"
#include "QuillfenCaret/WindowWatch.hpp"
#include "X11Session.hpp"
#include "testing/DbusSession.hpp"
#include "testing/PortalSignal.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quillfen::caret {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using ui::viewtest::trimmed;
using ui::viewtest::X11Session;

std::string xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return trimmed(X11Session::current().run(args));
}

// A managed top-level window of another program, found by its class name.
struct OtherWindow {
    std::unique_ptr<qtest::Process> process;
    std::string id;

    explicit OtherWindow(const std::string& name, const std::string& geometry) {
        qtest::Process::Options o;
        o.argv = {"/usr/bin/xmessage", "-name", name, "-geometry", geometry, name};
        o.environment = {{"DISPLAY", X11Session::current().display()}};
        process = std::make_unique<qtest::Process>(o);
        EXPECT_TRUE(qtest::waitUntil([&] {
            id = xdotool({"search", "--onlyvisible", "--classname", name});
            return !id.empty();
        }));
        id = id.substr(0, id.find('\n'));
    }
    void activate() const { xdotool({"windowactivate", "--sync", id}); }
};

TEST(WindowWatch, ReportsTheFollowedWindowsFocusMovesAndResizes) {
    using Change = WindowWatch::Change;
    OtherWindow terminal("quillfen-watched", "300x120+40+40");
    OtherWindow other("quillfen-other", "300x120+500+300");
    terminal.activate();
    ASSERT_TRUE(qtest::waitUntil([&] { return xdotool({"getactivewindow"}) == terminal.id; }));

    auto watch = WindowWatch::x11();
    ASSERT_TRUE(watch);
    std::vector<Change> seen;
    watch->onChange = [&](Change change) { seen.push_back(change); };
    EXPECT_EQ(std::to_string(watch->followActive()), terminal.id);
    const auto reports = [&](Change change) {
        return qtest::waitUntil([&] {
            watch->dispatch();
            return !seen.empty() && seen.back() == change;
        });
    };

    other.activate();
    EXPECT_TRUE(reports(Change::deactivated));
    terminal.activate();
    EXPECT_TRUE(reports(Change::activated));
    xdotool({"windowmove", "--sync", terminal.id, "200", "150"});
    EXPECT_TRUE(reports(Change::moved));
    xdotool({"windowsize", "--sync", terminal.id, "420", "200"});
    EXPECT_TRUE(reports(Change::resized));
    const auto count = seen.size();
    // A second activation of the window in front, and a move of another window, change
    // nothing for it.
    terminal.activate();
    xdotool({"windowmove", "--sync", other.id, "520", "320"});
    // Then the other window in front: the one report that follows is that.
    other.activate();
    EXPECT_TRUE(reports(Change::deactivated));
    EXPECT_EQ(seen.size(), count + 1);

    // Once stopped, nothing more.
    watch->stop();
    EXPECT_EQ(watch->followed(), 0u);
    terminal.activate();
    xdotool({"windowmove", "--sync", terminal.id, "60", "60"});
    other.activate();
    ASSERT_TRUE(qtest::waitUntil([&] { return xdotool({"getactivewindow"}) == other.id; }));
    watch->dispatch();
    EXPECT_EQ(seen.size(), count + 1);
}

bool pump(const std::function<bool()>& condition) {
    return qtest::waitUntil([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

// Runs the event loop for a while, for things that must not happen.
void settle(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// The app's three observers: the portal's colour scheme on a private session bus, the
// fonts folders of a temporary home, and the front application on the X server (one
// report per change of application).
TEST(SystemObservers, RunTheirHandlersForThePortalTheFontsAndTheFrontApplication) {
    qtest::TempHome home;
    qtest::DbusSession session;
    const fs::path fonts = home.data() / "fonts";
    int appearance = 0;
    int fontRuns = 0;
    int activations = 0;
    app::SystemObservers observers({.appearanceChanged = [&] { ++appearance; },
                                    .fontsChanged = [&] { ++fontRuns; },
                                    .applicationActivated = [&] { ++activations; }},
                                   {fonts});
    ASSERT_TRUE(observers.watchesAppearance());
    ASSERT_TRUE(observers.watchesApplications());

    // Each announcement of the scheme runs once.
    qtest::announceColorScheme(1);
    EXPECT_TRUE(pump([&] { return appearance == 1; }));
    qtest::announceColorScheme(2);
    EXPECT_TRUE(pump([&] { return appearance == 2; }));
    settle(app::SystemObservers::appearanceDelay * 2);
    EXPECT_EQ(appearance, 2);

    // A font family installed at once: one run.
    for (const char* name : {"A-Regular.ttf", "A-Bold.ttf", "A-Italic.ttf"}) {
        qtest::writeFile(fonts / "A" / name, "font");
    }
    EXPECT_TRUE(pump([&] { return fontRuns == 1; }));
    settle(app::SystemObservers::fontsSettle * 2);
    EXPECT_EQ(fontRuns, 1);

    OtherWindow first("quillfen-one", "240x100+40+40");
    OtherWindow second("quillfen-two", "240x100+400+300");
    first.activate();
    second.activate();
    EXPECT_TRUE(pump([&] { return activations >= 1; }));
    const int seen = activations;
    first.activate();
    EXPECT_TRUE(pump([&] { return activations == seen + 1; }));
    // The one in front activated again: no other application came.
    first.activate();
    second.activate();
    EXPECT_TRUE(pump([&] { return activations == seen + 2; }));
    settle(std::chrono::milliseconds(300));
    EXPECT_EQ(activations, seen + 2);
}

} // namespace
} // namespace quillfen::caret
