// The integration settings over a real temporary home (zsh start-up file, autostart
// entry, defaults), the accessibility switch of a stand-in launcher on a private session
// bus, and queues the test runs by hand, so every ordering of slow work can be shown.
#include "QuillfenApp/Integration/IntegrationSettings.hpp"
#include "platform/Desktop/AccessibilityBus.hpp"
#include "testing/DbusSession.hpp"
#include "testing/FakeAccessibilityLauncher.hpp"
#include "testing/ManualExecutor.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using shell::ShortName::Check;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using qtest::ManualExecutor;

// Runs the settings object against real files in a temporary home, with its timer, trust check,
// input method and name checks replaced by lambdas that record calls and return what the test has
// set. Slow work lands in three queues that stand still until a test drains them, so a test can
// change its mind between asking for something and the work being done. The lambdas read the
// fixture's fields when they are called, not when the object is made. They also hold a pointer to
// the fixture, so the settings object must not outlive it.
class IntegrationSettingsTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    ManualExecutor main;
    ManualExecutor probes;
    ManualExecutor inputMethod;
    bool trusted = true;
    int requested = 0;
    // The repeating timer: its tick while it runs.
    std::function<void()> tick;
    // A weak pointer, so the test does not keep the timer alive: it expires as soon as the
    // settings let go of their token.
    std::weak_ptr<void> timer;
    int timersMade = 0;
    std::vector<std::string> imeCalls;
    // When set, the install throws this text. It is looked at when the queued work runs, so it can
    // still be set after the install was asked for.
    std::optional<std::string> installFails;
    std::optional<std::string> removeFails;
    std::vector<bool> caret;
    std::vector<std::string> checked;
    // A name without an entry here is judged free.
    std::map<std::string, Check> verdicts;

    IntegrationSettings::System system() {
        return IntegrationSettings::System{
            .main = &main,
            .probes = &probes,
            .inputMethod = &inputMethod,
            .repeat =
                [this](std::chrono::milliseconds interval, std::function<void()> ticks) -> std::shared_ptr<void> {
                EXPECT_EQ(interval, std::chrono::milliseconds(2000));
                ++timersMade;
                // The tick is kept so that a test can fire it by hand, with no waiting for the two
                // seconds.
                tick = std::move(ticks);
                // The token stands for the running timer. Its value is not used; what counts is
                // who still holds it.
                auto token = std::make_shared<int>(0);
                timer = token;
                return token;
            },
            .isTrusted = [this] { return trusted; },
            .requestTrust = [this] { ++requested; },
            .appContents = home.root() / "Quillfen.app/Contents",
            .executable = "/opt/Quillfen.app/Contents/MacOS/Quillfen",
            .appID = "dev.quillfen.Quillfen",
            .installInputMethod =
                [this] {
                    imeCalls.push_back("install");
                    if (installFails) {
                        throw std::runtime_error(*installFails);
                    }
                },
            .removeInputMethod =
                [this](bool force) {
                    // The two spellings let a test tell a forced removal, asked for by switching
                    // off, from the plain one at launch.
                    imeCalls.push_back(force ? "remove force" : "remove");
                    if (removeFails) {
                        throw std::runtime_error(*removeFails);
                    }
                    return true;
                },
            .setInputMethodCaret = [this](bool on) { caret.push_back(on); },
            .checkShortName =
                [this](const std::string& name, const fs::path& bin) {
                    EXPECT_EQ(bin, home.config() / "quillfen/shell/bin");
                    checked.push_back(name);
                    auto found = verdicts.find(name);
                    return found == verdicts.end() ? Check(shell::ShortName::Free{}) : found->second;
                },
        };
    }

    std::unique_ptr<IntegrationSettings> make() {
        return std::make_unique<IntegrationSettings>(settings::AppDefaults(), home.paths(), system());
    }
    void runAll() {
        // The plus sign makes each pass drain all three queues, where a logical "or" would stop at
        // the first one that had work. The loop ends after a pass that ran nothing, so results
        // that one queue posts to another are also handled.
        while (probes.drain() + inputMethod.drain() + main.drain() > 0) {
        }
    }
    fs::path zshrc() const { return home.home() / ".zshrc"; }
    // A file where the integration's folder goes: updates fail, a block in place stays.
    void breakShellFolder() {
        // With a plain file at this path, no folder can be made there and nothing can be written
        // below it.
        fs::remove_all(home.config() / "quillfen/shell");
        qtest::writeFile(home.config() / "quillfen/shell", "not a folder\n");
    }
};

