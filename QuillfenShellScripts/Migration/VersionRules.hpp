#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::shell::VersionRules {

// One run of digits (leading zeros dropped) or of ASCII letters.
struct Part {
    enum class Kind { number, word };
    Kind kind = Kind::number;
    std::string text;
    bool operator==(const Part&) const = default;
};

std::vector<Part> parts(std::string_view version);
// -1, 0 or 1.
int compare(std::string_view a, std::string_view b);
inline bool isBefore(std::string_view a, std::string_view b) { return compare(a, b) < 0; }
bool isPrerelease(std::string_view version);
bool matches(std::string_view request, std::string_view version);
bool isValid(std::string_view request);

} // namespace quillfen::shell::VersionRules
