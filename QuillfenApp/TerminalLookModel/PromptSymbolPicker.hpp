#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "QuillfenApp/TerminalLookModel/TerminalLookLabels.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalLookMenu.hpp"
#include "platform/ChangeSignal.hpp"

namespace quillfen::terminallook {

// A glyph a picker offers: what it writes, its name (the tile's help) and, for a Nerd
// Font glyph, what terminals without icons show instead.
struct Glyph {
    std::string glyph;
    std::string name;
    std::optional<std::string> standIn;
    bool operator==(const Glyph&) const = default;
};

// The pop-over in which the prompt symbol is chosen: a grid of plain symbols, a grid of
// Nerd Font glyphs, or any text. The glyph lists are handed in; it writes only the
// symbol's text and stand-in, never its colours or weight.
class PromptSymbolPicker {
public:
    enum class Mode { symbols, nerd, text };
    static std::string_view rawValue(Mode mode);
    static std::optional<Mode> modeNamed(std::string_view raw);

    static constexpr std::string_view title = "Prompt symbol";
    static constexpr std::string_view modesTitle = "Kind of symbol";
    static constexpr std::string_view searchPrompt = "Search: arrow, chevron, lambda, star\u2026";
    static constexpr std::string_view noNerdFontNote =
        "No Nerd Font found on this computer. Get one under Terminal \u2192 Font; until then terminals show each icon's "
        "stand-in, like \u276F.";
    static constexpr std::string_view nerdNote =
        "Shows where a terminal shows icons (Terminal \u2192 Apps); elsewhere its stand-in, like \u276F, shows instead.";
    static constexpr std::string_view textPrompt = "Type or paste any symbol or text";
    static constexpr std::string_view textNote = "Letters take the symbol's color; emoji keep their own.";
    static std::string nothingFound(std::string_view needle);

    // Where a picker opens for a symbol: among the Nerd glyphs when it is one, else among
    // the symbols when it is one, else the text when there is any, else the symbols.
    static Mode initialMode(std::string_view text, std::span<const Glyph> symbols, std::span<const Glyph> nerdGlyphs);

    PromptSymbolPicker(TerminalLook& look, std::span<const Glyph> symbols, std::span<const Glyph> nerdGlyphs);

    Mode mode() const { return mode_; }
    const std::string& query() const { return query_; }
    // A new mode starts with an empty search.
    void setMode(Mode mode);
    void setQuery(std::string query);

    bool isSelected(const Glyph& glyph) const;
    bool isSelected(std::string_view emoji) const;
    // A tile's glyph with its stand-in (none for a plain symbol).
    void pick(const Glyph& glyph);
    // Exactly what the field holds, without a stand-in.
    void type(std::string text);

    // A change of the mode or the search.
    platform::ChangeSignal<> changed;

    // Both values in one edit of the design.
    static void setSymbol(TerminalLook& look, std::string text, std::optional<std::string> standIn);

private:
    TerminalLook& look_;
    Mode mode_;
    std::string query_;
};

// The look menu of the prompt symbol: no "Show" switch, no position.
class SymbolMenu {
public:
    struct Tile {
        // One space for an empty symbol, so the tile keeps its line.
        std::string text;
        // Points added to the tile's 36 for a symbol of two characters or more.
        double widen = 0;
        bool bold = false;
        std::string accessibleLabel;
        bool operator==(const Tile&) const = default;
    };

    explicit SymbolMenu(TerminalLook& look);

    MenuHeader header() const;
    Tile tile() const;
    // While the symbol needs a Nerd Font: what terminals without icons show instead.
    std::optional<std::string> nerdNote() const;
    // None stores no colour: "Terminal's text color".
    Binding<std::optional<prompt::ThemeColor>> color();
    Binding<std::optional<prompt::ThemeColor>> errorColor();
    Binding<bool> bold();
    static constexpr std::string_view standardColorTitle = "Terminal's text color";

    // Whether the picker pop-over is open: "Change…" opens it, its dismissal closes it.
    bool picking = false;

private:
    TerminalLook& look_;
};

} // namespace quillfen::terminallook
