/*
 * Connects the popup's settings section to the stored popup style: getters turn the style into
 * plain maps and lists for QML, and invokable calls turn QML's values into edits. Edits go through
 * edit() to the borrowed PopupSettings, whose change signal comes back to styleDidChange(), which
 * redraws the preview and notifies the views. A hovered preset alters only what the preview and
 * the mock terminal draw, while the other getters keep reading the stored style. Menu and icon
 * kind names from QML are parsed first, and an unknown one changes nothing.
 */
#include "QuillfenApp/PopupPane/PopupPaneController.hpp"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "QuillfenApp/Kit/KitPalette.hpp"
#include "QuillfenApp/PopupPaneModel/FontFamilies.hpp"
#include "QuillfenApp/PopupPaneModel/IconChoices.hpp"
#include "QuillfenApp/PopupPaneModel/MockTerminal.hpp"
#include "QuillfenUI/IconImportError.hpp"
#include "QuillfenUI/KindIconLook.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "QuillfenUI/Qt/IconStore.hpp"
#include "QuillfenUI/Qt/PopupItems.hpp"
#include "QuillfenUI/Qt/PopupPalette.hpp"
#include "QuillfenUI/Qt/PopupViewState.hpp"
#include "QuillfenUI/RGBAJson.hpp"
#include "platform/Desktop/Log.hpp"
#include "platform/Overloaded.hpp"

