/*
 * Holds the observable state behind the runtimes screens and turns each request into blocking work
 * on a worker thread. A request first passes its guards, then marks itself as under way and clears
 * the old error; offMain or loadOffMain runs the work, and toMain posts the outcome back, where
 * the error or result is recorded and the mark taken off. Actions on installed versions then call
 * refresh(), so the lists follow what is on disk. The observed fields have no lock, so they must
 * be touched on the thread that runs main_'s tasks; workers work on copies and post their changes.
 */
#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"

#include <fmt/format.h>

namespace quillfen::runtimesclient {

namespace {

// The tool is part of the key because two tools can have the same version number. runAction
// inserts and erases this key and isWorking looks it up, so they must build it the same way.
std::string workingKey(RuntimeTool tool, const std::string& version) {
    return std::string(rawValue(tool)) + "/" + version;
}

// One event's change to an install under way; an installed event gives its version.
std::optional<std::string> advance(InstallProgress& progress, const InstallEvent& event) {
    // A step event leaves the byte counts as they were, and a progress event leaves the step name,
    // so an entry can show a new step with the counts of the last one until new bytes are
    // reported.
    if (const auto* step = std::get_if<InstallEvent::Step>(&event.value)) {
        progress.step = step->name;
    } else if (const auto* bytes = std::get_if<InstallEvent::Progress>(&event.value)) {
        progress.bytes = bytes->bytes;
        progress.total = bytes->total;
    } else if (const auto* done = std::get_if<InstallEvent::Installed>(&event.value)) {
        // The entry stays in its map with the step "done" until the run's outcome arrives and
        // erases it. The version handed back is the one the installer reports, which may differ
        // from the one asked for.
        progress.step = "done";
        return done->version;
    }
    return std::nullopt;
}

// Calling an empty std::function throws std::bad_function_call, so optional Done callbacks go
// through here. InstallDone callbacks are called directly and must be set.
void call(const std::function<void()>& done) {
    if (done) {
        done();
    }
}

} // namespace

// ---- CoalescedRun

void CoalescedRun::run(const Operation& operation, std::function<void()> done) {
    // A request during a pass is only noted, so three requests in one pass lead to one further
    // pass, not three. Their done callbacks run at once, before that pass has fetched anything,
    // and their operation is dropped: the first caller's operation is repeated, and its done waits
    // for the last pass.
    if (running_) {
        again_ = true;
        call(done);
        return;
    }
    // Set before the pass starts, since an operation may finish before it returns.
    running_ = true;
    again_ = false;
    pass(operation, std::move(done));
}

// The operation must call the callback it is given once, on success and on failure alike. If it
// never does, running_ stays true and later requests are noted but not run.
void CoalescedRun::pass(const Operation& operation, std::function<void()> done) {
    operation([this, operation, done = std::move(done)]() mutable {
        if (again_) {
            // Cleared before the next pass so that a request arriving during that pass is noted
            // afresh. running_ stays true in between, so no second chain of passes can start.
            again_ = false;
            pass(operation, std::move(done));
            return;
        }
        // Lowered before done is called, so a done that asks for another run starts one instead of
        // being folded into the run that has just ended.
        running_ = false;
        call(done);
    });
}

std::string RuntimeAction::failureMessage(RuntimeTool tool) const {
    // Returned only for a kind outside the four below. The switch has no default, which lets
    // compilers warn when a new kind has no heading.
    const char* heading = "";
    switch (kind) {
    case Kind::install:
        return fmt::format("Couldn't install {} {}", displayName(tool), version);
    case Kind::uninstall:
        return fmt::format("Couldn't remove {} {}", displayName(tool), version);
    case Kind::setDefault:
        return fmt::format("Couldn't make {} {} the default", displayName(tool), version);
    case Kind::finishSetup:
        return fmt::format("Couldn't finish setting up {} {}", displayName(tool), version);
    }
    return heading;
}

// ---- threads

RuntimesModel::RuntimesModel(std::optional<RuntimesHelper> helper, platform::Executor& main,
                             platform::UserPaths paths, Detection detection, std::shared_ptr<XcodeAdmin> admin)
    : adminHelper(admin ? admin->state() : AdminHelperState::unavailable),
      helper_(std::move(helper)),
      main_(main),
      paths_(std::move(paths)),
      detection_(std::move(detection)),
      admin_(std::move(admin)) {}

RuntimesModel::RuntimesModel(std::optional<RuntimesHelper> helper, platform::Executor& main,
                             platform::UserPaths paths)
    : RuntimesModel(std::move(helper), main, std::move(paths), Detection{}) {}

// Dropping alive_ first turns tasks still queued on main_ into no-ops. The joins then wait for
// commands still running, so destruction can take as long as they do. Destroy the model on the
// thread that runs main_'s tasks: a task checks alive_ once, at its start.
RuntimesModel::~RuntimesModel() {
    alive_.reset();
    std::vector<Worker> workers;
    {
        std::lock_guard lock(workersMutex_);
        // The list is taken out under the lock and joined outside it, so the mutex is not held for
        // the length of a running command.
        workers.swap(workers_);
    }
    for (auto& worker : workers) {
        worker.thread.join();
    }
}

// Each call gets a thread of its own, so pieces of work overlap and nothing here puts them in
// order. The work must let no exception out, since one leaving a thread function ends the process;
// offMain and loadOffMain catch what their work throws.
void RuntimesModel::startWorker(std::function<void()> work) {
    std::lock_guard lock(workersMutex_);
    // Threads that have finished are joined here, so the list stays short.
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.done->load()) {
            return false;
        }
        // Erasing a std::thread that is still joinable would end the process, so the join must
        // come before the entry goes. It hardly waits, because the flag is the last thing the
        // thread sets.
        worker.thread.join();
        return true;
    });
    // Shared by the list entry and the thread: entries move when the vector grows or shrinks, so a
    // flag kept inside the entry itself would shift under the running thread.
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(Worker{std::thread([work = std::move(work), done] {
                                  work();
                                  done->store(true);
                              }),
                              done});
}

