#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Utf8.hpp"

namespace quillfen::platform {

// "Characters" in this system are grapheme clusters (ICU's character break rules).
// Ill-formed UTF-8 is read as U+FFFD per maximal subpart.
size_t graphemeCount(std::string_view text);
// The first n grapheme clusters of text.
std::string graphemePrefix(std::string_view text, size_t n);
// The text cut into its grapheme clusters, in order.
std::vector<std::string> graphemes(std::string_view text);
// Calls visit with the code points of each grapheme cluster, in order.
void forEachGrapheme(std::string_view text, const std::function<void(std::u32string_view)>& visit);

// Columns the text takes in a terminal: wide and full-width characters take two,
// combining marks and other zero-width characters none, a cluster at least its base's width.
size_t displayWidth(std::string_view text);

// Every ill-formed sequence becomes U+FFFD (substitution of maximal subparts).
std::string repairUtf8(std::string_view text);

// A C0 or C1 control character or DEL (code points 0-31, 127-159).
bool isControl(char32_t c);
// The text without its control characters (C0, DEL and C1), byte by byte: safe to put
// into a file header or a prompt whatever the text held.
std::string withoutControlCharacters(std::string_view text);
// The text without Unicode white space and line breaks at either end.
std::string_view trimmedWhiteSpace(std::string_view text);
bool containsControl(std::string_view text);
// Control characters written as visible escapes: \n, \t, \r, \e, otherwise \xHH for
// bytes below 0x80 and \u{HHHH} for C1 controls; a backslash is left as it is.
std::string escapeControl(std::string_view text);

} // namespace quillfen::platform
