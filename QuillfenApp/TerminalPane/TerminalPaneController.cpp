/*
 * Connects the settings section for terminals to its data: the look, the shell integration, the
 * fonts and the terminals found on this computer. discover() takes a snapshot of the installed
 * applications, and the getters turn that snapshot and the live models into Qt values for QML. The
 * table of apps is computed from tableInputs() on each read, and setAppSwitch() computes it again
 * to find the row it was given. The look, the integration and the fonts may each be absent, so
 * their pointers are tested before use. Changes travel along a chain of signals that ends in
 * appsChanged.
 */
#include "QuillfenApp/TerminalPane/TerminalPaneController.hpp"

#include <QIcon>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>

#include "QuillfenApp/TerminalPaneModel/AppsTabText.hpp"
#include "platform/Bundle.hpp"
#include "QuillfenApp/TerminalPaneModel/TerminalPaneText.hpp"

namespace quillfen::terminalpane {

// The first function queues a task on the application object's thread, the second runs one on the
// global thread pool. Because the first is queued even when called from that same thread, the task
// runs later from the event loop and not inside the caller. The application object must exist by
// the time a task is posted.
TerminalFontsModel::Runner TerminalPaneController::qtRunner() {
    return {[](std::function<void()> task) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
            },
            [](std::function<void()> task) { QThreadPool::globalInstance()->start(std::move(task)); }};
}

TerminalPaneController::TerminalPaneController(platform::Defaults defaults, std::shared_ptr<FontsBackend> fonts,
                                               app::IntegrationSettings* integration, look::TerminalLook* look,
                                               QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)) {
    // Both controllers work on the same look, which the caller passes in and this class does not
    // delete.
    if (look) {
        look_ = std::make_unique<LookController>(*look);
        colors_ = std::make_unique<ColorsController>(*look);
        // The Colors column follows the look's terminals and switches.
        connect(colors_.get(), &ColorsController::changed, this, &TerminalPaneController::appsChanged);
    }
    if (integration) {
        integration_ = std::make_unique<IntegrationController>(*integration);
        connect(integration_.get(), &IntegrationController::changed, this, &TerminalPaneController::zedRowChanged);
    }
    // Together with the next line this makes a chain: terminalsChanged leads to zedRowChanged,
    // which leads to appsChanged. discover() therefore emits only the first; a direct connection
    // from the first to the last would announce the table twice.
    connect(this, &TerminalPaneController::terminalsChanged, this, &TerminalPaneController::zedRowChanged);
    connect(this, &TerminalPaneController::zedRowChanged, this, &TerminalPaneController::appsChanged);
    // Terminals installed or removed while another app was in front show when this one returns.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Passing `this` as the context ends the connection with the controller, so the lambda is
        // not called on a destroyed object.
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // What changed while another app was in front: terminals installed or removed,
            // settings changed by the command-line tool, fonts installed, the Accessibility
            // permission. Only while the section shows: it looks again when it comes back.
            if (state == Qt::ApplicationActive) {
                if (onScreen_) {
                    // Comes first so that the integration has been told about the terminals just
                    // found, through setAccessibilityIsTheRoad(), before its settings are
                    // refreshed below.
                    discover();
                    if (look_) {
                        look_->reload();
                    }
                    shown();
                    if (integration_) {
                        integration_->settings().refresh();
                    }
                }
            }
        });
    }
    // The terminals are looked for when the Apps tab is made, which reads every desktop
    // entry and icon theme: not while the window is built.
    if (fonts) {
        // The model has to exist before the controller, which is built on a reference to it.
        // `fonts` is moved from here and must not be used afterwards.
        model_ = std::make_unique<TerminalFontsModel>(std::move(fonts), qtRunner());
        controller_ = std::make_unique<FontsController>(*model_);
        connect(controller_.get(), &FontsController::modelChanged, this, &TerminalPaneController::appsChanged);
    }
}

// The order is spelled out so that it does not depend on how the members are declared: controller_
// goes before model_, the object it was built on.
TerminalPaneController::~TerminalPaneController() {
    colors_.reset();
    look_.reset();
    integration_.reset();
    controller_.reset();
    model_.reset();
}

void TerminalPaneController::setShortNameCard(QObject* card, const QUrl& view) {
    shortNameCard_ = card;
    // Without a card the address is cleared as well, so the view is not loaded with nothing behind
    // it.
    shortNameView_ = card ? view : QUrl();
    emit shortNameCardChanged();
}

