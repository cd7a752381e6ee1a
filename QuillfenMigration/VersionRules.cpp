/*
 * Each function hands its arguments unchanged to the platform's version functions and returns
 * their result, so a change to how versions are ordered or matched belongs there and not here.
 */
#include "QuillfenMigration/VersionRules.hpp"

namespace quillfen::migration::VersionRules {

std::vector<Part> parts(std::string_view version) { return platform::versionParts(version); }

int compare(std::string_view a, std::string_view b) { return platform::compareVersions(a, b); }

bool isPrerelease(std::string_view version) { return platform::isPrereleaseVersion(version); }

bool matches(std::string_view request, std::string_view version) { return platform::versionMatches(request, version); }

bool isValid(std::string_view request) { return platform::isValidVersionName(request); }

} // namespace quillfen::migration::VersionRules
