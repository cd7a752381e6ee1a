/*
 * Builds the rows of the Apps table and answers what each row shows. appRows joins the installed
 * terminals with the icon reports, and the remaining functions take such a row together with the
 * same inputs and look up its icon or font report by terminal id. Nothing is cached, so rows and
 * inputs must come from the same snapshot: a row built from older inputs may no longer find its
 * report. An empty optional in a row means the feature does not apply to it, which appCell turns
 * into a dash.
 */
#include "QuillfenApp/TerminalPaneModel/AppsTable.hpp"

#include "QuillfenColors/NativeColors.hpp"
#include "QuillfenIcons/NerdFonts.hpp"

#include <algorithm>

namespace quillfen::terminalpane {

using Status = icons::TerminalIcons::Status;
using FontStatus = icons::TerminalFontReport::Status;

std::string_view label(AppColumn column) {
    switch (column) {
    case AppColumn::autocomplete:
        return "Autocomplete";
    case AppColumn::icons:
        return "Icons";
    case AppColumn::font:
        return "Font";
    case AppColumn::colors:
        break;
    }
    return "Colors";
}

double width(AppColumn column) { return column == AppColumn::autocomplete ? 120 : 68; }

namespace {

std::optional<settings::NativeTerminal> nativeOf(const std::optional<icons::IconTerminal>& terminal,
                                                 const AppTableInputs& in) {
    if (!terminal) {
        return std::nullopt;
    }
    const auto native = colors::nativeterminal::fromRawValue(terminal->id);
    // Two conditions: the id must name a native terminal, and that terminal must be among the ones
    // offered in the inputs. If either fails the Colors cell is a dash.
    if (!native || !in.nativeTerminals.contains(*native)) {
        return std::nullopt;
    }
    return native;
}

// A default AppCell has the kind dash, no texts and a disabled switch.
AppCell dash() { return {}; }
AppCell spinner() { return {.kind = AppCell::Kind::spinner}; }

} // namespace

std::vector<AppRow> appRows(const AppTableInputs& in, const AppRegistry* registry) {
    std::vector<AppRow> rows;
    for (const auto& installed : in.terminals) {
        AppRow row{.id = installed.id, .name = installed.name, .icon = installed.icon};
        for (const auto& known : icons::IconTerminal::all()) {
            // Matches by bundle identifier, since one known terminal can have several. With no
            // match row.terminal stays empty, and so the row has no icon report, font report or
            // native colors.
            if (std::find(known.bundleIDs.begin(), known.bundleIDs.end(), installed.id) != known.bundleIDs.end()) {
                row.terminal = known;
                break;
            }
        }
        // Terminals that depend on the input method follow the zedInput switch, and their own
        // supported flag is not consulted. The value is set to true or false here, so an installed
        // terminal does not get a dash under Autocomplete.
        row.autocomplete =
            installed.strategy.is<caret::CaretStrategy::InputMethod>() ? in.zedInput : installed.supported;
        row.native = nativeOf(row.terminal, in);
        rows.push_back(std::move(row));
    }
    for (const auto& report : in.reports) {
        // Looks through the rows built so far, including those added by this loop, so a second
        // report for the same terminal id adds no second row.
        const bool listed = std::any_of(rows.begin(), rows.end(), [&](const AppRow& row) {
            return row.terminal && row.terminal->id == report.terminal.id;
        });
        if (listed) {
            continue;
        }
        // Autocomplete is left empty on purpose of the table's rules: appCell then gives a dash
        // instead of "Not supported".
        AppRow row{.id = report.terminal.id, .name = report.terminal.name, .terminal = report.terminal};
        row.native = nativeOf(row.terminal, in);
        for (const auto& bundleID : report.terminal.bundleIDs) {
            // The first identifier the registry knows supplies the icon. Without a registry, or
            // with no identifier found, the icon stays empty.
            if (auto found = registry ? registry->find(bundleID) : std::nullopt) {
                row.icon = found->icon;
                break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The pointer returned here, as in fontReport, points into the vector inside the inputs. It must
// not outlive them or be kept across a change to that vector.
const icons::TerminalIcons::Report* iconReport(const AppRow& row, const AppTableInputs& in) {
    if (!row.terminal) {
        return nullptr;
    }
    auto found = std::find_if(in.reports.begin(), in.reports.end(),
                              [&](const auto& report) { return report.terminal.id == row.terminal->id; });
    return found == in.reports.end() ? nullptr : &*found;
}

const icons::TerminalFontReport* fontReport(const AppRow& row, const AppTableInputs& in) {
    if (!row.terminal) {
        return nullptr;
    }
    auto found = std::find_if(in.fontReports.begin(), in.fontReports.end(),
                              [&](const auto& report) { return report.terminal.id == row.terminal->id; });
    return found == in.fontReports.end() ? nullptr : &*found;
}

std::string detailLine(const AppRow& row, const AppTableInputs& in) {
    // The order decides which text wins: the font report, but only once a font is chosen, then the
    // icon report, and the autocomplete state last. An installed terminal without either report
    // therefore still gets a line.
    if (const auto* font = fontReport(row, in); font && in.chosenFont) {
        return font->detail;
    }
    if (const auto* icons = iconReport(row, in)) {
        return icons->detail;
    }
    if (!row.autocomplete) {
        return "";
    }
    if (*row.autocomplete && !in.autocompleteOn) {
        return "Autocomplete: off";
    }
    return *row.autocomplete ? "Autocomplete: the popup opens at the cursor" : "Autocomplete: not supported";
}

bool detailWarns(const AppRow& row, const AppTableInputs& in) {
    const auto* font = fontReport(row, in);
    // Asks for a font report and a chosen font just as detailLine does, so the warning tint falls
    // on the font's own text and not on the icon line.
    return font && font->needsQuit && in.chosenFont;
}

AppCell appCell(const AppRow& row, AppColumn column, const AppTableInputs& in) {
    switch (column) {
    case AppColumn::autocomplete:
        if (!row.autocomplete) {
            return dash();
        }
        // Support is tested together with the global switch. A supported terminal reads "off"
        // while autocomplete is off, whereas an unsupported one reads "not supported" either way.
        if (*row.autocomplete && !in.autocompleteOn) {
            return {.kind = AppCell::Kind::emptyCircle, .title = "Autocomplete off", .help = "Autocomplete is off"};
        }
        if (*row.autocomplete) {
            return {.kind = AppCell::Kind::check, .title = "Autocomplete works", .help = "The popup opens at the cursor"};
        }
        return {.kind = AppCell::Kind::emptyCircle, .title = "Autocomplete not supported", .help = "Not supported"};
    case AppColumn::icons: {
        const auto* report = iconReport(row, in);
        if (!report) {
            return dash();
        }
        // The busy text is either a bare terminal id, "all", or "font:" with an id. The first two
        // put spinners in this column; a font job leaves the switches visible but disables them
        // through !in.busy below.
        if (in.busy == report->terminal.id || in.busy == "all") {
            return spinner();
        }
        return {.kind = AppCell::Kind::toggle,
                .title = "Icons in " + report->terminal.name,
                .on = report->status == Status::ready,
                .enabled = report->status != Status::unavailable && !in.busy,
                .help = report->detail};
    }
    case AppColumn::font: {
        const auto* report = fontReport(row, in);
        if (!report) {
            return dash();
        }
        // The prefix keeps a font job apart from an icon job on the same terminal. For an id
        // "kitty", busy "kitty" spins the icon cell and "font:kitty" spins this one.
        if (in.busy == "font:" + report->terminal.id) {
            return spinner();
        }
        const std::string family =
            in.chosenFont ? icons::NerdFonts::baseFamily(*in.chosenFont) : std::string("The chosen font");
        const bool following = report->status == FontStatus::following;
        // A terminal that can follow needs a chosen font before its switch works. One that already
        // follows stays switchable without a font, so it can still be turned off, and it keeps the
        // report's text as help.
        return {.kind = AppCell::Kind::toggle,
                .title = family + " in " + report->terminal.name,
                .on = following,
                .enabled = report->status != FontStatus::unavailable && !in.busy &&
                           !(report->status == FontStatus::canFollow && !in.chosenFont),
                .help = in.chosenFont || following ? report->detail : "Pick a font under Font first"};
    }
    case AppColumn::colors:
        break;
    }
    if (!row.native) {
        return dash();
    }
    // This switch depends on colorsInUse and not on busy, so a running icon or font job leaves it
    // usable. The on state is kept while disabled, so the choice remains visible.
    return {.kind = AppCell::Kind::toggle,
            .title = "Colors in " + row.name + "'s own settings file",
            .on = in.chosenNative.contains(*row.native),
            .enabled = in.colorsInUse,
            .help = "Its windows open in these colors from the start. Turning it off puts its own colors back."};
}

bool showsColorsNote(const std::vector<AppRow>& rows, const AppTableInputs& in) {
    // Tests whether the optional holds a value, whichever terminal that is.
    return !in.colorsInUse && std::any_of(rows.begin(), rows.end(), [](const AppRow& row) { return row.native; });
}

} // namespace quillfen::terminalpane