namespace quillfen::popuppane {

namespace {

using popuppane::Menu;
using popuppane::PopupPart;
using popuppane::Target;

// The length is passed along because a string_view need not end in a zero byte.
QString qstr(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Converts to RGB first, so a colour held as HSV or in another form still yields red, green and
// blue channels.
color::RGBA rgba(const QColor& color) {
    const QColor srgb = color.toRgb();
    return {srgb.redF(), srgb.greenF(), srgb.blueF(), srgb.alphaF()};
}

std::optional<ui::IconKind> kindOf(const QString& raw) { return ui::iconKindFrom(raw.toStdString()); }

// A missing or unknown kind gives no part at all, while an unknown iconKind keeps the struct's
// default and a missing row reads as 0.
std::optional<PopupPart> partFrom(const QVariant& value) {
    const QVariantMap map = value.toMap();
    auto kind = popuppane::partKindFrom(map.value(QStringLiteral("kind")).toString().toStdString());
    if (!kind) {
        return std::nullopt;
    }
    PopupPart part{.kind = *kind};
    if (auto iconKind = kindOf(map.value(QStringLiteral("iconKind")).toString())) {
        part.iconKind = *iconKind;
    }
    part.row = map.value(QStringLiteral("row")).toLongLong();
    return part;
}

std::optional<Menu> menuFrom(const QString& raw) { return popuppane::menuFrom(raw.toStdString()); }

// An unknown menu gives no target. An undefined or null part gives a target with the menu alone,
// which is how a caller that has no part to point at names its menu.
std::optional<Target> targetFrom(const QString& menu, const QVariant& part) {
    auto parsed = menuFrom(menu);
    if (!parsed) {
        return std::nullopt;
    }
    Target target{*parsed, std::nullopt};
    if (part.isValid() && !part.isNull()) {
        target.part = partFrom(part);
    }
    return target;
}

QVariantMap partMap(const PopupPart& part) {
    // Indexed by the enum's number, so the order must follow the declaration of the kinds and a
    // new kind needs its name added here. The spelling has to match what partKindFrom() accepts
    // for partFrom() to read such a map back.
    static const char* names[] = {"icon", "name", "description", "background", "selection", "details", "footer"};
    return {{"kind", QString::fromLatin1(names[static_cast<int>(part.kind)])},
            {"iconKind", qstr(ui::rawValue(part.iconKind))},
            {"row", QVariant::fromValue(static_cast<qint64>(part.row))}};
}

} // namespace

// Borrows popup, which must outlive the controller, and icons, which may be null. lastIcons_
// starts as the stored icons, so the first style change prunes nothing unless it touched an icon.
// The closing refreshPreview() gives the preview its first style, as no signal has fired by then.
PopupPaneController::PopupPaneController(ui::PopupSettings& popup, ui::IconStore* icons,
                                         std::vector<completion::Suggestion> suggestions, QObject* parent)
    : QObject(parent), popup_(popup), icons_(icons), suggestions_(std::move(suggestions)),
      menus_(std::make_unique<popuppane::PopupMenus>(popup)), preview_(std::make_unique<ui::PopupViewState>()),
      lastIcons_(popup.style().icons) {
    preview_->setIconStore(icons_);
    // With fewer than two suggestions -1 is passed in place of an id.
    preview_->setSuggestions(suggestions_);
    // The second row is the selected one.
    preview_->setSelected(suggestions_.size() > 1 ? suggestions_[1].id : -1);
    // The row count sent with the drag is the number that can be drawn, not just the limit: a
    // limit of 8 with 5 suggestions gives 5. The limit comes from the shown style, so a hovered
    // preset is taken into account.
    preview_->setOnResize([this](const ui::ResizePhase& phase) {
        const auto shown = shownStyle();
        const int rows = std::min<int>(shown.maxVisibleRows, static_cast<int>(suggestions_.size()));
        popup_.resize(phase, rows);
    });
    styleConnection_ = popup_.styleChanged.connect([this] { styleDidChange(); });
    menus_->openChanged.connect([this] { emit menusChanged(); });
    menus_->hoveringChanged.connect([this] { emit menusChanged(); });
    // Hovering a preset stores nothing, so styleChanged is not emitted here and the lists bound to
    // it are not rebuilt.
    presetPreview_.changed.connect([this] {
        refreshPreview();
        emit previewChanged();
    });
    refreshPreview();
}

// The settings are borrowed and can outlive this object, so their signal must drop the lambda that
// captured this. The other signals connected in the constructor belong to members and go away with
// them.
PopupPaneController::~PopupPaneController() { popup_.styleChanged.disconnect(styleConnection_); }

// The icon maps are compared so that other edits, such as a new font size, skip the pruning. The
// preview is refreshed before the signal goes out, so views reacting to it find the preview up to
// date.
void PopupPaneController::styleDidChange() {
    // Copies no kind uses any more go, once the icons changed (not when first shown).
    if (popup_.style().icons != lastIcons_) {
        lastIcons_ = popup_.style().icons;
        if (icons_) {
            ui::pruneUnusedIcons(popup_, *icons_);
        }
    }
    refreshPreview();
    emit styleChanged();
}

// The stored style as the hovered preset would make it, or as it stands when none is hovered. It
// returns a copy, so callers may change it freely.
ui::PopupStyle PopupPaneController::shownStyle() const { return presetPreview_.shown(popup_.style()); }

// Settles the theme to plain dark or light before the preview gets it, using the desktop's dark
// flag. Only the copy is changed; the stored theme keeps the user's choice.
void PopupPaneController::refreshPreview() {
    auto shown = shownStyle();
    const bool dark = ui::drawsDark(shown.theme, macOSDark_);
    shown.theme = dark ? ui::PopupStyle::Theme::dark : ui::PopupStyle::Theme::light;
    preview_->setSystemPrefersDark(macOSDark_);
    preview_->setStyle(std::move(shown));
}

// The stored style stays the same, yet styleChanged is emitted because style(), chips(), presets()
// and iconRows() resolve their colours against this flag.
void PopupPaneController::setMacOSDark(bool dark) {
    if (dark == macOSDark_) {
        return;
    }
    macOSDark_ = dark;
    refreshPreview();
    emit darkChanged();
    emit styleChanged();
    // The mock terminal depends on the desktop's flag only while no terminal colours are set, so
    // with colours present its views need no update.
    if (!terminalColors_) {
        emit terminalChanged();
    }
}

// Equal colours return early, so setting the same look repeatedly causes no repaint.
void PopupPaneController::setTerminalColors(std::optional<terminallook::TerminalColors> colors) {
    if (colors == terminalColors_) {
        return;
    }
    terminalColors_ = std::move(colors);
    emit terminalChanged();
}

QVariantMap PopupPaneController::terminal() const {
    const auto colors = popuppane::mock::colors(terminalColors_, macOSDark_);
    // Named colours in the terminal's own light or dark form.
    const auto palette = ui::PopupPalette::current(colors.dark);
    // HexArgb puts the alpha first, so opaque red becomes #ffff0000. QML reads colour strings in
    // that same order.
    auto hex = [&](const ui::ColorChoice& choice) { return palette.color(choice).name(QColor::HexArgb); };
    return {{"dark", colors.dark},          {"background", hex(colors.background)}, {"folder", hex(colors.folder)},
            {"arrow", hex(colors.arrow)},   {"typed", hex(colors.typed)},           {"cursor", hex(colors.cursor)}};
}

void PopupPaneController::edit(const std::function<void(ui::PopupStyle&)>& change) { popup_.editStyle(change); }

// The JSON's field names become the map's keys, and these are the names set() and setColor() take.
// The keys added afterwards are for drawing only.
QVariantMap PopupPaneController::style() const {
    const auto json = popup_.style().toJson();
    QVariantMap map = QJsonDocument::fromJson(QByteArray::fromStdString(json.dump())).toVariant().toMap();
    // Colours as the views draw them, with the desktop's fallbacks resolved.
    const auto palette = ui::PopupPalette::current(macOSDark_);
    const auto& s = popup_.style();
    map["textQColor"] = palette.color(s.resolvedTextColor());
    map["matchQColor"] = palette.color(s.resolvedMatchColor());
    map["descriptionQColor"] = palette.color(s.resolvedDescriptionColor());
    map["selectionQColor"] = palette.color(s.resolvedSelectionColor());
    map["backgroundQColor"] = kit::toColor(s.backgroundColor);
    map["gradientQColor"] = kit::toColor(s.gradientColor);
    // Present whether or not a family is chosen; an empty QVariant stands for the system's font,
    // and passing that back to set() clears the field.
    map["fontFamilyOrNull"] = s.fontFamily ? QVariant(qstr(*s.fontFamily)) : QVariant();
    return map;
}

// The views repeat chipCount() items, which the header fixes at 6, so a change in the number of
// entries partChips() returns must be made there too. A chip without a colour gets a transparent
// one.
QVariantList PopupPaneController::chips() const {
    const auto palette = ui::PopupPalette::current(macOSDark_);
    QVariantList out;
    for (const auto& chip : popuppane::partChips(popup_.style())) {
        out.append(QVariantMap{{"title", qstr(chip.title)},
                               {"menu", qstr(popuppane::rawValue(chip.menu))},
                               {"color", chip.color ? palette.color(*chip.color) : QColor(Qt::transparent)},
                               {"isOn", chip.isOn}});
    }
    return out;
}

// The selected mark compares each preset with the stored style, not the shown one, so it stays put
// while the pointer moves over other presets.
QVariantList PopupPaneController::presets() const {
    const auto palette = ui::PopupPalette::current(macOSDark_);
    QVariantList out;
    for (const auto& preset : ui::PopupPreset::all()) {
        const auto swatch = preset.swatch();
        // A preset without an end colour repeats its background, so a gradient between the two
        // looks plain. With neither, the end is a default RGBA, and hasBackground tells the view
        // that there is no ground to draw.
        out.append(QVariantMap{
            {"name", qstr(preset.name)},
            {"selected", popup_.style().matches(preset)},
            {"hasBackground", swatch.background.has_value()},
            {"background", swatch.background ? kit::toColor(*swatch.background) : QColor(Qt::transparent)},
            {"backgroundEnd", kit::toColor(swatch.backgroundEnd.value_or(swatch.background.value_or(color::RGBA{})))},
            {"text", palette.color(swatch.text)},
            {"match", palette.color(swatch.match)},
            {"description", palette.color(swatch.description)},
        });
    }
    return out;
}

// Works on a copy of the style, so the fixed size and the forced icons never reach the settings.
QVariantList PopupPaneController::iconRows() const {
    const auto palette = ui::PopupPalette::current(macOSDark_);
    // The rows draw each icon at a fixed size, also while the popup's icons are off.
    auto look = popup_.style();
    look.fontSize = 17;
    look.showIcons = true;
    QVariantList out;
    for (auto kind : ui::allIconKinds()) {
        const auto icon = ui::kindIconLook(look, kind, false);
        const auto glyph = look.glyph(kind);
        // The kind's own symbol is the fallback. The visitor replaces it only with something that
        // can be drawn, so an unknown symbol name or an image that can't be loaded still leaves
        // the row with an icon.
        QString glyphKind = QStringLiteral("symbol");
        QString glyphValue = qstr(ui::symbolName(kind));
        std::visit(platform::Overloaded{
                       [&](const ui::KindIcon::Symbol& s) {
                           if (ui::knownSymbol(s.name)) {
                               glyphValue = qstr(s.name);
                           }
                       },
                       [&](const ui::KindIcon::Text& t) {
                           glyphKind = QStringLiteral("text");
                           glyphValue = qstr(t.text);
                       },
                       [&](const ui::KindIcon::Image& i) {
                           if (icons_ && icons_->image(i.fileName)) {
                               glyphKind = QStringLiteral("image");
                               glyphValue = "image://" + ui::iconImageProviderName + "/" + qstr(i.fileName);
                           }
                       },
                   },
                   glyph);
        QColor color = palette.color(look.iconColor(kind));
        QColor badge = color;
        // The badge is the icon's colour with its alpha scaled down: an alpha of 0.5 and a badge
        // opacity of 0.2 would give 0.1. Without a badge the alpha is 0, so the view can draw it
        // regardless.
        badge.setAlphaF(icon.badge ? static_cast<float>(color.alphaF() * icon.badgeOpacity) : 0.0f);
        const QString title = qstr(ui::title(kind));
        // usesImage tells what is stored, glyphKind what can be drawn: for an image that can't be
        // loaded the first is true while the second says symbol. A text size above 0 takes the
        // place of the glyph size.
        out.append(QVariantMap{
            {"kind", qstr(ui::rawValue(kind))},
            {"title", title},
            {"subtitle", qstr(ui::summary(kind))},
            {"hasOverride", look.icons.contains(kind)},
            {"glyphKind", glyphKind},
            {"glyph", glyphValue},
            {"usesImage", std::holds_alternative<ui::KindIcon::Image>(glyph)},
            {"color", color},
            {"badgeColor", badge},
            {"glyphSize", icon.textSize > 0 ? icon.textSize : icon.glyphSize},
            {"imageInset", icon.imageInset},
        });
    }
    return out;
}

QStringList PopupPaneController::commands() const {
    QStringList out;
    for (const auto& name : popup_.style().commandsWithoutPopup) {
        out.append(qstr(name));
    }
    return out;
}

QString PopupPaneController::previewing() const {
    return presetPreview_.preset() ? qstr(*presetPreview_.preset()) : QString();
}

QString PopupPaneController::openMenu() const {
    return menus_->open() ? qstr(popuppane::rawValue(menus_->open()->menu)) : QString();
}

// Empty both when no menu is open and when the open one was not opened at a part; openMenu() tells
// the two apart.
QVariant PopupPaneController::openPart() const {
    if (!menus_->open() || !menus_->open()->part) {
        return {};
    }
    return partMap(*menus_->open()->part);
}

QStringList PopupPaneController::hovering() const {
    QStringList out;
    for (const auto& menu : menus_->hovering()) {
        out.append(qstr(popuppane::rawValue(menu)));
    }
    return out;
}

QObject* PopupPaneController::preview() const { return preview_.get(); }

// The first choice has an empty value, which set() treats as clearing fontFamily, so picking it
// returns to the system's font. Its title is the resolved family, while its font is the generic
// name.
QVariantList PopupPaneController::fontChoices() const {
    QVariantList out;
    // The family fontconfig resolves the system's monospaced font to, as the popup draws it.
    const QString system = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    out.append(QVariantMap{{"value", QVariant()}, {"title", system}, {"aside", QStringLiteral("system")},
                           {"font", QStringLiteral("monospace")}});
    const auto& families = popuppane::fonts::installed();
    for (const auto& name : families.monospaced) {
        out.append(QVariantMap{{"value", qstr(name)}, {"title", qstr(name)}, {"font", qstr(name)},
                               {"section", QStringLiteral("Monospaced")}});
    }
    for (const auto& name : families.other) {
        out.append(QVariantMap{{"value", qstr(name)}, {"title", qstr(name)}, {"font", qstr(name)},
                               {"section", QStringLiteral("Other")}});
    }
    return out;
}

// Joins the patterns into one dialog entry: *.png and *.jpg would give "Images (*.png *.jpg)".
QStringList PopupPaneController::imageFilters() const {
    return {QStringLiteral("Images (") + ui::IconStore::readablePatterns().join(QLatin1Char(' ')) + QLatin1Char(')')};
}

QList<QString> PopupPaneController::emoji() const {
    QList<QString> out;
    for (auto e : popuppane::icons::emoji()) {
        out.append(qstr(e));
    }
    return out;
}

// Edits one field by way of JSON, so a single method serves fields of different types. The whole
// style is written out, one key replaced, and the result parsed again.
void PopupPaneController::set(const QString& field, const QVariant& value) {
    const auto key = field.toStdString();
    edit([&](ui::PopupStyle& style) {
        auto json = style.toJson();
        // An unknown name is ignored. fontFamily is let through because it is optional and its key
        // can be missing while no family is chosen.
        if (!json.contains(key) && key != "fontFamily") {
            return;
        }
        // The order of these tests matters: a bool and a string can also convert to double, so
        // they are tested before the number. Otherwise true would be stored as 1.0. Whole numbers
        // are stored as doubles, and other types leave the style alone.
        if (value.isNull() || !value.isValid()) {
            json.erase(key);
        } else if (value.typeId() == QMetaType::Bool) {
            json[key] = value.toBool();
        } else if (value.typeId() == QMetaType::QString) {
            json[key] = value.toString().toStdString();
        } else if (value.canConvert<double>()) {
            json[key] = value.toDouble();
        } else {
            return;
        }
        // Read back as a stored style is, with its limits.
        if (auto read = ui::PopupStyle::fromJson(json)) {
            // When the JSON can't be read as a style, the old one stays whole rather than half
            // changed.
            style = *read;
        }
    });
}

// Takes the same way through JSON as set(). The key is written even where the current JSON lacks
// it, so a colour that was cleared can be set again.
void PopupPaneController::setColor(const QString& field, const QColor& color) {
    const auto key = field.toStdString();
    edit([&](ui::PopupStyle& style) {
        auto json = style.toJson();
        if (color.isValid()) {
            json[key] = ui::toJson(rgba(color));
        } else {
            json.erase(key);
        }
        if (auto read = ui::PopupStyle::fromJson(json)) {
            style = *read;
        }
    });
}

void PopupPaneController::setTypedRows(double rows) {
    edit([&](ui::PopupStyle& style) { style.maxVisibleRows = popuppane::rowsFromTyped(rows); });
}

// Both calls carry the name, so the events of two neighbouring swatches can be told apart.
void PopupPaneController::hoverPreset(const QString& name, bool entered) {
    if (entered) {
        presetPreview_.enter(name.toStdString());
    } else {
        presetPreview_.leave(name.toStdString());
    }
}

// The hover preview is dropped first, so what is shown next is the stored style with the preset
// applied and not an overlay on top of it. It is dropped for an unknown name too.
void PopupPaneController::applyPreset(const QString& name) {
    presetPreview_.clear();
    if (const auto* preset = popuppane::presetNamed(name.toStdString())) {
        edit([&](ui::PopupStyle& style) { style.apply(*preset); });
    }
}

void PopupPaneController::clearPresetPreview() { presetPreview_.clear(); }

// Parses before editing, so refused text never reaches the settings and triggers no save.
bool PopupPaneController::addCommands(const QString& typed) {
    auto added = popuppane::commands::add(popup_.style().commandsWithoutPopup, typed.toStdString());
    if (!added) {
        return false;
    }
    // The new list is moved into the style, so this change must run only once.
    edit([&](ui::PopupStyle& style) { style.commandsWithoutPopup = std::move(*added); });
    return true;
}

void PopupPaneController::removeCommand(const QString& name) {
    edit([&](ui::PopupStyle& style) {
        style.commandsWithoutPopup = popuppane::commands::remove(style.commandsWithoutPopup, name.toStdString());
    });
}

// Looks at the text alone and not at the commands already listed, which makes it cheap enough to
// ask on each keystroke.
bool PopupPaneController::canAdd(const QString& typed) const { return popuppane::commands::canAdd(typed.toStdString()); }

void PopupPaneController::resetIcon(const QString& kind) {
    if (auto k = kindOf(kind)) {
        edit([&](ui::PopupStyle& style) { popuppane::icons::reset(style, *k); });
    }
}

void PopupPaneController::setIconColor(const QString& kind, const QColor& color) {
    if (auto k = kindOf(kind); k && color.isValid()) {
        edit([&](ui::PopupStyle& style) { popuppane::icons::setColor(style, *k, rgba(color)); });
    }
}

// Only names that can be drawn are stored, so a mistyped symbol leaves the icon as it was.
void PopupPaneController::setIconSymbol(const QString& kind, const QString& name) {
    if (auto k = kindOf(kind); k && ui::isDrawnSymbol(name.toStdString())) {
        edit([&](ui::PopupStyle& style) {
            popuppane::icons::setGlyph(style, *k, ui::KindIcon::Symbol{name.toStdString()});
        });
    }
}

// Text that yields no glyph, like an unknown kind, leaves the present icon in place.
void PopupPaneController::setIconText(const QString& kind, const QString& text) {
    auto k = kindOf(kind);
    auto glyph = ui::KindIcon::typedText(text.toStdString());
    if (k && glyph) {
        edit([&](ui::PopupStyle& style) { popuppane::icons::setGlyph(style, *k, *glyph); });
    }
}

// An unknown kind, a missing icon store and a URL that is not a local file all end in the same
// message, before anything is read.
QString PopupPaneController::importIcon(const QString& kind, const QUrl& file) {
    auto k = kindOf(kind);
    if (!k || !icons_ || !file.isLocalFile()) {
        return QStringLiteral("That file isn't an image Quillfen can open.");
    }
    const QString path = file.toLocalFile();
    try {
        // The image is stored before the style names it. A failed import throws here, so the edit
        // is skipped and the kind keeps its old icon.
        auto name = icons_->importImage(path.toStdString());
        edit([&](ui::PopupStyle& style) { popuppane::icons::setGlyph(style, *k, ui::KindIcon::Image{name}); });
        return {};
    } catch (const ui::IconImportError& error) {
        return QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        // Only failures other than IconImportError are logged; in both cases the text goes back to
        // be shown.
        platform::Log("Quillfen", "settings").error("an icon image couldn't be stored: {}", error.what());
        return QString::fromUtf8(error.what());
    }
}

QStringList PopupPaneController::symbolMatches(const QString& query) const {
    QStringList out;
    for (const auto& name : popuppane::icons::matches(query.toStdString())) {
        out.append(qstr(name));
    }
    return out;
}

// Gives the stored glyph as it is, without the fallback symbol iconRows() uses. text is filled
// only for a text icon, so the text field starts blank for a symbol or an image.
QVariantMap PopupPaneController::pickerStart(const QString& kind) const {
    auto k = kindOf(kind);
    if (!k) {
        return {};
    }
    const auto glyph = popup_.style().glyph(*k);
    const auto mode = popuppane::icons::modeOf(glyph);
    QString text;
    QString value;
    std::visit(platform::Overloaded{
                   [&](const ui::KindIcon::Symbol& s) { value = qstr(s.name); },
                   [&](const ui::KindIcon::Text& t) { text = value = qstr(t.text); },
                   [&](const ui::KindIcon::Image& i) { value = qstr(i.fileName); },
               },
               glyph);
    return {{"mode", qstr(popuppane::icons::rawValue(mode))}, {"text", text}, {"glyph", value}};
}

// Gives the name of the menu a part belongs to, in the form toggle() and close() take, or an empty
// string for an unreadable part.
QString PopupPaneController::menuOf(const QVariant& part) const {
    auto parsed = partFrom(part);
    return parsed ? qstr(popuppane::rawValue(popuppane::menuOf(*parsed))) : QString();
}

void PopupPaneController::toggle(const QString& menu, const QVariant& part) {
    if (auto target = targetFrom(menu, part)) {
        menus_->toggle(*target);
    }
}

void PopupPaneController::close(const QString& menu, const QVariant& part) {
    if (auto target = targetFrom(menu, part)) {
        menus_->close(*target);
    }
}

bool PopupPaneController::isHighlighted(const QString& menu) const {
    auto parsed = menuFrom(menu);
    return parsed && menus_->isHighlighted(*parsed);
}

bool PopupPaneController::isMenuOpen(const QString& menu) const {
    auto parsed = menuFrom(menu);
    return parsed && menus_->isOpen(*parsed);
}

// The target is checked first because two empty optionals compare equal: without that, an unknown
// menu would count as open whenever no menu is.
bool PopupPaneController::isOpenAt(const QString& menu, const QVariant& part) const {
    auto target = targetFrom(menu, part);
    return target && menus_->open() == target;
}

void PopupPaneController::setHovering(const QString& menu, bool entered) {
    if (auto parsed = menuFrom(menu)) {
        menus_->setHovering(*parsed, entered);
    }
}

// Measures with the shown style, so a hovered preset's font and size move the mock's popup as
// well. The theme is still as chosen here, so drawsDark() resolves it for popupDark.
QVariantMap PopupPaneController::mock(double width, double maxHeight) const {
    const auto shown = shownStyle();
    const QFontMetricsF metrics(ui::popupFont(shown, false));
    // The typed line's advance and the line spacing come from the popup's font. rows is the full
    // number of suggestions; the style's row limit goes to the layout separately, inside shown.
    popuppane::mock::Inputs inputs{.typedWidth = metrics.horizontalAdvance(QString::fromUtf8(popuppane::mock::typedLine)),
                                   .lineHeight = metrics.lineSpacing(),
                                   .rows = suggestions_.size(),
                                   .width = width,
                                   .maxHeight = maxHeight};
    const auto layout = popuppane::mock::layout(shown, inputs);
    return {{"offset", layout.offset},         {"popupWidth", layout.popupWidth}, {"popupHeight", layout.popupHeight},
            {"width", layout.width},           {"height", layout.height},         {"scale", layout.scale},
            {"caption", qstr(layout.caption)}, {"popupDark", ui::drawsDark(shown.theme, macOSDark_)},
            {"fontFamily", ui::popupFont(shown, false).family()},
            {"fontSize", shown.fontSize}};
}

} // namespace quillfen::popuppane
