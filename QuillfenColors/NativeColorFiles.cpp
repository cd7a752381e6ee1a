/*
 * Renders a color scheme as the text of a color file for each of the four terminals. Each renderer
 * starts with the same comment header, appends lines to one string and returns it; none of them
 * touches the disk. Foreground, background and the palette are written every time, while unset
 * cursor and selection colors are left out so that the terminal keeps its own. The WezTerm and
 * Alacritty renderers write TOML, where a key belongs to the last table header above it, so the
 * order of lines matters there.
 */
#include "QuillfenColors/NativeColors.hpp"
#include "platform/Desktop/Text.hpp"

#include <fmt/format.h>

namespace quillfen::colors {

namespace {

std::string header(const ColorScheme& scheme) {
    // A name could come from a file; a line break in it must not become a setting.
    return "# Written by Quillfen: the color scheme \"" + platform::withoutControlCharacters(scheme.name) +
           "\". `quillfen colors` writes this file again.\n";
}

std::string quoted(const RGB& color) { return "\"" + color.hex() + "\""; }

void line(std::string& out, std::string_view text) {
    out += text;
    out += '\n';
}

// The order is that of the ANSI palette, since alacrittyTable pairs name and color by index.
constexpr std::array<std::string_view, 8> alacrittyNames = {"black", "red",     "green", "yellow",
                                                              "blue",  "magenta", "cyan",  "white"};

// The span needs at least eight colors, as the loop runs over the names and not over the span.
// With the bright half, i = 1 writes red from colors[1], which is entry 9 of the whole palette.
void alacrittyTable(std::string& out, std::string_view part, std::span<const RGB> colors) {
    line(out, "");
    line(out, "[colors." + std::string(part) + "]");
    for (size_t i = 0; i < alacrittyNames.size(); ++i) {
        line(out, std::string(alacrittyNames[i]) + " = " + quoted(colors[i]));
    }
}

} // namespace

// Builds a TOML array of strings. The separator goes before every entry but the first, so an empty
// span gives [] and no comma is left at the end.
std::string NativeColors::quotedColorList(std::span<const RGB> colors) {
    std::string out = "[";
    for (size_t i = 0; i < colors.size(); ++i) {
        out += (i ? ", " : "") + quoted(colors[i]);
    }
    return out + "]";
}

std::string NativeColors::ghosttyTheme(const ColorScheme& scheme) {
    std::string out = header(scheme);
    // The index is part of the value here: entry 3 becomes "palette = 3=" followed by its color.
    for (size_t i = 0; i < scheme.ansi.size(); ++i) {
        line(out, fmt::format("palette = {}={}", i, scheme.ansi[i].hex()));
    }
    line(out, "background = " + scheme.background.hex());
    line(out, "foreground = " + scheme.foreground.hex());
    if (scheme.cursor) {
        line(out, "cursor-color = " + scheme.cursor->hex());
    }
    if (scheme.cursorText) {
        line(out, "cursor-text = " + scheme.cursorText->hex());
    }
    if (scheme.selectionBackground) {
        line(out, "selection-background = " + scheme.selectionBackground->hex());
    }
    if (scheme.selectionForeground) {
        line(out, "selection-foreground = " + scheme.selectionForeground->hex());
    }
    return out;
}

std::string NativeColors::kittyColors(const ColorScheme& scheme) {
    std::string out = header(scheme);
    line(out, "foreground " + scheme.foreground.hex());
    line(out, "background " + scheme.background.hex());
    if (scheme.cursor) {
        line(out, "cursor " + scheme.cursor->hex());
    }
    if (scheme.cursorText) {
        line(out, "cursor_text_color " + scheme.cursorText->hex());
    }
    if (scheme.selectionBackground) {
        line(out, "selection_background " + scheme.selectionBackground->hex());
    }
    if (scheme.selectionForeground) {
        line(out, "selection_foreground " + scheme.selectionForeground->hex());
    }
    // The index is part of the setting's name here, so entries 0 and 15 become color0 and color15.
    for (size_t i = 0; i < scheme.ansi.size(); ++i) {
        line(out, fmt::format("color{} {}", i, scheme.ansi[i].hex()));
    }
    return out;
}

std::string NativeColors::weztermColors(const ColorScheme& scheme) {
    std::string out = header(scheme);
    line(out, "[colors]");
    line(out, "foreground = " + quoted(scheme.foreground));
    line(out, "background = " + quoted(scheme.background));
    if (scheme.cursor) {
        line(out, "cursor_bg = " + quoted(*scheme.cursor));
        // The border follows the cursor color, as the scheme has no separate color for it.
        line(out, "cursor_border = " + quoted(*scheme.cursor));
    }
    if (scheme.cursorText) {
        line(out, "cursor_fg = " + quoted(*scheme.cursorText));
    }
    if (scheme.selectionBackground) {
        line(out, "selection_bg = " + quoted(*scheme.selectionBackground));
    }
    if (scheme.selectionForeground) {
        line(out, "selection_fg = " + quoted(*scheme.selectionForeground));
    }
    // The list is cut into 0 to 7 for ansi and 8 to 15 for brights, which requires a palette of at
    // least 16 entries; subspan does not check this.
    const std::span<const RGB> palette(scheme.ansi);
    line(out, "ansi = " + quotedColorList(palette.subspan(0, 8)));
    line(out, "brights = " + quotedColorList(palette.subspan(8, 8)));
    return out;
}

std::string NativeColors::alacrittyColors(const ColorScheme& scheme) {
    std::string out = header(scheme);
    line(out, "[colors.primary]");
    line(out, "background = " + quoted(scheme.background));
    line(out, "foreground = " + quoted(scheme.foreground));
    // The table header is written only if one of its keys will follow, and either key may be there
    // without the other.
    if (scheme.cursor || scheme.cursorText) {
        line(out, "");
        line(out, "[colors.cursor]");
        if (scheme.cursor) {
            line(out, "cursor = " + quoted(*scheme.cursor));
        }
        if (scheme.cursorText) {
            line(out, "text = " + quoted(*scheme.cursorText));
        }
    }
    if (scheme.selectionBackground || scheme.selectionForeground) {
        line(out, "");
        line(out, "[colors.selection]");
        if (scheme.selectionBackground) {
            line(out, "background = " + quoted(*scheme.selectionBackground));
        }
        if (scheme.selectionForeground) {
            line(out, "text = " + quoted(*scheme.selectionForeground));
        }
    }
    const std::span<const RGB> palette(scheme.ansi);
    alacrittyTable(out, "normal", palette.subspan(0, 8));
    alacrittyTable(out, "bright", palette.subspan(8, 8));
    return out;
}

} // namespace quillfen::colors
