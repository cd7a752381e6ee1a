/*
 * Translates between the icon picker's choices and the icon overrides a PopupStyle keeps per kind.
 * To show a choice, modeOf turns a glyph into a mode and rawValue turns that into its text, which
 * modeFrom reads back. To store one, setGlyph filters the glyph through storedGlyph before editing
 * the style, while setColor edits the colour alone and reset drops both.
 */
#include "QuillfenApp/PopupPaneModel/IconChoices.hpp"

#include <algorithm>

#include "platform/Overloaded.hpp"

namespace quillfen::popuppane::icons {

std::string_view rawValue(Mode mode) {
    switch (mode) {
    case Mode::symbol: return "Symbol";
    case Mode::text: return "Emoji or text";
    case Mode::image: return "Image";
    }
    return "Symbol";
}

std::optional<Mode> modeFrom(std::string_view raw) {
    // A new mode has to be added here as well as in rawValue, or its text will not read back.
    for (Mode mode : {Mode::symbol, Mode::text, Mode::image}) {
        if (rawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

// The visitor has no catch-all, so a new glyph alternative does not compile until it is given a
// mode.
Mode modeOf(const ui::KindIcon::Glyph& glyph) {
    return std::visit(platform::Overloaded{
                          [](const ui::KindIcon::Symbol&) { return Mode::symbol; },
                          [](const ui::KindIcon::Text&) { return Mode::text; },
                          [](const ui::KindIcon::Image&) { return Mode::image; },
                      },
                      glyph);
}

const std::vector<std::string_view>& listedSymbols() { return ui::drawnSymbolNames(); }

std::vector<std::string> offeredSymbols() { return {listedSymbols().begin(), listedSymbols().end()}; }

std::vector<std::string> matches(std::string_view query) {
    std::vector<std::string> found;
    for (auto& name : offeredSymbols()) {
        // The match is case-sensitive. An empty query is found at position 0 of every name, so it
        // lists them all.
        if (name.find(query) != std::string::npos) {
            found.push_back(std::move(name));
        }
    }
    // Looking in the found names first keeps a query that is itself a listed name from appearing
    // twice.
    if (!query.empty() && std::find(found.begin(), found.end(), query) == found.end() && ui::isDrawnSymbol(query)) {
        found.insert(found.begin(), std::string(query));
    }
    return found;
}

const std::vector<std::string_view>& emoji() {
    static const std::vector<std::string_view> list = {
        "\U0001F680", "\u25B6\uFE0F", "\u26A1\uFE0F", "\U0001F527", "\U0001F6E0\uFE0F", "\u2699\uFE0F",
        "\U0001F4E6", "\U0001F4C1", "\U0001F4C4", "\U0001F4DD", "\U0001F3F7\uFE0F", "\u2B50\uFE0F",
        "\u2728",     "\U0001F525", "\U0001F9EA", "\U0001F41B", "\U0001F3AF", "\U0001F4A1",
        "\U0001F511", "\U0001F512", "\U0001F310", "\u2601\uFE0F", "\U0001F9E9", "\U0001F3A8",
        "\U0001F3C1", "\u2705",     "\u2757\uFE0F", "\U0001F4AC", "\U0001F449", "\u279C",
    };
    return list;
}

std::optional<ui::KindIcon::Glyph> storedGlyph(ui::IconKind kind, const ui::KindIcon::Glyph& glyph) {
    // Text and image glyphs give a null pointer here, so they are stored even for a kind still on
    // its built-in symbol.
    if (const auto* symbol = std::get_if<ui::KindIcon::Symbol>(&glyph); symbol && symbol->name == ui::symbolName(kind)) {
        return std::nullopt;
    }
    return glyph;
}

void setGlyph(ui::PopupStyle& style, ui::IconKind kind, const ui::KindIcon::Glyph& glyph) {
    style.editIcon(kind, [&](ui::KindIcon& icon) { icon.glyph = storedGlyph(kind, glyph); });
}

void setColor(ui::PopupStyle& style, ui::IconKind kind, const color::RGBA& color) {
    style.editIcon(kind, [&](ui::KindIcon& icon) { icon.color = color; });
}

// Erasing the whole entry drops glyph and colour together, unlike setGlyph, which leaves the
// colour alone.
void reset(ui::PopupStyle& style, ui::IconKind kind) { style.icons.erase(kind); }

} // namespace quillfen::popuppane::icons
