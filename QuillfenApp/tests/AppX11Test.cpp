// The app's presenter, demo and program on a private X server with a window manager.
#include "QuillfenApp/AppStatus.hpp"
#include "QuillfenApp/DemoShell.hpp"
#include "QuillfenApp/AutocompleteLoop/PanelPresenter.hpp"
#include "QuillfenApp/SettingsWindowHost/PreviewProject.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/SettingsWindow/SettingsWindow.hpp"
#include "QuillfenApp/TerminalPaneModel/TerminalFontsModel.hpp"
#include "QuillfenApp/tests/TrayHost.hpp"
#include "QuillfenCaret/TerminalDevice.hpp"
#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "QuillfenLook/TerminalLook.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenShellScripts/TabTitleStore.hpp"
#include "QuillfenUI/PopupModel.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "QuillfenUI/Qt/PopupWindowController.hpp"
#include "QuillfenUI/Qt/WindowSurface.hpp"
#include "ViewTesting.hpp"
#include "X11Session.hpp"
#include "QuillfenApp/tests/AccessibleTree.hpp"
#include "QuillfenCaret/AtSpiAccessibility.hpp"
#include "platform/Desktop/Notifications.hpp"
#include "platform/Posix.hpp"
#include "session-hub/ChannelDirectory.hpp"
#include "shell-protocol/Frame.hpp"
#include "testing/DbusSession.hpp"
#include "testing/IBusDaemon.hpp"
#include "quillfen_input/InputMethodIdentity.hpp"
#include "quillfen_input/InputSources.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <iostream>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <thread>
#include <utility>

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using ui::viewtest::X11Session;
using ui::viewtest::trimmed;
using ui::viewtest::WindowInfo;
using ui::viewtest::windowInfo;

