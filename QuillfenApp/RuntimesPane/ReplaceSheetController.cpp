/*
 * Turns the state of one manager's replacement into plain values that a view can show. The
 * constructor builds the flow and follows its fields and those of the model; a change in one of
 * them runs changed(), which computes the published values again and signals those that differ.
 * What the user does goes the other way, through small methods that pass it to the flow or the
 * model, and its effect comes back along the same path. The methods that build the values just
 * read, so they may run as often as the fields change.
 */
#include "QuillfenApp/RuntimesPane/ReplaceSheetController.hpp"

#include <QColor>
#include <QTimer>

#include "QuillfenApp/RuntimesPaneModel/Languages.hpp"
#include "QuillfenApp/RuntimesPaneModel/ManagerReplacement.hpp"
#include "QuillfenApp/RuntimesPaneModel/ReplaceSheetText.hpp"
#include "QuillfenApp/RuntimesPaneModel/RuntimesTab.hpp"
#include "QuillfenApp/RuntimesPaneModel/ToolLook.hpp"
#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"

namespace quillfen::runtimespane {

namespace {

using runtimesclient::displayName;
using runtimesclient::runtimeToolFromRaw;

// A string_view need not end in a zero byte, so the length is passed along.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QVariantList lines(const std::vector<migration::RcLine>& rcLines) {
    QVariantList out;
    for (const auto& line : rcLines) {
        out.append(QVariantMap{{"number", line.number}, {"text", q(line.text)}});
    }
    return out;
}

// The keys shared by the rows of the result. Cases that need more, such as a title or files,
// insert them into the returned map.
QVariantMap lineView(const QString& view, const QString& symbol, const QString& color, const std::string& text) {
    return {{"view", view}, {"symbol", symbol}, {"color", color}, {"text", q(text)}};
}

} // namespace

// flow_ is given jobs_->jobs(), so jobs_ has to be built first. Members are built in the order the
// class declares them, whatever the order of this list, so the declarations must keep jobs_ ahead
// of flow_.
ReplaceSheetController::ReplaceSheetController(runtimesclient::RuntimesModel& model, migration::LegacyInstall install,
                                               QObject* parent)
    : QObject(parent),
      model_(model),
      jobs_(std::make_unique<MigrationJobs>(model.executor(), model.paths(), model.detection())),
      flow_(std::make_unique<ManagerReplacement>(std::move(install), model, ReplacementActions::of(model),
                                                 jobs_->jobs())) {
    follow(flow_->phase);
    follow(flow_->shellLines);
    follow(flow_->restore);
    follow(flow_->alsoRemove);
    follow(flow_->unchecked);
    follow(model_.installed);
    follow(model_.remote);
    follow(model_.installs);
    // Fills the values once by hand, since no followed field has changed yet.
    changed();
    // The sheet has appeared: read the shell lines it would turn off and the release
    // lists its versions need, once the event that opened it is over.
    QTimer::singleShot(0, this, [this] {
        // The controller is the timer's context object, so if it is destroyed before the timer
        // fires, neither read starts.
        flow_->loadShellLines();
        flow_->loadAvailability();
    });
}

// The connections capture this, and the model is not owned here, so one left behind would call a
// destroyed controller. The flow's fields are still alive at this point, because members are
// destroyed after the body has run.
ReplaceSheetController::~ReplaceSheetController() {
    for (auto& disconnect : disconnects_) {
        disconnect();
    }
}

// Connects one field to changed() and keeps a closure that undoes it. The closure hides the type
// of the field, so fields of different types fit in one list. It holds a reference, so the field
// must live until the destructor has run it.
template <class Field>
void ReplaceSheetController::follow(Field& field) {
    auto id = field.changed.connect([this] { changed(); });
    disconnects_.push_back([&field, id] { field.changed.disconnect(id); });
}

// Stores the new value before the signal goes out, so a slot that reads the cache finds the new
// one. Equal values are dropped, which makes it harmless to compute everything again after a small
// change.
template <class T>
void ReplaceSheetController::publish(T& cache, T value, void (ReplaceSheetController::*signal)()) {
    if (cache != value) {
        cache = std::move(value);
        emit(this->*signal)();
    }
}

