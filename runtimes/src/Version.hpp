#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes {

// One part of a parsed version name.
struct VersionPart {
    enum class Kind { Number, Letters };
    Kind kind;
    std::string_view text; // digits without leading zeros, or the letters
    bool operator==(const VersionPart&) const = default;
};

namespace version {

// Throws the invalid-version error when the text cannot name a store folder.
void validate_name(std::string_view text);
bool is_valid_name(std::string_view text);
std::vector<VersionPart> parse(std::string_view text);
// Negative, zero or positive.
int compare(std::string_view a, std::string_view b);
bool is_prerelease(std::string_view text);
bool prefix_matches(std::string_view request, std::string_view version);
bool matches(std::string_view request, std::string_view version);
const Release* pick_release(std::string_view request, std::span<const Release> releases);

} // namespace version
} // namespace quillfen::runtimes
