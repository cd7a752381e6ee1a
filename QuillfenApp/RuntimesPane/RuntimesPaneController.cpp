/*
 * Presents the runtimes model to QML as plain maps and lists, and passes the user's actions back
 * to it. Nearly every subscribed model field leads to modelChanged, which rebuilds each cached
 * property and signals those whose value differs. Actions return nothing: their progress and
 * errors come back later through those same fields. The chosen tab and tool live in the defaults,
 * so reading them means parsing stored text and allowing for names that no longer parse. One
 * replace sheet at most is open at a time; it reads the model, so it must be deleted no later than
 * this controller.
 */
#include "QuillfenApp/RuntimesPane/RuntimesPaneController.hpp"

#include <QColor>
#include <QGuiApplication>
#include <QTimer>

#include "QuillfenApp/RuntimesPaneModel/Languages.hpp"
#include "QuillfenApp/RuntimesPaneModel/Managers.hpp"
#include "QuillfenApp/RuntimesPaneModel/ReleaseList.hpp"
#include "QuillfenApp/RuntimesPaneModel/RuntimesTab.hpp"
#include "QuillfenApp/RuntimesPaneModel/ToolLook.hpp"
#include "QuillfenApp/RuntimesPaneModel/VersionRowText.hpp"
#include "QuillfenApp/RuntimesPaneModel/XcodeExtras.hpp"
#include "QuillfenApp/RuntimesPane/ReplaceSheetController.hpp"
#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"
#include "QuillfenSettings/AppDefaults.hpp"

namespace quillfen::runtimespane {

namespace {

// Passes the length explicitly, so a string_view that is not null-terminated converts correctly.
// The bytes must be UTF-8.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The inverse of q: toStdString writes UTF-8, so a name sent to QML and handed back compares equal
// to the model's raw value.
std::string s(const QString& text) { return text.toStdString(); }

// The names are a contract with the QML side, which sees only the string. There is no default
// case, so a compiler that checks switches can point out a new color; a value outside the enum
// gives an empty string.
QString pillColor(RuntimesPill::Color color) {
    switch (color) {
    case RuntimesPill::Color::red:
        return QStringLiteral("red");
    case RuntimesPill::Color::accent:
        return QStringLiteral("accent");
    case RuntimesPill::Color::muted:
        return QStringLiteral("muted");
    case RuntimesPill::Color::green:
        return QStringLiteral("green");
    }
    return {};
}

// Tells the view which accessory to draw. As in pillColor, a new kind needs its own case here, or
// the view gets an empty name.
QString accessoryName(RowAccessory::Kind kind) {
    switch (kind) {
    case RowAccessory::Kind::none:
        return QStringLiteral("none");
    case RowAccessory::Kind::progress:
        return QStringLiteral("progress");
    case RowAccessory::Kind::failed:
        return QStringLiteral("failed");
    case RowAccessory::Kind::pinMissing:
        return QStringLiteral("pinMissing");
    case RowAccessory::Kind::count:
        return QStringLiteral("count");
    }
    return {};
}

QVariantList texts(const std::vector<std::string>& list) {
    QVariantList out;
    for (const auto& text : list) {
        out.append(q(text));
    }
    return out;
}

// A missing text becomes a null QString, which QML sees as an empty string. The view therefore
// can't tell "no text" from "empty text" and should test for emptiness.
QString optionalText(const std::optional<std::string>& text) { return text ? q(*text) : QString(); }

} // namespace

// Subscribes to the model but publishes nothing yet: the caches start empty, so the first
// modelChanged signals every property whose value differs from its empty default. The model is
// held by reference and must outlive this object.
RuntimesPaneController::RuntimesPaneController(runtimesclient::RuntimesModel& model, platform::Defaults defaults,
                                               platform::UserPaths paths, QObject* parent)
    : QObject(parent), model_(model), defaults_(std::move(defaults)), paths_(std::move(paths)) {
    // Connects one model field to modelChanged and stores the matching disconnect. The field is
    // captured by reference, since it belongs to the model; the id is copied, since it is a local.
    // A field that is read by a property below but not followed here would leave that property
    // stale.
    auto follow = [this](auto& field) {
        auto id = field.changed.connect([this] { modelChanged(); });
        disconnects_.push_back([&field, id] { field.changed.disconnect(id); });
    };
    follow(model_.installed);
    follow(model_.homePins);
    follow(model_.loaded);
    follow(model_.loadError);
    follow(model_.installs);
    follow(model_.remote);
    follow(model_.working);
    follow(model_.errors);
    follow(model_.failedActions);
    follow(model_.managers);
    follow(model_.brewRuntimes);
    follow(model_.brewWorking);
    follow(model_.brewErrors);
    follow(model_.appleSignedIn);
    follow(model_.appleSessionError);
    follow(model_.adminHelper);
    follow(model_.adminHelperError);
    follow(model_.adminHelperWorking);
    follow(model_.xcodeSetupPending);
    follow(model_.platforms);
    follow(model_.platformInstalls);
    follow(model_.platformInstallErrors);
    follow(model_.platformRemovals);
    follow(model_.platformRemovalErrors);
    {
        // Signing in bypasses follow: none of the cached properties reads this field, so its
        // change emits one signal and skips the full rebuild.
        auto id = model_.signingIn.changed.connect([this] { emit signingInChanged(); });
        disconnects_.push_back([this, id] { model_.signingIn.changed.disconnect(id); });
    }
    // Coming back to the foreground rereads the model, but only while the pane is shown. A hidden
    // pane does no work here, because paneShown reloads when it appears again. Passing this as
    // context ends the connection with the controller.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (shown_ && state == Qt::ApplicationActive) {
            reload();
        }
    });
}

