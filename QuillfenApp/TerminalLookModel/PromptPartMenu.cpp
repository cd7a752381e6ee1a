/*
 * Describes the menu of one prompt part and writes its changes into the design held by the shared
 * TerminalLook. PartMenu stores just the part's id, so queries look the block up again: rows() and
 * options() come back empty when it is gone, while queries that need a value to show go through
 * blockOrBlank. Fields of the block are written through blockBinding; place, order and design-wide
 * settings go through editDesign. rows() decides which controls appear and text() gives their
 * wording. The free functions for places and move buttons work from their arguments alone, and
 * PartMenu feeds them from the current design.
 */
#include "QuillfenApp/TerminalLookModel/PromptPartMenu.hpp"

#include <algorithm>
#include <cmath>

namespace quillfen::terminallook {

using prompt::PromptDesign;
using Kind = Block::Kind;

std::vector<kit::Choice<Place>> placeChoices(int lines) {
    const int n = std::clamp(lines, 1, PromptDesign::maxLines);
    std::vector<kit::Choice<Place>> choices;
    for (int line = 1; line <= n; ++line) {
        choices.push_back({.value = Place::onLine(line), .title = lines > 1 ? "Line " + std::to_string(line) : "Left"});
    }
    choices.push_back({.value = Place::rightEnd(), .title = lines > 1 ? "Right end of line 1" : "Right side"});
    return choices;
}

// The right end is tested first, so a line number held by such a place has no influence on its id.
std::string placeID(const Place& place) {
    return place.right ? std::string("right") : "line-" + std::to_string(place.line);
}

MoveButton moveButton(std::string_view kindLabel, bool earlier, bool enabled) {
    return MoveButton{
        .earlier = earlier,
        .symbol = earlier ? "arrow.left" : "arrow.right",
        .enabled = enabled,
        .opacity = enabled ? 1.0 : 0.35,
        .help = earlier ? "Show it earlier" : "Show it later",
        .accessibleLabel = "Move " + std::string(kindLabel) + (earlier ? " earlier" : " later"),
    };
}

PartMenu::RowText PartMenu::text(Row row) {
    switch (row) {
    case Row::header:
    case Row::divider:
    case Row::options:
        return {"", std::nullopt};
    case Row::text: return {"Text", std::nullopt};
    case Row::where: return {"Where", std::nullopt};
    case Row::background: return {"Background", std::nullopt};
    case Row::textColor: return {"Text color", std::nullopt};
    case Row::color: return {"Color", std::nullopt};
    case Row::style: return {"Style", std::nullopt};
    case Row::words: return {"Words around it", "In the terminal's text color, like \u201Con\u201D before a branch."};
    case Row::ends: return {"Starts and ends with", "In the part's color: an icon, a bracket."};
    // Leaves the switch so that the function ends in a return on every path. A new row without a
    // case here would also get the "Remove this text" wording; the option texts below end the same
    // way with "Seconds".
    case Row::remove: break;
    }
    return {"Remove this text", std::nullopt};
}

PartMenu::RowText PartMenu::text(Option option, Kind kind) {
    switch (option) {
    case Option::onlyRemote:
        return {kind == Kind::user ? "Only over SSH or as root" : "Only over SSH", std::nullopt};
    case Option::folders: return {"Folders shown", "The last ones of the path; 0 shows all of it."};
    case Option::fromRepository: return {"Start at the repository's folder", "Inside a git repository."};
    case Option::icons: return {"Icons", "Nerd Font icons need a Nerd Font in your terminal."};
    case Option::languages:
        return {"Languages", "Each shows only in a project of its own, like Node.js where there is a package.json."};
    case Option::durationFrom: return {"For commands that took at least", std::nullopt};
    case Option::clock: return {"Clock", std::nullopt};
    case Option::clockSeconds: break;
    }
    return {"Seconds", std::nullopt};
}

PartMenu::PartMenu(TerminalLook& look, std::string id) : look_(look), id_(std::move(id)) {}

// Returns a copy. It stays usable after later edits of the design, but changing it does not reach
// the model; writes have to go through a binding or editDesign.
std::optional<Block> PartMenu::block() const {
    if (const Block* found = look_.design().block(id_)) {
        return *found;
    }
    return std::nullopt;
}

std::vector<PartMenu::Option> PartMenu::options(Kind kind) {
    switch (kind) {
    case Kind::user:
    case Kind::host:
        return {Option::onlyRemote};
    case Kind::folder:
        return {Option::folders, Option::fromRepository};
    case Kind::language:
        return {Option::icons, Option::languages};
    case Kind::duration:
        return {Option::durationFrom};
    case Kind::time:
        return {Option::clock, Option::clockSeconds};
    // Kinds not named above have no options, and rows() then leaves out the options row
    // altogether.
    default:
        return {};
    }
}

std::vector<PartMenu::Option> PartMenu::options() const {
    const auto found = block();
    return found ? options(found->kind) : std::vector<Option>{};
}

// A text part in the blocks look gets header, divider, text, where, background, text color, style,
// ends and remove. A folder in the text look gets header, divider, where, color, style, words,
// ends and options.
std::vector<PartMenu::Row> PartMenu::rows() const {
    const auto found = block();
    if (!found) {
        return {};
    }
    const bool isText = found->kind == Kind::text;
    const bool blocks = look_.design().look == PromptDesign::Look::blocks;
    std::vector<Row> rows{Row::header, Row::divider};
    if (isText) {
        rows.push_back(Row::text);
    }
    rows.push_back(Row::where);
    // In the blocks look a part has two paints, so two rows take the place of the single color
    // row. The words around the part are offered only in the text look.
    if (blocks) {
        rows.push_back(Row::background);
        rows.push_back(Row::textColor);
    } else {
        rows.push_back(Row::color);
    }
    rows.push_back(Row::style);
    if (!blocks) {
        rows.push_back(Row::words);
    }
    rows.push_back(Row::ends);
    if (!options(found->kind).empty()) {
        rows.push_back(Row::options);
    }
    if (isText) {
        rows.push_back(Row::remove);
    }
    return rows;
}

PartMenu::Header PartMenu::header() const {
    const Kind kind = blockOrBlank(look_.design(), id_).kind;
    return Header{.title = std::string(label(kind)),
                  .subtitle = std::string(help(kind)),
                  .switchCaption = "Show",
                  .switchTitle = "Show " + std::string(label(kind)),
                  .disabled = false};
}

Binding<bool> PartMenu::isOn() { return blockBinding(look_, id_, &Block::isOn); }

Binding<std::string> PartMenu::words(Words which) {
    switch (which) {
    case Words::text: return blockBinding(look_, id_, &Block::text);
    case Words::wordBefore: return blockBinding(look_, id_, &Block::wordBefore);
    case Words::wordAfter: return blockBinding(look_, id_, &Block::wordAfter);
    case Words::prefix: return blockBinding(look_, id_, &Block::prefix);
    // The suffix is also the fallback: a new Words value without a case would read and write the
    // suffix. The underline plays the same role in style().
    case Words::suffix: break;
    }
    return blockBinding(look_, id_, &Block::suffix);
}

Binding<bool> PartMenu::style(Style which) {
    switch (which) {
    case Style::bold: return blockBinding(look_, id_, &Block::bold);
    case Style::italic: return blockBinding(look_, id_, &Block::italic);
    case Style::underline: break;
    }
    return blockBinding(look_, id_, &Block::underline);
}

Binding<bool> PartMenu::onlyRemote() { return blockBinding(look_, id_, &Block::onlyRemote); }

Binding<PromptDesign::Icons> PartMenu::icons() { return blockBinding(look_, id_, &Block::icons); }

std::vector<kit::Choice<Place>> PartMenu::placeChoices() const {
    return terminallook::placeChoices(look_.design().lines);
}

Place PartMenu::shownPlace() const {
    const Block shown = blockOrBlank(look_.design(), id_);
    if (shown.isRight) {
        return Place::rightEnd();
    }
    const int lines = std::max(look_.design().lines, 1);
    return Place::onLine(std::clamp(shown.line, 1, std::min(lines, PromptDesign::maxLines)));
}

void PartMenu::choosePlace(const Place& place) {
    look_.editDesign([&](PromptDesign& design) { design.setPlace(place, id_); });
}

MoveButton PartMenu::moveButton(bool earlier) const {
    const Kind kind = blockOrBlank(look_.design(), id_).kind;
    return terminallook::moveButton(label(kind), earlier, look_.design().canMove(id_, earlier));
}

// Applies the same canMove test that enables the button, so a call for a move that is not possible
// makes no edit at all.
void PartMenu::move(bool earlier) {
    if (!look_.design().canMove(id_, earlier)) {
        return;
    }
    look_.editDesign([&](PromptDesign& design) { design.move(id_, earlier); });
}

// Background and color both show the block's color field, seen as a fill in one look and as text
// in the other. For the two block paints the indexed colors only fill the control while nothing is
// stored. The plain color passes an absent value on, because its standard title stands for exactly
// that.
PartMenu::ColorControl PartMenu::colorControl(Paint paint) const {
    const Block shown = blockOrBlank(look_.design(), id_);
    switch (paint) {
    case Paint::background:
        return {.title = "Background", .standardTitle = std::nullopt,
                .shown = shown.color.value_or(prompt::ThemeColor::indexed(4))};
    case Paint::textColor:
        return {.title = "Text color", .standardTitle = std::nullopt,
                .shown = shown.textColor.value_or(prompt::ThemeColor::indexed(0))};
    case Paint::color:
        break;
    }
    return {.title = "Color", .standardTitle = "Terminal's text color", .shown = shown.color};
}

// Everything but the text color goes into the block's color field. A color chosen in the text look
// therefore becomes the background when the design changes to blocks, and the other way round.
void PartMenu::setColor(Paint paint, std::optional<prompt::ThemeColor> color) {
    if (paint == Paint::textColor) {
        blockBinding(look_, id_, &Block::textColor).set(std::move(color));
    } else {
        blockBinding(look_, id_, &Block::color).set(std::move(color));
    }
}

namespace {

// What the number fields store: the value kept in its range, its fraction dropped.
std::optional<int> wholeInRange(double value, int upper) {
    // NaN would pass through std::clamp, and converting it to int is undefined. Infinities are
    // turned down here too instead of being clamped, and with no value the callers leave the
    // design unchanged.
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // Clamping comes before the cast, so the number is sure to fit an int. With an upper limit of
    // 20, 7.9 gives 7, 25 gives 20 and -3 gives 0.
    return static_cast<int>(std::trunc(std::clamp(value, 0.0, static_cast<double>(upper))));
}

} // namespace

// The value belongs to the design and not to the block, so the menu's id plays no part. The lower
// limit 0 is a real choice: it shows the whole path.
void PartMenu::setFolders(double value) {
    if (auto folders = wholeInRange(value, 20)) {
        look_.editDesign([&](PromptDesign& design) { design.folders = *folders; });
    }
}

void PartMenu::setFromRepository(bool on) {
    look_.editDesign([&](PromptDesign& design) { design.fromRepository = on; });
}

void PartMenu::setDurationFrom(double value) {
    // The range ends at 3600 seconds, one hour; an entry of 2.7 is stored as 2.
    if (auto seconds = wholeInRange(value, 3600)) {
        look_.editDesign([&](PromptDesign& design) { design.durationFrom = *seconds; });
    }
}

void PartMenu::setClock(PromptDesign::Clock clock) {
    look_.editDesign([&](PromptDesign& design) { design.clock = clock; });
}

void PartMenu::setClockSeconds(bool on) {
    look_.editDesign([&](PromptDesign& design) { design.clockSeconds = on; });
}

// Walks all languages, not just the shown ones, so a hidden one stays in the list at half opacity
// and can be turned on again.
std::vector<PartMenu::LanguageToggle> PartMenu::languageToggles(const std::optional<std::string>& nerdFamily) const {
    const Block shown = blockOrBlank(look_.design(), id_);
    std::vector<LanguageToggle> toggles;
    for (Language language : PromptDesign::allLanguages) {
        const bool isShown = shown.shows(language);
        std::string icon;
        // Only the presence of a family matters here; its name is not used. Without one, nerd
        // icons are left empty, while other icon styles are not affected.
        if (shown.icons != PromptDesign::Icons::nerd || nerdFamily) {
            icon = PromptDesign::icon(language, shown.icons);
        }
        toggles.push_back({.language = language,
                           .name = std::string(PromptDesign::title(language)),
                           .icon = std::move(icon),
                           .shown = isShown,
                           .opacity = isShown ? 1.0 : 0.5});
    }
    return toggles;
}

// The change is made by a method of the block and not by setting one field, so the whole block is
// read, altered and written back. It has to be read right before the edit: writing back an older
// copy would undo changes made to its other fields since.
void PartMenu::setLanguageShown(Language language, bool shown) {
    auto binding = blockBinding(look_, id_);
    Block edited = binding.get();
    edited.setLanguage(language, shown);
    binding.set(std::move(edited));
}

// Closing comes first so that the open target never names a block that has already left the
// design.
void PartMenu::remove() {
    look_.setOpen(std::nullopt);
    look_.editDesign([&](PromptDesign& design) { design.removeTextBlock(id_); });
}

} // namespace quillfen::terminallook
