#pragma once
#include <string>
#include <string_view>

#include "platform/Utf8.hpp"

namespace quillfen::cli {

// Outside text made safe for one output line: every scalar below U+0020 and every one
// in U+007F...U+009F written as "\u{" + upper-case hex without leading zeros + "}".
using platform::escapingControlCharacters;

// Outside text for the output: each line escaped as above, line breaks kept.
std::string escapingControlCharactersByLine(std::string_view text);

// A message for standard error: escaped line by line, and a line longer than
// `messageLineLimit` characters (a name of any length echoed back) cut there with "…".
inline constexpr size_t messageLineLimit = 300;
std::string messageForTerminal(std::string_view text);

} // namespace quillfen::cli
