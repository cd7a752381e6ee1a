#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillfen::tool {

// A decimal pid: an optional "+" or "-", one or more digits, within Int32 and above 0.
std::optional<std::int32_t> parsePID(std::string_view word);

} // namespace quillfen::tool