TEST_F(IntegrationSettingsTest, TheSetupStatusFollowsItsInputsInOrder) {
    struct Case {
        bool enabled;
        bool block;
        bool unreadable;
        bool trusted;
        SetupStatus status;
        // Whether a terminal here finds the cursor only through accessibility.
        bool road = true;
    };
    // Off wins over everything, even a failed update. With the switch on, a missing block or an
    // error gives failed before trust is looked at. Trust matters last, and just where
    // accessibility is the road: enabled with a block but no trust is needsAccessibility, while
    // the same inputs with road false are ready.
    const std::vector<Case> cases = {
        {false, false, false, false, SetupStatus::off},
        {false, true, true, true, SetupStatus::off},
        {true, false, false, false, SetupStatus::failed},
        {true, true, true, true, SetupStatus::failed},
        {true, true, false, false, SetupStatus::needsAccessibility},
        {true, true, false, true, SetupStatus::ready},
        {true, true, false, false, SetupStatus::ready, false},
        {true, false, false, false, SetupStatus::failed, false},
        {false, true, false, false, SetupStatus::off, false},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        // Each case needs an empty home, since the one before may have left a block in the
        // start-up file or a plain file in place of the shell folder.
        fs::remove_all(home.home(), ec);
        fs::create_directories(home.home());
        settings::AppDefaults().setShellIntegrationEnabled(c.enabled);
        trusted = c.trusted;
        auto integration = make();
        EXPECT_TRUE(integration->accessibilityIsTheRoad()) << "until the terminals are known";
        integration->setAccessibilityIsTheRoad(c.road);
        if (c.block) {
            // The block is written whatever the switch says: the second case has the switch off
            // and still expects the block to be installed.
            EXPECT_TRUE(integration->updateShellBlock());
        }
        if (c.unreadable) {
            breakShellFolder();
            // The result is not checked here because this update is meant to fail. The block from
            // the first update stays, so the error alone makes the status failed.
            integration->updateShellBlock();
            ASSERT_TRUE(integration->shellError());
            EXPECT_TRUE(integration->blockInstalled());
        }
        EXPECT_EQ(integration->setupStatus(), c.status)
            << c.enabled << c.block << c.unreadable << c.trusted << c.road;
        // Trust and road play no part in this one: the integration is active in the shell even
        // while accessibility is still to be granted.
        EXPECT_EQ(integration->shellActive(), c.enabled && c.block && !c.unreadable);
    }
}

