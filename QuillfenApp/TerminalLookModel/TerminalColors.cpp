/*
 * Turns the colours of schemes, prompt themes and command-line roles into the RGBA values that
 * terminal pictures draw with. make converts a scheme once, and the other functions look colours
 * up in the resulting ANSI list. That list may be shorter than an index asks for, so lookups go
 * through ansiEntry, and callers decide between a fallback and no colour.
 */
#include "QuillfenApp/TerminalLookModel/TerminalColors.hpp"

#include <array>
#include <string_view>

namespace quillfen::terminallook {

TerminalColors TerminalColors::make(const colors::ColorScheme& scheme) {
    TerminalColors colors;
    colors.background = color::toRGBA(scheme.background);
    colors.foreground = color::toRGBA(scheme.foreground);
    colors.cursor = color::toRGBA(scheme.cursor.value_or(scheme.foreground));
    colors.ansi.reserve(scheme.ansi.size());
    for (const RGB& entry : scheme.ansi) {
        colors.ansi.push_back(color::toRGBA(entry));
    }
    colors.isDark = scheme.background.isDark();
    return colors;
}

RGB xterm256Color(int index) {
    if (index >= 232) {
        // The ramp runs from 8 at index 232 to 238 at index 255. Indexes past 255 are outside the
        // palette, and from 257 the sum no longer fits the byte.
        const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return RGB{grey, grey, grey};
    }
    static constexpr std::array<std::uint8_t, 6> levels{0, 95, 135, 175, 215, 255};
    // The offset is read as three base-6 digits for red, green and blue. Index 208 gives 192,
    // digits 5, 2, 0, and so 255, 135, 0.
    const int m = index > 16 ? index - 16 : 0;
    return RGB{levels[static_cast<std::size_t>(m / 36)], levels[static_cast<std::size_t>((m / 6) % 6)],
               levels[static_cast<std::size_t>(m % 6)]};
}

namespace {

std::optional<RGBA> ansiEntry(std::span<const RGBA> ansi, std::size_t index) {
    if (index >= ansi.size()) {
        return std::nullopt;
    }
    return ansi[index];
}

} // namespace

std::optional<RGBA> previewColor(const prompt::ThemeColor& color, std::span<const RGBA> ansi) {
    switch (color.kind) {
    case prompt::ThemeColor::Case::named: {
        // A name's place in this array is its ANSI index, so the order must stay. Names match
        // exactly; one not listed here gives no colour.
        static constexpr std::array<std::string_view, 8> names{"black", "red",     "green", "yellow",
                                                               "blue",  "magenta", "cyan",  "white"};
        for (std::size_t index = 0; index < names.size(); ++index) {
            if (color.text == names[index]) {
                return ansiEntry(ansi, index);
            }
        }
        return std::nullopt;
    }
    case prompt::ThemeColor::Case::indexed:
        if (color.number < 16) {
            return ansiEntry(ansi, color.number);
        }
        return color::toRGBA(xterm256Color(color.number));
    case prompt::ThemeColor::Case::rgb:
        break;
    }
    if (auto rgb = RGB::fromHex(color.text)) {
        return color::toRGBA(*rgb);
    }
    return std::nullopt;
}

StyleColors styleColors(const prompt::Theme::Style& style, const TerminalColors& colors) {
    StyleColors drawn{.ink = colors.foreground, .paper = std::nullopt};
    if (style.fg) {
        drawn.ink = previewColor(*style.fg, colors.ansi).value_or(colors.foreground);
    }
    // Dims after the ink is settled, so the fallback text colour is dimmed too: an alpha of 1
    // becomes 0.6. The paper is not dimmed.
    if (style.dim) {
        drawn.ink.alpha *= 0.6;
    }
    if (style.bg) {
        // Unlike the ink, a background that does not convert has no fallback: the run is drawn
        // without paper.
        drawn.paper = previewColor(*style.bg, colors.ansi);
    }
    return drawn;
}

RGBA previewColor(const colors::SyntaxColor& color, const RGBA& fallback, std::span<const RGBA> ansi) {
    if (const auto* entry = std::get_if<colors::SyntaxColor::Ansi>(&color.value)) {
        if (entry->index >= 0) {
            return ansiEntry(ansi, static_cast<std::size_t>(entry->index)).value_or(fallback);
        }
        return fallback;
    }
    // std::get throws when the variant holds another type, so a further kind of colour would need
    // its own branch above.
    return color::toRGBA(std::get<RGB>(color.value));
}

} // namespace quillfen::terminallook