bool pumpUntil(const std::function<bool()>& condition) {
    return qtest::waitUntil([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

std::vector<std::string> names(const std::vector<completion::Suggestion>& suggestions) {
    std::vector<std::string> out;
    for (const auto& s : suggestions) {
        out.push_back(s.displayName);
    }
    return out;
}

// Types text into a window key by key.
void typeText(QWindow* window, const QString& text) {
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

TEST(AppStatus, NotifiesOnlyOnChange) {
    AppStatus status;
    int shells = 0, coverage = 0, problem = 0;
    status.shellsChanged.connect([&] { ++shells; });
    status.coverageChanged.connect([&] { ++coverage; });
    status.problemChanged.connect([&] { ++problem; });
    status.setShells(1);
    status.setShells(1);
    status.setCoverage(completion::CommandCoverage{3, 5});
    status.setCoverage(completion::CommandCoverage{3, 5});
    status.setCoverage(completion::CommandCoverage{4, 5});
    status.setProblem(std::nullopt);
    status.setProblem(std::string(AppStatus::runningProblem));
    status.setProblem(std::string(AppStatus::runningProblem));
    EXPECT_EQ(shells, 1);
    EXPECT_EQ(coverage, 2);
    EXPECT_EQ(problem, 1);
}

// The terminal in front, with windows that can hold a lookup until released.
class FakeDesktop : public caret::WindowList {
public:
    std::optional<Front> front;
    std::vector<Window> list;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool holding = false;
    mutable int lookups = 0;

    std::vector<Window> windows(std::int32_t pid) const override {
        std::unique_lock lock(mutex);
        ++lookups;
        changed.notify_all();
        changed.wait(lock, [&] { return !holding; });
        return front && pid == front->pid ? list : std::vector<Window>{};
    }
    std::optional<Front> frontmost() const override {
        std::lock_guard lock(mutex);
        ++fronts;
        return front;
    }
    mutable int fronts = 0;
    // How often each was asked so far.
    std::pair<int, int> asked() const {
        std::lock_guard lock(mutex);
        return {lookups, fronts};
    }
    void hold(bool on) {
        {
            std::lock_guard lock(mutex);
            holding = on;
        }
        changed.notify_all();
    }
    bool waitLookups(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return lookups >= count; });
    }
};

// A watch that reports only what the test tells the presenter; its descriptor never fires.
class FakeWatch final : public caret::WindowWatch {
public:
    FakeWatch() { EXPECT_EQ(::pipe(pipe_.data()), 0); }
    ~FakeWatch() override {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    std::uint32_t followActive() override {
        ++follows;
        following = true;
        return 1;
    }
    void stop() override { following = false; }
    std::uint32_t followed() const override { return following ? 1 : 0; }
    int fd() const override { return pipe_[0]; }
    void dispatch() override {}

    int follows = 0;
    bool following = false;

private:
    std::array<int, 2> pipe_{-1, -1};
};

// An accessibility service that answers a terminal's caret only from its nth question,
// as one does that misses the deadline on a busy desktop.
class LateAccessibility final : public caret::Accessibility {
public:
    class Element final : public caret::AXElement {
    public:
        caret::AXElementRef focused;
        std::optional<caret::AXValue> attribute(std::string_view name) override {
            if (name == "AXFocusedUIElement" && focused) {
                return focused;
            }
            if (name == "AXSelectedTextRange") {
                return caret::TextRange{5, 0};
            }
            return std::nullopt;
        }
        std::optional<caret::AXValue> attribute(std::string_view name, const caret::TextRange& range) override {
            if (name == "AXBoundsForRange" && range.location == 5) {
                return caret::Rect{130, 140, 6, 13};
            }
            return std::nullopt;
        }
        bool set(std::string_view, bool) override { return false; }
    };
    // The question the caret is answered from; never when 0.
    int answersFrom = 0;
    std::atomic<int> asked = 0;

    bool isTrusted() override { return true; }
    caret::AXElementRef application(std::int32_t) override {
        const int question = ++asked;
        if (answersFrom == 0 || question < answersFrom) {
            return nullptr;
        }
        auto app = std::make_shared<Element>();
        app->focused = std::make_shared<Element>();
        return app;
    }
};

// A terminal that draws a key a few questions after the shell told of it: until then it
// gives the caret of the cell it drew last, cells of 6 pixels from x 88.
class DrawingAccessibility final : public caret::Accessibility {
public:
    class Element final : public caret::AXElement {
    public:
        DrawingAccessibility* owner = nullptr;
        caret::AXElementRef focused;
        std::optional<caret::AXValue> attribute(std::string_view name) override {
            if (name == "AXFocusedUIElement" && focused) {
                return focused;
            }
            if (name == "AXSelectedTextRange") {
                return caret::TextRange{owner->shownColumn(), 0};
            }
            return std::nullopt;
        }
        std::optional<caret::AXValue> attribute(std::string_view name, const caret::TextRange& range) override {
            if (name == "AXBoundsForRange") {
                return caret::Rect{88.0 + 6.0 * static_cast<double>(range.location), 140, 6, 13};
            }
            return std::nullopt;
        }
        bool set(std::string_view, bool) override { return false; }
    };
    // The column the terminal has drawn, and the one the shell has moved to: drawn once
    // the caret has been asked for drawnAfter times since.
    std::atomic<int> drawn = 7;
    std::atomic<int> typed = 7;
    int drawnAfter = 0;
    std::atomic<int> asked = 0;
    std::atomic<int> sinceTyped = 0;

    void type(int column) {
        typed = column;
        sinceTyped = 0;
    }
    std::int64_t shownColumn() {
        if (drawn != typed && ++sinceTyped > drawnAfter) {
            drawn = typed.load();
        }
        return drawn;
    }
    bool isTrusted() override { return true; }
    caret::AXElementRef application(std::int32_t) override {
        ++asked;
        auto app = std::make_shared<Element>();
        auto focused = std::make_shared<Element>();
        focused->owner = this;
        app->focused = focused;
        return app;
    }
};

class PanelPresenterTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    platform::Defaults defaults{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"};
    ui::PopupSettings settings{defaults};
    // No fade-in: a panel destroyed mid-animation makes Qt warn.
    ui::PopupWindowController window{settings, [] {}, [] {
        ui::PopupWindowEnvironment environment;
        environment.reducesMotion = [] { return true; };
        return environment;
    }()};
    FakeDesktop desktop;
    // The shells' terminal device: 80 x 24 cells of 6 x 13 pixels.
    caret::TerminalDevice::Size device{.lines = 24, .columns = 80, .width = 480, .height = 312};
    std::atomic<int> deviceAsked = 0;
    // Followed by the presenter only where a test asks for it.
    FakeWatch watch;
    std::unique_ptr<PanelPresenter> presenter;

    void SetUp() override {
        desktop.front = front(4242);
        desktop.list = {{.bounds = {100, 100, 484, 316}, .layer = 0}};
        makePresenter(nullptr);
    }
    void makePresenter(caret::WindowWatch* followedBy, caret::Accessibility* accessibility = nullptr) {
        caret::CaretDesktop caretDesktop;
        caretDesktop.accessibility = accessibility;
        caretDesktop.displayScale = [](const ui::Rect&) { return 1.0; };
        presenter = std::make_unique<PanelPresenter>(
            window, caretDesktop,
            PanelPresenter::Desktop{.windows = &desktop,
                                    .firstScreenMaxY = [] { return std::optional<double>(800); },
                                    .watch = followedBy,
                                    .terminalSize = [this](std::int32_t) {
                                        ++deviceAsked;
                                        return std::optional(device);
                                    },
                                    .reached = [this](std::optional<Unreached> unreached) {
                                        reached.push_back(std::move(unreached));
                                    }});
    }
    // What the presenter told of the terminals it could not reach, in order.
    std::vector<std::optional<Unreached>> reached;

    static caret::WindowList::Front front(std::int32_t pid, std::optional<std::string> bundleID = std::nullopt) {
        caret::WindowList::Front f;
        f.pid = pid;
        f.bundleID = std::move(bundleID);
        return f;
    }
    autocomplete::PopupContent content(std::string name, bool withGrid = true) {
        completion::Suggestion suggestion;
        suggestion.id = 1;
        suggestion.displayName = std::move(name);
        autocomplete::PopupContent c;
        c.pid = 77;
        c.suggestions = {suggestion};
        if (withGrid) {
            c.cursor = protocol::GridCursor{
                .row = 3, .column = 7, .size = {.lines = 24, .columns = 80, .cellWidth = 6, .cellHeight = 13, .areaWidth = 480, .areaHeight = 312}};
        }
        return c;
    }

    // Waits until every lookup handed to the locator so far has been answered on the
    // main thread: a later one queued behind them has come back.
    void drain() {
        bool answered = false;
        caret::CaretLocator::Request request;
        request.strategy = {caret::CaretStrategy::Unsupported{}};
        presenter->locator().locate(request, [&](auto) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { answered = true; }, Qt::QueuedConnection);
        });
        ASSERT_TRUE(pumpUntil([&] { return answered; }));
    }
};

TEST_F(PanelPresenterTest, OnlyTheLatestShowIsApplied) {
    std::vector<std::pair<int, bool>> placed;
    desktop.hold(true);
    presenter->show(content("first"), [&](bool ok) { placed.push_back({1, ok}); });
    ASSERT_TRUE(desktop.waitLookups(1));
    presenter->show(content("second"), [&](bool ok) { placed.push_back({2, ok}); });
    desktop.hold(false);
    ASSERT_TRUE(pumpUntil([&] { return !placed.empty(); }));
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_EQ(placed, (std::vector<std::pair<int, bool>>{{2, true}}));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(names(window.model().suggestions()), std::vector<std::string>{"second"});
}

TEST_F(PanelPresenterTest, AHideOvertakesAWaitingShow) {
    bool called = false;
    desktop.hold(true);
    presenter->show(content("first"), [&](bool) { called = true; });
    ASSERT_TRUE(desktop.waitLookups(1));
    presenter->hide();
    desktop.hold(false);
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_FALSE(called);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(PanelPresenterTest, FailuresHideAtOnceOrAfterTheLookup) {
    struct Case {
        const char* name;
        std::optional<caret::WindowList::Front> front;
        bool withGrid;
        bool atOnce;
    };
    const std::vector<Case> cases{
        {"nothing in front", std::nullopt, true, true},
        {"unsupported terminal", front(4242, "dev.warp.Warp-Stable"), true, true},
        // Needs accessibility, which this desktop does not give.
        {"accessibility terminal", front(4242, "org.gnome.Terminal"), true, true},
        {"no grid report", front(4242), false, false},
    };
    for (const auto& c : cases) {
        desktop.front = c.front;
        std::optional<bool> result;
        presenter->show(content("x", c.withGrid), [&](bool ok) { result = ok; });
        EXPECT_EQ(result.has_value(), c.atOnce) << c.name;
        ASSERT_NO_FATAL_FAILURE(drain());
        EXPECT_EQ(result, false) << c.name;
        EXPECT_FALSE(window.isVisible()) << c.name;
    }
}

// A caret that accessibility gives late is asked for again a few times, while no later
// show or hide came; one that never comes hides the popup after the last try. A popup
// placed is asked for once more as the keys pause.
TEST_F(PanelPresenterTest, ACaretAccessibilityGivesLateIsAskedForAgain) {
    struct Case {
        const char* name;
        int answersFrom;
        bool hideMeanwhile;
        std::optional<bool> placed;
        int asked;
    };
    const std::vector<Case> cases{
        {"on the third question", 3, false, true, 4},
        {"never", 0, false, false, 4},
        {"a hide came meanwhile", 3, true, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LateAccessibility accessibility;
        accessibility.answersFrom = c.answersFrom;
        presenter.reset();
        makePresenter(nullptr, &accessibility);
        desktop.front = front(4242, "org.gnome.Terminal");
        std::optional<bool> placed;
        presenter->show(content("late"), [&](bool ok) { placed = ok; });
        if (c.hideMeanwhile) {
            ASSERT_TRUE(pumpUntil([&] { return accessibility.asked >= 1; }));
            presenter->hide();
            // Every try would have come within this time.
            EXPECT_FALSE(QTest::qWaitFor([&] { return accessibility.asked > 1 || placed.has_value(); }, 1500));
        } else {
            ASSERT_TRUE(pumpUntil([&] { return placed.has_value() && (placed == false || accessibility.asked == c.asked); }));
        }
        ASSERT_NO_FATAL_FAILURE(drain());
        EXPECT_EQ(placed, c.placed);
        EXPECT_EQ(accessibility.asked, c.asked);
        EXPECT_EQ(window.isVisible(), c.placed.value_or(false));
        presenter->hide();
    }
}

// The shell tells of a key before the terminal has drawn it: once the keys pause, the
// caret is asked for once more, and the popup moves where the key put it.
TEST_F(PanelPresenterTest, ThePopupMovesToTheCaretTheTerminalDrawsAfterTheKey) {
    struct Case {
        const char* name;
        int drawnAfter;
        int column;
    };
    const std::vector<Case> cases{
        {"drawn at once", 0, 8},
        {"drawn after the first question", 1, 8},
        {"never drawn", 1000, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingAccessibility accessibility;
        presenter.reset();
        makePresenter(nullptr, &accessibility);
        desktop.front = front(4242, "org.gnome.Terminal");
        std::optional<bool> placed;
        presenter->show(content("first"), [&](bool ok) { placed = ok; });
        // Placed, and asked once more.
        ASSERT_TRUE(pumpUntil([&] { return accessibility.asked == 2; }));
        ASSERT_NO_FATAL_FAILURE(drain());
        ASSERT_EQ(placed, true);
        // Below the caret cell, at 140 and 13 high.
        ASSERT_TRUE(pumpUntil([&] { return window.isVisible() && window.panel().geometry().y() == 140 + 13 + 2; }));
        const int firstX = window.panel().x();

        accessibility.drawnAfter = c.drawnAfter;
        accessibility.asked = 0;
        accessibility.type(8);
        auto next = content("second");
        next.cursor->column = 8;
        placed.reset();
        presenter->show(next, [&](bool ok) { placed = ok; });
        ASSERT_TRUE(pumpUntil([&] { return accessibility.asked == 2; }));
        ASSERT_NO_FATAL_FAILURE(drain());
        EXPECT_EQ(placed, true);
        EXPECT_TRUE(pumpUntil([&] { return window.panel().x() - firstX == 6 * (c.column - 7); }))
            << window.panel().x() - firstX;
        EXPECT_TRUE(window.isVisible());
        presenter->hide();
    }
}

// Where the popup cannot open, the presenter says in which terminal and why; a popup shown
// takes that back. A miss of a terminal that has its grid says nothing lasting.
TEST_F(PanelPresenterTest, TellsWhichTerminalItCannotReach) {
    using Why = Unreached::Why;
    const auto withClass = [](std::string windowClass, std::string executable) {
        auto f = front(4242);
        f.windowClass = std::move(windowClass);
        f.executable = std::move(executable);
        return f;
    };
    struct Case {
        const char* name;
        caret::WindowList::Front front;
        // The window of the terminal: the grid fits it or not.
        bool fits;
        std::optional<Unreached> told;
    };
    const std::vector<Case> cases{
        {"unsupported", front(4242, "dev.warp.Warp-Stable"), true, Unreached{"Warp", Why::unsupported}},
        {"accessibility off", front(4242, "org.gnome.Terminal"), true, Unreached{"GNOME Terminal", Why::accessibility}},
        {"input method off", front(4242, "org.kde.konsole"), true, Unreached{"Konsole", Why::inputMethod}},
        {"unknown, not found", withClass("Foot", "foot"), false, Unreached{"Foot", Why::unknown}},
        {"unknown, by its program", withClass("", "foot"), false, Unreached{"foot", Why::unknown}},
        {"unknown but placed", withClass("Foot", "foot"), true, std::nullopt},
        {"known grid, placed", front(4242, "xterm"), true, std::nullopt},
    };
    for (const auto& c : cases) {
        presenter->hide(); // nothing kept of the terminal before
        desktop.front = c.front;
        desktop.list = {{.bounds = {100, 100, c.fits ? 484.0 : 900.0, 316}, .layer = 0}};
        reached.clear();
        std::optional<bool> result;
        presenter->show(content("checkout"), [&](bool ok) { result = ok; });
        ASSERT_TRUE(pumpUntil([&] { return result.has_value(); })) << c.name;
        EXPECT_EQ(*result, !c.told.has_value()) << c.name;
        ASSERT_EQ(reached.size(), 1u) << c.name;
        EXPECT_EQ(reached.front(), c.told) << c.name;
    }
    // A grid that does not fit a terminal the table knows tells nothing.
    presenter->hide();
    desktop.front = front(4242, "xterm");
    desktop.list = {{.bounds = {100, 100, 900, 316}, .layer = 0}};
    reached.clear();
    std::optional<bool> result;
    presenter->show(content("checkout"), [&](bool ok) { result = ok; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, false);
    EXPECT_TRUE(reached.empty());
}

TEST_F(PanelPresenterTest, ShowsBelowTheCaretCell) {
    std::optional<bool> result;
    presenter->show(content("checkout"), [&](bool ok) { result = ok; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, true);
    const auto id = std::to_string(window.panel().winId());
    // Cell (3, 7) of xterm's centered grid: x 100 + 2 + 42, bottom 100 + 2 + 39 + 13.
    ASSERT_TRUE(pumpUntil([&] {
        const auto geometry = window.panel().geometry();
        return window.isVisible() && geometry.y() == 100 + 2 + 39 + 13 + 2;
    }));
    EXPECT_EQ(PanelPresenter::appKitRect({100, 50, 8, 16}, 900), (ui::Rect{100, 834, 8, 16}));
    EXPECT_EQ(PanelPresenter::appKitRect({100, 50, 8, 16}, std::nullopt), (ui::Rect{100, 50, 8, 16}));
}

// The terminal's window goes to the back, comes back, moves and is resized: the popup
// goes, comes back at the caret's new place, follows, and waits for the next edit.
TEST_F(PanelPresenterTest, FollowsTheWindowOfItsTerminal) {
    using Change = caret::WindowWatch::Change;
    std::optional<bool> result;
    presenter->show(content("checkout"), [&](bool ok) { result = ok; });
    const auto atTop = [&](int top) {
        return pumpUntil([&] { return window.isVisible() && window.panel().geometry().y() == top + 2 + 39 + 13 + 2; });
    };
    ASSERT_TRUE(atTop(100));
    EXPECT_EQ(result, true);

    const auto id = std::to_string(window.panel().winId());
    // Taken off the screen, as the X server sees it, before anything comes back.
    const auto unmapped = [&] { return pumpUntil([&] { return !window.isVisible() && !windowInfo(id).viewable; }); };
    presenter->terminalChanged(Change::deactivated);
    EXPECT_TRUE(unmapped());
    presenter->terminalChanged(Change::moved);
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_FALSE(window.isVisible()) << "a window in the back is not followed";
    desktop.list = {{.bounds = {160, 220, 484, 316}, .layer = 0}};
    presenter->terminalChanged(Change::activated);
    EXPECT_TRUE(atTop(220)) << window.isVisible() << " at " << window.panel().geometry().x() << "," << window.panel().geometry().y();
    EXPECT_EQ(names(window.model().suggestions()), std::vector<std::string>{"checkout"});

    desktop.list = {{.bounds = {100, 100, 484, 316}, .layer = 0}};
    presenter->terminalChanged(Change::moved);
    EXPECT_TRUE(atTop(100));

    // 20 columns and 6 lines more: the shell's report of 80 x 24 no longer fits the window.
    desktop.list = {{.bounds = {100, 100, 604, 394}, .layer = 0}};
    device = {.lines = 30, .columns = 100, .width = 600, .height = 390};
    ASSERT_EQ(result, true);
    presenter->terminalChanged(Change::resized);
    EXPECT_TRUE(unmapped());
    // Gone without a hide asked for: told, so the shell keeps Tab and Return.
    EXPECT_EQ(result, false);
    presenter->terminalChanged(Change::activated);
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_FALSE(window.isVisible()) << "after a resize only the next edit shows it";
    presenter->show(content("cherry"), [](bool) {});
    EXPECT_TRUE(atTop(100)) << "placed on the terminal's new grid";
    EXPECT_EQ(names(window.model().suggestions()), std::vector<std::string>{"cherry"});

    presenter->hide();
    presenter->terminalChanged(Change::deactivated);
    presenter->terminalChanged(Change::activated);
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_FALSE(window.isVisible()) << "a hidden popup stays hidden";
}

// Keystrokes while the popup shows: each is placed at the cell of the shell's newest grid
// report, and the desktop is not asked again until its terminal's window changes.
TEST_F(PanelPresenterTest, KeystrokesOfAShownPopupAskTheDesktopNothing) {
    using Change = caret::WindowWatch::Change;
    // Without the text area in pixels, as xterm reports: the device gives them.
    auto typed = content("checkout");
    typed.cursor->size.areaWidth = typed.cursor->size.areaHeight = 0;
    const auto below = [&](int top, int row) {
        return pumpUntil([&] { return window.isVisible() && window.panel().geometry().y() == top + 2 + row * 13 + 13 + 2; });
    };
    presenter->show(typed, [](bool) {});
    ASSERT_TRUE(below(100, 3));
    const auto asked = desktop.asked();
    const int devices = deviceAsked;
    EXPECT_GT(asked.first, 0);

    // After Ctrl-L the shell reports its caret on another row: the popup goes there.
    for (const int row : {0, 1, 5}) {
        typed.cursor->row = row;
        typed.suggestions.front().displayName = "row " + std::to_string(row);
        presenter->show(typed, [](bool) {});
        EXPECT_TRUE(below(100, row)) << row << ": at " << window.panel().geometry().y();
    }
    EXPECT_EQ(desktop.asked(), asked) << "windows and the application in front asked again";
    EXPECT_EQ(deviceAsked, devices) << "the terminal device asked again";

    // The window moved: asked afresh, placed at its new place.
    desktop.list = {{.bounds = {160, 220, 484, 316}, .layer = 0}};
    presenter->terminalChanged(Change::moved);
    EXPECT_TRUE(below(220, 5));
    EXPECT_GT(desktop.asked().first, asked.first);
    // Another shell's popup is placed on what its own terminal says.
    const auto before = desktop.asked();
    auto other = typed;
    other.pid = 78;
    presenter->show(other, [](bool) {});
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_GT(desktop.asked().second, before.second);
}

// Keystrokes that hide the popup and show it again, as typing past every match and back
// does: while its window is followed, the desktop is not asked again.
TEST_F(PanelPresenterTest, KeystrokesAfterAHideAskTheDesktopNothing) {
    using Change = caret::WindowWatch::Change;
    makePresenter(&watch);
    const auto atTop = [&](int top) {
        return pumpUntil([&] { return window.isVisible() && window.panel().geometry().y() == top + 2 + 39 + 13 + 2; });
    };
    presenter->show(content("checkout"), [](bool) {});
    ASSERT_TRUE(atTop(100));
    const auto asked = desktop.asked();
    ASSERT_EQ(watch.follows, 1);

    for (const char* name : {"cherry", "commit"}) {
        presenter->hide();
        EXPECT_TRUE(pumpUntil([&] { return !window.isVisible(); }));
        presenter->show(content(name), [](bool) {});
        EXPECT_TRUE(atTop(100)) << name;
        EXPECT_EQ(names(window.model().suggestions()), std::vector<std::string>{name});
    }
    EXPECT_EQ(desktop.asked(), asked) << "windows and the application in front asked again";
    EXPECT_EQ(watch.follows, 1) << "the active window looked up again";
    EXPECT_TRUE(watch.following);

    // Moved while hidden: the next show asks where the window is now.
    presenter->hide();
    desktop.list = {{.bounds = {160, 220, 484, 316}, .layer = 0}};
    presenter->terminalChanged(Change::moved);
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_FALSE(window.isVisible()) << "a hidden popup stays hidden";
    presenter->show(content("checkout"), [](bool) {});
    EXPECT_TRUE(atTop(220));

    // Another window in front while hidden: the window is no longer followed.
    presenter->hide();
    presenter->terminalChanged(Change::deactivated);
    EXPECT_FALSE(watch.following);
    presenter->show(content("checkout"), [](bool) {});
    EXPECT_TRUE(atTop(220));
    EXPECT_EQ(watch.follows, 2);

    // Another window in front while it shows, then hidden for good: a window in the back
    // is not followed.
    presenter->terminalChanged(Change::deactivated);
    EXPECT_TRUE(watch.following) << "a shown popup waits for its window to come back";
    presenter->hide();
    EXPECT_FALSE(watch.following);
}

// A keystroke in a window whose place is known is placed before show returns: no trip
// through the locator's queue. After the window moved its place is asked again.
TEST_F(PanelPresenterTest, AKeystrokeInAKnownWindowIsPlacedAtOnce) {
    using Change = caret::WindowWatch::Change;
    std::optional<bool> result;
    presenter->show(content("checkout"), [&](bool ok) { result = ok; });
    EXPECT_FALSE(result.has_value()) << "the first one is looked up";
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));

    for (const char* name : {"cherry", "commit"}) {
        result.reset();
        auto typed = content(name);
        typed.cursor->column += 1;
        presenter->show(typed, [&](bool ok) { result = ok; });
        EXPECT_EQ(result, true) << name;
        EXPECT_EQ(names(window.model().suggestions()), std::vector<std::string>{name});
    }
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_EQ(window.panel().geometry().y(), 100 + 2 + 39 + 13 + 2);

    // The window moved: asked again, and placed at its new place.
    const auto asked = desktop.asked();
    desktop.list = {{.bounds = {160, 220, 484, 316}, .layer = 0}};
    presenter->terminalChanged(Change::moved);
    EXPECT_TRUE(pumpUntil([&] { return window.panel().geometry().y() == 220 + 2 + 39 + 13 + 2; }));
    EXPECT_GT(desktop.asked().first, asked.first);
}

// The terminal's font grew and its window kept its size: the shell reports a grid of fewer,
// larger cells, and the device, which holds the pixels, is asked again.
TEST_F(PanelPresenterTest, AGridOfOtherCellsIsPlacedOnTheDevicesPixels) {
    auto typed = content("checkout");
    typed.cursor->size.areaWidth = typed.cursor->size.areaHeight = 0;
    presenter->show(typed, [](bool) {});
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible() && window.panel().geometry().y() == 100 + 2 + 3 * 13 + 13 + 2; }));
    const int asked = deviceAsked;

    device = {.lines = 12, .columns = 40, .width = 480, .height = 312};
    typed.cursor->size = {.lines = 12, .columns = 40, .cellWidth = 12, .cellHeight = 26};
    presenter->show(typed, [](bool) {});
    EXPECT_TRUE(pumpUntil([&] { return window.panel().geometry().y() == 100 + 2 + 3 * 26 + 26 + 2; }))
        << "at " << window.panel().geometry().y();
    EXPECT_EQ(deviceAsked, asked + 1);
}

TEST(PanelPresenterGrid, AResizedTerminalsGridComesFromItsDevice) {
    using Size = caret::TerminalDevice::Size;
    const protocol::GridSize reported{.lines = 24, .columns = 80, .cellWidth = 6, .cellHeight = 13, .areaWidth = 480, .areaHeight = 312};
    struct Case {
        const char* name;
        std::optional<Size> device;
        protocol::GridSize grid;
    };
    const Case cases[] = {
        {"no device", std::nullopt, reported},
        {"the same cells", Size{.lines = 24, .columns = 80, .width = 480, .height = 312}, reported},
        {"grown, with pixels", Size{.lines = 30, .columns = 100, .width = 700, .height = 420},
         {.lines = 30, .columns = 100, .cellWidth = 7, .cellHeight = 14, .areaWidth = 700, .areaHeight = 420}},
        {"shrunk, without pixels", Size{.lines = 10, .columns = 40},
         {.lines = 10, .columns = 40, .cellWidth = 6, .cellHeight = 13, .areaWidth = 240, .areaHeight = 130}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PanelPresenter::currentGrid(reported, c.device), c.grid) << c.name;
    }
}

class DemoTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    platform::Defaults defaults{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"};
    ui::PopupSettings settings{defaults};
    std::unique_ptr<DemoShell> demo;

    void SetUp() override {
        auto engine = std::make_shared<completion::CompletionEngine>(
            std::make_shared<completion::SpecStore>(fs::path(QUILLFEN_SOURCE_DIR) / "quillfen/tests/fixtures/specs"), nullptr,
            200, home.paths());
        demo = std::make_unique<DemoShell>(engine, home.paths(), settings, [] {});
        ASSERT_TRUE(pumpUntil([&] { return demo->window()->isActive() && demo->field()->hasActiveFocus(); }));
    }
    QString text() const { return demo->field()->property("text").toString(); }
};

TEST_F(DemoTest, CompletesAcceptsAndCloses) {
    typeText(demo->window(), "git ch");
    ASSERT_TRUE(pumpUntil([&] { return demo->popup().isVisible() && contains(names(demo->popup().model().suggestions()), "checkout"); }));
    EXPECT_EQ(demo->seq(), 6u);
    EXPECT_TRUE(demo->routing().visible);
    QTest::keyClick(demo->window(), Qt::Key_Tab);
    ASSERT_TRUE(pumpUntil([&] { return text() == "git checkout"; })) << text().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return !demo->popup().isVisible(); }));
    EXPECT_TRUE(demo->transcript().empty());

    // Esc closes a popup; with none, Tab inserts nothing.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(demo->window(), Qt::Key_Backspace);
    }
    ASSERT_TRUE(pumpUntil([&] { return demo->popup().isVisible(); })) << text().toStdString();
    EXPECT_EQ(text(), "git c");
    QTest::keyClick(demo->window(), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !demo->popup().isVisible() && !demo->routing().visible; }));
    QTest::keyClick(demo->window(), Qt::Key_Tab);
    EXPECT_EQ(text(), "git c");

    QSignalSpy finished(demo.get(), &DemoShell::finished);
    demo->window()->close();
    EXPECT_TRUE(pumpUntil([&] { return finished.count() == 1; }));
}

TEST_F(DemoTest, TheTranscriptKeepsTwelveLines) {
    for (int i = 1; i <= 13; ++i) {
        typeText(demo->window(), QString("echo %1").arg(i));
        QTest::keyClick(demo->window(), Qt::Key_Return);
        ASSERT_TRUE(pumpUntil([&] { return text().isEmpty(); }));
    }
    ASSERT_EQ(demo->transcript().size(), DemoShell::maxLines);
    EXPECT_EQ(demo->transcript().front(), "~ $ echo 2");
    EXPECT_EQ(demo->transcript().back(), "~ $ echo 13");
}

// The app program from the bundle, with a home of its own on the test's X server.
class AppProgram : public ::testing::Test {
protected:
    qtest::TempHome home;

    // Past the first launch: the settings window it opens would take the focus from the
    // terminals these tests type into (its own tests start from a fresh home).
    AppProgram() {
        platform::Defaults{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"}.set(
            "settingsShownOnce", true);
    }