TEST_F(IntegrationSettingsTest, TheBlockIsWrittenAndRemovedAndAFailureIsOneSentence) {
    auto integration = make();
    EXPECT_TRUE(integration->shellEnabled());
    EXPECT_FALSE(integration->blockInstalled());
    int changes = 0;
    // Counts notifications, to show that an update with the same outcome does not send another.
    integration->changed.connect([&] { ++changes; });

    EXPECT_TRUE(integration->updateShellBlock());
    EXPECT_THAT(qtest::readFile(zshrc()), HasSubstr("quillfen"));
    EXPECT_EQ(changes, 1);
    // The same again changes nothing that anyone sees.
    EXPECT_TRUE(integration->updateShellBlock());
    EXPECT_EQ(changes, 1);

    breakShellFolder();
    integration->updateShellBlock();
    ASSERT_TRUE(integration->shellError());
    EXPECT_THAT(*integration->shellError(), StartsWith("Could not update ~/.zshrc: "));
    EXPECT_EQ(integration->setupStatus(), SetupStatus::failed);
    EXPECT_TRUE(integration->blockInstalled());

    // A change from the command line clears the old failure, even with nothing else new.
    EXPECT_TRUE(integration->reload());
    // The shell folder is still a plain file, so a new update would have failed again. Reload
    // drops the error without writing the block, and the block already in place makes the status
    // ready.
    EXPECT_FALSE(integration->shellError());
    EXPECT_EQ(integration->setupStatus(), SetupStatus::ready);

    // Takes the plain file away, so that the folder can be made again when the shell is switched
    // back on.
    fs::remove(home.config() / "quillfen/shell");
    // One call stores the choice in the defaults and brings the start-up file in line with it.
    integration->switchShell(false);
    EXPECT_FALSE(integration->shellEnabled());
    EXPECT_FALSE(settings::AppDefaults().shellIntegrationEnabled());
    EXPECT_FALSE(integration->blockInstalled());
    EXPECT_FALSE(integration->shellError());
    EXPECT_EQ(integration->setupStatus(), SetupStatus::off);
    integration->switchShell(true);
    EXPECT_TRUE(settings::AppDefaults().shellIntegrationEnabled());
    EXPECT_TRUE(integration->blockInstalled());
    EXPECT_EQ(integration->setupStatus(), SetupStatus::ready);
}

TEST_F(IntegrationSettingsTest, OpenAtLoginIsTheAutostartEntry) {
    auto integration = make();
    const fs::path entry = home.config() / "autostart/dev.quillfen.Quillfen.desktop";
    EXPECT_EQ(integration->loginStatus(), LoginItemState::off);
    EXPECT_FALSE(integration->openAtLogin());

    integration->setOpenAtLogin(true);
    EXPECT_EQ(integration->loginStatus(), LoginItemState::on);
    EXPECT_TRUE(integration->openAtLogin());
    EXPECT_FALSE(integration->loginError());
    EXPECT_THAT(qtest::readFile(entry), HasSubstr("\nExec=\"/opt/Quillfen.app/Contents/MacOS/Quillfen\"\n"));

    // Removed behind the app's back: refresh notices.
    fs::remove(entry);
    // The status is a remembered value, so a file deleted by someone else shows up after a
    // refresh.
    integration->refresh();
    EXPECT_EQ(integration->loginStatus(), LoginItemState::off);

    // A folder where the entry goes: the change fails, the status is read again.
    fs::create_directories(entry);
    // A file cannot take the place of a folder, so the write fails. The status must come from the
    // disk and not from the wish, or it would read on with no entry there.
    integration->setOpenAtLogin(true);
    ASSERT_TRUE(integration->loginError());
    EXPECT_THAT(*integration->loginError(), HasSubstr("dev.quillfen.Quillfen.desktop"));
    EXPECT_EQ(integration->loginStatus(), LoginItemState::off);
    // With the folder gone there is nothing left to remove, so turning the setting off succeeds
    // and clears the earlier error.
    fs::remove(entry);
    integration->setOpenAtLogin(false);
    EXPECT_FALSE(integration->loginError());

    // This state does not come up from the file in this test, so its wording is checked directly.
    // The two functions differ in the capital letter.
    EXPECT_EQ(words(LoginItemState::needsApproval), "needs approval");
    EXPECT_EQ(title(LoginItemState::needsApproval), "Needs approval");
    EXPECT_EQ(title(LoginItemState::on), "On");
    EXPECT_EQ(title(LoginItemState::off), "Off");
}

