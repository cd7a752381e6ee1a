/*
 * Exposes the prompt part menu, the symbol menu and the symbol picker to QML as strings, lists and
 * maps. The two menus keep no copy of the design: each call builds a short-lived PartMenu or
 * SymbolMenu over the bound look's model, reads or writes through it and drops it. The picker is
 * kept instead, because its mode and query must last between calls. Enum values cross to QML as
 * names, and a name that comes back unknown leaves the look untouched. Without a look, reads give
 * empty or default values and writes do nothing.
 */
#include "QuillfenApp/TerminalPane/PromptMenuModels.hpp"

#include "QuillfenApp/TerminalLookModel/PromptPartMenu.hpp"
#include "QuillfenApp/TerminalLookModel/PromptSymbolPicker.hpp"
#include "QuillfenApp/TerminalPaneModel/NerdFont.hpp"
#include "QuillfenApp/TerminalPane/PaletteColorModel.hpp"
#include "QuillfenApp/TerminalPaneModel/TitleIcons.hpp"

namespace quillfen::terminalpane {

using terminallook::PartMenu;
using terminallook::PromptSymbolPicker;
using prompt::PromptDesign;

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A missing caption becomes an empty string, so QML can bind it as text without testing for
// undefined.
QVariantMap headerMap(const terminallook::MenuHeader& header) {
    return {{"title", qtext(header.title)},
            {"subtitle", qtext(header.subtitle)},
            {"switchCaption", qtext(header.switchCaption.value_or(""))},
            {"switchTitle", qtext(header.switchTitle)}};
}

QVariantMap buttonMap(const terminallook::MoveButton& button) {
    return {{"symbol", qtext(button.symbol)},
            {"enabled", button.enabled},
            {"opacity", button.opacity},
            {"help", qtext(button.help)},
            {"accessibleLabel", qtext(button.accessibleLabel)}};
}

QVariantMap textMap(const PartMenu::RowText& text) {
    return {{"title", qtext(text.title)}, {"subtitle", qtext(text.subtitle.value_or(""))}};
}

// The names QML knows the rows by. One table serves both directions, rows() going out and
// rowText() coming back, so a renamed entry stays consistent here but must also be renamed in the
// QML that uses it. A row without an entry would reach QML as an empty string.
constexpr std::pair<const char*, PartMenu::Row> rowNames[] = {
    {"header", PartMenu::Row::header},         {"divider", PartMenu::Row::divider},
    {"text", PartMenu::Row::text},             {"where", PartMenu::Row::where},
    {"background", PartMenu::Row::background}, {"textColor", PartMenu::Row::textColor},
    {"color", PartMenu::Row::color},           {"style", PartMenu::Row::style},
    {"words", PartMenu::Row::words},           {"ends", PartMenu::Row::ends},
    {"options", PartMenu::Row::options},       {"remove", PartMenu::Row::remove},
};

// Used by options() on the way out and by optionText() on the way back.
constexpr std::pair<const char*, PartMenu::Option> optionNames[] = {
    {"onlyRemote", PartMenu::Option::onlyRemote},     {"folders", PartMenu::Option::folders},
    {"fromRepository", PartMenu::Option::fromRepository}, {"icons", PartMenu::Option::icons},
    {"languages", PartMenu::Option::languages},       {"durationFrom", PartMenu::Option::durationFrom},
    {"clock", PartMenu::Option::clock},               {"clockSeconds", PartMenu::Option::clockSeconds},
};

// Accepted by both colorControl() and setColor(), so the name a control was read with also writes
// it.
constexpr std::pair<const char*, PartMenu::Paint> paintNames[] = {
    {"background", PartMenu::Paint::background},
    {"textColor", PartMenu::Paint::textColor},
    {"color", PartMenu::Paint::color},
};

constexpr std::pair<const char*, PartMenu::Words> wordNames[] = {
    {"text", PartMenu::Words::text},     {"wordBefore", PartMenu::Words::wordBefore},
    {"wordAfter", PartMenu::Words::wordAfter}, {"prefix", PartMenu::Words::prefix},
    {"suffix", PartMenu::Words::suffix},
};

constexpr std::pair<const char*, PartMenu::Style> styleNames[] = {
    {"bold", PartMenu::Style::bold}, {"italic", PartMenu::Style::italic}, {"underline", PartMenu::Style::underline}};

// Exact, case-sensitive lookup: "bold" is found in styleNames, "Bold" is not and gives nullopt.
// Taking the array by reference lets the compiler deduce its length, so tables can grow without a
// separate count.
template <class T, std::size_t N>
std::optional<T> named(const std::pair<const char*, T> (&table)[N], const QString& name) {
    for (const auto& [text, value] : table) {
        if (name == QLatin1String(text)) {
            return value;
        }
    }
    return std::nullopt;
}

// The reverse lookup; a value that is not in the table gives an empty string.
template <class T, std::size_t N>
QString nameOf(const std::pair<const char*, T> (&table)[N], T value) {
    for (const auto& [text, entry] : table) {
        if (entry == value) {
            return QLatin1String(text);
        }
    }
    return {};
}

std::optional<terminallook::Place> placeNamed(const QString& value) {
    if (value == QLatin1String("right")) {
        return terminallook::Place::rightEnd();
    }
    if (value.startsWith(QLatin1String("line-"))) {
        bool ok = false;
        const int line = value.mid(5).toInt(&ok);
        if (ok) {
            return terminallook::Place::onLine(line);
        }
    }
    return std::nullopt;
}

// Copies field by field, since the picker takes terminallook::Glyph while PromptGlyphs hands out
// this namespace's own Glyph type.
std::vector<terminallook::Glyph> lookGlyphs(const std::vector<Glyph>& list) {
    std::vector<terminallook::Glyph> out;
    for (const auto& glyph : list) {
        out.push_back({glyph.glyph, glyph.name, glyph.standIn});
    }
    return out;
}

// Converted on the first call and kept until the program ends, so the reference given to a picker
// stays valid however long the picker lives.
const std::vector<terminallook::Glyph>& promptSymbols() {
    static const auto list = lookGlyphs(PromptGlyphs::symbols());
    return list;
}

const std::vector<terminallook::Glyph>& promptNerdGlyphs() {
    static const auto list = lookGlyphs(PromptGlyphs::nerdGlyphs());
    return list;
}

} // namespace

