/*
 * Turns setting places and their values into JSON and back, so a change to another program's
 * setting can be recorded and found again. A store is written as a name from one table and read
 * back by searching that same table. A value is a text or a flag; other JSON types give none.
 */
#include "QuillfenIcons/SettingPlace.hpp"

#include <array>
#include <nlohmann/json.hpp>

namespace quillfen::icons {

namespace {
// The order must match the Store enumerators, because the enumerator's number is the index:
// Store::hyper is 2 and gives "hyper". The names go into the JSON, so renaming one makes older
// records unreadable.
constexpr std::array<std::string_view, 5> rawValues = {"jsonc", "toml", "hyper", "tabby", "markedBlock"};
} // namespace

std::string_view SettingPlace::rawValue(Store store) { return rawValues[static_cast<size_t>(store)]; }

std::optional<SettingPlace::Store> SettingPlace::storeFromRawValue(std::string_view raw) {
    for (size_t i = 0; i < rawValues.size(); ++i) {
        if (rawValues[i] == raw) {
            return static_cast<Store>(i);
        }
    }
    return std::nullopt;
}

std::optional<SettingValue> settingValue(const nlohmann::json& preferenceValue) {
    if (preferenceValue.is_boolean()) {
        return SettingValue(preferenceValue.get<bool>());
    }
    if (preferenceValue.is_string()) {
        return SettingValue(preferenceValue.get<std::string>());
    }
    return std::nullopt;
}

nlohmann::json settingValueJSON(const SettingValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    return std::get<bool>(value);
}

std::optional<std::string> textOf(const std::optional<SettingValue>& value) {
    if (value) {
        if (const auto* text = std::get_if<std::string>(&*value)) {
            return *text;
        }
    }
    return std::nullopt;
}

void to_json(nlohmann::json& json, const SettingPlace& place) {
    json = {{"store", SettingPlace::rawValue(place.store)}, {"location", place.location}, {"key", place.key}};
}

void from_json(const nlohmann::json& json, SettingPlace& place) {
    auto store = SettingPlace::storeFromRawValue(json.at("store").get<std::string>());
    // Checked before the first assignment, so an unknown store leaves place as it was; a missing
    // location or key throws only after the store is set.
    if (!store) {
        throw nlohmann::json::other_error::create(501, "unknown setting store", &json);
    }
    place.store = *store;
    place.location = json.at("location").get<std::string>();
    place.key = json.at("key").get<std::string>();
}

} // namespace quillfen::icons
