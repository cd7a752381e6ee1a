#pragma once
#include <string>
#include <string_view>

namespace quillfen::kit {

// What a glyph search matches against: the typed text without spaces of any kind or
// tabs at either end (line breaks are kept), in lower case.
std::string normalisedGlyphQuery(std::string_view query);

} // namespace quillfen::kit
