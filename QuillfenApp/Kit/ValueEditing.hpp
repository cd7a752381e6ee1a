#pragma once
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillfen::kit {

// The value controls' arithmetic for QML: snapping, committing typed numbers and the
// texts that show numbers.
class ValueEditing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static double snapped(double written, double step);
    // The value a commit of typed text stores, clamped into the range; NaN when the text
    // cannot be read (the field then shows the current value again).
    Q_INVOKABLE static double committed(const QString& typed, double lower, double upper);
    Q_INVOKABLE static QString integerText(double value);
    Q_INVOKABLE static QString readout(double value, double factor, const QString& unit);
    Q_INVOKABLE static QString hint(double lower, double upper);
};

} // namespace quillfen::kit
