/*
 * Carries out the replacement of another version manager: it installs the ticked versions, sets
 * defaults, reinstalls global packages, then removes the old manager or turns its shell lines off.
 * ManagerReplacement drives this as a chain of callbacks, each step starting the next, with a
 * shared RunState handed along and phase telling observers where the run stands. Model work goes
 * through ReplacementActions; file work goes through ReplacementJobs, which MigrationJobs runs on
 * threads and answers through the main executor. A run starts from Reviewing and ends in Done or
 * Stopped, after which the model is reloaded before the caller's done is called. Callbacks wrapped
 * by guarded do nothing once the object is gone.
 */
#include "QuillfenApp/RuntimesPaneModel/ManagerReplacement.hpp"

#include <chrono>

#include <fmt/format.h>

#include "QuillfenApp/RuntimesPaneModel/Languages.hpp"
#include "QuillfenMigration/Homebrew.hpp"
#include "QuillfenMigration/Trash.hpp"

namespace quillfen::runtimespane {

namespace {

using runtimesclient::displayName;
using runtimesclient::runtimeToolFromRaw;

// Lets callers pass an empty function when they don't need to know about the end; calling an empty
// std::function would throw.
void call(const std::function<void()>& done) {
    if (done) {
        done();
    }
}

std::string named(RuntimeTool tool, const std::string& version) { return std::string(displayName(tool)) + " " + version; }

// The member pointer picks which list of each edit is counted, so one loop serves both changed and
// kept lines. Two edits with 2 and 3 changed lines give 5.
std::size_t sumOf(const std::vector<migration::RcEdit>& edits, std::vector<migration::RcLine> migration::RcEdit::*lines) {
    std::size_t count = 0;
    for (const auto& edit : edits) {
        count += (edit.*lines).size();
    }
    return count;
}

} // namespace

// ---- the model's operations

ReplacementActions ReplacementActions::of(runtimesclient::RuntimesModel& model) {
    // The lambdas keep this bare pointer, so the model must outlive the returned actions and their
    // copies, including the one reloadModel makes.
    auto* m = &model;
    return {
        .install = [m](RuntimeTool tool, const std::string& version, const std::optional<std::filesystem::path>& from,
                       runtimesclient::RuntimesModel::InstallDone done) { m->install(tool, version, from, std::move(done)); },
        .makeDefault = [m](RuntimeTool tool, const std::string& version,
                           std::function<void(std::optional<runtimesclient::Failure>)> done) {
            m->makeDefault(tool, version, std::move(done));
        },
        .reinstallGlobals = [m](const migration::VersionGlobals& globals, const std::string& version,
                                std::function<void(std::vector<migration::GlobalMove>)> done) {
            m->reinstallGlobals(globals, version, std::move(done));
        },
        .loadReleases = [m](RuntimeTool tool, Done done) { m->loadReleases(tool, false, std::move(done)); },
        .refresh = [m](Done done) { m->refresh(std::move(done)); },
        .detectManagers = [m](Done done) { m->detectManagers(std::move(done)); },
    };
}

// ---- the real jobs

MigrationJobs::MigrationJobs(platform::Executor& main, platform::UserPaths paths,
                             runtimesclient::RuntimesModel::Detection detection)
    : main_(main), paths_(std::move(paths)), detection_(std::move(detection)) {}

MigrationJobs::~MigrationJobs() {
    // Dropping the token first stops workers from posting new results and turns those already
    // posted into no-ops. The threads use this object's members, so they must all be joined before
    // the members are destroyed.
    alive_.reset();
    std::vector<std::thread> threads;
    {
        // The list is taken out under the lock and joined outside it, so the mutex isn't held
        // while a long job finishes.
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

// Each job builds its own RuntimeMigration inside its thread, so jobs that overlap don't share
// one.
migration::RuntimeMigration MigrationJobs::migration() const {
    return migration::RuntimeMigration(paths_, detection_.applications, detection_.xcodeSelectLink);
}

// Runs work on a new thread and hands its outcome to then through the main executor. Index 0 of
// the outcome holds the result, index 1 the error text.
template <class T>
void MigrationJobs::start(std::function<T()> work, ReplacementJobs::Then<T> then) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back([this, work = std::move(work), then = std::move(then), alive = std::weak_ptr(alive_)] {
        std::optional<ReplacementJobs::Outcome<T>> outcome;
        // An exception that left the thread function would end the process, so a failure of any
        // type is turned into text here.
        try {
            outcome.emplace(std::in_place_index<0>, work());
        } catch (...) {
            outcome.emplace(std::in_place_index<1>, runtimesclient::describeFailure(std::current_exception()).description);
        }
        if (!alive.lock()) {
            return;
        }
        // The token is checked again when the posted call runs, because the object can go away
        // between posting and running. The call itself doesn't touch this object.
        main_.post([alive, then, outcome = std::move(*outcome)]() mutable {
            if (alive.lock()) {
                then(std::move(outcome));
            }
        });
    });
}

ReplacementJobs MigrationJobs::jobs() {
    using Edits = std::vector<migration::RcEdit>;
    return {
        .preview = [this](migration::LegacyManager manager, ReplacementJobs::Then<Edits> then) {
            // preview and shellLines make the same call and differ only in the flag, true here and
            // false there, so a change to one usually belongs in the other too.
            start<Edits>([this, manager] { return migration().turnOffShellLines({manager}, true, std::chrono::system_clock::now()); },
                         std::move(then));
        },
        .shellLines = [this](migration::LegacyManager manager, ReplacementJobs::Then<Edits> then) {
            start<Edits>([this, manager] { return migration().turnOffShellLines({manager}, false, std::chrono::system_clock::now()); },
                         std::move(then));
        },
        .removal = [this](const migration::LegacyInstall& install, ReplacementJobs::Then<migration::RemovalReport> then) {
            start<migration::RemovalReport>(
                [this, install] {
                    // One time is taken for the whole job, so the removal and each item it moves
                    // to the Trash work with the same moment.
                    const auto now = std::chrono::system_clock::now();
                    const auto brew = migration::Homebrew::find(detection_.homebrewPrefixes);
                    // A null Homebrew pointer tells the removal that none was found. The optional
                    // it points into lives until the call returns.
                    return migration().remove(install, brew ? &*brew : nullptr, now,
                                              [this, now](const std::filesystem::path& item) {
                                                  migration::Trash::moveToTrash(item, paths_, now);
                                              });
                },
                std::move(then));
        },
        .restore = [this](ReplacementJobs::Then<Edits> then) {
            start<Edits>(
                [this] {
                    const auto run = migration();
                    const auto brew = migration::Homebrew::find(detection_.homebrewPrefixes);
                    // Restoring isn't tied to the manager of one sheet: the set is gathered from
                    // the legacy installs found now, and several installs of one manager count
                    // once.
                    migration::ManagerSet found;
                    for (const auto& install : run.legacyInstalls(brew ? &*brew : nullptr)) {
                        found.insert(install.manager);
                    }
                    return run.turnOnShellLines(found, false, std::chrono::system_clock::now());
                },
                std::move(then));
        },
    };
}

// ---- the summary

std::size_t ReplacementSummary::linesTurnedOff() const {
    // The run's own edits win, and the removal's are used when those are empty. A run that removes
    // at once leaves edits empty; after a later removeAnyway both may be filled, and the two lists
    // are not added up.
    const auto& shown = !edits.empty() || !removal ? edits : removal->edits;
    return sumOf(shown, &migration::RcEdit::changed);
}

std::size_t ReplacementSummary::linesKept() const {
    const auto& shown = !edits.empty() || !removal ? edits : removal->edits;
    return sumOf(shown, &migration::RcEdit::kept);
}

// Together with failedMoves this splits moves by whether a failure is set, so each move lands in
// exactly one of the two lists, in its original order.
std::vector<migration::GlobalMove> ReplacementSummary::movedPackages() const {
    std::vector<migration::GlobalMove> out;
    std::copy_if(moves.begin(), moves.end(), std::back_inserter(out), [](const auto& m) { return !m.failure; });
    return out;
}

std::vector<migration::GlobalMove> ReplacementSummary::failedMoves() const {
    std::vector<migration::GlobalMove> out;
    std::copy_if(moves.begin(), moves.end(), std::back_inserter(out), [](const auto& m) { return m.failure.has_value(); });
    return out;
}

// ---- choices

ManagerReplacement::ManagerReplacement(migration::LegacyInstall install, const runtimesclient::RuntimesModel& model,
                                       ReplacementActions actions, ReplacementJobs jobs)
    : install_(std::move(install)), model_(model), actions_(std::move(actions)), jobs_(std::move(jobs)) {}

// Wraps a callback so that it runs only while this object lives. A dropped callback also drops any
// done it would have called, so a closed sheet gets no completion call.
template <class F>
auto ManagerReplacement::guarded(F f) {
    return [alive = std::weak_ptr(alive_), f = std::move(f)](auto&&... args) mutable {
        if (alive.lock()) {
            f(std::forward<decltype(args)>(args)...);
        }
    };
}

// Builds the text by which unchecked remembers a version. Control characters separate the fields,
// and another one stands for a missing note or app, so a missing note and an empty one give
// different keys.
std::string ManagerReplacement::key(const migration::LegacyVersion& version) {
    return fmt::format("{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", version.tool, version.name, version.request,
                       version.note.value_or("\x1e"), version.isDefault,
                       version.app ? version.app->string() : std::string("\x1e"));
}

// An installed version counts as checked whatever unchecked holds, and an available one unless its
// key is there. In the other states it is not checked, so run skips it.
bool ManagerReplacement::isChecked(const migration::LegacyVersion& version) const {
    const auto state = availability(version, model_);
    if (std::holds_alternative<Availability::Installed>(state.value)) {
        return true;
    }
    return std::holds_alternative<Availability::Available>(state.value) && !unchecked->contains(key(version));
}

void ManagerReplacement::setChecked(const migration::LegacyVersion& version, bool checked) {
    // The set holds the exceptions, so a version nobody has touched starts out ticked. It is
    // changed as a copy and set as a whole, which makes it one update of the observable value.
    auto next = *unchecked;
    if (checked) {
        next.erase(key(version));
    } else {
        next.insert(key(version));
    }
    unchecked.set(std::move(next));
}

bool ManagerReplacement::isChecking() const {
    return std::any_of(install_.versions.begin(), install_.versions.end(), [&](const auto& version) {
        return std::holds_alternative<Availability::Checking>(availability(version, model_).value);
    });
}

std::vector<ManagerReplacement::Install> ManagerReplacement::installs() const {
    std::vector<Install> items;
    for (const auto& version : install_.versions) {
        auto tool = runtimeToolFromRaw(version.tool);
        // isChecked is also true for installed versions, so the second test is needed to leave
        // those out: they have nothing to install.
        if (!tool || !isChecked(version) ||
            !std::holds_alternative<Availability::Available>(availability(version, model_).value)) {
            continue;
        }
        Install item{.tool = *tool, .request = version.request, .from = version.app};
        // Two listed versions can lead to the same tool, request and source; such an item is
        // installed once, at its first place in the list.
        if (std::find(items.begin(), items.end(), item) == items.end()) {
            items.push_back(std::move(item));
        }
    }
    return items;
}

void ManagerReplacement::loadAvailability(std::function<void()> done) {
    std::set<RuntimeTool> tools;
    for (const auto& version : install_.versions) {
        // Versions that ask for "latest" or come from an app don't cause a load of the release
        // list.
        if (version.request == "latest" || version.app) {
            continue;
        }
        if (auto tool = runtimeToolFromRaw(version.tool)) {
            tools.insert(*tool);
        }
    }
    if (tools.empty()) {
        call(done);
        return;
    }
    // Counts tools, not versions: three versions of two tools start at 2, and done follows the
    // second reply. It is set in full before the first request, so a reply that comes at once
    // can't end the wait early. The plain counter relies on replies not running at the same time.
    auto left = std::make_shared<std::size_t>(tools.size());
    for (auto tool : tools) {
        actions_.loadReleases(tool, guarded([left, done] {
            if (--*left == 0) {
                call(done);
            }
        }));
    }
}

void ManagerReplacement::loadShellLines(std::function<void()> done) {
    using Edits = std::vector<migration::RcEdit>;
    // Set before the job starts, so observers see the loading state rather than an earlier result.
    shellLines.set({typename Loadable<Edits>::Loading{}});
    Loadable<Edits>::run(
        [this](Loadable<Edits>::Succeed succeed, Loadable<Edits>::Fail fail) {
            jobs_.preview(install_.manager, guarded([succeed, fail](ReplacementJobs::Outcome<Edits> outcome) {
                if (auto* edits = std::get_if<0>(&outcome)) {
                    succeed(std::move(*edits));
                } else {
                    // The job reports an error as text, while Loadable takes an exception, so the
                    // text is wrapped to carry it over.
                    fail(std::make_exception_ptr(std::runtime_error(std::get<1>(outcome))));
                }
            }));
        },
        guarded([this, done](Loadable<Edits> result) {
            shellLines.set(std::move(result));
            call(done);
        }));
}

// ---- the run

struct ManagerReplacement::RunState {
    bool alsoRemove = false;
    std::vector<Install> items;
    std::vector<migration::LegacyVersion> defaults;
    // Maps what was asked for to the version really installed: a request for "3.12" may be stored
    // as "3.12.4". The default and package steps look here first.
    std::map<Install, std::string> installedAs;
    std::vector<std::string> installed;
    std::vector<std::string> defaultsMade;
    std::vector<migration::GlobalMove> moves;
    std::function<void()> done;
};

void ManagerReplacement::show(RunStep step) { phase.set(Running{std::move(step)}); }

RunStep ManagerReplacement::removalStep() const {
    return {.title = "Removing " + std::string(migration::Legacy::displayName(install_.manager)),
            .detail = migration::Legacy::isInstaller(install_.manager)
                          ? "Moving the old binaries to the Trash"
                          : "Turning its shell lines off, uninstalling it with Homebrew, moving its folders to the Trash",
            .tool = std::nullopt};
}

void ManagerReplacement::run(std::function<void()> done) {
    // Starting from another phase would overlap a run or overwrite its result, so the call just
    // reports back. After a stop, back must come first.
    if (!std::holds_alternative<Reviewing>(*phase)) {
        call(done);
        return;
    }
    auto state = std::make_shared<RunState>();
    state->alsoRemove = *alsoRemove;
    state->items = installs();
    for (const auto& version : install_.versions) {
        // Versions already installed pass isChecked too, so an old default can be made the default
        // here without being installed again.
        if (version.isDefault && isChecked(version)) {
            state->defaults.push_back(version);
        }
    }
    state->done = std::move(done);
    installNext(state, 0);
}

// Installs one item at a time: the callback of item index starts index + 1, and reaching the size
// of the list ends the chain.
void ManagerReplacement::installNext(std::shared_ptr<RunState> state, std::size_t index) {
    if (index == state->items.size()) {
        if (index == 0) {
            defaultsNext(state, 0);
        } else {
            // The next steps look up installed versions in the model, so it is refreshed after
            // installs; with no items there is nothing new to read.
            actions_.refresh(guarded([this, state] { defaultsNext(state, 0); }));
        }
        return;
    }
    const Install item = state->items[index];
    const std::size_t count = state->items.size();
    show({.title = "Installing " + named(item.tool, item.request),
          .detail = count >= 2 ? std::optional(fmt::format("{} of {}", index + 1, count)) : std::nullopt,
          .tool = item.tool});
    actions_.install(item.tool, item.request, item.from,
                     guarded([this, state, index, item](std::optional<std::string> version,
                                                        std::optional<runtimesclient::Failure> failure) {
                         if (failure) {
                             // A failed install ends the run without trying the rest. The old
                             // manager hasn't been touched yet, so detecting managers again is
                             // left out.
                             stopRun(state, failure->description, Detect::no);
                             return;
                         }
                         // When no version is reported back, the request itself is used as the
                         // name.
                         const std::string as = version.value_or(item.request);
                         state->installedAs[item] = as;
                         state->installed.push_back(named(item.tool, as));
                         installNext(state, index + 1);
                     }));
}

void ManagerReplacement::defaultsNext(std::shared_ptr<RunState> state, std::size_t index) {
    // The loop only passes over unknown tools. Once a request is sent the function returns, and
    // the callback goes on from the next index.
    for (; index < state->defaults.size(); ++index) {
        const auto& version = state->defaults[index];
        auto tool = runtimeToolFromRaw(version.tool);
        if (!tool) {
            continue;
        }
        std::string name = version.request;
        // The name comes from this run's installs first, then from the model, and stays the bare
        // request if neither knows it. The app is part of the lookup because installs stores it as
        // the source.
        if (auto found = state->installedAs.find({*tool, version.request, version.app}); found != state->installedAs.end()) {
            name = found->second;
        } else if (auto installed = installedVersion(*tool, version.request, model_)) {
            name = *installed;
        }
        show({.title = "Making " + named(*tool, name) + " the default", .detail = std::nullopt, .tool = std::nullopt});
        actions_.makeDefault(*tool, name,
                             guarded([this, state, index, tool = *tool, name](std::optional<runtimesclient::Failure> f) {
                                 if (f) {
                                     stopRun(state, f->description, Detect::no);
                                     return;
                                 }
                                 state->defaultsMade.push_back(named(tool, name));
                                 defaultsNext(state, index + 1);
                             }));
        return;
    }
    packagesNext(state, 0);
}

void ManagerReplacement::packagesNext(std::shared_ptr<RunState> state, std::size_t index) {
    for (; index < install_.globals.size(); ++index) {
        const auto& entry = install_.globals[index];
        if (entry.packages.empty()) {
            continue;
        }
        auto tool = runtimeToolFromRaw(entry.tool);
        const std::string toolName = tool ? std::string(displayName(*tool)) : entry.tool;
        std::optional<std::string> name;
        if (tool) {
            // Globals carry no app, so this finds installs made without a source path; others are
            // looked for in the model.
            if (auto found = state->installedAs.find({*tool, entry.request, std::nullopt});
                found != state->installedAs.end()) {
                name = found->second;
            } else {
                name = installedVersion(*tool, entry.request, model_);
            }
        }
        // Without a target version the packages are recorded as failed and the run goes on. These
        // entries also reach the removal decision in finishRun.
        if (!name) {
            auto failed = migration::GlobalPackages::failedMoves(
                entry, toolName + " " + entry.request + " is not installed with Quillfen");
            state->moves.insert(state->moves.end(), failed.begin(), failed.end());
            continue;
        }
        std::vector<std::string> packages;
        for (const auto& package : entry.packages) {
            packages.push_back(package.name);
        }
        show({.title = "Reinstalling global packages into " + toolName + " " + *name,
              .detail = joinedList(packages),
              .tool = std::nullopt});
        actions_.reinstallGlobals(entry, *name, guarded([this, state, index](std::vector<migration::GlobalMove> moves) {
                                      // Package failures arrive inside the moves and don't stop
                                      // the run, unlike a failed install or default.
                                      state->moves.insert(state->moves.end(), moves.begin(), moves.end());
                                      packagesNext(state, index + 1);
                                  }));
        return;
    }
    finishRun(state);
}

void ManagerReplacement::finishRun(std::shared_ptr<RunState> state) {
    ReplacementSummary summary{.installed = state->installed,
                               .defaults = state->defaultsMade,
                               .moves = state->moves,
                               .skipped = {},
                               .edits = {},
                               .decision = migration::RemovalDecision(state->alsoRemove, false, true, state->moves),
                               .removal = std::nullopt,
                               .removalError = std::nullopt};
    for (const auto& entry : install_.globals) {
        summary.skipped.insert(summary.skipped.end(), entry.skipped.begin(), entry.skipped.end());
    }
    auto afterwards = [this, state] { reloadModel(state, Detect::yes); };
    if (std::holds_alternative<migration::RemovalDecision::Remove>(summary.decision.value)) {
        show(removalStep());
        jobs_.removal(install_, guarded([this, state, summary, afterwards](
                                            ReplacementJobs::Outcome<migration::RemovalReport> outcome) mutable {
            if (auto* error = std::get_if<1>(&outcome)) {
                // The job may already have changed something before it failed, so the managers are
                // detected again.
                stopRun(state, *error, Detect::yes);
                return;
            }
            summary.removal = std::get<0>(std::move(outcome));
            // The result is shown before the reload starts, so the user needn't wait for it.
            phase.set(Done{std::move(summary)});
            afterwards();
        }));
        return;
    }
    // For an installer only the step text is left out; the shell line job below still runs.
    if (!migration::Legacy::isInstaller(install_.manager)) {
        show({.title = "Turning " + std::string(migration::Legacy::displayName(install_.manager)) + "'s shell lines off",
              .detail = std::nullopt,
              .tool = std::nullopt});
    }
    jobs_.shellLines(install_.manager, guarded([this, state, summary, afterwards](
                                                   ReplacementJobs::Outcome<std::vector<migration::RcEdit>> outcome) mutable {
        if (auto* error = std::get_if<1>(&outcome)) {
            stopRun(state, *error, Detect::yes);
            return;
        }
        summary.edits = std::get<0>(std::move(outcome));
        phase.set(Done{std::move(summary)});
        afterwards();
    }));
}

// Nothing is rolled back: the versions installed so far are listed in the stop, and the reload
// lets the model pick them up.
void ManagerReplacement::stopRun(std::shared_ptr<RunState> state, std::string message, Detect detect) {
    phase.set(Stopped{RunStop{.message = std::move(message), .installed = state->installed}});
    reloadModel(state, detect);
}

void ManagerReplacement::reloadModel(std::shared_ptr<RunState> state, Detect detect) {
    // The sheet can be closed as soon as the run has ended, while the model still
    // reloads: the reloads must not end with it, or the pane keeps listing a manager
    // that is gone. Only the caller's done needs this object.
    auto actions = std::make_shared<const ReplacementActions>(actions_);
    auto done = guarded([state] { call(state->done); });
    // The steps run in order: refresh, then detection if asked for, then done. The callback holds
    // the shared actions, which keeps them alive between the two.
    actions->refresh([actions, detect, done]() mutable {
        if (detect == Detect::yes) {
            actions->detectManagers(std::move(done));
        } else {
            done();
        }
    });
}

// Leaves the ticks as they were. The next run works out its items anew from the model's state at
// that time.
void ManagerReplacement::back() {
    if (std::holds_alternative<Stopped>(*phase)) {
        phase.set(Reviewing{});
    }
}

void ManagerReplacement::removeAnyway(std::function<void()> done) {
    const auto* finished = std::get_if<Done>(&*phase);
    // Allowed only after a finished run that removed nothing. A failed attempt leaves removal
    // empty, so it can be tried again.
    if (!finished || finished->summary.removal) {
        call(done);
        return;
    }
    // Copied before show, which replaces the phase that finished points into.
    ReplacementSummary summary = finished->summary;
    show(removalStep());
    jobs_.removal(install_, guarded([this, summary, done](ReplacementJobs::Outcome<migration::RemovalReport> outcome) mutable {
        if (auto* error = std::get_if<1>(&outcome)) {
            // The error is stored in the summary and the phase returns to Done, not Stopped, so
            // the results of the finished run stay visible.
            summary.removalError = *error;
        } else {
            summary.removal = std::get<0>(std::move(outcome));
            // Clears the error of an earlier attempt that a successful retry has made out of date.
            summary.removalError.reset();
        }
        phase.set(Done{std::move(summary)});
        actions_.detectManagers(guarded([done] { call(done); }));
    }));
}

void ManagerReplacement::restoreShellLines(std::function<void()> done) {
    // A second call during a restore reports back at once and starts no other job; after a success
    // or a failure it may run again. This state is separate from phase, so it doesn't disturb a
    // run's result.
    if (std::holds_alternative<RestoreWorking>(*restore)) {
        call(done);
        return;
    }
    restore.set(RestoreWorking{});
    jobs_.restore(guarded([this, done](ReplacementJobs::Outcome<std::vector<migration::RcEdit>> outcome) {
        if (auto* error = std::get_if<1>(&outcome)) {
            restore.set(RestoreFailed{*error});
        } else {
            // Keeps just the number of lines: two files with 1 and 3 changed lines give 4.
            restore.set(RestoreDone{sumOf(std::get<0>(outcome), &migration::RcEdit::changed)});
        }
        // Managers are detected again after a failure too, and done waits for that in both cases.
        actions_.detectManagers(guarded([done] { call(done); }));
    }));
}

} // namespace quillfen::runtimespane