TEST_F(IntegrationSettingsTest, AccessibilityIsTheBusSwitchPolledOnlyWhileItIsOff) {
    // Without a session bus: off, and nothing to turn on.
    home.setEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.tmp() / "no-bus").string());
    // No value means that the switch could not be read, which differs from a switch that was read
    // as off.
    EXPECT_EQ(platform::accessibilityEnabled(), std::nullopt);
    EXPECT_FALSE(platform::enableAccessibility());

    qtest::DbusSession bus;
    qtest::FakeAccessibilityLauncher launcher(false);
    // Only the trust check and the trust request are swapped for the real bus calls. The timer
    // stays the fixture's, so ticks are still fired by hand.
    IntegrationSettings::System desktop = system();
    desktop.isTrusted = [] { return platform::accessibilityEnabled().value_or(false); };
    desktop.requestTrust = [] { platform::enableAccessibility(); };
    IntegrationSettings integration(settings::AppDefaults(), home.paths(), desktop);
    EXPECT_FALSE(integration.accessibilityTrusted());
    // Making the object starts no timer, even with the switch off; polling has to be asked for.
    EXPECT_EQ(timersMade, 0);

    integration.pollTrust();
    integration.pollTrust();
    integration.refresh();
    // Two polls and a refresh share one timer, since a running one is not started again.
    EXPECT_EQ(timersMade, 1);
    EXPECT_TRUE(integration.trustTimerRunning());

    // Turned on elsewhere: the next tick sees it and the timer goes.
    launcher.set(true);
    tick();
    EXPECT_TRUE(integration.accessibilityTrusted());
    EXPECT_FALSE(integration.trustTimerRunning());
    // The settings dropped their token inside the tick itself, so the timer is really gone and not
    // just marked as stopped.
    EXPECT_TRUE(timer.expired());

    // Turned off again: noticed at the next refresh, which polls again.
    launcher.set(false);
    integration.refresh();
    EXPECT_FALSE(integration.accessibilityTrusted());
    EXPECT_EQ(timersMade, 2);

    // Allow: the app turns the switch on itself.
    integration.openAccessibilitySettings();
    EXPECT_TRUE(launcher.enabled());
    // The switch is read again right after the request, so trust shows and the timer ends without
    // another tick.
    EXPECT_TRUE(integration.accessibilityTrusted());
    EXPECT_FALSE(integration.trustTimerRunning());
}

TEST_F(IntegrationSettingsTest, OnlyTheLatestShortNameVerdictIsKept) {
    verdicts["ls"] = shell::ShortName::Taken{{"ls is /usr/bin/ls"}};
    verdicts["q!"] = shell::ShortName::Invalid{"bad"};
    auto integration = make();
    EXPECT_EQ(integration->shortName(), "qf");
    // Waiting for a verdict: offered.
    using Aliases = std::map<std::string, std::string>;
    EXPECT_EQ(integration->commandAliases(), (Aliases{{"qf", "quillfen"}}));

    // The check of "qf" is queued but not yet run when the stored name becomes "ls", and the
    // reload queues a second one. Both run, in that order, yet the free verdict for "qf" must not
    // be shown as the verdict for "ls".
    integration->recheckShortName();
    settings::AppDefaults().setShortName("ls");
    integration->reload();
    EXPECT_EQ(integration->shortName(), "ls");
    // The old name's verdict is not carried over: until the new check is back there is none.
    EXPECT_FALSE(integration->shortNameCheck());
    runAll();
    EXPECT_EQ(checked, (std::vector<std::string>{"qf", "ls"}));
    EXPECT_EQ(integration->shortNameCheck(), std::optional<Check>(verdicts["ls"]));
    EXPECT_EQ(integration->commandAliases(), Aliases{});

    struct Case {
        std::string name;
        std::optional<Check> verdict;
        Aliases aliases;
    };
    // An empty name gets no alias although its verdict is free, and neither does an invalid one.
    // Only "qq", free and not empty, is offered.
    const std::vector<Case> cases = {
        {"", Check(shell::ShortName::Free{}), {}},
        {"q!", verdicts["q!"], {}},
        {"qq", Check(shell::ShortName::Free{}), {{"qq", "quillfen"}}},
    };
    for (const auto& c : cases) {
        integration->applyShortName(c.name);
        // Stored even though the integration was never installed: no link, no error.
        EXPECT_EQ(settings::AppDefaults().shortName(), c.name);
        EXPECT_FALSE(integration->shortNameError());
        runAll();
        EXPECT_EQ(integration->shortNameCheck(), c.verdict) << c.name;
        EXPECT_EQ(integration->commandAliases(), c.aliases) << c.name;
    }
    // When the check could not decide, the name is still offered, as it is while a verdict is
    // awaited.
    verdicts["zz"] = shell::ShortName::Unknown{};
    integration->applyShortName("zz");
    runAll();
    EXPECT_EQ(integration->commandAliases(), (Aliases{{"zz", "quillfen"}}));

    // Any name judged apart from the stored one.
    std::optional<Check> judged;
    // The verdict goes to the callback alone; the stored name and its aliases stay as they were.
    integration->checkShortName("ls", [&](Check check) { judged = std::move(check); });
    runAll();
    EXPECT_EQ(judged, std::optional<Check>(verdicts["ls"]));
    EXPECT_EQ(integration->shortName(), "zz");
}