// The sheet is a QObject child, so without the explicit delete it would go only in the base
// destructor, after the subscriptions were dropped and the members destroyed.
RuntimesPaneController::~RuntimesPaneController() {
    // The sheet's replacement reads the model: it goes first.
    delete replacement_;
    replacement_ = nullptr;
    // The model outlives this object, and its fields hold lambdas that capture this. Without these
    // calls, the next model change would run modelChanged on a destroyed controller.
    for (auto& disconnect : disconnects_) {
        disconnect();
    }
}

// Signals a property only if its value really changed, which keeps QML from rebuilding lists on
// unrelated updates. For example, when an install goes from 0.4 to 0.5, the fraction in detail()
// differs and detailChanged fires, while managers() asks only whether installs is empty and stays
// quiet.
template <class T>
void RuntimesPaneController::publish(T& cache, T value, void (RuntimesPaneController::*signal)()) {
    if (cache != value) {
        // The cache is updated before the signal, so a handler that leads back into modelChanged
        // compares against the new value and does not signal the same change again.
        cache = std::move(value);
        emit(this->*signal)();
    }
}

// Rebuilds everything whichever field changed, and leaves it to publish to drop what stayed the
// same. The revision goes up first, so handlers of any signal below already see the new number. A
// new cached property needs its own line here.
void RuntimesPaneController::modelChanged() {
    ++revision_;
    publish(badges_, badges(), &RuntimesPaneController::badgesChanged);
    publish(pill_, pill(), &RuntimesPaneController::pillChanged);
    publish(selectedTool_, selectedTool(), &RuntimesPaneController::selectedToolChanged);
    publish(loadError_, loadError(), &RuntimesPaneController::loadErrorChanged);
    publish(installedRows_, installedRows(), &RuntimesPaneController::installedRowsChanged);
    publish(otherRows_, otherRows(), &RuntimesPaneController::otherRowsChanged);
    publish(detail_, detail(), &RuntimesPaneController::detailChanged);
    publish(managers_, managers(), &RuntimesPaneController::managersChanged);
    publish(brew_, brew(), &RuntimesPaneController::brewChanged);
    publish(xcode_, xcode(), &RuntimesPaneController::xcodeChanged);
    // Sent even when no cached property differed. releases() and platforms() take arguments and so
    // have no cache here; this signal is what announces that their answers may have changed.
    emit changed();
}

// Reads the defaults on each call and keeps no copy. A stored value that is not a known tab falls
// back to languages, so the view gets a valid tab name.
QString RuntimesPaneController::tab() const {
    auto stored = defaults_.string(settings::DefaultsKey::runtimesTab).value_or("");
    return q(rawValue(runtimesTabFromRaw(stored).value_or(RuntimesTab::languages)));
}

void RuntimesPaneController::setTab(const QString& raw) {
    auto tab = runtimesTabFromRaw(s(raw));
    // Compares with the tab in effect, fallback included. If the stored text is unknown, tab()
    // already answers languages, so choosing languages writes nothing and signals nothing. Unknown
    // input is dropped the same way.
    if (!tab || q(rawValue(*tab)) == this->tab()) {
        return;
    }
    defaults_.remember(settings::DefaultsKey::runtimesTab, std::string(rawValue(*tab)));
    emit tabChanged();
}

QVariantList RuntimesPaneController::tabs() const {
    QVariantList list;
    for (auto tab : allRuntimesTabs) {
        list.append(QVariantMap{{"value", q(rawValue(tab))}, {"title", q(title(tab))}, {"symbol", q(symbol(tab))}});
    }
    return list;
}

