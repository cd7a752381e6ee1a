/*
 * Tests the TerminalLook model, which holds the prompt design, terminal colours and tab title and
 * keeps them in step with files in a temporary home. Design, preset and title edits wait for a
 * delay on a manual clock, then arrive as tasks in a queue that the fixture runs on the test's
 * thread; switches such as setColorsInUse write at once. The tests compare three things: the
 * model's values, the files read through fresh stores, and the recorded calls that tell shells or
 * reload terminals. Where an edit is pending, settle must run before its file is checked.
 */
#include "QuillfenLook/TerminalLook.hpp"

#include <deque>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>

#include "QuillfenSettings/StoreLock.hpp"
#include "platform/Subprocess.hpp"
#include "testing/ManualClock.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen;
using colors::ColorScheme;
using settings::NativeTerminal;
using look::TerminalLook;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace qtest = quillfen::testing;
namespace fs = std::filesystem;

namespace {

class TerminalLookTest : public ::testing::Test {
protected:
    fs::path cfg() const { return home.config() / "quillfen"; }

    // The callbacks capture the fixture, so a model must not outlive it; the tests keep it in a
    // local variable. Making a model loads what is stored, so files and `appearance` have to be
    // set before this call.
    std::unique_ptr<TerminalLook> make() {
        TerminalLook::Options options;
        // Tasks may be posted from another thread, hence the lock. They are only stored here, so
        // no save runs until settle calls it.
        options.post = [this](std::function<void()> task) {
            std::lock_guard lock(mutex);
            posted.push_back(std::move(task));
        };
        options.clock = clock;
        options.appearance = [this] { return appearance; };
        // Records the request, so tests can check which terminals were reloaded, how often and in
        // what order.
        options.reloadNative = [this](NativeTerminal terminal) { reloaded.push_back(terminal); };
        return std::make_unique<TerminalLook>(home.paths(), [this] { ++shellsTold; }, options);
    }

    // Moves the clock past the delay; each of the `scheduled` waits hands its task over,
    // which then runs here, on the model's thread.
    void settle(std::size_t scheduled) {
        clock->advance(TerminalLook::saveDelay);
        // `scheduled` counts waits, not saves: two edits within one delay need 2, although only
        // one save follows. The tasks are handed over in real time after the clock moves, so this
        // polls. On a timeout the assertion leaves settle alone, and the calling test goes on.
        ASSERT_TRUE(qtest::waitUntil([&] {
            std::lock_guard lock(mutex);
            return posted.size() >= scheduled;
        }));
        std::deque<std::function<void()>> due;
        {
            std::lock_guard lock(mutex);
            // The queue is emptied under the lock but the tasks run outside it. A task that posted
            // another would otherwise lock the same mutex twice on one thread, which std::mutex
            // does not allow.
            due.swap(posted);
        }
        for (auto& task : due) {
            task();
        }
    }

    std::size_t postedCount() {
        std::lock_guard lock(mutex);
        return posted.size();
    }

    // Reads the file through a new store on each call, so it shows what is on disk and not what
    // the model believes. Empty means that no selection is stored.
    std::optional<colors::ColorSelection> colorSelection() const {
        return colors::ColorStore(home.paths()).readSelection();
    }

