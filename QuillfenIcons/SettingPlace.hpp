#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillfen::icons {

// Where another application keeps one setting: the kind of storage, a file path, and the
// key inside it.
struct SettingPlace {
    enum class Store { jsonc, toml, hyper, tabby, markedBlock };

    Store store = Store::jsonc;
    std::string location;
    std::string key;
    bool operator==(const SettingPlace&) const = default;

    static std::string_view rawValue(Store store);
    static std::optional<Store> storeFromRawValue(std::string_view raw);
};

// The value found or written at a place: a text or a flag.
using SettingValue = std::variant<std::string, bool>;

// A JSON boolean or string as a value; anything else is none.
std::optional<SettingValue> settingValue(const nlohmann::json& preferenceValue);
nlohmann::json settingValueJSON(const SettingValue& value);
// The payload of a text value; a flag has no text.
std::optional<std::string> textOf(const std::optional<SettingValue>& value);

void to_json(nlohmann::json& json, const SettingPlace& place);
// Throws nlohmann's errors for a missing member, a member that is not a text or an
// unknown store.
void from_json(const nlohmann::json& json, SettingPlace& place);

} // namespace quillfen::icons