// The prompt part menu.

PartMenuModel::PartMenuModel(QObject* parent) : LookBound(parent) {}

// Storing the id is enough to switch parts, because each read builds its PartMenu from id_.
// changed() then makes the bindings read again.
void PartMenuModel::setPartId(const QString& id) {
    if (id == id_) {
        return;
    }
    id_ = id;
    emit changed();
}

bool PartMenuModel::exists() const { return model() && PartMenu(*model(), id_.toStdString()).block().has_value(); }

QString PartMenuModel::kind() const {
    // The check must come first: block() is an optional, and it is dereferenced below without
    // another test.
    if (!exists()) {
        return {};
    }
    return qtext(PromptDesign::Block::rawValue(PartMenu(*model(), id_.toStdString()).block()->kind));
}

QVariantMap PartMenuModel::header() const {
    return model() ? headerMap(PartMenu(*model(), id_.toStdString()).header()) : QVariantMap();
}

QStringList PartMenuModel::rows() const {
    QStringList out;
    if (model()) {
        for (const auto row : PartMenu(*model(), id_.toStdString()).rows()) {
            out.push_back(nameOf(rowNames, row));
        }
    }
    return out;
}

QStringList PartMenuModel::options() const {
    QStringList out;
    if (model()) {
        for (const auto option : PartMenu(*model(), id_.toStdString()).options()) {
            out.push_back(nameOf(optionNames, option));
        }
    }
    return out;
}

