#pragma once
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtimes/src/Release.hpp"

// The public Xcode release listing ("data.json") and what the install flow shares with it.
namespace quillfen::runtimes::xcode {

struct EntryVersion {
    std::optional<std::string> number;
    std::optional<std::string> build;
    // The kind of build by its one key, in key order; each value as the JSON integer it
    // is, else none (only the numbered kinds' integers are ever looked at).
    std::map<std::string, std::optional<int64_t>> release;

    static EntryVersion deserialize(const nlohmann::json& value);
};

struct Ymd {
    uint32_t year = 0;
    uint32_t month = 0;
    uint32_t day = 0;

    // null gives none.
    static std::optional<Ymd> deserialize(const nlohmann::json& value);
};

struct Download {
    std::string url;
    std::optional<std::vector<std::string>> architectures;

    static std::optional<Download> deserialize(const nlohmann::json& value);
};

struct Links {
    std::optional<Download> download;

    static std::optional<Links> deserialize(const nlohmann::json& value);
};

struct Entry {
    EntryVersion version;
    std::optional<std::string> requiresMacos;
    std::optional<Ymd> date;
    std::optional<Links> links;

    static Entry deserialize(const nlohmann::json& value);
};

enum class ReleaseKind { release, gm, beta, dp, rc, gmSeed };

struct Kind {
    ReleaseKind kind = ReleaseKind::release;
    // 1-999 for the numbered kinds.
    std::optional<uint32_t> number;
};

// The record a Release of Xcode carries in `extra`.
struct Extra {
    std::string url;
    std::optional<std::string> build;
    std::string app;

    // Compact JSON, keys url, build, app in that order.
    std::string to_json() const;
    // Throws the reader's error; a missing url or app, or a key given twice, is one.
    static Extra from_json(std::string_view text);
};

// "<listing host>/data.json", as messages name the listing.
std::string listingLabel();
std::string listingUrl();

// The Releases for this Mac (macOS version, and arm64 unless the target is Intel) in
// byte order of their names; entries that do not qualify are dropped.
std::vector<Release> parseReleaseListing(std::string_view text, std::string_view macosVersion, uint32_t target);

// This Mac's macOS version, from sysctl kern.osproductversion.
std::string macosVersion();
// 16 -> 16.0.0, 16.2 -> 16.2.0; none for anything but one to three groups of 1-4 digits.
std::optional<std::string> normalizeVersion(std::string_view text);
std::optional<Kind> releaseKind(const std::map<std::string, std::optional<int64_t>>& release);
// An .xip on Apple's developer download host with a plain path.
bool isAppleXipUrl(std::string_view url);
// An HTTPS URL on Apple's own domain, without user information or port.
bool isSafeHttpsUrl(std::string_view url);

} // namespace quillfen::runtimes::xcode

namespace quillfen::runtimes::version {
// The part of a release name before its first "-".
std::string_view stripSuffix(std::string_view name);
} // namespace quillfen::runtimes::version
