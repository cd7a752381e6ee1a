#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/Strings.hpp"

// Small text steps the migration's readers share: other managers' files are ASCII-keyed.
namespace quillfen::migration::MigrationText {

using platform::lowerAscii;
using platform::trimBlanks;
// The text cut at every line break: LF, CR, CR LF, VT, FF, U+0085, U+2028, U+2029.
inline std::vector<std::string_view> allLines(std::string_view text) { return platform::splitAtLineBreaks(text); }

// The blanks and line breaks that words are split at, in the shell and in managers' files.
inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

// The runs of other characters between them.
inline std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) {
            ++i;
        }
        size_t start = i;
        while (i < text.size() && !isSpace(text[i])) {
            ++i;
        }
        if (i > start) {
            out.emplace_back(text.substr(start, i - start));
        }
    }
    return out;
}

} // namespace quillfen::migration::MigrationText
