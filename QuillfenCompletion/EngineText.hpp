#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Small UTF-8 helpers for the engine's hot paths (ASCII fast paths, ICU otherwise).
namespace quillfen::completion::text {

// Decodes the scalar at `pos` and advances `pos`; an ill-formed byte gives U+FFFD
// and advances by one.
char32_t nextScalar(std::string_view s, std::size_t& pos);

// Appends the UTF-8 form of a scalar.
void appendScalar(std::string& out, char32_t c);

// User-perceived characters (grapheme clusters) in a text.
std::size_t characterCount(std::string_view s);

// True when the text begins with a Unicode white-space character.
bool startsWithWhiteSpace(std::string_view s);

// True when every byte is ASCII.
bool isAscii(std::string_view s);

} // namespace quillfen::completion::text
