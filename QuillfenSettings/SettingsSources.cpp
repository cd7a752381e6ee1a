/*
 * Fills the caller's catalogue sources in one call, the app and terminal settings first and the
 * color settings after them.
 */
#include "QuillfenSettings/SettingsSources.hpp"

#include "QuillfenSettings/AppTerminalSettings.hpp"
#include "QuillfenSettings/ColorSettings.hpp"

namespace quillfen::settings::SettingsSources {

void addAll(CatalogSources& sources) {
    AppTerminalSettings::addTo(sources);
    ColorSettings::addTo(sources);
}

} // namespace quillfen::settings::SettingsSources