bool TerminalPaneController::showsZedRow() const {
    // The qualified name is needed: inside the class, plain showsZedRow would find this method and
    // hide the free function. The same goes for the other getters that share a name with a free
    // function.
    return integration_ && terminalpane::showsZedRow(integration_->zedInput(), installed_);
}

QString TerminalPaneController::inputMethodApps() const {
    return QString::fromStdString(terminalpane::inputMethodApps(installed_));
}

int TerminalPaneController::cardColumns(double width) const { return terminalpane::cardColumns(width); }

QString TerminalPaneController::tab() const {
    // Read from the defaults on each call, with no copy kept here. Since only data() is passed on,
    // the raw value must end in a zero byte; the same goes for the texts in tabs() and
    // appColumns().
    return QString::fromUtf8(rawValue(storedTerminalTab(defaults_)).data());
}

void TerminalPaneController::setTab(const QString& raw) {
    const auto tab = terminalTabFromRaw(raw.toStdString());
    // An unknown name and the tab already stored are both ignored, so tabChanged is emitted only
    // for a real change and a QML binding that writes its own value back does not go round in
    // circles.
    if (!tab || *tab == storedTerminalTab(defaults_)) {
        return;
    }
    storeTerminalTab(defaults_, *tab);
    emit tabChanged();
}

QVariantList TerminalPaneController::tabs() const {
    QVariantList out;
    for (TerminalTab tab : allTerminalTabs) {
        out.append(QVariantMap{{"value", QString::fromUtf8(rawValue(tab).data())},
                               {"title", QString::fromUtf8(title(tab).data())},
                               {"symbol", QString::fromUtf8(symbol(tab).data())}});
    }
    return out;
}

// The registry is scanned first because the installed terminals and the catalog are both derived
// from it. The signal comes last, so listeners that read the table or the catalog see all three
// from the same scan.
void TerminalPaneController::discover() {
    // The icon theme the desktop told Qt of; the lookup ends in hicolor whatever it is.
    registry_ = AppRegistry::scan(platform::UserPaths::current(), QIcon::themeName().toStdString());
    installed_ = discoverTerminals(registry_);
    // Terminals not installed show their logo from the bundle, when it ships one.
    const auto bundle = platform::Bundle::main();
    catalog_ = terminalCatalog(registry_, bundle ? std::optional(bundle->resource("TerminalLogos")) : std::nullopt);
    if (integration_) {
        integration_->settings().setAccessibilityIsTheRoad(accessibilityIsTheRoad(installed_));
    }
    emit terminalsChanged();
}

// Optional texts become empty strings, so QML tests for an empty text and not for a missing value.
QVariantList TerminalPaneController::catalog() const {
    QVariantList out;
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    for (const auto& entry : catalog_) {
        out.append(QVariantMap{{"id", text(entry.id())},
                               {"name", text(entry.app.name)},
                               {"installed", entry.installed},
                               {"initials", text(terminalInitials(entry.app.name))},
                               {"hue", terminalBadgeHue(entry.app.name)},
                               {"icon", text(entry.icon)},
                               {"note", text(entry.app.note.value_or(""))},
                               {"caretNote", text(entry.caretNote().value_or(""))},
                               {"helpText", text(entry.helpText())}});
    }
    return out;
}

QString TerminalPaneController::catalogTitle() const { return QString::fromStdString(terminalpane::catalogTitle(catalog_)); }
QString TerminalPaneController::catalogSummary() const {
    return QString::fromStdString(terminalpane::catalogSummary(catalog_));
}
QString TerminalPaneController::catalogAccessNote() const {
    return QString::fromStdString(terminalpane::catalogAccessNote(catalog_));
}

// Refreshes only the font model. It runs when the section appears, when the application becomes
// active with the section on screen, and when icons are published meanwhile.
void TerminalPaneController::shown() {
    if (model_) {
        model_->refresh();
    }
}

void TerminalPaneController::setOnScreen(bool onScreen) {
    // Repeated reports of the same state stop here, so the refresh happens once per appearance and
    // not at each call.
    if (onScreen == onScreen_) {
        return;
    }
    onScreen_ = onScreen;
    if (onScreen_) {
        shown();
    }
}

void TerminalPaneController::iconsPublished() {
    // Nothing is lost by skipping this while off screen: setOnScreen(true) refreshes anyway.
    if (onScreen_) {
        shown();
    }
}

