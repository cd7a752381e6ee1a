/*
 * Reads and writes single keys of other applications' preference domains, opening the domain's
 * store in folder_ again for each call, so nothing read earlier is reused.
 */
#include "QuillfenIcons/Preferences.hpp"

#include "QuillfenIcons/IconsError.hpp"
#include "platform/Desktop/Defaults.hpp"

namespace quillfen::icons {

std::optional<nlohmann::json> SystemPreferences::value(std::string_view key, std::string_view domain) const {
    try {
        return platform::Defaults(std::string(domain), folder_).object(key);
    } catch (const std::exception&) {
        // A store that fails to open or read looks the same to the caller as a missing key.
        return std::nullopt;
    }
}

void SystemPreferences::set(const std::optional<nlohmann::json>& value, std::string_view key,
                            std::string_view domain) {
    try {
        platform::Defaults defaults(std::string(domain), folder_);
        if (value) {
            defaults.set(key, *value);
        } else {
            defaults.remove(key);
        }
    } catch (const std::exception&) {
        throw IconsError("could not save " + std::string(domain) + "'s preferences");
    }
}

} // namespace quillfen::icons
