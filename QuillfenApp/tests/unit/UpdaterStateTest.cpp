// The updater's state: the reminder dot's edges, the quiet check's three endings, and
// the short up-to-date notice, the skipped version, the install, and what the update
// window says at each stage.
#include "QuillfenApp/StatusAndUpdates/UpdateWindow.hpp"
#include "QuillfenApp/StatusAndUpdates/UpdateInstaller.hpp"
#include "QuillfenApp/StatusAndUpdates/Updater.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <QCoreApplication>
#include <filesystem>
#include <atomic>
#include <unistd.h>
#include <gtest/gtest.h>
#include <mutex>

namespace quillfen::app {
namespace {

namespace qtest = quillfen::testing;
using Outcome = Updater::Outcome;

// Fixture around an Updater whose checker takes `gate` and returns `next`. A test chooses the
// outcome by setting `next`, and can hold a check open by keeping `gate` locked. Outcomes the
// updater wants shown are collected in `shown`, and tests wait for them by pumping Qt events
// rather than by sleeping.
class UpdaterState : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QCoreApplication keeps a reference to argc and uses argv for as long as
        // it lives, which is longer than this function. Qt allows one application object per
        // process, hence the check for an existing instance.
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            new QCoreApplication(argc, argv);
        }
    }

    // The outcome the next check gives; the checker blocks until released.
    std::mutex gate;
    // The checker reads this under `gate`, so a test locks `gate` to write it. Left at its default
    // it holds neither an update nor an error, which is the up-to-date outcome.
    Outcome next;
    int checks = 0;
    // Filled through showOutcome. Staying empty is how a test proves that no window was asked for.
    std::vector<Outcome> shown;
    // Declared after `gate`, `next` and `shown`, which its callbacks use: members are destroyed in
    // reverse order, so the updater goes first. It is given no installer, which the end of the
    // install test relies on.
    Updater updater{[this](std::stop_token) {
        std::lock_guard lock(gate);
        return next;
    }};

    // Each poll runs the pending Qt events before testing the condition, so work queued to this
    // thread gets its turn while the test waits. A plain waitUntil would leave that work in the
    // queue.
    bool pumpUntil(const std::function<bool()>& condition) {
        return qtest::waitUntil([&] {
            QCoreApplication::processEvents();
            return condition();
        });
    }
    void SetUp() override {
        updater.showOutcome = [this](const Outcome& o) { shown.push_back(o); };
    }
    // Lets a check that is still running end while the fixture's members and its showOutcome
    // callback are intact.
    void TearDown() override { pumpUntil([&] { return !updater.busy(); }); }
};

// The display version gets a leading "v": update("3.1") has version "3.1" and display version
// "v3.1", so an expectation shows which of the two the updater used. The address, length and
// signature are fillers, since nothing is downloaded with them.
UpdateItem update(const std::string& version) { return {version, "v" + version, "https://h/u.tar.gz", 1, "s", ""}; }

// Two signals are told apart: `changed` fires when the reminder's text becomes different,
// onAvailableChange only when a reminder appears or goes away.
TEST_F(UpdaterState, TheDotFollowsOnlyTheStartAndEndOfAReminder) {
    std::vector<bool> dots;
    int changes = 0;
    updater.onAvailableChange = [&](bool on) { dots.push_back(on); };
    updater.changed.connect([&] { ++changes; });
    updater.setAvailable("2.0");
    updater.setAvailable("2.0");
    // One reminder replaces another: `changed` fires, but the dot is already on and stays on.
    updater.setAvailable("2.1");
    updater.setAvailable(std::nullopt);
    updater.setAvailable(std::nullopt);
    EXPECT_EQ(dots, (std::vector<bool>{true, false}));
    // Five calls make three changes: none to 2.0, 2.0 to 2.1, and 2.1 to none. The two repeated
    // calls count for nothing.
    EXPECT_EQ(changes, 3);
}

