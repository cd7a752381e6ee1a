#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen::icons {

// Another application's preference domain, key by key. Values are JSON: a font is an
// object {"postScriptName": text, "size": number}.
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual std::optional<nlohmann::json> value(std::string_view key, std::string_view domain) const = 0;
    // None removes the key. Throws IconsError when the domain cannot be saved.
    virtual void set(const std::optional<nlohmann::json>& value, std::string_view key, std::string_view domain) = 0;
};

// The domains as one JSON file each in a folder (the user defaults folder by default),
// the same store as the system's own defaults.
class SystemPreferences : public Preferences {
public:
    explicit SystemPreferences(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::optional<nlohmann::json> value(std::string_view key, std::string_view domain) const override;
    void set(const std::optional<nlohmann::json>& value, std::string_view key, std::string_view domain) override;

private:
    std::filesystem::path folder_;
};

} // namespace quillfen::icons
