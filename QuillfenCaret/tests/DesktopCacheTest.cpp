/*
 * Checks when the desktop cache answers from memory and when it asks the desktop again, by
 * counting the questions that reach the fakes behind it. Each case fills the cache with one
 * placement, applies a change, and compares the questions of a second placement with the expected
 * ones. The current shell and grid are announced before anything is asked, since a change in them
 * decides what is dropped.
 */
#include "QuillfenCaret/DesktopCache.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quillfen::caret {
namespace {

using Size = DesktopCache::Size;

// Counts what the cache asks of the desktop behind it.
class CountingWindows : public WindowList {
public:
    // Mutable because the window list's methods are const, yet have to count.
    mutable int windowsAsked = 0;
    mutable int frontAsked = 0;
    std::vector<Window> windows(std::int32_t) const override {
        ++windowsAsked;
        return {{.bounds = {0, 0, 484, 316}, .layer = 0}};
    }
    std::optional<Front> frontmost() const override {
        ++frontAsked;
        return Front{.pid = terminal};
    }
    static constexpr std::int32_t terminal = 10;
};

constexpr std::int32_t shell = 20;
// Both grids cover the same area: 80 x 6 = 40 x 12 = 480 and 24 x 13 = 12 x 26 = 312. Only the
// cells tell them apart.
constexpr protocol::GridSize grid80{.lines = 24, .columns = 80, .cellWidth = 6, .cellHeight = 13};
// The same window after a larger font: fewer cells.
constexpr protocol::GridSize grid40{.lines = 12, .columns = 40, .cellWidth = 12, .cellHeight = 26};

// Also used for differences between two counts. A default value means that nothing was asked.
struct Asked {
    int windows = 0;
    int front = 0;
    int sizes = 0;
    bool operator==(const Asked&) const = default;
};

// Each step happens after one placement that asked for everything; the count is what the
// next placement asks again.
TEST(DesktopCache, KeepsWhatPlacingAsksUntilSomethingChanges) {
    struct Case {
        const char* name;
        std::function<void(DesktopCache&)> change;
        Asked again;
        std::int32_t next = shell; // the shell placed next
    };
    const Case cases[] = {
        {"another keystroke on the same grid", [](DesktopCache& c) { c.placing(shell, grid80); }, {}},
        {"a keystroke without a grid report", [](DesktopCache& c) { c.placing(shell, std::nullopt); }, {}},
        {"another grid: the font size changed", [](DesktopCache& c) { c.placing(shell, grid40); }, {.sizes = 1}},
        {"another shell", [](DesktopCache& c) { c.placing(shell + 1, grid80); }, {.windows = 1, .front = 1, .sizes = 1}, shell + 1},
        {"the window changed", [](DesktopCache& c) { c.invalidate(); }, {.windows = 1, .front = 1, .sizes = 1}},
    };
    for (const auto& c : cases) {
        CountingWindows windows;
        int sizes = 0;
        DesktopCache cache(&windows, [&](std::int32_t) {
            ++sizes;
            return std::optional(TerminalDevice::Size{.lines = 24, .columns = 80, .width = 480, .height = 312});
        });
        // Asks for everything a placement may need, once each, so a count can rise by at most one
        // per placement.
        const auto place = [&](std::int32_t forShell) {
            cache.frontmost();
            cache.windows(CountingWindows::terminal);
            cache.terminalSize(forShell);
        };
        cache.placing(shell, grid80);
        // Announcing a shell stores nothing about the desktop, so even the question that leaves
        // out the size is answered with no.
        EXPECT_FALSE(cache.knows(CountingWindows::terminal, shell, Size::notNeeded)) << c.name;
        place(shell);
        EXPECT_TRUE(cache.knows(CountingWindows::terminal, shell, Size::needed)) << c.name;
        // The counters keep running, so the second placement is measured as the difference from
        // here.
        const Asked before{windows.windowsAsked, windows.frontAsked, sizes};

        c.change(cache);
        const Asked again = c.again;
        const bool keptAll = again == Asked{};
        // Asked about the first shell even in the case that moves on to another one: its entries
        // are no longer known then.
        EXPECT_EQ(cache.knows(CountingWindows::terminal, shell, Size::needed), keptAll) << c.name;
        // A new font size drops only the terminal's size. The windows are still known, so this is
        // true there while the check that needs the size is false.
        EXPECT_EQ(cache.knows(CountingWindows::terminal, shell, Size::notNeeded), again.windows == 0) << c.name;
        place(c.next);
        const Asked after{windows.windowsAsked - before.windows, windows.frontAsked - before.front, sizes - before.sizes};
        EXPECT_EQ(after, again) << c.name << ": windows " << after.windows << ", front " << after.front << ", sizes "
                                << after.sizes;
    }
}

} // namespace
} // namespace quillfen::caret
