/*
 * Presents the shared look's tab title to QML as plain Qt values and passes edits back to it.
 * Nothing of the title is cached: reads and edits go through model() at the moment of the call,
 * and without a look reads of the title give empty, false or zero values while edits do nothing.
 * Most edits build a short-lived TitleBarMenu or TitlePartMenu on the model and act through it.
 * The look's changed signal is passed on as this object's own, so that bindings read again. The
 * icon picker's functions use TitleIcons alone and work without a look.
 */
#include "QuillfenApp/TerminalPane/TitleTabController.hpp"

#include "QuillfenApp/TerminalLookModel/TabTitleMenus.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalLookLabels.hpp"
#include "QuillfenApp/TerminalPaneModel/NerdFont.hpp"
#include "QuillfenApp/TerminalPaneModel/TitleIcons.hpp"

namespace quillfen::terminalpane {

using terminallook::TitleBarMenu;
using terminallook::TitlePartMenu;
using Target = look::TerminalLook::Target;
using Anchor = look::TerminalLook::Anchor;

namespace {

// The model's text is UTF-8. The length is passed along because a string_view need not end in a
// zero byte.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ss(const QString& text) { return text.toStdString(); }

// These names are what QML receives in the "rows" list of part(), so renaming one here means
// changing the views that compare against it. The switch has no default, which lets the compiler
// point out a row kind added without a name.
const char* rowName(TitlePartMenu::Row row) {
    switch (row) {
    case TitlePartMenu::Row::header: return "header";
    case TitlePartMenu::Row::divider: return "divider";
    case TitlePartMenu::Row::setTitle: return "setTitle";
    case TitlePartMenu::Row::text: return "text";
    case TitlePartMenu::Row::where: return "where";
    case TitlePartMenu::Row::icon: return "icon";
    case TitlePartMenu::Row::folders: return "folders";
    case TitlePartMenu::Row::commandNote: return "commandNote";
    case TitlePartMenu::Row::remove: return "remove";
    }
    // Reached only by a value outside the cases above.
    return "header";
}

// The shape of both "earlier" and "later" in part().
QVariantMap moveMap(const terminallook::MoveButton& button) {
    return {{"symbol", qs(button.symbol)},
            {"enabled", button.enabled},
            {"opacity", button.opacity},
            {"help", qs(button.help)},
            {"label", qs(button.accessibleLabel)}};
}

// A text part is labelled with its own text, or with its kind's label while that text is empty;
// other kinds use the kind's label. For example, the text "prod" with the icon "#" gives "# prod",
// and without an icon just "prod".
std::string chipLabel(const terminallook::TitlePart& part) {
    std::string label = part.kind == terminallook::TitleKind::text && !part.text.empty()
                            ? part.text
                            : std::string(terminallook::label(part.kind));
    return part.icon.empty() ? label : part.icon + " " + label;
}

// Finds the mode by the same label that startMode() hands out, so a change of wording in
// TitleIcons::label carries through both ways.
TitleIcons::Mode modeNamed(const QString& mode) {
    for (auto candidate : {TitleIcons::Mode::symbols, TitleIcons::Mode::nerd, TitleIcons::Mode::text}) {
        if (mode == qs(TitleIcons::label(candidate))) {
            return candidate;
        }
    }
    // An unknown name falls back to the symbols.
    return TitleIcons::Mode::symbols;
}

} // namespace

TitleTabController::TitleTabController(QObject* parent) : QObject(parent) {}

TitleTabController::~TitleTabController() = default;

// Setting the look already held emits nothing. Null is allowed and leaves the controller without a
// title. The look is not owned: the QPointer turns null by itself if the look is destroyed first.
void TitleTabController::setLook(LookController* look) {
    if (look == look_) {
        return;
    }
    // Without this the former look would go on triggering changed. On the first call the
    // connection is still empty and disconnecting it has no effect.
    disconnect(connection_);
    look_ = look;
    if (look_) {
        connection_ = connect(look_, &LookController::changed, this, &TitleTabController::changed);
    }
    // Both signals are needed: the title properties notify through changed, and their values now
    // come from another model.
    emit lookChanged();
    emit changed();
}

bool TitleTabController::isOn() const { return model() && model()->title().isOn; }

QString TitleTabController::separator() const { return model() ? qs(model()->title().separator) : QString(); }

QVariantList TitleTabController::separatorChoices() const {
    QVariantList list;
    if (!model()) {
        return list;
    }
    for (const auto& choice : terminallook::separatorChoices(model()->title().separator)) {
        QVariantMap map{{"value", qs(choice.value)}, {"title", qs(choice.title)}};
        // A choice without an aside leaves the key out of the map, so QML reads undefined there
        // and not an empty string.
        if (choice.aside) {
            map["aside"] = qs(*choice.aside);
        }
        list.append(map);
    }
    return list;
}

QStringList TitleTabController::chips(bool shown) const {
    QStringList list;
    if (!model()) {
        return list;
    }
    const auto& title = model()->title();
    for (const auto& part : shown ? title.shownParts() : title.hiddenParts()) {
        list.append(qs(part.id));
    }
    return list;
}

QStringList TitleTabController::shownParts() const { return chips(true); }

QStringList TitleTabController::hiddenParts() const { return chips(false); }

// No error in the model becomes an empty string.
QString TitleTabController::titleError() const {
    return model() && model()->titleError() ? qs(*model()->titleError()) : QString();
}

int TitleTabController::folders() const { return model() ? static_cast<int>(model()->title().folders) : 0; }

QString TitleTabController::nerdFamily() const {
    const auto family = installedNerdFontFamily();
    return family ? qs(*family) : QString();
}

void TitleTabController::setOn(bool on) {
    if (model()) {
        TitleBarMenu(*model()).isOn().set(on);
    }
}

void TitleTabController::chooseSeparator(const QString& separator) {
    if (model()) {
        TitleBarMenu(*model()).chooseSeparator(ss(separator));
    }
}

void TitleTabController::typeSeparator(const QString& separator) {
    if (model()) {
        TitleBarMenu(*model()).separatorText().set(ss(separator));
    }
}

// The part is added before its menu is opened, since the target needs the id that the edit
// callback fills in through its captured reference.
QString TitleTabController::addText() {
    if (!model()) {
        return {};
    }
    std::string id;
    model()->editTitle([&](shell::TabTitleDesign& title) { id = title.addTextPart("text"); });
    model()->setOpen(Target::titlePart(id, Anchor::list()));
    return qs(id);
}

QString TitleTabController::addTextFromTitleBar() { return model() ? qs(TitleBarMenu(*model()).addText()) : QString(); }

// An unknown id returns a map with "exists" alone, so views must check that key before reading the
// others.
QVariantMap TitleTabController::part(const QString& id) const {
    if (!model()) {
        return {{"exists", false}};
    }
    TitlePartMenu menu(*model(), ss(id));
    const auto found = menu.part();
    if (!found) {
        return {{"exists", false}};
    }
    const auto header = menu.header();
    QStringList rows;
    for (auto row : menu.rows()) {
        rows.append(QString::fromLatin1(rowName(row)));
    }
    return {{"exists", true},
            {"kind", qs(shell::TabTitleDesign::rawValue(found->kind))},
            {"title", qs(header.title)},
            {"subtitle", qs(header.subtitle)},
            {"switchTitle", qs(header.switchTitle)},
            {"isOn", found->isOn},
            {"text", qs(found->text)},
            {"icon", qs(found->icon)},
            {"iconLabel", qs(menu.iconLabel())},
            {"showsClearIcon", menu.showsClearIcon()},
            {"rows", rows},
            {"earlier", moveMap(menu.moveButton(true))},
            {"later", moveMap(menu.moveButton(false))}};
}

// Gives an empty string when no part has the id.
QString TitleTabController::chipTitle(const QString& id) const {
    if (!model()) {
        return {};
    }
    for (const auto& part : model()->title().parts) {
        if (part.id == ss(id)) {
            return qs(chipLabel(part));
        }
    }
    return {};
}

// Without a look an empty optional takes the open target's place, so the answer is false.
bool TitleTabController::chipIsOpen(const QString& id) const {
    // Open at whichever anchor: a part opened from the preview's title marks its chip too.
    const auto& open = model() ? model()->open() : std::optional<Target>();
    return open && open->kind == Target::Kind::titlePart && open->id == ss(id);
}

void TitleTabController::setPartOn(const QString& id, bool on) {
    if (model()) {
        TitlePartMenu(*model(), ss(id)).isOn().set(on);
    }
}

void TitleTabController::setPartText(const QString& id, const QString& text) {
    if (model()) {
        TitlePartMenu(*model(), ss(id)).text().set(ss(text));
    }
}

void TitleTabController::setPartIcon(const QString& id, const QString& icon) {
    if (model()) {
        TitlePartMenu(*model(), ss(id)).icon().set(ss(icon));
    }
}

// The flag has the same sense as in moveButton(): true belongs to the "earlier" button of part(),
// false to "later".
void TitleTabController::move(const QString& id, bool earlier) {
    if (model()) {
        TitlePartMenu(*model(), ss(id)).move(earlier);
    }
}

// The value is handed on as the double it arrives as; no rounding or range check happens here.
void TitleTabController::setFolders(const QString& id, double value) {
    if (model()) {
        TitlePartMenu(*model(), ss(id)).setFolders(value);
    }
}

void TitleTabController::remove(const QString& id) {
    if (model()) {
        TitlePartMenu(*model(), ss(id)).remove();
    }
}

// The label returned can be passed straight to matches() as its mode.
QString TitleTabController::startMode(const QString& icon) const {
    return qs(TitleIcons::label(TitleIcons::startMode(ss(icon))));
}

// Only the Nerd Font mode searches the Nerd glyphs. The text mode and unknown names search the
// symbols.
QVariantList TitleTabController::matches(const QString& mode, const QString& needle) const {
    const auto& list = modeNamed(mode) == TitleIcons::Mode::nerd ? TitleIcons::nerdGlyphs() : TitleIcons::symbols();
    QVariantList out;
    for (const auto& glyph : TitleIcons::matches(ss(needle), list)) {
        out.append(QVariantMap{{"glyph", qs(glyph.glyph)}, {"name", qs(glyph.name)}});
    }
    return out;
}

QString TitleTabController::nothingFound(const QString& needle) const { return qs(TitleIcons::nothingFound(ss(needle))); }

QStringList TitleTabController::emoji() const {
    QStringList out;
    for (const auto& item : TitleIcons::emoji()) {
        out.append(qs(item));
    }
    return out;
}

QString TitleTabController::cleanIcon(const QString& text) const { return qs(TitleIcons::cleanIcon(ss(text))); }

} // namespace quillfen::terminalpane