// The values are published one after another. While a slot of phaseChanged runs, the caches
// further down still hold what they had before, so a slot should not expect title or step to match
// the new phase yet.
void ReplaceSheetController::changed() {
    publish(phase_, phase(), &ReplaceSheetController::phaseChanged);
    publish(title_, title(), &ReplaceSheetController::titleChanged);
    publish(note_, note(), &ReplaceSheetController::noteChanged);
    publish(checklist_, checklist(), &ReplaceSheetController::checklistChanged);
    publish(shellLines_, shellLines(), &ReplaceSheetController::shellLinesChanged);
    publish(removal_, removal(), &ReplaceSheetController::removalChanged);
    publish(primary_, primary(), &ReplaceSheetController::primaryChanged);
    publish(step_, step(), &ReplaceSheetController::stepChanged);
    publish(stop_, stop(), &ReplaceSheetController::stopChanged);
    publish(result_, result(), &ReplaceSheetController::resultChanged);
}

QString ReplaceSheetController::manager() const { return q(migration::Legacy::displayName(flow_->install().manager)); }

QString ReplaceSheetController::phase() const {
    static const char* const names[] = {"reviewing", "running", "stopped", "done"};
    // The variant's index picks the name, so the names must stay in the order of the phase's
    // alternatives, one for each.
    return QString::fromLatin1(names[flow_->phase->index()]);
}

QString ReplaceSheetController::title() const { return q(sheetTitle(*flow_)); }

QString ReplaceSheetController::note() const { return q(sheetNote(*flow_)); }

QVariantMap ReplaceSheetController::checklist() const {
    const auto& install = flow_->install();
    // One group per tool in the order each first occurs; the rows keep their place in
    // the install's list, by which a tick names them.
    QVariantList groups;
    // The two lists run in parallel: rows[g] holds the rows of the tool order[g]. Versions of
    // tools a, b, a give group a the indexes 0 and 2, and group b the index 1.
    std::vector<std::string> order;
    std::vector<QVariantList> rows;
    for (std::size_t i = 0; i < install.versions.size(); ++i) {
        const auto& version = install.versions[i];
        auto at = std::find(order.begin(), order.end(), version.tool);
        if (at == order.end()) {
            order.push_back(version.tool);
            rows.emplace_back();
            // Taken anew, because push_back may have moved the storage and left the old iterator
            // invalid.
            at = order.end() - 1;
        }
        const auto state = availability(version, model_);
        // The request is shown when it says more than the name: version 20.11.0 asked for as 20
        // shows "as 20", while a request equal to the name, or latest, shows nothing.
        const bool shows = version.request != version.name && version.request != "latest";
        // enabled, checking and muted are read from one variant, so at most one of them is true
        // for a row.
        rows[static_cast<std::size_t>(at - order.begin())].append(QVariantMap{
            {"index", static_cast<int>(i)},
            {"name", q(version.name)},
            {"request", shows ? q("as " + version.request) : QString()},
            {"isDefault", version.isDefault},
            {"enabled", std::holds_alternative<Availability::Available>(state.value)},
            {"checked", flow_->isChecked(version)},
            {"checking", std::holds_alternative<Availability::Checking>(state.value)},
            {"muted", std::holds_alternative<Availability::Unavailable>(state.value)},
            {"status", q(availabilityText(state, version))},
            {"note", q(version.note.value_or(""))},
            {"label", q(checkLabel(toolTitle(version.tool), version))},
            {"hint", q(checkHint(state, version))}});
    }
    for (std::size_t g = 0; g < order.size(); ++g) {
        // A tool that is not known here has no value: its group keeps the general symbol and gets
        // neither a tint nor a look at the release lists.
        const auto tool = runtimeToolFromRaw(order[g]);
        QVariantMap group{{"tool", q(order[g])},
                          {"title", q(toolTitle(order[g]))},
                          {"symbol", tool ? q(symbol(*tool)) : QStringLiteral("shippingbox.fill")},
                          {"rows", rows[g]},
                          {"failure", QString()}};
        if (tool) {
            const auto look = tint(*tool);
            group.insert("tint", QColor(look.red, look.green, look.blue));
            // A tool without an entry has no failure to show. failureTitle exists just when the
            // list failed, while failure is there in both cases and empty otherwise.
            if (auto entry = model_.remote->find(*tool); entry != model_.remote->end() && entry->second.failed()) {
                group.insert("failure", q(entry->second.failed()->description));
                group.insert("failureTitle",
                             q("Couldn't list the " + std::string(displayName(*tool)) + " versions for this computer"));
            }
        }
        groups.append(group);
    }
    return {{"groups", groups},
            {"emptyNote", install.versions.empty()
                              ? q(std::string(migration::Legacy::displayName(install.manager)) +
                                  " has no versions Quillfen can install.")
                              : QString()}};
}

