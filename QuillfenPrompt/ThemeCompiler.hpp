#pragma once
#include <string>

#include "QuillfenPrompt/Theme.hpp"

namespace quillfen::prompt {

enum class Transient { off, on };

// Turns a theme into the prompt file the shell integration sources: a few variables and
// `_quillfen_theme_build`. Everything the theme decides is decided here; what depends on
// the moment (folder, status, git, versions) is left to the integration's functions.
// Throws ThemeError for a bad template or command name; no side effects.
namespace ThemeCompiler {

std::string zsh(const Theme& theme, GlyphLevel glyphs, Transient transient);
std::string bash(const Theme& theme, GlyphLevel glyphs);

} // namespace ThemeCompiler

} // namespace quillfen::prompt
