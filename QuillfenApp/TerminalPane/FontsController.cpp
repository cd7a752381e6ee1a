/*
 * Adapts the shared fonts model to QML: the getters build Qt strings and lists from the model on
 * each read, and the operations go straight to it with no result kept here. A change of any model
 * field comes back as the single modelChanged signal, on which views read the properties again.
 * Only the sample colours are held here; setScheme replaces them and announces them through their
 * own signal. The model is held by reference and must outlive the controller, whose destructor
 * still uses it.
 */
#include "QuillfenApp/TerminalPane/FontsController.hpp"

#include "QuillfenApp/TerminalPaneModel/TerminalPaneText.hpp"
#include "QuillfenIcons/NerdFonts.hpp"
#include "QuillfenLook/TerminalLook.hpp"

namespace quillfen::terminalpane {

namespace {
// An absent value becomes an empty string, so QML cannot tell it from one that is present but
// empty.
QString text(const std::optional<std::string>& value) {
    return value ? QString::fromStdString(*value) : QString();
}
} // namespace

FontsController::FontsController(TerminalFontsModel& model, QObject* parent) : QObject(parent), model_(model) {
    connection_ = model_.changed.connect([this](TerminalFontsModel::Field) { emit modelChanged(); });
    // Fills the samples at once, so that all five keys exist before the first scheme is handed in.
    setScheme(look::TerminalLook::defaultColors());
}

void FontsController::setScheme(const colors::ColorScheme& scheme) {
    auto hex = [](const color::RGB& c) { return QString::fromStdString(c.hex()); };
    // A scheme with too few colours falls back to its foreground: with three entries, index 2
    // gives its own colour, while 4 and 5 give the foreground.
    auto ansi = [&](std::size_t i) { return i < scheme.ansi.size() ? hex(scheme.ansi[i]) : hex(scheme.foreground); };
    sample_ = {{"folder", ansi(4)}, {"branch", ansi(2)}, {"symbol", ansi(5)},
               {"text", hex(scheme.foreground)}, {"background", hex(scheme.background)}};
    emit sampleChanged();
}

// The connected lambda captures this, so it must be gone before the controller is.
FontsController::~FontsController() { model_.changed.disconnect(connection_); }

QVariantList FontsController::fontRows() const {
    QVariantList rows;
    // The empty family is what choose() turns back into "no font chosen".
    rows.append(QVariantMap{{"title", "Each terminal's own"}, {"family", QString()}, {"selected", !model_.chosenFont()}});
    for (const auto& family : model_.textFonts()) {
        // The title is shortened for reading, but the family keeps the model's full name, which
        // choose() hands back. An empty optional never equals a string, so without a choice none
        // of these rows is selected.
        rows.append(QVariantMap{{"title", QString::fromStdString(icons::NerdFonts::baseFamily(family))},
                                {"family", QString::fromStdString(family)},
                                {"selected", model_.chosenFont() == family}});
    }
    return rows;
}

QString FontsController::chosenFont() const { return text(model_.chosenFont()); }
QString FontsController::downloadHeader() const { return QString::fromStdString(FontTabText::header(model_.release())); }
QString FontsController::releaseError() const { return text(model_.releaseError()); }
QString FontsController::busy() const { return text(model_.busy()); }
QString FontsController::progress() const { return text(model_.progress()); }
QString FontsController::summary() const { return text(model_.summary()); }
QString FontsController::error() const { return text(model_.error()); }

QString FontsController::everyTerminalTitle() const {
    return QString::fromStdString(FontTabText::everyTerminalTitle(model_.chosenFont(), model_.followingTerminals().size(),
                                                                  model_.fontReports().size()));
}

QVariantList FontsController::downloads(const QString& query) const {
    QVariantList rows;
    // The release is dereferenced below, so its absence has to end here with an empty list.
    if (!model_.release()) {
        return rows;
    }
    const auto fonts = FontTabText::filtered(*model_.release(), query.toStdString());
    // back() is read only inside the loop, so a search that matches nothing never reaches it.
    for (const auto& font : fonts) {
        rows.append(QVariantMap{{"name", QString::fromStdString(font.name)},
                                {"title", QString::fromStdString(FontTabText::downloadTitle(font))},
                                {"subtitle", QString::fromStdString(FontTabText::downloadSubtitle(font))},
                                {"installed", font.installed},
                                // No divider under the last one listed.
                                {"last", font.name == fonts.back().name}});
    }
    return rows;
}

QString FontsController::noMatch(const QString& query) const {
    return QString::fromStdString(FontTabText::noMatch(query.toStdString()));
}

bool FontsController::twoColumns(double width) const { return FontTabText::twoColumns(width); }

void FontsController::choose(const QString& family) {
    model_.choose(family.isEmpty() ? std::nullopt : std::optional<std::string>(family.toStdString()));
}

void FontsController::install(const QString& name) { model_.install(name.toStdString()); }
void FontsController::useInEveryTerminal() { model_.useInEveryTerminal(); }
void FontsController::retryRelease() { model_.retryRelease(); }
void FontsController::refresh() { model_.refresh(); }

} // namespace quillfen::terminalpane