// The map is keyed by a tab's raw value, the same text as "value" in tabs(). A tab without a badge
// has no key at all, rather than a zero.
QVariantMap RuntimesPaneController::badges() const {
    QVariantMap map;
    if (auto count = managersBadge(model_)) {
        map.insert(q(rawValue(RuntimesTab::managers)), *count);
    }
    return map;
}

// "tool" is empty when the pill leads to no particular tool; openFromPill makes the same
// distinction.
QVariantMap RuntimesPaneController::pill() const {
    const auto state = runtimesPill(model_);
    return {{"symbol", q(state.symbol)},
            {"title", q(state.title)},
            {"color", pillColor(state.color)},
            {"tool", state.opens ? q(rawValue(*state.opens)) : QString()}};
}

bool RuntimesPaneController::hasRunner() const { return model_.helper().has_value(); }

// The stored choice is only a suggestion: the free function of the same name settles it against
// the model, which is why the call is qualified. The result is the raw value of a real tool, and
// detail() and moveSelection() dereference the parsed name relying on that.
QString RuntimesPaneController::selectedTool() const {
    const auto chosen = defaults_.string(settings::DefaultsKey::runtimesLanguage).value_or("");
    return q(rawValue(runtimespane::selectedTool(chosen, model_)));
}

QString RuntimesPaneController::loadError() const { return optionalText(*model_.loadError); }

// The index is the enum value of the tool, not a place in the list on screen, and it is not
// range-checked. "fraction" and "count" are filled for every kind of accessory, so the view must
// look at "accessory" before using them. With a count of 3, the help reads "3 versions installed".
QVariantMap RuntimesPaneController::row(int index) const {
    const auto tool = static_cast<RuntimeTool>(index);
    const auto accessory = rowAccessory(tool, model_, paths_);
    const auto look = tint(tool);
    const auto summary = rowSummary(tool, model_);
    return {{"tool", q(rawValue(tool))},
            {"name", q(runtimesclient::displayName(tool))},
            {"symbol", q(symbol(tool))},
            {"tint", QColor(look.red, look.green, look.blue)},
            {"summary", q(summary)},
            {"label", q(std::string(runtimesclient::displayName(tool)) + ", " + summary)},
            {"accessory", accessoryName(accessory.kind)},
            {"fraction", accessory.fraction},
            {"count", accessory.count},
            {"countHelp", QStringLiteral("%1 versions installed").arg(accessory.count)}};
}

// Together with otherRows(), splits listOrder in two by the same test, negated there. Each tool in
// the order lands in exactly one of the two lists, and both keep the order's sequence.
QVariantList RuntimesPaneController::installedRows() const {
    QVariantList rows;
    for (auto tool : listOrder(model_)) {
        if (isInstalledGroup(tool, model_)) {
            rows.append(row(static_cast<int>(tool)));
        }
    }
    return rows;
}

QVariantList RuntimesPaneController::otherRows() const {
    QVariantList rows;
    for (auto tool : listOrder(model_)) {
        if (!isInstalledGroup(tool, model_)) {
            rows.append(row(static_cast<int>(tool)));
        }
    }
    return rows;
}

