#pragma once
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "QuillfenApp/TerminalPane/LookController.hpp"
#include "QuillfenApp/TerminalPaneModel/PaletteColor.hpp"

namespace quillfen::terminalpane {

// A palette colour as QML carries it: "standard", "ansi:N" or a fixed "#rrggbb". Text
// that is none of them reads as standard.
QString paletteText(const PaletteColor& colour);
PaletteColor paletteFromText(const QString& text);
// A prompt colour as the palette shows it, and back (standard: no colour).
QString paletteText(const std::optional<prompt::ThemeColor>& colour);
std::optional<prompt::ThemeColor> themeColorFromText(const QString& text);

// The palette colour control's menu and well over a value and a scheme: the scheme of
// `look` (following its changes) or, without one, `scheme` ({foreground, ansi}).
class PaletteColorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY changed)
    // Empty: the standard choice is not offered.
    Q_PROPERTY(QString standardTitle READ standardTitle WRITE setStandardTitle NOTIFY changed)
    Q_PROPERTY(quillfen::terminalpane::LookController* look READ look WRITE setLook NOTIFY changed)
    Q_PROPERTY(QVariantMap scheme READ scheme WRITE setScheme NOTIFY changed)
    // The menu's rows: {value, title, dot | symbol, section}.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
    Q_PROPERTY(bool isCustom READ isCustom NOTIFY changed)
    // The colour the choice shows in the scheme, opaque.
    Q_PROPERTY(QColor shownColor READ shownColor NOTIFY changed)
public:
    explicit PaletteColorModel(QObject* parent = nullptr);

    QString value() const { return paletteText(value_); }
    void setValue(const QString& value);
    QString standardTitle() const { return standardTitle_; }
    void setStandardTitle(const QString& title);
    LookController* look() const { return look_; }
    void setLook(LookController* look);
    QVariantMap scheme() const { return schemeMap_; }
    void setScheme(const QVariantMap& scheme);

    QVariantList choices() const;
    bool isCustom() const { return value_.isCustom(); }
    QColor shownColor() const;
    // The well's write: the colour's 24-bit value as a fixed colour.
    Q_INVOKABLE QString fromWell(const QColor& colour) const;

signals:
    void changed();

private:
    colors::ColorScheme shownScheme() const;

    PaletteColor value_;
    QString standardTitle_;
    QPointer<LookController> look_;
    QMetaObject::Connection lookChanged_;
    QVariantMap schemeMap_;
    colors::ColorScheme scheme_;
};

} // namespace quillfen::terminalpane
