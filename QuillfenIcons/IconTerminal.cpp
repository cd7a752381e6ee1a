#include "QuillfenIcons/IconTerminal.hpp"

#include "QuillfenIcons/NerdFonts.hpp"

namespace quillfen::icons {

const std::vector<IconTerminal>& IconTerminal::all() {
    static const std::vector<IconTerminal> table = {
        {"terminal", "Terminal", {"com.apple.Terminal"}, kind::TerminalApp{}},
        {"ghostty", "Ghostty", {"com.mitchellh.ghostty"}, kind::BuiltIn{}},
        {"kitty", "kitty", {"net.kovidgoyal.kitty"}, kind::BuiltIn{}},
        {"wezterm", "WezTerm", {"com.github.wez.wezterm"}, kind::BuiltIn{}},
        {"rio", "Rio", {"com.raphaelamorim.rio"}, kind::BuiltIn{}},
        {"kaku", "Kaku", {"fun.tw93.kaku"}, kind::BuiltIn{}},
        {"cmux", "cmux", {"com.cmuxterm.app"}, kind::BuiltIn{}},
        {"cursor", "Cursor", {"com.todesktop.230313mzl4w4u92"}, kind::Editor{"Cursor"}},
        {"vscode", "VS Code", {"com.microsoft.VSCode"}, kind::Editor{"Code"}},
        {"vscode-insiders", "VS Code Insiders", {"com.microsoft.VSCodeInsiders"}, kind::Editor{"Code - Insiders"}},
        {"vscodium", "VSCodium", {"com.vscodium"}, kind::Editor{"VSCodium"}},
        {"windsurf", "Windsurf", {"com.exafunction.windsurf"}, kind::Editor{"Windsurf"}},
        {"kiro", "Kiro", {"dev.kiro.desktop"}, kind::Editor{"Kiro"}},
        {"trae", "Trae", {"com.trae.app"}, kind::Editor{"Trae"}},
        {"positron", "Positron", {"co.posit.positron"}, kind::Editor{"Positron"}},
        {"iterm2", "iTerm2", {"com.googlecode.iterm2"}, kind::ITerm2{}},
        {"alacritty", "Alacritty", {"org.alacritty"}, kind::Alacritty{}},
        {"hyper", "Hyper", {"co.zeit.hyper"}, kind::Hyper{}},
        {"tabby", "Tabby", {"org.tabby"}, kind::Tabby{}},
    };
    return table;
}

std::optional<IconTerminal> IconTerminal::withBundleID(std::optional<std::string_view> bundleID) {
    if (!bundleID || bundleID->empty()) {
        return std::nullopt;
    }
    for (const auto& terminal : all()) {
        for (const auto& id : terminal.bundleIDs) {
            if (id == *bundleID) {
                return terminal;
            }
        }
    }
    return std::nullopt;
}

std::optional<IconTerminal> IconTerminal::withID(std::string_view id) {
    const std::string lower = NerdFonts::lowercased(id);
    for (const auto& terminal : all()) {
        if (terminal.id == lower) {
            return terminal;
        }
    }
    return std::nullopt;
}

} // namespace quillfen::icons