// Builds the page of the selected tool. Some keys exist only in certain states, so the view has to
// check "installing" before reading progress, and must expect "error" to be absent.
QVariantMap RuntimesPaneController::detail() const {
    const auto tool = *runtimesclient::runtimeToolFromRaw(s(selectedTool()));
    const auto name = std::string(runtimesclient::displayName(tool));
    const auto look = tint(tool);
    QVariantMap map{{"tool", q(rawValue(tool))},
                    {"name", q(name)},
                    {"symbol", q(symbol(tool))},
                    {"tint", QColor(look.red, look.green, look.blue)},
                    {"isXcode", tool == RuntimeTool::xcode},
                    {"defaultLine", q(defaultLine(tool, model_))},
                    {"pinWarning", optionalText(homePinWarning(tool, model_, paths_))},
                    {"managersHint", optionalText(managersHint(tool, model_))},
                    {"pinFilesHelp", q(pinFilesHelp(tool))},
                    {"unavailable", q(std::string(runtimesclient::unavailableReason(tool).value_or("")))}};
    // Progress is looked up for the selected tool only. The four progress keys are added just when
    // an install is found, while "installing" is set in both branches.
    if (auto install = model_.installs->find(tool); install != model_.installs->end()) {
        const auto& progress = install->second;
        map.insert("installing", true);
        map.insert("progressTitle", q(name + " " + progress.version));
        map.insert("fraction", progress.fraction());
        map.insert("progressMessage", q(progress.message()));
        map.insert("spokenProgress", q(spokenProgress(progress.fraction(), progress.message())));
    } else {
        map.insert("installing", false);
    }
    // The error and the action that failed sit in separate maps. The action may be missing, and
    // then the error is still shown, with an empty title.
    if (auto error = model_.errors->find(tool); error != model_.errors->end()) {
        map.insert("error", q(error->second));
        auto action = model_.failedActions->find(tool);
        map.insert("failureTitle", action == model_.failedActions->end() ? QString()
                                                                          : q(action->second.failureMessage(tool)));
    }
    QVariantList versions;
    const auto found = model_.installed->find(tool);
    // A tool without an entry counts as having no versions. One branch of the conditional is a
    // temporary, so the result is a copy of the list, and the const reference keeps that copy
    // alive to the end of the method.
    const auto& installed = found == model_.installed->end() ? std::vector<runtimesclient::InstalledRuntime>{}
                                                              : found->second;
    for (const auto& runtime : installed) {
        // The last argument selects the fold's state. Both labels go into the row, the false one
        // as "foldShow" and the true one as "foldHide", so the view can open and close the fold
        // without asking the controller again.
        const auto text = versionRowText(tool, runtime, false);
        versions.append(QVariantMap{{"version", q(runtime.version)},
                                    {"path", q(runtime.path)},
                                    {"pathShown", q(paths_.abbreviated(runtime.path))},
                                    {"pathLabel", q("Installed in " + runtime.path)},
                                    {"isDefault", runtime.isDefault},
                                    {"lts", optionalText(runtime.ltsLabel())},
                                    {"verified", texts(runtime.verified)},
                                    {"working", model_.isWorking(tool, runtime.version)},
                                    {"removeTitle", q(text.removeTitle)},
                                    {"removeMessage", q(text.removeMessage)},
                                    {"removeLabel", q(text.removeLabel)},
                                    {"defaultTitle", q(text.defaultTitle)},
                                    {"defaultHelp", q(text.defaultHelp)},
                                    {"defaultLabel", q(text.defaultLabel)},
                                    {"foldShow", q(versionRowText(tool, runtime, false).foldLabel)},
                                    {"foldHide", q(versionRowText(tool, runtime, true).foldLabel)}});
    }
    map.insert("versions", versions);
    map.insert("versionsCaption", q(installedCaption(installed.size())));
    return map;
}

// "key" is the raw value that replace() expects back, while "manager" is the name to display. The
// order is that of the model's list.
QVariantList RuntimesPaneController::managers() const {
    QVariantList rows;
    for (const auto& install : *model_.managers) {
        const auto name = std::string(migration::Legacy::displayName(install.manager));
        const auto tools = migration::Legacy::tools(install.manager);
        // A manager that handles exactly one tool borrows that tool's symbol and tint. With two or
        // more, or with a tool name that doesn't parse, the row gets the general symbol and no
        // "tint" key.
        auto tool = tools.size() == 1 ? runtimesclient::runtimeToolFromRaw(tools.front()) : std::nullopt;
        // Replacing needs a runner and no install under way for any tool. The help text speaks
        // only of the install, so it is empty whenever installs is empty.
        QVariantMap row{{"manager", q(name)},
                        {"key", q(migration::Legacy::rawValue(install.manager))},
                        {"subtitle", q(versionsSummary(install))},
                        {"symbol", tool ? q(symbol(*tool)) : QStringLiteral("square.stack.3d.up.fill")},
                        {"replaceEnabled", hasRunner() && model_.installs->empty()},
                        {"replaceHelp", model_.installs->empty() ? QString()
                                                                 : QStringLiteral("Wait for the install under way to finish.")},
                        {"replaceLabel", q("Replace " + name + " with Quillfen")}};
        if (tool) {
            const auto look = tint(*tool);
            row.insert("tint", QColor(look.red, look.green, look.blue));
        }
        rows.append(row);
    }
    return rows;
}

QVariantList RuntimesPaneController::managerNames() const {
    QVariantList names;
    for (auto manager : migration::Legacy::allCases()) {
        names.append(q(migration::Legacy::displayName(manager)));
    }
    return names;
}

