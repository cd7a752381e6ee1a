#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenPrompt/PromptDesign.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenSettings/SettingsCatalog.hpp"

// The catalogue entries of the prompt group: the theme in use (prompt.theme, .glyphs,
// .transient, .instant), the design-wide values of the prompt made in Settings, the
// values of each of its parts, and the order of the parts.
namespace quillfen::prompt::PromptSettings {

// The four theme entries; reads the theme library for the values of prompt.theme.
std::vector<settings::Setting> themeSettings(const platform::UserPaths& paths);
// The fifteen design-wide entries, prompt.order among them.
std::vector<settings::Setting> designSettings();
// The entries of one part: its id as stored in the design, and its kind.
std::vector<settings::Setting> partSettings(const std::string& id, PromptDesign::Block::Kind kind);
// Fills the catalogue's promptTheme, promptDesign and promptPart builders.
void addTo(settings::CatalogSources& sources, const platform::UserPaths& paths);

// The phrase that names a part of the kind in help texts.
std::string partDescription(PromptDesign::Block::Kind kind);

// The setter of prompt.theme: off, custom, a theme id or a theme file.
settings::ActionResult setPromptTheme(std::string_view value, const settings::SettingsContext& context);

// The kebab-cased ids of all parts in list order, joined by ",".
std::string partOrderText(const PromptDesign& design);
// The parts named come first in that order, the others keep theirs; throws ValueError
// and leaves the design as it was.
void setPartOrder(std::string_view text, PromptDesign& design);
// The standard parts in standard order, the others after them; never fails.
void resetPartOrder(PromptDesign& design);

} // namespace quillfen::prompt::PromptSettings