// Needs only a look, not an existing block: the values come from blockOrBlank(), where kind()
// answers with an empty string when there is no block.
QVariantMap PartMenuModel::block() const {
    if (!model()) {
        return {};
    }
    const auto shown = terminallook::blockOrBlank(model()->design(), id_.toStdString());
    return {{"isOn", shown.isOn},
            {"text", qtext(shown.text)},
            {"wordBefore", qtext(shown.wordBefore)},
            {"wordAfter", qtext(shown.wordAfter)},
            {"prefix", qtext(shown.prefix)},
            {"suffix", qtext(shown.suffix)},
            {"bold", shown.bold},
            {"italic", shown.italic},
            {"underline", shown.underline},
            {"onlyRemote", shown.onlyRemote},
            {"icons", qtext(PromptDesign::rawValue(shown.icons))}};
}

QVariantList PartMenuModel::placeChoices() const {
    QVariantList out;
    if (model()) {
        for (const auto& choice : PartMenu(*model(), id_.toStdString()).placeChoices()) {
            // The value is what QML later gives to choosePlace(), so placeID() has to write a form
            // that placeNamed() reads: "right" or "line-" and a number. In another form the choice
            // would be silently dropped.
            out.push_back(QVariantMap{{"value", qtext(terminallook::placeID(choice.value))}, {"title", qtext(choice.title)}});
        }
    }
    return out;
}

// Written by the same placeID() as the choices, so the menu can find the current row by comparing
// strings.
QString PartMenuModel::place() const {
    return model() ? qtext(terminallook::placeID(PartMenu(*model(), id_.toStdString()).shownPlace())) : QString();
}

// moveButton() takes true for the earlier side and false for the later one, the same flag that
// move() takes.
QVariantMap PartMenuModel::earlierButton() const {
    return model() ? buttonMap(PartMenu(*model(), id_.toStdString()).moveButton(true)) : QVariantMap();
}

QVariantMap PartMenuModel::laterButton() const {
    return model() ? buttonMap(PartMenu(*model(), id_.toStdString()).moveButton(false)) : QVariantMap();
}

// Folders, repository, duration and clock are read from the design itself and not from the block,
// so they do not depend on the part id.
int PartMenuModel::folders() const { return model() ? model()->design().folders : 0; }
bool PartMenuModel::fromRepository() const { return model() && model()->design().fromRepository; }
int PartMenuModel::durationFrom() const { return model() ? model()->design().durationFrom : 0; }

QString PartMenuModel::clock() const {
    // Without a look the 24-hour clock is reported, so QML still gets a valid clock name and not
    // an empty one.
    return qtext(PromptDesign::rawValue(model() ? model()->design().clock : PromptDesign::Clock::h24));
}

bool PartMenuModel::clockSeconds() const { return model() && model()->design().clockSeconds; }

QVariantList PartMenuModel::languages() const {
    QVariantList out;
    if (!model()) {
        return out;
    }
    // The font family is looked up once for the whole list, before the loop starts, so all toggles
    // are built for the same font.
    for (const auto& toggle : PartMenu(*model(), id_.toStdString()).languageToggles(installedNerdFontFamily())) {
        out.push_back(QVariantMap{{"language", qtext(PromptDesign::rawValue(toggle.language))},
                                  {"name", qtext(toggle.name)},
                                  {"icon", qtext(toggle.icon)},
                                  {"shown", toggle.shown},
                                  {"opacity", toggle.opacity}});
    }
    return out;
}

QString PartMenuModel::nerdFamily() const { return qtext(installedNerdFontFamily().value_or("")); }

// The row texts are static and need no look, so this answers even before one is bound.
QVariantMap PartMenuModel::rowText(const QString& row) const {
    const auto which = named(rowNames, row);
    return which ? textMap(PartMenu::text(*which)) : QVariantMap();
}

QVariantMap PartMenuModel::optionText(const QString& option) const {
    const auto which = named(optionNames, option);
    if (!which || !model()) {
        return {};
    }
    // An option's wording depends on the kind of block it belongs to, which is why a look is
    // needed here but not in rowText().
    const auto kind = terminallook::blockOrBlank(model()->design(), id_.toStdString()).kind;
    return textMap(PartMenu::text(*which, kind));
}