// The task runs only if the model still exists when its turn comes. A done callback carried by
// such a task is therefore not called once the model is gone, and callers must not count on it for
// their own clean-up.
void RuntimesModel::toMain(std::function<void()> task) {
    main_.post([alive = std::weak_ptr<int>(alive_), task = std::move(task)] {
        if (alive.lock()) {
            task();
        }
    });
}

// Hands `then` the result of the work on the main side: alternative 0 is the value, alternative 1
// the Failure made from whatever was thrown. Work without a result of its own returns true, since
// a variant cannot hold void. The worker may use `this` because the destructor joins it.
template <class R>
void RuntimesModel::offMain(std::function<R()> work, std::function<void(Outcome<R>)> then) {
    startWorker([this, work = std::move(work), then = std::move(then)]() mutable {
        std::optional<Outcome<R>> outcome;
        try {
            outcome.emplace(std::in_place_index<0>, work());
        } catch (...) {
            outcome.emplace(std::in_place_index<1>, describe(std::current_exception()));
        }
        toMain([then = std::move(then), outcome = std::move(*outcome)]() mutable { then(std::move(outcome)); });
    });
}

// The variant for Loadable fields. Unlike offMain it passes the exception itself to `fail`, so
// Loadable decides how the failure is stored.
template <class R>
void RuntimesModel::loadOffMain(std::function<R()> work, std::function<void(Loadable<R>)> then) {
    Loadable<R>::run(
        [this, work = std::move(work)](typename Loadable<R>::Succeed succeed, typename Loadable<R>::Fail fail) {
            startWorker([this, work, succeed = std::move(succeed), fail = std::move(fail)] {
                try {
                    // work() runs here on the worker, while the capture is being built, and not
                    // inside the posted task. That is why the catch below sees its exceptions and
                    // the main side receives a finished value.
                    toMain([succeed, value = work()]() mutable { succeed(std::move(value)); });
                } catch (...) {
                    toMain([fail, error = std::current_exception()] { fail(error); });
                }
            });
        },
        std::move(then));
}

Failure RuntimesModel::describe(std::exception_ptr error) { return describeFailure(std::move(error)); }

// Must be given a real exception, as rethrowing a null pointer is undefined. RuntimesError is
// caught first to keep its code; other exceptions give their text alone, and thrown values that
// are not exceptions get a fixed text.
Failure describeFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const RuntimesError& e) {
        return Failure{e.what(), e.code()};
    } catch (const std::exception& e) {
        return Failure{e.what(), std::nullopt};
    } catch (...) {
        return Failure{"An unknown error occurred.", std::nullopt};
    }
}

// ---- loading

void RuntimesModel::refresh(Done done) {
    if (!helper_) {
        call(done);
        return;
    }
    // When a load is already running, done is called at once, before the repeated load brings its
    // data.
    refreshes_.run([this](std::function<void()> finished) { load(std::move(finished)); }, std::move(done));
}

