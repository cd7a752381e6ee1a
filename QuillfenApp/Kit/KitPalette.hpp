#pragma once
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "QuillfenApp/KitModel/Palette.hpp"

namespace quillfen::kit {

QColor toColor(const RGBA& color);

// A Palette as the views bind to it: one colour per role.
class KitPalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made in C++")
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
#define QUILLFEN_KIT_ROLE(role) Q_PROPERTY(QColor role READ role NOTIFY changed)
    QUILLFEN_KIT_ROLE(accent)
    QUILLFEN_KIT_ROLE(buttonTop)
    QUILLFEN_KIT_ROLE(buttonBottom)
    QUILLFEN_KIT_ROLE(onAccent)
    QUILLFEN_KIT_ROLE(ink)
    QUILLFEN_KIT_ROLE(muted)
    QUILLFEN_KIT_ROLE(faint)
    QUILLFEN_KIT_ROLE(paper)
    QUILLFEN_KIT_ROLE(surface)
    QUILLFEN_KIT_ROLE(surfaceSoft)
    QUILLFEN_KIT_ROLE(glass)
    QUILLFEN_KIT_ROLE(secondaryFill)
    QUILLFEN_KIT_ROLE(line)
    QUILLFEN_KIT_ROLE(edge)
    QUILLFEN_KIT_ROLE(highlight)
    QUILLFEN_KIT_ROLE(shadow)
    QUILLFEN_KIT_ROLE(destructiveTop)
    QUILLFEN_KIT_ROLE(destructiveBottom)
#undef QUILLFEN_KIT_ROLE
public:
    explicit KitPalette(QObject* parent = nullptr);

    const Palette& palette() const { return palette_; }
    void setPalette(const Palette& palette);

    bool dark() const { return palette_.scheme == ColorScheme::dark; }
    QColor accent() const { return toColor(palette_.accent); }
    QColor buttonTop() const { return toColor(palette_.buttonTop); }
    QColor buttonBottom() const { return toColor(palette_.buttonBottom); }
    QColor onAccent() const { return toColor(palette_.onAccent); }
    QColor ink() const { return toColor(palette_.ink); }
    QColor muted() const { return toColor(palette_.muted); }
    QColor faint() const { return toColor(palette_.faint); }
    QColor paper() const { return toColor(palette_.paper); }
    QColor surface() const { return toColor(palette_.surface); }
    QColor surfaceSoft() const { return toColor(palette_.surfaceSoft); }
    QColor glass() const { return toColor(palette_.glass); }
    QColor secondaryFill() const { return toColor(palette_.secondaryFill); }
    QColor line() const { return toColor(palette_.line); }
    QColor edge() const { return toColor(palette_.edge); }
    QColor highlight() const { return toColor(palette_.highlight); }
    QColor shadow() const { return toColor(palette_.shadow); }
    QColor destructiveTop() const { return toColor(palette_.destructiveTop); }
    QColor destructiveBottom() const { return toColor(palette_.destructiveBottom); }

signals:
    void changed();

private:
    Palette palette_;
};

} // namespace quillfen::kit
