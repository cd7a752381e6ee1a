/*
 * Feeds the colour gallery and the ANSI colour editor from a shared look and writes picks and
 * edits back to it. Scheme tiles are built afresh for each gallery() call from the search text,
 * the filter and the width. Hovering only sets a preview kept here, with its own signal, while
 * pick() and setAnsi() change the look itself. The look's change signal is passed on as changed().
 */
#include "QuillfenApp/TerminalPane/ColorsController.hpp"

#include <algorithm>
#include <cmath>

#include "QuillfenApp/TerminalLookModel/TerminalColors.hpp"
#include "QuillfenApp/TerminalPaneModel/ColorsGallery.hpp"

namespace quillfen::terminalpane {

namespace {

QColor qcolor(const color::RGBA& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

// An item without a preset holds colours changed by hand; its preset is sent as an empty string
// and it is the only kind of tile with a help text.
QVariantMap tile(const SchemeItem& item) {
    const auto colours = terminallook::TerminalColors::make(item.scheme);
    QVariantList ansi;
    for (const auto& c : colours.ansi) {
        ansi.append(qcolor(c));
    }
    return {{"id", QString::fromStdString(item.id)},
            {"title", QString::fromStdString(item.title)},
            {"symbol", QString::fromStdString(item.symbol.value_or(""))},
            {"spokenTitle", QString::fromStdString(item.spokenTitle)},
            {"isSelected", item.isSelected},
            {"preset", QString::fromStdString(item.preset.value_or(""))},
            {"help", item.preset ? QString() : QStringLiteral("Changed by hand: pick a scheme to start over from it")},
            {"background", qcolor(colours.background)},
            {"foreground", qcolor(colours.foreground)},
            {"ansi", ansi}};
}

// Clamping comes first so that the rounded value fits a byte: 1.2 gives 255 instead of wrapping,
// and 0.5 gives 127.5, rounded to 128.
std::uint8_t byte(double component) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(component, 0.0, 1.0) * 255));
}

} // namespace

// Opening or closing a menu alters no colours, so that field is left out and does not make the
// views rebuild the gallery.
ColorsController::ColorsController(look::TerminalLook& look, QObject* parent) : QObject(parent), look_(look) {
    connection_ = look_.changed.connect([this](look::TerminalLook::Field field) {
        if (field != look::TerminalLook::Field::open) {
            emit changed();
        }
    });
}

// The connected lambda holds this object's address, so it has to be removed before the object
// goes. The look is held by reference and must outlive the controller.
ColorsController::~ColorsController() { look_.changed.disconnect(connection_); }

QString ColorsController::colorError() const { return QString::fromStdString(look_.colorError().value_or("")); }

QString ColorsController::searchPrompt() const {
    return QString::fromStdString(ColorsTabText::searchPrompt(look_.presets().size()));
}

QVariantList ColorsController::ansi() const {
    QVariantList out;
    for (const auto& c : terminallook::TerminalColors::make(look_.colors()).ansi) {
        out.append(qcolor(c));
    }
    return out;
}

QStringList ColorsController::ansiLabels() const {
    QStringList out;
    for (int i = 0; i < 16; ++i) {
        out.append(QString::fromStdString(ColorsTabText::ansiLabel(i)));
    }
    return out;
}

QVariantMap ColorsController::gallery(const QString& query, const QString& filter, double width, bool foldOpen) const {
    const std::string needle = query.toStdString();
    // A filter name that is not recognised falls back to showing all schemes.
    const SchemeFilter chosen = schemeFilterFromRaw(filter.toStdString()).value_or(SchemeFilter::all);
    const auto items = galleryItems(look_.colors(), look_.presets(), needle, chosen);
    const int columns = galleryColumns(width);
    const bool canFold = galleryCanFold(needle, chosen, items.size(), columns);
    // A gallery that cannot fold is shown whole, whatever foldOpen says.
    const bool folded = canFold && !foldOpen;
    QVariantList rows;
    for (std::size_t row : shownRows(items, columns, folded)) {
        QVariantList cells;
        for (int column = 0; column < columns; ++column) {
            // Tiles run row by row: with 3 columns, row 1 and column 2 give index 5. Past the last
            // item an empty map fills the cell, so each row has the same number of cells.
            const std::size_t index = row * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
            cells.append(index < items.size() ? tile(items[index]) : QVariantMap());
        }
        rows.append(QVariant(cells));
    }
    // Only items from the presets count as a match. If the hand-changed colours are the sole item
    // left, the "no match" text still appears although count is 1.
    const bool libraryMatch = std::any_of(items.begin(), items.end(), [](const SchemeItem& i) { return i.preset; });
    return {{"columns", columns},
            {"canFold", canFold},
            {"folded", folded},
            {"foldText", QString::fromStdString(ColorsTabText::foldButton(folded, items.size()))},
            {"noMatch", libraryMatch ? QString() : QString::fromStdString(ColorsTabText::noMatch(needle))},
            {"count", static_cast<int>(items.size())},
            {"rows", rows}};
}

// Gallery ids carry a "preset:" prefix that the look's own ids lack, so it is added for the
// comparison. An id without it finds nothing and returns null.
const colors::ColorScheme* ColorsController::preset(const QString& id) const {
    const std::string wanted = id.toStdString();
    for (const auto& [presetID, scheme] : look_.presets()) {
        if ("preset:" + presetID == wanted) {
            return &scheme;
        }
    }
    return nullptr;
}

void ColorsController::setPreview(std::optional<colors::ColorScheme> scheme, std::string id) {
    // Repeated hover events for the same tile stop here and do not signal the views again.
    if (previewed_ == scheme && previewedId_ == id) {
        return;
    }
    previewed_ = std::move(scheme);
    previewedId_ = std::move(id);
    emit previewChanged();
}

void ColorsController::hover(const QString& id, bool entered) {
    const auto* scheme = preset(id);
    if (!scheme) {
        return;
    }
    if (entered) {
        setPreview(*scheme, id.toStdString());
    } else if (previewed_ == *scheme) {
        // Only while this tile still holds the preview: another may have taken over.
        setPreview(std::nullopt, {});
    }
}

void ColorsController::clearPreview() { setPreview(std::nullopt, {}); }

void ColorsController::pick(const QString& id) {
    const auto* scheme = preset(id);
    if (!scheme) {
        return;
    }
    // The preview is dropped first, so it cannot stay over the scheme that is about to be applied.
    clearPreview();
    // Cuts the 7 characters of the prefix, so "preset:abc" reaches the look as "abc".
    look_.usePreset(id.mid(static_cast<qsizetype>(std::string_view("preset:").size())).toStdString());
    // Picking a scheme also turns the colours on, as it would otherwise not show in the terminals.
    if (!look_.colorsInUse()) {
        look_.setColorsInUse(true);
    }
}

void ColorsController::setAnsi(int index, const QColor& color) {
    if (index < 0 || index >= 16) {
        return;
    }
    const QColor srgb = color.toRgb();
    const color::RGB rgb{byte(srgb.redF()), byte(srgb.greenF()), byte(srgb.blueF())};
    look_.editColors([&](colors::ColorScheme& scheme) {
        // The bound of 16 above does not depend on the scheme, so its own size is checked too; a
        // shorter list is left alone, not extended.
        if (static_cast<std::size_t>(index) < scheme.ansi.size()) {
            scheme.ansi[static_cast<std::size_t>(index)] = rgb;
        }
    });
}

} // namespace quillfen::terminalpane
