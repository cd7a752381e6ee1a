#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Utf8.hpp"

// How the installer shows outside text (the UTF-8 steps themselves are platform/Utf8.hpp).
namespace quillfen::runtimes::utf8 {

// Outside text as an error line shows it: at most `most` characters, a longer text cut
// there and ended with "…", so that a name of thousands of characters does not fill the screen.
constexpr size_t kShownChars = 100;
inline std::string clip(std::string_view text, size_t most = kShownChars) { return platform::clippedUtf8(text, most); }

} // namespace quillfen::runtimes::utf8
