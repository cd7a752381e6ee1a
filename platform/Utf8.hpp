#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 steps that need no ICU, so the core (and with it the runtimes installer) has them;
// the ICU text functions build on them.
namespace quillfen::platform {

// The code point starting at byte i, with i moved past it. None for an ill-formed
// sequence, after which i has skipped its maximal subpart (the bytes that could still
// have begun one), so each subpart stands for one U+FFFD. i must be inside the text.
std::optional<char32_t> nextCodePoint(std::string_view text, size_t& i);
// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms,
// surrogates or code points past U+10FFFF.
bool isValidUtf8(std::string_view text);
// The length of the well-formed sequence starting at byte i; 0 when it is ill-formed.
size_t utf8SequenceLength(std::string_view text, size_t i);
// Appends a code point (at most U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, char32_t c);
// Every ill-formed sequence becomes U+FFFD (substitution of maximal subparts).
std::string repairUtf8(std::string_view text);
// Drops an incomplete sequence at the very end (for text cut at a byte limit).
std::string_view withoutIncompleteTail(std::string_view text);
// The first `most` code points, and "…" after them when the text had more.
std::string clippedUtf8(std::string_view text, size_t most);

// Unicode's White_Space property (line breaks included).
bool isWhiteSpace(char32_t c);
// The text without white space at either end; ill-formed bytes count as text.
std::string_view trimmedWhiteSpace(std::string_view text);
// The pieces between runs of white space; no empty ones.
std::vector<std::string_view> whiteSpaceWords(std::string_view text);
bool containsWhiteSpace(std::string_view text);

// A C0 or C1 control character or DEL (code points 0-31, 127-159).
bool isControl(char32_t c);
// The text without its control characters (C0, DEL and C1), byte by byte: safe to put
// into a file header or a prompt whatever the text held.
std::string withoutControlCharacters(std::string_view text);
bool containsControl(std::string_view text);
// Control characters written as visible escapes: \n, \t, \r, \e, otherwise \xHH for
// bytes below 0x80 and \u{HHHH} for C1 controls; a backslash is left as it is.
std::string escapeControl(std::string_view text);
// Every control character (C0, DEL, C1) written as "\u{" + upper-case hex without
// leading zeros + "}"; all other bytes, ill-formed ones too, copied.
std::string escapingControlCharacters(std::string_view text);
// The same scan with the escape written by `escape` for each control's code point.
std::string escapingControlCharacters(std::string_view text, void (*escape)(std::string& out, char32_t control));

} // namespace quillfen::platform