// `next` keeps its default, so the check finds nothing. The callback given to checkQuietly stands
// for closing the panel, and it must stay uncalled here.
TEST_F(UpdaterState, AQuietCheckThatFindsNothingKeepsThePanelAndShowsTheNotice) {
    bool closed = false;
    updater.checkQuietly([&] { closed = true; });
    // Busy holds from the moment checkQuietly returns, before any event has been pumped.
    EXPECT_TRUE(updater.busy());
    ASSERT_TRUE(pumpUntil([&] { return updater.upToDate(); }));
    EXPECT_FALSE(closed);
    EXPECT_FALSE(updater.busy());
    EXPECT_TRUE(shown.empty()) << "no window for an up-to-date quiet check";
    // A second notice while the first shows: the newest decides when it goes.
    updater.showUpToDate();
    EXPECT_TRUE(updater.upToDate());
    // Nobody dismisses the notice; it has to go by itself, even after being shown a second time.
    ASSERT_TRUE(pumpUntil([&] { return !updater.upToDate(); }));
}

// Finding an update and failing take the same road: the close callback runs, then the outcome goes
// to showOutcome unchanged. Both rounds use the same updater, so the second also proves that it is
// ready for another check.
TEST_F(UpdaterState, AQuietCheckThatFindsAnUpdateOrFailsHandsOverToTheUsersCheck) {
    for (const auto& outcome : {Outcome{.update = update("2.0")}, Outcome{.error = "Quillfen could not read the list of updates."}}) {
        // The wait below is for exactly one outcome, so the first round's must not be counted
        // again.
        shown.clear();
        {
            std::lock_guard lock(gate);
            next = outcome;
        }
        bool closed = false;
        updater.checkQuietly([&] { closed = true; });
        ASSERT_TRUE(pumpUntil([&] { return shown.size() == 1; }));
        // The callback must have run by the time the outcome is shown, so this is checked as soon
        // as the wait ends.
        EXPECT_TRUE(closed) << "the panel closes first";
        EXPECT_EQ(shown[0].update, outcome.update);
        EXPECT_EQ(shown[0].error, outcome.error);
        EXPECT_FALSE(updater.upToDate());
    }
}

TEST_F(UpdaterState, AQuietCheckWhileBusyIsDropped) {
    // Holding the gate keeps the first check inside the checker, so the updater is certain to be
    // busy when the quiet check is asked for.
    std::unique_lock hold(gate);
    updater.checkForUpdates();
    ASSERT_TRUE(updater.busy());
    bool closed = false;
    updater.checkQuietly([&] { closed = true; });
    // Must come before the wait: until the gate opens, the checker cannot return and no outcome
    // would arrive.
    hold.unlock();
    // The one outcome belongs to the user's check, which is shown even when it is up to date. A
    // quiet check with that outcome would have shown the notice instead.
    ASSERT_TRUE(pumpUntil([&] { return shown.size() == 1; }));
    // One more round of events gives anything left by the second call a chance to appear before
    // the expectations that nothing did.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(updater.upToDate()) << "the dropped check showed nothing";
}

