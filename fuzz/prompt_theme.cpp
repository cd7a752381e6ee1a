// Theme documents come from the user's folder and from any file named on the command
// line: the reader must refuse them with a ThemeError or give a theme that writes back to
// an equal one, and every theme it accepts must compile or fail with a ThemeError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QuillfenPrompt/Theme.hpp"
#include "QuillfenPrompt/ThemeCompiler.hpp"
#include "QuillfenPrompt/ThemeTemplate.hpp"

using namespace quillfen::prompt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ThemeTemplate::pieces(bytes);
    Theme theme;
    try {
        theme = Theme::parse(bytes);
    } catch (const ThemeError&) {
        return 0;
    }
    if (Theme::parse(theme.jsonData()) != theme) {
        std::abort();
    }
    for (GlyphLevel level : glyphlevel::allCases) {
        try {
            ThemeCompiler::zsh(theme, level, Transient::on);
            ThemeCompiler::bash(theme, level);
        } catch (const ThemeError&) {
        }
    }
    return 0;
}