    qtest::Process::Options options(std::vector<std::string> extra = {}) {
        qtest::Process::Options o;
        o.argv = {std::string(QUILLFEN_BIN_DIR) + "/Quillfen"};
        o.argv.insert(o.argv.end(), extra.begin(), extra.end());
        // The renderer the app picks for this X server, as a user would run it.
        o.environment = {{"DISPLAY", X11Session::current().display()}, {"QT_QPA_PLATFORM", "xcb"}};
        return o;
    }
    fs::path lockPath() const { return home.runtime() / "quillfen" / "hub.lock"; }
    // Whether the app has a shell's pipe open: its hub attached the shell.
    static bool readsPipeOf(pid_t app, const std::string& shellPid) {
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(app) / "fd", ec)) {
            if (fs::read_symlink(fd.path(), ec).filename().string().starts_with(shellPid + ".")) {
                return true;
            }
        }
        return false;
    }

    // Whether a process holds the hub lock, from the kernel's list of locks: looking
    // must not take the lock.
    bool holdsLock(pid_t pid) const {
        struct stat st {};
        if (::stat(lockPath().c_str(), &st) != 0) {
            return false;
        }
        std::ifstream locks("/proc/locks");
        const std::string inode = ":" + std::to_string(st.st_ino) + " ";
        for (std::string line; std::getline(locks, line);) {
            if (line.find("FLOCK") != std::string::npos && line.find(" " + std::to_string(pid) + " ") != std::string::npos &&
                line.find(inode) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // A process the app's hub takes for a shell: its pipes in the channel directory.
    struct PipeShell {
        std::unique_ptr<qtest::Process> process;
        platform::UniqueFd up;
        platform::UniqueFd down;
    };
    PipeShell pipeShell() const {
        qtest::Process::Options sleeper;
        sleeper.argv = {"/bin/sleep", "300"};
        PipeShell shell{std::make_unique<qtest::Process>(sleeper), {}, {}};
        const hub::ChannelDirectory directory(home.paths());
        const auto pid = static_cast<std::int32_t>(shell.process->pid());
        for (auto direction : {hub::ChannelDirectory::Direction::up, hub::ChannelDirectory::Direction::down}) {
            const auto path = directory.pipePath(pid, direction);
            if (::mkfifo(path.c_str(), 0600) != 0) {
                throw std::runtime_error("mkfifo " + path);
            }
            (direction == hub::ChannelDirectory::Direction::up ? shell.up : shell.down) =
                platform::UniqueFd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        }
        return shell;
    }
};

std::string xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return trimmed(X11Session::current().run(args));
}

// The colours of a window's area in a screenshot of the whole screen.
size_t coloursIn(const QImage& shot, const WindowInfo& area) {
    std::set<QRgb> colours;
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, shot.height()); ++y) {
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, shot.width()); ++x) {
            colours.insert(shot.pixel(x, y));
        }
    }
    return colours.size();
}

QImage screenshot(const std::string& artefact) {
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    fs::create_directories(QUILLFEN_ARTEFACTS);
    EXPECT_TRUE(shot.save(QString::fromStdString((fs::path(QUILLFEN_ARTEFACTS) / artefact).string()), "PNG"));
    return shot;
}

// The whole road: a terminal running zsh with the integration, the app from the bundle
// with the renderer it picks, and keys typed as a person would.
class AppProgramTest : public AppProgram {
protected:
    std::unique_ptr<qtest::Process> program;
    std::unique_ptr<qtest::Process> terminal;
    std::unique_ptr<qtest::Process> terminalLauncher;
    // What the launcher needs before it can ask: a server's name on the bus.
    std::function<bool()> launcherWaitsFor;
    std::string terminalId;
    std::string shellPid;

    // The integration in zsh's start-up file and the app running.
    void startProgram() {
        if (program) {
            return;
        }
        const auto tool = std::string(QUILLFEN_BIN_DIR) + "/quillfen";
        qtest::writeFile(home.home() / ".zshrc", "PS1='READY> '\nKEYTIMEOUT=1\n");
        qtest::Process::Options install;
        install.argv = {tool, "install", "zsh"};
        qtest::Process installer(install);
        ASSERT_EQ(installer.finish().exitCode, 0);
        // After the integration: the test reads the line through its own key, learns the
        // shell's pid once it is at its prompt, and the commands it runs. The key is one
        // byte: with KEYTIMEOUT=1 a two-key sequence splits when the second key comes late
        // on a busy machine. The line's file is whole once a second file is there.
        std::ofstream(home.home() / ".zshrc", std::ios::app)
            << "_test_dump() { print -rn -- \"$BUFFER\" > ~/buffer.txt; : > ~/buffer.done }\nzle -N _test_dump\n"
               "bindkey '^T' _test_dump\n"
               "_test_ready() { print -rn -- $'\\e[H\\e[2J'; print -r -- $$ > ~/ready.txt }\nprecmd_functions+=(_test_ready)\n"
               "_test_ran() { print -r -- \"$1\" >> ~/ran.txt }\npreexec_functions+=(_test_ran)\n";
        program = std::make_unique<qtest::Process>(options());
        ASSERT_TRUE(qtest::waitUntil([&] { return holdsLock(program->pid()); }));
    }

    void TearDown() override {
        if (program) {
            program->signal(SIGTERM);
            const auto outcome = program->finish();
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
            if (HasFailure()) {
                // What the app said of the failed steps.
                std::cerr << "--- the app's output\n" << outcome.out << outcome.err << "--- its log\n"
                          << qtest::readFile(home.paths().directory("XDG_STATE_HOME", ".local/state") / "quillfen/Quillfen.log") << "---\n";
            }
        }
    }

    // Starts the terminal with zsh, brings it to the front and waits until the app reads
    // the shell's pipe and a prompt that the app heard is on the first row.
    // `launcher`, when given, is what asks the started terminal (a server) for its window.
    void open(std::vector<std::string> argv, const qtest::EnvironmentChanges& environment = {},
              std::vector<std::string> launcher = {}) {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        if (HasFatalFailure()) {
            return;
        }
        qtest::Process::Options o;
        o.argv = std::move(argv);
        o.environment = {{"DISPLAY", X11Session::current().display()}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
        o.environment.insert(environment.begin(), environment.end());
        terminal = std::make_unique<qtest::Process>(o);
        if (!launcher.empty()) {
            if (launcherWaitsFor) {
                ASSERT_TRUE(qtest::waitUntil(launcherWaitsFor)) << "the terminal's server did not start";
            }
            o.argv = std::move(launcher);
            terminalLauncher = std::make_unique<qtest::Process>(o);
        }
        ASSERT_TRUE(qtest::waitUntil([&] {
            terminalId = xdotool({"search", "--onlyvisible", "--pid", std::to_string(terminal->pid())});
            return !terminalId.empty();
        }));
        terminalId = terminalId.substr(0, terminalId.find('\n'));
        xdotool({"windowactivate", terminalId});
        ASSERT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == terminalId; }));
        ASSERT_TRUE(qtest::waitUntil([&] {
            std::ifstream in(home.home() / "ready.txt");
            return std::getline(in, shellPid) && !shellPid.empty();
        }));
        ASSERT_TRUE(qtest::waitUntil([&] { return readsPipeOf(program->pid(), shellPid); }));
        ASSERT_TRUE(newPrompt());
        // The line editor takes keys again once the prompt's grid exchange is over.
        ASSERT_EQ(line(), "");
    }

    // The terminal's character grid: its top-left corner on the screen and its cells.
    struct Grid {
        int x = 0;
        int y = 0;
        int cellWidth = 0;
        int cellHeight = 0;
    };
    // An 80 × 24 xterm of "fixed" cells running zsh, placed as the geometry's offset says;
    // its grid lies inside a 2-pixel border.
    Grid openXterm(const std::string& offset) {
        open({"/usr/bin/xterm", "-geometry", "80x24" + offset, "-fn", "fixed", "-e", "/usr/bin/zsh", "-i"});
        if (HasFatalFailure()) {
            return {};
        }
        const WindowInfo area = windowInfo(terminalId);
        return {area.x + 2, area.y + 2, (area.width - 4) / 80, (area.height - 4) / 24};
    }

    // Return, and the next prompt; every prompt clears the screen, so it is on row 0.
    bool newPrompt() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            fs::remove(home.home() / "ready.txt");
            xdotool({"key", "Return"});
            if (qtest::waitUntil([&] { return fs::exists(home.home() / "ready.txt"); }, std::chrono::seconds(6))) {
                return true;
            }
        }
        return false;
    }

    std::string line() {
        fs::remove(home.home() / "buffer.txt");
        fs::remove(home.home() / "buffer.done");
        xdotool({"key", "ctrl+t"});
        // The widget writes the file only when it runs.
        if (!qtest::waitUntil([&] { return fs::exists(home.home() / "buffer.done"); })) {
            return "(no answer)";
        }
        return qtest::readFile(home.home() / "buffer.txt");
    }

    std::string panelId() {
        const auto found = xdotool({"search", "--onlyvisible", "--pid", std::to_string(program->pid())});
        return found.substr(0, found.find('\n'));
    }

    // The popup a line should show, drawn in this process: its rows as the engine lists
    // them from the bundle's specs, the first selected, in the style of the test's home.
    // `use` gets it once it is drawn, with its picture.
    void withReferencePopup(std::string_view text,
                            const std::function<void(ui::PopupWindowController&, const QImage&)>& use) {
        completion::CompletionEngine engine{
            std::make_shared<completion::SpecStore>(fs::path(QUILLFEN_BIN_DIR) / "../Resources/specs"), nullptr, 200,
            home.paths()};
        const auto completion = engine.complete({.left = text});
        EXPECT_TRUE(completion && !completion->suggestions.empty()) << text;
        if (!completion || completion->suggestions.empty()) {
            return;
        }
        EXPECT_EQ(completion->suggestions.front().displayName, "checkout") << "the first row";
        platform::Defaults defaults{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"};
        ui::PopupSettings settings{defaults};
        ui::PopupWindowEnvironment environment;
        environment.reducesMotion = [] { return true; };
        ui::PopupWindowController reference{settings, [] {}, environment};
        // In the screen's bottom-right corner, away from the terminals.
        reference.show(completion->suggestions, 0, 0, std::nullopt, {830, 180, 2, 17});
        QImage drawn;
        // Drawn once anything shows on the backdrop, which the window is filled with.
        EXPECT_TRUE(pumpUntil([&] {
            drawn = reference.panel().isExposed() ? reference.panel().grabWindow() : QImage();
            return !drawn.isNull() && ui::viewtest::countInk(drawn, drawn.rect(), drawn.pixelColor(0, 0)) > 0;
        }));
        use(reference, drawn);
    }
    QImage expectedPopup(std::string_view text) {
        QImage expected;
        withReferencePopup(text, [&](ui::PopupWindowController&, const QImage& drawn) {
            expected = drawn.convertToFormat(QImage::Format_RGB32);
        });
        return expected;
    }

    // Where the popup's menu item of that title is drawn, from the popup's top-left corner,
    // when a right-click at `press` opens the menu: the reference popup is right-clicked
    // there with the pointer. None when the item is not found.
    std::optional<QPoint> menuItemIn(std::string_view text, QPoint press, const QString& title) {
        std::optional<QPoint> found;
        withReferencePopup(text, [&](ui::PopupWindowController& reference, const QImage&) {
            // Where the X server has it, which is where the pointer goes.
            const WindowInfo corner = windowInfo(std::to_string(reference.panel().winId()));
            xdotool({"mousemove", "--sync", std::to_string(corner.x + press.x()), std::to_string(corner.y + press.y())});
            xdotool({"click", "3"});
            // Made as the click comes in.
            QObject* menu = nullptr;
            ASSERT_TRUE(pumpUntil([&] { return (menu = reference.content()->findChild<QObject*>("popupMenu")) != nullptr; }))
                << "the reference's menu was not made";
            QQuickItem* item = nullptr;
            ASSERT_TRUE(pumpUntil([&] {
                for (int i = 0; menu->property("opened").toBool() && i < menu->property("count").toInt(); ++i) {
                    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
                    if (item && item->property("text").toString() == title) {
                        return true;
                    }
                }
                return false;
            })) << "the reference's menu did not open";
            // The menu has a window of its own and opens in steps: where two successive
            // frames agree the item is, from the popup's corner.
            QPoint last(-1, -1);
            ASSERT_TRUE(pumpUntil([&] {
                QSignalSpy drawn(item->window(), &QQuickWindow::frameSwapped);
                item->window()->update();
                drawn.wait(2000);
                const QPoint now = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint() -
                                   QPoint(corner.x, corner.y);
                const bool steady = now == last;
                last = now;
                return steady;
            })) << "the reference's menu did not settle";
            found = last;
            QMetaObject::invokeMethod(menu, "close");
            // Off every window, so no later picture shows a row under the pointer.
            xdotool({"mousemove", "--sync", "1", "1"});
        });
        return found;
    }

    // Types the text and waits for the popup of that line below the caret cell (row 0,
    // after the prompt and the text) of a grid whose top-left corner is gridX, gridY: its
    // rows the same as the expected popup's, its top within a cell of the cell's bottom,
    // its names under the word being completed. Keeps the screenshot.
    std::string popupBelowTheCaret(const std::string& text, int gridX, int gridY, int cellWidth, int cellHeight,
                                   const std::string& artefact) {
        const QImage expected = expectedPopup(text);
        xdotool({"type", "--delay", "50", text});
        std::string panel;
        EXPECT_TRUE(qtest::waitUntil([&] {
            panel = panelId();
            return !panel.empty() && windowInfo(panel).viewable;
        })) << "no popup";
        const int column = static_cast<int>(std::string("READY> ").size() + text.size());
        const int caretX = gridX + column * cellWidth;
        const int caretBottom = gridY + cellHeight;
        const int word = static_cast<int>(text.size() - text.rfind(' ') - 1);
        EXPECT_TRUE(qtest::waitUntil([&] {
            const auto info = windowInfo(panel);
            return info.viewable && info.height == expected.height() && std::abs(info.y - (caretBottom + 2)) <= cellHeight &&
                   std::abs(info.x + 36 + word * cellWidth - caretX) <= cellWidth;
        })) << windowInfo(panel).x << "," << windowInfo(panel).y << " " << windowInfo(panel).height << " high; caret "
            << caretX << "," << caretBottom << ", " << expected.height() << " high for the line";
        // Drawn, and drawn for the whole line: the same pixels as the expected popup.
        QImage shot;
        double same = 0;
        EXPECT_TRUE(qtest::waitUntil([&] {
            shot = screenshot(artefact);
            const auto info = windowInfo(panel);
            same = sameShare(shot.copy(info.x, info.y, info.width, info.height), expected);
            return same > 0.97;
        })) << "the popup does not show the rows of \"" << text << "\": " << same << " of its pixels as expected";
        EXPECT_GT(coloursIn(shot, windowInfo(panel)), 8u) << "the popup is not drawn";
        EXPECT_EQ(xdotool({"getwindowfocus"}), terminalId) << "the terminal keeps the focus";
        return panel;
    }

    // The popup of `text` under the caret cell of the grid, to 3 pixels either way.
    std::string popupAtTheCell(const std::string& text, const Grid& grid, const std::string& artefact) {
        const auto panel = popupBelowTheCaret(text, grid.x, grid.y, grid.cellWidth, grid.cellHeight, artefact);
        const int caretX = grid.x + static_cast<int>(std::string("READY> ").size() + text.size()) * grid.cellWidth;
        const int word = static_cast<int>(text.size() - text.rfind(' ') - 1);
        // A terminal that answers through other programs may first give its caret from
        // before the last key: the popup moves once the terminal has drawn the key.
        WindowInfo info;
        EXPECT_TRUE(qtest::waitUntil([&] {
            info = windowInfo(panel);
            return std::abs(info.y - (grid.y + grid.cellHeight + 2)) <= 3 &&
                   std::abs(info.x + 36 + word * grid.cellWidth - caretX) <= 3;
        })) << "popup at " << info.x << "," << info.y << ", caret at " << caretX << "," << grid.y + grid.cellHeight;
        return panel;
    }

    // Prompts stop clearing the screen; each command line (under a row each) runs, then
    // `seq` prints that many numbers. The row of the prompt that follows, or -1.
    int promptUnderOutput(const std::vector<std::string>& lines, int numbers) {
        std::vector<std::string> all{"_test_ready() { print -r $$ >~/ready.txt }"};
        all.insert(all.end(), lines.begin(), lines.end());
        all.push_back("seq " + std::to_string(numbers));
        for (const auto& typed : all) {
            EXPECT_LT(typed.size() + 7, 80u) << typed;
            xdotool({"type", "--delay", "30", typed});
            if (!newPrompt()) {
                ADD_FAILURE() << "no prompt after " << typed;
                return -1;
            }
        }
        return static_cast<int>(all.size()) + numbers;
    }

    // Waits for the popup (found once it shows) to sit below that row of the grid.
    bool popupBelowRow(std::string& panel, const Grid& grid, int row) {
        const int bottom = grid.y + (row + 1) * grid.cellHeight;
        const bool below = qtest::waitUntil([&] {
            panel = panelId();
            const auto info = windowInfo(panel);
            return !panel.empty() && info.viewable && std::abs(info.y - (bottom + 2)) <= grid.cellHeight / 2;
        });
        EXPECT_TRUE(below) << "the popup is at " << (panel.empty() ? -1 : windowInfo(panel).y) << ", the caret's row "
                           << row << " ends at " << bottom;
        return below;
    }

    // Something that moves the prompt to another row while a line is typed: the prompt
    // comes under output (see promptUnderOutput), the popup of "git ch" shows under it,
    // `move` runs, and the popup of the keys typed next is under the caret's new row.
    struct CaretMove {
        std::vector<std::string> lines;
        int numbers = 8;
        std::function<void(const Grid&)> move;
        std::function<int(int promptRow)> rowAfter;
        std::string typed = "e";
        std::string line = "git che";
        std::string artefact;
    };
    void popupFollowsTheCaret(const CaretMove& c) {
        const Grid grid = openXterm("+40+40");
        if (HasFatalFailure()) {
            return;
        }
        const int promptRow = promptUnderOutput(c.lines, c.numbers);
        ASSERT_GE(promptRow, 0);
        ASSERT_LT(promptRow, 24);
        std::string panel;
        xdotool({"type", "--delay", "50", "git ch"});
        ASSERT_TRUE(popupBelowRow(panel, grid, promptRow));

        c.move(grid);
        if (HasFatalFailure()) {
            return;
        }
        xdotool({"type", "--delay", "50", c.typed});
        EXPECT_TRUE(popupBelowRow(panel, grid, c.rowAfter(promptRow)));
        screenshot(c.artefact);
        EXPECT_EQ(line(), c.line);
    }

    // The share of pixels that two images of one size have in common.
    static double sameShare(const QImage& a, const QImage& b) {
        if (a.size() != b.size() || a.isNull()) {
            return 0;
        }
        const QImage left = a.convertToFormat(QImage::Format_RGB32);
        long same = 0;
        for (int y = 0; y < left.height(); ++y) {
            for (int x = 0; x < left.width(); ++x) {
                same += left.pixel(x, y) == b.pixel(x, y) ? 1 : 0;
            }
        }
        return static_cast<double>(same) / (left.width() * left.height());
    }

    // Tab takes the first row, Return runs the line.
    void acceptAndRun(const std::string& panel, const std::string& expected) {
        xdotool({"key", "Tab"});
        ASSERT_TRUE(qtest::waitUntil([&] { return !windowInfo(panel).viewable; }));
        // The insertion reaches the shell over its channel, which can come after the key
        // that asks for the line.
        std::string shown;
        EXPECT_TRUE(qtest::waitUntil([&] { return (shown = line()) == expected; })) << shown;
        ASSERT_TRUE(newPrompt());
        EXPECT_NE(qtest::readFile(home.home() / "ran.txt").find(expected + "\n"), std::string::npos)
            << qtest::readFile(home.home() / "ran.txt");
    }
};

