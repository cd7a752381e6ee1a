/*
 * Drives the caret locator against a made-up desktop and checks which source places the caret for
 * each strategy, and where. The fixture wires a fake accessibility tree and a fake window list
 * into one desktop, and each test changes those fakes before it asks for a lookup. Its window is
 * exactly the grid plus a border of 2, so nearly every grid placement comes out as the same cell.
 * Lookups are made directly, from the windows alone, or through completions, where the window list
 * can hold one running while others arrive.
 */
#include "QuillfenCaret/CaretLocator.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace quillfen::caret {
namespace {

using S = CaretStrategy;

// An element of a made-up accessibility tree: plain attributes, bounds per location,
// and a record of what was set.
class FakeElement : public AXElement {
public:
    // The transparent comparator lets a string_view be looked up without building a string.
    std::map<std::string, AXValue, std::less<>> attributes;
    // Keyed by the location of a one-character range.
    std::map<std::int64_t, Rect> bounds;
    std::vector<std::string> sets;

    // An attribute that was not put in the map reads as unset, so a test lists only what its
    // strategy should find.
    std::optional<AXValue> attribute(std::string_view name) override {
        const auto found = attributes.find(name);
        return found == attributes.end() ? std::nullopt : std::optional(found->second);
    }
    // Answers only for the bounds of exactly one character. A lookup that asked for the empty
    // range at the caret, or for a whole selection, would get nothing.
    std::optional<AXValue> attribute(std::string_view name, const TextRange& range) override {
        const auto found = bounds.find(range.location);
        if (name != "AXBoundsForRange" || range.length != 1 || found == bounds.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    // Records the name and drops the value, so tests can count how often something was switched
    // on. It reports success each time.
    bool set(std::string_view name, bool) override {
        sets.emplace_back(name);
        return true;
    }
};

class FakeAccessibility : public Accessibility {
public:
    bool trusted = true;
    std::map<std::int32_t, std::shared_ptr<FakeElement>> apps;
    bool isTrusted() override { return trusted; }
    // An unknown pid gives a null element, as for a process without an accessibility tree.
    AXElementRef application(std::int32_t pid) override {
        const auto found = apps.find(pid);
        return found == apps.end() ? nullptr : found->second;
    }
};

// Windows per process; a lookup can be held at the window list until released.
class FakeWindows : public WindowList {
public:
    std::map<std::int32_t, std::vector<Window>> list;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool holding = false;
    mutable bool held = false;

    // Announces that a lookup has arrived before it waits, so a test can tell that one is really
    // running. With holding unset the wait returns at once, which is how the other tests use it.
    // The wait releases the mutex, so the test can still change the flag.
    std::vector<Window> windows(std::int32_t pid) const override {
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !holding; });
        const auto found = list.find(pid);
        return found == list.end() ? std::vector<Window>{} : found->second;
    }
    std::optional<Front> front;
    std::optional<Front> frontmost() const override { return front; }
};

constexpr std::int32_t app = 100;
// The area agrees with the cells: 80 columns of 6 are 480, and 24 lines of 13 are 312.
const protocol::GridSize size{.lines = 24, .columns = 80, .cellWidth = 6, .cellHeight = 13, .areaWidth = 480, .areaHeight = 312};

struct Fixture : ::testing::Test {
    FakeAccessibility ax;
    FakeWindows windows;
    std::shared_ptr<FakeElement> application = std::make_shared<FakeElement>();
    std::shared_ptr<FakeElement> focused = std::make_shared<FakeElement>();
    // Declared after the fakes it points to, so it is destroyed before them.
    std::unique_ptr<CaretLocator> locator;