void RuntimesModel::load(Done done) {
    // `list` and `current` run side by side; the model changes only once both have ended.
    struct Pair {
        std::optional<Outcome<std::map<RuntimeTool, std::vector<InstalledRuntime>>>> list;
        std::optional<Outcome<std::vector<CurrentPin>>> pins;
    };
    auto pair = std::make_shared<Pair>();
    auto settle = [this, pair, done = std::move(done)] {
        // Runs once for each of the two outcomes, and the first call stops here. Both calls come
        // on the main side, so the shared pair needs no lock.
        if (!pair->list || !pair->pins) {
            return;
        }
        // If either run failed, the installed versions and pins stay as they were. When both
        // failed, the text of the `list` failure is the one shown.
        if (auto* failure = std::get_if<Failure>(&*pair->list)) {
            loadError.set(failure->description);
        } else if (auto* failure = std::get_if<Failure>(&*pair->pins)) {
            loadError.set(failure->description);
        } else {
            installed.set(std::get<0>(std::move(*pair->list)));
            std::map<RuntimeTool, CurrentPin> pins;
            for (auto& pin : std::get<0>(*pair->pins)) {
                // Pins of a tool this app does not know are skipped. If a tool is pinned twice,
                // the later pin wins.
                if (auto tool = runtimeToolFromRaw(pin.tool)) {
                    pins.insert_or_assign(*tool, pin);
                }
            }
            homePins.set(std::move(pins));
            loadError.set(std::nullopt);
        }
        // Set after a failed load too: it tells that a first attempt has ended, not that there is
        // data.
        loaded.set(true);
        call(done);
    };
    RuntimesHelper runner = *helper_;
    offMain<std::map<RuntimeTool, std::vector<InstalledRuntime>>>([runner] { return runner.list(); },
                                                                  [pair, settle](auto outcome) {
                                                                      pair->list = std::move(outcome);
                                                                      settle();
                                                                  });
    offMain<std::vector<CurrentPin>>([runner, home = paths_.home()] { return runner.current(home); },
                                     [pair, settle](auto outcome) {
                                         pair->pins = std::move(outcome);
                                         settle();
                                     });
}

void RuntimesModel::loadReleases(RuntimeTool tool, bool forced, Done done) {
    if (!helper_) {
        call(done);
        return;
    }
    auto entry = remote->find(tool);
    // Unforced, a list already loaded is kept; forced, it is fetched again. A load under way is
    // not doubled in either case, and done then runs before that load's result is in. An entry
    // that is neither loaded nor loading starts a new load even without force.
    if (entry != remote->end() && ((!forced && entry->second.isLoaded()) || entry->second.isLoading())) {
        call(done);
        return;
    }
    // Put in place before the worker starts, because this entry is what makes the check above turn
    // a second call away. It also replaces a list loaded earlier for as long as the new load runs.
    remote.update([&](auto& map) { map[tool] = {typename Loadable<std::vector<RemoteRelease>>::Loading{}}; });
    RuntimesHelper runner = *helper_;
    loadOffMain<std::vector<RemoteRelease>>([runner, tool, forced] { return runner.listRemote(tool, forced); },
                                            [this, tool, done = std::move(done)](auto result) {
                                                remote.update([&](auto& map) { map[tool] = std::move(result); });
                                                call(done);
                                            });
}

// A tool listed with no versions counts as not installed, so a map whose lists are all empty gives
// true, and so does an empty map.
bool RuntimesModel::nothingInstalled() const {
    for (const auto& [tool, versions] : *installed) {
        if (!versions.empty()) {
            return false;
        }
    }
    return true;
}

bool RuntimesModel::isWorking(RuntimeTool tool, const std::string& version) const {
    return working->contains(workingKey(tool, version));
}

// ---- installs

void RuntimesModel::applyInstallEvent(RuntimeTool tool, const InstallEvent& event,
                                      std::shared_ptr<std::optional<std::string>> result) {
    // The entry is looked up rather than created, so an event for an install no longer in the map
    // cannot bring it back. The version goes to the shared result, where runInstall's outcome
    // reads it; an empty version is ignored.
    installs.update([&](auto& map) {
        if (auto entry = map.find(tool); entry != map.end()) {
            if (auto version = advance(entry->second, event); version && !version->empty()) {
                *result = std::move(*version);
            }
        }
    });
}

// Callers must add the tool's entry to installs first, or its events are dropped, and must erase
// it in done. done gets a Failure or a result, but the result may be none on success too, when no
// event named a version. Without a helper, done runs before this returns.
void RuntimesModel::runInstall(RuntimeTool tool, const std::string& version,
                               const std::optional<std::filesystem::path>& from, InstallDone done) {
    if (!helper_) {
        done(std::nullopt, Failure{std::string(missingPart), std::nullopt});
        return;
    }
    // Written by the posted events and read by the posted outcome, all on the main side, so it
    // needs no lock. This relies on main_ running tasks in the order they were posted.
    auto result = std::make_shared<std::optional<std::string>>();
    RuntimesHelper runner = *helper_;
    auto alive = std::weak_ptr<int>(alive_);
    offMain<bool>(
        [this, runner, tool, version, from, result] {
            // Each event is posted as its line arrives; the outcome is posted after them all.
            runner.install(tool, version, from, [this, tool, result](InstallEvent event) {
                toMain([this, tool, result, event = std::move(event)] { applyInstallEvent(tool, event, result); });
            });
            return true;
        },
        [result, done = std::move(done)](Outcome<bool> outcome) {
            if (auto* failure = std::get_if<Failure>(&outcome)) {
                done(std::nullopt, std::move(*failure));
            } else {
                done(*result, std::nullopt);
            }
        });
}

