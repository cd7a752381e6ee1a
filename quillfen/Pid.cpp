/*
 * Turns a word into a positive 32-bit process ID, or nothing for any other input.
 */
#include "quillfen/Pid.hpp"

namespace quillfen::tool {

std::optional<std::int32_t> parsePID(std::string_view word) {
    bool negative = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        negative = word[0] == '-';
        word.remove_prefix(1);
    }
    if (word.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Checking after each digit keeps value small enough that the next multiplication fits in
        // 64 bits; 2147483648 stops here.
        if (value > INT32_MAX) {
            return std::nullopt;
        }
    }
    if (negative || value == 0) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace quillfen::tool
