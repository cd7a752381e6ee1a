/*
 * Hands one CatalogSources in turn to five subsystems, so that the builders they set are there
 * when SettingsCatalog::all runs; a builder left unset drops its entries from the catalogue
 * without an error.
 */
#include "QuillfenSettings/Look/SettingsSources.hpp"

#include "QuillfenSettings/Look/AppTerminalSettings.hpp"
#include "QuillfenSettings/Look/ColorSettings.hpp"
#include "QuillfenSettings/Look/TabTitleSettings.hpp"
#include "QuillfenPrompt/PromptSettings.hpp"
#include "QuillfenUI/PopupSettingEntries.hpp"

namespace quillfen::settings::SettingsSources {

void addAll(CatalogSources& sources, const platform::UserPaths& paths) {
    AppTerminalSettings::addTo(sources);
    ColorSettings::addTo(sources, paths);
    TabTitleSettings::addTo(sources);
    prompt::PromptSettings::addTo(sources, paths);
    ui::PopupSettingEntries::addTo(sources, paths);
}

} // namespace quillfen::settings::SettingsSources
