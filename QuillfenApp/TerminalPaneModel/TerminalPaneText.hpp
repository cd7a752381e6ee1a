#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenApp/Integration/IntegrationSettings.hpp"
#include "QuillfenIcons/FontHelper.hpp"

namespace quillfen::platform {
class Defaults;
}

namespace quillfen::terminalpane {

// The Terminal section's tabs, in the tab bar's order.
enum class TerminalTab { prompt, colors, font, title, apps };
inline constexpr std::array<TerminalTab, 5> allTerminalTabs = {TerminalTab::prompt, TerminalTab::colors,
                                                              TerminalTab::font, TerminalTab::title, TerminalTab::apps};
std::string_view rawValue(TerminalTab tab);
std::string_view title(TerminalTab tab);
std::string_view symbol(TerminalTab tab);
// Exactly one of the raw values, case and all.
std::optional<TerminalTab> terminalTabFromRaw(std::string_view raw);
// The stored tab, Prompt when none or an unknown one is stored.
TerminalTab storedTerminalTab(const platform::Defaults& defaults);
void storeTerminalTab(platform::Defaults& defaults, TerminalTab tab);
inline constexpr std::string_view terminalTabKey = "terminalTab";

// The autocomplete status pill beside the heading.
using app::SetupStatus;
struct SetupPill {
    std::string_view symbol;
    std::string_view title;
    // "green", "accent", "orange" or "muted".
    std::string_view colour;
    static constexpr std::string_view help = "Autocomplete's setup: open Apps";
};
// With autocomplete on, a terminal it could not reach turns the pill orange.
SetupPill setupPill(SetupStatus status, bool unreached = false);

// The Font tab's rules.
namespace FontTabText {
// Two lists side by side from 720 points.
bool twoColumns(double width);
// Spaces and tabs trimmed, lower case; empty passes everything.
bool passes(std::string_view query, std::string_view fontName);
std::vector<icons::FontHelper::Release::Font> filtered(const icons::FontHelper::Release& release,
                                                       std::string_view query);
std::string noMatch(std::string_view query);
// "2.4 MB".
std::string sizeText(std::int64_t bytes);
std::string downloadTitle(const icons::FontHelper::Release::Font& font);
std::string downloadSubtitle(const icons::FontHelper::Release::Font& font);
std::string header(const std::optional<icons::FontHelper::Release>& release);
std::string everyTerminalTitle(const std::optional<std::string>& chosen, std::size_t following, std::size_t reports);
// "Downloading: 1.5 of 3.0 MiB".
std::string downloadProgress(std::int64_t bytes, std::optional<std::int64_t> total);
} // namespace FontTabText

} // namespace quillfen::terminalpane
