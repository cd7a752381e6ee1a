#pragma once
#include <optional>

#include "color-values/ColorValues.hpp"

namespace quillfen::ui {

// The desktop's named colours; the views map them to their light and dark values and
// the accent to the palette's highlight.
enum class SystemColor { blue, orange, gray, green, teal, mint, purple, red, primaryLabel, secondaryLabel, accent };

// A colour as the views draw it: a stored colour or a named one, at an opacity.
struct ColorChoice {
    std::optional<color::RGBA> rgba;
    SystemColor named = SystemColor::primaryLabel;
    double opacity = 1;

    static ColorChoice of(const color::RGBA& color) { return {color, SystemColor::primaryLabel, 1}; }
    static ColorChoice of(SystemColor color, double opacity = 1) { return {std::nullopt, color, opacity}; }
    bool operator==(const ColorChoice&) const = default;
};

} // namespace quillfen::ui
