#pragma once
#include <optional>
#include <string_view>

#include "QuillfenApp/KitModel/AppTheme.hpp"

namespace quillfen::platform {
class Defaults;
}

namespace quillfen::settingswindow {

// The settings window's pages, in the order of the section bar and its shortcuts.
enum class SettingsSection { appearance, terminals, app, runtimes };

inline constexpr SettingsSection allSettingsSections[] = {SettingsSection::appearance, SettingsSection::terminals,
                                                          SettingsSection::app, SettingsSection::runtimes};

std::string_view rawValue(SettingsSection section);
// Exactly one of the four raw values, case and all.
std::optional<SettingsSection> settingsSectionFromRaw(std::string_view text);
std::string_view title(SettingsSection section);
std::string_view symbol(SettingsSection section);
std::string_view subtitle(SettingsSection section);
// The glow pair the section tints the window with; lead stands for the section alone.
kit::GlowPair tint(SettingsSection section);
// Position in the bar, 0 to 3.
int position(SettingsSection section);

// The section the window shows: the stored one, else the first.
SettingsSection storedSection(const platform::Defaults& defaults);
void storeSection(platform::Defaults& defaults, SettingsSection section);

// An old build kept the terminal look as a section of its own: it is now the Terminal
// section's Prompt tab. Runs before the window is made.
void migrateStoredSection(platform::Defaults& defaults);

} // namespace quillfen::settingswindow
