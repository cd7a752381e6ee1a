#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuillfenColors/ColorScheme.hpp"
#include "QuillfenSettings/SettingsCatalog.hpp"

// The colour group of the catalogue (the scheme in use, the light scheme, the extras and
// the native terminals) and the entries that edit the scheme made in Settings.
namespace quillfen::look::ColorSettings {

std::vector<settings::Setting> colorSettings(const platform::UserPaths& paths);
std::vector<settings::Setting> customColorSettings(const platform::UserPaths& paths);
// Fills the catalogue's colors and customColors builders, which read the libraries of
// the given folders.
void addTo(settings::CatalogSources& sources, const platform::UserPaths& paths);

// Every scheme of the colour library as a value of colors.scheme.
std::vector<settings::SettingValueInfo> schemeValues(const platform::UserPaths& paths);

// The setter of colors.scheme: off, custom, a scheme id or a scheme file.
settings::ActionResult setColorScheme(std::string_view value, const settings::SettingsContext& context);

// The scheme the custom entries edit: the saved custom scheme, else a copy of the one
// in use (with its name), else of one-dark. Throws when none loads.
struct SchemeToEdit {
    colors::ColorScheme scheme;
    std::optional<std::string> copiedFrom;
};
SchemeToEdit customSchemeToEdit(const settings::SettingsContext& context);
std::filesystem::path customSchemeFile(const settings::SettingsContext& context);

} // namespace quillfen::look::ColorSettings
