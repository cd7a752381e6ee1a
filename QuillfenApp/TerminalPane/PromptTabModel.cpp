/*
 * Turns the shared terminal look and the chosen font into plain Qt values that QML can bind to.
 * Each getter builds its result afresh from model() and gives an empty or default value while no
 * look is set, so nothing here is cached. Edits go the other way, through prompttab::choose or a
 * PromptDesignCard built for that one call on the same model. The edit methods emit nothing
 * themselves: views read again when a controller's signal is forwarded to `changed`, the one
 * notification all the non-constant properties share.
 */
#include "QuillfenApp/TerminalPane/PromptTabModel.hpp"

#include "QuillfenApp/TerminalLookModel/PromptDesignCard.hpp"
#include "QuillfenApp/TerminalLookModel/PromptTab.hpp"
#include "QuillfenApp/TerminalPaneModel/NerdFont.hpp"

namespace quillfen::terminalpane {

namespace prompttab = terminallook::prompttab;
using terminallook::PromptDesignCard;
using prompt::PromptDesign;

namespace {

QColor qcolor(const color::RGBA& c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha); }
// Passes the length along because a string_view need not end in a zero byte. The bytes are copied,
// so the result may outlive the text it was made from.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A run without paper gets a transparent colour instead of a missing key, so QML finds a valid
// colour in each map.
QVariantList runs(const std::vector<prompttab::SwatchRun>& list) {
    QVariantList out;
    for (const auto& run : list) {
        out.push_back(QVariantMap{{"text", qtext(run.text)},
                                  {"ink", qcolor(run.ink)},
                                  {"paper", run.paper ? qcolor(*run.paper) : QColor(Qt::transparent)},
                                  {"bold", run.bold}});
    }
    return out;
}

// The strings are what QML compares against. The last kind leaves the switch by `break`, so the
// final return also covers a value outside the enumerators, and with no `default` a compiler can
// still warn about a kind added later.
const char* tileKind(prompttab::Tile::Kind kind) {
    switch (kind) {
    case prompttab::Tile::Kind::yours: return "yours";
    case prompttab::Tile::Kind::theme: return "theme";
    case prompttab::Tile::Kind::shellsOwn: break;
    }
    return "shellsOwn";
}

} // namespace

// The old connection is cut before the new one is made; otherwise the previous look would go on
// triggering `changed` here. The signal is also emitted for a null look, since the values then
// fall back to their defaults and the views must read them again.
void LookBound::setLook(LookController* look) {
    if (look == look_) {
        return;
    }
    QObject::disconnect(connection_);
    look_ = look;
    if (look) {
        connection_ = connect(look, &LookController::changed, this, &LookBound::changed);
    }
    emit changed();
}

PromptTabModel::PromptTabModel(QObject* parent) : LookBound(parent) {}

// Same pattern as setLook, with a connection of its own, so that changing the fonts leaves the
// look's connection alone. A font change is forwarded to the inherited `changed`, which makes the
// tiles be drawn again too.
void PromptTabModel::setFonts(FontsController* fonts) {
    if (fonts == fonts_) {
        return;
    }
    QObject::disconnect(fontsConnection_);
    fonts_ = fonts;
    if (fonts) {
        fontsConnection_ = connect(fonts, &FontsController::modelChanged, this, &LookBound::changed);
    }
    emit changed();
}

std::optional<std::string> PromptTabModel::family() const {
    std::optional<std::string> chosen;
    if (fonts_ && !fonts_->chosenFont().isEmpty()) {
        chosen = fonts_->chosenFont().toStdString();
    }
    // A chosen font wins: with one set, the second argument is nullopt and the search for an
    // installed Nerd Font does not run at all. An empty chosenFont() counts as no choice.
    return prompttab::swatchFamily(chosen, chosen ? std::nullopt : installedNerdFontFamily());
}

QVariantList PromptTabModel::tiles() const {
    QVariantList out;
    if (!model()) {
        return out;
    }
    // Colours and font family are worked out once, before the loop, because they are the same for
    // all tiles.
    const auto colours = terminallook::TerminalColors::make(model()->colors());
    const bool hasFamily = family().has_value();
    for (const auto& tile : prompttab::tiles(*model())) {
        QVariantList lines;
        const auto swatch = prompttab::swatchLines(tile.swatchTheme, colours, hasFamily);
        for (std::size_t i = 0; i < swatch.size(); ++i) {
            // `last` marks the bottom line of the swatch: with two lines, i = 0 gives 1 == 2,
            // false, and i = 1 gives 2 == 2, true.
            lines.push_back(QVariantMap{
                {"left", runs(swatch[i].left)}, {"right", runs(swatch[i].right)}, {"last", i + 1 == swatch.size()}});
        }
        out.push_back(QVariantMap{{"kind", tileKind(tile.kind)},
                                  {"title", qtext(tile.title)},
                                  {"symbol", qtext(tile.symbol.value_or(""))},
                                  {"spokenTitle", qtext(tile.spokenTitle)},
                                  {"isSelected", tile.isSelected},
                                  {"help", qtext(tile.help)},
                                  {"lines", lines}});
    }
    return out;
}

