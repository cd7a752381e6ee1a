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

} // namespace quillfen::migration::MigrationText
