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

} // namespace quillfen::platform
