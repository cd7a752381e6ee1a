#pragma once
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

} // namespace quillfen::terminalpane