// Each row's state comes from the variant in runtime.need, plus the two maps keyed by formula for
// removals under way and their errors. A formula that matches no tool gets the mug symbol and no
// "tint" key.
QVariantMap RuntimesPaneController::brew() const {
    using B = runtimesclient::BrewRuntime;
    QVariantList rows;
    for (const auto& runtime : *model_.brewRuntimes) {
        const bool working = model_.brewWorking->contains(runtime.formula);
        auto tool = runtimesclient::runtimeToolFromFormula(runtime.formula);
        const auto* unknown = std::get_if<B::Unknown>(&runtime.need);
        auto error = model_.brewErrors->find(runtime.formula);
        // A removal under way takes precedence over a check in the spinner text: a formula that is
        // both being removed and still checking shows "Removing". An empty spinner text means
        // neither applies.
        QVariantMap row{{"formula", q(runtime.formula)},
                        {"subtitle", q(brewNeedText(runtime))},
                        {"symbol", tool ? q(symbol(*tool)) : QStringLiteral("mug.fill")},
                        {"working", working},
                        {"spinner", working ? QStringLiteral("Removing")
                                            : std::holds_alternative<B::Checking>(runtime.need) ? QStringLiteral("Checking")
                                                                                                 : QString()},
                        {"removable", std::holds_alternative<B::Removable>(runtime.need)},
                        {"unknown", unknown ? q(unknown->description) : QString()},
                        {"error", error == model_.brewErrors->end() ? QString() : q(error->second)},
                        {"failureTitle", q("Homebrew couldn't remove " + runtime.formula)},
                        {"removeLabel", q("Remove " + runtime.formula + " with Homebrew")},
                        {"confirmTitle", q("Remove " + runtime.formula + " with Homebrew?")},
                        {"confirmMessage", q("Homebrew uninstalls " + runtime.formula +
                                             "; it does not go to the Trash. Quillfen's own versions stay as they are.")}};
        if (tool) {
            const auto look = tint(*tool);
            row.insert("tint", QColor(look.red, look.green, look.blue));
        }
        rows.append(row);
    }
    // With no Homebrew runtimes the summary is an empty string and brewSummary is not called.
    return {{"rows", rows},
            {"summary", model_.brewRuntimes->empty() ? QString() : q(brewSummary(*model_.brewRuntimes))},
            {"openByDefault", brewFoldOpenByDefault(*model_.brewRuntimes)}};
}

void RuntimesPaneController::lookAgain() { model_.detectManagers(); }

void RuntimesPaneController::removeBrew(const QString& formula) { model_.removeBrewRuntime(s(formula)); }

// The three calls return no result here. What they find reaches the view through the followed
// fields and modelChanged.
void RuntimesPaneController::reload() {
    model_.refresh();
    model_.detectManagers();
    model_.updateAdminHelperState();
}

// The flag is kept for the application state handler in the constructor, which reloads only while
// it is true.
void RuntimesPaneController::paneShown(bool shown) {
    shown_ = shown;
    if (shown) {
        reload();
    }
}

// Names that don't parse are refused before they reach the defaults. The defaults are not a
// followed model field, so modelChanged has to be called by hand; without it the selection and the
// detail page would stay on the old tool.
void RuntimesPaneController::pick(const QString& tool) {
    if (!runtimesclient::runtimeToolFromRaw(s(tool))) {
        return;
    }
    defaults_.remember(settings::DefaultsKey::runtimesLanguage, s(tool));
    modelChanged();
}

// When moved() finds no tool in that direction, the selection stays and nothing is written.
void RuntimesPaneController::moveSelection(bool up) {
    const auto current = *runtimesclient::runtimeToolFromRaw(s(selectedTool()));
    if (auto next = moved(current, up ? Direction::up : Direction::down, model_)) {
        pick(q(rawValue(*next)));
    }
}

// Asks the model for the pill again instead of using the cached map, so the tool opened fits the
// state at the click. The languages tab is shown even when the pill names no tool.
void RuntimesPaneController::openFromPill() {
    setTab(q(rawValue(RuntimesTab::languages)));
    if (auto tool = runtimesPill(model_).opens) {
        pick(q(rawValue(*tool)));
    }
}

void RuntimesPaneController::retryLoad() { model_.refresh(); }

// As in install(), setDefault() and remove(), a tool name that doesn't parse is ignored without an
// error.
void RuntimesPaneController::retry(const QString& tool) {
    if (auto which = runtimesclient::runtimeToolFromRaw(s(tool))) {
        model_.retry(*which);
    }
}

void RuntimesPaneController::loadReleases(const QString& tool, bool refresh) {
    // Nothing to ask a publisher that has no build for this computer.
    if (auto which = runtimesclient::runtimeToolFromRaw(s(tool)); which && !runtimesclient::unavailableReason(*which)) {
        // Runs on the next pass of the event loop, so fields the model changes while starting the
        // load don't signal in the middle of the QML code that asked. With this as context, the
        // call is dropped if the controller is destroyed first.
        QTimer::singleShot(0, this, [this, which = *which, refresh] { model_.loadReleases(which, refresh); });
    }
}

