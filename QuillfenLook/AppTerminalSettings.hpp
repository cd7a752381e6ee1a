#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenSettings/AppColors.hpp"
#include "QuillfenSettings/SettingsCatalog.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "platform/UserPaths.hpp"

// The catalogue entries of the app group (the look of Quillfen's own window, and what
// only the running app answers) and of the terminals group (the zsh integration, the
// short name and Zed's input method).
namespace quillfen::look::AppTerminalSettings {

std::vector<settings::Setting> appSettings();
std::vector<settings::Setting> terminalSettings();
// Fills the catalogue's app and terminals builders with the two lists.
void addTo(settings::CatalogSources& sources);

// The slot's colour in effect, "#rrggbb" in lower case.
std::string appColorValue(settings::AppCustomColor slot, const platform::Defaults& defaults);
// Throws ValueError for a text that is not "#" and six hex digits.
settings::ActionResult setAppColor(settings::AppCustomColor slot, std::string_view text, const settings::SettingsContext& context);
// Each stores the choice first, then changes the shell setup; throws ValueError or
// SettingsError.
settings::ActionResult setIntegration(std::string_view text, const settings::SettingsContext& context);
settings::ActionResult setShortName(std::string_view text, const settings::SettingsContext& context);
settings::ActionResult setZedInput(std::string_view text, const settings::SettingsContext& context);

// The input method's registrations in the user's IBus component folder, for the normal
// and the staging app: deletes those that are links; true when one was deleted.
std::filesystem::path inputMethodFolder(const platform::UserPaths& paths);
bool removeInputMethod(const platform::UserPaths& paths);

} // namespace quillfen::look::AppTerminalSettings
