/*
 * Pins the table of known terminals from four sides: the shape of its rows, the strategy an
 * application identity leads to, which strategies need accessibility, and how a window class and
 * executable name lead to an identity. The identity that the last of these lookups returns is of
 * the kind the strategy lookup takes, so together they cover the path from a window to a way of
 * finding its caret. The tests read the table and share no state.
 */
#include "QuillfenCaret/TerminalTable.hpp"

#include <gtest/gtest.h>
#include <set>

namespace quillfen::caret {
namespace {

using S = CaretStrategy;

TEST(TerminalTable, RowsAndIdentitiesAreUnique) {
    const auto& rows = TerminalTable::all();
    ASSERT_EQ(rows.size(), 29u);
    // Both sets span the whole table, so an identity repeated in another row fails just like one
    // repeated within its own row.
    std::set<std::string> ids;
    std::set<std::string> linuxIDs;
    size_t count = 0;
    for (const auto& row : rows) {
        // A fatal check, because front() on an empty list two lines down would be undefined.
        ASSERT_FALSE(row.bundleIDs.empty()) << row.name;
        EXPECT_EQ(row.id(), row.bundleIDs.front());
        for (const auto& id : row.bundleIDs) {
            EXPECT_TRUE(ids.insert(id).second) << id;
            ++count;
        }
        for (const auto& id : row.linuxIDs) {
            EXPECT_TRUE(linuxIDs.insert(id).second) << id;
        }
    }
    // 43 identities over 29 rows. The index having the same size shows that no identity was lost
    // or overwritten when it was built. A new row or identity needs these numbers raised.
    EXPECT_EQ(count, 43u);
    EXPECT_EQ(TerminalTable::byBundleID().size(), 43u);
    // Row order is part of the contract here: StrategyLookup reads rows[0] as xterm.
    EXPECT_EQ(rows.front().name, "xterm");
    EXPECT_EQ(rows.back().name, "Warp");
    for (const auto& row : rows) {
        // Every row can be recognised from a window of this desktop.
        EXPECT_FALSE(row.linuxIDs.empty()) << row.name;
    }
}

TEST(TerminalTable, StrategyLookup) {
    struct Case {
        std::optional<std::string> id;
        S expected;
    };
    const auto& rows = TerminalTable::all();
    const std::vector<Case> cases{
        {std::nullopt, {S::Probe{}}},
        {"org.example.unknown", {S::Probe{}}},
        {"org.gnome.terminal", {S::Probe{}}}, // exact case only
        {"org.gnome.Terminal", {S::Ax{}}},
        {"xfce4-terminal", {S::Ax{}}},
        {"com.gexperts.Tilix", {S::Ax{}}},
        {"org.kde.konsole", {S::InputMethod{}}},
        {"com.microsoft.VSCodeInsiders", {S::Xterm{}}},
        {"com.microsoft.VSCode", {S::Xterm{}}},
        {"dev.zed.Zed-Preview", {S::InputMethod{}}},
        {"dev.warp.Warp-Preview", {S::Unsupported{}}},
        {"com.jetbrains.rustrover", {S::Ax{}}},
        // Apps of another platform are not this table's.
        {"com.apple.Terminal", {S::Probe{}}},
        {"com.googlecode.iterm2", {S::Probe{}}},
        {"com.cmuxterm.app", {S::Probe{}}},
        {"so.stencil.tern", {S::Probe{}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalTable::strategy(c.id), c.expected) << c.id.value_or("(none)");
    }
    // Fatal for the same reason as below: get() is dereferenced on the next line and has a layout
    // to give only when the strategy is a Grid.
    ASSERT_TRUE(rows[0].strategy.is<S::Grid>());
    EXPECT_EQ(rows[0].strategy.get<S::Grid>()->layout, GridLayout::generic()) << "xterm's border is even";
    const auto urxvt = TerminalTable::strategy("rxvt-unicode");
    ASSERT_TRUE(urxvt.is<S::Grid>());
    EXPECT_EQ(urxvt.get<S::Grid>()->layout.placement, GridLayout::Placement::topRight);
}

TEST(TerminalTable, NeedsAccessibility) {
    const std::vector<std::pair<S, bool>> cases{
        {{S::AxOrGrid{}}, false}, {{S::Grid{}}, false},      {{S::Surface{}}, true},
        {{S::Ax{}}, true},        {{S::Xterm{}}, true},      {{S::Input{}}, true},
        {{S::InputMethod{}}, false}, {{S::Probe{}}, false}, {{S::Unsupported{}}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // The position in the list is checked too, which pins the order of the variant's
        // alternatives: Ax, at index 3, must be alternative 3. Reordering them fails here even if
        // needsAccessibility() still answers correctly.
        EXPECT_EQ(cases[i].first.value.index(), i);
        EXPECT_EQ(cases[i].first.needsAccessibility(), cases[i].second) << i;
    }
}

TEST(TerminalTable, LinuxIdentities) {
    struct Case {
        const char* windowClass;
        const char* executable;
        std::optional<std::string> expected;
    };
    // Several windows may lead to one identity: the classes XTerm and UXTerm both end at "xterm".
    // An application outside the table, such as Emacs, yields no identity instead of a nearest
    // match.
    const std::vector<Case> cases{
        {"kitty", "kitty", "net.kovidgoyal.kitty"},
        {"org.wezfurlong.wezterm", "", "com.github.wez.wezterm"},
        {"", "alacritty", "org.alacritty"},
        {"Code", "code", "com.microsoft.VSCode"},
        {"XTerm", "xterm", "xterm"},
        {"UXTerm", "xterm", "xterm"},
        {"Gnome-terminal", "gnome-terminal-server", "org.gnome.Terminal"},
        {"Xfce4-terminal", "xfce4-terminal", "xfce4-terminal"},
        {"Tilix", "tilix", "com.gexperts.Tilix"},
        // Terminator is a Python program: its process shows python's executable.
        {"Terminator", "python3.11", "terminator"},
        {"Mate-terminal", "mate-terminal", "mate-terminal"},
        {"", "kgx", "org.gnome.Console"},
        {"konsole", "konsole", "org.kde.konsole"},
        {"yakuake", "yakuake", "org.kde.yakuake"},
        {"URxvt", "urxvt", "rxvt-unicode"},
        {"", "urxvtd", "rxvt-unicode"},
        {"st-256color", "st", "st"},
        {"Emacs", "emacs", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalTable::bundleID(c.windowClass, c.executable), c.expected) << c.windowClass << " " << c.executable;
    }
}

} // namespace
} // namespace quillfen::caret
