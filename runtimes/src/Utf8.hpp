#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Small UTF-8 helpers for the installer's text rules.
namespace quillfen::runtimes::utf8 {

bool isValid(std::string_view bytes);
// The length of the well-formed sequence starting at byte i; 0 when it is ill-formed.
size_t sequenceLength(std::string_view bytes, size_t i);
// Appends a code point (at most U+10FFFF) as UTF-8.
void append(std::string& out, char32_t cp);
// Ill-formed sequences become U+FFFD.
std::string lossy(std::string_view bytes);
// Unicode White_Space.
bool isSpace(char32_t c);
// Trims Unicode whitespace at both ends (valid UTF-8 expected; invalid bytes are kept).
std::string_view trim(std::string_view text);
// Splits at runs of Unicode whitespace; no empty words.
std::vector<std::string_view> words(std::string_view text);
// True when the text holds any Unicode whitespace.
bool hasSpace(std::string_view text);
// Outside text as an error line shows it: at most `most` characters, a longer text cut
// there and ended with "…", so that a name of thousands of characters does not fill the screen.
constexpr size_t kShownChars = 100;
std::string clip(std::string_view text, size_t most = kShownChars);
// Drops an incomplete UTF-8 sequence at the very end (for text cut at a byte limit).
std::string_view dropIncompleteTail(std::string_view bytes);

} // namespace quillfen::runtimes::utf8
