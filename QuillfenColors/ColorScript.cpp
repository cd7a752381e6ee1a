#include "QuillfenColors/ColorScheme.hpp"
#include "platform/Desktop/Text.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace quillfen::colors {

namespace {

constexpr char escape = '\x1b';
constexpr char bell = '\a';

std::string osc(std::string_view command) { return std::string(1, escape) + "]" + std::string(command) + bell; }

std::string oscColor(std::string_view command, const RGB& color) {
    return osc(fmt::format("{};rgb:{:02x}/{:02x}/{:02x}", command, color.red, color.green, color.blue));
}

// The escape text as zsh's $'...' reads it back.
std::string dollarQuoted(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == escape) {
            out += "\\e";
        } else if (c == bell) {
            out += "\\a";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string ColorScheme::terminalEscapes() const {
    std::string out;
    for (size_t i = 0; i < ansi.size(); ++i) {
        out += oscColor("4;" + std::to_string(i), ansi[i]);
    }
    out += oscColor("10", foreground);
    out += oscColor("11", background);
    if (cursor) {
        out += oscColor("12", *cursor);
    }
    if (selectionBackground) {
        out += oscColor("17", *selectionBackground);
    }
    if (selectionForeground) {
        out += oscColor("19", *selectionForeground);
    }
    return out;
}

const std::string& ColorScheme::resetEscapes() {
    static const std::string text = osc("104") + osc("110") + osc("111") + osc("112") + osc("117") + osc("119");
    return text;
}

std::vector<std::pair<std::string, std::string>> ColorScheme::highlightStyles() const {
    SyntaxColors colors = defaultSyntax();
    for (const auto& [role, color] : syntax) {
        colors.insert_or_assign(role, color);
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (SyntaxRole role : syntaxrole::allCases()) {
        auto found = colors.find(role);
        if (found == colors.end()) {
            continue;
        }
        for (const auto& style : syntaxrole::highlighterStyles(role)) {
            pairs.emplace_back(std::string(style.key), found->second.styleValue(style.suffix));
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

std::string ColorScheme::zshScript(bool lists, bool syntax) const {
    std::string out = "# Compiled by Quillfen from the color scheme \"" + platform::withoutControlCharacters(name) + "\".\n";
    out += "# Do not edit: `quillfen colors set` writes this file again. `quillfen colors off` removes it.\n";
    out += "_quillfen_colors_api=" + std::to_string(scriptVersion) + "\n";
    out += "_quillfen_colors_set=$'" + dollarQuoted(terminalEscapes()) + "'\n";
    if (lists) {
        out += "_quillfen_colors_ls='" + std::string(gnuListColors) + "'\n";
        out += "_quillfen_colors_lsbsd='" + std::string(bsdListColors) + "'\n";
    }
    if (syntax) {
        out += "_quillfen_colors_syntax=(";
        bool first = true;
        for (const auto& [key, value] : highlightStyles()) {
            out += (first ? "" : " ") + key + " '" + value + "'";
            first = false;
        }
        out += ")\n";
    }
    return out;
}

} // namespace quillfen::colors