TEST_F(UpdaterState, AScheduledCheckOnlyReminds) {
    std::vector<bool> dots;
    updater.onAvailableChange = [&](bool on) { dots.push_back(on); };
    {
        std::lock_guard lock(gate);
        next = Outcome{.update = update("3.1")};
    }
    updater.checkScheduled();
    ASSERT_TRUE(pumpUntil([&] { return updater.available().has_value(); }));
    // The reminder holds the display version, "v3.1", not the bare version "3.1".
    EXPECT_EQ(updater.available(), "v3.1");
    EXPECT_TRUE(shown.empty());
    // The user's own check shows the update and ends the reminder.
    updater.checkForUpdates();
    ASSERT_TRUE(pumpUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(updater.available(), std::nullopt);
    // On when the scheduled check found the update, off when the user's check took over. The dot
    // never flickered in between.
    EXPECT_EQ(dots, (std::vector<bool>{true, false}));
    // Turned off, a scheduled check does nothing.
    updater.setAutomaticallyChecks(false);
    updater.checkScheduled();
    // Read straight after the call, with no pumping: a check that had started would already show
    // as busy.
    EXPECT_FALSE(updater.busy());
}

// Each case starts a new Updater on a defaults file that holds a chosen last check time, or none.
// With none, the start itself is stored as the last check, so a first start waits like any other
// instead of checking at once.
TEST_F(UpdaterState, AStartChecksAtOnceOnlyWhenTheStoredLastCheckIsADayOld) {
    using namespace std::chrono;
    struct Case {
        const char* name;
        std::optional<hours> lastCheckAgo;
        bool checksAtOnce;
    };
    for (const auto& c : std::vector<Case>{
             {"a day and an hour ago", hours(25), true},
             {"an hour ago", hours(1), false},
             {"never (a first start)", std::nullopt, false},
         }) {
        qtest::TempHome home;
        platform::Defaults defaults("dev.quillfen.Quillfen", home.tmp() / "defaults");
        // The stored time is in seconds since the epoch, as a double.
        const double now = duration<double>(system_clock::now().time_since_epoch()).count();
        if (c.lastCheckAgo) {
            defaults.set(Updater::lastCheckKey, now - duration<double>(*c.lastCheckAgo).count());
        }
        // Atomic because the checker counts on its own thread while the test reads here.
        std::atomic<int> started{0};
        Updater starting(
            [&](std::stop_token) {
                ++started;
                return Outcome{};
            },
            {}, defaults);
        if (c.checksAtOnce) {
            // Waiting for the end of the check too, not only for its start, lets the time be
            // stored before it is read back.
            ASSERT_TRUE(pumpUntil([&] { return started == 1 && !starting.busy(); })) << c.name;
            // A new Defaults on the same path reads what was stored, not what the first object may
            // remember.
            EXPECT_GE(*platform::Defaults("dev.quillfen.Quillfen", home.tmp() / "defaults").number(Updater::lastCheckKey),
                      now)
                << c.name << ": the check is kept as the last";
        } else {
            EXPECT_EQ(started, 0) << c.name;
            ASSERT_TRUE(starting.untilScheduledCheck()) << c.name;
            // A check one hour ago leaves about 23 hours to wait, and a first start about 24. Both
            // pass 22, with room for a slow test run.
            EXPECT_GT(*starting.untilScheduledCheck(), hours(22)) << c.name;
            EXPECT_TRUE(platform::Defaults("dev.quillfen.Quillfen", home.tmp() / "defaults").number(Updater::lastCheckKey))
                << c.name;
        }
        ASSERT_TRUE(starting.untilScheduledCheck()) << c.name;
    }
}

// Two updaters in turn share one defaults file, as two runs of the app would. `started` counts the
// checks of both, so a single number covers the whole test.
TEST_F(UpdaterState, TurningAutomaticChecksOffIsKeptForTheNextStart) {
    using namespace std::chrono;
    qtest::TempHome home;
    platform::Defaults defaults("dev.quillfen.Quillfen", home.tmp() / "defaults");
    std::atomic<int> started{0};
    const auto checker = [&](std::stop_token) {
        ++started;
        return Outcome{};
    };
    {
        Updater first(checker, {}, defaults);
        EXPECT_TRUE(first.automaticallyChecks());
        first.setAutomaticallyChecks(false);
        EXPECT_FALSE(first.untilScheduledCheck());
    }
    // A day later, the second start reads the choice back and does not check.
    const double now = duration<double>(system_clock::now().time_since_epoch()).count();
    // Thirty hours is past the day after which a start checks at once, so only the stored choice
    // can hold the second updater back.
    defaults.set(Updater::lastCheckKey, now - duration<double>(hours(30)).count());
    Updater second(checker, {}, platform::Defaults("dev.quillfen.Quillfen", home.tmp() / "defaults"));
    EXPECT_FALSE(second.automaticallyChecks());
    EXPECT_FALSE(second.untilScheduledCheck());
    // Turned on again with the last check a day old: it checks at once.
    second.setAutomaticallyChecks(true);
    // A count of exactly one proves that neither start checked and that only turning the checks on
    // again did.
    ASSERT_TRUE(pumpUntil([&] { return started == 1 && !second.busy(); }));
    EXPECT_EQ(platform::Defaults("dev.quillfen.Quillfen", home.tmp() / "defaults").boolean(Updater::automaticChecksKey),
              true);
}

// A skip is stored by version and silences scheduled checks for that version alone. The user's own
// check takes no notice of it.
TEST_F(UpdaterState, ASkippedVersionIsNotRemindedOfButTheUsersCheckShowsIt) {
    qtest::TempHome home;
    const platform::Defaults defaults("dev.quillfen.Quillfen", home.tmp() / "defaults");
    Updater skipping(
        [this](std::stop_token) {
            std::lock_guard lock(gate);
            return next;
        },
        {}, defaults);
    std::vector<Outcome> seen;
    skipping.showOutcome = [&](const Outcome& o) { seen.push_back(o); };
    // The reminder is set by display version, while the skip below names the bare version. The
    // skip must end the reminder all the same.
    skipping.setAvailable("v3.1");
    skipping.skipVersion("3.1");
    EXPECT_EQ(skipping.available(), std::nullopt) << "skipping ends the reminder";
    EXPECT_EQ(skipping.skippedVersion(), "3.1");
    EXPECT_EQ(platform::Defaults("dev.quillfen.Quillfen", home.tmp() / "defaults").string(Updater::skippedVersionKey), "3.1")
        << "kept for later starts";
    {
        std::lock_guard lock(gate);
        next = Outcome{.update = update("3.1")};
    }
    skipping.checkScheduled();
    // Waits for the end of the check, since a missing reminder proves nothing while the check
    // still runs.
    ASSERT_TRUE(pumpUntil([&] { return !skipping.busy(); }));
    EXPECT_EQ(skipping.available(), std::nullopt) << "no reminder of the skipped version";
    skipping.checkForUpdates();
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0].update, update("3.1")) << "the user's check shows it";
    {
        std::lock_guard lock(gate);
        next = Outcome{.update = update("3.2")};
    }
    skipping.checkScheduled();
    ASSERT_TRUE(pumpUntil([&] { return skipping.available().has_value(); }));
    EXPECT_EQ(skipping.available(), "v3.2") << "a newer version reminds again";
}

