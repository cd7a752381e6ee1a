/*
 * Turns the colour menus' plain C++ results into Qt maps, lists and strings for QML, and passes
 * edits from QML back to them. It keeps no colour state: each getter builds a short-lived menu or
 * row list over the look's model. The setters emit nothing themselves; the views refresh when the
 * look controller reports a change, which is forwarded as the one signal all the properties share.
 * Without a look the getters return empty or false values and the setters do nothing.
 */
#include "QuillfenApp/TerminalPane/ColorMenusModel.hpp"

#include "QuillfenApp/TerminalLookModel/ColorMenus.hpp"
#include "QuillfenApp/TerminalPane/PaletteColorModel.hpp"
#include "QuillfenApp/TerminalPane/QtColors.hpp"

namespace quillfen::terminalpane {

namespace menus = terminallook;

namespace {

// A missing caption is sent as an empty string, so the view always finds the same five keys.
QVariantMap headerMap(const terminallook::MenuHeader& header) {
    return {{QStringLiteral("title"), QString::fromStdString(header.title)},
            {QStringLiteral("subtitle"), QString::fromStdString(header.subtitle)},
            {QStringLiteral("caption"), QString::fromStdString(header.switchCaption.value_or(""))},
            {QStringLiteral("switchTitle"), QString::fromStdString(header.switchTitle)},
            {QStringLiteral("disabled"), header.disabled}};
}

QString noteText(const std::optional<std::string>& note) { return QString::fromStdString(note.value_or("")); }

// Together with syntaxOf this maps both ways between an optional syntax colour and a palette
// colour, with "no entry" matching the palette's standard value.
PaletteColor paletteOf(const std::optional<colors::SyntaxColor>& colour) {
    if (!colour) {
        return PaletteColor::standard();
    }
    if (const auto* ansi = std::get_if<colors::SyntaxColor::Ansi>(&colour->value)) {
        return PaletteColor::ansi(ansi->index);
    }
    // std::get throws if the variant holds another type, so a further kind of syntax colour would
    // need its own branch before this line.
    return PaletteColor::custom(std::get<RGB>(colour->value));
}

std::optional<colors::SyntaxColor> syntaxOf(const PaletteColor& colour) {
    if (const auto* ansi = std::get_if<PaletteColor::Ansi>(&colour.value)) {
        return colors::SyntaxColor::ansi(ansi->index);
    }
    if (const auto* rgb = std::get_if<RGB>(&colour.value)) {
        return colors::SyntaxColor::rgb(*rgb);
    }
    return std::nullopt;
}

// The cast does not check its value, so the range is tested first. It relies on the order of the
// Well values matching the columns of windowWells(): 0 is the background and 2 the cursor. A fifth
// well would need a higher bound here.
std::optional<menus::Well> wellAt(int column) {
    if (column < 0 || column > 3) {
        return std::nullopt;
    }
    return static_cast<menus::Well>(column);
}

} // namespace

ColorMenusModel::ColorMenusModel(QObject* parent) : QObject(parent) {}

void ColorMenusModel::setLook(LookController* look) {
    if (look == look_) {
        return;
    }
    // The old link is cut before the pointer changes; otherwise the former controller would go on
    // triggering refreshes here.
    disconnect(connection_);
    look_ = look;
    if (look_) {
        connection_ = connect(look_.data(), &LookController::changed, this, &ColorMenusModel::changed);
    }
    // Sent even when the new look is null, so the views drop the values of the old one.
    emit changed();
}

QVariantMap ColorMenusModel::commandHeader() const {
    return look_ ? headerMap(menus::CommandMenu{look_->model()}.header()) : QVariantMap();
}

QVariantMap ColorMenusModel::listsHeader() const {
    return look_ ? headerMap(menus::ListsMenu{look_->model()}.header()) : QVariantMap();
}

QVariantMap ColorMenusModel::windowHeader() const {
    return look_ ? headerMap(menus::WindowMenu{look_->model()}.header()) : QVariantMap();
}

bool ColorMenusModel::colorsInUse() const { return look_ && look_->model().colorsInUse(); }
bool ColorMenusModel::syntaxColors() const { return look_ && look_->model().syntaxColors(); }
bool ColorMenusModel::listColors() const { return look_ && look_->model().listColors(); }

QString ColorMenusModel::commandNote() const {
    return look_ ? noteText(menus::CommandMenu{look_->model()}.note()) : QString();
}

QString ColorMenusModel::listsNote() const {
    return look_ ? noteText(menus::ListsMenu{look_->model()}.note()) : QString();
}

QString ColorMenusModel::windowNote() const {
    return look_ ? noteText(menus::WindowMenu{look_->model()}.note()) : QString();
}

QVariantList ColorMenusModel::wells() const {
    QVariantList list;
    if (!look_) {
        return list;
    }
    // The position in this list is the column number that setWellColor() and clearWell() take
    // back, so the order must be kept.
    for (const auto& column : menus::windowWells(look_->model().colors())) {
        list.append(QVariantMap{{QStringLiteral("name"), QString::fromStdString(column.name)},
                                {QStringLiteral("color"), toQColor(column.shown)},
                                {QStringLiteral("caption"), QString::fromStdString(column.caption)},
                                {QStringLiteral("captionClears"), column.captionClears},
                                {QStringLiteral("clearHelp"), QString::fromStdString(column.clearHelp.value_or(""))}});
    }
    return list;
}

QVariantList ColorMenusModel::syntaxRows() const {
    QVariantList list;
    if (!look_) {
        return list;
    }
    // Here too the position matters: the view hands a row's index back as the role in
    // setSyntaxColor().
    for (const auto& row : menus::syntaxRows(look_->model().colors())) {
        list.append(QVariantMap{{QStringLiteral("title"), QString::fromStdString(row.title)},
                                {QStringLiteral("value"), paletteText(paletteOf(row.shown))},
                                {QStringLiteral("standardTitle"), QString::fromStdString(row.standardTitle.value_or(""))}});
    }
    return list;
}

void ColorMenusModel::setColorsInUse(bool on) {
    if (look_) {
        menus::WindowMenu{look_->model()}.use().set(on);
    }
}

void ColorMenusModel::setSyntaxColors(bool on) {
    if (look_) {
        menus::CommandMenu{look_->model()}.colorIt().set(on);
    }
}

void ColorMenusModel::setListColors(bool on) {
    if (look_) {
        menus::ListsMenu{look_->model()}.colorThem().set(on);
    }
}

void ColorMenusModel::setWellColor(int column, const QColor& colour) {
    if (const auto well = wellAt(column); well && look_) {
        menus::setWellColor(look_->model(), *well, fromQColor(colour));
    }
}

void ColorMenusModel::clearWell(int column) {
    if (const auto well = wellAt(column); well && look_) {
        menus::clearWell(look_->model(), *well);
    }
}

void ColorMenusModel::setSyntaxColor(int role, const QString& value) {
    const auto& roles = colors::syntaxrole::allCases();
    // Negative roles are refused before the cast to an unsigned index, which would turn -1 into a
    // huge number.
    if (role < 0 || role >= static_cast<int>(roles.size()) || !look_) {
        return;
    }
    // The text is parsed to a palette colour and then to an optional syntax colour: "ansi:2"
    // stores ANSI colour 2, while "standard" becomes no value and erases the entry.
    menus::setSyntaxColor(look_->model(), roles[static_cast<std::size_t>(role)], syntaxOf(paletteFromText(value)));
}

} // namespace quillfen::terminalpane
