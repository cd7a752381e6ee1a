#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillfen::runtimes {

// Appends the bytes of standard base64 text (length a multiple of 4, at most two '='
// at the end, no white space); false on anything else.
bool base64_decode(std::string_view text, std::vector<uint8_t>& out);

} // namespace quillfen::runtimes