QVariantMap PartMenuModel::colorControl(const QString& paint) const {
    const auto which = named(paintNames, paint);
    if (!which || !model()) {
        return {};
    }
    const auto control = PartMenu(*model(), id_.toStdString()).colorControl(*which);
    // These values suit a PaletteColorModel directly: an empty standardTitle there means that the
    // standard choice is not offered, and value is in the text form that setColor() reads back.
    return {{"title", qtext(control.title)},
            {"standardTitle", qtext(control.standardTitle.value_or(""))},
            {"value", paletteText(control.shown)}};
}

// Like the setters below, this writes through a PartMenu to the look's model and does not emit
// changed() itself.
void PartMenuModel::setOn(bool on) {
    if (model()) {
        PartMenu(*model(), id_.toStdString()).isOn().set(on);
    }
}

// The slot name is checked, the text is not: an empty string is written like any other.
void PartMenuModel::setWords(const QString& which, const QString& text) {
    if (const auto words = named(wordNames, which); words && model()) {
        PartMenu(*model(), id_.toStdString()).words(*words).set(text.toStdString());
    }
}

void PartMenuModel::setStyle(const QString& which, bool on) {
    if (const auto style = named(styleNames, which); style && model()) {
        PartMenu(*model(), id_.toStdString()).style(*style).set(on);
    }
}

// The two arguments fail differently. An unknown paint name is ignored, but a colour text that
// cannot be read counts as "standard" and is written as such, replacing the colour that was set.
void PartMenuModel::setColor(const QString& paint, const QString& paletteValue) {
    if (const auto which = named(paintNames, paint); which && model()) {
        PartMenu(*model(), id_.toStdString()).setColor(*which, themeColorFromText(paletteValue));
    }
}

void PartMenuModel::choosePlace(const QString& value) {
    if (const auto place = placeNamed(value); place && model()) {
        PartMenu(*model(), id_.toStdString()).choosePlace(*place);
    }
}

void PartMenuModel::move(bool earlier) {
    if (model()) {
        PartMenu(*model(), id_.toStdString()).move(earlier);
    }
}

void PartMenuModel::setOnlyRemote(bool on) {
    if (model()) {
        PartMenu(*model(), id_.toStdString()).onlyRemote().set(on);
    }
}

// The name is parsed before anything is written, so an unknown one keeps the present icons.
// setClock() and setLanguageShown() work the same way.
void PartMenuModel::setIcons(const QString& raw) {
    if (const auto icons = PromptDesign::iconsNamed(raw.toStdString()); icons && model()) {
        PartMenu(*model(), id_.toStdString()).icons().set(*icons);
    }
}

// The number is handed on as it came from QML, with no rounding or limit applied here.
void PartMenuModel::setFolders(double value) {
    if (model()) {
        PartMenu(*model(), id_.toStdString()).setFolders(value);
    }
}

void PartMenuModel::setFromRepository(bool on) {
    if (model()) {
        PartMenu(*model(), id_.toStdString()).setFromRepository(on);
    }
}

void PartMenuModel::setDurationFrom(double value) {
    if (model()) {
        PartMenu(*model(), id_.toStdString()).setDurationFrom(value);
    }
}

void PartMenuModel::setClock(const QString& raw) {
    if (const auto clock = PromptDesign::clockNamed(raw.toStdString()); clock && model()) {
        PartMenu(*model(), id_.toStdString()).setClock(*clock);
    }
}

void PartMenuModel::setClockSeconds(bool on) {
    if (model()) {
        PartMenu(*model(), id_.toStdString()).setClockSeconds(on);
    }
}

void PartMenuModel::setLanguageShown(const QString& raw, bool shown) {
    if (const auto language = PromptDesign::languageNamed(raw.toStdString()); language && model()) {
        PartMenu(*model(), id_.toStdString()).setLanguageShown(*language, shown);
    }
}

void PartMenuModel::remove() {
    if (model()) {
        PartMenu(*model(), id_.toStdString()).remove();
    }
}