    qtest::TempHome home;
    std::shared_ptr<qtest::ManualClock> clock = std::make_shared<qtest::ManualClock>();
    // Guards `posted` only. The other recorders have no lock, so a test that uses a second thread
    // must join it before reading them.
    std::mutex mutex;
    std::deque<std::function<void()>> posted;
    int shellsTold = 0;
    std::vector<NativeTerminal> reloaded;
    ColorScheme::Appearance appearance = ColorScheme::Appearance::dark;
};

// Differs from the default design in one number, so designs with different counts are unequal and
// easy to recognise after a load.
prompt::PromptDesign designWithFolders(int folders) {
    auto design = prompt::PromptDesign::defaultDesign();
    design.folders = folders;
    return design;
}

// Runs the real command line tool as a separate process, without a shell, so its changes reach the
// model only through files. The deadline keeps a hanging tool from blocking the test run.
platform::SubprocessResult runTool(std::vector<std::string> args) {
    platform::SubprocessOptions options;
    options.argv = {std::string(QUILLFEN_BIN_DIR) + "/quillfen"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.deadline = std::chrono::seconds(60);
    return platform::Subprocess::run(options);
}

} // namespace

TEST_F(TerminalLookTest, NothingStoredGivesTheStartingValues) {
    for (auto mode : {ColorScheme::Appearance::dark, ColorScheme::Appearance::light}) {
        // Set before make, because with nothing stored the appearance decides the starting scheme:
        // one-dark or one-light.
        appearance = mode;
        auto look = make();
        EXPECT_EQ(look->design(), prompt::PromptDesign::defaultDesign());
        EXPECT_EQ(look->title(), shell::TabTitleDesign::standard());
        const std::string preset = mode == ColorScheme::Appearance::dark ? "one-dark" : "one-light";
        EXPECT_EQ(look->colors(), colors::ColorStore(home.paths()).load(preset)) << preset;
        EXPECT_FALSE(look->promptInUse());
        EXPECT_EQ(look->otherTheme(), std::nullopt);
        EXPECT_EQ(look->themeInUse(), std::nullopt);
        EXPECT_FALSE(look->colorsInUse());
        EXPECT_FALSE(look->syntaxColors());
        EXPECT_FALSE(look->listColors());
        EXPECT_TRUE(look->chosenNative().empty());
        EXPECT_FALSE(look->promptSavePending() || look->colorSavePending() || look->titleSavePending());
        ASSERT_EQ(look->themes().size(), 5u);
        EXPECT_EQ(look->themes()[0].first, "classic");
        EXPECT_EQ(look->presets().size(), 13u);
    }
    // Loading and reading must schedule no save and write no file; otherwise just opening the
    // settings would create a design for the user.
    EXPECT_EQ(postedCount(), 0u);
    EXPECT_FALSE(fs::exists(cfg() / "prompt-design.json"));
}

TEST_F(TerminalLookTest, UserThemesAreNotOfferedAndTheSelectionIsShown) {
    // The file name is the theme's id and "name" is what is shown. This one takes the id of the
    // built-in theme pure, so 4 of the 5 built-in themes are left to offer.
    qtest::writeFile(cfg() / "themes/pure.json", R"({"format":1,"name":"Mine","prompt":[["> "]]})");
    struct Case {
        std::string theme;
        bool promptInUse;
        std::optional<std::string> otherTheme;
        std::optional<std::string> themeInUse;
    };
    // No file is ever written at this path, so there is no theme name to read and the file's own
    // name is shown instead.
    const std::string gone = (home.root() / "gone.json").string();
    for (const auto& c : std::vector<Case>{{"custom", true, std::nullopt, std::nullopt},
                                           {"lean", false, "Lean", "lean"},
                                           // The user's file shadows the built-in theme of that name,
                                           // which is then not offered.
                                           {"pure", false, "Mine", std::nullopt},
                                           {gone, false, "gone.json", std::nullopt}}) {
        qtest::writeFile(cfg() / "theme.json",
                         R"({"theme":")" + c.theme + R"(","glyphs":"auto","transient":false,"instant":false})");
        // A new model for each case, since a changed selection file is not noticed by a model that
        // is already loaded.
        auto look = make();
        EXPECT_EQ(look->promptInUse(), c.promptInUse) << c.theme;
        EXPECT_EQ(look->otherTheme(), c.otherTheme) << c.theme;
        EXPECT_EQ(look->themeInUse(), c.themeInUse) << c.theme;
        ASSERT_EQ(look->themes().size(), 4u);
        EXPECT_EQ(look->themes()[3].first, "right");
    }
}

TEST_F(TerminalLookTest, TwoEditsWithinTheDelaySaveOnceWithTheSecond) {
    auto look = make();
    // With the custom prompt in use, a save of the design has to tell the shells. This switch is
    // the first call, and the save below must add exactly one.
    look->useCustomPrompt(true);
    ASSERT_TRUE(look->promptInUse());
    ASSERT_EQ(shellsTold, 1);

    std::vector<TerminalLook::Field> signals;
    look->changed.connect([&](TerminalLook::Field field) { signals.push_back(field); });
    look->setDesign(look->design()); // no change: no signal, no save
    EXPECT_TRUE(signals.empty());
    EXPECT_FALSE(look->promptSavePending());

    look->setDesign(designWithFolders(1));
    look->editDesign([](prompt::PromptDesign& design) { design.folders = 2; });
    EXPECT_EQ(signals, (std::vector{TerminalLook::Field::design, TerminalLook::Field::design}));
    // Half the delay is too short for either wait to end, so the reload below meets a pending edit
    // while the disk still holds the old design.
    clock->advance(TerminalLook::saveDelay / 2);
    // A reload while the save waits keeps the edit.
    look->reload();
    EXPECT_EQ(look->design(), designWithFolders(2));
    EXPECT_EQ(postedCount(), 0u);

    // Both edits started a wait, so two tasks arrive, but only one of them saves: shellsTold goes
    // from 1 to 2, not to 3.
    settle(2);
    EXPECT_FALSE(look->promptSavePending());
    EXPECT_EQ(shellsTold, 2);
    EXPECT_EQ(prompt::ThemeStore(home.paths()).loadDesign(), designWithFolders(2));
    EXPECT_EQ(look->promptError(), std::nullopt);
}

TEST_F(TerminalLookTest, ASaveOfThePromptNotInUseTellsNoShell) {
    auto look = make();
    look->setDesign(designWithFolders(1));
    settle(1);
    EXPECT_EQ(prompt::ThemeStore(home.paths()).loadDesign(), designWithFolders(1));
    // The theme file generated from the design is written even when another prompt, or none, is in
    // use.
    EXPECT_TRUE(fs::exists(cfg() / "themes/custom.json"));
    EXPECT_EQ(shellsTold, 0);
}

TEST_F(TerminalLookTest, ChangesOfTheToolArePickedUpByReload) {
    auto look = make();
    ASSERT_EQ(runTool({"theme", "set", "lean"}).exitCode, 0);
    ASSERT_EQ(runTool({"colors", "set", "nord", "--lists"}).exitCode, 0);
    // A partial file is enough: only isOn is given, and the model must still load the title.
    qtest::writeFile(cfg() / "tab-title.json", R"({"isOn": true})");
    // The tool has already written its selection, but the model keeps its old values until reload
    // is called.
    EXPECT_EQ(look->themeInUse(), std::nullopt);

    std::vector<TerminalLook::Field> signals;
    look->changed.connect([&](TerminalLook::Field field) { signals.push_back(field); });
    look->reload();
    EXPECT_EQ(look->themeInUse(), "lean");
    EXPECT_EQ(look->otherTheme(), "Lean");
    EXPECT_TRUE(look->colorsInUse());
    EXPECT_TRUE(look->listColors());
    EXPECT_EQ(look->colors().name, "Nord");
    EXPECT_TRUE(look->title().isOn);
    // Contains, because the same reload also changes colours and title and may signal those fields
    // too.
    EXPECT_THAT(signals, ::testing::Contains(TerminalLook::Field::themeInUse));
    // Loading never starts a save.
    EXPECT_FALSE(look->colorSavePending() || look->titleSavePending() || look->promptSavePending());

    // The selection file removed outside: colours read off, the other flags stay.
    fs::remove(cfg() / "colors.json");
    look->reload();
    EXPECT_FALSE(look->colorsInUse());
    EXPECT_TRUE(look->listColors());
}

TEST_F(TerminalLookTest, TurningColorsOnAndOffWithTheChosenTerminals) {
    // Only the terminal given a config here counts, whichever this machine has installed.
    home.setEnv("PATH", home.tmp().string());
    home.setEnv("XDG_DATA_DIRS", home.tmp().string());
    qtest::writeFile(home.config() / "kitty/kitty.conf", "font_size 12\n");
    auto look = make();
    ASSERT_EQ(look->nativeTerminals().size(), 1u);
    EXPECT_EQ(look->nativeTerminals()[0],
              (TerminalLook::NativeChoice{NativeTerminal::kitty, "~/.config/kitty/kitty.conf"}));

    // No settle is needed here: the switches write before they return. With colours on and no
    // preset chosen, the scheme in use is the edited one, stored as "custom".
    look->setColorsInUse(true);
    EXPECT_EQ(look->colorError(), std::nullopt);
    EXPECT_TRUE(look->colorsInUse());
    ASSERT_TRUE(colorSelection());
    EXPECT_EQ(colorSelection()->scheme, "custom");
    EXPECT_TRUE(fs::exists(cfg() / "colors/custom.json"));
    EXPECT_TRUE(fs::exists(cfg() / "shell/colors.zsh"));
    EXPECT_EQ(shellsTold, 1);
    // No terminal has been chosen yet, so only the shells are told.
    EXPECT_TRUE(reloaded.empty());

    look->setNativeColors(NativeTerminal::kitty, true);
    EXPECT_EQ(look->chosenNative(), std::vector{NativeTerminal::kitty});
    EXPECT_THAT(qtest::readFile(home.config() / "kitty/kitty.conf"), HasSubstr("quillfen"));
    // A terminal is reloaded after its config has been changed, once for each commit that concerns
    // it.
    EXPECT_EQ(reloaded, std::vector{NativeTerminal::kitty});

    // Not chosen, turned off: nothing changes, the commit runs anyway.
    look->setNativeColors(NativeTerminal::wezterm, false);
    EXPECT_EQ(look->chosenNative(), std::vector{NativeTerminal::kitty});
    // Three commits so far: colours on, kitty on, wezterm off. The last one also reloads kitty,
    // because kitty is still chosen.
    EXPECT_EQ(shellsTold, 3);

    look->setNativeColors(NativeTerminal::kitty, false);
    EXPECT_TRUE(look->chosenNative().empty());
    // Turning a terminal off must give back the user's file exactly, with nothing of ours left in
    // it.
    EXPECT_EQ(qtest::readFile(home.config() / "kitty/kitty.conf"), "font_size 12\n");
    // Still reloaded: it was in the old selection.
    EXPECT_EQ(reloaded, (std::vector{NativeTerminal::kitty, NativeTerminal::kitty, NativeTerminal::kitty}));

    look->setColorsInUse(false);
    EXPECT_FALSE(look->colorsInUse());
    EXPECT_FALSE(colorSelection());
    EXPECT_FALSE(fs::exists(cfg() / "shell/colors.zsh"));
    EXPECT_EQ(shellsTold, 5);
}

TEST_F(TerminalLookTest, AColourChangeWhileOffOnlySavesTheCustomScheme) {
    auto look = make();
    // The colours are off, so the flag has no selection file to go into. The custom scheme is
    // written all the same, but no shell is told because none uses it.
    look->setSyntaxColors(true);
    EXPECT_TRUE(look->syntaxColors()); // the asked value stays without a selection
    EXPECT_FALSE(look->colorsInUse());
    EXPECT_TRUE(fs::exists(cfg() / "colors/custom.json"));
    EXPECT_FALSE(colorSelection());
    EXPECT_EQ(shellsTold, 0);
    EXPECT_TRUE(reloaded.empty());

    // A preset becomes the edited scheme and is saved after the delay; an unknown id does nothing.
    look->usePreset("no-such-scheme");
    EXPECT_FALSE(look->colorSavePending());
    look->usePreset("nord");
    EXPECT_EQ(look->colors(), colors::ColorStore(home.paths()).load("nord"));
    // One task only: the unknown preset above scheduled nothing, and setSyntaxColors wrote at
    // once.
    settle(1);
    EXPECT_EQ(colors::ColorStore(home.paths()).load("custom").background, look->colors().background);
}

TEST_F(TerminalLookTest, FailuresGoToTheirAreaText) {
    auto look = make();
    look->usePrompt("nope");
    EXPECT_EQ(look->promptError(), "Could not use that prompt: no theme named nope (see `quillfen theme list`)");
    // A success clears the earlier error, and it gives the failures below a theme in use that they
    // must not disturb.
    look->usePrompt("lean");
    EXPECT_EQ(look->promptError(), std::nullopt);
    EXPECT_EQ(look->themeInUse(), "lean");

    // Folders where files belong make every store write fail.
    fs::create_directories(cfg() / "themes/custom.json");
    fs::create_directories(cfg() / "colors/custom.json");
    fs::create_directories(cfg() / "tab-title.json");
    // Taken after the successful usePrompt, so that any later rise comes from the calls that are
    // meant to fail.
    const int told = shellsTold;

    look->useCustomPrompt(true);
    EXPECT_THAT(look->promptError().value_or(""), StartsWith("Could not use the prompt: "));
    EXPECT_EQ(look->themeInUse(), "lean");
    // Turning off fails as well, although lean is in use and stays so, because this call writes
    // the design too. The text names the action that was asked for, not the file that failed.
    look->useCustomPrompt(false);
    EXPECT_THAT(look->promptError().value_or(""), StartsWith("Could not turn off the prompt: "));
    look->setDesign(designWithFolders(1));
    settle(1);
    EXPECT_THAT(look->promptError().value_or(""), StartsWith("Could not save the prompt: "));

    look->setColorsInUse(true);
    EXPECT_THAT(look->colorError().value_or(""), StartsWith("Could not use the colors: "));
    // A failed switch must not show as on: the flag follows what was stored, not what was asked.
    EXPECT_FALSE(look->colorsInUse());
    look->setListColors(true);
    EXPECT_THAT(look->colorError().value_or(""), StartsWith("Could not change the colors of file lists: "));
    look->setSyntaxColors(true);
    EXPECT_THAT(look->colorError().value_or(""), StartsWith("Could not change the command line's colors: "));
    look->setNativeColors(NativeTerminal::alacritty, true);
    EXPECT_THAT(look->colorError().value_or(""), StartsWith("Could not update alacritty's settings file: "));

    // Title edits wait like design edits, so the error appears only after settle has run the save.
    look->editTitle([](shell::TabTitleDesign& title) { title.isOn = true; });
    settle(1);
    EXPECT_THAT(look->titleError().value_or(""), StartsWith("Could not save the tab title: "));
    EXPECT_EQ(shellsTold, told); // a failed save tells no shell
    EXPECT_TRUE(look->title().isOn); // the edit is kept

    // The next success clears the area's text.
    fs::remove(cfg() / "tab-title.json");
    look->editTitle([](shell::TabTitleDesign& title) { title.separator = " | "; });
    // The failed task was already used up, so this edit alone accounts for the one task. Its save
    // succeeds and tells the shells once.
    settle(1);
    EXPECT_EQ(look->titleError(), std::nullopt);
    EXPECT_EQ(shellsTold, told + 1);
}

TEST_F(TerminalLookTest, UsingAThemeSavesAPendingEditFirst) {
    auto look = make();
    look->setDesign(designWithFolders(1));
    look->usePrompt("pure");
    EXPECT_FALSE(look->promptSavePending());
    EXPECT_EQ(prompt::ThemeStore(home.paths()).loadDesign(), designWithFolders(1));
    EXPECT_EQ(look->themeInUse(), "pure");
    // One call, for the switch to pure. Saving the pending edit adds none, as the custom prompt
    // was not in use at that moment.
    EXPECT_EQ(shellsTold, 1);
    // The waiting task finds its save taken over and does nothing.
    fs::remove(cfg() / "prompt-design.json");
    settle(1);
    EXPECT_FALSE(fs::exists(cfg() / "prompt-design.json"));
    EXPECT_EQ(shellsTold, 1);
}

TEST_F(TerminalLookTest, StoppingTheSettingsPromptTurnsTheThemeOffOnlyWhenItIsInUse) {
    auto look = make();
    look->usePrompt("lean");
    // The custom prompt is not in use, so lean is left alone, but the current design is still
    // written.
    look->useCustomPrompt(false);
    EXPECT_EQ(look->themeInUse(), "lean");
    EXPECT_TRUE(fs::exists(cfg() / "prompt-design.json"));

    look->useCustomPrompt(true);
    EXPECT_TRUE(look->promptInUse());
    look->useCustomPrompt(false);
    EXPECT_FALSE(look->promptInUse());
    // Turning the custom prompt off leaves no theme at all; it does not return to lean, which was
    // in use before.
    EXPECT_EQ(look->otherTheme(), std::nullopt);
    EXPECT_FALSE(fs::exists(cfg() / "theme.json"));

    // With no theme selected this must pass quietly instead of reporting a missing file.
    look->turnThemeOff();
    EXPECT_EQ(look->promptError(), std::nullopt);
}

TEST_F(TerminalLookTest, TheLookMenuOpensOnOneTargetAtATime) {
    auto look = make();
    const auto a = TerminalLook::Target::part("folder", TerminalLook::Anchor::prompt(1));
    // The same part as `a`, opened from another place. The anchor belongs to a target's identity,
    // so the two count as different menus.
    const auto aElsewhere = TerminalLook::Target::part("folder", TerminalLook::Anchor::list());
    const auto b = TerminalLook::Target::command(2);
    EXPECT_FALSE(a == aElsewhere);
    EXPECT_NE(a.hash(), aElsewhere.hash());
    // Equal targets must have equal hashes, which hashed containers depend on. The difference
    // checked above is only expected of these two values; unequal targets may share a hash in
    // general.
    EXPECT_EQ(a.hash(), TerminalLook::Target::part("folder", TerminalLook::Anchor::prompt(1)).hash());

    look->toggle(a);
    EXPECT_EQ(look->open(), a);
    look->toggle(a);
    EXPECT_EQ(look->open(), std::nullopt);
    look->toggle(a);
    // Toggling a second target replaces the open one, so there is no need to close the first.
    look->toggle(b);
    EXPECT_EQ(look->open(), b);
    // Closing a target that is not open does nothing. A late close from the old menu therefore
    // cannot shut the one that replaced it.
    look->close(a);
    EXPECT_EQ(look->open(), b);
    look->close(b);
    EXPECT_EQ(look->open(), std::nullopt);

    // Reset closes the menu; with the design at its start nothing is saved.
    look->toggle(b);
    look->resetDesign();
    EXPECT_EQ(look->open(), std::nullopt);
    EXPECT_FALSE(look->promptSavePending());
}

// The tool holds the same lock around its changes, so neither side loses the other's.
TEST_F(TerminalLookTest, ColourAndThemeChangesWaitForTheStoresLock) {
    auto look = make();
    struct Case {
        const char* store;
        std::function<void()> change;
        std::function<bool()> written;
    };
    // Each case pairs a change with a check of the file it writes. `written` is also called while
    // the lock is held, so it reads the store directly and must not wait for that lock.
    const std::vector<Case> cases = {
        {"colors", [&] { look->setColorsInUse(true); }, [&] { return colorSelection().has_value(); }},
        {"theme", [&] { look->useCustomPrompt(true); },
         [&] { return prompt::ThemeStore(home.paths()).readSelection().has_value(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store);
        // Held in an optional so that it can be released in the middle of the loop body, before
        // the worker is joined.
        auto held = std::make_optional(settings::lockStore(home.paths(), c.store));
        std::atomic<bool> done{false};
        // The change has to run on its own thread: it blocks until the lock is free, and this
        // thread is the one that frees it.
        std::thread worker([&] {
            c.change();
            done = true;
        });
        // Real time, as the manual clock has no part in waiting for a lock. A slow machine cannot
        // make the next checks fail, because the change cannot finish while the lock is held.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // EXPECT, not ASSERT: leaving here early would destroy a thread that has not been joined,
        // which ends the whole program.
        EXPECT_FALSE(done);
        EXPECT_FALSE(c.written());
        held.reset();
        // Joined before the final check, so the write is complete, and before the locals captured
        // by the worker go away.
        worker.join();
        EXPECT_TRUE(c.written());
    }
}

TEST_F(TerminalLookTest, PendingSavesDieWithTheModel) {
    auto look = make();
    look->setDesign(designWithFolders(1));
    // Destroying the model drops the unsaved edit; it does not write it on the way out. Code that
    // must keep an edit has to let the save run first.
    look.reset();
    // The queue let the waiting task go without handing it over.
    clock->advance(TerminalLook::saveDelay);
    EXPECT_EQ(postedCount(), 0u);
    EXPECT_FALSE(fs::exists(cfg() / "prompt-design.json"));
}