TEST_F(AppProgramTest, ASecondCopyExitsAndTermQuitsCleanly) {
    qtest::Process first(options());
    ASSERT_TRUE(qtest::waitUntil([&] { return holdsLock(first.pid()); }));

    qtest::Process second(options());
    const auto refused = second.finish();
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Another copy of Quillfen is running. Quit it, then open Quillfen again."), std::string::npos)
        << refused.err;
    EXPECT_TRUE(holdsLock(first.pid()));

    first.signal(SIGTERM);
    const auto outcome = first.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    const int fd = ::open(lockPath().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the lock is free";
    ::close(fd);
}

// Without an X server to draw on, Qt would abort: the app says why in one line instead.
TEST_F(AppProgramTest, WithoutADisplayExitsWithOneLine) {
    struct Case {
        const char* name;
        qtest::EnvironmentChanges environment;
        const char* says;
    };
    const std::vector<Case> cases{
        {"no DISPLAY", {}, "DISPLAY is not set"},
        {"only a Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}},
         "DISPLAY is not set"},
        {"an X display nobody serves", {{"DISPLAY", ":" + std::to_string(4000 + ::getpid() % 1000)}},
         "can't open the X11 display"},
        // The name is the user's: shown escaped, on the one line.
        {"a display name with control characters",
         {{"DISPLAY", ":" + std::to_string(4000 + ::getpid() % 1000) + "\n\x1b[2J"}},
         "can't open the X11 display"},
    };
    for (const auto& c : cases) {
        for (const auto& extra : std::vector<std::vector<std::string>>{{}, {"--demo"}}) {
            auto o = options(extra);
            o.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                             {"XDG_SESSION_TYPE", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};
            for (const auto& [name, value] : c.environment) {
                o.environment[name] = value;
            }
            const auto outcome = qtest::Process(o).finish();
            EXPECT_EQ(outcome.termSignal, 0) << c.name;
            EXPECT_EQ(outcome.exitCode, 1) << c.name;
            EXPECT_NE(outcome.err.find(c.says), std::string::npos) << c.name << ": " << outcome.err;
            EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << c.name << ": " << outcome.err;
            EXPECT_TRUE(outcome.err.starts_with("Quillfen ")) << outcome.err;
            EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos) << c.name << ": " << outcome.err;
            EXPECT_FALSE(fs::exists(lockPath())) << c.name << ": it stopped before taking the hub lock";
        }
    }
}

// A demo whose specs do not load says so in a window, for a start from a launcher where
// nobody reads the terminal; OK ends it.
TEST_F(AppProgramTest, ADemoThatCannotLoadItsSpecsSaysSoInAnAlert) {
    auto o = options({"--demo"});
    o.environment["QUILLFEN_SPECS"] = (home.root() / "no-specs").string();
    qtest::Process app(o);
    std::string alert;
    ASSERT_TRUE(qtest::waitUntil([&] {
        alert = xdotool({"search", "--onlyvisible", "--pid", std::to_string(app.pid()), "--name",
                         "^Quillfen Demo can't start$"});
        return !alert.empty() || app.hasExited();
    })) << "no alert";
    ASSERT_FALSE(alert.empty()) << "it ended without an alert";
    alert = alert.substr(0, alert.find('\n'));
    const WindowInfo info = windowInfo(alert);
    EXPECT_TRUE(qtest::waitUntil([&] { return coloursIn(screenshot("app-demo-cannot-start.png"), info) > 4; }))
        << "the alert is not drawn";
    xdotool({"windowactivate", "--sync", alert});
    xdotool({"key", "--window", alert, "Return"});
    const auto outcome = app.finish();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("Quillfen Demo can't start\n" + std::string(AppStatus::specsProblem)), std::string::npos)
        << outcome.err;
}

TEST_F(AppProgramTest, EndsTheOtherFlavourBeforeItStarts) {
    qtest::DbusSession session;
    qtest::Process::Options copy;
    copy.argv = {QUILLFEN_APP_PEER, "owner", "dev.quillfen.Quillfen.staging", "term"};
    qtest::Process staging(copy);
    ASSERT_EQ(staging.readLine(), "ready");

    qtest::Process app(options());
    ASSERT_TRUE(qtest::waitUntil([&] { return holdsLock(app.pid()); }));
    EXPECT_EQ(staging.finish().termSignal, SIGTERM);
    auto bus = platform::NotificationCenter::connectSession();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(qtest::waitUntil([&] { return bus->nameOwner("dev.quillfen.Quillfen").has_value(); }));
    EXPECT_EQ(bus->connectionPid(*bus->nameOwner("dev.quillfen.Quillfen")), app.pid());

    app.signal(SIGTERM);
    const auto outcome = app.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

// What `quillfen settings` asks the running app about its login item.
TEST_F(AppProgramTest, AnswersTheToolAboutOpeningAtLogin) {
    qtest::DbusSession session;
    qtest::Process app(options());
    auto bus = platform::NotificationCenter::connectSession();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(qtest::waitUntil([&] { return bus->nameOwner("dev.quillfen.Quillfen").has_value(); }));

    auto settings = [&](std::vector<std::string> words) {
        qtest::Process::Options tool;
        tool.argv = {std::string(QUILLFEN_BIN_DIR) + "/quillfen", "settings"};
        tool.argv.insert(tool.argv.end(), words.begin(), words.end());
        qtest::Process run(tool);
        return run.finish();
    };
    const fs::path entry = home.config() / "autostart/dev.quillfen.Quillfen.desktop";
    auto got = settings({"get", "app.open-at-login"});
    EXPECT_EQ(got.out, "off\n") << got.err;
    EXPECT_EQ(settings({"set", "app.open-at-login", "on"}).exitCode, 0);
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_NE(qtest::readFile(entry).find("\nExec=\"" + std::string(QUILLFEN_BIN_DIR) + "/Quillfen\"\n"), std::string::npos)
        << qtest::readFile(entry);
    EXPECT_EQ(settings({"get", "app.open-at-login"}).out, "on\n");
    EXPECT_EQ(settings({"set", "app.open-at-login", "off"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(entry));
    got = settings({"get", "app.accessibility"});
    EXPECT_EQ(got.out, "not granted\n") << got.err;

    app.signal(SIGTERM);
    const auto outcome = app.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

// Stand-ins for shells: live processes with their pipe pairs in the app's channel
// directory, which write edits, then all end at the moment the app is told to quit.
TEST_F(AppProgramTest, QuitsWhileAttachedShellsEnd) {
    qtest::Process app(options());
    ASSERT_TRUE(qtest::waitUntil([&] { return holdsLock(app.pid()); }));
    std::vector<PipeShell> shells;
    for (int i = 0; i < 6; ++i) {
        shells.push_back(pipeShell());
    }
    for (const auto& shell : shells) {
        ASSERT_TRUE(qtest::waitUntil([&] { return readsPipeOf(app.pid(), std::to_string(shell.process->pid())); }));
    }
    for (const auto& shell : shells) {
        std::string frames;
        for (int seq = 1; seq <= 20; ++seq) {
            frames += protocol::Frame{{"E", std::to_string(seq), "start", "main", "git ch", "", "0"}}.encode();
        }
        ASSERT_EQ(::write(shell.up.get(), frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
    }
    for (auto& shell : shells) {
        shell.process->signal(SIGKILL);
    }
    app.signal(SIGTERM);
    ASSERT_TRUE(qtest::waitUntil([&] { return app.hasExited(); }, std::chrono::seconds(60))) << "the app hangs at quit";
    const auto outcome = app.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

// The names of a process's threads.
std::multiset<std::string> threadNames(pid_t pid) {
    std::multiset<std::string> names;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
        names.insert(trimmed(qtest::readFile(task.path() / "comm")));
    }
    return names;
}

// The popup's window, its QML engine and scene graph are made when the first shell
// attaches: an app that no shell uses holds none of them, nor, where a compositor has
// windows drawn with OpenGL, the threads of Mesa's software rasterizer.
TEST_F(AppProgramTest, MakesThePopupOnceAShellAttaches) {
    const std::string display = X11Session::current().display();
    qtest::Process::Options o;
    o.argv = {"/usr/bin/xcompmgr", "-n"};
    o.environment = {{"DISPLAY", display}};
    qtest::Process compositor(o);
    ASSERT_TRUE(qtest::waitUntil([&] { return ui::compositorOwnsScreen(display); }));
    qtest::DbusSession session;
    program = std::make_unique<qtest::Process>(options());
    auto bus = platform::NotificationCenter::connectSession();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(qtest::waitUntil([&] { return bus->nameOwner("dev.quillfen.Quillfen").has_value(); }));

    const auto idle = threadNames(program->pid());
    EXPECT_EQ(idle.count("QQmlThread"), 0u);
    EXPECT_TRUE(std::none_of(idle.begin(), idle.end(), [](const std::string& name) { return name.starts_with("llvmpipe"); }));

    const auto shell = pipeShell();
    ASSERT_TRUE(qtest::waitUntil([&] { return readsPipeOf(program->pid(), std::to_string(shell.process->pid())); }));
    EXPECT_TRUE(qtest::waitUntil([&] { return threadNames(program->pid()).count("QQmlThread") == 1; }))
        << "no QML engine for the popup after a shell attached";

    // Before the bus and the compositor go.
    program->signal(SIGTERM);
    const auto outcome = program->finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    program.reset();
}

} // namespace
} // namespace quillfen::app

namespace quillfen::app {
namespace {


// The demo's popup with the renderer the app picks: on this server without a compositor,
// and with a compositing manager blending the windows.
TEST_F(AppProgramTest, ThePopupIsDrawnWithOrWithoutACompositor) {
    const std::string display = X11Session::current().display();
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "xcompmgr" : "openbox alone");
        std::unique_ptr<qtest::Process> compositor;
        if (composited) {
            qtest::Process::Options o;
            o.argv = {"/usr/bin/xcompmgr", "-n"};
            o.environment = {{"DISPLAY", display}};
            compositor = std::make_unique<qtest::Process>(o);
        }
        ASSERT_TRUE(qtest::waitUntil([&] { return ui::compositorOwnsScreen(display) == composited; }));

        qtest::Process app(options({"--demo"}));
        std::string demo;
        ASSERT_TRUE(qtest::waitUntil([&] {
            demo = xdotool({"search", "--onlyvisible", "--name", "Quillfen Demo"});
            return !demo.empty();
        }));
        demo = demo.substr(0, demo.find('\n'));
        xdotool({"windowactivate", "--sync", demo});
        ASSERT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == demo; }));
        xdotool({"type", "--delay", "50", "git ch"});
        std::string popup;
        ASSERT_TRUE(qtest::waitUntil([&] {
            for (std::istringstream found(xdotool({"search", "--onlyvisible", "--pid", std::to_string(app.pid())}));
                 std::getline(found, popup);) {
                if (popup != demo) {
                    return true;
                }
            }
            return false;
        }));
        // Drawn: many colours (text, icons, the selection), not one flat or black area.
        QImage shot;
        const bool drawn = qtest::waitUntil([&] {
            shot = screenshot(composited ? "app-popup-composited.png" : "app-popup-opaque.png");
            return coloursIn(shot, windowInfo(popup)) > 8;
        });
        EXPECT_TRUE(drawn) << coloursIn(shot, windowInfo(popup)) << " colours";
        app.signal(SIGTERM);
        EXPECT_EQ(app.finish().exitCode, 0);
        compositor.reset();
    }
}


TEST_F(AppProgramTest, APopupAtTheCaretOfAZshInXterm) {
    // Default resources: xterm does not answer the text-area query (a window operation, off
    // by default), so the app takes the area from the shell's terminal device.
    ASSERT_NO_FATAL_FAILURE(
        open({"/usr/bin/xterm", "-geometry", "80x24+40+40", "-fn", "fixed", "-e", "/usr/bin/zsh", "-i"}));
    if (HasFatalFailure()) {
        return;
    }
    // 80 x 24 cells of "fixed" inside a 2-pixel border.
    const WindowInfo window = windowInfo(terminalId);
    const int cellWidth = (window.width - 4) / 80;
    const int cellHeight = (window.height - 4) / 24;
    const auto panel = popupAtTheCell("git ch", {window.x + 2, window.y + 2, cellWidth, cellHeight}, "app-xterm-popup.png");
    ASSERT_NO_FATAL_FAILURE(acceptAndRun(panel, "git checkout"));

    xdotool({"type", "--delay", "50", "git ch"});
    ASSERT_TRUE(qtest::waitUntil([&] { return windowInfo(panelId()).viewable; }));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(qtest::waitUntil([&] { return panelId().empty() || !windowInfo(panelId()).viewable; }));
    EXPECT_EQ(line(), "git ch");
    EXPECT_EQ(xdotool({"getwindowfocus"}), terminalId) << "the terminal keeps the focus";

    // A command run is learned; the quit writes it out.
    xdotool({"key", "ctrl+u"});
    xdotool({"type", "--delay", "50", "git --version"});
    ASSERT_TRUE(newPrompt());
    EXPECT_EQ(xdotool({"getwindowfocus"}), terminalId) << "the terminal keeps the focus";

    program->signal(SIGTERM);
    const auto outcome = program->finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    const auto usage = home.data() / "quillfen/usage.json";
    ASSERT_TRUE(fs::exists(usage));
    EXPECT_NE(qtest::readFile(usage).find("git"), std::string::npos) << qtest::readFile(usage);
    EXPECT_FALSE(holdsLock(program->pid()));
    program.reset();
}

// `exec zsh -i` reloads the start-up files in a new shell under the same pid, which makes
// its own pipe pair: the app takes it as a new session and the popup works there too.
TEST_F(AppProgramTest, ThePopupWorksAfterTheShellReplacesItself) {
    const Grid grid = openXterm("+40+40");
    if (HasFatalFailure()) {
        return;
    }
    fs::remove(home.home() / "ready.txt");
    xdotool({"type", "--delay", "50", "exec zsh -i"});
    xdotool({"key", "Return"});
    std::string pid;
    ASSERT_TRUE(qtest::waitUntil([&] {
        std::ifstream in(home.home() / "ready.txt");
        return std::getline(in, pid) && !pid.empty();
    }));
    ASSERT_EQ(pid, shellPid) << "exec keeps the pid";
    // The app lets go of the old, removed pipes and reads the new ones.
    const auto pipes = [&] {
        std::vector<std::string> held;
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(program->pid()) / "fd", ec)) {
            const auto target = fs::read_symlink(fd.path(), ec).filename().string();
            if (target.starts_with(shellPid + ".")) {
                held.push_back(target);
            }
        }
        std::sort(held.begin(), held.end());
        return held;
    };
    EXPECT_TRUE(qtest::waitUntil([&] { return pipes() == std::vector<std::string>{shellPid + ".dn", shellPid + ".up"}; }))
        << pipes().size() << " pipes held";
    ASSERT_TRUE(newPrompt());
    ASSERT_EQ(line(), "");
    const auto panel = popupBelowTheCaret("git ch", grid.x, grid.y, grid.cellWidth, grid.cellHeight, "app-xterm-exec-zsh.png");
    ASSERT_NO_FATAL_FAILURE(acceptAndRun(panel, "git checkout"));
}

