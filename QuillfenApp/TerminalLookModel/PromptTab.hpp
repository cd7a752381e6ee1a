#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenApp/TerminalLookModel/TerminalColors.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalLookMenu.hpp"
#include "QuillfenPrompt/Theme.hpp"

namespace quillfen::terminallook {

// The Prompt tab's gallery: a tile per prompt with a small picture of it in the user's
// colours and font, the note about a theme of the user's own, and the failure note.
namespace prompttab {

// A styled run of a swatch line; a dim run's ink carries its 0.6 opacity.
struct SwatchRun {
    std::string text;
    RGBA ink;
    std::optional<RGBA> paper;
    bool bold = false;
    bool operator==(const SwatchRun&) const = default;
};
struct SwatchLine {
    std::vector<SwatchRun> left;
    std::vector<SwatchRun> right;
    bool operator==(const SwatchLine&) const = default;
};

inline constexpr double swatchTextSize = 10.5;
inline constexpr double swatchHeight = 70;
// The font of every swatch: the chosen one, else an installed Nerd Font, else none
// (the monospaced system font).
std::optional<std::string> swatchFamily(const std::optional<std::string>& chosenFont,
                                        const std::optional<std::string>& installedNerdFamily);
// The theme's lines of the standard sample, Nerd glyphs only with a family; leading
// lines without runs dropped; "git push" after the last line's left runs. Without a
// theme, the plain shell prompt.
std::vector<SwatchLine> swatchLines(const std::optional<prompt::Theme>& theme, const TerminalColors& colors,
                                    bool hasFamily, std::optional<std::time_t> now = std::nullopt);

struct Tile {
    enum class Kind { yours, theme, shellsOwn };
    Kind kind = Kind::yours;
    std::string themeID; // theme only
    std::string title;
    std::optional<std::string> symbol;
    std::string spokenTitle;
    bool isSelected = false;
    std::string help;
    // None draws the plain shell prompt.
    std::optional<prompt::Theme> swatchTheme;
    bool operator==(const Tile&) const = default;
};
// "Yours", one per built-in theme in the library's order, "Shell's Own".
std::vector<Tile> tiles(const TerminalLook& look);
// The tile's prompt operation on the model, which reports its own failure.
void choose(TerminalLook& look, const Tile& tile);

inline constexpr std::string_view eyebrow = "Style";
inline constexpr std::string_view title = "Pick a prompt";
inline constexpr std::string_view subtitle =
    "Each is drawn in your colors and font. Yours can be changed part by part; the others are ready-made, from the "
    "prompts people love.";
inline constexpr std::string_view failureTitle = "Couldn't apply the prompt";
// The note naming a theme of the user's own in use.
std::optional<std::string> otherThemeNote(const TerminalLook& look);
// The design card shows unless a built-in theme is in use.
bool showsDesignCard(const TerminalLook& look);

} // namespace prompttab

} // namespace quillfen::terminallook