TEST_F(IntegrationSettingsTest, TheShortNamesLinkIsReadFromTheDiskEachTime) {
    auto integration = make();
    const fs::path bin = home.config() / "quillfen/shell/bin";
    EXPECT_FALSE(integration->shortNameLinked("qf"));
    fs::create_directories(bin);
    // The test does not create the target, so the answer rests on the link itself and not on what
    // it leads to.
    fs::create_symlink("/opt/Quillfen.app/Contents/MacOS/quillfen", bin / "qf");
    EXPECT_TRUE(integration->shortNameLinked("qf"));
    EXPECT_FALSE(integration->shortNameLinked("qg"));
    fs::remove(bin / "qf");
    EXPECT_FALSE(integration->shortNameLinked("qf"));
    // A name that breaks the rules is never a path.
    fs::create_symlink("/opt/x", bin / "q!");
    // A link with exactly this name is on the disk, so the refusal comes from the rules for names
    // and not from a missing file.
    EXPECT_FALSE(integration->shortNameLinked("q!"));
}

TEST_F(IntegrationSettingsTest, TheShortNameLinkFailureIsOneSentence) {
    auto integration = make();
    fs::create_directories(home.root() / "Quillfen.app/Contents/MacOS");
    const fs::path tool = home.root() / "Quillfen.app/Contents/MacOS/quillfen";
    qtest::writeFile(tool, "#!/bin/sh\n");
    // The tool is made executable, as the real one would be, before the settings look for it
    // inside the app's contents.
    fs::permissions(tool, fs::perms::owner_all);
    ASSERT_EQ(integration->toolURL(), std::optional(tool));
    EXPECT_TRUE(integration->updateShellBlock());
    const fs::path bin = home.config() / "quillfen/shell/bin";
    EXPECT_EQ(fs::read_symlink(bin / "qf"), tool);

    integration->applyShortName("qz");
    EXPECT_FALSE(integration->shortNameError());
    // With the integration installed, a new name moves the link: "qz" is made and "qf" is taken
    // away, so old names do not pile up.
    EXPECT_EQ(fs::read_symlink(bin / "qz"), tool);
    EXPECT_FALSE(fs::is_symlink(bin / "qf"));

    // A folder of the user's by that name: not replaced.
    qtest::writeFile(bin / "qy/mine", "mine\n");
    integration->applyShortName("qy");
    ASSERT_TRUE(integration->shortNameError());
    EXPECT_THAT(*integration->shortNameError(), StartsWith("Could not link qy: "));
    // The name is kept although its link failed, so the error refers to the name that is now set.
    EXPECT_EQ(integration->shortName(), "qy");
    EXPECT_EQ(qtest::readFile(bin / "qy/mine"), "mine\n");

    fs::remove(tool);
    EXPECT_EQ(integration->toolURL(), std::nullopt);
}

