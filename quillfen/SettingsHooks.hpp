#pragma once
#include <string>
#include <vector>

#include "QuillfenSettings/SettingsCatalog.hpp"
#include "quillfen/Tool.hpp"

namespace quillfen::tool {

// Prints a change's lines, then tells the rest of the system: the changed keys to the
// running app, a reload to each native terminal named, and the theme-changed frame to
// every open shell when the change asks for it.
void printAndAnnounce(const settings::ActionResult& result, const std::vector<std::string>& keys,
                      const ToolContext& context);

} // namespace quillfen::tool
