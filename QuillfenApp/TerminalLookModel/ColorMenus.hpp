#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenApp/TerminalLookModel/TerminalColors.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalLookLabels.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalLookMenu.hpp"

namespace quillfen::terminallook {

// The note under the command and lists menus while the custom colours are off.
inline constexpr std::string_view needsColorsNote = "Needs \u201CUse these colors in my terminals\u201D, under Colors below.";

// The look menu of the command line being typed.
struct CommandMenu {
    TerminalLook& look;
    // Greyed out while the custom colours are off.
    MenuHeader header() const;
    Binding<bool> colorIt() { return syntaxColorsSwitch(look); }
    // The ten syntax rows show while the command is coloured; greyed out while colours are off.
    bool showsRows() const { return look.syntaxColors(); }
    bool rowsDisabled() const { return !look.colorsInUse(); }
    std::optional<std::string> note() const;
};

// The look menu of file lists.
struct ListsMenu {
    TerminalLook& look;
    MenuHeader header() const;
    Binding<bool> colorThem() { return listColorsSwitch(look); }
    std::optional<std::string> note() const;
};

// The look menu of the window's colours; its switch is never greyed out and the wells
// stay editable while the colours are off.
struct WindowMenu {
    TerminalLook& look;
    MenuHeader header() const;
    Binding<bool> use() { return colorsInUseSwitch(look); }
    std::optional<std::string> note() const;
};

// One row of the command-line colours: its colour (none: the standard choice "As it is",
// offered only to roles without a default).
struct SyntaxRow {
    colors::SyntaxRole role;
    std::string title;
    std::optional<colors::SyntaxColor> shown;
    std::optional<std::string> standardTitle;
    bool operator==(const SyntaxRow&) const = default;
};
// The scheme's entry, else the default, else the standard choice; in role order.
std::vector<SyntaxRow> syntaxRows(const colors::ColorScheme& scheme);
// None removes the role's entry.
void setSyntaxColor(TerminalLook& look, colors::SyntaxRole role, std::optional<colors::SyntaxColor> color);

// The four colour wells of the window.
enum class Well { background, text, cursor, selection };
struct WellColumn {
    Well well;
    std::string name;
    RGBA shown;
    // The caption: the name (": own" added for an empty optional colour), or for a set
    // optional colour a link-style button that empties it.
    std::string caption;
    bool captionClears = false;
    std::optional<std::string> clearHelp;
    bool operator==(const WellColumn&) const = default;
};
std::vector<WellColumn> windowWells(const colors::ColorScheme& scheme);
// A colour picked in a well: its sRGB bytes, each rounded, into the field.
void setWellColor(TerminalLook& look, Well well, const RGBA& picked);
// The cursor or selection goes back to the terminal's own.
void clearWell(TerminalLook& look, Well well);

} // namespace quillfen::terminallook
