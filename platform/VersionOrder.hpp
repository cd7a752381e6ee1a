#pragma once
#include <string_view>
#include <vector>

// The order and matching of version names, shared by the runtimes installer and the
// migration from other version managers so that both sort and pick alike.
namespace quillfen::platform {

// One run of ASCII digits (its leading zeros dropped) or of ASCII letters; any other
// byte only separates parts.
struct VersionPart {
    enum class Kind { number, letters };
    Kind kind = Kind::number;
    std::string_view text; // a view into the parsed version
    bool operator==(const VersionPart&) const = default;
};

std::vector<VersionPart> versionParts(std::string_view version);
// -1, 0 or 1. Parts compare in turn (numbers by value, letters byte-wise, letters before
// a number); a letters part where the other has ended makes the version less, a number
// part greater; equal parts fall back to the texts byte-wise.
int compareVersions(std::string_view a, std::string_view b);
// Whether the version has a letters part.
bool isPrereleaseVersion(std::string_view version);
// Equal texts, or the version continues the request with ".", "-" or "+" and is no
// pre-release unless the request is one.
bool versionPrefixMatches(std::string_view request, std::string_view version);
// "latest" matches every version that is no pre-release; other requests by prefix.
bool versionMatches(std::string_view request, std::string_view version);

// Why a text cannot be a version name, in the order the rules are checked.
enum class VersionNameProblem { none, length, characters, shape };
// length: empty or over 64 bytes; characters: a byte other than an ASCII letter, digit,
// ".", "_", "+" or "-"; shape: begins with "-" or ".", or holds "..".
VersionNameProblem versionNameProblem(std::string_view text);
inline bool isValidVersionName(std::string_view text) { return versionNameProblem(text) == VersionNameProblem::none; }

} // namespace quillfen::platform