void RuntimesModel::beginInstall(RuntimeTool tool, const std::string& version) {
    // One install per tool at a time, whatever the version. A second request is dropped here
    // without a word, while install() below reports it to its caller.
    if (!helper_ || installs->contains(tool)) {
        return;
    }
    errors.update([&](auto& map) { map.erase(tool); });
    failedActions.update([&](auto& map) { map.erase(tool); });
    installs.update([&](auto& map) { map[tool] = InstallProgress{.version = version}; });
    runInstall(tool, version, std::nullopt, [this, tool, version](std::optional<std::string> result,
                                                                  std::optional<Failure> failure) {
        if (!failure) {
            if (tool == RuntimeTool::xcode) {
                // A new Xcode still needs finishXcodeSetup. If "16" was asked for and the
                // installer reports "16.2", then "16.2" is stored; with no version reported, "16"
                // is.
                xcodeSetupPending.update([&](auto& set) { set.insert(result.value_or(version)); });
            }
        } else if (tool == RuntimeTool::xcode && failure->needsAppleSignIn()) {
            appleSignedIn.set(false);
            // Stored before signingIn is raised, so the version is already waiting when the
            // sign-in sheet is announced. No failed action is recorded in this branch: the install
            // resumes from saveAppleSession, not from retry().
            installAfterSignIn_ = version;
            errors.update([&](auto& map) { map[tool] = std::string(signInNeeded); });
            signingIn.set(true);
        } else {
            errors.update([&](auto& map) { map[tool] = failure->description; });
            failedActions.update(
                [&](auto& map) { map.insert_or_assign(tool, RuntimeAction{RuntimeAction::Kind::install, version}); });
        }
        // Comes after the error is recorded, so whoever reacts to the install's end already finds
        // its reason.
        installs.update([&](auto& map) { map.erase(tool); });
        refresh();
    });
}

// For callers that deal with the outcome themselves: it shows progress in installs but leaves
// errors and failedActions alone and does not refresh, so a caller that needs the new version in
// `installed` must call refresh().
void RuntimesModel::install(RuntimeTool tool, const std::string& version,
                            const std::optional<std::filesystem::path>& from, InstallDone done) {
    if (!helper_) {
        done(std::nullopt, Failure{std::string(missingPart), std::nullopt});
        return;
    }
    if (installs->contains(tool)) {
        done(std::nullopt,
             Failure{fmt::format("Another {} install is under way. Try again once it is done.", displayName(tool)),
                     std::nullopt});
        return;
    }
    installs.update([&](auto& map) { map[tool] = InstallProgress{.version = version}; });
    runInstall(tool, version, from,
               [this, tool, done = std::move(done)](std::optional<std::string> result, std::optional<Failure> failure) {
                   // Erased before done runs, so done can start the next install of the same tool
                   // without being refused.
                   installs.update([&](auto& map) { map.erase(tool); });
                   done(std::move(result), std::move(failure));
               });
}

// Unlike setDefault, it gives the failure to the caller and leaves working, errors and the loaded
// pins untouched. For Xcode it runs `use` alone, without the root step of makeXcodeDefault.
void RuntimesModel::makeDefault(RuntimeTool tool, const std::string& version,
                                std::function<void(std::optional<Failure>)> done) {
    if (!helper_) {
        done(Failure{std::string(missingPart), std::nullopt});
        return;
    }
    RuntimesHelper runner = *helper_;
    offMain<bool>(
        [runner, tool, version] {
            runner.use(tool, version);
            return true;
        },
        [done = std::move(done)](Outcome<bool> outcome) {
            auto* failure = std::get_if<Failure>(&outcome);
            done(failure ? std::optional(std::move(*failure)) : std::nullopt);
        });
}

// Problems come back as a list of moves, not as a Failure: a missing helper, an unknown tool or an
// error thrown midway is reported through failedMoves for the whole of globals.
void RuntimesModel::reinstallGlobals(const migration::VersionGlobals& globals, const std::string& version,
                                     std::function<void(std::vector<migration::GlobalMove>)> done) {
    if (!helper_ || !runtimeToolFromRaw(globals.tool)) {
        done(migration::GlobalPackages::failedMoves(globals, std::string(missingPart)));
        return;
    }
    RuntimesHelper runner = *helper_;
    offMain<std::vector<migration::GlobalMove>>(
        [runner, globals, version] {
            return migration::GlobalPackages::reinstall(globals, [&](const std::vector<std::string>& command) {
                // exec gives none on success and the failure text otherwise, so one package that
                // fails need not throw and end the whole run.
                return runner.exec(globals.tool, version, command);
            });
        },
        [globals, done = std::move(done)](Outcome<std::vector<migration::GlobalMove>> outcome) {
            if (auto* failure = std::get_if<Failure>(&outcome)) {
                done(migration::GlobalPackages::failedMoves(globals, failure->description));
            } else {
                done(std::get<0>(std::move(outcome)));
            }
        });
}

