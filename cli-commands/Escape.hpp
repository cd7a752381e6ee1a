#pragma once
#include <string>
#include <string_view>

namespace quillfen::cli {

// Outside text made safe for one output line: every scalar below U+0020 and every one
// in U+007F...U+009F written as "\u{" + upper-case hex without leading zeros + "}".
std::string escapingControlCharacters(std::string_view text);

} // namespace quillfen::cli
