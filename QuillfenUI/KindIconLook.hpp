#pragma once
#include "QuillfenUI/IconKind.hpp"
#include "QuillfenUI/PopupStyle.hpp"
#include "QuillfenUI/SystemColor.hpp"

namespace quillfen::ui {

// What one row's kind icon draws, worked out apart from the view that draws it.
struct KindIconLook {
    // The glyph's colour; the badge is this colour at badgeOpacity.
    ColorChoice color;
    KindIcon::Glyph glyph;
    // Side of the square frame; 0 when icons are off.
    double frameSide = 0;
    // Point size of a symbol glyph; a text glyph is drawn at textSize.
    double glyphSize = 0;
    double textSize = 0;
    // A tinted rounded square behind the glyph.
    bool badge = false;
    double badgeOpacity = 0.18;
    double badgeRadius = 4;
    // Inset of an image glyph on every edge.
    double imageInset = 0;

    bool operator==(const KindIconLook&) const = default;
};

KindIconLook kindIconLook(const PopupStyle& style, IconKind kind, bool isDangerous);

} // namespace quillfen::ui
