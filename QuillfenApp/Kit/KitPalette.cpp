#include "QuillfenApp/Kit/KitPalette.hpp"

namespace quillfen::kit {

QColor toColor(const RGBA& c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha); }

KitPalette::KitPalette(QObject* parent) : QObject(parent), palette_(Palette::standard()) {}

void KitPalette::setPalette(const Palette& palette) {
    if (palette == palette_) {
        return;
    }
    palette_ = palette;
    emit changed();
}

} // namespace quillfen::kit
