#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::runtimes {

// Appends the bytes of standard base64 text (length a multiple of 4, at most two '='
// at the end, no white space); false on anything else.
bool base64Decode(std::string_view text, std::vector<uint8_t>& out);
// Standard base64 with padding.
std::string base64Encode(std::string_view bytes);

} // namespace quillfen::runtimes
