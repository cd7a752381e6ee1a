#pragma once
#include "QuillfenSettings/SettingsCatalog.hpp"

namespace quillfen::look::SettingsSources {

// Fills every builder this build has: the app and terminals entries and the colour
// entries; those that list the user's themes and schemes read them under paths.
void addAll(settings::CatalogSources& sources, const platform::UserPaths& paths);

} // namespace quillfen::look::SettingsSources