// Answers for one tool in one of three states, named by "state": "loading", "failed" or "loaded".
// Only "loaded" carries rows. The last argument is not read, so the answer doesn't depend on it.
QVariantMap RuntimesPaneController::releases(const QString& toolName, const QString& filter, int limit, int) const {
    // An unknown name is treated as node, so the caller gets a complete map instead of a failure.
    const auto tool = runtimesclient::runtimeToolFromRaw(s(toolName)).value_or(RuntimeTool::node);
    const auto name = std::string(runtimesclient::displayName(tool));
    // These keys are set before the early returns, so the filter field and the reload button have
    // their texts in every state.
    QVariantMap map{{"placeholder", q(filterPlaceholder(tool))},
                    {"filterLabel", q("Filter " + name + " versions")},
                    {"reloadLabel", q("Reload the " + name + " releases")},
                    {"busy", model_.installs->contains(tool)}};
    const auto entry = model_.remote->find(tool);
    // No entry yet and a load under way look the same to the view, so it shows loading even before
    // loadReleases has run.
    if (entry == model_.remote->end() || entry->second.isLoading()) {
        map.insert("state", QStringLiteral("loading"));
        return map;
    }
    if (const auto* failed = entry->second.failed()) {
        map.insert("state", QStringLiteral("failed"));
        map.insert("failureTitle", q("Couldn't list the " + name + " versions for this computer"));
        map.insert("failure", q(failed->description));
        return map;
    }
    map.insert("state", QStringLiteral("loaded"));
    const auto matches = matchingReleases(*entry->second.loaded(), s(filter));
    // Counted after filtering: the note, the count text and the "more" button all describe the
    // matches, not the publisher's whole list.
    const int count = static_cast<int>(matches.size());
    map.insert("note", optionalText(emptyReleasesNote(matches.size(), s(filter))));
    ReleasePaging paging{.limit = limit};
    const auto found = model_.installed->find(tool);
    QVariantList rows;
    // The rows are indexed without a further check, so paging.shown(count) must never exceed
    // count. For no matches it has to be 0.
    for (int i = 0; i < paging.shown(count); ++i) {
        const auto& release = matches[static_cast<std::size_t>(i)];
        bool installed = false;
        if (found != model_.installed->end()) {
            for (const auto& runtime : found->second) {
                // Versions are compared as exact text: an installed "22.1.0" marks the release
                // "22.1.0", but would not mark "v22.1.0".
                installed = installed || runtime.version == release.version;
            }
        }
        rows.append(QVariantMap{{"version", q(release.version)},
                                {"lts", optionalText(release.ltsLabel())},
                                {"date", optionalText(release.date)},
                                {"installed", installed},
                                {"installLabel", q("Install " + release.version)}});
    }
    map.insert("rows", rows);
    map.insert("hasMore", paging.hasMore(count));
    map.insert("countText", q(paging.countText(count)));
    map.insert("moreTitle", paging.hasMore(count) ? q(paging.moreTitle(count)) : QString());
    return map;
}

// Returns at once as far as the view is concerned: progress shows up in the model's installs and a
// failure in its errors, both read by detail().
void RuntimesPaneController::install(const QString& tool, const QString& version) {
    if (auto which = runtimesclient::runtimeToolFromRaw(s(tool))) {
        model_.beginInstall(*which, s(version));
    }
}

void RuntimesPaneController::setDefault(const QString& tool, const QString& version) {
    if (auto which = runtimesclient::runtimeToolFromRaw(s(tool))) {
        // Xcode has a model call of its own for becoming the default; all other tools share one.
        // remove() makes no such distinction.
        if (*which == RuntimeTool::xcode) {
            model_.makeXcodeDefault(s(version));
        } else {
            model_.setDefault(*which, s(version));
        }
    }
}

void RuntimesPaneController::remove(const QString& tool, const QString& version) {
    if (auto which = runtimesclient::runtimeToolFromRaw(s(tool))) {
        model_.uninstall(*which, s(version));
    }
}

void RuntimesPaneController::replace(const QString& manager) {
    const auto which = migration::Legacy::fromRawValue(s(manager));
    const auto& found = *model_.managers;
    // A manager name that doesn't parse leaves "which" empty, so the predicate matches nothing and
    // the search ends like one for a manager that is no longer listed.
    auto install = std::find_if(found.begin(), found.end(), [&](const auto& i) { return which && i.manager == *which; });
    // A second request while a sheet is open is ignored; closeReplacement has to clear the pointer
    // first.
    if (install == found.end() || replacement_) {
        return;
    }
    // The sheet takes the install by value, so it keeps its own copy when the model later replaces
    // its list of managers.
    replacement_ = new ReplaceSheetController(model_, *install, this);
    emit replacementChanged();
}

