/*
 * Keeps the mode and search text of the symbol pop-over, and turns picks, typed text and style
 * changes into edits of one shared TerminalLook. Which glyph is selected is not stored: it is
 * compared with the design's current symbol text on each call. Picking and typing both end in
 * setSymbol, while changed reports only the mode and the search. The picker, the menu and the
 * bindings it hands out hold the look by reference, so the look has to outlive them.
 */
#include "QuillfenApp/TerminalLookModel/PromptSymbolPicker.hpp"

#include <algorithm>

#include "QuillfenPrompt/ThemeValues.hpp"
#include "platform/Desktop/Text.hpp"

namespace quillfen::terminallook {

using prompt::PromptDesign;
using Symbol = PromptDesign::Symbol;

std::string_view PromptSymbolPicker::rawValue(Mode mode) {
    switch (mode) {
    case Mode::symbols: return "Symbols";
    case Mode::nerd: return "Nerd Font";
    case Mode::text: break;
    }
    return "Emoji or text";
}

// Goes through rawValue, so the two directions cannot drift apart. The match is exact: "Symbols"
// gives symbols, "symbols" gives none. A mode added to the enum has to be added to this list too.
std::optional<PromptSymbolPicker::Mode> PromptSymbolPicker::modeNamed(std::string_view raw) {
    for (Mode mode : {Mode::symbols, Mode::nerd, Mode::text}) {
        if (rawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

std::string PromptSymbolPicker::nothingFound(std::string_view needle) {
    return "Nothing named \u201C" + std::string(needle) + "\u201D. Under Emoji or text, any text can be the symbol.";
}

PromptSymbolPicker::Mode PromptSymbolPicker::initialMode(std::string_view text, std::span<const Glyph> symbols,
                                                         std::span<const Glyph> nerdGlyphs) {
    const auto holds = [&](std::span<const Glyph> list) {
        return std::any_of(list.begin(), list.end(), [&](const Glyph& glyph) { return glyph.glyph == text; });
    };
    // Nerd glyphs are tested first, so a glyph found in both lists opens the Nerd grid. Text found
    // in neither, such as "abc", opens the text mode.
    if (holds(nerdGlyphs)) {
        return Mode::nerd;
    }
    if (holds(symbols) || text.empty()) {
        return Mode::symbols;
    }
    return Mode::text;
}

// The glyph lists serve only to choose the opening mode and are not kept. Later edits of the
// symbol leave the mode as it is.
PromptSymbolPicker::PromptSymbolPicker(TerminalLook& look, std::span<const Glyph> symbols,
                                       std::span<const Glyph> nerdGlyphs)
    : look_(look), mode_(initialMode(look.design().symbol.text, symbols, nerdGlyphs)) {}

void PromptSymbolPicker::setMode(Mode mode) {
    // Choosing the current mode again still clears a search that is under way; only when there is
    // nothing to clear does it return without notifying.
    if (mode_ == mode && query_.empty()) {
        return;
    }
    mode_ = mode;
    query_.clear();
    // Notifies last, so that listeners read the new mode together with the emptied search.
    changed.notify();
}

void PromptSymbolPicker::setQuery(std::string query) {
    if (query_ == query) {
        return;
    }
    query_ = std::move(query);
    changed.notify();
}

bool PromptSymbolPicker::isSelected(const Glyph& glyph) const { return glyph.glyph == look_.design().symbol.text; }

bool PromptSymbolPicker::isSelected(std::string_view emoji) const { return emoji == look_.design().symbol.text; }

void PromptSymbolPicker::pick(const Glyph& glyph) { setSymbol(look_, glyph.glyph, glyph.standIn); }

void PromptSymbolPicker::type(std::string text) { setSymbol(look_, std::move(text), std::nullopt); }

void PromptSymbolPicker::setSymbol(TerminalLook& look, std::string text, std::optional<std::string> standIn) {
    // The lambda moves its captured values into the design, so it can deliver them only once per
    // call.
    look.editDesign([&](PromptDesign& design) {
        design.symbol.text = std::move(text);
        design.symbol.standIn = std::move(standIn);
    });
}

SymbolMenu::SymbolMenu(TerminalLook& look) : look_(look) {}

MenuHeader SymbolMenu::header() const {
    return MenuHeader{.title = "Prompt symbol",
                      .subtitle = "What the command is typed after: last on the last line.",
                      .switchCaption = std::nullopt,
                      .switchTitle = {},
                      .disabled = false};
}

SymbolMenu::Tile SymbolMenu::tile() const {
    const Symbol& symbol = look_.design().symbol;
    return Tile{.text = symbol.text.empty() ? std::string(" ") : symbol.text,
                .widen = platform::graphemeCount(symbol.text) < 2 ? 0.0 : 6.0,
                .bold = symbol.bold,
                .accessibleLabel = "Symbol: " + symbol.text};
}

std::optional<std::string> SymbolMenu::nerdNote() const {
    const Symbol& symbol = look_.design().symbol;
    if (!prompt::usesNerdGlyphs(symbol.text)) {
        return std::nullopt;
    }
    return "Terminals without Nerd Font icons show " + symbol.standIn.value_or(std::string(Symbol::defaultText)) +
           " instead.";
}

namespace {

// Builds a two-way binding for one field of the symbol, named by a member pointer. Reads fetch the
// field from the model each time, and writes go through editDesign. The lambdas capture the look
// itself and not the menu, so a binding still works after the SymbolMenu that made it is gone.
template <class T>
Binding<T> symbolBinding(TerminalLook& look, T Symbol::*field) {
    return Binding<T>{.get = [&look, field] { return look.design().symbol.*field; },
                      .set = [&look, field](T value) {
                          look.editDesign([&](PromptDesign& design) { design.symbol.*field = std::move(value); });
                      }};
}

} // namespace

Binding<std::optional<prompt::ThemeColor>> SymbolMenu::color() { return symbolBinding(look_, &Symbol::color); }

Binding<std::optional<prompt::ThemeColor>> SymbolMenu::errorColor() {
    return symbolBinding(look_, &Symbol::errorColor);
}

Binding<bool> SymbolMenu::bold() { return symbolBinding(look_, &Symbol::bold); }

} // namespace quillfen::terminallook
