#include "QuillfenSettings/Look/SettingsSources.hpp"

#include "QuillfenSettings/Look/AppTerminalSettings.hpp"
#include "QuillfenSettings/Look/ColorSettings.hpp"
#include "QuillfenSettings/Look/TabTitleSettings.hpp"
#include "QuillfenPrompt/PromptSettings.hpp"
#include "QuillfenUI/PopupSettingEntries.hpp"

namespace quillfen::settings::SettingsSources {

void addAll(CatalogSources& sources) {
    AppTerminalSettings::addTo(sources);
    ColorSettings::addTo(sources);
    TabTitleSettings::addTo(sources);
    prompt::PromptSettings::addTo(sources);
    ui::PopupSettingEntries::addTo(sources);
}

} // namespace quillfen::settings::SettingsSources
