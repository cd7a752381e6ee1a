#pragma once
#include <functional>
#include <optional>
#include <string>

namespace quillfen::terminalpane {

// The installed Nerd Font a glyph or sample is drawn in: among the font families the
// system offers, those named "Nerd Font", the first "Mono" one, else the first; asked
// anew on every call.
std::optional<std::string> installedNerdFontFamily();

// Where the family comes from; tests put a family in place (none: the system's).
void setNerdFontFamilySource(std::function<std::optional<std::string>()> source);

} // namespace quillfen::terminalpane