// After Ctrl-L the prompt is on the top row: the popup of the next key sits under the
// caret there, not where the prompt used to be.
TEST_F(AppProgramTest, ThePopupIsUnderTheCaretAfterClearScreen) {
    ASSERT_NO_FATAL_FAILURE(popupFollowsTheCaret({.move = [](const Grid&) { xdotool({"key", "ctrl+l"}); },
                                                  .rowAfter = [](int) { return 0; },
                                                  .artefact = "app-xterm-clear-screen.png"}));
}

// A widget that clears the screen itself and then redraws the prompt with reset-prompt
// leaves the prompt on the top row.
TEST_F(AppProgramTest, ThePopupIsUnderTheCaretAfterAClearAndResetPrompt) {
    ASSERT_NO_FATAL_FAILURE(
        popupFollowsTheCaret({.lines = {"_test_clear() { print -rn $'\\e[H\\e[2J'; zle reset-prompt }",
                                        "zle -N _test_clear; bindkey '^G' _test_clear"},
                              .move = [](const Grid&) { xdotool({"key", "ctrl+g"}); },
                              .rowAfter = [](int) { return 0; },
                              .artefact = "app-xterm-reset-prompt.png"}));
}

// A line typed on the bottom row wraps and scrolls the screen up a row; push-line empties
// it and the prompt is drawn one row above where the line began.
TEST_F(AppProgramTest, ThePopupIsUnderTheCaretAfterPushLine) {
    // Ctrl-Q reaches the shell once the terminal's flow control is off.
    ASSERT_NO_FATAL_FAILURE(
        popupFollowsTheCaret({.lines = {"setopt no_flow_control; bindkey '^Q' push-line"},
                              .numbers = 20,
                              .move =
                                  [](const Grid&) {
                                      xdotool({"type", "--delay", "20", "e " + std::string(80, 'x')});
                                      xdotool({"key", "ctrl+q"});
                                  },
                              .rowAfter = [](int row) { return row - 1; },
                              .typed = "git ch",
                              .line = "git ch",
                              .artefact = "app-xterm-push-line.png"}));
}

// Narrowed so that the line no longer fits, the terminal wraps it onto the next row.
TEST_F(AppProgramTest, ThePopupIsUnderTheCaretAfterTheTerminalNarrows) {
    ASSERT_NO_FATAL_FAILURE(popupFollowsTheCaret(
        {.move =
             [this](const Grid& grid) {
                 // Ten columns: "READY> git" fills the row and " ch" goes onto the next.
                 const int width = 10 * grid.cellWidth + 4;
                 const auto before = windowInfo(panelId());
                 xdotool({"windowsize", terminalId, std::to_string(width),
                          std::to_string(windowInfo(terminalId).height)});
                 ASSERT_TRUE(qtest::waitUntil([&] { return windowInfo(terminalId).width == width; }))
                     << windowInfo(terminalId).width;
                 // The next key comes once the shell's device has the new width and the app
                 // took the resize, not before. The app hides the popup; the shell then draws
                 // the wrapped line again, and the popup of that line may be back at once,
                 // under the caret's new row: either way it is no longer where it was.
                 ASSERT_TRUE(qtest::waitUntil([&] {
                     const auto device = caret::TerminalDevice::size(std::stoi(shellPid));
                     return device && device->columns == 10;
                 }));
                 ASSERT_TRUE(qtest::waitUntil([&] {
                     const std::string shown = panelId();
                     if (shown.empty()) {
                         return true;
                     }
                     const auto now = windowInfo(shown);
                     return now.viewable && (now.x != before.x || now.y != before.y);
                 })) << "the popup stays where it was after a resize";
             },
         .rowAfter = [](int row) { return row + 1; },
         .artefact = "app-xterm-narrowed.png"}));
}

// The live popup's menu item "Quillfen Settings…", clicked with the pointer, opens the
// settings window, which takes the focus.
TEST_F(AppProgramTest, ThePopupsMenuOpensTheSettingsWindow) {
    const Grid grid = openXterm("+10+40");
    if (HasFatalFailure()) {
        return;
    }
    // On the second row's name.
    const QPoint press(60, 40);
    const auto item = menuItemIn("git ch", press, "Quillfen Settings\u2026");
    ASSERT_TRUE(item.has_value()) << "no such item in the popup's menu";
    xdotool({"windowactivate", "--sync", terminalId});
    ASSERT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == terminalId; }));
    const auto panel =
        popupBelowTheCaret("git ch", grid.x, grid.y, grid.cellWidth, grid.cellHeight, "app-popup-menu-popup.png");
    const WindowInfo area = windowInfo(panel);
    const QPoint at(area.x + item->x(), area.y + item->y());
    // The item's row, which the menu covers once it is open.
    const QRect row(at.x() - 40, at.y() - 8, 80, 16);
    const QImage before = screenshot("app-popup-menu-popup.png").copy(row);

    xdotool({"mousemove", "--sync", std::to_string(area.x + press.x()), std::to_string(area.y + press.y())});
    xdotool({"click", "3"});
    ASSERT_TRUE(qtest::waitUntil([&] { return sameShare(screenshot("app-popup-menu.png").copy(row), before) < 0.8; }))
        << "no menu over the popup";
    ASSERT_TRUE(windowInfo(panel).viewable);
    xdotool({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y())});
    xdotool({"click", "1"});

    std::string settingsId;
    ASSERT_TRUE(qtest::waitUntil([&] {
        const auto found = xdotool({"search", "--all", "--onlyvisible", "--pid", std::to_string(program->pid()), "--name",
                                    "^Quillfen Settings$"});
        settingsId = found.substr(0, found.find('\n'));
        return !settingsId.empty();
    })) << "no settings window";
    EXPECT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == settingsId; })) << "it takes the focus";
    // Drawn: where nothing else covers it (right of the terminal), many colours.
    WindowInfo clear = windowInfo(settingsId);
    const WindowInfo terminalArea = windowInfo(terminalId);
    const int right = terminalArea.x + terminalArea.width + 4;
    clear.width -= std::max(0, right - clear.x);
    clear.x = std::max(clear.x, right);
    EXPECT_TRUE(qtest::waitUntil([&] { return coloursIn(screenshot("app-popup-menu-settings.png"), clear) > 8; }))
        << "the window is not drawn";
}

// Fonts for a reference settings window: none installed, nothing to download.
class NoFonts final : public terminalpane::FontsBackend {
public:
    std::vector<std::string> installedFamilies() override { return {}; }
    std::vector<std::string> terminalFamilies() override { return {}; }
    std::optional<std::string> chosenFont() override { return std::nullopt; }
    std::vector<icons::TerminalIcons::Report> iconReports() override { return {}; }
    std::vector<icons::TerminalFontReport> fontReports() override { return {}; }
    std::optional<prompt::GlyphChoice> glyphs() override { return std::nullopt; }
    bool hasHelper() override { return false; }
    void publishIconReports(const std::vector<icons::TerminalIcons::Report>&) override {}
    void syncAfterChange(bool, bool) override {}
    bool useAutomaticGlyphs() override { return false; }
    icons::FontHelper::Release listRelease() override { throw std::runtime_error("offline"); }
    icons::TerminalIcons::Outcome turnOnAll(const std::vector<icons::IconTerminal>&,
                                            const icons::FontHelper::Progress&) override {
        return {};
    }
    icons::TerminalIcons::Outcome turnOn(const icons::IconTerminal&, const std::vector<std::string>&,
                                         const icons::FontHelper::Progress&) override {
        return {};
    }
    std::vector<std::string> turnOff(const icons::IconTerminal&, const std::vector<std::string>&) override { return {}; }
    std::vector<std::string> applyChosenFont(const icons::IconTerminal&) override { return {}; }
    std::vector<std::string> revertFont(const icons::IconTerminal&) override { return {}; }
    icons::TerminalIcons::Outcome setFont(const std::optional<std::string>&) override { return {}; }
    icons::FontHelper::Installed install(const std::string&, const icons::FontHelper::Progress&) override { return {}; }
    std::vector<std::string> families(const std::vector<std::string>&) override { return {}; }
};

// The running app's settings window, opened as a second start asks it to, beside the
// same window made in this process at the same size: where an item is drawn in the
// reference, it is drawn in the app's (the same views, fonts and rows), so the test
// finds there where to click.
class SettingsProgramTest : public AppProgramTest {
protected:
    qtest::DbusSession session;
    // A desktop with a tray, where a second start opens the settings window.
    traytest::TrayHost tray;
    std::string settingsId;
    WindowInfo settingsArea;
    platform::Defaults referenceDefaults{std::string(platform::Defaults::appDomain), home.root() / "reference"};
    std::unique_ptr<kit::AppLook> referenceLook;
    // The reference's terminal look, when its inputs have one; before the window, which
    // it outlives.
    std::unique_ptr<look::TerminalLook> referenceTerminal;
    std::unique_ptr<settingswindow::SettingsWindow> reference;

    void TearDown() override {
        reference.reset();
        referenceTerminal.reset();
        AppProgramTest::TearDown();
    }

    // The app's and the reference's window open on that section (and Terminal tab).
    void storePage(settingswindow::SettingsSection section, const std::string& terminalTab = {}) {
        platform::Defaults app{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"};
        for (auto* defaults : {&app, &referenceDefaults}) {
            settingswindow::storeSection(*defaults, section);
            if (!terminalTab.empty()) {
                defaults->set(settings::DefaultsKey::terminalTab, terminalTab);
            }
        }
    }
    // A terminal look for the reference on those files, saving as the app's does.
    void makeReferenceTerminal(const platform::UserPaths& paths) {
        look::TerminalLook::Options lookOptions;
        lookOptions.post = [](std::function<void()> task) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
        };
        referenceTerminal = std::make_unique<look::TerminalLook>(paths, [] {}, std::move(lookOptions));
    }

    // A second start opens the app's window, sized and placed; then the reference is
    // made with the inputs `more` adds and opened on `section` (else its stored one).
    void openSettingsWindow(const std::function<void(settingswindow::SettingsWindow::Inputs&)>& more = {},
                            std::optional<settingswindow::SettingsSection> section = std::nullopt) {
        const auto second = qtest::Process(options()).finish();
        ASSERT_EQ(second.exitCode, 0) << second.err;
        // The window is made on its first showing: on a machine busy with other tests'
        // apps and browsers that can take a while.
        ASSERT_TRUE(qtest::waitUntil(
            [&] {
                const auto found = xdotool({"search", "--all", "--onlyvisible", "--pid", std::to_string(program->pid()),
                                            "--name", "^Quillfen Settings$"});
                settingsId = found.substr(0, found.find('\n'));
                return !settingsId.empty();
            },
            std::chrono::seconds(90)));
        // The app fits its window onto the screen again once the window manager has framed
        // it, which on a busy machine can come after the size and place asked here: they
        // are asked again until the window keeps them.
        ASSERT_TRUE(qtest::waitUntil(
            [&] {
                xdotool({"windowsize", "--sync", settingsId, "940", "740"});
                xdotool({"windowmove", "--sync", settingsId, "320", "30"});
                const auto asked = windowInfo(settingsId);
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                settingsArea = windowInfo(settingsId);
                return settingsArea.width == 940 && settingsArea.height == 740 && settingsArea.x == asked.x &&
                       settingsArea.y == asked.y;
            },
            std::chrono::seconds(60)));

        kit::KitEnvironment::setAnimationsOffByDefault(true);
        referenceLook = std::make_unique<kit::AppLook>(settings::AppLookDefaults(referenceDefaults));
        settingswindow::SettingsWindow::Inputs inputs{
            .look = *referenceLook, .defaults = referenceDefaults, .desktopDark = false};
        if (more) {
            more(inputs);
        }
        reference = std::make_unique<settingswindow::SettingsWindow>(std::move(inputs));
        ASSERT_NO_FATAL_FAILURE(reference->open(section));
        reference->window().resize(940, 740);
        ASSERT_TRUE(pumpUntil([&] { return reference->window().isExposed() && reference->window().width() == 940; }));
        settle();
        // The parts of a page fill in between frames.
        ASSERT_TRUE(pumpUntil([&] { return !settingswindow::SettingsWindow::makingParts(); }));
    }
    static void settle() {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }
    QQuickItem* find(const QString& name, QQuickItem* from = nullptr) const {
        std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* item) -> QQuickItem* {
            if (!item || (item->objectName() == name && item->isVisible())) {
                return item;
            }
            for (auto* child : item->childItems()) {
                if (auto* found = search(child)) {
                    return found;
                }
            }
            return nullptr;
        };
        return search(from ? from : reference->window().contentItem());
    }
    // Where an item of the reference lies on the screen in the app's window.
    QRect onScreen(const QQuickItem* item) const {
        const QPointF origin = item->mapToScene(QPointF(0, 0));
        return {settingsArea.x + static_cast<int>(origin.x()), settingsArea.y + static_cast<int>(origin.y()),
                static_cast<int>(item->width()), static_cast<int>(item->height())};
    }
    void clickReference(QPointF point) {
        QTest::mouseMove(&reference->window(), point.toPoint());
        settle();
        QTest::mousePress(&reference->window(), Qt::LeftButton, {}, point.toPoint());
        settle();
        QTest::mouseRelease(&reference->window(), Qt::LeftButton, {}, point.toPoint());
        settle();
    }
    // Clicks the point, in the reference's coordinates, in the app's window only.
    // Where the reference's item is once two successive frames agree on it, in the
    // reference's coordinates, and its picture there; an empty area when it is not shown.
    std::pair<QRect, QImage> settledInReference(const QString& name, QQuickItem* from = nullptr) {
        QRect at;
        for (int i = 0; i < 20; ++i) {
            QSignalSpy drawn(&reference->window(), &QQuickWindow::frameSwapped);
            reference->window().update();
            drawn.wait(2000);
            auto* item = find(name, from);
            const QRect now =
                item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect() : QRect();
            if (!now.isEmpty() && now == at) {
                break;
            }
            at = now;
        }
        return {at, reference->window().grabWindow().copy(at).convertToFormat(QImage::Format_RGB32)};
    }
    // Waits until the app's window shows in `area` (reference coordinates) what the
    // reference does, the same in two successive looks at the screen: on a busy machine
    // the app lays out a page it just scrolled or a menu it just opened after the click
    // that asked for it, and a click before then lands on something else.
    void waitUntilAppShows(const QRect& area, const QImage& expected) {
        ASSERT_FALSE(area.isEmpty());
        const QRect onScreen = area.translated(settingsArea.x, settingsArea.y);
        xdotool({"windowactivate", "--sync", settingsId});
        QImage last;
        double same = 0;
        const bool shows = qtest::waitUntil([&] {
            const QImage now = QGuiApplication::primaryScreen()
                                   ->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
                                   .toImage()
                                   .convertToFormat(QImage::Format_RGB32);
            same = sameShare(now, expected);
            const bool steady = now == last;
            last = now;
            return steady && same > 0.9;
        });
        if (!shows) {
            // Both pictures, and the screen, to see what differs.
            last.save(QString::fromStdString((fs::path(QUILLFEN_ARTEFACTS) / "app-differs-app.png").string()), "PNG");
            expected.save(QString::fromStdString((fs::path(QUILLFEN_ARTEFACTS) / "app-differs-reference.png").string()), "PNG");
            screenshot("app-differs-screen.png");
        }
        ASSERT_TRUE(shows) << "the app does not show what the reference shows at " << onScreen.x() << "," << onScreen.y()
                           << ": " << same << " of its pixels";
    }
    // Clicks the app's item of that name once the app shows it as the reference does: the
    // app fills a page in after its first frame, and on a busy machine lays it out late.
    void clickAppOnceShown(const QString& name) {
        const auto [area, picture] = settledInReference(name);
        ASSERT_FALSE(area.isEmpty()) << "the reference shows no " << name.toStdString();
        ASSERT_NO_FATAL_FAILURE(waitUntilAppShows(area, picture));
        ASSERT_NO_FATAL_FAILURE(clickApp(area.center()));
    }
    void clickApp(QPointF point) {
        // The app's window above the reference, which shares the screen.
        xdotool({"windowactivate", "--sync", settingsId});
        xdotool({"mousemove", "--sync", std::to_string(settingsArea.x + static_cast<int>(point.x())),
                 std::to_string(settingsArea.y + static_cast<int>(point.y()))});
        xdotool({"click", "1"});
    }
    void clickApp(const QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        ASSERT_NO_FATAL_FAILURE(clickApp(item->mapToScene(QPointF(item->width() / 2, item->height() / 2))));
    }
    void clickApp(const QString& name) {
        auto* item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        ASSERT_NO_FATAL_FAILURE(clickApp(item));
    }
    // Clicks the same point of both windows, in the reference's coordinates. A press
    // that only sets a flag may be repeated in the reference until it shows `shows`; the
    // app, which takes the click when it can, then shows `shows` as the reference does.
    void clickBoth(QPointF point, const QString& shows = {}) {
        clickReference(point);
        for (int attempt = 0; !shows.isEmpty() && attempt < 5; ++attempt) {
            if (QTest::qWaitFor([&] { return find(shows) != nullptr; }, 1000)) {
                break;
            }
            clickReference(point);
        }
        ASSERT_NO_FATAL_FAILURE(clickApp(point));
        if (!shows.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(waitUntilBothShow(shows));
        }
    }
    // Clicks the item in both windows once the app shows it as the reference does.
    void clickBoth(const QString& name, QQuickItem* from = nullptr, const QString& shows = {}) {
        const auto [area, picture] = settledInReference(name, from);
        ASSERT_FALSE(area.isEmpty()) << "the reference shows no " << name.toStdString();
        ASSERT_NO_FATAL_FAILURE(waitUntilAppShows(area, picture));
        ASSERT_NO_FATAL_FAILURE(clickBoth(QRectF(area).center(), shows));
    }
    // Waits until the app shows the reference's item of that name as the reference does.
    void waitUntilBothShow(const QString& name) {
        const auto [area, picture] = settledInReference(name);
        ASSERT_FALSE(area.isEmpty()) << "the reference shows no " << name.toStdString();
        ASSERT_NO_FATAL_FAILURE(waitUntilAppShows(area, picture));
    }
    // Keys or text for the app's window, focused as a person's typing would find it (the
    // reference takes its edits from the store).
    void keys(const std::vector<std::string>& words, const char* how = "key") {
        xdotool({"windowactivate", "--sync", settingsId});
        std::vector<std::string> args{how, "--delay", "80"};
        args.insert(args.end(), words.begin(), words.end());
        xdotool(args);
    }
};