// The installer blocks on `installGate`, so each round can look at the updater in the middle of an
// install. Version 6.6 is the one that fails: the exception's sentence reaches the callback, while
// a success passes nullopt.
TEST_F(UpdaterState, AnInstallRunsAsideKeepsChecksWaitingAndEndsWithItsSentence) {
    std::mutex installGate;
    std::vector<std::string> installed;
    Updater installing([](std::stop_token) { return Outcome{}; },
                       [&](const UpdateItem& item, std::stop_token) {
                           std::lock_guard lock(installGate);
                           installed.push_back(item.version);
                           if (item.version == "6.6") {
                               throw UpdateError::of(UpdateError::Kind::badSignature);
                           }
                       });
    struct Case {
        const char* version;
        std::optional<std::string> error;
    };
    for (const auto& c : std::vector<Case>{
             {"2.0", std::nullopt},
             {"6.6", "The update's signature does not match it, so Quillfen did not install it."}}) {
        // The outer optional says whether the callback has run, the inner one whether it brought
        // an error. One level could not tell a success from a callback that is still to come.
        std::optional<std::optional<std::string>> result;
        // Taken before install is called, so the install cannot end before the expectations below
        // have run.
        std::unique_lock hold(installGate);
        ASSERT_TRUE(installing.install(update(c.version), [&](std::optional<std::string> error) { result = error; }));
        EXPECT_TRUE(installing.busy());
        // A refused install returns false and drops its callback; if that were called, ADD_FAILURE
        // would fail the test.
        EXPECT_FALSE(installing.install(update("9.9"), [&](std::optional<std::string>) { ADD_FAILURE(); }))
            << "one install at a time";
        bool closed = false;
        // This updater's checker always answers up to date, so a check that did run would show the
        // notice. Its absence further down proves that the request was dropped, not put off.
        installing.checkQuietly([&] { closed = true; });
        hold.unlock();
        ASSERT_TRUE(pumpUntil([&] { return result.has_value(); })) << c.version;
        EXPECT_EQ(*result, c.error) << c.version;
        EXPECT_FALSE(installing.busy());
        EXPECT_FALSE(closed) << "no check ran meanwhile";
        EXPECT_FALSE(installing.upToDate());
    }
    // 9.9 is missing, so the refused install never reached the installer.
    EXPECT_EQ(installed, (std::vector<std::string>{"2.0", "6.6"}));
    // An updater that cannot install says so.
    std::optional<std::string> error;
    // The call is accepted even without an installer; the refusal comes later through the
    // callback, like any other failed install.
    ASSERT_TRUE(updater.install(update("2.0"), [&](std::optional<std::string> e) { error = e; }));
    ASSERT_TRUE(pumpUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, UpdateError::of(UpdateError::Kind::install).what());
}

