#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::runtimes {

// One installable version of a publisher's listing.
struct Release {
    std::string version;
    bool prerelease = false;
    std::vector<std::string> aliases;
    std::optional<std::string> date;
    std::optional<std::string> extra;
    bool operator==(const Release&) const = default;

    // Compact JSON; "aliases", "date" and "extra" only when they hold something.
    static void serialize(const Release& release, std::string& out);
    static void serializeSeq(std::span<const Release> releases, std::string& out);
    static std::string listToJson(std::span<const Release> releases);
    // One JSON array of releases (objects or arrays); throws the reader's Error::decode.
    static std::vector<Release> deserializeList(std::string_view text);
    static std::vector<Release> deserializeListValue(const nlohmann::json& value);
};

// One downloadable file of a GitHub release.
struct GhAsset {
    std::string name;
    std::string browserDownloadUrl;
    uint64_t size = 0;
    std::optional<std::string> digest;
    bool operator==(const GhAsset&) const = default;

    static std::vector<GhAsset> deserializeList(const nlohmann::json& value);
};

// One release as the GitHub REST API lists it.
struct GhRelease {
    std::string tagName;
    bool draft = false;
    bool prerelease = false;
    std::optional<std::string> publishedAt;
    std::vector<GhAsset> assets;
    bool operator==(const GhRelease&) const = default;

    static GhRelease deserialize(const nlohmann::json& value);
    // A page of the releases listing: a JSON array of releases.
    static std::vector<GhRelease> deserializePage(std::string_view text);
    // 0 tag_name, 1 draft, 2 prerelease, 3 published_at, 4 assets, 5 any other key.
    static int field_index(std::string_view key);
    // The release lists name exactly at <base>/<tag_name>/<name>.
    bool hasAsset(std::string_view downloadBase, std::string_view name) const;
};

namespace index {

// The product index document "releases.json".
struct Manifest {
    uint32_t schema = 1;
    uint64_t generatedAt = 0;
    // tool -> target triple -> releases; both maps in byte order.
    std::map<std::string, std::map<std::string, std::vector<Release>>> tools;
    bool operator==(const Manifest&) const = default;

    static void serialize(const Manifest& manifest, std::string& out);
    static Manifest deserialize(std::string_view text);
};

} // namespace index

namespace json_read {
// Parses JSON strictly: a key given twice in one object is "duplicate field `<key>`"
// except at the depths listed (maps whose later key wins); nesting deeper than 128 is
// refused. Throws Error::decode.
nlohmann::json parse(std::string_view text, std::initializer_list<int> mapDepths = {});

// Readers of one field with the reader's messages ("missing field `<key>`", "invalid
// type: <found>, expected <what>").
const nlohmann::json& required(const nlohmann::json& object, std::string_view key);
std::string string_value(const nlohmann::json& value);
bool bool_value(const nlohmann::json& value);
// A member that is missing or null reads as none.
std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key);
const nlohmann::json& arrayValue(const nlohmann::json& value);
std::vector<std::string> stringsValue(const nlohmann::json& value);
// Above max is "invalid value: integer `<n>`, expected <name>".
uint64_t unsignedValue(const nlohmann::json& value, uint64_t max, std::string_view name);
const nlohmann::json& objectValue(const nlohmann::json& value, std::string_view what);
// Reads a record given as an object (any key order, unknown keys skipped) or an array
// (fields in declared order, at least arrayRequired of them). fields[i] is the key of
// field i, read(i, v) stores one field, and the first objectRequired fields must be in
// the object form. name is the record's name in "expected struct <name>".
void record(const nlohmann::json& value, std::span<const std::string_view> fields, size_t objectRequired,
            size_t arrayRequired, std::string_view name, const std::function<void(size_t, const nlohmann::json&)>& read);
} // namespace json_read

} // namespace quillfen::runtimes