    // The focused element starts without attributes, so accessibility finds no caret until a test
    // adds some. The window alone is enough for a grid.
    void SetUp() override {
        ax.apps[app] = application;
        application->attributes["AXFocusedUIElement"] = AXElementRef(focused);
        windows.list[app] = {{.bounds = {50, 60, 484, 316}, .layer = 0}};
        locator = std::make_unique<CaretLocator>(desktop(1));
    }
    // Points at the fixture's fakes rather than copying them, so later changes to them show in a
    // locator that already exists. The scale is captured by value because the function outlives
    // this call.
    CaretDesktop desktop(double scale) {
        CaretDesktop d;
        d.accessibility = &ax;
        d.windows = &windows;
        d.displayScale = [scale](const Rect&) { return scale; };
        return d;
    }
    // The shell's pid, 200, differs from the terminal's, 100, so a test can see which of the two
    // is asked about.
    CaretLocator::Request request(S strategy, bool withGrid = true) {
        CaretLocator::Request r;
        r.pid = app;
        r.shell = 200;
        r.strategy = std::move(strategy);
        if (withGrid) {
            r.grid = protocol::GridCursor{.row = 3, .column = 7, .size = size};
        }
        return r;
    }
};

// The window's corner, plus the border of (484 - 480) / 2 = 2, plus 7 columns of 6 = 42 across and
// 3 rows of 13 = 39 down: 94, 101.
const Rect xtermCell{50 + 2 + 42, 60 + 2 + 39, 6, 13};

TEST_F(Fixture, AccessibilityCaret) {
    // An empty range at 4 is a caret before the fifth character, whose bounds are then taken as
    // they are.
    focused->attributes["AXSelectedTextRange"] = TextRange{4, 0};
    focused->bounds[4] = {10, 20, 7, 14};
    EXPECT_EQ(locator->lookup(request({S::Ax{}})), (Rect{10, 20, 7, 14}));
    // At the end of the text: after the previous character.
    focused->bounds.erase(4);
    // The previous character starts at 3 and is 7 wide, so the caret lands at 3 + 7 = 10, the same
    // place as before.
    focused->bounds[3] = {3, 20, 7, 14};
    EXPECT_EQ(locator->lookup(request({S::Ax{}})), (Rect{10, 20, 7, 14}));
    // At location 0 there is neither a character with bounds nor a previous one to stand after.
    focused->attributes["AXSelectedTextRange"] = TextRange{0, 0};
    EXPECT_EQ(locator->lookup(request({S::Ax{}})), std::nullopt);
}

TEST_F(Fixture, SelectionFallsBackToTheGrid) {
    // Two characters are selected. The first has bounds, so it is the length that makes
    // accessibility give no caret.
    focused->attributes["AXSelectedTextRange"] = TextRange{3, 2};
    focused->bounds[3] = {3, 20, 7, 14};
    EXPECT_EQ(locator->lookup(request({S::Ax{}})), std::nullopt);
    EXPECT_EQ(locator->lookup(request({S::AxOrGrid{GridLayout::generic()}})), xtermCell);
}

// The tree is window, then button and group, with the text area in the group. The button comes
// first, so the search has to get past it.
TEST_F(Fixture, XtermSearchesTheFocusedWindowAndEnablesOnce) {
    auto window = std::make_shared<FakeElement>();
    auto group = std::make_shared<FakeElement>();
    auto button = std::make_shared<FakeElement>();
    auto textarea = std::make_shared<FakeElement>();
    window->attributes["AXRole"] = std::string("AXWindow");
    group->attributes["AXRole"] = std::string("AXGroup");
    button->attributes["AXRole"] = std::string("AXButton");
    textarea->attributes["AXRole"] = std::string("AXTextArea");
    textarea->attributes["AXDOMClassList"] = std::vector<std::string>{"xterm-helper-textarea"};
    textarea->attributes["AXFocused"] = true;
    textarea->attributes["AXPosition"] = ui::Point{30, 40};
    textarea->attributes["AXSize"] = ui::Size{1, 15};
    // A matching element under a role that is not searched is never found.
    auto hidden = std::make_shared<FakeElement>(*textarea);
    button->attributes["AXChildren"] = std::vector<AXElementRef>{hidden};
    group->attributes["AXChildren"] = std::vector<AXElementRef>{textarea};
    window->attributes["AXChildren"] = std::vector<AXElementRef>{button, group};
    application->attributes["AXFocusedWindow"] = AXElementRef(window);

    // The rectangle is put together from the separate position and size attributes.
    EXPECT_EQ(locator->lookup(request({S::Xterm{}})), (Rect{30, 40, 1, 15}));
    EXPECT_EQ(locator->lookup(request({S::Xterm{}})), (Rect{30, 40, 1, 15}));
    // Two lookups leave one entry: the attribute is set on the application the first time and not
    // again.
    EXPECT_EQ(application->sets, std::vector<std::string>{"AXManualAccessibility"});

    // Only the copy under the button still matches now, so finding nothing shows that the button's
    // children are not searched.
    group->attributes["AXChildren"] = std::vector<AXElementRef>{};
    EXPECT_EQ(locator->lookup(request({S::Xterm{}})), std::nullopt);
}

TEST_F(Fixture, InputIsOneCellWide) {
    focused->attributes["AXFrame"] = Rect{10, 10, 300, 20};
    // Without a grid there is no cell width to use, so the field's whole frame is the answer.
    EXPECT_EQ(locator->lookup(request({S::Input{}}, false)), (Rect{10, 10, 300, 20}));
    // The width of 300 becomes the reported cell width, 6 at scale 1. Position and height stay
    // those of the field.
    EXPECT_EQ(locator->lookup(request({S::Input{}})), (Rect{10, 10, 6, 20}));
}

TEST_F(Fixture, SurfacePlacesTheGridInTheFocusedView) {
    // The view's frame equals the window's bounds, so the grid lands on the same cell as it would
    // in the window.
    focused->attributes["AXFrame"] = Rect{50, 60, 484, 316};
    EXPECT_EQ(locator->lookup(request({S::Surface{GridLayout::generic()}})), xtermCell);
    // The view's frame alone doesn't tell the row and column, so nothing is placed.
    EXPECT_EQ(locator->lookup(request({S::Surface{GridLayout::generic()}}, false)), std::nullopt);
}

TEST_F(Fixture, GridNeedsAReportAndAWindow) {
    EXPECT_EQ(locator->lookup(request({S::Grid{GridLayout::generic()}})), xtermCell);
    EXPECT_EQ(locator->lookup(request({S::Grid{GridLayout::generic()}}, false)), std::nullopt);
    EXPECT_EQ(locator->lookup(request({S::Unsupported{}})), std::nullopt);
    // A small palette window in front is skipped for the big one behind it.
    windows.list[app].insert(windows.list[app].begin(), {.bounds = {0, 0, 40, 20}, .layer = 0});
    // The palette, 40 by 20, cannot hold a grid of 480 by 312.
    EXPECT_EQ(locator->lookup(request({S::Grid{GridLayout::generic()}})), xtermCell);
    // The same bounds as at the start with another layer: a window outside layer 0 is not used
    // even when the grid would fit it.
    windows.list[app] = {{.bounds = {50, 60, 484, 316}, .layer = 3}};
    EXPECT_EQ(locator->lookup(request({S::Grid{GridLayout::generic()}})), std::nullopt);
}

TEST_F(Fixture, AReportWithoutPixelsTakesThemFromTheShellsTerminalDevice) {
    struct Case {
        const char* name;
        std::optional<TerminalDevice::Size> device;
        std::optional<Rect> caret;
    };
    const Case cases[] = {
        {"device with pixels", TerminalDevice::Size{.lines = 24, .columns = 80, .width = 480, .height = 312}, xtermCell},
        {"device without pixels", TerminalDevice::Size{.lines = 24, .columns = 80}, std::nullopt},
        {"no device", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::int32_t> asked;
        CaretDesktop d = desktop(1);
        // Recording the argument shows both that the device is asked once and that it is asked for
        // the shell, 200, not the terminal, 100.
        d.terminalSize = [&](std::int32_t shell) {
            asked.push_back(shell);
            return c.device;
        };
        CaretLocator located(std::move(d));
        auto r = request({S::Grid{GridLayout::generic()}});
        // Replaces the whole size, which drops the cell and area pixels. With the device's they
        // come back as 480 / 80 = 6 and 312 / 24 = 13.
        r.grid->size = {.lines = 24, .columns = 80};
        EXPECT_EQ(located.lookup(r), c.caret) << c.name;
        EXPECT_EQ(asked, std::vector<std::int32_t>{200}) << c.name;
        // A report with its own pixels is used as it is.
        asked.clear();
        EXPECT_EQ(located.lookup(request({S::Grid{GridLayout::generic()}})), xtermCell) << c.name;
        EXPECT_TRUE(asked.empty()) << c.name;
    }
}

// urxvt reports its whole window as its text area; its terminal device holds the grid's,
// and its scrollbar is left of the grid unless turned off.
TEST_F(Fixture, UrxvtIsPlacedFromTheDevicesTextArea) {
    const auto urxvt = TerminalTable::strategy("rxvt-unicode");
    struct Case {
        const char* name;
        // With the scrollbar the window is 12 + 2 + 480 + 2 = 496 wide, without it 484. The grid
        // keeps 2 to the right border, so its left edge is 14 or 2 into the window.
        double windowWidth;
        std::optional<TerminalDevice::Size> device;
        std::optional<Rect> caret;
    };
    const TerminalDevice::Size textArea{.lines = 24, .columns = 80, .width = 480, .height = 312};
    const Case cases[] = {
        {"scrollbar on the left", 12 + 2 + 480 + 2, textArea, Rect{50 + 14 + 42, 60 + 2 + 39, 6, 13}},
        {"no scrollbar", 2 + 480 + 2, textArea, Rect{50 + 2 + 42, 60 + 2 + 39, 6, 13}},
        // Without the device's pixels the window's size is no grid.
        {"device without pixels", 12 + 2 + 480 + 2, TerminalDevice::Size{.lines = 24, .columns = 80}, std::nullopt},
    };
    for (const auto& c : cases) {
        windows.list[app] = {{.bounds = {50, 60, c.windowWidth, 316}, .layer = 0}};
        CaretDesktop d = desktop(1);
        d.terminalSize = [&](std::int32_t) { return c.device; };
        CaretLocator located(std::move(d));
        auto r = request(urxvt);
        // What urxvt answers for its text area: the window, no cell size.
        r.grid->size = {.lines = 24, .columns = 80, .areaWidth = static_cast<std::int64_t>(c.windowWidth), .areaHeight = 316};
        // The reported area of 496 or 484 would give a wrong grid, so the device's 480 has to win
        // even though the report has pixels of its own.
        EXPECT_EQ(located.lookup(r), c.caret) << c.name;
    }
}

TEST_F(Fixture, ProbeWithoutTrustGoesStraightToTheGrid) {
    focused->attributes["AXSelectedTextRange"] = TextRange{4, 0};
    focused->bounds[4] = {10, 20, 7, 14};
    // With trust the caret's own bounds win, although the request carries a grid that would fit.
    EXPECT_EQ(locator->lookup(request({S::Probe{}})), (Rect{10, 20, 7, 14}));
    ax.trusted = false;
    EXPECT_EQ(locator->lookup(request({S::Probe{}})), xtermCell);
    // Covers both lookups: probing switches nothing on in the application, unlike the xterm
    // search.
    EXPECT_TRUE(application->sets.empty());
}

// Placed on the calling thread only where the window list and the device are all it reads;
// the same place as the full lookup then.
TEST_F(Fixture, OnlyAGridInAWindowIsPlacedFromTheWindowsAlone) {
    // This caret is away from the grid's cell, so a placement that had used accessibility would
    // show as a different rectangle.
    focused->attributes["AXSelectedTextRange"] = TextRange{4, 0};
    focused->bounds[4] = {10, 20, 7, 14};
    focused->attributes["AXFrame"] = Rect{50, 60, 484, 316};
    GridLayout focusedView = GridLayout::generic();
    focusedView.panes = GridLayout::Panes::focusedView;
    GridLayout wezterm = GridLayout::generic();
    wezterm.panes = GridLayout::Panes::wezterm;
    struct Case {
        const char* name;
        S strategy;
        bool trusted;
        // Whether the windows alone decide the place, which depends on both the strategy and the
        // trust: an untrusted focused view falls back to the window, while wezterm's panes are
        // refused even then.
        bool inWindows;
    };
    const Case cases[] = {
        {"grid", {S::Grid{GridLayout::generic()}}, true, true},
        {"focused view, trusted", {S::Grid{focusedView}}, true, false},
        {"focused view, untrusted", {S::Grid{focusedView}}, false, true},
        {"wezterm panes", {S::Grid{wezterm}}, false, false},
        {"accessibility or grid, trusted", {S::AxOrGrid{GridLayout::generic()}}, true, false},
        {"accessibility or grid, untrusted", {S::AxOrGrid{GridLayout::generic()}}, false, true},
        {"probe, trusted", {S::Probe{}}, true, false},
        {"probe, untrusted", {S::Probe{}}, false, true},
        {"accessibility", {S::Ax{}}, false, false},
        {"surface", {S::Surface{GridLayout::generic()}}, true, false},
        {"input method", {S::InputMethod{}}, false, false},
        {"unsupported", {S::Unsupported{}}, false, false},
    };
    for (const auto& c : cases) {
        ax.trusted = c.trusted;
        // The result is an optional within an optional. The outer one is empty when the windows
        // alone can't decide and a full lookup is needed; the inner one is the caret, which may
        // itself be absent.
        const auto placed = locator->lookupInWindows(request(c.strategy));
        EXPECT_EQ(placed.has_value(), c.inWindows) << c.name;
        if (placed) {
            EXPECT_EQ(*placed, xtermCell) << c.name;
            EXPECT_EQ(*placed, locator->lookup(request(c.strategy))) << c.name;
        }
    }
    // Without pixels in the report, from the shell's device.
    ax.trusted = false;
    auto r = request({S::Probe{}});
    r.grid->size = {.lines = 24, .columns = 80};
    CaretDesktop d = desktop(1);
    d.terminalSize = [](std::int32_t) { return TerminalDevice::Size{.lines = 24, .columns = 80, .width = 480, .height = 312}; };
    // Both layers are spelled out, so an outer value around an empty caret would fail here.
    EXPECT_EQ(CaretLocator(d).lookupInWindows(r), std::optional(std::optional(xtermCell)));
}

TEST_F(Fixture, InputMethodWidth) {
    std::optional<Rect> answer = Rect{5, 5, 1, 17};
    // Scale 2 separates the reported cell's pixels from the points the caret is measured in.
    auto d = desktop(2);
    std::vector<std::optional<std::string>> asked;
    d.inputMethodCaret = [&](const std::optional<std::string>& bundleID) {
        asked.push_back(bundleID);
        return answer;
    };
    locator = std::make_unique<CaretLocator>(d);
    windows.front = WindowList::Front{.pid = app, .windowClass = "dev.zed.Zed", .executable = "zed", .bundleID = "dev.zed.Zed"};
    // The answer is only 1 wide and no grid was reported, so the caret is widened to 9 while its
    // position and height are kept.
    EXPECT_EQ(locator->lookup(request({S::InputMethod{}}, false)), (Rect{5, 5, 9, 17}));
    // Asked for the application in front when it is the one the request is for.
    windows.front->pid = app + 1;
    EXPECT_EQ(locator->lookup(request({S::InputMethod{}}, false)), (Rect{5, 5, 9, 17}));
    EXPECT_EQ(asked, (std::vector<std::optional<std::string>>{"dev.zed.Zed", std::nullopt}));
    // With a grid the width comes from its cell: 6 pixels at scale 2 are 3 points.
    EXPECT_EQ(locator->lookup(request({S::InputMethod{}})), (Rect{5, 5, 3, 17}));
    answer.reset();
    // The grid report only supplies a width. It does not place the caret when the input method
    // gives no answer.
    EXPECT_EQ(locator->lookup(request({S::InputMethod{}})), std::nullopt);
}

// While one lookup runs, a newer request replaces the one that is waiting. The first is held at
// the window list so that the second and third surely arrive during it.
TEST_F(Fixture, ThreeCallsCoalesce) {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<int> answered;
    auto completion = [&](int n) {
        // The number is copied because the parameter is gone by the time the completion runs; the
        // shared state is captured by reference.
        return [&, n](std::optional<Rect> rect) {
            EXPECT_EQ(rect, xtermCell);
            std::lock_guard lock(mutex);
            answered.push_back(n);
            done.notify_all();
        };
    };
    {
        std::lock_guard lock(windows.mutex);
        // Set before the first call, or that lookup could finish before the others are made.
        windows.holding = true;
    }
    locator->locate(request({S::Grid{GridLayout::generic()}}), completion(1));
    {
        // The first lookup is running and held.
        std::unique_lock lock(windows.mutex);
        // Waiting for the lookup to reach the window list matters: a request still in the queue
        // could be replaced itself, and 1 would be missing from the answers.
        ASSERT_TRUE(windows.changed.wait_for(lock, std::chrono::seconds(30), [&] { return windows.held; }));
    }
    // These calls have to return while the first lookup is still held, since the same thread
    // releases it further down.
    locator->locate(request({S::Grid{GridLayout::generic()}}), completion(2));
    locator->locate(request({S::Grid{GridLayout::generic()}}), completion(3));
    {
        std::lock_guard lock(windows.mutex);
        windows.holding = false;
    }
    windows.changed.notify_all();
    std::unique_lock lock(mutex);
    // The completions take this mutex to add their number, and the wait gives it up meanwhile. The
    // time limit turns a lost answer into a failure instead of a hang.
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return answered.size() >= 2; }));
    // The second request was replaced by the third before it could start, so its completion is not
    // among the answers.
    EXPECT_EQ(answered, (std::vector<int>{1, 3}));
}

} // namespace
} // namespace quillfen::caret
