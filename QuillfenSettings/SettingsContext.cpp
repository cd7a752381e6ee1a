#include "QuillfenSettings/SettingsContext.hpp"

#include "QuillfenSettings/AppDefaults.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::settings {

SettingsContext SettingsContext::current() {
    std::map<std::string, std::string> environment = platform::processEnvironment();
    platform::Defaults global{std::string(platform::Defaults::globalDomain)};
    Appearance appearance = global.string("AppleInterfaceStyle") == "Dark" ? Appearance::dark : Appearance::light;
    return SettingsContext{appUserDefaults(), std::move(environment), std::nullopt, appearance};
}

} // namespace quillfen::settings
