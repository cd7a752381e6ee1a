/*
 * Decides how the caret is looked for in a given terminal. bundleID() turns a window's class or
 * executable name into an application identity, and strategy() turns that identity into a
 * CaretStrategy, falling back to probing. Both draw on one constant list of rows, built on first
 * use, where terminals placed by grid carry a GridLayout with their padding and bars.
 */
#include "QuillfenCaret/TerminalTable.hpp"

#include <algorithm>

namespace quillfen::caret {

namespace {

using Length = GridLayout::Length;
using Placement = GridLayout::Placement;
using TabBar = GridLayout::TabBar;
using Panes = GridLayout::Panes;

// A fixed length ignores the font, while cells() below scales with it: pt(2) is 2 for every cell,
// cells(0.5) is 10 for a cell 20 high.
Length pt(double points) { return {points, 0}; }
Length cells(double count) { return {0, count}; }

// xterm's inner border is the same on every side.
GridLayout xtermLayout() { return gridLayout(Placement::centered); }
// urxvt's scrollbar is on the left unless turned off; its text area is against the right
// inner border either way.
GridLayout urxvtLayout() { return gridLayout(Placement::topRight, pt(2), pt(2), pt(2), pt(2), std::nullopt, Panes::unknown, 20); }
GridLayout stLayout() { return gridLayout(Placement::topLeft, pt(2), pt(2), pt(2), pt(2)); }
// With no title bar, a frame 800 high and 48 lines of 16, grid and padding take 772 and leave 28.
// That is more than a cell, so the tab bar is subtracted, nothing remains, and the first row
// starts at 28 + 2 = 30.
GridLayout ghosttyLayout() {
    return gridLayout(Placement::topLeft, pt(2), pt(2), pt(2), pt(2), TabBar{TabBar::Edge::top, pt(28)}, Panes::focusedView);
}
// A bottom bar uses up height without pushing the grid down. With cells 16 high and a remainder of
// 22, the bar takes 16 and centering puts 3 of the other 6 above the grid.
GridLayout kittyLayout() {
    return gridLayout(Placement::centered, {}, {}, {}, {}, TabBar{TabBar::Edge::bottom, cells(1)});
}
// Padding follows the font here but the tab bar does not: cells 8 wide and 20 high give 8 at the
// sides and 10 above and below, next to a bar of 21.
GridLayout weztermLayout() {
    return gridLayout(Placement::topLeft, cells(1), cells(1), cells(0.5), cells(0.5), TabBar{TabBar::Edge::top, pt(21)},
                            Panes::wezterm);
}
GridLayout alacrittyLayout() { return gridLayout(Placement::topLeft); }
// The 40 above the grid is plain padding and is subtracted every time, unlike a TabBar, which is
// tried only when too much height is left over.
GridLayout rioLayout() { return gridLayout(Placement::topLeft, pt(2), pt(2), pt(40), pt(2)); }

// The terminals of this platform. Identities are the applications' own ids (their desktop
// files' names); linuxIDs are the window classes and executables a window shows.
std::vector<TerminalApp> makeRows() {
    using S = CaretStrategy;
    // Shared by the rows from VS Code to Wave; the terminal named xterm does not use it and is
    // placed by grid.
    const S xterm{S::Xterm{}};
    // VTE draws the grid for these; it shows the caret once the desktop's accessibility is on.
    const S vte{S::Ax{}};
    // The last column is compared exactly, case included, which is why it lists spellings such as
    // XTerm and xterm side by side.
    return {
        {"xterm", {"xterm"}, {S::Grid{xtermLayout()}}, "UXTerm too", {"XTerm", "UXTerm", "xterm"}},
        {"GNOME Terminal", {"org.gnome.Terminal"}, vte, {}, {"Gnome-terminal", "gnome-terminal-server"}},
        {"Xfce Terminal", {"xfce4-terminal"}, vte, {}, {"Xfce4-terminal", "xfce4-terminal"}},
        {"Tilix", {"com.gexperts.Tilix"}, vte, {}, {"Tilix", "tilix"}},
        {"Terminator", {"terminator"}, vte, {}, {"Terminator", "terminator"}},
        {"MATE Terminal", {"mate-terminal"}, vte, {}, {"Mate-terminal", "mate-terminal"}},
        {"GNOME Console", {"org.gnome.Console"}, vte, {}, {"org.gnome.Console", "Kgx", "kgx"}},
        // Konsole shows its cursor to no accessibility reader, but to the input method.
        {"Konsole", {"org.kde.konsole"}, {S::InputMethod{}}, "When Qt's input method is IBus", {"konsole"}},
        {"Yakuake", {"org.kde.yakuake"}, {S::InputMethod{}}, "When Qt's input method is IBus", {"yakuake"}},
        {"urxvt", {"rxvt-unicode"}, {S::Grid{urxvtLayout()}}, "rxvt-unicode, also as urxvtd", {"URxvt", "urxvt", "urxvtd", "rxvt-unicode"}},
        {"st", {"st"}, {S::Grid{stLayout()}}, {}, {"st-256color", "st"}},
        {"kitty", {"net.kovidgoyal.kitty"}, {S::Grid{kittyLayout()}}, {}, {"kitty"}},
        {"Alacritty", {"org.alacritty"}, {S::Grid{alacrittyLayout()}}, {}, {"Alacritty", "alacritty"}},
        {"WezTerm", {"com.github.wez.wezterm"}, {S::Grid{weztermLayout()}}, {}, {"org.wezfurlong.wezterm", "wezterm-gui"}},
        {"Ghostty", {"com.mitchellh.ghostty"}, {S::Grid{ghosttyLayout()}}, {}, {"com.mitchellh.ghostty", "ghostty"}},
        {"Rio", {"com.raphaelamorim.rio"}, {S::Grid{rioLayout()}}, {}, {"rio"}},
        {"JetBrains IDEs",
         {"com.jetbrains.intellij", "com.jetbrains.intellij.ce", "com.jetbrains.pycharm", "com.jetbrains.pycharm.ce",
          "com.jetbrains.WebStorm", "com.jetbrains.goland", "com.jetbrains.CLion", "com.jetbrains.rider",
          "com.jetbrains.rubymine", "com.jetbrains.PhpStorm", "com.jetbrains.datagrip", "com.jetbrains.rustrover"},
         {S::Ax{}},
         "IntelliJ IDEA, PyCharm, WebStorm, GoLand, CLion, Rider, RubyMine, PhpStorm, DataGrip and RustRover",
         {"jetbrains-idea", "jetbrains-idea-ce", "jetbrains-pycharm", "jetbrains-pycharm-ce", "jetbrains-webstorm",
          "jetbrains-goland", "jetbrains-clion", "jetbrains-rider", "jetbrains-rubymine", "jetbrains-phpstorm",
          "jetbrains-datagrip", "jetbrains-rustrover"}},
        {"VS Code", {"com.microsoft.VSCode", "com.microsoft.VSCodeInsiders"}, xterm, "Insiders too", {"Code", "Code - Insiders"}},
        {"VSCodium", {"com.vscodium"}, xterm, {}, {"VSCodium"}},
        {"Cursor", {"com.todesktop.230313mzl4w4u92"}, xterm, {}, {"Cursor"}},
        {"Windsurf", {"com.exafunction.windsurf"}, xterm, {}, {"Windsurf"}},
        {"Kiro", {"dev.kiro.desktop"}, xterm, {}, {"Kiro"}},
        {"Trae", {"com.trae.app"}, xterm, {}, {"Trae"}},
        {"Positron", {"co.posit.positron"}, xterm, {}, {"Positron"}},
        {"Hyper", {"co.zeit.hyper"}, xterm, {}, {"Hyper"}},
        {"Tabby", {"org.tabby"}, xterm, {}, {"tabby"}},
        {"Wave", {"dev.commandline.waveterm"}, xterm, {}, {"Wave"}},
        {"Zed", {"dev.zed.Zed", "dev.zed.Zed-Preview"}, {S::InputMethod{}}, "Zed Preview too", {"dev.zed.Zed", "dev.zed.Zed-Preview", "zed"}},
        {"Warp", {"dev.warp.Warp-Stable", "dev.warp.Warp-Preview"}, {S::Unsupported{}}, {}, {"dev.warp.Warp", "warp-terminal"}},
    };
}

} // namespace

// Built on the first call and constant afterwards; threads that arrive during that call wait for
// the one build.
const std::vector<TerminalApp>& TerminalTable::all() {
    static const std::vector<TerminalApp> rows = makeRows();
    return rows;
}

const std::map<std::string, CaretStrategy, std::less<>>& TerminalTable::byBundleID() {
    static const auto map = [] {
        std::map<std::string, CaretStrategy, std::less<>> m;
        for (const auto& row : all()) {
            for (const auto& id : row.bundleIDs) {
                // emplace keeps the first entry, so an id listed in two rows would take the
                // strategy of the earlier one.
                m.emplace(id, row.strategy);
            }
        }
        return m;
    }();
    return map;
}

// A missing identity and an unlisted one both get Probe. An application listed as Unsupported is
// found in the map, so it is not probed.
CaretStrategy TerminalTable::strategy(const std::optional<std::string>& bundleID) {
    if (!bundleID) {
        return {CaretStrategy::Probe{}};
    }
    const auto& map = byBundleID();
    const auto found = map.find(*bundleID);
    return found == map.end() ? CaretStrategy{CaretStrategy::Probe{}} : found->second;
}

std::optional<std::string> TerminalTable::bundleID(std::string_view windowClass, std::string_view executableName) {
    // The class is tried against every row before the executable name, so it decides when the two
    // match different rows.
    for (const std::string_view key : {windowClass, executableName}) {
        if (key.empty()) {
            continue;
        }
        for (const auto& row : all()) {
            if (std::find(row.linuxIDs.begin(), row.linuxIDs.end(), key) != row.linuxIDs.end()) {
                return row.id();
            }
        }
    }
    return std::nullopt;
}

} // namespace quillfen::caret
