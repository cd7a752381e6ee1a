/*
 * Builds the prompt gallery's tiles, draws their swatches and carries out the choice of one. tiles
 * reads the look once and gives each tile a copy of its theme, which swatchLines later renders
 * into coloured runs through styleColors. choose maps the tile's kind to a prompt operation on the
 * look. Nothing is kept between calls, so tiles have to be built again after the look changes for
 * their selection to be current.
 */
#include "QuillfenApp/TerminalLookModel/PromptTab.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalLookPreview.hpp"

#include "QuillfenPrompt/PromptDesign.hpp"
#include "QuillfenPrompt/ThemePreview.hpp"

namespace quillfen::terminallook::prompttab {

// A chosen font wins even when a Nerd Font is installed; the result is empty only when both are.
std::optional<std::string> swatchFamily(const std::optional<std::string>& chosenFont,
                                        const std::optional<std::string>& installedNerdFamily) {
    return chosenFont ? chosenFont : installedNerdFamily;
}

namespace {

// The dimming is already in the ink that styleColors returns, so only the weight is copied from
// the style here.
SwatchRun swatchRun(const prompt::ThemePreview::Run& run, const TerminalColors& colors) {
    const auto [ink, paper] = styleColors(run.style, colors);
    SwatchRun drawn{.text = run.text, .ink = ink, .paper = paper};
    drawn.bold = run.style.bold;
    return drawn;
}

} // namespace

std::vector<SwatchLine> swatchLines(const std::optional<prompt::Theme>& theme, const TerminalColors& colors,
                                    bool hasFamily, std::optional<std::time_t> now) {
    const SwatchRun command{.text = "git push", .ink = colors.foreground};
    // No theme gives one line: the plain prompt, then the command, both in the terminal's text
    // colour.
    if (!theme) {
        return {SwatchLine{.left = {SwatchRun{.text = preview::shellsOwnPrompt(), .ink = colors.foreground}, command}}};
    }
    const auto rendered = prompt::ThemePreview::render(
        *theme, hasFamily ? prompt::GlyphLevel::nerd : prompt::GlyphLevel::unicode,
        prompt::ThemePreview::Sample::standard(), now);
    std::vector<SwatchLine> lines;
    for (const auto& line : rendered) {
        // Only leading blank lines are dropped. Once a line is kept, lines is no longer empty, so
        // a later blank line stays as a gap: blank, A, blank, B gives A, blank, B.
        if (lines.empty() && line.left.empty() && line.right.empty()) {
            continue;
        }
        SwatchLine drawn;
        for (const auto& run : line.left) {
            drawn.left.push_back(swatchRun(run, colors));
        }
        for (const auto& run : line.right) {
            drawn.right.push_back(swatchRun(run, colors));
        }
        lines.push_back(std::move(drawn));
    }
    // Calling back() on an empty vector is undefined, and lines is empty when each rendered line
    // was blank.
    if (!lines.empty()) {
        lines.back().left.push_back(command);
    }
    return lines;
}

// The selected tile follows from the look's state. When otherTheme() names a theme, themeInUse()
// is empty and the own prompt is off, no tile is selected, and otherThemeNote supplies the
// explanation.
std::vector<Tile> tiles(const TerminalLook& look) {
    std::vector<Tile> tiles;
    tiles.push_back(Tile{.kind = Tile::Kind::yours,
                         .title = "Yours",
                         .symbol = "slider.horizontal.3",
                         .spokenTitle = "Your own prompt",
                         .isSelected = look.promptInUse(),
                         .help = "Made here: click any part of it to change it",
                         .swatchTheme = look.design().compile().theme});
    for (const auto& [id, theme] : look.themes()) {
        tiles.push_back(Tile{.kind = Tile::Kind::theme,
                             .themeID = id,
                             .title = theme.name,
                             .symbol = std::nullopt,
                             .spokenTitle = theme.name + " prompt",
                             .isSelected = look.themeInUse() == id,
                             .help = theme.description,
                             .swatchTheme = theme});
    }
    tiles.push_back(Tile{.kind = Tile::Kind::shellsOwn,
                         .title = "Shell's Own",
                         .symbol = "power",
                         .spokenTitle = "Your shell's own prompt",
                         .isSelected = !look.promptInUse() && !look.otherTheme(),
                         .help = "Quillfen leaves the prompt to your .zshrc",
                         .swatchTheme = std::nullopt});
    return tiles;
}

void choose(TerminalLook& look, const Tile& tile) {
    switch (tile.kind) {
    case Tile::Kind::yours:
        look.useCustomPrompt(true);
        return;
    case Tile::Kind::theme:
        look.usePrompt(tile.themeID);
        return;
    case Tile::Kind::shellsOwn:
        // Leaving the prompt to the shell undoes whichever is active: the user's own prompt if
        // that is in use, otherwise the theme.
        if (look.promptInUse()) {
            look.useCustomPrompt(false);
        } else {
            look.turnThemeOff();
        }
        return;
    }
}

std::optional<std::string> otherThemeNote(const TerminalLook& look) {
    // Returning here when there is no other theme is what allows the dereference below. A built-in
    // theme in use has its own selected tile and needs no note.
    if (!look.otherTheme() || look.themeInUse()) {
        return std::nullopt;
    }
    return "Your terminals use the theme \u201C" + *look.otherTheme() + "\u201D. Picking one here replaces it.";
}

bool showsDesignCard(const TerminalLook& look) { return !look.themeInUse().has_value(); }

} // namespace quillfen::terminallook::prompttab
