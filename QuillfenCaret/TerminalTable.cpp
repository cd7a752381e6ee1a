#include "QuillfenCaret/TerminalTable.hpp"

#include <algorithm>

namespace quillfen::caret {

namespace {

using Length = GridLayout::Length;
using Placement = GridLayout::Placement;
using TabBar = GridLayout::TabBar;
using Panes = GridLayout::Panes;

Length pt(double points) { return {.points = points}; }
Length cells(double count) { return {.cells = count}; }

GridLayout terminalLayout() {
    return {.placement = Placement::bottomLeft, .left = pt(10), .right = pt(10), .top = pt(7), .bottom = pt(10),
            .slack = 17, .areaIncludesPadding = true, .maxChrome = 60};
}
GridLayout itermLayout() {
    return {.placement = Placement::bottomLeft, .left = pt(5), .right = pt(5), .bottom = pt(2), .slack = 17, .maxChrome = 60};
}
GridLayout ghosttyLayout() {
    return {.placement = Placement::topLeft, .left = pt(2), .right = pt(2), .top = pt(2), .bottom = pt(2),
            .tabBar = TabBar{TabBar::Edge::top, pt(28)}, .panes = Panes::focusedView};
}
GridLayout kittyLayout() {
    return {.placement = Placement::centered, .tabBar = TabBar{TabBar::Edge::bottom, cells(1)}};
}
GridLayout weztermLayout() {
    return {.placement = Placement::topLeft, .left = cells(1), .right = cells(1), .top = cells(0.5), .bottom = cells(0.5),
            .tabBar = TabBar{TabBar::Edge::top, pt(21)}, .panes = Panes::wezterm};
}
GridLayout alacrittyLayout() { return {.placement = Placement::topLeft}; }
GridLayout rioLayout() {
    return {.placement = Placement::topLeft, .left = pt(2), .right = pt(2), .top = pt(40), .bottom = pt(2)};
}

std::vector<TerminalApp> makeRows() {
    using S = CaretStrategy;
    const S xterm{S::Xterm{}};
    return {
        {"Terminal", {"com.apple.Terminal"}, {S::AxOrGrid{terminalLayout()}}, {}, {}},
        {"iTerm2", {"com.googlecode.iterm2"}, {S::AxOrGrid{itermLayout()}}, {}, {}},
        {"Kaku", {"fun.tw93.kaku"}, {S::Ax{}}, {}, {"kaku"}},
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
        {"Ghostty", {"com.mitchellh.ghostty"}, {S::Grid{ghosttyLayout()}}, {}, {"com.mitchellh.ghostty", "ghostty"}},
        {"kitty", {"net.kovidgoyal.kitty"}, {S::Grid{kittyLayout()}}, {}, {"kitty"}},
        {"WezTerm", {"com.github.wez.wezterm"}, {S::Grid{weztermLayout()}}, {}, {"org.wezfurlong.wezterm", "wezterm-gui"}},
        {"Alacritty", {"org.alacritty"}, {S::Grid{alacrittyLayout()}}, {}, {"Alacritty", "alacritty"}},
        {"Rio", {"com.raphaelamorim.rio"}, {S::Grid{rioLayout()}}, {}, {"rio"}},
        {"cmux", {"com.cmuxterm.app"}, {S::Surface{ghosttyLayout()}}, {}, {}},
        {"Tern", {"so.stencil.tern"}, {S::Input{}}, {}, {}},
        {"Zed", {"dev.zed.Zed", "dev.zed.Zed-Preview"}, {S::InputMethod{}}, "Zed Preview too", {"dev.zed.Zed", "dev.zed.Zed-Preview", "zed"}},
        {"Warp", {"dev.warp.Warp-Stable", "dev.warp.Warp-Preview"}, {S::Unsupported{}}, {}, {"dev.warp.Warp", "warp-terminal"}},
    };
}

} // namespace

const std::vector<TerminalApp>& TerminalTable::all() {
    static const std::vector<TerminalApp> rows = makeRows();
    return rows;
}

const std::map<std::string, CaretStrategy, std::less<>>& TerminalTable::byBundleID() {
    static const auto map = [] {
        std::map<std::string, CaretStrategy, std::less<>> m;
        for (const auto& row : all()) {
            for (const auto& id : row.bundleIDs) {
                m.emplace(id, row.strategy);
            }
        }
        return m;
    }();
    return map;
}

CaretStrategy TerminalTable::strategy(const std::optional<std::string>& bundleID) {
    if (!bundleID) {
        return {CaretStrategy::Probe{}};
    }
    const auto& map = byBundleID();
    const auto found = map.find(*bundleID);
    return found == map.end() ? CaretStrategy{CaretStrategy::Probe{}} : found->second;
}

std::optional<std::string> TerminalTable::bundleID(std::string_view windowClass, std::string_view executableName) {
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
