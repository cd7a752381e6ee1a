#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenUI/IconKind.hpp"
#include "QuillfenUI/PopupStyle.hpp"

// What the icon picker of a kind offers and how its choices are stored.
namespace quillfen::popuppane::icons {

enum class Mode { symbol, text, image };
std::string_view rawValue(Mode mode);
std::optional<Mode> modeFrom(std::string_view raw);
Mode modeOf(const ui::KindIcon::Glyph& glyph);

// The symbol names the picker lists, in its order: every one the popup draws.
const std::vector<std::string_view>& listedSymbols();
std::vector<std::string> offeredSymbols();
// The offered names holding the query literally; a drawable name typed in full comes
// first even when the list does not hold it.
std::vector<std::string> matches(std::string_view query);
// The emoji of the text mode, in order.
const std::vector<std::string_view>& emoji();

// The kind's built-in symbol is kept as no glyph, so the override does not pin it.
std::optional<ui::KindIcon::Glyph> storedGlyph(ui::IconKind kind, const ui::KindIcon::Glyph& glyph);
// Sets the kind's glyph by that rule; an override left empty goes away.
void setGlyph(ui::PopupStyle& style, ui::IconKind kind, const ui::KindIcon::Glyph& glyph);
void setColor(ui::PopupStyle& style, ui::IconKind kind, const color::RGBA& color);
void reset(ui::PopupStyle& style, ui::IconKind kind);

} // namespace quillfen::popuppane::icons