// The Popup pane of the running app's settings window: what it changes is the next
// popup's look and what the command line reads, and what the command line changes
// shows in the pane.
class PopupPaneProgramTest : public SettingsProgramTest {
protected:
    std::unique_ptr<ui::PopupSettings> referencePopup;

    void openSettings() {
        referencePopup = std::make_unique<ui::PopupSettings>(referenceDefaults);
        ASSERT_NO_FATAL_FAILURE(openSettingsWindow(
            [&](settingswindow::SettingsWindow::Inputs& inputs) {
                completion::CompletionEngine engine{
                    std::make_shared<completion::SpecStore>(fs::path(QUILLFEN_BIN_DIR) / "../Resources/specs"), nullptr,
                    200, home.paths()};
                inputs.popup = referencePopup.get();
                inputs.preview = makePreviewProject(&engine, home.tmp());
            },
            settingswindow::SettingsSection::appearance));
    }
    static qtest::Process::Outcome tool(std::vector<std::string> words) {
        qtest::Process::Options o;
        o.argv = {std::string(QUILLFEN_BIN_DIR) + "/quillfen", "settings"};
        o.argv.insert(o.argv.end(), words.begin(), words.end());
        return qtest::Process(o).finish();
    }
    ui::PopupStyle stored() const {
        return ui::PopupSettings::load(
            platform::Defaults{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"});
    }
    // The point of the preview, in its own coordinates, that is only the popup's
    // background and lies farthest from the other parts and the popup's edges.
    static QPointF emptyBackground(QQuickItem* host) {
        std::vector<QRectF> others;
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            const QVariant part = item->property("part");
            if (item->isVisible() && part.isValid() && item->property("content").isValid() &&
                part.toMap().value("kind").toString() != "background" && item->width() > 0) {
                others.push_back(item->mapRectToItem(host, QRectF(0, 0, item->width(), item->height())));
            }
            for (auto* child : item->childItems()) {
                collect(child);
            }
        };
        collect(host);
        EXPECT_FALSE(others.empty()) << "the preview marks no parts";
        // The corner the grip keeps for dragging.
        others.emplace_back(host->width() - 24, host->height() - 24, 24, 24);
        QPointF best;
        double clearance = 0;
        for (double y = 0; y < host->height(); y += 2) {
            for (double x = 0; x < host->width(); x += 2) {
                double room = std::min({x, y, host->width() - x, host->height() - y});
                for (const QRectF& r : others) {
                    const double dx = std::max({r.left() - x, 0.0, x - r.right()});
                    const double dy = std::max({r.top() - y, 0.0, y - r.bottom()});
                    room = std::min(room, std::max(dx, dy));
                }
                if (room > clearance) {
                    clearance = room;
                    best = {x, y};
                }
            }
        }
        EXPECT_GE(clearance, 4) << "no empty background in the preview";
        return best;
    }
};

TEST_F(PopupPaneProgramTest, ThePanesChangesReachTheNextPopupAndTheCommandLine) {
    const Grid grid = openXterm("+10+40");
    if (HasFatalFailure()) {
        return;
    }
    auto panel =
        popupBelowTheCaret("git ch", grid.x, grid.y, grid.cellWidth, grid.cellHeight, "app-pane-popup-before.png");
    const int widthBefore = windowInfo(panel).width;
    xdotool({"key", "Escape"});
    ASSERT_TRUE(qtest::waitUntil([&] { return !windowInfo(panel).viewable; }));
    xdotool({"key", "ctrl+u"});

    ASSERT_NO_FATAL_FAILURE(openSettings());
    if (HasFatalFailure()) {
        return;
    }
    auto* host = find("previewHost");
    ASSERT_NE(host, nullptr);
    const double row = referencePopup->style().rowHeight();

    // The icon of the first row, one of the package's scripts, opens its kind's menu; its
    // picker takes a letter.
    ASSERT_NO_FATAL_FAILURE(
        clickBoth(host->mapToScene(QPointF(8 + referencePopup->style().iconSize() / 2 + 4, 4 + row / 2))));
    auto* iconRow = find("menuIconRow-script");
    ASSERT_NE(iconRow, nullptr) << "no icon menu";
    ASSERT_NO_FATAL_FAILURE(clickBoth("iconChange", iconRow, "mode Emoji or text"));
    screenshot("app-pane-icon-menu.png");
    ASSERT_NO_FATAL_FAILURE(clickBoth("mode Emoji or text", nullptr, "emojiText"));
    ASSERT_NO_FATAL_FAILURE(clickBoth("emojiText"));
    keys({"Q"}, "type");
    ASSERT_TRUE(qtest::waitUntil([&] {
        return stored().glyph(ui::IconKind::script) == ui::KindIcon::Glyph{ui::KindIcon::Text{"Q"}};
    })) << "the letter is not stored";
    // The picker stays open for a second character, its field holding the first: typed
    // in the reference's field too, which keeps what was typed in it.
    QTest::keyClick(&reference->window(), 'Q');
    ASSERT_NO_FATAL_FAILURE(waitUntilBothShow("emojiText"));
    screenshot("app-pane-icon-picker.png");
    keys({"Escape"});
    keys({"Escape"});
    QTest::keyClick(&reference->window(), Qt::Key_Escape);
    QTest::keyClick(&reference->window(), Qt::Key_Escape);
    settle();
    ASSERT_TRUE(pumpUntil([&] { return find("emojiText") == nullptr; }));
    ASSERT_NO_FATAL_FAILURE(waitUntilBothShow("previewHost"));

    // The popup's background opens its menu; its width is typed. The point is the one of
    // the background farthest from every other part, so text that ends a pixel apart in
    // the two windows does not take the click.
    ASSERT_NO_FATAL_FAILURE(clickBoth(host->mapToScene(emptyBackground(host))));
    auto* width = find("widthSlider");
    ASSERT_NE(width, nullptr) << "no popup menu";
    ASSERT_NO_FATAL_FAILURE(clickBoth("numberInput", width));
    keys({"ctrl+a"});
    keys({"600"}, "type");
    screenshot("app-pane-width-typed.png");
    keys({"Return"});
    ASSERT_TRUE(qtest::waitUntil([&] { return stored().width == 600; })) << "the width is not stored";
    EXPECT_EQ(tool({"get", "popup.width"}).out, "600\n");
    keys({"Escape"});
    for (int i = 0; i < 2 && find("widthSlider"); ++i) {
        QTest::keyClick(&reference->window(), Qt::Key_Escape);
        settle();
    }

    // The command line's change shows in the open pane: the preview popup reaches further.
    // The pointer, in both windows, away from the presets, which would show theirs. The
    // width was typed in the app only: the reference takes the app's stored style, and
    // the app has closed its menu once its preview looks as the reference's does.
    xdotool({"mousemove", "--sync", std::to_string(settingsArea.x + 600), std::to_string(settingsArea.y + 100)});
    QTest::mouseMove(&reference->window(), QPoint(600, 100));
    referencePopup->setStyle(stored());
    settle();
    ASSERT_NO_FATAL_FAILURE(waitUntilBothShow("previewHost"));
    const QPointF beyond = host->mapToScene(QPointF(640, 10));
    const QPoint probe(settingsArea.x + static_cast<int>(beyond.x()), settingsArea.y + static_cast<int>(beyond.y()));
    const QRgb before = screenshot("app-pane-width-600.png").pixel(probe);
    const auto set = tool({"set", "popup.width", "700"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_TRUE(qtest::waitUntil([&] { return screenshot("app-pane-width-700.png").pixel(probe) != before; }))
        << "the pane does not show the new width";

    // The next popup at the caret has the new width.
    keys({"alt+F4"});
    reference.reset();
    xdotool({"windowactivate", "--sync", terminalId});
    ASSERT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == terminalId; }));
    panel = popupBelowTheCaret("git ch", grid.x, grid.y, grid.cellWidth, grid.cellHeight, "app-pane-popup-after.png");
    EXPECT_EQ(windowInfo(panel).width, widthBefore + 260);
}

// kitty fills in the text area of its terminal device; its grid is centred in the window.
TEST_F(AppProgramTest, APopupAtTheCaretOfAZshInKitty) {
    ASSERT_NO_FATAL_FAILURE(
        open({"/usr/bin/kitty", "--config", "NONE", "-o", "font_size=10", "-o", "remember_window_size=no", "-o",
              "initial_window_width=640", "-o", "initial_window_height=400", "/usr/bin/zsh", "-i"},
             {{"LIBGL_ALWAYS_SOFTWARE", "1"}}));
    if (HasFatalFailure()) {
        return;
    }
    const auto device = caret::TerminalDevice::size(std::stoi(shellPid));
    ASSERT_TRUE(device && device->width > 0 && device->columns > 0) << "kitty reports no pixels";
    const int cellWidth = static_cast<int>(device->width / device->columns);
    const int cellHeight = static_cast<int>(device->height / device->lines);
    const WindowInfo window = windowInfo(terminalId);
    const int gridX = window.x + (window.width - static_cast<int>(device->columns) * cellWidth) / 2;
    const int gridY = window.y + (window.height - static_cast<int>(device->lines) * cellHeight) / 2;
    const auto panel = popupAtTheCell("git ch", {gridX, gridY, cellWidth, cellHeight}, "app-kitty-popup.png");
    ASSERT_NO_FATAL_FAILURE(acceptAndRun(panel, "git checkout"));
}

// The terminals of this platform, each as a person starts it: the popup sits at the caret
// cell (within 3 pixels) once the one setup step it needs is done, and Tab then Return
// runs the suggestion.
class TerminalsTest : public AppProgramTest {
protected:
    // The largest child window of a terminal's window, where it draws its text.
    WindowInfo largestChild(const std::string& window) {
        const std::string tree = X11Session::current().run({"/usr/bin/xwininfo", "-children", "-id", window});
        WindowInfo best;
        std::istringstream lines(tree);
        for (std::string line; std::getline(lines, line);) {
            // "     0x20000f (has no name): ()  480x312+14+2  +54+42"
            int w = 0, h = 0, rx = 0, ry = 0, ax = 0, ay = 0;
            const auto paren = line.rfind(')');
            if (line.find("0x") == std::string::npos || paren == std::string::npos ||
                std::sscanf(line.c_str() + paren + 1, " %dx%d%d%d %d%d", &w, &h, &rx, &ry, &ax, &ay) != 6) {
                continue;
            }
            if (w * h > best.width * best.height) {
                best = {.x = ax, .y = ay, .width = w, .height = h, .viewable = true};
            }
        }
        return best;
    }
};

// Debian installs urxvt setgid, so its zsh starts without the test's TMPDIR: the channel is
// found all the same. The text area is right of urxvt's scrollbar.
TEST_F(TerminalsTest, Urxvt) {
    open({"/usr/bin/urxvt", "-geometry", "80x24+40+40", "-fn", "fixed", "-e", "/usr/bin/zsh", "-i"});
    if (HasFatalFailure()) {
        return;
    }
    const WindowInfo area = largestChild(terminalId);
    ASSERT_GT(area.width, 0) << "no text area";
    const Grid grid{area.x, area.y, area.width / 80, area.height / 24};
    ASSERT_GT(area.x - windowInfo(terminalId).x, 2 + grid.cellWidth) << "the scrollbar is left of the text";
    const auto panel = popupAtTheCell("git ch", grid, "app-urxvt-popup.png");
    ASSERT_NO_FATAL_FAILURE(acceptAndRun(panel, "git checkout"));
}

// Alacritty keeps its grid at the top left of its window, with the pixels it reports on its
// terminal device. It gives its shell the account's home whatever HOME says: the shell is
// handed the test's again.
TEST_F(TerminalsTest, Alacritty) {
    open({"/usr/bin/alacritty", "--config-file", "/dev/null", "-o", "font.size=10", "-o",
          "window.dimensions.columns=80", "-o", "window.dimensions.lines=24", "-e", "/usr/bin/env",
          "HOME=" + home.home().string(), "/usr/bin/zsh", "-i"},
         {{"LIBGL_ALWAYS_SOFTWARE", "1"}});
    if (HasFatalFailure()) {
        return;
    }
    const auto device = caret::TerminalDevice::size(std::stoi(shellPid));
    ASSERT_TRUE(device && device->width > 0 && device->columns > 0) << "Alacritty reports no pixels";
    const WindowInfo window = windowInfo(terminalId);
    const Grid grid{window.x, window.y, static_cast<int>(device->width / device->columns),
                    static_cast<int>(device->height / device->lines)};
    const auto panel = popupAtTheCell("git ch", grid, "app-alacritty-popup.png");
    ASSERT_NO_FATAL_FAILURE(acceptAndRun(panel, "git checkout"));
}

// The VTE terminals show their caret through the desktop's accessibility, the one step
// the app asks for where they are installed: with it on, the popup is at the caret.
class VteTerminalsTest : public TerminalsTest {
protected:
    std::unique_ptr<qtest::DbusSession> session;