QVariantList ReplaceSheetController::globals() const {
    QVariantList out;
    for (const auto& entry : flow_->install().globals) {
        QVariantList packages;
        for (const auto& package : entry.packages) {
            packages.append(q(packageLine(package)));
        }
        QVariantList skipped;
        for (const auto& name : entry.skipped) {
            skipped.append(q(skippedNote(name, entry.tool)));
        }
        // The key joins three texts with a control character, so that ab and c cannot give the
        // same key as a and bc. goesInto stays empty for an entry that has skipped names and no
        // packages.
        out.append(QVariantMap{{"key", q(entry.tool + "\x1f" + entry.name + "\x1f" + entry.request)},
                               {"heading", q(toolTitle(entry.tool) + " " + entry.name)},
                               {"goesInto", entry.packages.empty() ? QString() : q(goesIntoLine(entry))},
                               {"packages", packages},
                               {"skipped", skipped}});
    }
    return out;
}

// state tells the view which other keys to expect: a note for an installer, nothing more while
// loading, a failure when the read failed, and a note with the edits once loaded.
QVariantMap ReplaceSheetController::shellLines() const {
    const auto manager = flow_->install().manager;
    // Tested before the preview, so an installer gets its note whatever state the preview is in.
    if (migration::Legacy::isInstaller(manager)) {
        return {{"state", QStringLiteral("installer")}, {"note", q(installerShellNote(manager))}};
    }
    const auto& preview = *flow_->shellLines;
    if (preview.isLoading()) {
        return {{"state", QStringLiteral("loading")}};
    }
    if (const auto* failed = preview.failed()) {
        return {{"state", QStringLiteral("failed")}, {"failure", q(failed->description)}};
    }
    // A preview that is neither loading nor failed is taken as loaded. A further state would need
    // a branch of its own above this line.
    const auto relevant = relevantEdits(*preview.loaded());
    QVariantList edits;
    for (const auto& edit : relevant) {
        edits.append(QVariantMap{{"file", q(model_.paths().abbreviated(edit.file.string()))},
                                 {"changed", lines(edit.changed)},
                                 {"kept", lines(edit.kept)},
                                 {"keptNote", edit.kept.empty() ? QString() : q(keptLinesNote(edit.kept.size()))}});
    }
    return {{"state", QStringLiteral("loaded")},
            {"note", q(shellLinesNote(!relevant.empty(), manager))},
            {"edits", edits}};
}

