/*
 * Ties each section to its fixed texts, symbol and glow through one table, and keeps the chosen
 * section in the defaults by its raw value. The accessors and the search by raw value all read
 * that table, so a section's stored name and its looks can't drift apart. Migration rewrites an
 * old stored name, so it has to run before storedSection, which would take that name as unknown
 * and give the first section.
 */
#include "QuillfenApp/SettingsModel/SettingsSection.hpp"

#include "QuillfenSettings/AppDefaults.hpp"
#include "platform/Desktop/Defaults.hpp"

namespace quillfen::settingswindow {

namespace {

struct SectionInfo {
    std::string_view raw;
    std::string_view title;
    std::string_view symbol;
    std::string_view subtitle;
    kit::GlowPair tint;
};

constexpr color::RGBA rgb(int red, int green, int blue) { return color::RGBA{red / 255.0, green / 255.0, blue / 255.0, 1.0}; }

const SectionInfo& info(SettingsSection section) {
    // Indexed by position, so the rows must keep the enum's order. The raw names are what the
    // defaults hold: renaming one sends users who had stored it back to the first section.
    static const SectionInfo table[] = {
        {"appearance", "Popup", "paintpalette.fill", "The popup as it looks now. Click any part of it to change it.",
         {rgb(220, 62, 111), rgb(135, 143, 244)}},
        {"terminals", "Terminal", "terminal.fill",
         "Your prompt, colors and font as your terminals draw them. Click anything in the terminal to change it.",
         {rgb(45, 180, 160), rgb(232, 133, 58)}},
        {"app", "App", "macwindow", "How this window looks: light or dark, and your colors. The popup keeps its own look.",
         {rgb(139, 92, 246), rgb(220, 62, 111)}},
        {"runtimes", "Runtimes", "shippingbox.fill",
         "Node, Python, Go, Java, .NET, Deno, Zig and more. Each project gets the version it asks for.",
         {rgb(95, 160, 78), rgb(55, 118, 171)}},
    };
    return table[position(section)];
}

} // namespace

int position(SettingsSection section) { return static_cast<int>(section); }
std::string_view rawValue(SettingsSection section) { return info(section).raw; }
std::string_view title(SettingsSection section) { return info(section).title; }
std::string_view symbol(SettingsSection section) { return info(section).symbol; }
std::string_view subtitle(SettingsSection section) { return info(section).subtitle; }
kit::GlowPair tint(SettingsSection section) { return info(section).tint; }

std::optional<SettingsSection> settingsSectionFromRaw(std::string_view text) {
    for (auto section : allSettingsSections) {
        if (rawValue(section) == text) {
            return section;
        }
    }
    return std::nullopt;
}

SettingsSection storedSection(const platform::Defaults& defaults) {
    const auto stored = defaults.string(settings::DefaultsKey::settingsSection);
    return stored ? settingsSectionFromRaw(*stored).value_or(SettingsSection::appearance) : SettingsSection::appearance;
}

void storeSection(platform::Defaults& defaults, SettingsSection section) {
    defaults.remember(settings::DefaultsKey::settingsSection, std::string(rawValue(section)));
}

void migrateStoredSection(platform::Defaults& defaults) {
    // With nothing stored the optional is empty, which differs from any text, so that returns too.
    // After one run the value is "terminals", and later runs leave the user's tab alone.
    if (defaults.string(settings::DefaultsKey::settingsSection) != "terminalLook") {
        return;
    }
    defaults.remember(settings::DefaultsKey::settingsSection, "terminals");
    defaults.remember(settings::DefaultsKey::terminalTab, "prompt");
}

} // namespace quillfen::settingswindow
