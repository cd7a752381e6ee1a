#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::terminalpane {

// One entry of a glyph grid: what is inserted, its lower-case search words (also its
// help text) and, for Nerd Font glyphs, what a terminal without one shows.
struct Glyph {
    std::string glyph;
    std::string name;
    std::optional<std::string> standIn;
    bool operator==(const Glyph&) const = default;
};

// The lists of the prompt symbol picker, built once.
namespace PromptGlyphs {
const std::vector<Glyph>& symbols();
const std::vector<Glyph>& nerdGlyphs();
const std::vector<std::string>& emoji();
} // namespace PromptGlyphs

// The tab title's icon picker.
namespace TitleIcons {
enum class Mode { symbols, nerd, text };
std::string_view label(Mode mode);

const std::vector<Glyph>& symbols();
// The prompt's Nerd glyphs outside the private-use plane's powerline block.
const std::vector<Glyph>& nerdGlyphs();
const std::vector<std::string>& emoji();

// The mode an icon opens in: Nerd first, then symbols, then text when not empty.
Mode startMode(std::string_view icon);
// Every entry for an empty needle; else those whose words hold it or whose glyph is it.
std::vector<Glyph> matches(std::string_view needle, const std::vector<Glyph>& list);
std::string nothingFound(std::string_view needle);
// What typed or pasted text becomes as an icon: no control characters, at most 40.
std::string cleanIcon(std::string_view text);
} // namespace TitleIcons

} // namespace quillfen::terminalpane
