#pragma once
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillfen::platform {

// The system's pretty layout: two-space indent, " : " between key and value, keys in
// byte order, "/" not escaped, no final line feed. Whole floating-point numbers are
// written without a fraction ("2", not "2.0").
std::string prettyJson(const nlohmann::json& value);

// The same rules with no white space at all.
std::string compactJson(const nlohmann::json& value);

// Both throw std::invalid_argument for a string or key that is not UTF-8: what they
// wrote would not read back.

// Arrays and objects nested deeper than this are refused when outside text is read:
// the recursive walks over a parsed tree (copies, comparisons, the writers above) stay
// far from the end of the stack.
inline constexpr int maxJsonDepth = 100;

// Outside text that is not JSON; what() says why ("not valid JSON at line 1, column 27",
// "nested more than 100 levels deep").
class JsonSyntaxError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Parses outside JSON text, checking its nesting before any tree is built. Throws
// JsonSyntaxError.
nlohmann::json parseJson(std::string_view text, int maxDepth = maxJsonDepth);

// Whether a tree holds an array or object maxDepth or more levels down: a walk without
// recursion, so that a tree nested tens of thousands deep is found out instead of
// overflowing the stack, and one the caller built stays as shallow as what is read.
bool nestedDeeperThan(const nlohmann::json& value, int maxDepth);

// A JSON string literal for text, quotes included, escaped as the writers above do.
std::string jsonString(std::string_view text);

} // namespace quillfen::platform
