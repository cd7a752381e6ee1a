#pragma once
#include <QColor>
#include <QFont>

#include "QuillfenUI/PopupStyle.hpp"
#include "QuillfenUI/SystemColor.hpp"

namespace quillfen::ui {

// The desktop colours the popup draws with, in their light or dark form. The accent is
// the palette's highlight; the rest are our own table.
struct PopupPalette {
    bool dark = false;
    QColor accent;

    // The light or dark palette with the application palette's highlight as accent.
    static PopupPalette current(bool dark);

    QColor color(SystemColor named) const;
    QColor color(const ColorChoice& choice) const;
    QColor color(const color::RGBA& rgba) const;
    // What stands in for the desktop's translucent material behind the popup.
    QColor vibrantFill() const;
};

// Whether a style draws dark: its own theme, else the desktop's choice.
bool drawsDark(PopupStyle::Theme theme, bool systemPrefersDark);

// A monospaced font of the family when one is installed, else the system's fixed
// font; sizes are in points, which the views draw one to one as pixels.
QFont monospacedFont(const std::optional<std::string>& family, double size, bool bold);
QFont popupFont(const PopupStyle& style, bool bold);
// The system's general font at a size.
QFont systemFont(double size);
// Widths of names in the style's font, as the name column needs them.
TextMeasurer fontMeasurer(const PopupStyle& style);

} // namespace quillfen::ui
