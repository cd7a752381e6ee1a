#include "QuillfenCaret/TerminalTable.hpp"

#include <gtest/gtest.h>
#include <set>

namespace quillfen::caret {
namespace {

using S = CaretStrategy;

TEST(TerminalTable, RowsAndIdentitiesAreUnique) {
    const auto& rows = TerminalTable::all();
    ASSERT_EQ(rows.size(), 23u);
    std::set<std::string> ids;
    std::set<std::string> linuxIDs;
    size_t count = 0;
    for (const auto& row : rows) {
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
    EXPECT_EQ(count, 37u);
    EXPECT_EQ(TerminalTable::byBundleID().size(), 37u);
    EXPECT_EQ(rows.front().name, "Terminal");
    EXPECT_EQ(rows.back().name, "Warp");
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
        {"com.apple.terminal", {S::Probe{}}}, // exact case only
        {"com.apple.Terminal", rows[0].strategy},
        {"com.microsoft.VSCodeInsiders", {S::Xterm{}}},
        {"com.microsoft.VSCode", {S::Xterm{}}},
        {"dev.zed.Zed-Preview", {S::InputMethod{}}},
        {"dev.warp.Warp-Preview", {S::Unsupported{}}},
        {"com.jetbrains.rustrover", {S::Ax{}}},
        {"so.stencil.tern", {S::Input{}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalTable::strategy(c.id), c.expected) << c.id.value_or("(none)");
    }
    ASSERT_TRUE(rows[0].strategy.is<S::AxOrGrid>());
    ASSERT_TRUE(rows[1].strategy.is<S::AxOrGrid>());
    EXPECT_NE(rows[0].strategy, rows[1].strategy);
    EXPECT_EQ(rows[0].strategy.get<S::AxOrGrid>()->layout.placement, GridLayout::Placement::bottomLeft);
    // cmux shares Ghostty's layout but on the focused surface.
    EXPECT_EQ(rows[19].strategy, (S{S::Surface{rows[14].strategy.get<S::Grid>()->layout}}));
}

TEST(TerminalTable, NeedsAccessibility) {
    const std::vector<std::pair<S, bool>> cases{
        {{S::AxOrGrid{}}, false}, {{S::Grid{}}, false},      {{S::Surface{}}, true},
        {{S::Ax{}}, true},        {{S::Xterm{}}, true},      {{S::Input{}}, true},
        {{S::InputMethod{}}, false}, {{S::Probe{}}, false}, {{S::Unsupported{}}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].first.value.index(), i);
        EXPECT_EQ(cases[i].first.needsAccessibility(), cases[i].second) << i;
    }
}

TEST(TerminalTable, LinuxIdentities) {
    EXPECT_EQ(TerminalTable::bundleID("kitty", "kitty"), "net.kovidgoyal.kitty");
    EXPECT_EQ(TerminalTable::bundleID("org.wezfurlong.wezterm", ""), "com.github.wez.wezterm");
    EXPECT_EQ(TerminalTable::bundleID("", "alacritty"), "org.alacritty");
    EXPECT_EQ(TerminalTable::bundleID("Code", "code"), "com.microsoft.VSCode");
    EXPECT_EQ(TerminalTable::bundleID("XTerm", "xterm"), std::nullopt);
    EXPECT_EQ(TerminalTable::strategy(TerminalTable::bundleID("XTerm", "xterm")), S{S::Probe{}});
}

} // namespace
} // namespace quillfen::caret