// ---- actions

void RuntimesModel::runAction(RuntimeTool tool, const std::string& version, RuntimeAction action, Step step,
                              Done done) {
    if (!helper_) {
        call(done);
        return;
    }
    std::string key = workingKey(tool, version);
    // One action at a time for a tool and version; another version of the same tool may be worked
    // on alongside. The turned-away call still gets its done, though its step has not run.
    if (working->contains(key)) {
        call(done);
        return;
    }
    working.update([&](auto& set) { set.insert(key); });
    // Errors are kept per tool, not per version, so starting an action on one version clears what
    // an action on another version left.
    errors.update([&](auto& map) { map.erase(tool); });
    failedActions.update([&](auto& map) { map.erase(tool); });
    RuntimesHelper runner = *helper_;
    offMain<bool>(
        [runner, step = std::move(step)] {
            // Runs on the worker, so a step must use what it captured and the runner passed in,
            // not the model.
            step(runner);
            return true;
        },
        [this, tool, key, action, done = std::move(done)](Outcome<bool> outcome) {
            if (auto* failure = std::get_if<Failure>(&outcome)) {
                errors.update([&](auto& map) { map[tool] = failure->description; });
                failedActions.update([&](auto& map) { map.insert_or_assign(tool, action); });
            }
            working.update([&](auto& set) { set.erase(key); });
            // Last, so that done finds the error and the working mark already settled, as
            // finishXcodeSetup needs.
            refresh(done);
        });
}

void RuntimesModel::uninstall(RuntimeTool tool, const std::string& version, Done done) {
    runAction(tool, version, RuntimeAction{RuntimeAction::Kind::uninstall, version},
              [tool, version](const RuntimesHelper& runner) { runner.uninstall(tool, version); }, std::move(done));
}

void RuntimesModel::setDefault(RuntimeTool tool, const std::string& version, Done done) {
    runAction(tool, version, RuntimeAction{RuntimeAction::Kind::setDefault, version},
              [tool, version](const RuntimesHelper& runner) { runner.use(tool, version); }, std::move(done));
}

void RuntimesModel::retry(RuntimeTool tool, Done done) {
    auto entry = failedActions->find(tool);
    if (entry == failedActions->end()) {
        call(done);
        return;
    }
    // Copied because the action started below erases this entry from failedActions, which would
    // leave a reference to it dangling.
    RuntimeAction action = entry->second;
    switch (action.kind) {
    case RuntimeAction::Kind::install:
        beginInstall(tool, action.version);
        // beginInstall takes no callback, so done here means that the install was asked for, not
        // that it has ended.
        call(done);
        return;
    case RuntimeAction::Kind::uninstall:
        uninstall(tool, action.version, std::move(done));
        return;
    case RuntimeAction::Kind::setDefault:
        // Both ways of setting a default are recorded with the same kind, so the tool decides
        // here. Plain setDefault would leave out the root step that Xcode needs.
        if (tool == RuntimeTool::xcode) {
            makeXcodeDefault(action.version, std::move(done));
        } else {
            setDefault(tool, action.version, std::move(done));
        }
        return;
    case RuntimeAction::Kind::finishSetup:
        finishXcodeSetup(action.version, std::move(done));
        return;
    }
}

// ---- Xcode and the Apple developer session

std::optional<std::filesystem::path> RuntimesModel::xcodeApp(const std::string& version) const {
    auto entry = installed->find(RuntimeTool::xcode);
    if (entry == installed->end()) {
        return std::nullopt;
    }
    for (const auto& install : entry->second) {
        if (install.version == version) {
            std::error_code error;
            // canonical resolves links and needs the app to exist; a missing or unreadable one
            // sets the error code instead of throwing. The path comes from the loaded list, so a
            // version that is not in it yet has no app here.
            auto resolved = std::filesystem::canonical(std::filesystem::path(install.path) / "Xcode.app", error);
            if (error) {
                return std::nullopt;
            }
            return resolved;
        }
    }
    return std::nullopt;
}

// The root steps go to the privileged helper when it is on and the Xcode's app is found;
// otherwise the installer asks for the administrator password itself.
std::optional<std::string> RuntimesModel::helperRoad(const std::string& version) {
    // Asked anew each time, because the helper can be switched on or off in the system's settings
    // while the app runs.
    updateAdminHelperState();
    if (*adminHelper != AdminHelperState::on || !admin_) return std::nullopt;
    auto app = xcodeApp(version);
    if (!app) return std::nullopt;
    return app->native();
}

