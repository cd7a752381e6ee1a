#include "QuillfenSettings/SettingsContext.hpp"

#include "QuillfenSettings/AppDefaults.hpp"
#include "platform/Appearance.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::settings {

SettingsContext SettingsContext::current() {
    std::map<std::string, std::string> environment = platform::processEnvironment();
    Appearance appearance = platform::desktopPrefersDark() ? Appearance::dark : Appearance::light;
    return SettingsContext{appUserDefaults(), std::move(environment), std::nullopt, appearance};
}

} // namespace quillfen::settings
