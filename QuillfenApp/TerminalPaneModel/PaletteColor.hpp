#pragma once
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "QuillfenColors/ColorScheme.hpp"
#include "QuillfenPrompt/ThemeValues.hpp"
#include "color-values/ColorValues.hpp"

namespace quillfen::terminalpane {

using color::RGB;

// A colour a terminal draws: a palette entry, a fixed colour, or the terminal's own
// colour for the role.
struct PaletteColor {
    struct Ansi {
        int index = 0;
        bool operator==(const Ansi&) const = default;
    };
    struct Standard {
        bool operator==(const Standard&) const = default;
    };
    std::variant<Ansi, RGB, Standard> value = Standard{};

    static PaletteColor ansi(int index) { return {Ansi{index}}; }
    static PaletteColor custom(RGB colour) { return {colour}; }
    static PaletteColor standard() { return {Standard{}}; }
    bool isCustom() const { return std::holds_alternative<RGB>(value); }

    // "Red" for 1, "Bright red" for 9.
    static std::string ansiName(int index);
    // What the choice shows in a scheme; the foreground for standard or an index
    // outside the palette.
    RGB rgb(const colors::ColorScheme& scheme) const;
    std::optional<prompt::ThemeColor> themeColor() const;
    static PaletteColor fromThemeColor(const std::optional<prompt::ThemeColor>& colour);

    bool operator==(const PaletteColor&) const = default;
};

// The xterm 256-colour palette's colour for an index of 16 and above (the 16 below
// are the terminal's own).
RGB xterm256Color(int index);

// One row of the palette colour control's menu.
struct PaletteChoice {
    PaletteColor value;
    std::string title;
    RGB dot;            // the dot's colour; none for "Custom color"
    bool eyedropper = false;
    std::string section;
};

// The menu: the standard row when it has a name, the sixteen palette rows under
// "Terminal colors", then "Custom color" holding the colour shown now.
std::vector<PaletteChoice> paletteChoices(const PaletteColor& current, const std::optional<std::string>& standardTitle,
                                          const colors::ColorScheme& scheme);
// The row marked as chosen, or none (standard without a standard row).
std::optional<std::size_t> chosenPaletteRow(const std::vector<PaletteChoice>& rows, const PaletteColor& current);
// The colour well's write: the colour's 24-bit value as a custom choice.
PaletteColor paletteColorFromWell(const color::RGBA& colour);

} // namespace quillfen::terminalpane
