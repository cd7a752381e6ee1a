#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenSettings/SettingsCatalog.hpp"
#include "QuillfenUI/IconKind.hpp"
#include "QuillfenUI/PopupStyle.hpp"

// The catalogue entries of the popup group: the look and behaviour of the completion
// popup, kept in the PopupStyle, and two entries for the icon of each suggestion kind.
namespace quillfen::ui::PopupSettingEntries {

// The 24 fixed entries, then the two of every icon kind.
std::vector<settings::Setting> popupSettings(const platform::UserPaths& paths);
// The glyph entry of one kind, then its colour entry.
std::vector<settings::Setting> iconSettings(IconKind kind);
// Fills the catalogue's popup builder, which names the usage file under the given folders.
void addTo(settings::CatalogSources& sources, const platform::UserPaths& paths);

// "system" is none; any other name must be an installed family, returned as the font
// manager names it. Throws ValueError.
std::optional<std::string> parseFontFamily(std::string_view text);
// Command names split at commas and white space, each once; "none" or nothing is the
// empty list. Throws ValueError.
std::vector<std::string> parseCommandList(std::string_view text);
// symbol:<name of a symbol the popup draws>, text:<1-2 characters>, image:<path>
// (imported through the context) or default (none), for the icon of `kind`. Throws
// ValueError or SettingsError, or passes on the importer's failure.
std::optional<KindIcon::Glyph> parseIconGlyph(std::string_view text, IconKind kind,
                                              const settings::SettingsContext& context);

} // namespace quillfen::ui::PopupSettingEntries
