#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace quillfen::platform {

// The system's pretty layout: two-space indent, " : " between key and value, keys in
// byte order, "/" not escaped, no final line feed. Whole floating-point numbers are
// written without a fraction ("2", not "2.0").
std::string prettyJson(const nlohmann::json& value);

// The same rules with no white space at all.
std::string compactJson(const nlohmann::json& value);

// Both throw std::invalid_argument for a string or key that is not UTF-8: what they
// wrote would not read back.

// A JSON string literal for text, quotes included, escaped as the writers above do.
std::string jsonString(std::string_view text);

} // namespace quillfen::platform