TEST(UpdatePromptTexts, EachStageSaysWhatItIsAndTakesOnlyItsAnswers) {
    using Stage = UpdatePrompt::Stage;
    using Answer = UpdatePrompt::Answer;
    using Buttons = std::vector<UpdatePrompt::Button>;
    // Version and display version differ here, 200 against 2.0, so the titles prove that people
    // are shown the display version.
    const UpdateItem two{"200", "2.0", "https://h/u.tar.gz", 1, "s", "Faster popups.\nFewer bugs."};
    const Buttons ok{{Answer::ok, "OK", true}};
    struct Case {
        Stage stage;
        std::string title;
        std::string message;
        std::string notes;
        Buttons buttons;
    };
    const std::vector<Case> cases{
        {Stage::available, "Quillfen 2.0 is available", "You have 1.4. Install the new version now?",
         "Faster popups.\nFewer bugs.",
         {{Answer::skip, "Skip This Version"}, {Answer::later, "Remind Me Later"}, {Answer::install, "Install Update", true}}},
        {Stage::upToDate, "Quillfen is up to date", "Quillfen 1.4 is the newest version.", "", ok},
        {Stage::checkFailed, "Quillfen could not check for updates", "Quillfen could not read the list of updates.", "", ok},
        {Stage::installing, "Installing Quillfen 2.0…", "Downloading the update and checking its signature.", "", {}},
        {Stage::installed, "Quillfen 2.0 is installed",
         "It starts the next time Quillfen opens: quit Quillfen and open it again to use it now.", "", ok},
        {Stage::installFailed, "Quillfen could not install the update",
         "The update is not signed, so Quillfen did not install it.", "", ok},
    };
    for (const auto& c : cases) {
        // Each prompt carries the update, the app's version and an error, whatever its stage. The
        // expectations thus show that a stage uses only what belongs to it: the notes, for one,
        // appear only while the update is offered.
        UpdatePrompt prompt{.stage = c.stage, .update = two, .appVersion = "1.4"};
        prompt.error = c.stage == Stage::checkFailed ? "Quillfen could not read the list of updates."
                                                     : "The update is not signed, so Quillfen did not install it.";
        EXPECT_EQ(prompt.title(), c.title);
        EXPECT_EQ(prompt.message(), c.message) << c.title;
        EXPECT_EQ(prompt.notes(), c.notes) << c.title;
        EXPECT_EQ(prompt.buttons(), c.buttons) << c.title;
    }
    // A check's outcome opens its stage.
    EXPECT_EQ(UpdatePrompt::of(Outcome{.update = two}, "1.4").stage, Stage::available);
    EXPECT_EQ(UpdatePrompt::of(Outcome{}, "1.4").stage, Stage::upToDate);
    // The outcome's error becomes the message word for word.
    const auto failed = UpdatePrompt::of(Outcome{.error = "no network"}, "1.4");
    EXPECT_EQ(failed.stage, Stage::checkFailed);
    EXPECT_EQ(failed.message(), "no network");

    // Only the answers of the stage shown count.
    std::vector<UpdatePrompt::Answer> answers;
    // The model passes an answer on only if the current prompt offers it, so `answers` records
    // what got through.
    UpdateWindowModel model([&](UpdatePrompt::Answer a) { answers.push_back(a); });
    model.setPrompt({.stage = UpdatePrompt::Stage::available, .update = update("2.0"), .appVersion = "1.0"});
    model.answer(static_cast<int>(UpdatePrompt::Answer::ok));
    EXPECT_TRUE(answers.empty()) << "no OK button while an update is offered";
    model.answer(static_cast<int>(UpdatePrompt::Answer::install));
    // What dismissing means depends on the stage: later while an update is offered, nothing during
    // an install, and OK once it is installed.
    model.dismiss();
    EXPECT_EQ(answers, (std::vector{UpdatePrompt::Answer::install, UpdatePrompt::Answer::later})) << "Escape is later";
    answers.clear();
    model.setPrompt({.stage = UpdatePrompt::Stage::installing, .update = update("2.0"), .appVersion = "1.0"});
    model.answer(static_cast<int>(UpdatePrompt::Answer::install));
    model.dismiss();
    EXPECT_TRUE(answers.empty()) << "nothing stops an install";
    model.setPrompt({.stage = UpdatePrompt::Stage::installed, .update = update("2.0"), .appVersion = "1.0"});
    model.dismiss();
    EXPECT_EQ(answers, std::vector{UpdatePrompt::Answer::ok});
    const auto buttons = model.buttons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0].toMap().value("title").toString(), "OK");
}

