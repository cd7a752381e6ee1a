#pragma once
#include "QuillfenSettings/SettingsCatalog.hpp"

namespace quillfen::settings::SettingsSources {

// Fills every builder this build has: the app and terminals entries and the colour
// entries.
void addAll(CatalogSources& sources);

} // namespace quillfen::settings::SettingsSources
