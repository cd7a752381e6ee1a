/*
 * Supplies the content of three look menus (typed command, file lists, window colors) and carries
 * out the edits their color controls make. The menus ask the shared TerminalLook on each call
 * whether the custom colors are in use, and derive their notes from that. Syntax rows and wells
 * are built from a ColorScheme passed in, so an edit shows only once they are built again from the
 * changed scheme. The setters go the other way, each making its change inside one editColors call.
 * An absent optional color means the standard or the terminal's own choice, so clearing removes
 * the value instead of storing another.
 */
#include "QuillfenApp/TerminalLookModel/ColorMenus.hpp"

namespace quillfen::terminallook {

using colors::ColorScheme;
using colors::SyntaxRole;

MenuHeader CommandMenu::header() const {
    return MenuHeader{.title = "The command being typed",
                      .subtitle = "Sets the colors of zsh-syntax-highlighting and zsh-autosuggestions, if you use them.",
                      .switchCaption = "Color it",
                      .switchTitle = "Color the command while it is typed",
                      .disabled = !look.colorsInUse()};
}

// Tests the same condition as header(), so the note appears exactly when the switch is greyed out
// and gives the reason for it.
std::optional<std::string> CommandMenu::note() const {
    if (look.colorsInUse()) {
        return std::nullopt;
    }
    return std::string(needsColorsNote);
}

MenuHeader ListsMenu::header() const {
    return MenuHeader{
        .title = "File lists",
        .subtitle = "ls and completion lists, where nothing else colors them: folders, programs and links in the 16 colors.",
        .switchCaption = "Color them",
        .switchTitle = "Color file lists",
        .disabled = !look.colorsInUse()};
}

std::optional<std::string> ListsMenu::note() const {
    if (look.colorsInUse()) {
        return std::nullopt;
    }
    return std::string(needsColorsNote);
}

MenuHeader WindowMenu::header() const {
    return MenuHeader{.title = "The terminal's colors",
                      .subtitle = "The 16 colors and the ready-made sets are under Colors, below.",
                      .switchCaption = "Use",
                      .switchTitle = "Use these colors in my terminals",
                      .disabled = false};
}

std::optional<std::string> WindowMenu::note() const {
    if (look.colorsInUse()) {
        return std::nullopt;
    }
    return std::string("Off: your terminals keep their own colors until this is on.");
}

std::vector<SyntaxRow> syntaxRows(const ColorScheme& scheme) {
    const auto& defaults = colors::defaultSyntax();
    std::vector<SyntaxRow> rows;
    for (SyntaxRole role : colors::syntaxrole::allCases()) {
        SyntaxRow row{.role = role, .title = std::string(label(role)), .shown = std::nullopt, .standardTitle = std::nullopt};
        if (auto own = scheme.syntax.find(role); own != scheme.syntax.end()) {
            row.shown = own->second;
        } else if (auto standard = defaults.find(role); standard != defaults.end()) {
            row.shown = standard->second;
        }
        // Tested against the defaults, not the scheme: a role that has its own color but no
        // default still offers "As it is", which is its way back to no color.
        if (!defaults.contains(role)) {
            row.standardTitle = "As it is";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void setSyntaxColor(TerminalLook& look, SyntaxRole role, std::optional<colors::SyntaxColor> color) {
    look.editColors([&](ColorScheme& scheme) {
        if (color) {
            // Replaces an entry that is already there; a plain insert would keep the old color.
            scheme.syntax.insert_or_assign(role, *color);
        } else {
            // With the entry gone, syntaxRows() falls back on the role's default, or on no color
            // if it has none. Erasing a role without an entry changes nothing.
            scheme.syntax.erase(role);
        }
    });
}

std::vector<WellColumn> windowWells(const ColorScheme& scheme) {
    const auto optionalColumn = [](Well well, std::string name, const std::optional<RGB>& field, RGB standIn) {
        WellColumn column{.well = well, .name = name, .shown = color::toRGBA(field.value_or(standIn))};
        if (field) {
            column.caption = name + " \u2715";
            column.captionClears = true;
            column.clearHelp = "Back to the terminal's own";
        } else {
            column.caption = name + ": own";
        }
        return column;
    };
    const RGB selectionStandIn = scheme.ansi.size() > 8 ? scheme.ansi[8] : scheme.foreground;
    return {
        WellColumn{.well = Well::background, .name = "Background", .shown = color::toRGBA(scheme.background),
                   .caption = "Background"},
        WellColumn{.well = Well::text, .name = "Text", .shown = color::toRGBA(scheme.foreground), .caption = "Text"},
        optionalColumn(Well::cursor, "Cursor", scheme.cursor, scheme.foreground),
        optionalColumn(Well::selection, "Selection", scheme.selectionBackground, selectionStandIn),
    };
}

void setWellColor(TerminalLook& look, Well well, const RGBA& picked) {
    const RGB color = color::toRGB(picked);
    look.editColors([&](ColorScheme& scheme) {
        switch (well) {
        case Well::background: scheme.background = color; return;
        case Well::text: scheme.foreground = color; return;
        case Well::cursor: scheme.cursor = color; return;
        case Well::selection: scheme.selectionBackground = color; return;
        }
    });
}

// Background and text are not optional and have no empty state to return to, so for those wells
// the edit leaves the scheme as it was.
void clearWell(TerminalLook& look, Well well) {
    look.editColors([&](ColorScheme& scheme) {
        if (well == Well::cursor) {
            scheme.cursor.reset();
        } else if (well == Well::selection) {
            scheme.selectionBackground.reset();
        }
    });
}

} // namespace quillfen::terminallook
