#pragma once
#include <optional>
#include <string>

#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenPrompt/ThemeValues.hpp"
#include "quillfen/Tool.hpp"

// The command line's side of changing colours and the prompt theme: each operation
// makes the change, prints its lines and announces it (the changed keys to the running
// app, a reload to native terminals, the theme-changed frame to open shells). A failed
// change prints and announces nothing; its message ends the run (ToolError).
namespace quillfen::tool::ShellLook {

void colorsOn(const colors::ColorSelection& selection, const ToolContext& context);
void colorsOff(const ToolContext& context);
// Without glyphs, those of the current selection (auto without one); transient and
// instant not given keep the selection's.
void themeOn(const std::string& reference, std::optional<prompt::GlyphChoice> glyphs, std::optional<bool> transient,
             std::optional<bool> instant, const ToolContext& context);
void themeOff(const ToolContext& context);

} // namespace quillfen::tool::ShellLook
