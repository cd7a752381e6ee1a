#include "QuillfenApp/Kit/ValueEditing.hpp"

#include <limits>

#include "QuillfenApp/KitModel/ValueControls.hpp"

namespace quillfen::kit {

double ValueEditing::snapped(double written, double step) { return kit::snapped(written, step); }

double ValueEditing::committed(const QString& typed, double lower, double upper) {
    const auto stored = commitNumber(typed.toStdString(), 0, {lower, upper}).stored;
    return stored.value_or(std::numeric_limits<double>::quiet_NaN());
}

QString ValueEditing::integerText(double value) { return QString::fromStdString(kit::integerText(value)); }

QString ValueEditing::readout(double value, double factor, const QString& unit) {
    return QString::fromStdString(sliderReadout(value, factor, unit.toStdString()));
}

QString ValueEditing::hint(double lower, double upper) {
    return QString::fromStdString(numberFieldHint({lower, upper}));
}

} // namespace quillfen::kit
