// The terminal window's focus, place and size as the X server reports them.
#include "QuillfenCaret/WindowWatch.hpp"
#include "X11Session.hpp"
#include "testing/Process.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quillfen::caret {
namespace {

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

} // namespace
} // namespace quillfen::caret
