#pragma once
#include <optional>

#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenSettings/SettingsCatalog.hpp"
#include "QuillfenSettings/SettingsContext.hpp"

namespace quillfen::colors {

// The one place a new colour selection is applied and worded: the scheme line, the
// extras, then each native terminal's line. Open shells are told; the terminals of the
// new and the previous selection are reloaded. Throws what the store throws.
settings::ActionResult applyColors(const ColorSelection& selection, const std::optional<ColorSelection>& previous,
                                   const settings::SettingsContext& context);

// Colours off: every native set-up taken out, colors.json and colors.zsh deleted; the
// previous selection's native terminals are reloaded.
settings::ActionResult turnOffColors(const settings::SettingsContext& context);

} // namespace quillfen::colors
