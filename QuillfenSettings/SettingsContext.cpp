#include "QuillfenSettings/SettingsContext.hpp"

#include "QuillfenSettings/AppDefaults.hpp"

extern char** environ;

namespace quillfen::settings {

SettingsContext SettingsContext::current() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text(*entry);
        auto eq = text.find('=');
        if (eq != std::string::npos) {
            environment.emplace(text.substr(0, eq), text.substr(eq + 1));
        }
    }
    platform::Defaults global{std::string(platform::Defaults::globalDomain)};
    Appearance appearance = global.string("AppleInterfaceStyle") == "Dark" ? Appearance::dark : Appearance::light;
    return SettingsContext{appUserDefaults(), std::move(environment), std::nullopt, appearance};
}

} // namespace quillfen::settings
