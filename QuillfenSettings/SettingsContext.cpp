/*
 * Gathers the app's defaults, the caller's folders and the desktop's present appearance into one
 * value; the tool's path stays unset, with no picture importer.
 */
#include "QuillfenSettings/SettingsContext.hpp"

#include "QuillfenSettings/AppDefaults.hpp"
#include "platform/Desktop/Appearance.hpp"

namespace quillfen::settings {

SettingsContext SettingsContext::current(const platform::UserPaths& paths) {
    Appearance appearance = platform::desktopPrefersDark() ? Appearance::dark : Appearance::light;
    return SettingsContext{appUserDefaults(), paths, std::nullopt, appearance};
}

} // namespace quillfen::settings
