#pragma once
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "color-values/ColorValues.hpp"

namespace quillfen::colors {

using RGB = color::RGB;

// The roles of command-line colouring, in the order every list of them uses.
enum class SyntaxRole { command, keyword, string, variable, option, comment, error, glob, operator_, suggestion };

struct HighlighterStyle {
    std::string_view key;
    std::string_view suffix;
};

namespace syntaxrole {
const std::array<SyntaxRole, 10>& allCases();
std::string_view rawValue(SyntaxRole role);
std::optional<SyntaxRole> fromRawValue(std::string_view name);
// The zsh-syntax-highlighting style keys the role colours ("@suggestion" stands for the
// zsh-autosuggestions style), each with its attribute suffix.
const std::vector<HighlighterStyle>& highlighterStyles(SyntaxRole role);
} // namespace syntaxrole

// The colour of a role: an entry of the terminal's 16-colour palette, or a fixed colour.
struct SyntaxColor {
    struct Ansi {
        int index = 0; // 0-15
        bool operator==(const Ansi&) const = default;
    };
    std::variant<Ansi, RGB> value;

    static SyntaxColor ansi(int index) { return SyntaxColor{Ansi{index}}; }
    static SyntaxColor rgb(RGB color) { return SyntaxColor{color}; }

    static const std::array<std::string_view, 8>& names();
    // "#rrggbb" (either case), a palette name, or "bright-" and a palette name.
    static std::optional<SyntaxColor> parse(std::string_view text);
    // The form scheme documents hold.
    std::string text() const;
    // The highlighter's style value: "fg=" and the colour, then the suffix.
    std::string styleValue(std::string_view suffix) const;

    bool operator==(const SyntaxColor&) const = default;
};

using SyntaxColors = std::map<SyntaxRole, SyntaxColor>;

// The colour each role gets when a scheme gives it none; option and operator have none.
const SyntaxColors& defaultSyntax();

} // namespace quillfen::colors
