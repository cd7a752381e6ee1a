#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuillfenColors/ColorError.hpp"
#include "QuillfenColors/SyntaxColors.hpp"
#include "QuillfenSettings/SettingsContext.hpp"

namespace quillfen::colors {

// A complete terminal colour scheme, as one scheme document holds it.
struct ColorScheme {
    using Appearance = settings::Appearance;

    std::string name;
    Appearance appearance = Appearance::dark;
    std::string credit;
    RGB background;
    RGB foreground;
    std::optional<RGB> cursor;
    std::optional<RGB> cursorText;
    std::optional<RGB> selectionBackground;
    std::optional<RGB> selectionForeground;
    std::vector<RGB> ansi;
    SyntaxColors syntax;

    static constexpr int formatVersion = 1;
    static constexpr size_t maxDocumentBytes = 65'536;
    // The version of the colour file's contract with the shell integration.
    static constexpr int scriptVersion = 1;

    // The palette filled up with black, or cut, to 16 entries; nothing else set.
    static ColorScheme make(std::string name, Appearance appearance, RGB background, RGB foreground,
                            std::vector<RGB> ansi);

    // Reads a scheme document; throws ColorError naming the first fault.
    static ColorScheme fromData(std::string_view data);
    // The document: pretty-printed, keys sorted; optional keys only when set.
    std::string jsonData() const;

    // The OSC sequences that set a terminal's palette and its special colours.
    std::string terminalEscapes() const;
    // The OSC sequences that give a terminal its own colours back.
    static const std::string& resetEscapes();
    // The highlighter styles, defaults overlaid with the scheme's own, sorted by key.
    std::vector<std::pair<std::string, std::string>> highlightStyles() const;
    // The text of the shell colour file "colors.zsh".
    std::string zshScript(bool lists, bool syntax) const;

    // The appearance of the desktop now.
    static Appearance currentAppearance();

    bool operator==(const ColorScheme&) const = default;
};

std::string_view appearanceName(ColorScheme::Appearance appearance);

// The list colours of the shell colour file, in GNU and BSD form.
inline constexpr std::string_view gnuListColors = "di=1;34:ln=36:so=35:pi=33:ex=32:bd=1;33:cd=1;33:su=37;41:sg=30;43:tw=30;42:ow=34;42";
inline constexpr std::string_view bsdListColors = "ExgxfxdxcxDxDxhbadacec";

} // namespace quillfen::colors
