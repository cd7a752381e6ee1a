#pragma once
#include <optional>
#include <span>
#include <vector>

#include "QuillfenColors/ColorScheme.hpp"
#include "QuillfenPrompt/Theme.hpp"
#include "QuillfenPrompt/ThemeValues.hpp"
#include "color-values/ColorValues.hpp"

namespace quillfen::terminallook {

using color::RGB;
using color::RGBA;

// The colours every picture of a terminal draws with, taken from a colour scheme; each
// an sRGB colour of the scheme's bytes divided by 255, fully opaque.
struct TerminalColors {
    RGBA background;
    RGBA foreground;
    RGBA cursor;
    std::vector<RGBA> ansi;
    bool isDark = false;

    // The cursor is the foreground when the scheme has none.
    static TerminalColors make(const colors::ColorScheme& scheme);
    bool operator==(const TerminalColors&) const = default;
};

// The xterm 256-colour palette: the 6×6×6 cube from 16, the grey ramp from 232. Indexes
// below 16 give black; callers take those from the scheme instead.
RGB xterm256Color(int index);

// A prompt theme's colour: a standard name or a low index from the ANSI list, a high
// index from the xterm palette, "#rrggbb" as it reads; none for anything else.
std::optional<RGBA> previewColor(const prompt::ThemeColor& color, std::span<const RGBA> ansi);

// How a styled run of a prompt theme is drawn: its foreground or the terminal's text
// colour (dimmed to 0.6 opacity), and its background when that converts.
struct StyleColors {
    RGBA ink;
    std::optional<RGBA> paper;
};
StyleColors styleColors(const prompt::Theme::Style& style, const TerminalColors& colors);

// A command-line role's colour: an ANSI entry (the fallback past the list) or its RGB.
RGBA previewColor(const colors::SyntaxColor& color, const RGBA& fallback, std::span<const RGBA> ansi);

} // namespace quillfen::terminallook
