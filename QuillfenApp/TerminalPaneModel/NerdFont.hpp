#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillfen::terminalpane {

// The Nerd Font the pickers and samples draw icons in: of the families, in their order,
// those whose name holds "Nerd Font" (as written); the first with "Mono" in its name,
// else the first; none without such a family.
std::optional<std::string> installedNerdFontFamily(const std::vector<std::string>& families);
// The same over the installed families, asked anew on every call.
std::optional<std::string> installedNerdFontFamily();

// Where the installed family names come from: the font manager, unless a source is set
// (tests draw with and without a Nerd Font on any machine). An empty function puts the
// font manager back. Main thread only, like the views that ask.
using FontFamilySource = std::function<std::vector<std::string>()>;
void setFontFamilySource(FontFamilySource source);

} // namespace quillfen::terminalpane