void RuntimesModel::makeXcodeDefault(const std::string& version, Done done) {
    Step step = [version](const RuntimesHelper& runner) { runner.selectXcode(version); };
    if (auto app = helperRoad(version)) {
        // `use` comes first: if it throws, the privileged helper is not reached and the system's
        // selected Xcode stays as it was. The captured shared pointer keeps the helper object
        // alive on the worker.
        step = [version, admin = admin_, app = *app](const RuntimesHelper& runner) {
            runner.use(RuntimeTool::xcode, version);
            admin->selectXcode(app);
        };
    }
    runAction(RuntimeTool::xcode, version, RuntimeAction{RuntimeAction::Kind::setDefault, version}, std::move(step),
              std::move(done));
}

void RuntimesModel::finishXcodeSetup(const std::string& version, Done done) {
    Step step = [version](const RuntimesHelper& runner) { runner.xcodeFirstLaunch(version); };
    if (auto app = helperRoad(version)) {
        step = [admin = admin_, app = *app](const RuntimesHelper&) { admin->firstLaunch(app); };
    }
    runAction(RuntimeTool::xcode, version, RuntimeAction{RuntimeAction::Kind::finishSetup, version}, std::move(step),
              [this, version, done = std::move(done)] {
                  // runAction's done carries no outcome, so the error kept for Xcode stands in for
                  // it: while there is one, the version stays pending.
                  if (!errors->contains(RuntimeTool::xcode)) {
                      xcodeSetupPending.update([&](auto& set) { set.erase(version); });
                  }
                  call(done);
              });
}

void RuntimesModel::checkAppleSession(Done done) {
    if (!helper_) {
        call(done);
        return;
    }
    RuntimesHelper runner = *helper_;
    offMain<bool>([runner] { return runner.appleSessionStatus(); },
                  [this, done = std::move(done)](Outcome<bool> outcome) {
                      if (auto* failure = std::get_if<Failure>(&outcome)) {
                          // A failed check says nothing about the session, so appleSignedIn keeps
                          // its last value.
                          appleSessionError.set(failure->description);
                      } else {
                          appleSignedIn.set(std::get<0>(outcome));
                      }
                      call(done);
                  });
}

void RuntimesModel::saveAppleSession(const std::string& cookieHeader, Done done) {
    if (!helper_) {
        call(done);
        return;
    }
    appleSessionError.set(std::nullopt);
    RuntimesHelper runner = *helper_;
    offMain<bool>(
        [runner, cookieHeader] {
            runner.saveAppleSession(cookieHeader);
            return true;
        },
        [this, done = std::move(done)](Outcome<bool> outcome) {
            if (auto* failure = std::get_if<Failure>(&outcome)) {
                appleSessionError.set(failure->description);
                signingIn.set(false);
            } else {
                // Taken before anything announced: the sheet closes as signing in stops,
                // and its close cancels whatever still waits.
                auto waiting = std::exchange(installAfterSignIn_, std::nullopt);
                appleSignedIn.set(true);
                signingIn.set(false);
                if (waiting) {
                    // Not refused as a second install, because beginInstall erased its entry when
                    // it asked for the sign-in. If the installer wants a sign-in again, the same
                    // round starts over.
                    beginInstall(RuntimeTool::xcode, *waiting);
                }
            }
            call(done);
        });
}

void RuntimesModel::cancelSignIn() {
    // Closing the sheet may lead back here. signingIn already holds false by the time it is
    // announced, so a nested call announces nothing and the recursion ends.
    signingIn.set(false);
    installAfterSignIn_.reset();
}

void RuntimesModel::signOut(Done done) {
    if (!helper_) {
        call(done);
        return;
    }
    appleSessionError.set(std::nullopt);
    RuntimesHelper runner = *helper_;
    offMain<bool>(
        [runner] {
            runner.clearAppleSession();
            return true;
        },
        [this, done = std::move(done)](Outcome<bool> outcome) {
            if (auto* failure = std::get_if<Failure>(&outcome)) {
                appleSessionError.set(failure->description);
            } else {
                // Changed only once the installer has cleared the session; after a failure the
                // user still counts as signed in.
                appleSignedIn.set(false);
            }
            call(done);
        });
}

void RuntimesModel::updateAdminHelperState() {
    adminHelper.set(admin_ ? admin_->state() : AdminHelperState::unavailable);
}

void RuntimesModel::turnOnAdminHelper(Done done) {
    // turnOffAdminHelper uses the same flag, so the two can never run at once.
    if (!admin_ || *adminHelperWorking) {
        call(done);
        return;
    }
    adminHelperError.set(std::nullopt);
    adminHelperWorking.set(true);
    // On the worker: registering waits for the administrator's password, and the window
    // and the popup must go on answering meanwhile.
    offMain<bool>(
        [admin = admin_] {
            admin->registerHelper();
            return true;
        },
        [this, done = std::move(done)](Outcome<bool> outcome) {
            adminHelperWorking.set(false);
            // Must come before the failure is judged, since the new state decides whether it is
            // shown.
            updateAdminHelperState();
            // Refused registration while the system waits for approval, or with the helper
            // on anyway, is not shown.
            if (auto* failure = std::get_if<Failure>(&outcome); failure && *adminHelper == AdminHelperState::off) {
                adminHelperError.set(failure->description);
            }
            // Done after success and failure alike, because approval is given by the user in that
            // settings pane.
            if (*adminHelper == AdminHelperState::needsApproval) admin_->openLoginItems();
            call(done);
        });
}

