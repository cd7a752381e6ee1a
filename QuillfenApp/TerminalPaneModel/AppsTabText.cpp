/*
 * Turns the setup state and the lists of installed terminals, icon reports and font reports into
 * the words and small decisions the Apps tab shows. The functions share no state: each result
 * depends on the arguments alone. The card's words and its ring are worked out separately from the
 * same status, so a change to the cases of one has to be made in the other too.
 */
#include "QuillfenApp/TerminalPaneModel/AppsTabText.hpp"

#include <algorithm>

namespace quillfen::terminalpane {

StatusCardText statusCardText(SetupStatus status, std::string_view startupFile, const std::optional<app::Unreached>& unreached) {
    // An unreached terminal replaces the text only while setup is ready. In the other states the
    // setup message stays, as that step comes first.
    if (status == SetupStatus::ready && unreached) {
        return {unreached->title(), unreached->detail()};
    }
    const std::string file(startupFile);
    switch (status) {
    case SetupStatus::ready:
        return {"Autocomplete is on",
                "Every new zsh tab gets suggestions. Tabs that were already open need a new tab."};
    case SetupStatus::needsAccessibility:
        return {"One step left", "Allow Accessibility below, so Quillfen can open the popup right at the cursor."};
    case SetupStatus::failed:
        return {"Setup needs attention", "Quillfen could not update " + file + "."};
    case SetupStatus::off:
        break;
    }
    // Reached for off, and also for a value outside the enumerators, so the function returns a
    // text on each path.
    return {"Autocomplete is off", "Turn it on to add a small marked block to " + file + "; a backup is saved first."};
}

StatusRingLook statusRing(SetupStatus status, bool unreached) {
    // Same condition as in statusCardText, so the orange half ring goes with the unreached
    // terminal's words.
    if (status == SetupStatus::ready && unreached) {
        return {"orange", "exclamationmark", 0.5};
    }
    switch (status) {
    case SetupStatus::ready:
        return {"green", "checkmark", 1.0};
    case SetupStatus::needsAccessibility:
        return {"accent", "hand.raised.fill", 0.5};
    case SetupStatus::failed:
        return {"orange", "exclamationmark", 0.25};
    case SetupStatus::off:
        break;
    }
    return {"muted", "power", 0.0};
}

bool showsZedRow(bool zedInput, const std::vector<InstalledTerminal>& terminals) {
    return zedInput || std::any_of(terminals.begin(), terminals.end(), [](const InstalledTerminal& terminal) {
               return terminal.strategy.is<caret::CaretStrategy::InputMethod>();
           });
}

std::string inputMethodApps(const std::vector<InstalledTerminal>& terminals) {
    std::vector<std::string> names;
    for (const auto& terminal : terminals) {
        // The linear search drops a repeated name and keeps the order of the list: two installs
        // both named Konsole are listed once, at the place of the first.
        if (terminal.strategy.is<caret::CaretStrategy::InputMethod>() &&
            std::find(names.begin(), names.end(), terminal.name) == names.end()) {
            names.push_back(terminal.name);
        }
    }
    return names.empty() ? "Zed" : joinedList(names);
}

bool canSetUpIcons(const std::optional<std::string>& busy, const std::vector<icons::TerminalIcons::Report>& reports) {
    return !busy && std::any_of(reports.begin(), reports.end(), [](const auto& report) {
               return report.status == icons::TerminalIcons::Status::canTurnOn;
           });
}

std::optional<std::string> iconsNote(const std::optional<prompt::GlyphChoice>& glyphs) {
    using prompt::GlyphChoice;
    if (!glyphs || *glyphs == GlyphChoice::automatic) {
        return std::nullopt;
    }
    // Automatic has already returned, so whatever is neither nerd nor unicode reads as ascii here.
    const char* value = *glyphs == GlyphChoice::nerd ? "nerd" : *glyphs == GlyphChoice::unicode ? "unicode" : "ascii";
    return std::string("The icon switches have no effect: the prompt uses ") +
           (*glyphs == GlyphChoice::nerd ? "icons everywhere" : "no icons") + " (prompt.glyphs " + value + ").";
}

bool showsFontNote(const std::optional<std::string>& chosenFont,
                   const std::vector<icons::TerminalFontReport>& fontReports) {
    return !chosenFont && !fontReports.empty();
}

int cardColumns(double width) { return width >= twoCardColumnsFrom ? 2 : 1; }

} // namespace quillfen::terminalpane
