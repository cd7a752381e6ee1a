/*
 * Turns the popup style and a row's kind into the colour, glyph and sizes its icon is drawn with.
 */
#include "QuillfenUI/KindIconLook.hpp"

#include <cmath>

#include "platform/Desktop/Text.hpp"

namespace quillfen::ui {

KindIconLook kindIconLook(const PopupStyle& style, IconKind kind, bool isDangerous) {
    KindIconLook look{
        // Danger outranks any colour the person chose.
        .color = isDangerous ? ColorChoice::of(SystemColor::red) : style.iconColor(kind),
        .glyph = style.glyph(kind),
    };
    look.frameSide = style.showIcons ? std::round(style.fontSize * 1.4) : 0;
    look.glyphSize = style.fontSize * (style.colorfulIcons ? 0.7 : 0.95);
    if (const auto* text = std::get_if<KindIcon::Text>(&look.glyph)) {
        // A single character is drawn larger than two: with colourful icons and font size 10,
        // glyphSize is 7, so one gets 8.05 and two get 6.65.
        look.textSize = look.glyphSize * (platform::graphemeCount(text->text) < 2 ? 1.15 : 0.95);
    }
    look.badge = style.colorfulIcons;
    look.imageInset = style.colorfulIcons ? 2 : 0;
    return look;
}

} // namespace quillfen::ui
