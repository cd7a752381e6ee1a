#pragma once
#include <string_view>
#include <vector>

#include "platform/VersionOrder.hpp"

// The migration's names for the version order the installer uses too.
namespace quillfen::migration::VersionRules {

// One run of digits (leading zeros dropped) or of ASCII letters.
using Part = platform::VersionPart;

std::vector<Part> parts(std::string_view version);
// -1, 0 or 1.
int compare(std::string_view a, std::string_view b);
inline bool isBefore(std::string_view a, std::string_view b) { return compare(a, b) < 0; }
bool isPrerelease(std::string_view version);
bool matches(std::string_view request, std::string_view version);
bool isValid(std::string_view request);

} // namespace quillfen::migration::VersionRules
