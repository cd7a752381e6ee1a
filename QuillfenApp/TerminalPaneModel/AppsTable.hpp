#pragma once
#include "QuillfenApp/TerminalPaneModel/TerminalCatalogue.hpp"
#include "QuillfenIcons/IconTerminal.hpp"
#include "QuillfenIcons/TerminalFont.hpp"
#include "QuillfenIcons/TerminalIcons.hpp"
#include "QuillfenSettings/SettingsCatalog.hpp"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::terminalpane {

// The Apps tab's table: one row per terminal application, and what each of its four
// cells shows. Rebuilt from the observed models on every redraw.

// What the table is built from.
struct AppTableInputs {
    std::vector<InstalledTerminal> terminals;
    std::vector<icons::TerminalIcons::Report> reports;
    std::vector<icons::TerminalFontReport> fontReports;
    bool zedInput = false;
    // Whether the shell integration is in place now: without it no terminal gets the popup.
    bool autocompleteOn = true;
    // Terminals whose own configuration files can take the colours.
    std::set<settings::NativeTerminal> nativeTerminals;
    std::set<settings::NativeTerminal> chosenNative;
    bool colorsInUse = false;
    std::optional<std::string> busy;
    std::optional<std::string> chosenFont;
};

struct AppRow {
    std::string id;
    std::string name;
    std::string icon;
    // None: not one of the autocomplete terminals.
    std::optional<bool> autocomplete;
    std::optional<icons::IconTerminal> terminal;
    std::optional<settings::NativeTerminal> native;
    bool operator==(const AppRow&) const = default;
};

enum class AppColumn { autocomplete, icons, font, colors };
inline constexpr std::array<AppColumn, 4> allAppColumns = {AppColumn::autocomplete, AppColumn::icons, AppColumn::font,
                                                            AppColumn::colors};
std::string_view label(AppColumn column);
double width(AppColumn column);

// Installed terminals in order, then the terminals and editors only the icons feature
// knows (their icon, when found, is the desktop entry's for one of its identifiers).
std::vector<AppRow> appRows(const AppTableInputs& in, const AppRegistry* registry = nullptr);

struct AppCell {
    enum class Kind { dash, check, emptyCircle, spinner, toggle };
    Kind kind = Kind::dash;
    // The switch's accessible title, or the mark's accessible label.
    std::string title;
    bool on = false;
    bool enabled = false;
    std::string help;
    bool operator==(const AppCell&) const = default;
};
AppCell appCell(const AppRow& row, AppColumn column, const AppTableInputs& in);

const icons::TerminalIcons::Report* iconReport(const AppRow& row, const AppTableInputs& in);
const icons::TerminalFontReport* fontReport(const AppRow& row, const AppTableInputs& in);
// The line under the row's name.
std::string detailLine(const AppRow& row, const AppTableInputs& in);
// The note that the Colors switches wait for the colours: while they are off and some
// row can take them in its own settings file.
bool showsColorsNote(const std::vector<AppRow>& rows, const AppTableInputs& in);
// The name's line turns orange: the terminal must quit to take the chosen font.
bool detailWarns(const AppRow& row, const AppTableInputs& in);

} // namespace quillfen::terminalpane
