#pragma once
#include <QColor>

#include "QuillfenSettings/ColorValues.hpp"

namespace quillfen::terminalpane {

inline QColor toQColor(const settings::RGBA& c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

// Whatever the colour's model, its sRGB components; an invalid colour is black.
inline settings::RGBA fromQColor(const QColor& colour) {
    if (!colour.isValid()) {
        return {0, 0, 0, 1};
    }
    const QColor rgb = colour.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

} // namespace quillfen::terminalpane
