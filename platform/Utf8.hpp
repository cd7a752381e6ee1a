#pragma once
#include <string_view>

namespace quillfen::platform {

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms,
// surrogates or code points past U+10FFFF. Needs no ICU, so the core has it too.
bool isValidUtf8(std::string_view text);

} // namespace quillfen::platform
