#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Byte-level text steps that every module's readers share; no ICU, so the core has them.
namespace quillfen::platform {

// Spaces and tabs taken off both ends.
std::string_view trimBlanks(std::string_view text);
// ASCII letters lower-cased; every other byte kept.
std::string lowerAscii(std::string_view text);
// An ASCII digit; locale-free, unlike std::isdigit.
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The parts with the separator between each two.
std::string joined(std::span<const std::string> parts, std::string_view separator);

// The pieces between line feeds, empty ones kept: n line feeds give n + 1 pieces. With
// dropCarriageReturn one "\r" at the end of each piece goes too.
std::vector<std::string_view> splitLines(std::string_view text, bool dropCarriageReturn = false);
// A text file's lines: cut at line feeds, a "\r" at the end of each dropped, and no empty
// line after a final line feed (so an empty text has none).
std::vector<std::string_view> fileLines(std::string_view text);
// The text cut at every line break: LF, CR, CR LF, VT, FF, U+0085, U+2028, U+2029; empty
// pieces kept, but none after a final break.
std::vector<std::string_view> splitAtLineBreaks(std::string_view text);

} // namespace quillfen::platform
