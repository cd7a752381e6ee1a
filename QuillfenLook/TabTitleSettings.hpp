#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenSettings/SettingsCatalog.hpp"
#include "QuillfenShellScripts/TabTitleDesign.hpp"

// The catalogue entries of the tab title (terminals.tab-title...): four for the whole
// design, and for every part whether it shows and its icon, plus the text of a text part.
namespace quillfen::look::TabTitleSettings {

// The whole-design entries, then those of every fixed part and of each text part id.
std::vector<settings::Setting> tabTitleSettings(const std::vector<std::string>& textIDs);
std::vector<settings::Setting> baseSettings();
// .on and .icon of one part, and .text for a text part.
std::vector<settings::Setting> partSettings(const std::string& id, shell::TabTitleDesign::Kind kind);
// Fills the catalogue's tabTitle and tabTitlePart builders.
void addTo(settings::CatalogSources& sources);

// The parts' kebab-cased ids in order, joined by ",".
std::string orderText(const std::vector<shell::TabTitleDesign::Part>& parts);
// The parts named come first in that order, the others keep theirs; throws ValueError
// and leaves the design as it was.
void setOrder(shell::TabTitleDesign& design, std::string_view text);

} // namespace quillfen::look::TabTitleSettings