QVariantMap ReplaceSheetController::removal() const {
    const auto& install = flow_->install();
    const std::string name(migration::Legacy::displayName(install.manager));
    const bool on = *flow_->alsoRemove;
    QVariantList foreign;
    for (const auto& tool : install.foreign) {
        foreign.append(q(foreignToolNote(tool, install.manager, on)));
    }
    QVariantList folders;
    for (const auto& folder : install.folders) {
        folders.append(q(model_.paths().abbreviated(folder.string())));
    }
    QVariantList unremovable;
    for (const auto& path : install.unremovable) {
        unremovable.append(q(unremovableNote(path, model_.paths())));
    }
    // The folders are listed whether or not the switch is on; trash says if that part applies,
    // which takes the switch and at least one path in either list. The Homebrew text is emptied
    // here when the switch is off.
    return {{"title", q("Remove " + name)},
            {"toggle", q("Also remove " + name)},
            {"explanation", q(removalExplanation(install.manager))},
            {"alsoRemove", on},
            {"foreign", foreign},
            {"trash", on && (!folders.isEmpty() || !unremovable.isEmpty())},
            {"folders", folders},
            {"unremovable", unremovable},
            {"brew", on ? q(homebrewPackages(install)) : QString()}};
}

// Two things disable the button: a check still under way, and a model without a helper. The help
// text explains the first alone.
QVariantMap ReplaceSheetController::primary() const {
    const bool checking = flow_->isChecking();
    return {{"label", q(primaryLabel(*flow_))},
            {"hint", q(primaryHint(*flow_))},
            {"destructive", *flow_->alsoRemove},
            {"enabled", !checking && model_.helper().has_value()},
            {"help", checking ? QStringLiteral("Looking for the versions Quillfen can install…") : QString()}};
}

// An empty map means that nothing is running, since a step under way has a title key at least.
QVariantMap ReplaceSheetController::step() const {
    const auto* running = std::get_if<ManagerReplacement::Running>(&*flow_->phase);
    if (!running) {
        return {};
    }
    const auto& step = running->step;
    QVariantMap map{{"title", q(step.title)}, {"detail", q(step.detail.value_or(""))}, {"progress", false}};
    if (step.tool) {
        // A step can name a tool before its install is in the model. progress stays false until
        // then, and the keys that go with it are missing.
        if (auto install = model_.installs->find(*step.tool); install != model_.installs->end()) {
            const auto& progress = install->second;
            map.insert("progress", true);
            map.insert("progressTitle", q(std::string(displayName(*step.tool)) + " " + progress.version));
            map.insert("fraction", progress.fraction());
            map.insert("message", q(progress.message()));
            map.insert("spoken", q(spokenProgress(progress.fraction(), progress.message())));
        }
    }
    return map;
}

// Empty in every phase but stopped, in the same way as step().
QVariantMap ReplaceSheetController::stop() const {
    const auto* stopped = std::get_if<ManagerReplacement::Stopped>(&*flow_->phase);
    if (!stopped) {
        return {};
    }
    return {{"title", q("Replacing " + std::string(migration::Legacy::displayName(flow_->install().manager)) + " stopped")},
            {"message", q(stopped->stop.message)},
            {"installed", q(keptInstallsLine(stopped->stop))}};
}