// Whether the thread runs in this process: each one is a folder under /proc/self/task.
bool threadRuns(pid_t thread) { return std::filesystem::exists("/proc/self/task/" + std::to_string(thread)); }

TEST_F(UpdaterState, QuittingDuringACheckThatWaitsOnTheFeedEndsItsThread) {
    qtest::TempHome home;
    qtest::TestCa ca{home.tmp() / "ca"};
    qtest::HttpsServer server{ca};
    auto stalled = qtest::Reply::ok("never sent");
    // The request is accepted but its reply is held back, so the check is stuck waiting on the
    // network when the updater is destroyed.
    stalled.stall = std::chrono::hours(1); // until the server goes
    server.serve("/appcast.xml", stalled);
    const UpdateConfig config{.feedURL = server.base() + "/appcast.xml", .caFile = ca.caFile().string()};
    std::atomic<pid_t> checking = 0;
    std::atomic<bool> returned = false;
    // Held by pointer so that the test decides when the updater is destroyed, and can look at the
    // thread afterwards.
    auto waiting = std::make_unique<Updater>([&](std::stop_token stop) {
        checking = ::gettid();
        // Set however the check ends: a cancelled one throws.
        struct Returned {
            std::atomic<bool>& flag;
            ~Returned() { flag = true; }
        } mark{returned};
        // The updater's stop token is handed to the installer. That is what lets destroying the
        // updater break off a request in progress.
        return Outcome{.update = UpdateInstaller(config, home.tmp() / "Quillfen.app", {}, {.stop = stop}).check("1.0")};
    });
    waiting->checkForUpdates();
    // Once the server has counted the request, the check is inside its wait and `checking` has
    // been set, since the thread stores its id first.
    ASSERT_TRUE(qtest::waitUntil([&] { return server.count("/appcast.xml") == 1; }));
    ASSERT_TRUE(threadRuns(checking)) << "the check runs on a thread of its own";
    // Has to stop the check and join its thread. Without the stop, the join would last as long as
    // the stalled reply.
    waiting.reset();
    // A joined thread has returned from the check; the kernel drops its task entry a
    // moment after the join wakes.
    EXPECT_TRUE(returned) << "the check's thread outlived the updater";
    EXPECT_TRUE(qtest::waitUntil([&] { return !threadRuns(checking); })) << "the check's thread outlived the updater";
    // Still one request: a cancelled check is not tried again, unlike one that failed.
    EXPECT_EQ(server.count("/appcast.xml"), 1u) << "the feed still stalls: the check gave up";
}

} // namespace
} // namespace quillfen::app
