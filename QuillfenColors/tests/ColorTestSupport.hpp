#pragma once
// Schemes and folders shared by the colour tests.
#include "QuillfenColors/ColorScheme.hpp"
#include "QuillfenShellScripts/ResourceBundle.hpp"

#include <filesystem>
#include <string>

namespace quillfen::colors::test {

inline RGB hex(const char* text) { return *RGB::fromHex(text); }

// Palette entry i is #0i0i0i-like: distinct and easy to spot in a file.
inline std::vector<RGB> rampPalette(std::uint8_t base = 0x10) {
    std::vector<RGB> palette;
    for (std::uint8_t i = 0; i < 16; ++i) {
        palette.push_back(RGB{static_cast<std::uint8_t>(base + i), static_cast<std::uint8_t>(base + 2 * i),
                              static_cast<std::uint8_t>(base + 3 * i)});
    }
    return palette;
}

// A scheme with no optional colour.
inline ColorScheme plainScheme(const std::string& name = "Plain") {
    return ColorScheme::make(name, ColorScheme::Appearance::dark, hex("#101820"), hex("#e0e0e0"), rampPalette());
}

// A scheme with every optional colour and a syntax colour.
inline ColorScheme fullScheme(const std::string& name = "Full") {
    ColorScheme scheme = plainScheme(name);
    scheme.credit = "made for tests";
    scheme.cursor = hex("#c0ffee");
    scheme.cursorText = hex("#000001");
    scheme.selectionBackground = hex("#334455");
    scheme.selectionForeground = hex("#ffeedd");
    scheme.syntax = {{SyntaxRole::command, SyntaxColor::rgb(hex("#1a2b3c"))},
                     {SyntaxRole::operator_, SyntaxColor::ansi(15)}};
    return scheme;
}

inline shell::ResourceBundle sourceResources() {
    return shell::ResourceBundle(std::filesystem::path(QUILLFEN_SOURCE_DIR) / "QuillfenColors/resources");
}

} // namespace quillfen::colors::test
