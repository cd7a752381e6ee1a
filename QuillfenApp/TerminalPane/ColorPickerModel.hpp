#pragma once
#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "QuillfenApp/TerminalPaneModel/ColorPicker.hpp"

namespace quillfen::terminalpane {

// The colour picker panel's state for its view: opened from the bound colour, every
// edit reported through picked() for the owner to write into the binding.
class ColorPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double hue READ hue NOTIFY changed)
    Q_PROPERTY(double saturation READ saturation NOTIFY changed)
    Q_PROPERTY(double brightness READ brightness NOTIFY changed)
    Q_PROPERTY(double alpha READ alpha NOTIFY changed)
    Q_PROPERTY(QString hex READ hex NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(QColor pureHue READ pureHue NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(bool supportsOpacity READ supportsOpacity NOTIFY changed)
public:
    explicit ColorPickerModel(QObject* parent = nullptr);

    double hue() const { return picker_.picked().hue; }
    double saturation() const { return picker_.picked().saturation; }
    double brightness() const { return picker_.picked().brightness; }
    double alpha() const { return picker_.picked().alpha; }
    QString hex() const { return QString::fromStdString(picker_.hex()); }
    QColor color() const;
    QColor pureHue() const;
    QString percentText() const { return QString::fromStdString(picker_.percentText()); }
    bool supportsOpacity() const { return picker_.supportsOpacity(); }

    // Starts afresh from the bound colour; writes nothing.
    Q_INVOKABLE void open(const QColor& colour, bool supportsOpacity);
    Q_INVOKABLE void dragField(double x, double y, double width, double height);
    Q_INVOKABLE void dragHue(double x, double width);
    Q_INVOKABLE void dragAlpha(double x, double width);
    Q_INVOKABLE void setSaturation(double value);
    Q_INVOKABLE void setBrightness(double value);
    Q_INVOKABLE void setHue(double value);
    Q_INVOKABLE void setAlpha(double value);
    Q_INVOKABLE void typeHex(const QString& text);

signals:
    void changed();
    // The colour to write into the binding.
    void picked(const QColor& colour);

private:
    void edited(const HSBA& before);
    ColorPicker picker_{{0, 0, 0, 1}, false};
};

} // namespace quillfen::terminalpane