QString PromptTabModel::swatchFamily() const { return qtext(family().value_or("")); }

QColor PromptTabModel::swatchBackground() const {
    return model() ? qcolor(terminallook::TerminalColors::make(model()->colors()).background) : QColor(Qt::black);
}

QColor PromptTabModel::swatchForeground() const {
    return model() ? qcolor(terminallook::TerminalColors::make(model()->colors()).foreground) : QColor(Qt::white);
}

QString PromptTabModel::otherThemeNote() const {
    return model() ? qtext(prompttab::otherThemeNote(*model()).value_or("")) : QString();
}

QString PromptTabModel::promptError() const { return model() ? qtext(model()->promptError().value_or("")) : QString(); }
bool PromptTabModel::promptInUse() const { return model() && model()->promptInUse(); }
bool PromptTabModel::showsDesignCard() const { return model() && prompttab::showsDesignCard(*model()); }

// The index is a position in tiles(), which lists prompttab::tiles() in order and leaves none out;
// keep it so, or a click would choose another prompt. The list is built again here, so an index
// from an outdated view is checked against the present tiles and ignored when out of range.
void PromptTabModel::chooseTile(int index) {
    if (!model()) {
        return;
    }
    const auto all = prompttab::tiles(*model());
    if (index >= 0 && index < static_cast<int>(all.size())) {
        prompttab::choose(*model(), all[static_cast<std::size_t>(index)]);
    }
}

QString PromptTabModel::cardSubtitle() const {
    return model() ? qtext(PromptDesignCard(*model()).subtitle()) : QString();
}

QString PromptTabModel::lookSubtitle() const {
    return model() ? qtext(PromptDesignCard(*model()).lookSubtitle().value_or("")) : QString();
}

bool PromptTabModel::showsEdgeMenu() const { return model() && PromptDesignCard(*model()).showsEdgeMenu(); }
int PromptTabModel::lines() const { return model() ? model()->design().lines : 1; }
bool PromptTabModel::blankLineBefore() const { return model() && model()->design().blankLineBefore; }

QString PromptTabModel::designLook() const {
    return qtext(PromptDesign::rawValue(model() ? model()->design().look : PromptDesign::Look::text));
}

QString PromptTabModel::edge() const {
    return qtext(PromptDesign::rawValue(model() ? model()->design().edge : PromptDesign::Edge::flat));
}

// Needs no look, which is why the property can be CONSTANT; the values are the same raw names that
// setEdge() accepts.
QVariantList PromptTabModel::edgeChoices() const {
    QVariantList out;
    for (const auto& choice : PromptDesignCard::edgeChoices()) {
        out.push_back(QVariantMap{{"value", qtext(PromptDesign::rawValue(choice.value))}, {"title", qtext(choice.title)}});
    }
    return out;
}

QVariantList PromptTabModel::lookChoices() const {
    QVariantList out;
    for (const auto& choice : PromptDesignCard::lookChoices()) {
        out.push_back(QVariantMap{{"value", qtext(PromptDesign::rawValue(choice.value))}, {"title", qtext(choice.title)}});
    }
    return out;
}

QVariantList PromptTabModel::rows() const {
    QVariantList out;
    if (!model()) {
        return out;
    }
    for (const auto& row : PromptDesignCard(*model()).rows()) {
        QVariantList chips;
        for (const auto& chip : row.chips) {
            chips.push_back(QVariantMap{{"title", qtext(chip.title)},
                                        {"color", qcolor(chip.color)},
                                        {"isOn", chip.isOn},
                                        {"target", mapFromTarget(chip.target)}});
        }
        // A row without a place stays in the list and is only flagged, so parts that are not shown
        // still have their chips.
        out.push_back(QVariantMap{{"label", qtext(row.label)},
                                  {"notShown", !row.place.has_value()},
                                  {"nothingHere", row.nothingHere},
                                  {"chips", chips}});
    }
    return out;
}

void PromptTabModel::setLines(int lines) {
    if (model()) {
        PromptDesignCard(*model()).setLines(lines);
    }
}

void PromptTabModel::setBlankLineBefore(bool on) {
    if (model()) {
        PromptDesignCard(*model()).setBlankLineBefore(on);
    }
}

void PromptTabModel::setDesignLook(const QString& raw) {
    // The name is parsed first: an unknown one gives no value and the design stays as it was. The
    // same holds for setEdge().
    if (const auto look = PromptDesign::lookNamed(raw.toStdString()); look && model()) {
        PromptDesignCard(*model()).setLook(*look);
    }
}

void PromptTabModel::setEdge(const QString& raw) {
    if (const auto edge = PromptDesign::edgeNamed(raw.toStdString()); edge && model()) {
        PromptDesignCard(*model()).setEdge(*edge);
    }
}

void PromptTabModel::addText() {
    if (model()) {
        PromptDesignCard(*model()).addText();
    }
}

} // namespace quillfen::terminalpane
