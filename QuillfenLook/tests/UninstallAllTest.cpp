/*
 * Runs the uninstall steps on a temporary home whose zsh and bash start-up files each hold an
 * installed block, then checks the backups those steps leave behind. One manual clock supplies the
 * time for both the installation and the uninstall, so the expected backup names can be worked out
 * exactly. The hooks and icon settings are replaced with stubs that report no running app, no
 * running terminal and no installed fonts.
 */
#include "QuillfenLook/UninstallAll.hpp"

#include <gtest/gtest.h>

#include "QuillfenIcons/TerminalIcons.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "testing/ManualClock.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen;
namespace qtest = quillfen::testing;
namespace fs = std::filesystem;

// The zsh and bash start-up files are backed up before their blocks come out, each
// backup stamped with the context's date, not the machine's.
TEST(UninstallAll, StartupFileBackupsCarryTheContextsDate) {
    qtest::TempHome home;
    const auto paths = home.paths();
    auto clock = std::make_shared<qtest::ManualClock>();
    const auto zsh = shell::ShellInstaller::zsh(paths);
    const auto bash = shell::ShellInstaller::bash(paths);
    qtest::writeFile(zsh.rcFile, "# mine\n");
    qtest::writeFile(bash.rcFile, "# mine too\n");
    zsh.install(std::nullopt, "", clock->date());
    bash.install(std::nullopt, "", clock->date());
    // Lines the user put inside the blocks go with them, so these backups are kept.
    for (const auto& rc : {zsh.rcFile, bash.rcFile}) {
        std::string text = qtest::readFile(rc);
        // If the end marker were missing, find would return npos and insert would throw, so a
        // failed install shows up here.
        text.insert(text.find("# <<< quillfen <<<"), "export MINE=1\n");
        qtest::writeFile(rc, text);
    }
    // Taken after the extra line goes in and before the uninstall, since the backups must match
    // this exact text.
    const std::string zshrc = qtest::readFile(zsh.rcFile);
    const std::string bashrc = qtest::readFile(bash.rcFile);
    // Moves both the day and the time of day, 1800 hours and 13 minutes on, so a stamp taken from
    // the installation's date would not match the name looked up below.
    clock->advance(std::chrono::hours(24 * 75) + std::chrono::minutes(13));

    settings::SettingsContext context{
        platform::Defaults(std::string(settings::DefaultsKey::appID), home.config() / "quillfen/defaults"), paths,
        std::nullopt, settings::Appearance::dark};
    // The test and the context share this clock. Nothing advances it after this point, so the
    // stamp computed at the end is for the same moment the steps saw.
    context.clock = clock;
    std::vector<std::string> lines;
    const look::SettingsHooks hooks{
        .appRunning = [] { return false; },
        .ask = {},
        .postChanged = {},
        .notifyShells = [] { return std::int64_t{0}; },
        .reloadNative = {},
        .removeUnusedIcons = {},
        .out = [&](const std::string& line) { lines.push_back(line); },
        .err = [&](const std::string& line) { lines.push_back(line); },
    };
    auto other = icons::OtherSettings::system(paths);
    // Both lookups are replaced before TerminalIcons is built from these settings.
    other.isRunning = [](const icons::IconTerminal&) { return false; };
    other.installedFonts = [] { return std::vector<std::string>{}; };
    const icons::TerminalIcons terminalIcons{other};

    const auto steps = look::UninstallAll::runSteps(context, hooks, terminalIcons, {});
    for (const char* name : {"zsh", "bash"}) {
        const auto step = std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.name == name; });
        // Must be an ASSERT: the next line dereferences step, which is not allowed for the end
        // iterator.
        ASSERT_NE(step, steps.end()) << name;
        EXPECT_TRUE(std::holds_alternative<look::UninstallAll::Step::Done>(step->outcome)) << step->line();
    }
    const std::string stamp = shell::UserFile::backupStamp(clock->date());
    EXPECT_EQ(qtest::readFile(zsh.rcFile.string() + ".quillfen-backup-" + stamp), zshrc);
    EXPECT_EQ(qtest::readFile(bash.rcFile.string() + ".quillfen-backup-" + stamp), bashrc);
    // The line outside the block survives, while the block and the export line inside it are gone.
    EXPECT_EQ(qtest::readFile(zsh.rcFile), "# mine\n");
}
