#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/VersionOrder.hpp"
#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes {

// One part of a parsed version name.
using VersionPart = platform::VersionPart;

namespace version {

// Throws the invalid-version error when the text cannot name a store folder.
void validateName(std::string_view text);
inline bool isValidName(std::string_view text) { return platform::isValidVersionName(text); }
inline std::vector<VersionPart> parse(std::string_view text) { return platform::versionParts(text); }
// Negative, zero or positive.
inline int compare(std::string_view a, std::string_view b) { return platform::compareVersions(a, b); }
inline bool isPrerelease(std::string_view text) { return platform::isPrereleaseVersion(text); }
inline bool prefixMatches(std::string_view request, std::string_view version) {
    return platform::versionPrefixMatches(request, version);
}
inline bool matches(std::string_view request, std::string_view version) { return platform::versionMatches(request, version); }
const Release* pickRelease(std::string_view request, std::span<const Release> releases);

} // namespace version
} // namespace quillfen::runtimes
