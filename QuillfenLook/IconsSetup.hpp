#pragma once
#include <string>
#include <vector>

#include "QuillfenIcons/TerminalIcons.hpp"

// Keeps the icon-terminals file, the prompt's glyph choice and the open shells in step
// with the terminals' icons. Holds no state.
namespace quillfen::look::IconsSetup {

// The reports of the installed known terminals. Only reads.
std::vector<icons::TerminalIcons::Report> iconReports(const icons::TerminalIcons& icons);

// Rewrites the icon-terminals file from the reports and, when it changed, tells the open
// shells. Never fails.
void publishIconReports(const icons::TerminalIcons& icons, const std::vector<icons::TerminalIcons::Report>& reports);

// Both of the above; returns the reports.
std::vector<icons::TerminalIcons::Report> refreshIconTerminals(const icons::TerminalIcons& icons);

// After icons were turned on or off: lines for the caller to show. Never fails.
std::vector<std::string> syncAfterChange(const icons::TerminalIcons& icons, bool adjustGlyphs, bool postChanged);

} // namespace quillfen::look::IconsSetup
