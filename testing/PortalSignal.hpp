#pragma once
#include <cstdint>

namespace quillfen::testing {

// Announces on the test's session bus, as the desktop portal does, that the desktop's
// color-scheme changed (1 prefers dark, 2 prefers light, 0 no preference).
void announceColorScheme(std::uint32_t scheme);

} // namespace quillfen::testing
