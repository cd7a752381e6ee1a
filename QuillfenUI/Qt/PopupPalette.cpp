/*
 * Turns the popup's colour and font choices into Qt colours, fonts and a text measurer. Named
 * colours come from a fixed table with a light and a dark value, except the accent, which is read
 * from the application palette when a PopupPalette is made and does not follow later changes.
 * Fonts are sized in whole pixels, and the measurer uses the same popupFont as other callers, so
 * its widths match text drawn in that font.
 */
#include "QuillfenUI/Qt/PopupPalette.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>

namespace quillfen::ui {
namespace {

struct Named {
    QRgb light;
    QRgb dark;
};

// Light and dark values of the named colours, as the desktop's own palettes use them.
Named named(SystemColor color) {
    switch (color) {
    case SystemColor::blue: return {qRgb(0x00, 0x7A, 0xFF), qRgb(0x0A, 0x84, 0xFF)};
    case SystemColor::orange: return {qRgb(0xFF, 0x95, 0x00), qRgb(0xFF, 0x9F, 0x0A)};
    case SystemColor::gray: return {qRgb(0x8E, 0x8E, 0x93), qRgb(0x8E, 0x8E, 0x93)};
    case SystemColor::green: return {qRgb(0x34, 0xC7, 0x59), qRgb(0x30, 0xD1, 0x58)};
    case SystemColor::teal: return {qRgb(0x30, 0xB0, 0xC7), qRgb(0x40, 0xC8, 0xE0)};
    case SystemColor::mint: return {qRgb(0x00, 0xC7, 0xBE), qRgb(0x63, 0xE6, 0xE2)};
    case SystemColor::purple: return {qRgb(0xAF, 0x52, 0xDE), qRgb(0xBF, 0x5A, 0xF2)};
    case SystemColor::red: return {qRgb(0xFF, 0x3B, 0x30), qRgb(0xFF, 0x45, 0x3A)};
    // The labels carry alpha, 0xD9 being about 0.85, so these values must be read with fromRgba;
    // fromRgb would make them opaque.
    case SystemColor::primaryLabel: return {qRgba(0, 0, 0, 0xD9), qRgba(0xFF, 0xFF, 0xFF, 0xD9)};
    case SystemColor::secondaryLabel: return {qRgba(0, 0, 0, 0x80), qRgba(0xFF, 0xFF, 0xFF, 0x8C)};
    // Has no row of its own: PopupPalette::color answers the accent before it gets here, and the
    // blue pair below is the fallback.
    case SystemColor::accent: break;
    }
    return {qRgb(0x00, 0x7A, 0xFF), qRgb(0x0A, 0x84, 0xFF)};
}

} // namespace

PopupPalette PopupPalette::current(bool dark) {
    QColor accent = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    return {dark, accent.isValid() ? accent : QColor::fromRgba(named(SystemColor::blue).light)};
}

QColor PopupPalette::color(SystemColor which) const {
    if (which == SystemColor::accent) {
        return accent;
    }
    auto values = named(which);
    return QColor::fromRgba(dark ? values.dark : values.light);
}

QColor PopupPalette::color(const color::RGBA& rgba) const {
    // fromRgbF does not clamp, so 1.2 is brought down to 1 first.
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(unit(rgba.red)), static_cast<float>(unit(rgba.green)),
                            static_cast<float>(unit(rgba.blue)), static_cast<float>(unit(rgba.alpha)));
}

// An explicit rgba wins over the named colour. The opacity multiplies the alpha the colour already
// has: the light secondary label, about 0.5, at opacity 0.5 ends near 0.25.
QColor PopupPalette::color(const ColorChoice& choice) const {
    QColor base = choice.rgba ? color(*choice.rgba) : color(choice.named);
    base.setAlphaF(static_cast<float>(base.alphaF() * std::clamp(choice.opacity, 0.0, 1.0)));
    return base;
}

QColor PopupPalette::vibrantFill() const {
    return dark ? QColor::fromRgbF(0.16f, 0.16f, 0.17f, 0.94f) : QColor::fromRgbF(0.96f, 0.96f, 0.97f, 0.94f);
}

bool drawsDark(PopupStyle::Theme theme, bool systemPrefersDark) {
    switch (theme) {
    case PopupStyle::Theme::light: return false;
    case PopupStyle::Theme::dark: return true;
    case PopupStyle::Theme::system: break;
    }
    return systemPrefersDark;
}

QFont monospacedFont(const std::optional<std::string>& family, double size, bool bold) {
    QFont font;
    // Checked first because QFont silently substitutes another family for a missing one, and that
    // need not be monospaced.
    if (family && QFontDatabase::hasFamily(QString::fromStdString(*family))) {
        font = QFont(QString::fromStdString(*family));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setStyleHint(QFont::Monospace);
    }
    // Qt rejects a pixel size of zero or less, so 0.3 becomes 1, while 12.5 rounds to 13.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

QFont popupFont(const PopupStyle& style, bool bold) { return monospacedFont(style.fontFamily, style.fontSize, bold); }

QFont systemFont(double size) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return font;
}

TextMeasurer fontMeasurer(const PopupStyle& style) {
    QFontMetricsF regular(popupFont(style, false));
    QFontMetricsF bold(popupFont(style, true));
    // Both metrics are captured by value, so the measurer can outlive the style and looks up no
    // font per call; a changed style needs a new measurer.
    return [regular, bold](std::string_view text, bool isBold) {
        auto qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        return (isBold ? bold : regular).horizontalAdvance(qtext);
    };
}

} // namespace quillfen::ui
