/*
 * Carries a palette colour choice between three forms: the prompt theme's colour, the RGB value
 * drawn in a scheme, and the rows of a menu. The eight names in one table serve both the row
 * titles and the theme's named colours, so their order must stay that of palette indexes 0 to 7. A
 * theme colour that cannot be read becomes the standard choice instead of an error. The menu is
 * built around the current choice, and its chosen row is then found by plain equality.
 */
#include "QuillfenApp/TerminalPaneModel/PaletteColor.hpp"

#include <array>
#include <string_view>

#include "QuillfenApp/TerminalPaneModel/ColorPicker.hpp"

namespace quillfen::terminalpane {

namespace {
constexpr std::array<std::string_view, 8> names = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};
} // namespace

// The double remainder keeps the table index within 0 to 7 even for a negative number: -1 gives 7,
// "White". For 9 it gives 1, and the prefix makes that "Bright red".
std::string PaletteColor::ansiName(int index) {
    std::string name(names[static_cast<std::size_t>((index % 8 + 8) % 8)]);
    if (index > 7) {
        return "Bright " + name;
    }
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

RGB PaletteColor::rgb(const colors::ColorScheme& scheme) const {
    if (const auto* colour = std::get_if<RGB>(&value)) {
        return *colour;
    }
    if (const auto* ansi = std::get_if<Ansi>(&value)) {
        if (ansi->index >= 0 && static_cast<std::size_t>(ansi->index) < scheme.ansi.size()) {
            return scheme.ansi[static_cast<std::size_t>(ansi->index)];
        }
    }
    return scheme.foreground;
}

std::optional<prompt::ThemeColor> PaletteColor::themeColor() const {
    if (const auto* colour = std::get_if<RGB>(&value)) {
        return prompt::ThemeColor::rgb(colour->hex());
    }
    if (const auto* ansi = std::get_if<Ansi>(&value)) {
        // Indexes 0 to 7 go out by name and 8 to 255 by number. Read back through fromThemeColor,
        // 8 to 15 return as the same palette entry, while 16 and above return as fixed colours.
        if (ansi->index >= 0 && ansi->index <= 7) {
            return prompt::ThemeColor::named(std::string(names[static_cast<std::size_t>(ansi->index)]));
        }
        if (ansi->index >= 8 && ansi->index <= 255) {
            return prompt::ThemeColor::indexed(static_cast<std::uint8_t>(ansi->index));
        }
    }
    // Standard, and indexes no palette has.
    return std::nullopt;
}

PaletteColor PaletteColor::fromThemeColor(const std::optional<prompt::ThemeColor>& colour) {
    if (!colour) {
        return standard();
    }
    switch (colour->kind) {
    case prompt::ThemeColor::Case::named:
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (colour->text == names[i]) {
                return ansi(static_cast<int>(i));
            }
        }
        return standard();
    case prompt::ThemeColor::Case::indexed:
        if (colour->number < 16) {
            return ansi(colour->number);
        }
        return custom(xterm256Color(colour->number));
    case prompt::ThemeColor::Case::rgb:
        if (auto rgb = RGB::fromHex(colour->text)) {
            return custom(*rgb);
        }
        return standard();
    }
    return standard();
}

// Needs an index from 16 to 255; fromThemeColor handles the lower ones before calling. From 232 on
// the greys rise by 10, from 8 to 238. Below that, index - 16 is read as three base-6 digits: 110
// gives 94, digits 2, 3 and 4, so the colour is 135, 175, 215.
RGB xterm256Color(int index) {
    if (index >= 232) {
        const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return {grey, grey, grey};
    }
    static constexpr std::array<std::uint8_t, 6> levels = {0, 95, 135, 175, 215, 255};
    const int cube = index - 16;
    return {levels[static_cast<std::size_t>(cube / 36)], levels[static_cast<std::size_t>(cube / 6 % 6)],
            levels[static_cast<std::size_t>(cube % 6)]};
}

std::vector<PaletteChoice> paletteChoices(const PaletteColor& current, const std::optional<std::string>& standardTitle,
                                          const colors::ColorScheme& scheme) {
    std::vector<PaletteChoice> rows;
    if (standardTitle) {
        rows.push_back({PaletteColor::standard(), *standardTitle, scheme.foreground, false, ""});
    }
    for (int i = 0; i < 16; ++i) {
        rows.push_back({PaletteColor::ansi(i), PaletteColor::ansiName(i), PaletteColor::ansi(i).rgb(scheme), false,
                        "Terminal colors"});
    }
    // When the current choice is custom, this is that very colour, so the last row equals it and
    // chosenPaletteRow finds it. A palette choice with the same RGB is a different variant
    // alternative and matches its own row instead.
    const RGB shown = current.rgb(scheme);
    rows.push_back({PaletteColor::custom(shown), "Custom color", shown, true, ""});
    return rows;
}

std::optional<std::size_t> chosenPaletteRow(const std::vector<PaletteChoice>& rows, const PaletteColor& current) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].value == current) {
            return i;
        }
    }
    return std::nullopt;
}

PaletteColor paletteColorFromWell(const color::RGBA& colour) {
    return PaletteColor::custom(color::toRGB(srgbOrBlack(colour)));
}

} // namespace quillfen::terminalpane
