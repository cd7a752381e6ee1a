/*
 * Shows the popup panel on a real X server and asks that server where the window is, what states
 * it has and who holds the focus. SetUp first gives the focus to an xmessage window, whose id the
 * later focus checks compare against. The tests then show suggestions at a caret and pump Qt's
 * event loop until the server reports the panel viewable, since its geometry means nothing before
 * that. Caret rectangles measure y up from the bottom of the screen, while the server measures it
 * down from the top.
 */
#include <filesystem>
#include <map>
#include <sstream>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "QuillfenUI/PopupWindowController.hpp"
#include "ViewTesting.hpp"
#include "X11Session.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::ui {
namespace {

using namespace viewtest;
namespace qtest = quillfen::testing;
namespace fs = std::filesystem;

std::string focusedWindow() {
    return trimmed(X11Session::current().run({"/usr/bin/xdotool", "getwindowfocus"}));
}

// Runs the application's event loop until the condition holds.
bool pumpUntil(const std::function<bool()>& condition) {
    // The panel belongs to this process, so a plain wait would leave its Qt events unhandled.
    // SetUp can use the plain wait because its window is another process's.
    return qtest::waitUntil([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

class PanelX11Test : public ::testing::Test {
protected:
    // The order matters: defaults takes its path from home, and settings is built on defaults, so
    // they are constructed in this order and destroyed in reverse.
    qtest::TempHome home;
    platform::Defaults defaults{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"};
    PopupSettings settings{defaults};
    std::unique_ptr<qtest::Process> terminal;
    std::string terminalId;

    void SetUp() override {
        // A window of another program that has the focus, as a terminal would.
        qtest::Process::Options options;
        options.argv = {"/usr/bin/xmessage", "-name", "quillfen-terminal", "-geometry", "420x160+60+60",
                        "a terminal"};
        options.environment = {{"DISPLAY", X11Session::current().display()}};
        terminal = std::make_unique<qtest::Process>(options);
        auto& x = X11Session::current();
        ASSERT_TRUE(qtest::waitUntil([&] {
            terminalId = trimmed(x.run({"/usr/bin/xdotool", "search", "--classname", "quillfen-terminal"}));
            return !terminalId.empty();
        }));
        // The search prints one id per line, and the first is kept. With a single id there is no
        // newline, find gives npos and the whole string stays.
        terminalId = terminalId.substr(0, terminalId.find('\n'));
        x.run({"/usr/bin/xdotool", "windowactivate", "--sync", terminalId});
        ASSERT_TRUE(qtest::waitUntil([&] { return focusedWindow() == terminalId; }));
    }

    std::unique_ptr<PopupWindowController> controller() {
        PopupWindowEnvironment environment;
        environment.reducesMotion = [] { return true; };
        return std::make_unique<PopupWindowController>(settings, [] {}, environment);
    }

    // Suggestions the engine gives for a line, from the fixture specs.
    std::vector<completion::Suggestion> completions(std::string_view line) {
        completion::CompletionEngine engine{
            std::make_shared<completion::SpecStore>(fs::path(QUILLFEN_SOURCE_DIR) / "quillfen/tests/fixtures/specs"),
            nullptr, 200, home.paths()};
        auto completion = engine.complete({.left = line});
        // No completion becomes an empty list, which the caller's size check then reports.
        return completion ? completion->suggestions : std::vector<completion::Suggestion>{};
    }

    static std::string idOf(FloatingPanel& panel) { return std::to_string(panel.winId()); }
};

TEST_F(PanelX11Test, ThePanelAppearsWhereAskedWithoutTakingTheFocus) {
    auto c = controller();
    double bottom = FloatingPanel::mainScreenBottom();
    ASSERT_EQ(bottom, 800);
    // A caret at (400, 300) in top-left space, 2 wide and 17 tall.
    Rect caret{400, bottom - 300 - 17, 2, 17};
    // With bottom at 800, the caret's y is 483, its lower edge counted from the bottom of the
    // screen. The panel's top is expected at 319 from the top, 2 below that edge.
    c->show(numbered(12), 2, 4, std::nullopt, caret);
    std::string id = idOf(c->panel());
    ASSERT_TRUE(pumpUntil([&] { return windowInfo(id).viewable; }));
    WindowInfo info = windowInfo(id);
    // Names start under the word: 4 cells of 2 points and the name inset left of the caret.
    EXPECT_EQ(info.x, 400 - 8 - 36);
    EXPECT_EQ(info.y, 300 + 17 + 2);
    EXPECT_EQ(info.width, 440);
    EXPECT_EQ(info.height, 285);

    EXPECT_EQ(focusedWindow(), terminalId) << "the terminal keeps the focus";
    std::string active = X11Session::current().run({"/usr/bin/xprop", "-root", "_NET_ACTIVE_WINDOW"});
    // xprop prints window ids in hexadecimal with a 0x prefix, so the decimal form in id would
    // never be found in its output.
    std::string panelHex = fmt::format("{:#x}", c->panel().winId());
    EXPECT_EQ(active.find(panelHex), std::string::npos) << active;

    std::string states = X11Session::current().run({"/usr/bin/xprop", "-id", id, "_NET_WM_STATE"});
    for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        EXPECT_NE(states.find(state), std::string::npos) << state << " in " << states;
    }
    // On every desktop: openbox keeps that as the desktop number, not as a state.
    std::string desktop = X11Session::current().run({"/usr/bin/xprop", "-id", id, "_NET_WM_DESKTOP"});
    // This is 0xFFFFFFFF, the value that means all desktops in the window manager hints.
    EXPECT_NE(desktop.find("= 4294967295"), std::string::npos) << desktop;

    // Shown again while visible: it moves and is raised, and the focus still stays.
    c->show(numbered(12), 3, 0, std::nullopt, {600, bottom - 200 - 17, 2, 17});
    // The panel is already viewable, so waiting for that would pass at once with the old position.
    // No cells are typed this time, which leaves only the inset of 36.
    ASSERT_TRUE(pumpUntil([&] { return windowInfo(id).x == 600 - 36; }));
    EXPECT_EQ(windowInfo(id).y, 200 + 17 + 2);
    EXPECT_EQ(focusedWindow(), terminalId);
}

TEST_F(PanelX11Test, ARelayoutKeepsTheTopLeftCorner) {
    auto c = controller();
    c->show(numbered(12), 0, 0, std::nullopt, {300, 500, 2, 17});
    std::string id = idOf(c->panel());
    ASSERT_TRUE(pumpUntil([&] { return windowInfo(id).viewable; }));
    WindowInfo before = windowInfo(id);
    c->perform(PopupMenuAction::toggleHints);
    // The server's y is the top edge. If the panel kept its bottom edge while losing 23 in height,
    // y would grow by 23 and the check below would fail.
    ASSERT_TRUE(pumpUntil([&] { return windowInfo(id).height == before.height - 23; }));
    WindowInfo after = windowInfo(id);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(focusedWindow(), terminalId);
}

TEST_F(PanelX11Test, AScreenshotWithRealSuggestions) {
    auto suggestions = completions("git ch");
    // An assertion rather than an expectation, because suggestions[1] is read below.
    ASSERT_GE(suggestions.size(), 2u);
    auto c = controller();
    c->show(suggestions, suggestions[1].id, 2, std::nullopt, {120, 800 - 140 - 17, 8, 17});
    std::string id = idOf(c->panel());
    ASSERT_TRUE(pumpUntil([&] { return windowInfo(id).viewable; }));
    // Viewable means mapped, not yet painted, so a few more rounds let pending paint events
    // through before the grab.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    WindowInfo info = windowInfo(id);
    // Window 0 stands for the whole screen, so the panel's screen coordinates index the image
    // directly.
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    fs::create_directories(QUILLFEN_ARTEFACTS);
    fs::path file = fs::path(QUILLFEN_ARTEFACTS) / "popup-x11.png";
    // Only the saved file is cropped; the check below samples a pixel outside the crop and needs
    // the full image.
    ASSERT_TRUE(shot.copy(0, 0, 700, 600).save(QString::fromStdString(file.string()), "PNG"));
    // The popup is on the screen: its area is not the empty root's flat colour.
    QColor root = shot.pixelColor(1270, 790);
    EXPECT_GT(countInk(shot, QRectF(info.x, info.y, info.width, info.height), root), info.width * info.height / 4);
}

} // namespace
} // namespace quillfen::ui