void RuntimesModel::turnOffAdminHelper(Done done) {
    if (!admin_ || *adminHelperWorking) {
        call(done);
        return;
    }
    adminHelperError.set(std::nullopt);
    adminHelperWorking.set(true);
    offMain<bool>(
        [admin = admin_] {
            admin->unregister();
            return true;
        },
        [this, done = std::move(done)](Outcome<bool> outcome) {
            adminHelperWorking.set(false);
            // Every failure is shown here, whatever state the helper is in afterwards, unlike when
            // turning it on.
            if (auto* failure = std::get_if<Failure>(&outcome)) adminHelperError.set(failure->description);
            updateAdminHelperState();
            call(done);
        });
}

void RuntimesModel::openLoginItems() {
    if (admin_) admin_->openLoginItems();
}

// ---- simulator platforms

void RuntimesModel::loadPlatforms(const std::string& xcode, Done done) {
    if (!helper_) {
        call(done);
        return;
    }
    // There is no check for a list already loaded or loading, unlike loadReleases: installs and
    // removals call this to replace a list that has just gone out of date. If two loads overlap,
    // the result that arrives last stands.
    platforms.update([&](auto& map) { map[xcode] = {Loadable<XcodePlatforms>::Loading{}}; });
    RuntimesHelper runner = *helper_;
    loadOffMain<XcodePlatforms>([runner, xcode] { return runner.xcodePlatforms(xcode); },
                                [this, xcode, done = std::move(done)](auto result) {
                                    platforms.update([&](auto& map) { map[xcode] = std::move(result); });
                                    call(done);
                                });
}

void RuntimesModel::installPlatform(const std::string& name, const std::string& xcode) {
    if (!helper_) {
        return;
    }
    // The key holds the Xcode as well as the name, so the same platform can be installed for two
    // Xcodes side by side.
    XcodePlatformID key{xcode, name};
    if (platformInstalls->contains(key)) {
        return;
    }
    platformInstallErrors.update([&](auto& map) { map.erase(key); });
    platformInstalls.update([&](auto& map) { map[key] = InstallProgress{.version = name}; });
    RuntimesHelper runner = *helper_;
    offMain<bool>(
        [this, runner, key] {
            runner.installPlatform(key.name, key.xcode, [this, key](InstallEvent event) {
                toMain([this, key, event = std::move(event)] {
                    platformInstalls.update([&](auto& map) {
                        if (auto entry = map.find(key); entry != map.end()) {
                            // The returned version is not needed: loadPlatforms brings the new
                            // list once the run is over.
                            advance(entry->second, event);
                        }
                    });
                });
            });
            return true;
        },
        [this, key](Outcome<bool> outcome) {
            if (auto* failure = std::get_if<Failure>(&outcome)) {
                platformInstallErrors.update([&](auto& map) { map[key] = failure->description; });
            }
            platformInstalls.update([&](auto& map) { map.erase(key); });
            // Reloaded after a failed install too, so the list shows what is really there.
            loadPlatforms(key.xcode);
        });
}

void RuntimesModel::removePlatform(const std::string& runtimeID, const std::string& xcode, Done done) {
    // Removals are tracked by runtime alone, so a second request is turned away even if it names
    // another Xcode. The Xcode only decides which list is reloaded.
    if (!helper_ || platformRemovals->contains(runtimeID)) {
        call(done);
        return;
    }
    platformRemovalErrors.update([&](auto& map) { map.erase(runtimeID); });
    platformRemovals.update([&](auto& set) { set.insert(runtimeID); });
    RuntimesHelper runner = *helper_;
    offMain<bool>(
        [runner, runtimeID] {
            runner.removePlatform(runtimeID);
            return true;
        },
        [this, runtimeID, xcode, done = std::move(done)](Outcome<bool> outcome) mutable {
            if (auto* failure = std::get_if<Failure>(&outcome)) {
                platformRemovalErrors.update([&](auto& map) { map[runtimeID] = failure->description; });
            }
            platformRemovals.update([&](auto& set) { set.erase(runtimeID); });
            loadPlatforms(xcode, std::move(done));
        });
}

// ---- other version managers and Homebrew

void RuntimesModel::detectManagers(Done done) {
    // Coalesced like refresh() but on its own, so a detection and a load can overlap. It needs no
    // helper.
    detections_.run([this](std::function<void()> finished) { runDetection(std::move(finished)); }, std::move(done));
}

