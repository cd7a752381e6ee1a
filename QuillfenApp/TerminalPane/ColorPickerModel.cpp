/*
 * Wraps the plain ColorPicker for QML. Each edit takes a copy of the picked values, lets the
 * picker apply the change and hands the copy to edited(), which decides what to signal. Hue and
 * alpha drags are first turned into track values and then go through the same setters as direct
 * input.
 */
#include "QuillfenApp/TerminalPane/ColorPickerModel.hpp"

#include "QuillfenApp/TerminalPane/QtColors.hpp"

namespace quillfen::terminalpane {

ColorPickerModel::ColorPickerModel(QObject* parent) : QObject(parent) {}

QColor ColorPickerModel::color() const { return toQColor(picker_.selection()); }

// Full saturation and brightness leave the hue alone, so a dark or pale choice still shows which
// hue it has.
QColor ColorPickerModel::pureHue() const { return toQColor(HSBA{picker_.picked().hue, 1, 1, 1}.rgb()); }

void ColorPickerModel::open(const QColor& colour, bool supportsOpacity) {
    picker_ = ColorPicker(fromQColor(colour), supportsOpacity);
    emit changed();
}

// The owner hears picked() only if a value really moved, but changed() is sent regardless, so the
// view also shows the picker's state again after input that had no effect.
void ColorPickerModel::edited(const HSBA& before) {
    if (picker_.picked() != before) {
        emit picked(color());
    }
    emit changed();
}

void ColorPickerModel::dragField(double x, double y, double width, double height) {
    const HSBA before = picker_.picked();
    picker_.dragField(x, y, width, height);
    edited(before);
}

void ColorPickerModel::dragHue(double x, double width) { setHue(ColorPicker::trackValue(x, width)); }
void ColorPickerModel::dragAlpha(double x, double width) { setAlpha(ColorPicker::trackValue(x, width)); }

void ColorPickerModel::setSaturation(double value) {
    // The picker sets saturation and brightness as a pair, so the one not being edited is passed
    // back unchanged.
    const HSBA before = picker_.picked();
    picker_.setSaturationBrightness(value, before.brightness);
    edited(before);
}

void ColorPickerModel::setBrightness(double value) {
    const HSBA before = picker_.picked();
    picker_.setSaturationBrightness(before.saturation, value);
    edited(before);
}

void ColorPickerModel::setHue(double value) {
    const HSBA before = picker_.picked();
    picker_.setHue(value);
    edited(before);
}

void ColorPickerModel::setAlpha(double value) {
    const HSBA before = picker_.picked();
    picker_.setAlpha(value);
    edited(before);
}

void ColorPickerModel::typeHex(const QString& text) {
    const HSBA before = picker_.picked();
    picker_.setHex(text.toStdString());
    edited(before);
}

} // namespace quillfen::terminalpane