    void SetUp() override {
        // What the bus starts (the accessibility launcher) runs on the test's X server, and
        // the terminals' settings stay in memory.
        home.setEnv("DISPLAY", X11Session::current().display());
        home.setEnv("GSETTINGS_BACKEND", "memory");
        session = std::make_unique<qtest::DbusSession>();
        ASSERT_NO_FATAL_FAILURE(test::enableAccessibility());
    }
    void TearDown() override {
        TerminalsTest::TearDown();
        terminalLauncher.reset();
        terminal.reset();
        session.reset();
    }

    // The terminal view as the terminal shows it to accessibility: its grid fills it, but
    // for a padding of a pixel or two.
    Grid terminalView() {
        // A starved terminal answers late, not never; and libatspi keeps for good a call it
        // gives up on, which the leak check at exit reports.
        auto accessibility = caret::makeAtSpiAccessibility(std::chrono::seconds(10));
        const auto owner = static_cast<std::int32_t>(std::stoi(xdotool({"getwindowpid", terminalId})));
        std::optional<caret::Rect> frame;
        EXPECT_TRUE(qtest::waitUntil([&] {
            auto app = accessibility->application(owner);
            auto focused = app ? app->read<caret::AXElementRef>("AXFocusedUIElement").value_or(nullptr) : nullptr;
            frame = focused ? focused->read<caret::Rect>("AXFrame") : std::nullopt;
            return frame && frame->width > 0;
        })) << "the terminal shows no view";
        if (!frame) {
            return {};
        }
        return {static_cast<int>(frame->x), static_cast<int>(frame->y), static_cast<int>(frame->width) / 80,
                static_cast<int>(frame->height) / 24};
    }

    void popupInTerminal(std::vector<std::string> argv, const std::string& artefact,
                         std::vector<std::string> launcher = {}) {
        ASSERT_NO_FATAL_FAILURE(
            open(std::move(argv), {{"GTK_THEME", "Adwaita"}, {"NO_AT_BRIDGE", std::nullopt}}, std::move(launcher)));
        const Grid grid = terminalView();
        ASSERT_GT(grid.cellWidth, 0);
        const auto panel = popupAtTheCell("git ch", grid, artefact);
        ASSERT_NO_FATAL_FAILURE(acceptAndRun(panel, "git checkout"));
    }
};

TEST_F(VteTerminalsTest, XfceTerminal) {
    ASSERT_NO_FATAL_FAILURE(popupInTerminal({"/usr/bin/xfce4-terminal", "--disable-server", "--geometry", "80x24+40+40",
                                             "-x", "/usr/bin/zsh", "-i"},
                                            "app-xfce-terminal-popup.png"));
}

// GNOME Terminal's windows belong to its server, which its command asks over the session
// bus; the server is started first, as the bus would.
TEST_F(VteTerminalsTest, GnomeTerminal) {
    const std::string app = "dev.quillfen.TestTerminal";
    // Its command would otherwise ask the bus to start a server it has no entry for.
    auto bus = platform::NotificationCenter::connectSession();
    ASSERT_TRUE(bus);
    launcherWaitsFor = [&] { return bus->nameOwner(app).has_value(); };
    ASSERT_NO_FATAL_FAILURE(popupInTerminal({"/usr/libexec/gnome-terminal-server", "--app-id", app},
                                            "app-gnome-terminal-popup.png",
                                            {"/usr/bin/gnome-terminal", "--app-id", app, "--geometry", "80x24+40+40",
                                             "--", "/usr/bin/zsh", "-i"}));
}

TEST_F(VteTerminalsTest, Tilix) {
    ASSERT_NO_FATAL_FAILURE(popupInTerminal({"/usr/bin/tilix", "--new-process", "--geometry", "80x24+40+40", "-e",
                                             "/usr/bin/zsh -i"},
                                            "app-tilix-popup.png"));
}

// Konsole shows its cursor to no accessibility reader, only to the input method: with the
// app's input method on, the one step the window asks for where Konsole is installed, the
// popup is at the caret cell, found on the screen as Konsole's block cursor.
class InputMethodTerminalsTest : public TerminalsTest {
protected:
    std::unique_ptr<qtest::IBusDaemon> ibus;
    std::unique_ptr<qtest::DbusSession> session;

    void SetUp() override {
        home.setEnv("DISPLAY", X11Session::current().display());
        // Before the bus, which starts IBus's portal with the variables it sets.
        ibus = std::make_unique<qtest::IBusDaemon>(home);
        session = std::make_unique<qtest::DbusSession>();
        ibus->start();
    }
    void TearDown() override {
        TerminalsTest::TearDown();
        terminal.reset();
        session.reset();
        ibus.reset();
    }

    // The tallest block of one colour, other than the background, that is at least five
    // pixels wide and taller than wide: a block cursor, which no glyph is.
    static std::optional<QRect> blockCursor(const QImage& shot, const WindowInfo& window) {
        const QImage image = shot.convertToFormat(QImage::Format_RGB32);
        const QRect area = QRect(window.x, window.y, window.width, window.height).intersected(image.rect());
        const QRgb background = image.pixel(area.center().x(), area.bottom() - 20);
        struct Run {
            int x0, x1;
            QRgb colour;
        };
        std::optional<QRect> best;
        std::map<std::pair<int, int>, std::pair<int, QRgb>> open; // (x0, x1) -> (first row, colour)
        for (int y = area.top(); y <= area.bottom() + 1; ++y) {
            std::vector<Run> runs;
            for (int x = area.left(); y <= area.bottom() && x <= area.right();) {
                const QRgb colour = image.pixel(x, y);
                int end = x;
                while (end + 1 <= area.right() && image.pixel(end + 1, y) == colour) {
                    ++end;
                }
                if (colour != background && end - x + 1 >= 5 && end - x + 1 <= 40) {
                    runs.push_back({x, end, colour});
                }
                x = end + 1;
            }
            std::map<std::pair<int, int>, std::pair<int, QRgb>> next;
            for (const auto& run : runs) {
                const auto key = std::make_pair(run.x0, run.x1);
                const auto it = open.find(key);
                next[key] = it != open.end() && it->second.second == run.colour ? it->second : std::make_pair(y, run.colour);
            }
            for (const auto& [key, start] : open) {
                if (next.contains(key) && next[key] == start) {
                    continue;
                }
                const QRect block(QPoint(key.first, start.first), QPoint(key.second, y - 1));
                // Taller than wide, as a cell is, but no scrollbar or other widget.
                if (block.height() > block.width() && block.height() <= 3 * block.width() && block.height() <= 40 &&
                    (!best || block.height() > best->height())) {
                    best = block;
                }
            }
            open = std::move(next);
        }
        return best;
    }
};

TEST_F(InputMethodTerminalsTest, Konsole) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const auto identity = input::InputMethodIdentity::normal();
    const auto on = qtest::Process({.argv = {std::string(QUILLFEN_BIN_DIR) + "/quillfen", "settings", "set",
                                             "terminals.zed-input", "on"}})
                        .finish();
    ASSERT_EQ(on.exitCode, 0) << on.err;
    auto sources = input::InputSources::ibus();
    ASSERT_TRUE(qtest::waitUntil([&] { return sources->selected(identity.sourceID); }, std::chrono::seconds(60)))
        << "the app did not turn its input method on";
    ASSERT_NO_FATAL_FAILURE(open({"/usr/bin/konsole", "--separate", "--nofork", "--hide-menubar", "--geometry",
                                  "800x480+40+40", "-e", "/usr/bin/zsh", "-i"},
                                 {{"QT_IM_MODULE", "ibus"}, {"QT_QPA_PLATFORM", "xcb"}}));
    // At the empty prompt the cursor is after "READY> ", on the top row.
    std::optional<QRect> cursor;
    ASSERT_TRUE(qtest::waitUntil([&] {
        cursor = blockCursor(screenshot("app-konsole-prompt.png"), windowInfo(terminalId));
        return cursor.has_value() && cursor->height() >= 8;
    })) << "no block cursor in Konsole's window";
    const Grid grid{cursor->x() - 7 * cursor->width(), cursor->y(), cursor->width(), cursor->height()};
    const auto panel = popupAtTheCell("git ch", grid, "app-konsole-popup.png");
    ASSERT_NO_FATAL_FAILURE(acceptAndRun(panel, "git checkout"));
}

// The popup goes when another window becomes active and comes back for its terminal,
// follows a move, and after a resize shows again at the next keystroke.
TEST_F(AppProgramTest, ThePopupFollowsItsTerminalsWindow) {
    ASSERT_NO_FATAL_FAILURE(
        open({"/usr/bin/xterm", "-geometry", "80x24+40+40", "-fn", "fixed", "-e", "/usr/bin/zsh", "-i"}));
    if (HasFatalFailure()) {
        return;
    }
    qtest::Process::Options o;
    o.argv = {"/usr/bin/xmessage", "-name", "quillfen-other", "-geometry", "300x100+700+500", "another window"};
    o.environment = {{"DISPLAY", X11Session::current().display()}};
    qtest::Process other(o);
    std::string otherId;
    ASSERT_TRUE(qtest::waitUntil([&] {
        otherId = xdotool({"search", "--onlyvisible", "--classname", "quillfen-other"});
        return !otherId.empty();
    }));
    otherId = otherId.substr(0, otherId.find('\n'));
    xdotool({"windowactivate", "--sync", terminalId});
    const WindowInfo window = windowInfo(terminalId);
    const auto panel = popupBelowTheCaret("git ch", window.x + 2, window.y + 2, (window.width - 4) / 80,
                                          (window.height - 4) / 24, "app-xterm-follow.png");
    const auto offset = [&] {
        const auto t = windowInfo(terminalId);
        const auto p = windowInfo(panel);
        return std::pair{p.x - t.x, p.y - t.y};
    };
    const auto placed = offset();

    xdotool({"windowactivate", "--sync", otherId});
    EXPECT_TRUE(qtest::waitUntil([&] { return !windowInfo(panel).viewable; })) << "the popup stays over another window";
    xdotool({"windowactivate", "--sync", terminalId});
    EXPECT_TRUE(qtest::waitUntil([&] { return windowInfo(panel).viewable && offset() == placed; }))
        << "the popup does not come back: " << windowInfo(panel).viewable << " at " << offset().first << ","
        << offset().second << ", was " << placed.first << "," << placed.second;

    const auto before = windowInfo(terminalId);
    xdotool({"windowmove", "--sync", terminalId, "300", "200"});
    EXPECT_TRUE(qtest::waitUntil([&] {
        return windowInfo(terminalId).x != before.x && windowInfo(panel).viewable && offset() == placed;
    })) << "the popup does not follow the move: " << windowInfo(panel).viewable << " at " << offset().first << ","
         << offset().second << ", was " << placed.first << "," << placed.second;

    xdotool({"windowsize", "--sync", terminalId, "600", "400"});
    EXPECT_TRUE(qtest::waitUntil([&] { return !windowInfo(panel).viewable; }));
    xdotool({"type", "--delay", "50", "e"});
    EXPECT_TRUE(qtest::waitUntil([&] { return windowInfo(panel).viewable && windowInfo(panel).y > windowInfo(terminalId).y; }))
        << "no popup after the resize";
    EXPECT_EQ(line(), "git che");
    EXPECT_EQ(xdotool({"getwindowfocus"}), terminalId);

    // Closed, then the window moves: the next key shows the popup at the caret's new place,
    // the same row of the window, not where the window was when the popup closed.
    const int row = offset().second;
    xdotool({"key", "Escape"});
    EXPECT_TRUE(qtest::waitUntil([&] { return !windowInfo(panel).viewable; }));
    const auto open = windowInfo(terminalId);
    xdotool({"windowmove", "--sync", terminalId, "120", "90"});
    ASSERT_TRUE(qtest::waitUntil([&] { return windowInfo(terminalId).x != open.x; }));
    xdotool({"type", "--delay", "50", "r"});
    EXPECT_TRUE(qtest::waitUntil([&] { return windowInfo(panel).viewable && offset().second == row; }))
        << "the popup is at " << offset().second << " below the window's top, was " << row;
    EXPECT_EQ(line(), "git cher");
}

// The Terminal section's Colors tab in the running app: a scheme picked there reaches the
// live zsh in xterm at its next prompt, and a scheme set with the command-line tool shows
// in the open tab.
class ColorsTabProgramTest : public SettingsProgramTest {
protected:
    void openColorsTab() {
        storePage(settingswindow::SettingsSection::terminals, "colors");
        // The reference's terminal look on the same files as the app's.
        makeReferenceTerminal(home.paths());
        ASSERT_NO_FATAL_FAILURE(openSettingsWindow([&](settingswindow::SettingsWindow::Inputs& inputs) {
            inputs.fonts = terminalpane::systemFontsBackend(home.paths());
            inputs.terminalLook = referenceTerminal.get();
        }));
    }
    // Runs a line in the terminal and waits for the next prompt.
    void run(const std::string& line) {
        xdotool({"windowactivate", "--sync", terminalId});
        ASSERT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == terminalId; }));
        xdotool({"type", "--delay", "30", line});
        ASSERT_TRUE(newPrompt());
    }
    std::string lsColors() {
        run("print -r -- ${LS_COLORS-none} > ~/ls.txt");
        if (HasFatalFailure()) {
            return {};
        }
        return trimmed(qtest::readFile(home.home() / "ls.txt"));
    }
    const colors::ColorScheme& preset(const std::string& id) const {
        for (const auto& [presetID, scheme] : referenceTerminal->presets()) {
            if (presetID == id) {
                return scheme;
            }
        }
        throw std::runtime_error("no preset " + id);
    }
    static QRgb rgb(const colors::ColorScheme& scheme) {
        return qRgb(scheme.background.red, scheme.background.green, scheme.background.blue);
    }
};

TEST_F(ColorsTabProgramTest, APickedSchemeReachesTheLiveTerminalAndTheToolsSchemeShowsInTheTab) {
    ASSERT_NO_FATAL_FAILURE(
        open({"/usr/bin/xterm", "-geometry", "80x24+10+40", "-fn", "fixed", "-e", "/usr/bin/zsh", "-i"}));
    if (HasFatalFailure()) {
        return;
    }
    // An empty cell of the last row, left of where the settings window goes.
    const WindowInfo terminalArea = windowInfo(terminalId);
    const QPoint cell(terminalArea.x + 20, terminalArea.y + terminalArea.height - 8);
    EXPECT_EQ(lsColors(), "none");
    // File lists coloured beforehand (the card's switch lies below the fold of the page,
    // where its view test clicks it): the tab's pick keeps them.
    qtest::Process::Options lists;
    lists.argv = {std::string(QUILLFEN_BIN_DIR) + "/quillfen", "colors", "set", "one-dark", "--lists"};
    const auto listed = qtest::Process(lists).finish();
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    ASSERT_NO_FATAL_FAILURE(openColorsTab());
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_NE(find("scheme-preset:nord"), nullptr) << "no gallery in the reference";
    xdotool({"windowactivate", "--sync", settingsId});
    EXPECT_NE(screenshot("app-colors-tab.png").pixel(cell), rgb(preset("nord")));

    // Picked in the tab: the colours go on, and the next prompt of the live zsh has them.
    ASSERT_NO_FATAL_FAILURE(clickAppOnceShown("scheme-preset:nord"));
    const colors::ColorStore store(home.paths());
    ASSERT_TRUE(qtest::waitUntil([&] {
        const auto selection = store.readSelection();
        return selection && selection->scheme == colors::ColorStore::customSchemeID;
    })) << "no colour selection written";
    EXPECT_EQ(store.load("custom").ansi, preset("nord").ansi);
    ASSERT_NO_FATAL_FAILURE(run("true"));
    EXPECT_TRUE(qtest::waitUntil([&] { return screenshot("app-colors-picked.png").pixel(cell) == rgb(preset("nord")); }))
        << std::hex << screenshot("app-colors-picked.png").pixel(cell);

    // The pick kept the file lists: LS_COLORS in the next command.
    EXPECT_TRUE(store.readSelection()->lists);
    const std::string ls = lsColors();
    EXPECT_NE(ls, "none");
    EXPECT_NE(ls.find("di="), std::string::npos) << ls;

    // The tool's scheme shows in the open tab as this process draws it from the files.
    // Folded, the gallery shows the row of the scheme in use: one-dark's place in nord's
    // row is dracula's in its own.
    referenceTerminal->reload();
    settle();
    ASSERT_NE(find("scheme-preset:one-dark"), nullptr);
    const QRect tile = onScreen(find("scheme-preset:one-dark"));
    xdotool({"windowactivate", "--sync", settingsId});
    const QImage before = screenshot("app-colors-before-tool.png").copy(tile);
    qtest::Process::Options set;
    set.argv = {std::string(QUILLFEN_BIN_DIR) + "/quillfen", "colors", "set", "dracula"};
    const auto outcome = qtest::Process(set).finish();
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    referenceTerminal->reload();
    settle();
    auto* dracula = find("scheme-preset:dracula");
    ASSERT_NE(dracula, nullptr);
    EXPECT_TRUE(dracula->property("isSelected").toBool());
    ASSERT_EQ(onScreen(dracula), tile);
    xdotool({"windowactivate", "--sync", settingsId});
    const QRect area(dracula->mapToScene(QPointF(0, 0)).toPoint(), tile.size());
    const QImage expected = reference->window().grabWindow().copy(area).convertToFormat(QImage::Format_RGB32);
    double same = 0;
    EXPECT_TRUE(qtest::waitUntil([&] {
        same = sameShare(screenshot("app-colors-tool.png").copy(tile), expected);
        return same > 0.97;
    })) << "the tab does not show the tool's scheme: " << same;
    EXPECT_LT(sameShare(before, expected), 0.97);
    ASSERT_NO_FATAL_FAILURE(run("true"));
    EXPECT_TRUE(qtest::waitUntil([&] { return screenshot("app-colors-tool.png").pixel(cell) == rgb(preset("dracula")); }));
}

} // namespace
} // namespace quillfen::app