// The symbol menu.

SymbolMenuModel::SymbolMenuModel(QObject* parent) : LookBound(parent) {}

QVariantMap SymbolMenuModel::header() const {
    return model() ? headerMap(terminallook::SymbolMenu(*model()).header()) : QVariantMap();
}

QVariantMap SymbolMenuModel::tile() const {
    if (!model()) {
        return {};
    }
    const auto tile = terminallook::SymbolMenu(*model()).tile();
    // A symbol that needs a Nerd Font is drawn in the installed one.
    const auto family = prompt::usesNerdGlyphs(model()->design().symbol.text) ? installedNerdFontFamily() : std::nullopt;
    // The family is empty in two cases: the symbol needs no Nerd Font, or it does but none is
    // installed. Either way the view has no special font to apply.
    return {{"text", qtext(tile.text)},
            {"widen", tile.widen},
            {"bold", tile.bold},
            {"accessibleLabel", qtext(tile.accessibleLabel)},
            {"family", qtext(family.value_or(""))}};
}

// An empty string stands for no note, so the view can hide the line by testing the text.
QString SymbolMenuModel::nerdNote() const {
    return model() ? qtext(terminallook::SymbolMenu(*model()).nerdNote().value_or("")) : QString();
}

QString SymbolMenuModel::color() const {
    // Colours leave as palette text and return through setColor() in the same form: a fixed colour
    // reads as "#rrggbb", an indexed one as "ansi:4", no colour as "standard".
    return model() ? paletteText(terminallook::SymbolMenu(*model()).color().get()) : QString();
}

QString SymbolMenuModel::errorColor() const {
    return model() ? paletteText(terminallook::SymbolMenu(*model()).errorColor().get()) : QString();
}

bool SymbolMenuModel::bold() const { return model() && model()->design().symbol.bold; }
QString SymbolMenuModel::standardColorTitle() const { return qtext(terminallook::SymbolMenu::standardColorTitle); }

// Text that is no palette colour is written as standard, not ignored.
void SymbolMenuModel::setColor(const QString& paletteValue) {
    if (model()) {
        terminallook::SymbolMenu(*model()).color().set(themeColorFromText(paletteValue));
    }
}

void SymbolMenuModel::setErrorColor(const QString& paletteValue) {
    if (model()) {
        terminallook::SymbolMenu(*model()).errorColor().set(themeColorFromText(paletteValue));
    }
}

void SymbolMenuModel::setBold(bool on) {
    if (model()) {
        terminallook::SymbolMenu(*model()).bold().set(on);
    }
}

// The symbol picker.

SymbolPickerModel::SymbolPickerModel(QObject* parent) : LookBound(parent) {}
// Defined here, where PromptSymbolPicker is a complete type, because destroying picker_ needs its
// full definition.
SymbolPickerModel::~SymbolPickerModel() = default;

// Makes the picker on first use, as the look may be bound after construction, and then returns the
// same one, so the chosen mode and query survive between calls. The result is null while no look
// has been bound, so callers test it before use.
PromptSymbolPicker* SymbolPickerModel::picker() const {
    if (!picker_ && model()) {
        picker_ = std::make_unique<PromptSymbolPicker>(*model(), promptSymbols(), promptNerdGlyphs());
    }
    return picker_.get();
}

QString SymbolPickerModel::title() const { return qtext(PromptSymbolPicker::title); }
QString SymbolPickerModel::modesTitle() const { return qtext(PromptSymbolPicker::modesTitle); }

QStringList SymbolPickerModel::modes() const {
    QStringList out;
    // The order of this list is the order in which QML receives the modes.
    for (const auto mode : {PromptSymbolPicker::Mode::symbols, PromptSymbolPicker::Mode::nerd,
                            PromptSymbolPicker::Mode::text}) {
        out.push_back(qtext(PromptSymbolPicker::rawValue(mode)));
    }
    return out;
}

