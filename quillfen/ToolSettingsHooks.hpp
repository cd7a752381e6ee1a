#pragma once
#include <string>
#include <vector>

#include "QuillfenLook/SettingsHooks.hpp"
#include "QuillfenSettings/SettingsCatalog.hpp"
#include "quillfen/Tool.hpp"

namespace quillfen::tool {

// The settings context of this run: the app's defaults, the run's folders and the tool's
// own executable.
settings::SettingsContext settingsContext(const ToolContext& context);
// The command line's hooks, printing to the run's outputs with control characters
// escaped, and reloading native terminals through the run's process runner.
look::SettingsHooks settingsHooks(const ToolContext& context);

// Prints a change's lines, then tells the rest of the system: the changed keys to the
// running app, a reload to each native terminal named, and the theme-changed frame to
// every open shell when the change asks for it.
void printAndAnnounce(const settings::ActionResult& result, const std::vector<std::string>& keys,
                      const ToolContext& context);

} // namespace quillfen::tool