// Gathers in one value all that the table's functions need, so rows, cells and notes computed from
// it agree with each other. Parts whose model is absent keep the defaults of AppTableInputs.
AppTableInputs TerminalPaneController::tableInputs() const {
    AppTableInputs in;
    in.terminals = installed_;
    if (look_) {
        const auto& look = look_->model();
        for (const auto& choice : look.nativeTerminals()) {
            in.nativeTerminals.insert(choice.terminal);
        }
        in.chosenNative.insert(look.chosenNative().begin(), look.chosenNative().end());
        in.colorsInUse = look.colorsInUse();
    }
    in.zedInput = integration_ && integration_->zedInput();
    // Without an integration autocomplete counts as on, whereas zedInput above counts as off.
    in.autocompleteOn = !integration_ || integration_->settings().shellActive();
    if (model_) {
        in.reports = model_->reports();
        in.fontReports = model_->fontReports();
        in.busy = model_->busy();
        in.chosenFont = model_->chosenFont();
    }
    return in;
}

QVariantList TerminalPaneController::appRows() const {
    // Indexed by the number of the cell's kind, so the order must match that enum: a kind with
    // value 1 gives "check". A new kind needs an entry here, or the lookup would run past the end.
    static const char* const kinds[] = {"dash", "check", "emptyCircle", "spinner", "toggle"};
    const auto in = tableInputs();
    QVariantList out;
    for (const auto& row : terminalpane::appRows(in, &registry_)) {
        QVariantList cells;
        // Goes through the columns in the same order as appColumns(), so the cell at a position
        // belongs to the heading at that position.
        for (AppColumn column : allAppColumns) {
            const auto cell = appCell(row, column, in);
            cells.append(QVariantMap{{"kind", kinds[static_cast<int>(cell.kind)]},
                                     {"title", QString::fromStdString(cell.title)},
                                     {"on", cell.on},
                                     {"enabled", cell.enabled},
                                     {"help", QString::fromStdString(cell.help)}});
        }
        out.append(QVariantMap{{"id", QString::fromStdString(row.id)},
                               {"name", QString::fromStdString(row.name)},
                               {"icon", QString::fromStdString(row.icon)},
                               {"initials", QString::fromStdString(terminalInitials(row.name))},
                               {"hue", terminalBadgeHue(row.name)},
                               {"detail", QString::fromStdString(detailLine(row, in))},
                               {"warns", detailWarns(row, in)},
                               {"cells", cells}});
    }
    return out;
}

QVariantList TerminalPaneController::appColumns() const {
    QVariantList out;
    for (AppColumn column : allAppColumns) {
        out.append(QVariantMap{{"label", QString::fromUtf8(label(column).data())}, {"width", width(column)}});
    }
    return out;
}

bool TerminalPaneController::canSetUpIcons() const {
    return model_ && terminalpane::canSetUpIcons(model_->busy(), model_->reports());
}

QString TerminalPaneController::iconsNote() const {
    return model_ ? QString::fromStdString(terminalpane::iconsNote(model_->glyphs()).value_or("")) : QString();
}

bool TerminalPaneController::showsFontNote() const {
    return model_ && terminalpane::showsFontNote(model_->chosenFont(), model_->fontReports());
}

bool TerminalPaneController::showsColorsNote() const {
    const auto in = tableInputs();
    return terminalpane::showsColorsNote(terminalpane::appRows(in, &registry_), in);
}

void TerminalPaneController::setUpIcons() {
    if (model_) {
        model_->setUpIcons();
    }
}

void TerminalPaneController::useIconSwitches() {
    if (model_) {
        model_->useIconSwitches();
    }
}

void TerminalPaneController::setAppSwitch(int row, int column, bool on) {
    const auto in = tableInputs();
    // The row is a position in appRows(), so the list is built again with the same function and
    // inputs. If the terminals have changed since the view was drawn, the position refers to the
    // new list, and one beyond its end is ignored.
    const auto rows = terminalpane::appRows(in, &registry_);
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return;
    }
    // Compared with the enum's number, so a caller that passes a cell's position relies on
    // allAppColumns following the enum's order. Colours are dealt with before the test for the
    // font model below, because they need only the look and must work without fonts.
    if (column == static_cast<int>(AppColumn::colors)) {
        if (look_ && rows[row].native) {
            look_->model().setNativeColors(*rows[row].native, on);
        }
        return;
    }
    if (!model_ || !rows[row].terminal) {
        return;
    }
    const auto& terminal = *rows[row].terminal;
    // Icons and font both need a row that has a terminal, which was tested above. Any other column
    // matches neither branch and changes nothing.
    if (column == static_cast<int>(AppColumn::icons)) {
        on ? model_->turnOnIcons(terminal) : model_->turnOffIcons(terminal);
    } else if (column == static_cast<int>(AppColumn::font)) {
        model_->setUsesChosenFont(on, terminal);
    }
}

} // namespace quillfen::terminalpane