void RuntimesModel::runDetection(Done done) {
    struct Found {
        std::vector<migration::LegacyInstall> installs;
        std::vector<std::string> formulae;
    };
    offMain<Found>(
        [paths = paths_, detection = detection_] {
            auto homebrew = migration::Homebrew::find(detection.homebrewPrefixes);
            migration::RuntimeMigration migration(paths, detection.applications, detection.xcodeSelectLink);
            Found found;
            // The pointer refers to the local object above, so it is good only within this lambda.
            // Null stands for no Homebrew, and the formulae then stay empty.
            found.installs = migration.legacyInstalls(homebrew ? &*homebrew : nullptr);
            if (homebrew) {
                found.formulae = homebrew->runtimeFormulae();
            }
            return found;
        },
        [this, done = std::move(done)](Outcome<Found> outcome) mutable {
            // Detection reports what it can read; a thrown error leaves the lists as they were.
            if (std::holds_alternative<Failure>(outcome)) {
                call(done);
                return;
            }
            Found found = std::get<0>(std::move(outcome));
            managers.set(std::move(found.installs));
            // Answers from the last detection are carried over, so known rows do not fall back to
            // Checking. With "node" stored as Needed and "node" and "python" found now, "node"
            // stays Needed and "python" starts as Checking.
            std::map<std::string, BrewRuntime::Need> needs;
            for (const auto& row : *brewRuntimes) {
                needs.insert_or_assign(row.formula, row.need);
            }
            std::vector<BrewRuntime> rows;
            for (const auto& formula : found.formulae) {
                auto known = needs.find(formula);
                rows.push_back(
                    BrewRuntime{formula, known != needs.end() ? known->second : BrewRuntime::Need{BrewRuntime::Checking{}}});
            }
            brewRuntimes.set(std::move(rows));
            if (found.formulae.empty()) {
                call(done);
                return;
            }
            // The second stage: the rows are already announced, and this worker looks up who
            // depends on them. done is held until it ends, so a detection asked for meanwhile
            // waits for both stages.
            offMain<std::map<std::string, BrewRuntime::Need>>(
                [paths = paths_, prefixes = detection_.homebrewPrefixes, formulae = found.formulae] {
                    std::map<std::string, BrewRuntime::Need> result;
                    auto homebrew = migration::Homebrew::find(prefixes);
                    if (!homebrew) {
                        // With Homebrew gone since the first stage, the empty result leaves each
                        // row's need as it was.
                        return result;
                    }
                    for (const auto& formula : formulae) {
                        try {
                            result.insert_or_assign(formula, homebrew->hasDependents(formula, paths)
                                                                 ? BrewRuntime::Need{BrewRuntime::Needed{}}
                                                                 : BrewRuntime::Need{BrewRuntime::Removable{}});
                        } catch (...) {
                            // Caught per formula, so one that cannot be checked becomes Unknown
                            // with its reason and the others keep their answers.
                            result.insert_or_assign(
                                formula, BrewRuntime::Need{BrewRuntime::Unknown{describe(std::current_exception()).description}});
                        }
                    }
                    return result;
                },
                [this, done = std::move(done)](Outcome<std::map<std::string, BrewRuntime::Need>> looked) {
                    if (auto* result = std::get_if<0>(&looked)) {
                        for (std::size_t i = 0; i < brewRuntimes->size(); ++i) {
                            // Matched by name, since the result is sorted by formula and the rows
                            // keep the order in which they were found.
                            auto need = result->find((*brewRuntimes)[i].formula);
                            if (need != result->end()) {
                                brewRuntimes.update([&](auto& rows) { rows[i].need = need->second; });
                            }
                        }
                    }
                    call(done);
                });
        });
}

void RuntimesModel::removeBrewRuntime(const std::string& formula, Done done) {
    if (brewWorking->contains(formula)) {
        call(done);
        return;
    }
    brewWorking.update([&](auto& set) { set.insert(formula); });
    brewErrors.update([&](auto& map) { map.erase(formula); });
    offMain<bool>(
        [paths = paths_, prefixes = detection_.homebrewPrefixes, formula] {
            auto homebrew = migration::Homebrew::find(prefixes);
            if (!homebrew) {
                // Thrown on the worker, so offMain turns it into a Failure and it ends up in
                // brewErrors like a failed removal.
                throw RuntimesError("Homebrew is no longer on this computer.");
            }
            homebrew->uninstallFormulae({formula}, paths);
            return true;
        },
        [this, formula, done = std::move(done)](Outcome<bool> outcome) mutable {
            if (auto* failure = std::get_if<Failure>(&outcome)) {
                brewErrors.update([&](auto& map) { map[formula] = failure->description; });
            }
            brewWorking.update([&](auto& set) { set.erase(formula); });
            // Looks again after a failure too, as the removal may have got part of the way. done
            // is passed on, so it normally runs once the rows are up to date.
            detectManagers(std::move(done));
        });
}

} // namespace quillfen::runtimesclient
