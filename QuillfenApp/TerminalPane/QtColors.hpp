#pragma once
#include <QColor>

#include "color-values/ColorValues.hpp"

namespace quillfen::terminalpane {

inline QColor toQColor(const color::RGBA& c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

// Whatever the colour's model, its sRGB components; an invalid colour is black.
inline color::RGBA fromQColor(const QColor& colour) {
    if (!colour.isValid()) {
        return {0, 0, 0, 1};
    }
    const QColor rgb = colour.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

} // namespace quillfen::terminalpane