QString SymbolPickerModel::mode() const {
    return picker() ? qtext(PromptSymbolPicker::rawValue(picker()->mode())) : QString();
}

void SymbolPickerModel::setMode(const QString& raw) {
    const auto mode = PromptSymbolPicker::modeNamed(raw.toStdString());
    // The tests run left to right: the name must be known and the picker present before either is
    // dereferenced. Setting the present mode again ends here without a signal.
    if (!mode || !picker() || *mode == picker()->mode()) {
        return;
    }
    picker()->setMode(*mode);
    emit changed();
}

QString SymbolPickerModel::query() const { return picker() ? qtext(picker()->query()) : QString(); }

void SymbolPickerModel::setQuery(const QString& query) {
    // The comparison stops the echo of a text field bound both ways: the field writes the query,
    // changed() makes the binding write it again, and the second write ends here.
    if (!picker() || query.toStdString() == picker()->query()) {
        return;
    }
    picker()->setQuery(query.toStdString());
    emit changed();
}

QString SymbolPickerModel::symbolText() const { return model() ? qtext(model()->design().symbol.text) : QString(); }
QString SymbolPickerModel::nerdFamily() const { return qtext(installedNerdFontFamily().value_or("")); }

QVariantMap SymbolPickerModel::texts() const {
    return {{"searchPrompt", qtext(PromptSymbolPicker::searchPrompt)},
            {"noNerdFontNote", qtext(PromptSymbolPicker::noNerdFontNote)},
            {"nerdNote", qtext(PromptSymbolPicker::nerdNote)},
            {"textPrompt", qtext(PromptSymbolPicker::textPrompt)},
            {"textNote", qtext(PromptSymbolPicker::textNote)}};
}

QStringList SymbolPickerModel::emoji() const {
    QStringList out;
    for (const auto& item : PromptGlyphs::emoji()) {
        out.push_back(qtext(item));
    }
    return out;
}

// Searches with the needle and list given by the caller, not with the picker's own query and mode,
// so it works without a look and both lists can be searched whatever mode is chosen.
QVariantList SymbolPickerModel::matches(bool nerd, const QString& needle) const {
    QVariantList out;
    for (const auto& glyph :
         TitleIcons::matches(needle.toStdString(), nerd ? PromptGlyphs::nerdGlyphs() : PromptGlyphs::symbols())) {
        out.push_back(QVariantMap{{"glyph", qtext(glyph.glyph)},
                                  {"name", qtext(glyph.name)},
                                  {"standIn", glyph.standIn ? QVariant(qtext(*glyph.standIn)) : QVariant()}});
    }
    return out;
}

QString SymbolPickerModel::nothingFound(const QString& needle) const {
    return qtext(PromptSymbolPicker::nothingFound(needle.toStdString()));
}

// Compares the whole symbol text, so a symbol typed by hand also marks a glyph as selected when
// the two are equal. Without a look nothing is selected.
bool SymbolPickerModel::isSelected(const QString& glyph) const {
    return model() && model()->design().symbol.text == glyph.toStdString();
}

void SymbolPickerModel::pick(const QVariantMap& glyph) {
    if (!picker()) {
        return;
    }
    const QVariant standIn = glyph.value(QStringLiteral("standIn"));
    // Rebuilds the glyph from a map shaped like those of matches(). A missing key or undefined
    // gives an invalid QVariant, while a JavaScript null gives a valid one that is null, so both
    // tests are needed for either to end as nullopt. An empty string passes both and is kept as a
    // value.
    picker()->pick({glyph.value(QStringLiteral("glyph")).toString().toStdString(),
                    glyph.value(QStringLiteral("name")).toString().toStdString(),
                    standIn.isValid() && !standIn.isNull() ? std::optional(standIn.toString().toStdString())
                                                           : std::nullopt});
}

// Each text is passed to the picker as typed, including an empty one; without a picker it is
// dropped.
void SymbolPickerModel::type(const QString& text) {
    if (picker()) {
        picker()->type(text.toStdString());
    }
}

} // namespace quillfen::terminalpane
