#pragma once
#include "QuillfenApp/TerminalPaneModel/TerminalPaneText.hpp"
#include "QuillfenApp/TerminalPaneModel/TerminalCatalogue.hpp"
#include "QuillfenIcons/TerminalFont.hpp"
#include "QuillfenIcons/TerminalIcons.hpp"
#include "QuillfenPrompt/ThemeValues.hpp"

#include <optional>

#include <string>
#include <string_view>
#include <vector>

namespace quillfen::terminalpane {

// The Apps tab's rules that need no view: the status card's words and ring, when the Zed
// row shows, and how many columns the cards below the table take.

struct StatusCardText {
    std::string title;
    std::string detail;
    bool operator==(const StatusCardText&) const = default;
};
// `startupFile` is the zsh start-up file as shown, the home folder written "~".
// With autocomplete on, the terminal the popup last could not open in is what it says.
StatusCardText statusCardText(SetupStatus status, std::string_view startupFile,
                              const std::optional<app::Unreached>& unreached = std::nullopt);

// The ring of the status card: its tint by palette role ("green", "accent", "orange",
// "muted"), its symbol and how much of it is filled.
struct StatusRingLook {
    std::string_view tint;
    std::string_view symbol;
    double filled;
    bool operator==(const StatusRingLook&) const = default;
};
StatusRingLook statusRing(SetupStatus status, bool unreached = false);

// The Zed row shows while the input method is wanted, or while an installed terminal
// can only tell its cursor through it.
bool showsZedRow(bool zedInput, const std::vector<InstalledTerminal>& terminals);
// The installed apps that tell their cursor through the input method ("Konsole and Zed"),
// "Zed" when there is none.
std::string inputMethodApps(const std::vector<InstalledTerminal>& terminals);

// "Set Up Icons" acts while nothing runs and some terminal can turn its icons on.
bool canSetUpIcons(const std::optional<std::string>& busy, const std::vector<icons::TerminalIcons::Report>& reports);
// Why the icon switches do nothing: the prompt's own glyph choice; none while it is automatic.
std::optional<std::string> iconsNote(const std::optional<prompt::GlyphChoice>& glyphs);
// The Font switches wait for a chosen font.
bool showsFontNote(const std::optional<std::string>& chosenFont,
                   const std::vector<icons::TerminalFontReport>& fontReports);

// The cards below the table sit side by side from this width on.
inline constexpr double twoCardColumnsFrom = 800;
int cardColumns(double width);

} // namespace quillfen::terminalpane