namespace quillfen::app {
namespace {

// The Terminal section's Tab Title tab of the running app, with a zsh in xterm: what the
// tab sets is the terminal's window name at the next prompt. Where to click comes from
// the same window made in this process on a home of its own.
class TabTitleProgramTest : public SettingsProgramTest {
protected:
    fs::path referenceRoot = home.root() / "reference";

    // The settings window opens on the Tab Title tab, in the app and in the reference.
    TabTitleProgramTest() { storePage(settingswindow::SettingsSection::terminals, "title"); }

    void openSettings() {
        platform::Environment environment = home.environment();
        environment["HOME"] = (referenceRoot / "home").string();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "ZDOTDIR"}) {
            environment.erase(name);
        }
        makeReferenceTerminal(platform::UserPaths(environment));
        ASSERT_NO_FATAL_FAILURE(openSettingsWindow([&](settingswindow::SettingsWindow::Inputs& inputs) {
            inputs.fonts = std::make_shared<NoFonts>();
            inputs.terminalLook = referenceTerminal.get();
        }));
    }
    // Clicks the middle of the item as the reference draws it, in the app's window; with
    // `alsoReference` in the reference too, so it shows what the app shows next.
    void click(QQuickItem* item, bool alsoReference = false) {
        ASSERT_NE(item, nullptr);
        const QPointF point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        if (alsoReference) {
            ASSERT_NO_FATAL_FAILURE(clickBoth(point));
        } else {
            ASSERT_NO_FATAL_FAILURE(clickApp(point));
        }
    }
    shell::TabTitleDesign stored() const { return shell::TabTitleStore(home.paths()).load(); }
    // The terminal's window name after its next prompt.
    std::string windowNameAtNextPrompt() {
        xdotool({"windowactivate", "--sync", terminalId});
        EXPECT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == terminalId; }));
        EXPECT_TRUE(newPrompt());
        const std::string line = trimmed(X11Session::current().run({"/usr/bin/xprop", "-id", terminalId, "WM_NAME"}));
        const auto open = line.find('"');
        const auto close = line.rfind('"');
        return open == std::string::npos || close <= open ? line : line.substr(open + 1, close - open - 1);
    }
};

TEST_F(TabTitleProgramTest, TheTabSetsTheTitleOfALiveZshInXterm) {
    ASSERT_NO_FATAL_FAILURE(
        open({"/usr/bin/xterm", "-geometry", "80x24+10+40", "-fn", "fixed", "-e", "/usr/bin/zsh", "-i"}));
    if (HasFatalFailure()) {
        return;
    }
    // At home, so the folder part reads "~".
    xdotool({"type", "--delay", "50", "cd ~"});
    ASSERT_TRUE(newPrompt());
    const std::string before = windowNameAtNextPrompt();
    EXPECT_NE(before, "~");

    ASSERT_NO_FATAL_FAILURE(openSettings());
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_NE(find("titleCard"), nullptr) << "the reference is not on the Tab Title tab";
    ASSERT_NO_FATAL_FAILURE(clickAppOnceShown("titleSwitch"));
    ASSERT_TRUE(qtest::waitUntil([&] { return stored().isOn; })) << "the switch did not reach the tab title";
    screenshot("app-terminal-title-tab.png");
    EXPECT_EQ(windowNameAtNextPrompt(), "~");

    // A text part: added, its menu open at its chip, its words typed there. The reference's
    // title is on as the app's: while it is off the part menu has the title's switch above
    // the words, and a click placed by it lands a row below the app's field.
    referenceTerminal->editTitle([](shell::TabTitleDesign& title) { title.isOn = true; });
    settle();
    ASSERT_NO_FATAL_FAILURE(click(find("titleAddText"), true));
    auto* words = find("titlePartText");
    ASSERT_NE(words, nullptr) << "the new part's menu is not open in the reference";
    ASSERT_TRUE(qtest::waitUntil([&] {
        const auto design = stored();
        return design.parts.size() == 6 && design.parts.back().kind == shell::TabTitleDesign::Kind::text;
    })) << "no text part in the app";
    ASSERT_NO_FATAL_FAILURE(click(find("textBoxInput", words)));
    keys({"ctrl+a"});
    keys({"on-call"}, "type");
    ASSERT_TRUE(qtest::waitUntil([&] {
        const auto design = stored();
        return design.parts.size() == 6 && design.parts.back().text == "on-call" && design.parts.back().isOn;
    })) << "the words did not reach the tab title";
    screenshot("app-terminal-title-text-part.png");
    const std::string name = windowNameAtNextPrompt();
    EXPECT_TRUE(name.starts_with("~ ")) << name;
    EXPECT_TRUE(name.ends_with(" on-call")) << name;
}

} // namespace
} // namespace quillfen::app

namespace quillfen::app {
namespace {

// The Terminal section's Prompt tab of the running app, with a zsh in xterm inside a git
// repository: the prompt picked in the gallery, and a part moved in the design card, show
// at the next prompt of the live shell, as xterm's own screen has them. The reference's
// look reads the app's files, so it draws what the app draws once reloaded.
class PromptTabProgramTest : public SettingsProgramTest {
protected:
    fs::path prints = home.root() / "screens";

    PromptTabProgramTest() { storePage(settingswindow::SettingsSection::terminals, "prompt"); }

    // xterm writes its screen as text into `prints` on ctrl+shift+p.
    void openPrintingXterm() {
        fs::create_directories(prints);
        ASSERT_NO_FATAL_FAILURE(open(
            {"/usr/bin/xterm", "-geometry", "80x24+10+40", "-fn", "fixed", "-xrm",
             "XTerm*printFileImmediate: " + (prints / "screen").string(), "-xrm", "XTerm*printOptsImmediate: 1", "-xrm",
             "XTerm*VT100.translations: #override Ctrl Shift <Key>P: print-immediate()", "-e", "/usr/bin/zsh", "-i"}));
    }
    void openSettings() {
        makeReferenceTerminal(home.paths());
        ASSERT_NO_FATAL_FAILURE(openSettingsWindow([&](settingswindow::SettingsWindow::Inputs& inputs) {
            inputs.fonts = terminalpane::systemFontsBackend(home.paths());
            inputs.terminalLook = referenceTerminal.get();
        }));
    }
    // The rows xterm shows now, trailing blanks removed.
    std::vector<std::string> screen() {
        xdotool({"windowactivate", "--sync", terminalId});
        EXPECT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == terminalId; }));
        for (const auto& old : fs::directory_iterator(prints)) {
            fs::remove(old.path());
        }
        xdotool({"key", "ctrl+shift+p"});
        std::vector<std::string> rows;
        EXPECT_TRUE(qtest::waitUntil([&] {
            rows.clear();
            for (const auto& print : fs::directory_iterator(prints)) {
                std::istringstream in(qtest::readFile(print.path()));
                for (std::string row; std::getline(in, row);) {
                    rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
                }
            }
            return rows.size() == 24;
        })) << "xterm did not print its screen";
        return rows;
    }
    // The screen once the next prompt shows as `shows` wants it.
    std::vector<std::string> nextPrompt(const std::function<bool(const std::vector<std::string>&)>& shows) {
        xdotool({"windowactivate", "--sync", terminalId});
        EXPECT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == terminalId; }));
        EXPECT_TRUE(newPrompt());
        std::vector<std::string> rows;
        qtest::waitUntil([&] { return shows(rows = screen()); }, std::chrono::seconds(10));
        return rows;
    }
    static std::string joined(const std::vector<std::string>& rows) {
        std::string out;
        for (const auto& row : rows) {
            out += row + "\n";
        }
        return out;
    }
    // The settings page scrolled to its end, in the reference and in the app: the end is
    // the one place both reach alike.
    void scrollToEnd() {
        auto* page = find("page");
        ASSERT_NE(page, nullptr);
        page->setProperty("contentY", std::max(0.0, page->property("contentHeight").toDouble() - page->height()));
        settle();
        xdotool({"windowactivate", "--sync", settingsId});
        xdotool({"mousemove", "--sync", std::to_string(settingsArea.x + 12), std::to_string(settingsArea.y + 500)});
        xdotool({"click", "--repeat", "30", "--delay", "30", "5"});
    }
    // The row of the prompt's first line, which names the folder; -1 when none does.
    static int folderRow(const std::vector<std::string>& rows) {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].find("shop") != std::string::npos) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Whether the folder stands before the branch on the prompt's first line.
    static std::optional<bool> folderFirst(const std::vector<std::string>& rows) {
        const int row = folderRow(rows);
        if (row < 0 || rows[static_cast<size_t>(row)].find("trunk") == std::string::npos) {
            return std::nullopt;
        }
        const auto& line = rows[static_cast<size_t>(row)];
        return line.find("shop") < line.find("trunk");
    }
    void reloadReference() {
        referenceTerminal->reload();
        settle();
    }
};

TEST_F(PromptTabProgramTest, ThePickedPromptAndAMovedPartShowInALiveZshInXterm) {
    qtest::Process::Options init;
    init.argv = {"/usr/bin/git", "init", "-q", "-b", "trunk", (home.home() / "shop").string()};
    ASSERT_EQ(qtest::Process(init).finish().exitCode, 0);
    ASSERT_NO_FATAL_FAILURE(openPrintingXterm());
    if (HasFatalFailure()) {
        return;
    }
    xdotool({"type", "--delay", "50", "cd ~/shop"});
    const auto before = nextPrompt([](const auto& rows) { return !rows.empty() && rows[0] == "READY>"; });
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before[0], "READY>") << joined(before);

    ASSERT_NO_FATAL_FAILURE(openSettings());
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_NE(find("promptTile:Pure"), nullptr) << "the reference is not on the Prompt tab";
    screenshot("app-prompt-tab.png");

    // A ready-made prompt: its first line names the folder and the branch, its second
    // starts with its sign, in one of the theme's glyph forms.
    const auto& themes = referenceTerminal->themes();
    const auto pure = std::find_if(themes.begin(), themes.end(), [](const auto& entry) { return entry.first == "pure"; });
    ASSERT_NE(pure, themes.end());
    // Copies: a reload replaces the look's lists.
    const prompt::Theme pureTheme = pure->second;
    const auto& sign = pureTheme.prompt.back().front().text;
    ASSERT_TRUE(sign.has_value());
    const auto startsWithSign = [&](const std::string& row) {
        for (const auto level : {prompt::GlyphLevel::ascii, prompt::GlyphLevel::unicode, prompt::GlyphLevel::nerd}) {
            const std::string glyph = trimmed(sign->text(level));
            if (!glyph.empty() && row.starts_with(glyph)) {
                return true;
            }
        }
        return false;
    };
    ASSERT_NO_FATAL_FAILURE(clickAppOnceShown("promptTile:Pure"));
    ASSERT_TRUE(qtest::waitUntil([&] {
        reloadReference();
        return referenceTerminal->themeInUse() == "pure";
    })) << "the app did not pick the theme";
    const auto pureRows = nextPrompt([&](const auto& rows) {
        const int row = folderRow(rows);
        return row >= 0 && row + 1 < 24 && startsWithSign(rows[static_cast<size_t>(row) + 1]);
    });
    screenshot("app-prompt-pure.png");
    const int pureRow = folderRow(pureRows);
    ASSERT_GE(pureRow, 0) << joined(pureRows);
    EXPECT_TRUE(startsWithSign(pureRows[static_cast<size_t>(pureRow) + 1])) << joined(pureRows);
    EXPECT_EQ(folderFirst(pureRows), true) << joined(pureRows);
    EXPECT_EQ(pureRow, pureTheme.blankLineBefore ? 1 : 0) << joined(pureRows);

    // Yours, laid out as the design says: the folder before the branch, the symbol below.
    ASSERT_NO_FATAL_FAILURE(clickAppOnceShown("promptTile:Yours"));
    ASSERT_TRUE(qtest::waitUntil([&] {
        reloadReference();
        return referenceTerminal->promptInUse();
    })) << "the app did not use the prompt made here";
    const prompt::PromptDesign design = referenceTerminal->design();
    const auto indexOf = [&](prompt::PromptDesign::Block::Kind kind) {
        return std::find_if(design.blocks.begin(), design.blocks.end(), [&](const auto& b) { return b.kind == kind; }) -
               design.blocks.begin();
    };
    const bool designFolderFirst =
        indexOf(prompt::PromptDesign::Block::Kind::folder) < indexOf(prompt::PromptDesign::Block::Kind::gitBranch);
    const std::string symbol = design.symbol.text;
    const auto yours = nextPrompt([&](const auto& rows) {
        const int row = folderRow(rows);
        return row >= 0 && row + 1 < 24 && rows[static_cast<size_t>(row) + 1].starts_with(symbol) &&
               folderFirst(rows) == designFolderFirst;
    });
    const int yoursRow = folderRow(yours);
    ASSERT_GE(yoursRow, 0) << joined(yours);
    EXPECT_TRUE(yours[static_cast<size_t>(yoursRow) + 1].starts_with(symbol)) << joined(yours);
    EXPECT_EQ(folderFirst(yours), designFolderFirst) << joined(yours);

    // The branch's chip opens its menu; its move button swaps it with the folder.
    ASSERT_NO_FATAL_FAILURE(scrollToEnd());
    if (HasFatalFailure()) {
        return;
    }
    // Each click in the app waits until the app shows the target as the reference does.
    const auto [chipArea, chip] = settledInReference("chip:gitBranch");
    ASSERT_FALSE(chipArea.isEmpty()) << "the reference shows no branch chip";
    clickReference(chipArea.center());
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (QTest::qWaitFor([&] { return find("moveEarlier") != nullptr; }, 1000)) {
            break;
        }
        clickReference(chipArea.center());
    }
    ASSERT_NO_FATAL_FAILURE(waitUntilAppShows(chipArea, chip));
    ASSERT_NO_FATAL_FAILURE(clickApp(chipArea.center()));
    const auto [moveArea, move] = settledInReference(designFolderFirst ? "moveEarlier" : "moveLater");
    ASSERT_FALSE(moveArea.isEmpty()) << "the branch's menu is not open in the reference";
    ASSERT_NO_FATAL_FAILURE(waitUntilAppShows(moveArea, move));
    screenshot("app-prompt-part-menu.png");
    ASSERT_NO_FATAL_FAILURE(clickApp(moveArea.center()));
    ASSERT_TRUE(qtest::waitUntil([&] {
        reloadReference();
        const auto& now = referenceTerminal->design();
        const auto folder = std::find_if(now.blocks.begin(), now.blocks.end(),
                                         [](const auto& b) { return b.kind == prompt::PromptDesign::Block::Kind::folder; });
        const auto branch = std::find_if(now.blocks.begin(), now.blocks.end(), [](const auto& b) {
            return b.kind == prompt::PromptDesign::Block::Kind::gitBranch;
        });
        return (folder < branch) != designFolderFirst;
    })) << "the move did not reach the design";
    const auto moved = nextPrompt([&](const auto& rows) { return folderFirst(rows) == !designFolderFirst; });
    screenshot("app-prompt-moved.png");
    EXPECT_EQ(folderFirst(moved), !designFolderFirst) << joined(moved);
    const int movedRow = folderRow(moved);
    ASSERT_GE(movedRow, 0) << joined(moved);
    EXPECT_TRUE(moved[static_cast<size_t>(movedRow) + 1].starts_with(symbol)) << joined(moved);
}

} // namespace
} // namespace quillfen::app
