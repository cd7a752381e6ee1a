#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The system's font manager: fontconfig for what is installed and what a name resolves
// to, FreeType for what a font file holds. Thread-safe; the fontconfig configuration is
// loaded on first use (FONTCONFIG_FILE picks another one).
namespace quillfen::platform::FontManager {

// A font the manager resolved: where it lives and what it calls itself.
struct Font {
    // Every family name the font carries; the first is its own.
    std::vector<std::string> families;
    std::string postScriptName;
    std::filesystem::path file;
    int index = 0;
    // fontconfig found every glyph of the same width.
    bool fixedSpacing = false;

    const std::string& family() const { return families.front(); }
};

// The family names of every installed font, sorted, each once.
std::vector<std::string> availableFamilyNames();

// The 12-point font for a family name, as any program asking for it would get it: a
// substitute when no installed font has the family.
std::optional<Font> fontForFamily(std::string_view family);

// The installed font with exactly this PostScript name, or none.
std::optional<Font> fontWithPostScriptName(std::string_view postScriptName);

// Whether the font has a glyph for every code point.
bool hasGlyphs(const Font& font, const std::vector<char32_t>& codePoints);

// Whether some installed font has a glyph for the code point: what a terminal that falls
// back to other fonts for a missing glyph can draw.
bool anyFontHas(char32_t codePoint);

// Whether the font is monospaced: fontconfig's spacing or the font's own fixed-pitch flag.
bool isMonospace(const Font& font);

// Makes the files' fonts available to this process only.
void registerForProcess(const std::vector<std::filesystem::path>& files);

// The family names of the fonts in one file, in the file's order; empty when it holds none.
std::vector<std::string> familiesInFile(const std::filesystem::path& file);

} // namespace quillfen::platform::FontManager
