/*
 * Drives the runtimes model through a scripted fake installer and checks three things: the fields
 * it publishes, the callbacks it makes and the command lines it runs. A test sets the fake's
 * answers, calls a model operation, then lets the test's main executor run posted tasks until the
 * outcome is in place. Holding a command keeps its run open, so that the state halfway and
 * requests that overlap can be checked before it is released. The fixture keeps paths inside a
 * temporary home, and the tests at the end also use a small Homebrew script and a throwaway
 * signing identity. The LoadableRun tests need none of this and exercise the listing wrapper by
 * itself.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"
#include "QuillfenRuntimes/RuntimesModel/tests/TestMain.hpp"
#include "privileged-client/PrivilegedHelper.hpp"
#include "privileged-protocol/tests/SigningFixture.hpp"

using namespace quillfen::runtimesclient;
using namespace quillfen::runtimesclient::testkit;
using json = nlohmann::json;
namespace migration = quillfen::migration;

namespace {

// Builds one version row as the installer's list prints it. The path is derived from the version,
// so entry("1.0") lies at /store/1.0, a directory that no test creates.
json entry(const std::string& version, bool isDefault = false) {
    return {{"version", version}, {"path", "/store/" + version}, {"aliases", json::array()},
            {"verified", json::array()}, {"default", isDefault}};
}

// The order of the members matters. The fake and the model are built from the members above them,
// and destruction goes the other way: the model goes first and waits for its workers while the
// fake's script, the executor and the home still exist.
class Model : public ::testing::Test {
protected:
    qtest::TempHome home;
    FakeInstaller fake{home.root() / "fake"};
    TestMain main;
    quillfen::platform::UserPaths paths = quillfen::platform::UserPaths::current();
    // Has to stay the last data member, because make reads home, fake, main and paths while the
    // fixture is being constructed.
    std::unique_ptr<RuntimesModel> model = make(true);

    // Makes a model on the fixture's executor and paths. With withRunner false the helper stays
    // empty, which is the state in which the model has no installer to run; a null admin stands
    // for no privileged helper.
    std::unique_ptr<RuntimesModel> make(bool withRunner, std::shared_ptr<XcodeAdmin> admin = nullptr) {
        std::optional<RuntimesHelper> helper;
        if (withRunner) {
            helper.emplace(fake.script(), paths);
        }
        // Each of the detection paths is replaced, since the defaults would look at the machine's
        // own applications and Homebrew and make the results depend on it.
        RuntimesModel::Detection detection{.applications = home.root() / "Applications",
                                           .xcodeSelectLink = home.root() / "xcode_select_link",
                                           .homebrewPrefixes = {home.root() / "brew"}};
        return std::make_unique<RuntimesModel>(std::move(helper), main, paths, detection, std::move(admin));
    }

    // The answers a plain load needs: one Node.js version and no pins. They are set after the
    // model is constructed and read when a command runs, so a test can replace either one at any
    // point before its load.
    void SetUp() override {
        fake.answer("list", json{{"node", {entry("22.11.0", true)}}}.dump());
        fake.answer("current", "[]");
    }

    // Runs a model operation that takes a completion to its end.
    void await(const std::function<void(std::function<void()>)>& operation) {
        // The flag covers both ways an operation can end: inside the call itself, as when there is
        // no runner, or later from a task on the main executor.
        bool done = false;
        operation([&] { done = true; });
        // A fatal assertion leaves only this function, so callers wrap await in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(main.runUntil([&] { return done; }));
    }

    // Events are read one per line, so the newline lets several of them be joined into a single
    // answer.
    static std::string line(const std::string& event) { return event + "\n"; }
};

// Without an installer, loads and actions still call their completion, so a waiting caller is not
// left hanging, but no field changes and no command is run.
TEST_F(Model, WithoutARunnerNothingChanges) {
    model = make(false);
    int changes = 0;
    model->loaded.changed.connect([&] { ++changes; });
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->refresh(done); }));
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->loadReleases(RuntimeTool::node, true, done); }));
    model->beginInstall(RuntimeTool::node, "22");
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->uninstall(RuntimeTool::node, "22", done); }));
    EXPECT_FALSE(*model->loaded);
    EXPECT_EQ(*model->loadError, std::nullopt);
    EXPECT_TRUE(model->remote->empty());
    EXPECT_TRUE(model->installs->empty());
    EXPECT_EQ(changes, 0);
    std::optional<Failure> failure;
    // The refusal is given before install returns, which is why nothing runs the executor before
    // the failure is checked.
    model->install(RuntimeTool::node, "22", std::nullopt, [&](auto, auto f) { failure = f; });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description, "Part of Quillfen is missing. Install Quillfen again.");
    migration::VersionGlobals globals{.tool = "node", .name = "20", .request = "20", .packages = {{"x", "1", {"x"}}}};
    std::vector<migration::GlobalMove> moves;
    model->reinstallGlobals(globals, "22", [&](auto m) { moves = m; });
    // One package went in, so one move comes back: the refusal is reported for the package rather
    // than as an empty result.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].failure, "Part of Quillfen is missing. Install Quillfen again.");
    EXPECT_TRUE(fake.calls().empty());
}

// A load fills the installed versions and the pins together. A second load with equal results must
// stay silent, or everything that listens would redraw after each refresh.
TEST_F(Model, LoadFillsInstalledAndPinsAndPublishesOnlyRealChanges) {
    fake.answer("current", json::array({{{"tool", "node"}, {"request", "20"}, {"source", "a"}},
                                        {{"tool", "nodejs"}, {"request", "1"}, {"source", "b"}},
                                        {{"tool", "node"}, {"request", "22"}, {"source", "c"}, {"path", "/p"}}})
                               .dump());
    int installedChanges = 0;
    int loadedChanges = 0;
    model->installed.changed.connect([&] { ++installedChanges; });
    model->loaded.changed.connect([&] { ++loadedChanges; });
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->refresh(done); }));
    EXPECT_TRUE(*model->loaded);
    ASSERT_EQ(model->installed->size(), 1u);
    EXPECT_EQ(model->installed->at(RuntimeTool::node)[0].version, "22.11.0");
    // Of the two rows for node the later one stands, so the pin is 22 from c with its path and not
    // 20 from a. The nodejs row adds no key of its own.
    EXPECT_EQ(*model->homePins, (std::map<RuntimeTool, CurrentPin>{{RuntimeTool::node, {"node", "22", "c", "/p"}}}));
    EXPECT_FALSE(model->nothingInstalled());
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->refresh(done); }));
    // Two refreshes ran but the second brought the same lists, so each signal fired once.
    EXPECT_EQ(installedChanges, 1);
    EXPECT_EQ(loadedChanges, 1);
    // The list and current commands have no fixed order between them, so the current call may be
    // the first or the second one recorded.
    EXPECT_TRUE(fake.calls().at(1).starts_with("--json current ") || fake.calls().at(0).starts_with("--json current "));
    EXPECT_EQ(fake.count("--json current " + paths.home().string()), 2u);
    // An in-place change of a map field is announced even when nothing changed.
    int errorChanges = 0;
    model->errors.changed.connect([&] { ++errorChanges; });
    model->cancelSignIn();
    // Nothing has failed for Go, so there is no action to repeat and the errors stay untouched.
    model->retry(RuntimeTool::go);
    EXPECT_EQ(errorChanges, 0);
    model->uninstall(RuntimeTool::go, "1");
    // The announcement comes during the uninstall call, before its command has ended: starting an
    // action clears the tool's old error, even where there was none.
    EXPECT_EQ(errorChanges, 1);
    // Lets the removal and the refresh that follows it end inside the test.
    main.runUntil([&] { return model->working->empty() && !model->refreshes().running(); });
}

// A load publishes only when both of its commands succeed. Otherwise it sets the error and leaves
// the lists that were already shown.
TEST_F(Model, FailedLoadsKeepWhatWasShown) {
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->refresh(done); }));
    auto before = *model->installed;
    // The output here is a valid list with Go in it, but the exit status is 1, so the rows must be
    // ignored. The error shown is the standard error text without its program prefix and line end.
    fake.answer("list", json{{"go", {entry("1.0")}}}.dump(), 1, "quillfen-runtimes: the store is locked\n");
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->refresh(done); }));
    EXPECT_EQ(*model->loadError, "the store is locked");
    EXPECT_EQ(*model->installed, before);
    // Now the list is good and the pins fail. Go must still not appear, as half a load is not
    // published.
    fake.answer("list", json{{"go", {entry("1.0")}}}.dump());
    fake.answer("current", "", 1, "quillfen-runtimes: no home\n");
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->refresh(done); }));
    EXPECT_EQ(*model->loadError, "no home");
    EXPECT_EQ(*model->installed, before);
    fake.answer("current", "[]");
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->refresh(done); }));
    // The next load that succeeds clears the error and at last brings in the Go row.
    EXPECT_EQ(*model->loadError, std::nullopt);
    EXPECT_EQ(model->installed->count(RuntimeTool::go), 1u);
    // A tool reported with an empty array counts as having nothing installed.
    fake.answer("list", json{{"go", json::array()}}.dump());
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->refresh(done); }));
    EXPECT_TRUE(model->nothingInstalled());
}

// Holding the list command keeps the first load open while two more requests arrive. They cause
// one repeat between them, so there are 2 runs and not 3.
TEST_F(Model, RefreshesDuringALoadFoldIntoOneMore) {
    fake.hold("list");
    bool firstDone = false;
    model->refresh([&] { firstDone = true; });
    // Waits for the command to have started without running the executor; a request made before
    // that point would not show that a run in progress is left alone.
    ASSERT_TRUE(qtest::waitUntil([&] { return fake.count("--json list") == 1; }));
    int returned = 0;
    model->refresh([&] { ++returned; });
    model->refresh([&] { ++returned; });
    EXPECT_EQ(returned, 2); // they do not wait
    fake.release("list");
    // The caller that started the run hears only after the repeat, so both runs are already
    // recorded when the counts are checked.
    ASSERT_TRUE(main.runUntil([&] { return firstDone; }));
    EXPECT_EQ(fake.count("--json list"), 2u);
    EXPECT_EQ(fake.count("--json current"), 2u);
    EXPECT_FALSE(model->refreshes().running());
}

// Follows one tool's remote list through its states: loaded and kept, reloaded by force, failed,
// and listed again because a failure is not kept as an answer.
TEST_F(Model, ReleasesAreListedOnceUnlessForcedOrFailed) {
    fake.answer("list-remote", R"([{"version":"1.0"},{"version":"2.0"}])");
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->loadReleases(RuntimeTool::go, false, done); }));
    ASSERT_TRUE(model->remote->at(RuntimeTool::go).isLoaded());
    // The installer gave 1.0 and then 2.0; the model holds them with 2.0 in front.
    EXPECT_EQ(model->remote->at(RuntimeTool::go).loaded()->front().version, "2.0");
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->loadReleases(RuntimeTool::go, false, done); }));
    EXPECT_EQ(fake.count("--json list-remote"), 1u);
    fake.hold("list-remote");
    model->loadReleases(RuntimeTool::go, true);
    EXPECT_TRUE(model->remote->at(RuntimeTool::go).isLoading());
    // A request during a listing completes at once and starts no second command, even when it asks
    // for a forced reload.
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->loadReleases(RuntimeTool::go, true, done); }));
    // The held command gives its answer once it is released, so replacing the answer here makes
    // the run already under way fail.
    fake.answer("list-remote", "", 1, "quillfen-runtimes: offline\n");
    fake.release("list-remote");
    ASSERT_TRUE(main.runUntil([&] { return !model->remote->at(RuntimeTool::go).isLoading(); }));
    EXPECT_EQ(fake.count("--json list-remote go --refresh"), 1u);
    EXPECT_EQ(*model->remote->at(RuntimeTool::go).failed(), Loadable<std::vector<RemoteRelease>>::Failed{"offline"});
    fake.answer("list-remote", "[]");
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->loadReleases(RuntimeTool::go, false, done); }));
    // The count goes by how a call begins, so the call with --refresh is included: the first
    // listing, the forced one and the one after the failure make 3.
    EXPECT_EQ(fake.count("--json list-remote go"), 3u);
    EXPECT_TRUE(model->remote->at(RuntimeTool::go).loaded()->empty());
}

// Traces an install through the progress it publishes, from the entry made at the start to its
// removal at the end.
TEST_F(Model, InstallFromThePaneFollowsTheEvents) {
    // The script prints its first two events and then waits for a file named more, so the test can
    // look at the state of 50 bytes before the rest arrives.
    fake.program("install", "echo '" R"({"event":"step","step":"download","tool":"node"})" "'\n"
                            "echo '" R"({"event":"progress","bytes":50,"total":100})" "'\n"
                            "while [ ! -e \"$dir/more\" ]; do sleep 0.01; done\n"
                            "echo '" R"({"event":"progress","bytes":100})" "'\n"
                            "echo '" R"({"event":"step","step":"verify"})" "'\n"
                            "echo '" R"({"event":"installed","version":"22.11.0"})" "'\n");
    std::vector<InstallProgress> seen;
    model->installs.changed.connect([&] {
        // The last change removes the entry, so the lookup must allow for its absence.
        if (auto it = model->installs->find(RuntimeTool::node); it != model->installs->end()) {
            seen.push_back(it->second);
        }
    });
    model->beginInstall(RuntimeTool::node, "22");
    // The entry is there as soon as beginInstall returns, before any event, and carries the
    // version as it was asked for.
    EXPECT_EQ(model->installs->at(RuntimeTool::node), (InstallProgress{"22", "start", 0, std::nullopt}));
    // Ignored, as Node.js already has an install running; the count of 1 further down proves it.
    model->beginInstall(RuntimeTool::node, "20");
    ASSERT_TRUE(main.runUntil([&] { return model->installs->at(RuntimeTool::node).bytes == 50; }));
    // Half of the bytes gives 0.425 and not 0.5, so the fraction is not simply the bytes divided
    // by the total.
    EXPECT_DOUBLE_EQ(model->installs->at(RuntimeTool::node).fraction(), 0.425);
    EXPECT_EQ(model->installs->at(RuntimeTool::node).message(), "Downloading 22: 50 bytes of 100 bytes");
    qtest::writeFile(fake.folder() / "more", "");
    // An install begun from the pane refreshes the lists by itself, so the wait covers the list
    // command as well as the end of the install.
    ASSERT_TRUE(main.runUntil([&] { return model->installs->empty() && fake.count("--json list") == 1; }));
    main.runUntil([&] { return !model->refreshes().running(); });
    std::vector<std::string> steps;
    for (const auto& p : seen) steps.push_back(p.step + ":" + std::to_string(p.bytes) + ":" + (p.total ? std::to_string(*p.total) : "-"));
    // The second progress event has no total, so the total goes back to none while the bytes move
    // to 100. The verify step and the final done keep both of those values.
    EXPECT_EQ(steps, (std::vector<std::string>{"start:0:-", "download:0:-", "download:50:100", "download:100:-",
                                               "verify:100:-", "done:100:-"}));
    EXPECT_EQ(fake.count("--json install"), 1u);
    EXPECT_TRUE(model->errors->empty());
    EXPECT_TRUE(model->xcodeSetupPending->empty());
}

// The sign-in code starts a sign-in for Xcode alone. For another tool the same code is an ordinary
// failure that can be retried.
TEST_F(Model, FailedInstallsAndTheAppleSignIn) {
    const std::string signIn = line(R"({"event":"error","message":"sign in","code":"apple-sign-in-required"})");
    fake.answer("install", signIn, 3, "quillfen-runtimes: sign in\n");
    model->beginInstall(RuntimeTool::node, "22");
    ASSERT_TRUE(main.runUntil([&] { return model->installs->empty(); }));
    EXPECT_EQ(model->errors->at(RuntimeTool::node), "sign in");
    EXPECT_EQ(model->failedActions->at(RuntimeTool::node), (RuntimeAction{RuntimeAction::Kind::install, "22"}));
    EXPECT_EQ(model->failedActions->at(RuntimeTool::node).failureMessage(RuntimeTool::node), "Couldn't install Node.js 22");
    EXPECT_FALSE(*model->signingIn);

    model->beginInstall(RuntimeTool::xcode, "16.2");
    ASSERT_TRUE(main.runUntil([&] { return model->installs->empty(); }));
    // No failed action is recorded, because the install is not retried by hand: the version waits
    // in installAfterSignIn and starts once the session is saved.
    EXPECT_FALSE(model->failedActions->contains(RuntimeTool::xcode));
    EXPECT_EQ(model->errors->at(RuntimeTool::xcode), RuntimesModel::signInNeeded);
    EXPECT_TRUE(*model->signingIn);
    EXPECT_EQ(*model->appleSignedIn, false);
    EXPECT_EQ(model->installAfterSignIn(), "16.2");

    // A failed save keeps the waiting version; a good one starts it.
    fake.answer("xcode-session", "", 1, "quillfen-runtimes: keyring locked\n");
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->saveAppleSession("cookie", done); }));
    EXPECT_EQ(*model->appleSessionError, "keyring locked");
    // The sign-in ends although the save failed, and the error tells why. The version is kept so
    // that a later save can still start it.
    EXPECT_FALSE(*model->signingIn);
    EXPECT_EQ(model->installAfterSignIn(), "16.2");
    fake.answer("xcode-session", "");
    fake.answer("install", line(R"({"event":"installed","version":"16.2.1"})"));
    // Held so that the restarted install is still at its first step when the fields are checked
    // after the save.
    fake.hold("install");
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->saveAppleSession("cookie", done); }));
    EXPECT_EQ(*model->appleSessionError, std::nullopt);
    EXPECT_EQ(*model->appleSignedIn, true);
    EXPECT_EQ(model->installAfterSignIn(), std::nullopt);
    EXPECT_EQ(model->installs->at(RuntimeTool::xcode).step, "start");
    EXPECT_FALSE(model->errors->contains(RuntimeTool::xcode));
    fake.release("install");
    ASSERT_TRUE(main.runUntil([&] { return model->installs->empty(); }));
    // The pending entry is the version the installer reported, 16.2.1, and not the 16.2 that was
    // asked for.
    EXPECT_EQ(*model->xcodeSetupPending, std::set<std::string>{"16.2.1"});
    // The cookie is handed over as the command's input, ended by a newline.
    EXPECT_EQ(qtest::readFile(fake.folder() / "xcode-session.input"), "cookie\n");
}

// Setting signingIn to false calls its listeners at once, so cancelSignIn runs in the middle of
// the save. The waiting install must start all the same, which the save has to ensure by its order
// of steps.
TEST_F(Model, AWaitingInstallOutlivesTheSheetClosingAsTheSaveSucceeds) {
    fake.answer("install", line(R"({"event":"error","message":"sign in","code":"apple-sign-in-required"})"), 3,
                "quillfen-runtimes: sign in\n");
    model->beginInstall(RuntimeTool::xcode, "16.2");
    ASSERT_TRUE(main.runUntil([&] { return model->installs->empty(); }));
    ASSERT_EQ(model->installAfterSignIn(), "16.2");
    // The sheet goes as soon as signing in stops, and its close cancels the sign-in.
    model->signingIn.changed.connect([&] {
        if (!*model->signingIn) model->cancelSignIn();
    });
    fake.answer("xcode-session", "");
    fake.answer("install", line(R"({"event":"installed","version":"16.2.1"})"));
    fake.hold("install");
    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->saveAppleSession("cookie", done); }));
    EXPECT_EQ(model->installAfterSignIn(), std::nullopt);
    ASSERT_TRUE(model->installs->contains(RuntimeTool::xcode)) << "the install asked for before the sign-in runs";
    fake.release("install");
    ASSERT_TRUE(main.runUntil([&] { return model->installs->empty(); }));
    EXPECT_EQ(*model->xcodeSetupPending, std::set<std::string>{"16.2.1"});
}

// This form of install reports to its caller, unlike beginInstall, and takes a folder to install
// from. The space in that folder's name checks that it is passed on whole.
TEST_F(Model, AwaitedInstallAndDefault) {
    fake.answer("install", line(R"({"event":"installed","version":"22.11.0"})"));
    fake.hold("install");
    std::optional<std::string> installedVersion;
    bool finished = false;
    model->install(RuntimeTool::node, "22", home.root() / "old node", [&](auto version, auto failure) {
        installedVersion = version;
        finished = !failure;
    });
    std::optional<Failure> refused;
    // One install per tool is the rule, so a different version is refused too. The refusal comes
    // at once, while the first install is still held.
    model->install(RuntimeTool::node, "20", std::nullopt, [&](auto, auto failure) { refused = failure; });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->description, "Another Node.js install is under way. Try again once it is done.");
    fake.release("install");
    ASSERT_TRUE(main.runUntil([&] { return finished; }));
    EXPECT_EQ(installedVersion, "22.11.0");
    EXPECT_TRUE(model->installs->empty());
    EXPECT_EQ(fake.calls().back(), "--json install node 22 --from " + (home.root() / "old node").string());
    EXPECT_EQ(fake.count("--json list"), 0u); // the caller refreshes

    // The outer optional tells whether the callback came, the inner one whether the step failed; a
    // single optional could not tell success from still waiting.
    std::optional<std::optional<Failure>> made;
    model->makeDefault(RuntimeTool::node, "22.11.0", [&](auto failure) { made = failure; });
    ASSERT_TRUE(main.runUntil([&] { return made.has_value(); }));
    EXPECT_EQ(*made, std::nullopt);
    EXPECT_EQ(fake.calls().back(), "--json use -g node 22.11.0");
}

// A failed action leaves both its message and what is needed to repeat it, and retry takes the
// action from there.
TEST_F(Model, ActionsRecordFailuresAndRefresh) {
    fake.answer("uninstall", "", 1, "quillfen-runtimes: node 20.1.0 is in use\n");
    fake.hold("uninstall");
    bool done = false;
    model->uninstall(RuntimeTool::node, "20.1.0", [&] { done = true; });
    EXPECT_TRUE(model->isWorking(RuntimeTool::node, "20.1.0"));
    // The same removal is already under way, so this call starts nothing; the count below stays at
    // 1.
    model->uninstall(RuntimeTool::node, "20.1.0");
    fake.release("uninstall");
    ASSERT_TRUE(main.runUntil([&] { return done; }));
    EXPECT_EQ(fake.count("--json uninstall node 20.1.0"), 1u);
    EXPECT_EQ(model->errors->at(RuntimeTool::node), "node 20.1.0 is in use");
    EXPECT_EQ(model->failedActions->at(RuntimeTool::node).failureMessage(RuntimeTool::node),
              "Couldn't remove Node.js 20.1.0");
    EXPECT_FALSE(model->isWorking(RuntimeTool::node, "20.1.0"));
    // The lists are loaded again even though the removal failed.
    EXPECT_EQ(fake.count("--json list"), 1u);

    // Retry runs the same removal; success clears the failure.
    fake.answer("uninstall", "");
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->retry(RuntimeTool::node, d); }));
    EXPECT_EQ(fake.count("--json uninstall node 20.1.0"), 2u);
    EXPECT_TRUE(model->errors->empty());
    EXPECT_TRUE(model->failedActions->empty());

    fake.answer("use", "", 1, "quillfen-runtimes: no such version\n");
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->setDefault(RuntimeTool::node, "9", d); }));
    EXPECT_EQ(model->failedActions->at(RuntimeTool::node).failureMessage(RuntimeTool::node),
              "Couldn't make Node.js 9 the default");
    // The repeat fails as well, since the answer is unchanged. Its completion must still come, and
    // the second use call shows that the action was kept.
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->retry(RuntimeTool::node, d); }));
    EXPECT_EQ(fake.count("--json use -g node 9"), 2u);

    // Xcode's default goes through its selection, and retry chooses it again.
    fake.answer("xcode-select", "", 1, "quillfen-runtimes: the administrator password was refused\n");
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->makeXcodeDefault("16.2", d); }));
    EXPECT_EQ(model->errors->at(RuntimeTool::xcode), "the administrator password was refused");
    // The recorded action is a plain setDefault, so retry has to look at the tool and go through
    // the Xcode selection. Repeating it as a global use would show up in the last count.
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->retry(RuntimeTool::xcode, d); }));
    EXPECT_EQ(fake.count("--json xcode select 16.2"), 2u);
    EXPECT_EQ(fake.count("--json use -g xcode"), 0u);
}

// Xcode 16 is asked for and 16.2 arrives, so 16.2 is what waits for setup. A failed setup leaves
// it waiting and can be retried; only success removes it.
TEST_F(Model, FinishingXcodeSetupClearsThePendingVersionOnlyOnSuccess) {
    fake.answer("install", line(R"({"event":"installed","version":"16.2"})"));
    model->beginInstall(RuntimeTool::xcode, "16");
    ASSERT_TRUE(main.runUntil([&] { return model->installs->empty(); }));
    EXPECT_EQ(*model->xcodeSetupPending, std::set<std::string>{"16.2"});
    fake.answer("xcode-first-launch", "", 1, "quillfen-runtimes: cancelled\n");
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->finishXcodeSetup("16.2", d); }));
    EXPECT_EQ(*model->xcodeSetupPending, std::set<std::string>{"16.2"});
    EXPECT_EQ(model->failedActions->at(RuntimeTool::xcode), (RuntimeAction{RuntimeAction::Kind::finishSetup, "16.2"}));
    fake.answer("xcode-first-launch", "");
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->retry(RuntimeTool::xcode, d); }));
    EXPECT_EQ(fake.count("--json xcode first-launch 16.2"), 2u);
    EXPECT_TRUE(model->xcodeSetupPending->empty());
}

// Packages are installed again by running their manager inside the new version. A tool the model
// does not know is refused before any command runs.
TEST_F(Model, GlobalsRunInsideTheNewVersion) {
    migration::VersionGlobals unknown{.tool = "perl", .name = "5", .request = "5", .packages = {{"x", "1", {"x"}}}};
    std::vector<migration::GlobalMove> moves;
    model->reinstallGlobals(unknown, "1", [&](auto m) { moves = m; });
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].failure, "Part of Quillfen is missing. Install Quillfen again.");
    EXPECT_TRUE(fake.calls().empty());
    fake.program("exec", "echo 'npm ERR! 404' >&2; exit 1\n");
    migration::VersionGlobals node{.tool = "node", .name = "20", .request = "20", .packages = {{"typescript", "5.0.0", {"tsc"}}}};
    // The wait below ends when moves is filled, so the result of the refused call has to go first.
    moves.clear();
    model->reinstallGlobals(node, "22.11.0", [&](auto m) { moves = m; });
    ASSERT_TRUE(main.runUntil([&] { return !moves.empty(); }));
    // What the package manager wrote to standard error becomes the failure of that package's move.
    EXPECT_EQ(moves[0].failure, "npm ERR! 404");
    EXPECT_TRUE(fake.calls().back().starts_with("--json exec node@22.11.0 -- ")) << fake.calls().back();
}

// A check that fails says nothing about the session: it sets the error but leaves the last known
// answer, here signed in, as it was. Signing out clears the error and turns the answer to false.
TEST_F(Model, SessionChecksAndSignOut) {
    fake.answer("xcode-session", R"({"signedIn":true})");
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->checkAppleSession(d); }));
    EXPECT_EQ(*model->appleSignedIn, true);
    fake.answer("xcode-session", "", 1, "quillfen-runtimes: no keyring\n");
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->checkAppleSession(d); }));
    EXPECT_EQ(*model->appleSessionError, "no keyring");
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->checkAppleSession(d); }));
    EXPECT_EQ(*model->appleSignedIn, true);
    fake.answer("xcode-session", "");
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->signOut(d); }));
    EXPECT_EQ(*model->appleSessionError, std::nullopt);
    EXPECT_EQ(*model->appleSignedIn, false);
    EXPECT_EQ(fake.calls().back(), "--json xcode session clear");
}

// Platform installs are kept per pair of Xcode and platform name, and both installing and removing
// end by listing that Xcode's platforms again.
TEST_F(Model, SimulatorPlatforms) {
    fake.answer("xcode-platforms", R"({"installed":[{"id":"A","name":"iOS","version":"18.2","deletable":true}]})");
    fake.answer("xcode-platform", line(R"({"event":"step","step":"download"})") + line(R"({"event":"installed","version":""})"));
    fake.hold("xcode-platform");
    model->installPlatform("iOS", "16.2");
    // The same pair is already installing, so this is ignored and the command is counted once.
    model->installPlatform("iOS", "16.2");
    XcodePlatformID key{"16.2", "iOS"};
    EXPECT_EQ(model->platformInstalls->at(key).step, "start");
    std::vector<std::string> steps;
    // Connected after the install began, so the start step is not among the steps seen, only
    // download and done.
    model->platformInstalls.changed.connect([&] {
        if (auto it = model->platformInstalls->find(key); it != model->platformInstalls->end()) steps.push_back(it->second.step);
    });
    fake.release("xcode-platform");
    // The listing follows the install, so an empty platformInstalls alone would end the wait too
    // early.
    ASSERT_TRUE(main.runUntil([&] {
        auto it = model->platforms->find("16.2");
        return model->platformInstalls->empty() && it != model->platforms->end() && it->second.isLoaded();
    }));
    EXPECT_EQ(steps, (std::vector<std::string>{"download", "done"}));
    EXPECT_EQ(fake.count("--json xcode platform install iOS --xcode 16.2"), 1u);
    EXPECT_EQ(model->platforms->at("16.2").loaded()->installed.at(0).id(), "iOS 18.2 ");

    fake.answer("xcode-platform", "", 1, "quillfen-runtimes: simctl failed\n");
    // The one answer named xcode-platform serves removal as well as install. The error is kept
    // under the runtime's id, A, and not under the Xcode.
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->removePlatform("A", "16.2", d); }));
    EXPECT_EQ(model->platformRemovalErrors->at("A"), "simctl failed");
    EXPECT_TRUE(model->platformRemovals->empty());
    // The platforms are listed again after a failed removal too, so the last call is the listing.
    EXPECT_EQ(fake.calls().back(), "--json xcode platforms 16.2");
}

// Formulae are found by their folders under opt: node and python count as runtimes, while wget is
// passed over and only serves as a package that depends on one.
TEST_F(Model, HomebrewRuntimesAndOtherManagers) {
    // A Homebrew of shell scripts: two runtime formulae, one needed by another package.
    fs::path brew = home.root() / "brew";
    fs::create_directories(brew / "bin");
    fs::create_directories(brew / "opt/node@22");
    fs::create_directories(brew / "opt/python@3.12");
    fs::create_directories(brew / "opt/wget");
    // The script records its arguments and answers by the first pattern that fits, so the line for
    // node@22 must stand before the general one for uses. No output there means that nothing needs
    // the formula, and each uninstall fails as busy.
    qtest::writeFile(brew / "bin/brew", "#!/bin/sh\n"
                                        "echo \"$*\" >> '" + (home.root() / "brew-calls").string() + "'\n"
                                        "case \"$*\" in\n"
                                        "  *uses*node@22*) echo wget ;;\n"
                                        "  *uses*) ;;\n"
                                        "  *uninstall*) echo 'Error: busy' >&2; exit 1 ;;\n"
                                        "esac\n");
    ::chmod((brew / "bin/brew").c_str(), 0755);
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->detectManagers(d); }));
    ASSERT_EQ(model->brewRuntimes->size(), 2u) << qtest::readFile(home.root() / "brew-calls");
    std::map<std::string, BrewRuntime::Need> needs;
    // Collected by name, so the test does not depend on the order in which the rows are found.
    for (const auto& row : *model->brewRuntimes) needs[row.formula] = row.need;
    EXPECT_EQ(needs["node@22"], BrewRuntime::Need{BrewRuntime::Needed{}});
    EXPECT_EQ(needs["python@3.12"], BrewRuntime::Need{BrewRuntime::Removable{}});

    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->removeBrewRuntime("python@3.12", d); }));
    ASSERT_TRUE(model->brewErrors->contains("python@3.12"));
    EXPECT_NE(model->brewErrors->at("python@3.12").find("busy"), std::string::npos) << model->brewErrors->at("python@3.12");
    EXPECT_TRUE(model->brewWorking->empty());

    // With the Homebrew folder gone, a removal has nothing to run: it reports that, and the rows
    // found earlier are dropped.
    fs::remove_all(brew);
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->removeBrewRuntime("python@3.12", d); }));
    EXPECT_EQ(model->brewErrors->at("python@3.12"), "Homebrew is no longer on this computer.");
    EXPECT_TRUE(model->brewRuntimes->empty());
}

} // namespace

// Each case ends in its own way, and the callback must be called exactly once with the first
// ending.
TEST(LoadableRun, GivesTheValueOrTheFailuresDescriptionAndOnlyTheFirstEnding) {
    using Listing = Loadable<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::function<void(Listing::Succeed, Listing::Fail)> operation;
        Listing expected;
    };
    const std::vector<Case> cases = {
        {"value", [](auto succeed, auto) { succeed({"22.11.0", "20.18.1"}); },
         Listing{std::vector<std::string>{"22.11.0", "20.18.1"}}},
        {"installer's error",
         [](auto, auto fail) {
             // A listing keeps only the description; the error's code no-match is not part of the
             // expected value.
             fail(std::make_exception_ptr(RuntimesError("no release of node matches 99", "no-match")));
         },
         Listing{Listing::Failed{"no release of node matches 99"}}},
        {"thrown before anything", [](auto, auto) -> void { throw std::runtime_error("runner gone"); },
         Listing{Listing::Failed{"runner gone"}}},
        {"value, then an error", [](auto succeed, auto fail) {
             succeed({"1"});
             // Comes after the value, so it must be swallowed and not replace what was handed on.
             fail(std::make_exception_ptr(std::runtime_error("late")));
         },
         Listing{std::vector<std::string>{"1"}}},
        {"error, then a throw", [](auto, auto fail) {
             fail(std::make_exception_ptr(std::runtime_error("first")));
             // This reaches the catch in run, which calls the same fail a second time. The ending
             // is already marked as used, so the first description stays.
             throw std::runtime_error("second");
         },
         Listing{Listing::Failed{"first"}}},
    };
    for (const auto& c : cases) {
        std::vector<Listing> endings;
        Listing::run(c.operation, [&](Listing result) { endings.push_back(std::move(result)); });
        ASSERT_EQ(endings.size(), 1u) << c.name;
        EXPECT_EQ(endings[0], c.expected) << c.name;
    }
}

// The operation may keep its callbacks and return. They share ownership of the ending, so calling
// one after run has returned still delivers the result.
TEST(LoadableRun, EndsLaterWhenTheOperationHandsOnLater) {
    using Listing = Loadable<int>;
    Listing::Succeed later;
    std::optional<Listing> ending;
    Listing::run([&](auto succeed, auto) { later = succeed; }, [&](Listing result) { ending = result; });
    EXPECT_FALSE(ending);
    later(7);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->loaded() ? *ending->loaded() : -1, 7);
}

// The settings window builds the helper's client with the model only when the bundle
// carries the helper and the app is signed; the client's state is then the model's.
TEST_F(Model, ThePrivilegedHelperClientComesOnlyWithARequirement) {
    namespace fs = std::filesystem;
    using quillfen::privileged::PrivilegedService;
    using quillfen::privileged::client::HelperSetup;
    using quillfen::privileged::client::PrivilegedHelper;
    // The app is signed with a throwaway certificate, and the requirement the client sets for the
    // helper is later compared with that same certificate.
    ThrowawayIdentity ours(home.root() / "ours");
    fs::path contents = home.root() / "Quillfen.app/Contents";
    fs::path units = contents / "Library/LaunchDaemons";
    fs::create_directories(units);
    qtest::writeFile(units / PrivilegedService::plistName(), std::string(PrivilegedService::socketUnit()));
    fs::path signedApp = home.root() / "signed-app";
    fs::copy_file("/bin/true", signedApp);
    ours.sign(signedApp, std::string(PrivilegedService::appIdentifier));
    fs::path unsignedApp = home.root() / "unsigned-app";
    fs::copy_file("/bin/true", unsignedApp);
    fs::path systemctl = home.root() / "systemctl";
    // Whatever it is asked, this systemctl says enabled, so the state on in the first case does
    // not depend on the machine's services.
    qtest::writeFile(systemctl, "#!/bin/sh\necho enabled\n");
    fs::permissions(systemctl, fs::perms::owner_all);
    // Nothing is ever bound to this socket path, which is what makes the helper's step fail
    // further down.
    const HelperSetup setup{.bundleContents = contents, .socket = home.root() / "helper.sock", .systemctl = systemctl};

    struct Case {
        const char* name;
        fs::path self;
        bool unitsInBundle;
        AdminHelperState state;
    };
    // The order counts: the last case deletes the unit file from the bundle, so a case that needs
    // the file has to come before it.
    const Case cases[] = {
        {"installed and signed", signedApp, true, AdminHelperState::on},
        {"an unsigned app", unsignedApp, true, AdminHelperState::unavailable},
        {"no helper in the bundle", signedApp, false, AdminHelperState::unavailable},
    };
    for (const auto& c : cases) {
        if (!c.unitsInBundle) fs::remove(units / PrivilegedService::plistName());
        model = make(true, PrivilegedHelper::ifInstalled(setup, c.self));
        // The state is read directly after construction, without running the executor, so the
        // model must take it from the client as it is made.
        EXPECT_EQ(*model->adminHelper, c.state) << c.name;
        EXPECT_EQ(model->admin() != nullptr, c.state != AdminHelperState::unavailable) << c.name;
        if (auto* helper = dynamic_cast<const PrivilegedHelper*>(model->admin())) {
            // The helper must carry its own identifier and be signed with the certificate of the
            // running app, which is read here from the signed copy.
            EXPECT_EQ(helper->requirement(),
                      PrivilegedService::requirementText(PrivilegedService::helperIdentifier,
                                                         *PrivilegedService::signingCertificate(signedApp)));
        }
    }

    // With the client on and the Xcode's app found, its default goes to the helper after
    // the installer's global use; nobody listens here, so the helper's failure is the step's.
    fs::create_directories(home.root() / "Applications/Xcode-16.2.app");
    fs::create_directories(home.root() / "store/16.2");
    // The store holds only a link; the app itself lies in the detection's applications folder.
    fs::create_symlink(home.root() / "Applications/Xcode-16.2.app", home.root() / "store/16.2/Xcode.app");
    fake.answer("list", json{{"xcode", {{{"version", "16.2"}, {"path", (home.root() / "store/16.2").native()},
                                         {"aliases", json::array()}, {"verified", json::array()}, {"default", false}}}}}
                            .dump());
    fake.answer("use", "");
    fs::create_directories(units);
    // Puts back the unit file that the last case removed; without it there would be no client and
    // the installer's road would be taken.
    qtest::writeFile(units / PrivilegedService::plistName(), std::string(PrivilegedService::socketUnit()));
    model = make(true, PrivilegedHelper::ifInstalled(setup, signedApp));
    // Loads the list first, so that the model has the path of 16.2 when the default is asked for.
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->refresh(d); }));
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->makeXcodeDefault("16.2", d); }));
    EXPECT_EQ(fake.count("--json use -g xcode 16.2"), 1u);
    // The two roads exclude each other: with the helper chosen, its failure does not fall back to
    // the installer's own selection.
    EXPECT_EQ(fake.count("--json xcode select 16.2"), 0u);
    EXPECT_EQ(model->errors->at(RuntimeTool::xcode), "Quillfen's helper did not answer: No such file or directory");
    // Without a client the installer's road is taken.
    model = make(true);
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->refresh(d); }));
    fake.answer("xcode-select", "");
    ASSERT_NO_FATAL_FAILURE(await([&](auto d) { model->makeXcodeDefault("16.2", d); }));
    EXPECT_EQ(fake.count("--json xcode select 16.2"), 1u);
}
