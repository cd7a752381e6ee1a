/*
 * Translates palette colours between their text form and PaletteColor, and builds the menu rows
 * and the shown colour from the current value and scheme. Text set from QML is parsed once into
 * value_, and reading the value back writes it out afresh, so callers see the normal spelling. The
 * scheme is looked up on each read, and every setter announces its change through the one
 * changed() signal, which makes bindings read all of the properties again.
 */
#include "QuillfenApp/TerminalPane/PaletteColorModel.hpp"

namespace quillfen::terminalpane {

namespace {

QColor qcolor(const RGB& rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

RGB rgbOf(const QColor& colour) {
    const QColor c = colour.toRgb();
    return color::toRGB(color::RGBA{c.redF(), c.greenF(), c.blueF(), 1});
}

} // namespace

QString paletteText(const PaletteColor& colour) {
    if (const auto* ansi = std::get_if<PaletteColor::Ansi>(&colour.value)) {
        return QStringLiteral("ansi:%1").arg(ansi->index);
    }
    if (const auto* rgb = std::get_if<RGB>(&colour.value)) {
        return QString::fromStdString(rgb->hex());
    }
    return QStringLiteral("standard");
}

PaletteColor paletteFromText(const QString& text) {
    if (text.startsWith(QLatin1String("ansi:"))) {
        bool ok = false;
        const int index = text.mid(5).toInt(&ok);
        // An index outside 0 to 255, or one that is no number, falls back to standard: "ansi:12"
        // gives index 12, while "ansi:256" and "ansi:x" give standard.
        if (ok && index >= 0 && index <= 255) {
            return PaletteColor::ansi(index);
        }
        return PaletteColor::standard();
    }
    if (const auto rgb = RGB::fromHex(text.toStdString())) {
        return PaletteColor::custom(*rgb);
    }
    return PaletteColor::standard();
}

QString paletteText(const std::optional<prompt::ThemeColor>& colour) {
    return paletteText(PaletteColor::fromThemeColor(colour));
}

std::optional<prompt::ThemeColor> themeColorFromText(const QString& text) { return paletteFromText(text).themeColor(); }

PaletteColorModel::PaletteColorModel(QObject* parent) : QObject(parent) {
    scheme_.foreground = {0, 0, 0};
}

void PaletteColorModel::setValue(const QString& value) {
    const PaletteColor next = paletteFromText(value);
    // The second test catches text that means the same colour but is spelled otherwise. With
    // standard held, setting "ansi:300" parses to standard too, yet changed() is still emitted so
    // that a binding reads back "standard".
    if (next == value_ && value == paletteText(value_)) {
        return;
    }
    value_ = next;
    emit changed();
}

void PaletteColorModel::setStandardTitle(const QString& title) {
    if (title == standardTitle_) {
        return;
    }
    standardTitle_ = title;
    emit changed();
}

void PaletteColorModel::setLook(LookController* look) {
    if (look == look_) {
        return;
    }
    // Drops the former look's connection first, or its changes would go on redrawing this model.
    QObject::disconnect(lookChanged_);
    look_ = look;
    if (look) {
        // A new scheme redraws the dots at once.
        lookChanged_ = connect(look, &LookController::changed, this, &PaletteColorModel::changed);
    }
    emit changed();
}

void PaletteColorModel::setScheme(const QVariantMap& scheme) {
    schemeMap_ = scheme;
    scheme_.foreground = rgbOf(scheme.value(QStringLiteral("foreground")).value<QColor>());
    // Emptied first, as the loop appends: without this a second scheme's colours would land behind
    // the first one's and the old indexes would still win.
    scheme_.ansi.clear();
    for (const QVariant& colour : scheme.value(QStringLiteral("ansi")).toList()) {
        scheme_.ansi.push_back(rgbOf(colour.value<QColor>()));
    }
    emit changed();
}

// look_ is a QPointer, so it turns null when the look is destroyed and the scheme set from QML
// takes over.
colors::ColorScheme PaletteColorModel::shownScheme() const { return look_ ? look_->model().colors() : scheme_; }

QVariantList PaletteColorModel::choices() const {
    // An empty title is passed as no title, which is how the standard choice is left out.
    const auto standard = standardTitle_.isEmpty() ? std::nullopt : std::optional(standardTitle_.toStdString());
    QVariantList list;
    for (const PaletteChoice& row : paletteChoices(value_, standard, shownScheme())) {
        QVariantMap map{{QStringLiteral("value"), paletteText(row.value)},
                        {QStringLiteral("title"), QString::fromStdString(row.title)}};
        // A row carries either a symbol or a dot; the view can tell them apart by which key is
        // present.
        if (row.eyedropper) {
            map[QStringLiteral("symbol")] = QStringLiteral("eyedropper");
        } else {
            map[QStringLiteral("dot")] = qcolor(row.dot);
        }
        if (!row.section.empty()) {
            map[QStringLiteral("section")] = QString::fromStdString(row.section);
        }
        list.push_back(map);
    }
    return list;
}

QColor PaletteColorModel::shownColor() const { return qcolor(value_.rgb(shownScheme())); }

QString PaletteColorModel::fromWell(const QColor& colour) const {
    const QColor c = colour.toRgb();
    return paletteText(paletteColorFromWell(color::RGBA{c.redF(), c.greenF(), c.blueF(), c.alphaF()}));
}

} // namespace quillfen::terminalpane
