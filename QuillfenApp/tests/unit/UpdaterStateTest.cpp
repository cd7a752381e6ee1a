// The updater's state: the reminder dot's edges, the quiet check's three endings, and
// the short up-to-date notice.
#include "QuillfenApp/Updater.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <mutex>

namespace quillfen::app {
namespace {

namespace qtest = quillfen::testing;
using Outcome = Updater::Outcome;

class UpdaterState : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            new QCoreApplication(argc, argv);
        }
    }

    // The outcome the next check gives; the checker blocks until released.
    std::mutex gate;
    Outcome next;
    int checks = 0;
    std::vector<Outcome> shown;
    Updater updater{[this] {
        std::lock_guard lock(gate);
        return next;
    }};

    bool pumpUntil(const std::function<bool()>& condition) {
        return qtest::waitUntil([&] {
            QCoreApplication::processEvents();
            return condition();
        });
    }
    void SetUp() override {
        updater.showOutcome = [this](const Outcome& o) { shown.push_back(o); };
    }
    void TearDown() override { pumpUntil([&] { return !updater.busy(); }); }
};

UpdateItem update(const std::string& version) { return {version, "v" + version, "https://h/u.tar.gz", 1, "s"}; }

TEST_F(UpdaterState, TheDotFollowsOnlyTheStartAndEndOfAReminder) {
    std::vector<bool> dots;
    int changes = 0;
    updater.onAvailableChange = [&](bool on) { dots.push_back(on); };
    updater.changed.connect([&] { ++changes; });
    updater.setAvailable("2.0");
    updater.setAvailable("2.0");
    updater.setAvailable("2.1");
    updater.setAvailable(std::nullopt);
    updater.setAvailable(std::nullopt);
    EXPECT_EQ(dots, (std::vector<bool>{true, false}));
    EXPECT_EQ(changes, 3);
}

TEST_F(UpdaterState, AQuietCheckThatFindsNothingKeepsThePanelAndShowsTheNotice) {
    bool closed = false;
    updater.checkQuietly([&] { closed = true; });
    EXPECT_TRUE(updater.busy());
    ASSERT_TRUE(pumpUntil([&] { return updater.upToDate(); }));
    EXPECT_FALSE(closed);
    EXPECT_FALSE(updater.busy());
    EXPECT_TRUE(shown.empty()) << "no window for an up-to-date quiet check";
    // A second notice while the first shows: the newest decides when it goes.
    updater.showUpToDate();
    EXPECT_TRUE(updater.upToDate());
    ASSERT_TRUE(pumpUntil([&] { return !updater.upToDate(); }));
}

TEST_F(UpdaterState, AQuietCheckThatFindsAnUpdateOrFailsHandsOverToTheUsersCheck) {
    for (const auto& outcome : {Outcome{.update = update("2.0")}, Outcome{.error = "Quillfen could not read the list of updates."}}) {
        shown.clear();
        {
            std::lock_guard lock(gate);
            next = outcome;
        }
        bool closed = false;
        updater.checkQuietly([&] { closed = true; });
        ASSERT_TRUE(pumpUntil([&] { return shown.size() == 1; }));
        EXPECT_TRUE(closed) << "the panel closes first";
        EXPECT_EQ(shown[0].update, outcome.update);
        EXPECT_EQ(shown[0].error, outcome.error);
        EXPECT_FALSE(updater.upToDate());
    }
}

TEST_F(UpdaterState, AQuietCheckWhileBusyIsDropped) {
    std::unique_lock hold(gate);
    updater.checkForUpdates();
    ASSERT_TRUE(updater.busy());
    bool closed = false;
    updater.checkQuietly([&] { closed = true; });
    hold.unlock();
    ASSERT_TRUE(pumpUntil([&] { return shown.size() == 1; }));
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
    EXPECT_EQ(updater.available(), "v3.1");
    EXPECT_TRUE(shown.empty());
    // The user's own check shows the update and ends the reminder.
    updater.checkForUpdates();
    ASSERT_TRUE(pumpUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(updater.available(), std::nullopt);
    EXPECT_EQ(dots, (std::vector<bool>{true, false}));
    // Turned off, a scheduled check does nothing.
    updater.setAutomaticallyChecks(false);
    updater.checkScheduled();
    EXPECT_FALSE(updater.busy());
}

} // namespace
} // namespace quillfen::app
