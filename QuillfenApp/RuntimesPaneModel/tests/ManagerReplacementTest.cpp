/*
 * Exercises the replacement of a version manager such as nvm: which versions get installed, the
 * order of the run's operations, stops, removal, restoring shell lines, and the texts shown. The
 * Replacement tests drive a ManagerReplacement through Fakes, which log calls into one list and
 * answer inline, so a run has ended when run() returns unless job answers are held. Assertions
 * then compare that list, the recorded phases and the summary. Tests of the texts mostly pass
 * hand-built values to the functions. The last two use real MigrationJobs on a temporary home,
 * where answers arrive through Queue and runUntil must pump them before results are read.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "QuillfenApp/RuntimesPaneModel/Languages.hpp"
#include "QuillfenApp/RuntimesPaneModel/ManagerReplacement.hpp"
#include "QuillfenApp/RuntimesPaneModel/ReplaceSheetText.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimespane;
using namespace quillfen::runtimesclient;
namespace migration = quillfen::migration;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using quillfen::platform::UserPaths;

namespace {

// An executor with no thread of its own: posted tasks wait here until the test pumps them, and
// then run on the test's thread. A test that never calls runUntil never sees a posted task run.
class Queue : public quillfen::platform::Executor {
public:
    void post(std::function<void()> task) override {
        // Jobs may post from worker threads while the test thread swaps the deque out, so both
        // sides take the same lock.
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
    }
    // Runs what arrives until the condition holds (other threads post here).
    bool runUntil(const std::function<bool()>& condition) {
        // The round limit bounds a hang: 20000 rounds with a 1 ms sleep each give up after at
        // least 20 seconds and return false, which callers turn into a test failure.
        for (int i = 0; i < 20000; ++i) {
            std::deque<std::function<void()>> now;
            {
                // The waiting tasks are swapped out under the lock and run after it is released. A
                // task that posts again would otherwise lock the same non-recursive mutex twice;
                // now its new task just lands in the next round.
                std::lock_guard lock(mutex);
                now.swap(tasks);
            }
            for (auto& task : now) {
                task();
            }
            // Checked after the batch, on the thread that ran it, so a flag set by a task needs no
            // lock. The tasks of the first round run even if the condition already held on entry.
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
};

// The model's operations and the file jobs as a script: every call is logged; each
// answers at once with what the test set, unless held.
struct Fakes {
    // One list for both actions and jobs, in call order, so a test can check how the two
    // interleave. An entry is logged when the call arrives, even if its answer is held or is a
    // failure.
    std::vector<std::string> calls;
    // The key is the complete logged call, so an install that has a source path needs its " from
    // ..." suffix in the key too.
    std::map<std::string, std::string> failures;          // "install node 22" -> error
    // Three cases: no entry reports the request plus ".0", an entry with a value reports that
    // value, and an entry holding nullopt is a success that reports no version.
    std::map<std::string, std::optional<std::string>> installedAs;  // request -> reported version
    std::map<std::string, std::vector<migration::GlobalMove>> moves;    // "node 22.11.0" -> moves
    // Applies to whichever job delivers while it is set, and is read at delivery. Setting it
    // between two calls makes just the later job fail.
    std::optional<std::string> jobFailure;
    // Two changed lines and one kept line: the source of the counts 2 and 1 that the tests expect
    // for lines turned off, restored and left alone.
    std::vector<migration::RcEdit> edits{{.file = "/h/.zshrc", .changed = {{1, "x"}, {2, "y"}}, .kept = {{3, "z"}}}};
    // Deliveries wait here in call order. Running one does not take it out, so a test that needs
    // the next answer at front() must clear the list first.
    std::vector<std::function<void()>> held;
    bool holdJobs = false;

    // The callbacks capture this, so the Fakes object has to outlive whatever was built from them.
    // In the fixture it does: replacements are locals of the test body and go before the fixture's
    // members.
    ReplacementActions actions() {
        return {
            .install = [this](RuntimeTool tool, const std::string& request, const std::optional<fs::path>& from,
                              RuntimesModel::InstallDone done) {
                const std::string call = "install " + std::string(rawValue(tool)) + " " + request +
                                         (from ? " from " + from->string() : "");
                calls.push_back(call);
                // A failure answers with no version and returns at once; without the return, done
                // would be called a second time with a success.
                if (auto f = failures.find(call); f != failures.end()) {
                    done(std::nullopt, Failure{f->second, std::nullopt});
                    return;
                }
                auto as = installedAs.find(request);
                done(as == installedAs.end() ? std::optional(request + ".0") : as->second, std::nullopt);
            },
            .makeDefault = [this](RuntimeTool tool, const std::string& version, auto done) {
                const std::string call = "default " + std::string(rawValue(tool)) + " " + version;
                calls.push_back(call);
                auto f = failures.find(call);
                done(f == failures.end() ? std::nullopt : std::optional(Failure{f->second, std::nullopt}));
            },
            .reinstallGlobals = [this](const migration::VersionGlobals& globals, const std::string& version, auto done) {
                calls.push_back("globals " + globals.tool + " " + version);
                // Indexing an unscripted key creates an empty list, so the answer is then that no
                // package moved and none failed.
                done(moves[globals.tool + " " + version]);
            },
            .loadReleases = [this](RuntimeTool tool, auto done) {
                calls.push_back("releases " + std::string(rawValue(tool)));
                done();
            },
            .refresh = [this](auto done) {
                calls.push_back("refresh");
                done();
            },
            .detectManagers = [this](auto done) {
                calls.push_back("detect");
                done();
            },
        };
    }
    // Common path of the four jobs: logs the name, then builds a delivery that owns its value and
    // continuation, so it can run long after this call has returned. The value is fixed at the
    // call, while success or failure is settled at delivery.
    template <class T>
    void answer(std::string name, T value, ReplacementJobs::Then<T> then) {
        calls.push_back(std::move(name));
        auto deliver = [this, value = std::move(value), then = std::move(then)] {
            if (jobFailure) {
                // Alternative 1 is the failure text and alternative 0 the value. Choosing by
                // position stays unambiguous even for a T that could itself be built from a
                // string.
                then(ReplacementJobs::Outcome<T>{std::in_place_index<1>, *jobFailure});
            } else {
                then(ReplacementJobs::Outcome<T>{std::in_place_index<0>, value});
            }
        };
        // Held deliveries let a test look at the state in mid-job, send a second request, or
        // destroy the replacement before the answer comes.
        if (holdJobs) {
            held.push_back(deliver);
        } else {
            deliver();
        }
    }
    // Preview, shell lines and restore all answer with the same edits; the log name tells them
    // apart. Removal wraps those edits in a report with one trashed folder, so its line counts
    // match the other path.
    ReplacementJobs jobs() {
        using Edits = std::vector<migration::RcEdit>;
        return {
            .preview = [this](migration::LegacyManager, ReplacementJobs::Then<Edits> then) { answer("preview", edits, then); },
            .shellLines = [this](migration::LegacyManager, ReplacementJobs::Then<Edits> then) { answer("lines", edits, then); },
            .removal = [this](const migration::LegacyInstall&, ReplacementJobs::Then<migration::RemovalReport> then) {
                answer("removal", migration::RemovalReport{.edits = edits, .trashed = {"/h/.nvm"}}, then);
            },
            .restore = [this](ReplacementJobs::Then<Edits> then) { answer("restore", edits, then); },
        };
    }
};

// The name gets a "v" and the request does not: "20" gives name "v20" and request "20". That keeps
// what is shown apart from what is asked for.
migration::LegacyVersion found(std::string tool, std::string request, bool isDefault = false) {
    return {.tool = std::move(tool), .name = "v" + request, .request = request, .isDefault = isDefault};
}

class Replacement : public ::testing::Test {
protected:
    // Declared before the model, which is constructed from it and from paths; members are
    // initialised in this order.
    Queue main;
    // "/h" need not exist: the jobs in these tests are fakes, and the path just gives the expected
    // texts a fixed home.
    UserPaths paths{quillfen::platform::Environment{{"HOME", "/h"}}};
    RuntimesModel model{std::nullopt, main, paths};
    Fakes fakes;
    // Shared by all replacements made in one test, like the call log, so with several of them the
    // entries follow each other in one list.
    std::vector<ManagerReplacement::Phase> phases;

    // The observer connects after construction, so the initial phase is not recorded, only later
    // changes. It captures the raw pointer because the owning one moves to the caller; the signal
    // is a member of the object pointed to, so the two end together.
    std::unique_ptr<ManagerReplacement> make(migration::LegacyInstall install) {
        auto made = std::make_unique<ManagerReplacement>(std::move(install), model, fakes.actions(), fakes.jobs());
        made->phase.changed.connect([this, raw = made.get()] { phases.push_back(*raw->phase); });
        return made;
    }
    // Stands in for a finished listing: the fake loadReleases logs its call but loads nothing.
    // Setting a tool again replaces its former list.
    void releases(RuntimeTool tool, std::vector<std::string> versions) {
        std::vector<RemoteRelease> list;
        for (auto& v : versions) {
            list.push_back({.version = v});
        }
        model.remote.update([&](auto& map) { map[tool] = {list}; });
    }
    // Filters the recorded phases down to the running ones, giving the steps a user would have
    // seen in order. Stopped, Done and Reviewing are left out.
    std::vector<RunStep> steps() const {
        std::vector<RunStep> out;
        for (const auto& phase : phases) {
            if (const auto* running = std::get_if<ManagerReplacement::Running>(&phase)) {
                out.push_back(running->step);
            }
        }
        return out;
    }
    // std::get throws when the phase is not Done, so a run that stopped or is still waiting fails
    // the test here instead of comparing a summary that does not exist.
    static const ReplacementSummary& summary(const ManagerReplacement& r) {
        return std::get<ManagerReplacement::Done>(*r.phase).summary;
    }
};

// Follows the choices as knowledge arrives: first no listing, then a listing, then an installed
// version. The five found versions cover a duplicate, a version no listing has, and a tool that
// Quillfen does not know.
TEST_F(Replacement, ChecksInstallsAndAvailability) {
    migration::LegacyInstall nvm{.manager = migration::LegacyManager::nvm,
                             .versions = {found("node", "20.11.0"), found("node", "20.11.0"), found("node", "18.19.0"),
                                          found("node", "99.0.0"), found("kotlin", "2.0")}};
    auto r = make(nvm);
    // Until node's releases are known nothing can be offered, so the install list is empty
    // although five versions were found.
    EXPECT_TRUE(r->isChecking());
    EXPECT_TRUE(r->installs().empty());
    r->loadAvailability();
    // Four node entries cause one listing request, and kotlin causes none.
    EXPECT_EQ(fakes.calls, std::vector<std::string>{"releases node"});
    releases(RuntimeTool::node, {"20.11.0", "18.19.0"});
    EXPECT_FALSE(r->isChecking());
    // Two equal found versions make one install; unavailable and unknown tools none.
    auto items = r->installs();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].request, "20.11.0");
    EXPECT_EQ(items[1].request, "18.19.0");
    // 99.0.0 is absent from the listing, so it is unchecked without the user touching it.
    EXPECT_FALSE(r->isChecked(nvm.versions[3]));
    r->setChecked(nvm.versions[2], false);
    EXPECT_FALSE(r->isChecked(nvm.versions[2]));
    // Unchecking 18.19.0 leaves 20.11.0 as the single install; checking it again brings the count
    // back to 2.
    EXPECT_EQ(r->installs().size(), 1u);
    r->setChecked(nvm.versions[2], true);
    EXPECT_EQ(r->installs().size(), 2u);
    // An installed version is checked and never installed again.
    model.installed.set({{RuntimeTool::node, {{.version = "20.11.0"}}}});
    // Checked and to be installed are different things: 20.11.0 stays checked but drops out of
    // installs(), leaving 18.19.0 alone.
    EXPECT_TRUE(r->isChecked(nvm.versions[0]));
    ASSERT_EQ(r->installs().size(), 1u);
    EXPECT_EQ(r->installs()[0].request, "18.19.0");
}

// The full path in one run. Three versions are installed, one of them the default; of the three
// package sets one can move, one belongs to an unknown tool, and one has nothing but a skipped
// package.
TEST_F(Replacement, ARunInstallsMakesDefaultsMovesPackagesAndTurnsLinesOff) {
    migration::LegacyInstall nvm{.manager = migration::LegacyManager::nvm,
                             .versions = {found("node", "latest"), found("node", "22", true), found("node", "20")}};
    nvm.globals = {
        {.tool = "node", .name = "v22", .request = "22", .packages = {{"typescript", "5.6.3", {"tsc"}}, {"eslint", "9", {}}},
         .skipped = {"npm"}},
        {.tool = "kotlin", .name = "2", .request = "2", .packages = {{"ktlint", "1", {}}}, .skipped = {}},
        {.tool = "node", .name = "v19", .request = "19", .packages = {}, .skipped = {"corepack"}},
    };
    fakes.installedAs["latest"] = "23.3.0";
    fakes.installedAs["20"] = std::nullopt;  // no version reported: the request stands in
    // One package moves and one fails, to show that a failed package does not stop the run: the
    // shell lines are still turned off afterwards.
    fakes.moves["node 22.0"] = {{.tool = "node", .request = "22", .package = {"typescript", "5.6.3", {"tsc"}}},
                                {.tool = "node", .request = "22", .package = {"eslint", "9", {}}, .failure = "E404"}};
    releases(RuntimeTool::node, {"23.3.0", "22.0", "20.0"});
    auto r = make(nvm);
    bool ended = false;
    // No executor is pumped: the fakes answer inside the call, so ended is already true when run()
    // returns.
    r->run([&] { ended = true; });
    ASSERT_TRUE(ended);
    // The order matters. The refresh after the installs comes before the default and the packages;
    // a second refresh and the detection follow the change to the shell lines. Node 19 has no
    // packages and kotlin is unknown, so neither causes a globals call.
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"install node latest", "install node 22", "install node 20", "refresh",
                                                     "default node 22.0", "globals node 22.0", "lines", "refresh",
                                                     "detect"}));
    const auto shownSteps = steps();
    // Three installs, one default, one package step and one shell line step. Refreshing and
    // detecting show no step of their own.
    ASSERT_EQ(shownSteps.size(), 6u);
    EXPECT_EQ(shownSteps[0], (RunStep{"Installing Node.js latest", "1 of 3", RuntimeTool::node}));
    EXPECT_EQ(shownSteps[2].detail, "3 of 3");
    EXPECT_EQ(shownSteps[3], (RunStep{"Making Node.js 22.0 the default", std::nullopt, std::nullopt}));
    EXPECT_EQ(shownSteps[4].title, "Reinstalling global packages into Node.js 22.0");
    EXPECT_EQ(shownSteps[4].detail, joinedList({"typescript", "eslint"}));
    EXPECT_EQ(shownSteps[5].title, "Turning nvm's shell lines off");
    const auto& done = summary(*r);
    // "latest" is listed as the reported 23.3.0, while the last entry shows its request, 20,
    // because no version came back for it.
    EXPECT_EQ(done.installed, (std::vector<std::string>{"Node.js 23.3.0", "Node.js 22.0", "Node.js 20"}));
    EXPECT_EQ(done.defaults, std::vector<std::string>{"Node.js 22.0"});
    ASSERT_EQ(done.moves.size(), 3u);
    EXPECT_EQ(done.moves[2].failure, "kotlin 2 is not installed with Quillfen");
    EXPECT_EQ(done.movedPackages().size(), 1u);
    EXPECT_EQ(done.failedMoves().size(), 2u);
    // Skipped packages are gathered even from a set with nothing to move: corepack comes from node
    // 19, for which no globals call was made.
    EXPECT_EQ(done.skipped, (std::vector<std::string>{"npm", "corepack"}));
    EXPECT_EQ(done.edits, fakes.edits);
    EXPECT_EQ(done.linesTurnedOff(), 2u);
    EXPECT_EQ(done.linesKept(), 1u);
    // Removal was not asked for, so the decision carries no failed packages although two moves
    // failed.
    EXPECT_EQ(done.decision, migration::RemovalDecision(false, false, true, {}));
    // A finished run does not start again.
    fakes.calls.clear();
    r->run();
    EXPECT_TRUE(fakes.calls.empty());
}

// With 22.11.0 already installed, the request "22" needs no download. The refresh after installs
// is then left out, and the one that remains follows the shell lines.
TEST_F(Replacement, NothingToInstallRunsNoInstallStepAndNoRefreshBeforeTheLines) {
    model.installed.set({{RuntimeTool::node, {{.version = "22.11.0"}, {.version = "20.18.1", .isDefault = true}}}});
    auto r = make({.manager = migration::LegacyManager::nvm, .versions = {found("node", "22", true)}});
    r->run();
    // The found default is made the default under the installed version its request finds.
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"default node 22.11.0", "lines", "refresh", "detect"}));
    EXPECT_TRUE(summary(*r).installed.empty());
}

// Installs go in the order of the found versions, so 20.18.1 succeeds before 22.11.0 fails. The
// stop must name what was installed before it, since that stays on the computer.
TEST_F(Replacement, AFailedInstallStopsAndBackStartsAgainFromTheChoices) {
    releases(RuntimeTool::node, {"22.11.0", "20.18.1"});
    auto r = make({.manager = migration::LegacyManager::nvm, .versions = {found("node", "20.18.1"), found("node", "22.11.0")}});
    fakes.failures["install node 22.11.0"] = "verifying node 22.11.0: bad checksum";
    r->run();
    // A failed install ends the run before the default and shell line steps, so the old manager's
    // lines have not been touched.
    ASSERT_TRUE(std::holds_alternative<ManagerReplacement::Stopped>(*r->phase));
    EXPECT_EQ(std::get<ManagerReplacement::Stopped>(*r->phase).stop,
              (RunStop{"verifying node 22.11.0: bad checksum", {"Node.js 20.18.1.0"}}));
    // A stop after an install refreshes but does not detect.
    EXPECT_EQ(fakes.calls.back(), "refresh");
    EXPECT_EQ(std::count(fakes.calls.begin(), fakes.calls.end(), "detect"), 0);
    // Running again from a stop does nothing; back, then a run goes on with the choices.
    fakes.calls.clear();
    r->run();
    EXPECT_TRUE(fakes.calls.empty());
    // Returning to the review is the way out of a stop; run() alone does nothing from there, as
    // just checked.
    r->back();
    EXPECT_TRUE(std::holds_alternative<ManagerReplacement::Reviewing>(*r->phase));
    fakes.failures.clear();
    // Does by hand what the real refresh would bring: the first install is now known. The next run
    // therefore starts with 22.11.0 and does not install 20.18.1 again.
    model.installed.set({{RuntimeTool::node, {{.version = "20.18.1"}}}});
    r->run();
    EXPECT_EQ(fakes.calls.front(), "install node 22.11.0");
    EXPECT_TRUE(std::holds_alternative<ManagerReplacement::Done>(*r->phase));
}

// Unlike a failed install, a failed shell line job comes at the end of the run, when the world may
// have changed. Both the refresh and the detection still run before the stop is the final state.
TEST_F(Replacement, AFailedShellLineJobStopsAfterRefreshAndDetection) {
    fakes.jobFailure = "Couldn't back up /h/.zshrc: Permission denied";
    auto r = make({.manager = migration::LegacyManager::pyenv});
    r->run();
    ASSERT_TRUE(std::holds_alternative<ManagerReplacement::Stopped>(*r->phase));
    EXPECT_EQ(std::get<ManagerReplacement::Stopped>(*r->phase).stop.message, *fakes.jobFailure);
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"lines", "refresh", "detect"}));
}

// Covers three outcomes on one shared log: removal asked for but held back and then forced,
// removal asked for and done, and a forced removal that fails. The log is cleared between parts so
// that each list stands alone.
TEST_F(Replacement, RemovalWhenAskedElseKeptAndRemovedAnyway) {
    migration::LegacyInstall nvm{.manager = migration::LegacyManager::nvm};
    nvm.globals = {{.tool = "kotlin", .name = "2", .request = "2", .packages = {{"ktlint", "1", {}}}, .skipped = {}}};
    auto kept = make(nvm);
    kept->alsoRemove.set(true);
    kept->run();
    const auto& first = summary(*kept);
    // A package that could not move keeps the manager: the lines go off instead.
    EXPECT_TRUE(std::holds_alternative<migration::RemovalDecision::Keep>(first.decision.value));
    EXPECT_EQ(std::count(fakes.calls.begin(), fakes.calls.end(), "removal"), 0);
    EXPECT_EQ(first.edits, fakes.edits);
    fakes.calls.clear();
    kept->removeAnyway();
    EXPECT_EQ(steps().back(), kept->removalStep());
    // A forced removal installs nothing, so detection follows it directly, with no refresh in
    // between.
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"removal", "detect"}));
    const auto& second = summary(*kept);
    ASSERT_TRUE(second.removal);
    // The folder comes from the fake's report, which shows that the report reaches the summary
    // unchanged.
    EXPECT_EQ(second.removal->trashed, std::vector<fs::path>{"/h/.nvm"});
    EXPECT_EQ(second.decision, first.decision);
    // Only once.
    fakes.calls.clear();
    kept->removeAnyway();
    EXPECT_TRUE(fakes.calls.empty());

    auto removed = make({.manager = migration::LegacyManager::bun});
    removed->alsoRemove.set(true);
    fakes.calls.clear();
    removed->run();
    // With nothing in the way, the removal job takes the place of the shell line job instead of
    // following it; its report carries the line edits too.
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"removal", "refresh", "detect"}));
    EXPECT_EQ(removed->removalStep().detail, "Moving the old binaries to the Trash");
    // The summary's own edits stay empty when a removal ran. The count of 2 below is read from the
    // removal report, so a reader of the summary has to consider both places.
    EXPECT_TRUE(summary(*removed).edits.empty());
    EXPECT_TRUE(summary(*removed).removal);
    EXPECT_EQ(summary(*removed).linesTurnedOff(), 2u);

    // A removal anyway that fails keeps the summary with its reason.
    auto again = make({.manager = migration::LegacyManager::rbenv});
    again->run();
    // Set after run() has finished, so the shell line job succeeded and just the removal fails.
    // The phase stays Done with the reason added; it does not turn into Stopped.
    fakes.jobFailure = "Homebrew is no longer on this computer.";
    again->removeAnyway();
    EXPECT_EQ(summary(*again).removalError, *fakes.jobFailure);
    EXPECT_FALSE(summary(*again).removal);
}

// Deno comes with no found versions here, so there is no install or default to show either. The
// run goes to Done without recording a single running phase.
TEST_F(Replacement, AnInstallerWithoutRemovalShowsNoShellLineStep) {
    auto r = make({.manager = migration::LegacyManager::deno});
    r->run();
    EXPECT_TRUE(steps().empty());
    EXPECT_TRUE(std::holds_alternative<ManagerReplacement::Done>(*r->phase));
}

TEST_F(Replacement, RestoreCountsTheLinesAndIgnoresASecondRequestMeanwhile) {
    auto r = make({.manager = migration::LegacyManager::nvm});
    fakes.holdJobs = true;
    // The held answer keeps the restore in its working state, which is what makes the second
    // request below get ignored.
    r->restoreShellLines();
    EXPECT_EQ(*r->restore, ManagerReplacement::Restore{ManagerReplacement::RestoreWorking{}});
    r->restoreShellLines();
    EXPECT_EQ(std::count(fakes.calls.begin(), fakes.calls.end(), "restore"), 1);
    fakes.held.front()();
    // Only changed lines are counted: the fake's edit has two changed and one kept, so the result
    // is 2.
    EXPECT_EQ(*r->restore, ManagerReplacement::Restore{ManagerReplacement::RestoreDone{2}});
    EXPECT_EQ(fakes.calls.back(), "detect");
    fakes.holdJobs = false;
    fakes.jobFailure = "Couldn't write /h/.zshrc";
    // A finished restore does not block a new one. This one answers inline with the failure, and
    // its text replaces the former count.
    r->restoreShellLines();
    EXPECT_EQ(*r->restore, ManagerReplacement::Restore{ManagerReplacement::RestoreFailed{"Couldn't write /h/.zshrc"}});
}

TEST_F(Replacement, ThePreviewFillsTheShellLines) {
    auto r = make({.manager = migration::LegacyManager::nvm});
    // Loading is the state before any request is made, so a sheet shown before loadShellLines has
    // nothing wrong to display.
    EXPECT_TRUE(r->shellLines->isLoading());
    r->loadShellLines();
    ASSERT_TRUE(r->shellLines->loaded());
    EXPECT_EQ(*r->shellLines->loaded(), fakes.edits);
    fakes.jobFailure = "Couldn't read /h/.zshrc";
    // A second load after a success may fail, and the failure then replaces the lines loaded
    // before.
    r->loadShellLines();
    ASSERT_TRUE(r->shellLines->failed());
    EXPECT_EQ(r->shellLines->failed()->description, "Couldn't read /h/.zshrc");
}

// The job keeps its continuation after the replacement is gone, as a slow worker would. The late
// answer must notice this and do nothing; a refresh in the log would mean the run had carried on.
TEST_F(Replacement, ADestroyedReplacementDropsLateAnswers) {
    auto r = make({.manager = migration::LegacyManager::nvm});
    fakes.holdJobs = true;
    r->run();
    r.reset();
    fakes.held.front()();  // nothing to deliver to, and no crash
    EXPECT_EQ(std::count(fakes.calls.begin(), fakes.calls.end(), "refresh"), 0);
}

// Walks one replacement through review, stop, review again, running, done and removed, comparing
// the texts at each point. The order of the steps matters, since each text depends on the phase
// reached before it.
TEST_F(Replacement, SheetTitlesNotesAndThePrimaryButton) {
    migration::LegacyInstall nvm{.manager = migration::LegacyManager::nvm,
                             .versions = {found("node", "20"), found("node", "22"), found("node", "18")}};
    nvm.globals = {{.tool = "node", .name = "v22", .request = "22", .packages = {{"tsc", "5", {}}}, .skipped = {}}};
    releases(RuntimeTool::node, {"22.1.0", "20.1.0", "18.1.0"});
    auto r = make(nvm);
    EXPECT_EQ(sheetTitle(*r), "Replace nvm");
    EXPECT_EQ(sheetNote(*r).substr(0, 50), "Quillfen installs the checked versions, makes nvm'");
    EXPECT_EQ(primaryLabel(*r), "Install and Replace nvm");
    // The hint is a joined list whose first letter is made a capital afterwards, so the expected
    // text splits off the "I" and joins the rest the same way.
    EXPECT_EQ(primaryHint(*r), "I" + joinedList({"nstalls 3 versions with Quillfen", "reinstalls the global packages",
                                                 "turns nvm's shell lines off"}));
    r->setChecked(nvm.versions[0], false);
    r->setChecked(nvm.versions[2], false);
    // With two of three versions unchecked, one remains and the noun turns singular.
    EXPECT_NE(primaryHint(*r).find("nstalls 1 version with Quillfen"), std::string::npos);
    r->setChecked(nvm.versions[1], false);
    // With no version left to install, the button no longer speaks of installing, while the
    // package and shell parts of the hint remain.
    EXPECT_EQ(primaryLabel(*r), "Replace nvm");
    r->alsoRemove.set(true);
    EXPECT_NE(primaryHint(*r).find("removes nvm"), std::string::npos);
    // The install part was dropped from the front, so the package part now leads and is the one
    // that gets the capital.
    EXPECT_EQ(primaryHint(*r).substr(0, 8), "Reinstal");

    auto bun = make({.manager = migration::LegacyManager::bun});
    EXPECT_EQ(primaryHint(*bun), "Makes Quillfen's version the default");
    EXPECT_EQ(sheetNote(*bun), "Quillfen installs the latest bun and makes it the default in new terminal tabs. Bun "
                               "installer's shell lines stay on, so the commands you installed with it keep working.");

    // The install itself fails here, so the shell lines were never turned off, and the note can
    // say that nvm works as before.
    fakes.failures["install node 22"] = "offline";
    r->setChecked(nvm.versions[1], true);
    r->run();
    EXPECT_EQ(sheetTitle(*r), "nvm was not replaced");
    EXPECT_EQ(sheetNote(*r), "nvm works as before.");
    r->back();
    fakes.failures.clear();
    r->alsoRemove.set(false);
    // Installs answer inline and the shell line job does not, so run() returns in the middle of
    // the job and the running title can be read.
    fakes.holdJobs = true;
    r->run();
    EXPECT_EQ(sheetTitle(*r), "Replacing nvm…");
    EXPECT_EQ(sheetNote(*r), "nvm's folders stay where they are.");
    fakes.held.front()();
    EXPECT_EQ(sheetTitle(*r), "nvm is replaced");
    // The delivery already run is still in the list; without clearing it, front() would be the old
    // shell line answer and not the removal.
    fakes.held.clear();
    r->removeAnyway();
    fakes.held.front()();
    EXPECT_EQ(sheetTitle(*r), "nvm is replaced and removed");
    EXPECT_EQ(sheetNote(*r), "Terminal tabs open now still have nvm loaded: open a new terminal tab to use Quillfen's versions.");
}

// Checks the short status beside a version, its label and its hint. The same found version, name
// v20 and request 20, is used against each kind of availability.
TEST(VersionCheckRows, StatusLabelsAndHints) {
    using A = Availability;
    const migration::LegacyVersion twenty{.tool = "node", .name = "v20", .request = "20", .note = "built from source",
                                      .isDefault = true};
    EXPECT_EQ(availabilityText({A::Installed{"20"}}, twenty), "already installed");
    // The number in brackets appears when the installed version says more than the request:
    // 20.11.1 for "20". An equal version, as above, adds nothing, and "latest" shows none either.
    EXPECT_EQ(availabilityText({A::Installed{"20.11.1"}}, twenty), "already installed (20.11.1)");
    EXPECT_EQ(availabilityText({A::Installed{"22.1.0"}}, {.tool = "node", .name = "x", .request = "latest"}),
              "already installed");
    EXPECT_EQ(availabilityText({A::Unknown{"offline"}}, twenty), "could not check");
    EXPECT_EQ(availabilityText({A::Unavailable{}}, twenty), "no precompiled build");
    EXPECT_EQ(availabilityText({A::Checking{}}, twenty), "checking…");
    // Available is the normal case and has no text, so the row shows nothing beside the version.
    EXPECT_EQ(availabilityText({A::Available{}}, twenty), "");
    // The request is named when it differs from what the name says, as 20 against v20, but
    // "latest" is left out of the label.
    EXPECT_EQ(checkLabel("Node.js", twenty), "Node.js v20, as 20, default");
    EXPECT_EQ(checkLabel("Node.js", {.tool = "node", .name = "v20", .request = "latest"}), "Node.js v20");
    EXPECT_EQ(checkHint({A::Checking{}}, twenty), "checking…. built from source");
    // The status and the note are joined by ". ". With an empty status the separator goes too, so
    // the hint does not begin with a full stop.
    EXPECT_EQ(checkHint({A::Available{}}, twenty), "built from source");
}

// Compares whole sentences because the wording depends on the kind of manager: an installer such
// as bun, an app such as Xcodes, and managers that may be kept when packages cannot move.
TEST(ReplaceSections, ExplanationsForeignToolsKeptLinesAndPackages) {
    using M = migration::LegacyManager;
    EXPECT_EQ(removalExplanation(M::bun), "Moves only the old bun program to the Trash. The commands you installed with "
                                          "it stay where they are and keep working.");
    EXPECT_EQ(removalExplanation(M::xcodes),
              "Moves Xcodes' folders to the Trash and uninstalls it with Homebrew. The Xcodes in /Applications stay.");
    EXPECT_TRUE(removalExplanation(M::pyenv).ends_with("otherwise pyenv stays and you can remove it anyway."));
    const migration::ForeignTool kotlin{"kotlin", {"2.0"}};
    // The flag says whether the manager is being removed: with true the foreign tool goes along
    // with it, with false its files stay but new shells stop loading it.
    EXPECT_EQ(foreignToolNote(kotlin, M::asdf, true), "kotlin 2.0: Quillfen doesn't manage it, so it goes with asdf.");
    EXPECT_EQ(foreignToolNote(kotlin, M::asdf, false),
              "kotlin 2.0: Quillfen doesn't manage it; with asdf's lines off, new shells no longer load it (its files "
              "stay).");
    EXPECT_EQ(keptLinesNote(1), "This line stays as it is; fix it by hand:");
    EXPECT_EQ(keptLinesNote(2), "These lines stay as they are; fix them by hand:");
    EXPECT_EQ(packageLine({"typescript", "5.6.3", {}}), "typescript 5.6.3");
    EXPECT_EQ(packageLine({"typescript", "5.6.3", {"tsc", "tsserver"}}), "typescript 5.6.3 — tsc, tsserver");
    EXPECT_EQ(countLines(1), "1 line");
    // Zero takes the plural; 1 is the one singular case.
    EXPECT_EQ(countLines(0), "0 lines");
}

TEST(ReplaceSections, InstallerLinesPreviewPackagesRemovalAndAStop) {
    using M = migration::LegacyManager;
    const UserPaths paths{quillfen::platform::Environment{{"HOME", "/h"}}};
    EXPECT_EQ(installerShellNote(M::deno), "Deno installer's lines stay on, so the commands you installed with it keep "
                                           "working; Quillfen's deno is used first.");
    // Files in which the manager has no line are dropped; the note says whether any is left.
    const std::vector<migration::RcEdit> preview{{.file = "/h/.zshrc", .changed = {{2, "a"}}},
                                             {.file = "/h/.zprofile"},
                                             {.file = "/h/.bashrc", .kept = {{9, "b"}}}};
    const auto relevant = relevantEdits(preview);
    ASSERT_EQ(relevant.size(), 2u);
    EXPECT_EQ(relevant[0].file, "/h/.zshrc");
    EXPECT_EQ(relevant[1].file, "/h/.bashrc");
    EXPECT_TRUE(relevantEdits({{.file = "/h/.zshrc"}}).empty());
    // The flag tells whether any file is left after that filter, so an empty preview gives a plain
    // statement and not a promise about turned-off lines.
    EXPECT_EQ(shellLinesNote(true, M::nvm), "Turned off, not deleted; they can come back.");
    EXPECT_EQ(shellLinesNote(false, M::rbenv), "No line in your shell startup files loads rbenv.");
    // A tool the installer does not know keeps its own id everywhere.
    const migration::VersionGlobals known{.tool = "node", .name = "v20.5.0", .request = "20.5.0"};
    // Name and request differ on purpose: the text below says "kotlin 2", so it is built from the
    // request and not from the name 2.0.
    const migration::VersionGlobals unknown{.tool = "kotlin", .name = "2.0", .request = "2"};
    EXPECT_EQ(goesIntoLine(known), "Goes into Quillfen's Node.js 20.5.0");
    EXPECT_EQ(goesIntoLine(unknown), "Goes into Quillfen's kotlin 2");
    EXPECT_EQ(skippedNote("my-tool", "node"), "my-tool: not moved; link it again with Quillfen's Node.js.");
    EXPECT_EQ(skippedNote("x", "kotlin"), "x: not moved; link it again with Quillfen's kotlin.");
    // The home folder is shortened to ~ through the given paths, so the texts depend on the paths
    // passed in and not on who runs the test.
    EXPECT_EQ(unremovableNote("/h/.nvm/versions", paths),
              "~/.nvm/versions stays: Quillfen can't move it (its folder is not writable).");
    // Formulae first, then casks, nothing marking a cask.
    migration::LegacyInstall brewed{.manager = M::xcodes, .homebrewFormulae = {"xcodes"}, .homebrewCasks = {"xcodes-app"}};
    EXPECT_EQ(homebrewPackages(brewed), joinedList({"xcodes", "xcodes-app"}));
    EXPECT_EQ(homebrewPackages(migration::LegacyInstall{.manager = M::nvm}), "");
    // An empty list gives an empty string, so no heading is left standing without its versions.
    EXPECT_EQ(keptInstallsLine(RunStop{.message = "x", .installed = {}}), "");
    EXPECT_EQ(keptInstallsLine(RunStop{.message = "x", .installed = {"Node.js 20.5.0", "Node.js 22.11.0"}}),
              "Installed before it stopped, and kept: " + joinedList({"Node.js 20.5.0", "Node.js 22.11.0"}));
}

// One summary is changed step by step and its result lines compared again: first with the manager
// kept, then removed. A separate one covers an installer whose removal was refused.
TEST(ReplaceResult, LinesPerOutcomeAndTheRestoreFollowUp) {
    using K = ResultLine::Kind;
    const UserPaths paths{quillfen::platform::Environment{{"HOME", "/h"}}};
    ReplacementSummary summary{
        .installed = {},
        .defaults = {},
        .moves = {{.tool = "node", .request = "22", .package = {"tsc", "5", {}}},
                  {.tool = "kotlin", .request = "2", .package = {"ktlint", "1", {}}, .failure = "not installed"}},
        .skipped = {"npm"},
        .edits = {{.file = "/h/.zshrc", .changed = {{2, "a"}}, .kept = {{5, "b"}}}},
        .decision = migration::RemovalDecision(true, false, true,
                                           {{.tool = "kotlin", .request = "2", .package = {"ktlint", "1", {}}, .failure = "x"}}),
    };
    auto lines = resultLines(summary, migration::LegacyManager::nvm, paths);
    std::vector<K> kinds;
    for (const auto& line : lines) {
        kinds.push_back(line.kind);
    }
    // The order is fixed by outcome. No defaults line appears because that list is empty, while an
    // empty installed list still gets a line saying that nothing new was needed.
    EXPECT_EQ(kinds, (std::vector<K>{K::installed, K::moved, K::failedMove, K::skipped, K::linesOff, K::linesKept, K::kept}));
    EXPECT_EQ(lines[0].text, "Nothing new installed: Quillfen had every checked version.");
    EXPECT_EQ(lines[1].text, "Reinstalled in Quillfen: tsc 5.");
    EXPECT_EQ(lines[2].text, "ktlint 1 did not move into kotlin 2: not installed");
    EXPECT_EQ(lines[3].text, "npm: not moved.");
    EXPECT_EQ(lines[4].text, "Turned off 1 line in ~/.zshrc.");
    EXPECT_EQ(lines[5].text, "Left 1 line that mention nvm as they were; fix them by hand:");
    // With no removal in the summary the manager's files are still there, so turning its lines
    // back on is enough and nothing more is asked of the user.
    EXPECT_EQ(restoredLine(0, summary, migration::LegacyManager::nvm), "Turned 0 lines back on. New terminal tabs load nvm again.");

    // Removed: the report's edits stand in for the lines, and its outcomes are listed.
    summary.edits.clear();
    summary.removal = migration::RemovalReport{.edits = {{.file = "/h/.bashrc", .changed = {{1, "x"}, {2, "y"}}}},
                                           .trashed = {"/h/.nvm"},
                                           .uninstalled = {"nvm"},
                                           .failures = {"Homebrew failed"}};
    // Set together with a report to check which wins: the last line comes from the report's own
    // failures, not from this text.
    summary.removalError = "ignored while a report stands";
    lines = resultLines(summary, migration::LegacyManager::nvm, paths);
    EXPECT_EQ(lines[4].text, "Turned off 2 lines in ~/.bashrc.");
    EXPECT_EQ(lines.back(), (ResultLine{K::removalFailure, "Homebrew failed"}));
    // Counted from the end, since the removal outcomes close the list as trashed, uninstalled,
    // failures. Lines added earlier in the list would not shift these.
    EXPECT_EQ(lines[lines.size() - 3].text, "Moved to the Trash: ~/.nvm.");
    EXPECT_EQ(lines[lines.size() - 2].text, "Homebrew removed nvm.");
    EXPECT_EQ(restoredLine(2, summary, migration::LegacyManager::nvm),
              "Turned 2 lines back on. To use nvm again, put its folders back from the Trash and install it again with "
              "Homebrew.");
    // Without a package removed by Homebrew there is nothing to install again, so the advice ends
    // at the Trash.
    summary.removal->uninstalled.clear();
    EXPECT_TRUE(restoredLine(2, summary, migration::LegacyManager::nvm).ends_with("back from the Trash."));

    // An installer shows no line about turned-off lines; a refused removal its reason.
    ReplacementSummary bun{.installed = {"Bun 1.1.38"},
                           .defaults = {"Bun 1.1.38"},
                           .decision = migration::RemovalDecision(false, false, true, {}),
                           .removalError = "Couldn't move /h/.bun to the Trash"};
    lines = resultLines(bun, migration::LegacyManager::bun, paths);
    kinds.clear();
    for (const auto& line : lines) {
        kinds.push_back(line.kind);
    }
    // There is no linesOff entry, although the same summary shape gives one for other managers
    // when lines were changed. The removal error follows the notRequested line and does not
    // replace it.
    EXPECT_EQ(kinds, (std::vector<K>{K::installed, K::defaults, K::notRequested, K::removalError}));
    EXPECT_EQ(lines[2].text, "Bun installer's folders stay. To remove it later, replace it again with Also remove Bun "
                             "installer on.");
}

// The real jobs on real files: nvm's lines in .zshrc go off with a dated backup, nvm's
// folder goes to the Trash, and turning lines back on gives the file back byte for byte.
TEST(MigrationJobsOnFiles, LinesOffWithABackupFolderToTheTrashAndBackOn) {
    // Created before UserPaths::current() is called below, so that the paths resolve inside the
    // temporary home and not in the real one.
    qtest::TempHome home;
    const fs::path h = home.home();
    fs::create_directories(h / ".nvm/versions/node/v20.11.0");
    // Four lines, of which the second and third load nvm. The comment and the alias belong to the
    // user and must come through both directions unchanged.
    const std::string zshrc = "# mine\nexport NVM_DIR=\"$HOME/.nvm\"\n[ -s \"$NVM_DIR/nvm.sh\" ] && \\. \"$NVM_DIR/nvm.sh\"\n"
                              "alias ll='ls -l'\n";
    fs::create_directories(h);
    qtest::writeFile(h / ".zshrc", zshrc);
    Queue main;
    const auto paths = UserPaths::current();
    RuntimesModel model{std::nullopt, main, paths};
    // Applications, the xcode-select link and Homebrew all point into the temporary home, so that
    // managers installed on the test computer cannot turn up in the search.
    RuntimesModel::Detection detection{.applications = h / "Applications",
                                       .xcodeSelectLink = h / "xcode_select_link",
                                       .homebrewPrefixes = {h / "brew"}};
    MigrationJobs jobs(main, paths, detection);
    // Taken from a real search, not written by hand, so the removal works on what detection
    // reports. Exactly one manager must be found.
    const auto found = migration::RuntimeMigration(paths, detection.applications, detection.xcodeSelectLink)
                           .legacyInstalls(nullptr);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].manager, migration::LegacyManager::nvm);
    Fakes fakes;
    auto actions = fakes.actions();
    // Installs, defaults and refreshes remain fakes that download nothing; the file jobs are the
    // real ones and post their answers to main.
    ManagerReplacement replacement(found[0], model, actions, jobs.jobs());

    bool previewed = false;
    replacement.loadShellLines([&] { previewed = true; });
    ASSERT_TRUE(main.runUntil([&] { return previewed; }));
    ASSERT_TRUE(replacement.shellLines->loaded());
    // The preview works out the edits without writing them: the file still has its first content.
    EXPECT_EQ(qtest::readFile(h / ".zshrc"), zshrc);

    replacement.alsoRemove.set(true);
    bool ended = false;
    replacement.run([&] { ended = true; });
    ASSERT_TRUE(main.runUntil([&] { return ended; }));
    const auto& done = std::get<ManagerReplacement::Done>(*replacement.phase).summary;
    // A removal that was refused leaves its reason in removalError; it is printed here so that a
    // failure on another computer can be understood.
    ASSERT_TRUE(done.removal) << (done.removalError ? *done.removalError : "");
    EXPECT_TRUE(done.removal->failures.empty());
    EXPECT_FALSE(fs::exists(h / ".nvm"));
    // The folder is moved whole under its own name, contents included, which is what lets it be
    // put back further down.
    EXPECT_TRUE(fs::is_directory(home.data() / "Trash/files/.nvm/versions/node/v20.11.0"));
    const std::string off = qtest::readFile(h / ".zshrc");
    EXPECT_NE(off.find("#quillfen-off# export NVM_DIR"), std::string::npos) << off;
    EXPECT_EQ(done.linesTurnedOff(), 2u);
    ASSERT_EQ(done.removal->edits.size(), 1u);
    ASSERT_TRUE(done.removal->edits[0].backup);
    // The backup holds the file as it was before the edit, byte for byte, not the version with the
    // lines turned off.
    EXPECT_EQ(qtest::readFile(*done.removal->edits[0].backup), zshrc);

    // nvm is gone, so nothing finds it: its lines stay off.
    bool restored = false;
    replacement.restoreShellLines([&] { restored = true; });
    ASSERT_TRUE(main.runUntil([&] { return restored; }));
    // A count of 0 is a success, not a failure: the job ran and found no manager whose lines it
    // could turn on.
    EXPECT_EQ(*replacement.restore, ManagerReplacement::Restore{ManagerReplacement::RestoreDone{0}});
    // With nvm's folder back (as after taking it out of the Trash), the lines come back.
    fs::rename(home.data() / "Trash/files/.nvm", h / ".nvm");
    // Still true from the request above; without the reset, runUntil would return after its first
    // round, perhaps before the new answer.
    restored = false;
    replacement.restoreShellLines([&] { restored = true; });
    ASSERT_TRUE(main.runUntil([&] { return restored; }));
    EXPECT_EQ(*replacement.restore, ManagerReplacement::Restore{ManagerReplacement::RestoreDone{2}});
    // Comparing the complete text also catches a lost newline or a leftover marker, which a search
    // for the nvm lines would miss.
    EXPECT_EQ(qtest::readFile(h / ".zshrc"), zshrc);
}

// The sheet closes on Done while the run's reload of the installed versions is still
// under way: the detection that follows still runs, so the removed nvm leaves the list.
TEST(MigrationJobsOnFiles, ARemovedManagerLeavesTheListWhenTheSheetClosesBeforeTheReload) {
    // Here the order of destruction is under test: the replacement and its jobs go while the run
    // still waits for its reload, and the model outlives both.
    qtest::TempHome home;
    const fs::path h = home.home();
    fs::create_directories(h / ".nvm/versions/node/v20.11.0");
    qtest::writeFile(h / ".nvm/nvm.sh", "# nvm\n");
    qtest::writeFile(h / ".zshrc", "export NVM_DIR=\"$HOME/.nvm\"\n");
    Queue main;
    const auto paths = UserPaths::current();
    RuntimesModel::Detection detection{.applications = h / "Applications",
                                       .xcodeSelectLink = h / "xcode_select_link",
                                       .homebrewPrefixes = {h / "brew"}};
    // Given the same detection as the jobs, because this time the model searches by itself and
    // must look in the same temporary places.
    RuntimesModel model{std::nullopt, main, paths, detection};
    bool detected = false;
    // Fills the list before the run, so that there is an entry for nvm whose disappearance can be
    // checked at the end.
    model.detectManagers([&] { detected = true; });
    ASSERT_TRUE(main.runUntil([&] { return detected; }));
    ASSERT_EQ(model.managers->size(), 1u);
    ASSERT_EQ(model.managers->front().manager, migration::LegacyManager::nvm);

    // The model's own detection on the real home; the reload is held as a slow
    // installer would hold it.
    Fakes fakes;
    auto actions = fakes.actions();
    std::function<void()> reloaded;
    // Keeps the continuation without calling it, which holds the run between the finished removal
    // and the detection. It replaces the fake's refresh, so that call is not logged.
    actions.refresh = [&](std::function<void()> done) { reloaded = std::move(done); };
    // Logs like the fake but hands over to the model's real search, so that the list changes for a
    // real reason.
    actions.detectManagers = [&](std::function<void()> done) {
        fakes.calls.push_back("detect");
        model.detectManagers(std::move(done));
    };
    // Held by pointer, as is the replacement, so that the test can destroy them at a chosen moment
    // before the scope ends.
    auto jobs = std::make_unique<MigrationJobs>(main, paths, detection);
    auto replacement = std::make_unique<ManagerReplacement>(model.managers->front(), model, actions, jobs->jobs());
    replacement->alsoRemove.set(true);
    bool ended = false;
    replacement->run([&] { ended = true; });
    const auto done = [&] { return std::holds_alternative<ManagerReplacement::Done>(*replacement->phase); };
    // Both conditions together show that Done is published while the reload is still open. Waiting
    // for Done alone could pass before the continuation has been stored.
    ASSERT_TRUE(main.runUntil([&] { return reloaded && done(); }));
    EXPECT_FALSE(fs::exists(h / ".nvm"));
    // The folder is gone but the list still names nvm, as no detection has run since. This is the
    // stale entry that the later detection has to clear.
    ASSERT_EQ(model.managers->size(), 1u);

    // Done: the sheet and its jobs go; then the reload ends.
    replacement.reset();
    jobs.reset();
    // Runs the rest of the chain after its owner is destroyed, so that part may use nothing that
    // belonged to the replacement or its jobs.
    reloaded();
    EXPECT_EQ(std::count(fakes.calls.begin(), fakes.calls.end(), "detect"), 1);
    // The detection answers through main, so the list empties only once the queue is pumped.
    EXPECT_TRUE(main.runUntil([&] { return model.managers->empty(); }));
    EXPECT_FALSE(ended);  // its caller went with the sheet
}

} // namespace