TEST_F(IntegrationSettingsTest, TheInputMethodFollowsTheSwitchAndOnlyTheLatestSyncCounts) {
    auto integration = make();
    // The input method starts off, so the first install below comes from the switch and not from
    // the defaults.
    EXPECT_FALSE(integration->zedInput());

    // At launch with the switch off only our own registration is taken away.
    integration->syncZedInput(false);
    runAll();
    // Without force, as opposed to the removal after the user switches off further down.
    EXPECT_EQ(imeCalls, (std::vector<std::string>{"remove"}));
    EXPECT_EQ(caret, (std::vector<bool>{false}));

    imeCalls.clear();
    caret.clear();
    integration->setZedInput(true);
    EXPECT_TRUE(settings::AppDefaults().zedInputMethod());
    // Busy starts with the call and ends when the result has come back through the queues. The
    // choice itself is stored at once.
    EXPECT_TRUE(integration->zedInputBusy());
    runAll();
    EXPECT_EQ(imeCalls, (std::vector<std::string>{"install"}));
    EXPECT_EQ(caret, (std::vector<bool>{true}));
    EXPECT_FALSE(integration->zedInputBusy());
    EXPECT_FALSE(integration->zedInputError());

    // Off while an install is still running: not busy at once; the install finishes,
    // is then taken away, and its result is dropped.
    imeCalls.clear();
    caret.clear();
    integration->setZedInput(true);
    // The install is queued but has not run, so it will fail when its turn comes. By then the
    // later switch to off is the latest request, so neither the error nor a caret change from the
    // install may show.
    installFails = "IBus did not accept the input method";
    integration->setZedInput(false);
    EXPECT_FALSE(integration->zedInputBusy());
    runAll();
    // The queue keeps its order, so the removal comes after the install and nothing stays
    // registered.
    EXPECT_EQ(imeCalls, (std::vector<std::string>{"install", "remove force"}));
    EXPECT_EQ(caret, (std::vector<bool>{false}));
    EXPECT_FALSE(integration->zedInputError());

    integration->setZedInput(true);
    runAll();
    // An install error is shown in its own words, while a failed removal below gets a sentence in
    // front of it.
    EXPECT_EQ(integration->zedInputError(), std::optional<std::string>("IBus did not accept the input method"));
    EXPECT_FALSE(integration->zedInputBusy());

    removeFails = "Permission denied";
    integration->setZedInput(false);
    runAll();
    EXPECT_EQ(integration->zedInputError(),
              std::optional<std::string>("Could not turn the input method off: Permission denied"));
    removeFails.reset();
    installFails.reset();

    // Another process turned it on: reload syncs with force.
    imeCalls.clear();
    // Written to the defaults directly, as another process would, so this object does not know of
    // it until it reloads.
    settings::AppDefaults().setZedInputMethod(true);
    integration->reload();
    EXPECT_TRUE(integration->zedInput());
    runAll();
    EXPECT_EQ(imeCalls, (std::vector<std::string>{"install"}));
    EXPECT_FALSE(integration->zedInputError());
    // Nothing changed: no sync.
    integration->reload();
    runAll();
    EXPECT_EQ(imeCalls.size(), 1U);

    // Results that arrive after the settings are gone are dropped.
    caret.clear();
    integration->setZedInput(true);
    integration->recheckShortName();
    // The object goes away while an install and a name check are still queued. The install runs
    // all the same, so queued work must not reach into the settings object, and its result is
    // dropped before the caret is told.
    integration.reset();
    runAll();
    EXPECT_EQ(imeCalls, (std::vector<std::string>{"install", "install"}));
    EXPECT_TRUE(caret.empty());
}

} // namespace
} // namespace quillfen::app
