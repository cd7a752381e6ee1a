/*
 * Passes one CatalogSources by reference through five contributors in turn, so they all fill the
 * same object; the colour, prompt and popup ones also get the user's paths, the other two do not.
 */
#include "QuillfenLook/SettingsSources.hpp"

#include "QuillfenLook/AppTerminalSettings.hpp"
#include "QuillfenLook/ColorSettings.hpp"
#include "QuillfenLook/TabTitleSettings.hpp"
#include "QuillfenPrompt/PromptSettings.hpp"
#include "QuillfenUI/PopupSettingEntries.hpp"

namespace quillfen::look::SettingsSources {

using settings::CatalogSources;

void addAll(CatalogSources& sources, const platform::UserPaths& paths) {
    AppTerminalSettings::addTo(sources);
    ColorSettings::addTo(sources, paths);
    TabTitleSettings::addTo(sources);
    prompt::PromptSettings::addTo(sources, paths);
    ui::PopupSettingEntries::addTo(sources, paths);
}

} // namespace quillfen::look::SettingsSources