void RuntimesPaneController::closeReplacement() {
    // The pointer is cleared before the signal, so handlers already read null and let go of the
    // sheet, and a new replacement may start from within them. A second close finds null and does
    // nothing.
    if (auto* gone = std::exchange(replacement_, nullptr)) {
        emit replacementChanged();
        // The sheet's views may still be finishing the event that closed it.
        gone->deleteLater();
    }
}

QVariantMap RuntimesPaneController::xcode() const {
    const auto found = model_.installed->find(RuntimeTool::xcode);
    const auto versions = found == model_.installed->end() ? std::vector<runtimesclient::InstalledRuntime>{}
                                                            : found->second;
    QVariantList setups;
    // Setups still to be finished are worked out from the installed versions and the model's
    // pending ones together. Each version is the text that finishSetup() takes back.
    for (const auto& version : pendingSetups(versions, *model_.xcodeSetupPending)) {
        setups.append(QVariantMap{{"version", q(version)},
                                  {"title", q("Finish setting up Xcode " + version)},
                                  {"working", model_.isWorking(RuntimeTool::xcode, version)}});
    }
    // An optional bool with three meanings: no value gives "unknown", true gives "in" and false
    // gives "out". The first test asks whether there is a value, the second reads it, and that
    // order matters because an empty optional must not be dereferenced.
    const auto& signedIn = *model_.appleSignedIn;
    QVariantMap map{{"appleSubtitle", q(appleRowSubtitle(signedIn))},
                    {"appleState", !signedIn ? QStringLiteral("unknown") : *signedIn ? QStringLiteral("in")
                                                                                      : QStringLiteral("out")},
                    {"appleError", optionalText(*model_.appleSessionError)},
                    {"helperError", optionalText(*model_.adminHelperError)},
                    {"helperWorking", *model_.adminHelperWorking},
                    {"setups", setups}};
    // Without a helper row to offer, the "helper" key is left out entirely, and the view must test
    // for it.
    if (auto helper = helperRow(*model_.adminHelper)) {
        map.insert("helper", QVariantMap{{"subtitle", q(helper->subtitle)},
                                         {"button", q(helper->button)},
                                         {"prominent", helper->kind == HelperRow::Kind::prominent},
                                         {"help", q(helper->help)}});
    }
    return map;
}

void RuntimesPaneController::checkAppleSession() {
    // Deferred for the same reason as in loadReleases: the check may change model fields while QML
    // is still evaluating.
    QTimer::singleShot(0, this, [this] { model_.checkAppleSession(); });
}

// Only raises the flag. The constructor's connection turns the change into signingInChanged, and
// the view opens the sheet in response.
void RuntimesPaneController::signIn() { model_.signingIn.set(true); }

// Stores what the sign-in sheet needs for later use. The service is not reparented here, nor
// deleted in the destructor, so its owner must keep it alive.
void RuntimesPaneController::offerSignIn(QObject* service, QUrl sheet) {
    signInService_ = service;
    signInSheet_ = std::move(sheet);
}

bool RuntimesPaneController::signingIn() const { return *model_.signingIn; }

// The cookie header carries the user's session. It goes straight to the model and is kept in no
// member of this class.
void RuntimesPaneController::saveAppleSession(const std::string& cookieHeader) {
    model_.saveAppleSession(cookieHeader);
}

void RuntimesPaneController::cancelSignIn() { model_.cancelSignIn(); }

void RuntimesPaneController::signOut() { model_.signOut(); }

// Decides by the helper's state at the moment of the click, not by the button text that was drawn.
// If approval was given in between, the action follows the new state. In the unavailable state a
// click has no effect.
void RuntimesPaneController::helperAction() {
    switch (*model_.adminHelper) {
    case runtimesclient::AdminHelperState::off:
        model_.turnOnAdminHelper();
        break;
    case runtimesclient::AdminHelperState::needsApproval:
        model_.openLoginItems();
        break;
    case runtimesclient::AdminHelperState::on:
        model_.turnOffAdminHelper();
        break;
    case runtimesclient::AdminHelperState::unavailable:
        break;
    }
}

void RuntimesPaneController::finishSetup(const QString& version) { model_.finishXcodeSetup(s(version)); }

