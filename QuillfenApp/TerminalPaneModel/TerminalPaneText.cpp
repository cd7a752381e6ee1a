/*
 * Turns the terminal section's values into what is stored and shown: tab names and symbols, the
 * setup pill, and the Font tab's search, sizes and headings. The functions keep no state; only the
 * stored tab is read from or written to the defaults passed in. Storing and reading a tab both go
 * through rawValue, and both the search filter and its test share one trimmed, lowered query.
 */
#include "QuillfenApp/TerminalPaneModel/TerminalPaneText.hpp"

#include <fmt/format.h>

#include "QuillfenIcons/NerdFonts.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "platform/Strings.hpp"

namespace quillfen::terminalpane {

// These words are what gets stored, so changing one makes an earlier stored choice unknown and
// sends it back to Prompt.
std::string_view rawValue(TerminalTab tab) {
    switch (tab) {
    case TerminalTab::prompt: return "prompt";
    case TerminalTab::colors: return "colors";
    case TerminalTab::font: return "font";
    case TerminalTab::title: return "title";
    case TerminalTab::apps: return "apps";
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new tab is left out of the switch.
    return "prompt";
}

std::string_view title(TerminalTab tab) {
    switch (tab) {
    case TerminalTab::prompt: return "Prompt";
    case TerminalTab::colors: return "Colors";
    case TerminalTab::font: return "Font";
    case TerminalTab::title: return "Tab Title";
    case TerminalTab::apps: return "Apps";
    }
    return "Prompt";
}

std::string_view symbol(TerminalTab tab) {
    switch (tab) {
    case TerminalTab::prompt: return "chevron.right.square.fill";
    case TerminalTab::colors: return "swatchpalette.fill";
    case TerminalTab::font: return "textformat";
    case TerminalTab::title: return "rectangle.topthird.inset.filled";
    case TerminalTab::apps: return "square.grid.2x2.fill";
    }
    return "";
}

std::optional<TerminalTab> terminalTabFromRaw(std::string_view raw) {
    // Only tabs in allTerminalTabs can be found, so a new tab must be added there as well. "title"
    // matches and "Title" doesn't.
    for (TerminalTab tab : allTerminalTabs) {
        if (rawValue(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

TerminalTab storedTerminalTab(const platform::Defaults& defaults) {
    const auto stored = defaults.string(terminalTabKey);
    return stored ? terminalTabFromRaw(*stored).value_or(TerminalTab::prompt) : TerminalTab::prompt;
}

void storeTerminalTab(platform::Defaults& defaults, TerminalTab tab) {
    defaults.remember(terminalTabKey, std::string(rawValue(tab)));
}

SetupPill setupPill(SetupStatus status, bool unreached) {
    // unreached counts only when setup is ready: with needsAccessibility the pill still says "One
    // step left".
    if (status == SetupStatus::ready && unreached) {
        return {"exclamationmark", "A terminal isn't reached", "orange"};
    }
    switch (status) {
    case SetupStatus::ready: return {"checkmark", "Autocomplete is on", "green"};
    case SetupStatus::needsAccessibility: return {"hand.raised.fill", "One step left", "accent"};
    case SetupStatus::failed: return {"exclamationmark", "Setup needs attention", "orange"};
    case SetupStatus::off: return {"power", "Autocomplete is off", "muted"};
    }
    return {"power", "Autocomplete is off", "muted"};
}

namespace FontTabText {

bool twoColumns(double width) { return width >= 720; }

namespace {
// Trims the ends and keeps inner spaces: " Abc Mono " starts at 1 and ends at 8, so 8 characters
// are taken, giving "abc mono". Blank input gives an empty string.
std::string needle(std::string_view query) {
    std::size_t start = query.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return {};
    }
    std::size_t end = query.find_last_not_of(" \t");
    return icons::NerdFonts::lowercased(query.substr(start, end - start + 1));
}
} // namespace

// Matches anywhere in the name, so " mono" passes "AbcMono".
bool passes(std::string_view query, std::string_view fontName) {
    const std::string n = needle(query);
    return n.empty() || icons::NerdFonts::lowercased(fontName).find(n) != std::string::npos;
}

// Keeps the release's order and returns copies, so the result doesn't depend on the release
// staying alive.
std::vector<icons::FontHelper::Release::Font> filtered(const icons::FontHelper::Release& release,
                                                       std::string_view query) {
    std::vector<icons::FontHelper::Release::Font> out;
    for (const auto& font : release.fonts) {
        if (passes(query, font.name)) {
            out.push_back(font);
        }
    }
    return out;
}

std::string noMatch(std::string_view query) { return "No font named like “" + std::string(query) + "”."; }

// Decimal megabytes, unlike downloadProgress: 2,400,000 bytes give "2.4 MB".
std::string sizeText(std::int64_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1'000'000.0); }

// Only the shown title changes for the symbols font; the search still compares font.name.
std::string downloadTitle(const icons::FontHelper::Release::Font& font) {
    return font.name == icons::FontHelper::symbolsOnlyFont ? "Icons only" : font.name;
}

std::string downloadSubtitle(const icons::FontHelper::Release::Font& font) {
    if (font.name == icons::FontHelper::symbolsOnlyFont) {
        return "Only the icons: each terminal keeps its letters · " + sizeText(font.size);
    }
    return sizeText(font.size);
}

// Until a release is known the heading reads "Nerd Fonts Download".
std::string header(const std::optional<icons::FontHelper::Release>& release) {
    return "Nerd Fonts " + (release ? release->release : std::string("Download"));
}

// Without a chosen font the counts are ignored. With 2 following out of 5 reports the text ends
// "in 2 of 5 terminals".
std::string everyTerminalTitle(const std::optional<std::string>& chosen, std::size_t following, std::size_t reports) {
    if (!chosen) {
        return "Each terminal keeps its own font";
    }
    return fmt::format("{} in {} of {} terminals", icons::NerdFonts::baseFamily(*chosen), following, reports);
}

// Binary units: 1,572,864 bytes of 3,145,728 read "1.5 of 3.0 MiB". When the total isn't known the
// "of" part is left out, giving "Downloading: 1.5 MiB".
std::string downloadProgress(std::int64_t bytes, std::optional<std::int64_t> total) {
    constexpr double mib = 1'048'576.0;
    std::string text = fmt::format("Downloading: {:.1f}", static_cast<double>(bytes) / mib);
    if (total) {
        text += fmt::format(" of {:.1f}", static_cast<double>(*total) / mib);
    }
    return text + " MiB";
}

} // namespace FontTabText

} // namespace quillfen::terminalpane