QVariantMap ReplaceSheetController::result() const {
    const auto* done = std::get_if<ManagerReplacement::Done>(&*flow_->phase);
    if (!done) {
        return {};
    }
    using K = ResultLine::Kind;
    const auto& summary = done->summary;
    const auto manager = flow_->install().manager;
    const std::string name(migration::Legacy::displayName(manager));
    QVariantList rows;
    for (const auto& line : resultLines(summary, manager, model_.paths())) {
        // There is no default case, so a new kind of line adds no row until it is given a case
        // here.
        switch (line.kind) {
        case K::installed:
            rows.append(lineView("summary", "checkmark.circle.fill", "green", line.text));
            break;
        case K::defaults:
            rows.append(lineView("summary", "star.circle.fill", "accent", line.text));
            break;
        case K::moved:
        case K::uninstalled:
            rows.append(lineView("summary", "shippingbox.circle.fill", "accent", line.text));
            break;
        case K::failedMove:
            rows.append(lineView("error", "exclamationmark.triangle.fill", "red", line.text));
            break;
        case K::skipped:
            rows.append(lineView("error", "link", "orange", line.text));
            break;
        case K::linesOff:
            rows.append(lineView("summary", "terminal.fill", "accent", line.text));
            break;
        case K::linesKept: {
            auto row = lineView("error", "hand.raised.fill", "orange", line.text);
            // The summary's own edits come first, and those of the removal stand in when there are
            // none. With neither, the empty list of the summary is used, so a missing removal is
            // not dereferenced.
            const auto& edits = !summary.edits.empty() || !summary.removal ? summary.edits : summary.removal->edits;
            QVariantList files;
            for (const auto& edit : edits) {
                // A file whose lines were all turned off has nothing to list here.
                if (!edit.kept.empty()) {
                    files.append(QVariantMap{{"file", q(model_.paths().abbreviated(edit.file.string()))},
                                             {"lines", lines(edit.kept)}});
                }
            }
            row.insert("files", files);
            rows.append(row);
            break;
        }
        case K::trashed:
            rows.append(lineView("summary", "trash.circle.fill", "accent", line.text));
            break;
        case K::removalFailure: {
            auto row = lineView("failure", "", "red", line.text);
            row.insert("title", q("Part of " + name + " wasn't removed"));
            rows.append(row);
            break;
        }
        case K::notRequested:
            rows.append(lineView("note", "", "", line.text));
            break;
        case K::kept: {
            auto row = lineView("error", "hand.raised.fill", "orange", line.text);
            // Marks the one row that offers a way on: the view can answer it with removeAnyway().
            row.insert("removeAnyway", true);
            row.insert("removeAnywayHint", q("Moves " + name + "'s folders to the Trash, with the packages that did not move"));
            rows.append(row);
            break;
        }
        case K::removalError: {
            auto row = lineView("failure", "", "red", line.text);
            row.insert("title", q("Couldn't remove " + name));
            rows.append(row);
            break;
        }
        }
    }
    using R = ManagerReplacement;
    const auto& restore = *flow_->restore;
    // The card appears once at least one shell line was turned off. It is enabled when idle and
    // again after a failure, so a failed restore can be tried once more, but not while one is
    // working or done.
    QVariantMap card{{"shown", summary.linesTurnedOff() >= 1},
                     {"working", std::holds_alternative<R::RestoreWorking>(restore)},
                     {"enabled", std::holds_alternative<R::RestoreIdle>(restore) ||
                                     std::holds_alternative<R::RestoreFailed>(restore)},
                     {"line", QString()},
                     {"failure", QString()}};
    if (const auto* restored = std::get_if<R::RestoreDone>(&restore)) {
        card.insert("line", q(restoredLine(restored->count, summary, manager)));
    } else if (const auto* failed = std::get_if<R::RestoreFailed>(&restore)) {
        card.insert("failure", q(failed->description));
    }
    return {{"lines", rows}, {"restore", card}};
}

void ReplaceSheetController::setChecked(int version, bool checked) {
    const auto& versions = flow_->install().versions;
    // The number is the index that checklist() gave the row. One outside the list is ignored, and
    // the sign is tested before the cast to an unsigned type.
    if (version >= 0 && static_cast<std::size_t>(version) < versions.size()) {
        flow_->setChecked(versions[static_cast<std::size_t>(version)], checked);
    }
}

// Set through the field, which is followed, so the removal text and the button are computed again
// without a call here.
void ReplaceSheetController::setAlsoRemove(bool on) { flow_->alsoRemove.set(on); }

void ReplaceSheetController::retryReleases(const QString& tool) {
    if (auto which = runtimeToolFromRaw(tool.toStdString())) {
        // Waits for the next turn of the event loop, since a change to the release lists rebuilds
        // the groups, among them the one the request came from. The tool is copied into the call,
        // and a name that is not known does nothing.
        QTimer::singleShot(0, this, [this, which = *which] { model_.loadReleases(which, true); });
    }
}

// Returns no outcome: how far the flow has come reaches the view through the phase and the
// installs followed since the constructor.
void ReplaceSheetController::run() { flow_->run(); }

void ReplaceSheetController::back() { flow_->back(); }

void ReplaceSheetController::removeAnyway() { flow_->removeAnyway(); }

void ReplaceSheetController::restoreShellLines() { flow_->restoreShellLines(); }

} // namespace quillfen::runtimespane