// Follows the same pattern as releases(): a missing entry counts as loading, the subtitle is
// present in every state, and the lists come only with "loaded". The last argument is not read
// here either.
QVariantMap RuntimesPaneController::platforms(const QString& xcodeName, int) const {
    const std::string xcode = s(xcodeName);
    QVariantMap map{{"subtitle", q("For Xcode " + xcode + ". Several gigabytes each.")}};
    const auto entry = model_.platforms->find(xcode);
    if (entry == model_.platforms->end() || entry->second.isLoading()) {
        map.insert("state", QStringLiteral("loading"));
        return map;
    }
    if (const auto* failed = entry->second.failed()) {
        map.insert("state", QStringLiteral("failed"));
        map.insert("failureTitle", q("Couldn't read Xcode " + xcode + "'s simulator platforms"));
        map.insert("failure", q(failed->description));
        return map;
    }
    const auto& listing = *entry->second.loaded();
    // Indexed by the numeric value of the line's status, so the order must match that enum: value
    // 0 gives "removing", value 1 gives "size". Reordering the enum would mislabel rows, and a
    // fifth value would read past the end of the array.
    static const char* const statuses[] = {"removing", "size", "state", "none"};
    QVariantList runtimes;
    for (const auto& runtime : runtimesFor(listing)) {
        const auto line = runtimeLine(runtime, xcode, model_.platformRemovals->contains(runtime.runtimeID));
        // Removals and their errors are keyed by runtimeID, not by the "id" of the row, so
        // removePlatform must be given "runtimeID".
        const auto error = model_.platformRemovalErrors->find(runtime.runtimeID);
        const std::string named = runtime.name + " " + runtime.version;
        runtimes.append(QVariantMap{{"id", q(runtime.id())},
                                    {"runtimeID", q(runtime.runtimeID)},
                                    {"title", q(named)},
                                    {"build", optionalText(runtime.build)},
                                    {"status", QString::fromLatin1(statuses[static_cast<int>(line.status)])},
                                    {"statusText", q(line.statusText)},
                                    {"canRemove", line.canRemove},
                                    {"removalMessage", q(line.removalMessage)},
                                    {"removeLabel", q("Remove the " + named + " simulator runtime")},
                                    {"error", error == model_.platformRemovalErrors->end() ? QString() : q(error->second)},
                                    {"errorTitle", q("Couldn't remove the " + named + " simulator")}});
    }
    QVariantList downloadable;
    for (const auto& name : listing.downloadable) {
        // Installs are tracked per pair of Xcode and platform name, so the same platform
        // downloading for one Xcode does not show as installing under another.
        const runtimesclient::XcodePlatformID key{xcode, name};
        const auto install = model_.platformInstalls->find(key);
        const auto error = model_.platformInstallErrors->find(key);
        QVariantMap row{{"name", q(name)},
                        {"installLabel", q("Install the " + name + " simulator platform")},
                        {"installing", install != model_.platformInstalls->end()},
                        {"error", error == model_.platformInstallErrors->end() ? QString() : q(error->second)},
                        {"errorTitle", q("Couldn't install the " + name + " simulator")}};
        // As on the detail page, the progress keys exist only while an install is under way;
        // "installing" is always there to check first.
        if (install != model_.platformInstalls->end()) {
            const auto& progress = install->second;
            row.insert("fraction", progress.fraction());
            row.insert("message", q(progress.message()));
            row.insert("spoken", q(spokenProgress(progress.fraction(), progress.message())));
        }
        downloadable.append(row);
    }
    map.insert("state", QStringLiteral("loaded"));
    map.insert("runtimes", runtimes);
    map.insert("downloadable", downloadable);
    // Each note stands in for an empty list. With no runtimes and two platforms to download,
    // "noneNote" has text and "allNote" is empty.
    map.insert("noneNote", runtimes.isEmpty() ? q("No simulator runtime for Xcode " + xcode + " installed yet.") : QString());
    map.insert("allNote", downloadable.isEmpty() ? q("Every platform Xcode " + xcode + " has is installed.") : QString());
    return map;
}

void RuntimesPaneController::loadPlatforms(const QString& xcode) {
    // The name is converted before the delay, so the lambda owns its text and doesn't depend on
    // the caller's string. The deferral works as in loadReleases.
    QTimer::singleShot(0, this, [this, xcode = s(xcode)] { model_.loadPlatforms(xcode); });
}

// Progress and errors come back under the pair of this Xcode and this name, which platforms()
// looks up for the row.
void RuntimesPaneController::installPlatform(const QString& name, const QString& xcode) {
    model_.installPlatform(s(name), s(xcode));
}

void RuntimesPaneController::removePlatform(const QString& runtimeID, const QString& xcode) {
    model_.removePlatform(s(runtimeID), s(xcode));
}

} // namespace quillfen::runtimespane
