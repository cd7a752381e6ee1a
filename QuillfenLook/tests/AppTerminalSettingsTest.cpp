/*
 * Checks the app.* and terminals.* settings entries and the shell integration behind them, using
 * files in a temporary home. The fixture looks an entry up by key and runs its action with a newly
 * built context, so what one call leaves for the next lies in that home's files. Entries that only
 * the running app can answer are tested over a D-Bus session with a second process in the app's
 * role. The last tests skip the entries and call ShellIntegration directly.
 */
#include "QuillfenLook/AppTerminalSettings.hpp"
#include "QuillfenLook/ShellIntegration.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenSettings/SettingsChannel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PeerProcess.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/ShortName.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/Desktop/LoginItem.hpp"
#include "testing/DbusSession.hpp"
#include "testing/ManualClock.hpp"
#include "testing/TempHome.hpp"
#include "quillfen_input/InputMethodInstall.hpp"

using namespace quillfen;
using settings::AppRequest;
using settings::Setting;
using settings::SettingsContext;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
namespace entries = look::AppTerminalSettings;

namespace {

// Keeps just the temporary home and the clock between calls; a value set by one call is read back
// through a new context and a new entry.
class AppTerminalSettingsTest : public ::testing::Test {
protected:
    fs::path cfg() const { return home.config() / "quillfen"; }

    SettingsContext context() const {
        SettingsContext result{platform::Defaults(std::string(settings::DefaultsKey::appID), cfg() / "defaults"),
                               home.paths(), std::nullopt, settings::Appearance::dark};
        // The clock is a member so that a test can swap it before calling set; the next context
        // picks up the new one.
        result.clock = clock;
        return result;
    }

    // Searches both groups and returns a copy. ADD_FAILURE does not leave the function, so an
    // unknown key marks the test as failed and the first entry is returned just to have a value.
    static Setting entry(const std::string& key) {
        auto all = entries::appSettings();
        for (auto& s : entries::terminalSettings()) {
            all.push_back(std::move(s));
        }
        for (auto& s : all) {
            if (s.info.key == key) {
                return s;
            }
        }
        ADD_FAILURE() << "no entry " << key;
        return all.front();
    }

    // For entries whose storage is an action; those answered by the app go through storage.app()
    // instead. The temporary entry lives until the end of the full expression, so the action
    // pointer stays valid during the call.
    std::string get(const std::string& key) const { return entry(key).storage.action()->get(context()); }
    settings::ActionResult set(const std::string& key, const std::string& text) const {
        return entry(key).storage.action()->set(context(), text);
    }

    std::string zshrc() const { return qtest::readFile(home.home() / ".zshrc"); }

    qtest::TempHome home;
    // Real time is enough for most checks; a test that compares backup stamps puts a ManualClock
    // here.
    std::shared_ptr<const platform::Clock> clock = std::make_shared<platform::SteadyClock>();
};

// The date the integration's own tests install at; only backups carry it.
shell::Date installDate() { return qtest::ManualClock().date(); }

} // namespace

// Pins the order of the keys in both groups, as well as the details of two entries that differ
// from the rest.
TEST_F(AppTerminalSettingsTest, TheGroupsInTheirOrder) {
    std::vector<std::string> keys;
    for (const auto& s : entries::appSettings()) {
        keys.push_back(s.info.key);
    }
    for (const auto& s : entries::terminalSettings()) {
        keys.push_back(s.info.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"app.appearance", "app.colors", "app.accent", "app.glow-lead",
                                              "app.glow-trail", "app.open-at-login", "app.accessibility",
                                              "terminals.integration", "terminals.short-name",
                                              "terminals.zed-input"}));
    const auto colors = entry("app.colors").info;
    EXPECT_EQ(colors.valueSyntax, "rose|ocean|violet|mint|amber|graphite|custom");
    // The values follow valueSyntax: ocean is second in both, and custom comes last with a summary
    // naming the three entries that hold its colors.
    EXPECT_EQ(colors.values[1], (settings::SettingValueInfo{"ocean", "The Ocean colors"}));
    EXPECT_EQ(colors.values.back().summary, "app.accent, app.glow-lead and app.glow-trail");
    const auto accessibility = entry("app.accessibility").info;
    EXPECT_TRUE(accessibility.readOnly);
    // A read-only entry has no default to go back to.
    EXPECT_EQ(accessibility.defaultValue, std::nullopt);

    settings::CatalogSources sources;
    entries::addTo(sources);
    // Seven app entries and three terminal entries, with nothing else passed to the catalog.
    EXPECT_EQ(settings::SettingsCatalog::all({}, {}, sources).size(), 10u);
}

TEST_F(AppTerminalSettingsTest, NothingStoredReadsTheDefaults) {
    // Leaves out app.open-at-login and app.accessibility, which need the running app for an
    // answer.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"app.appearance", "system"}, {"app.colors", "rose"},         {"app.accent", "#c93452"},
        {"app.glow-lead", "#dc3e6f"}, {"app.glow-trail", "#878ff4"},  {"terminals.integration", "on"},
        {"terminals.short-name", "qf"}, {"terminals.zed-input", "off"}};
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(get(key), value) << key;
        // Compares the declared default with the same text as the value read, so the two cannot
        // drift apart unnoticed.
        EXPECT_EQ(entry(key).info.defaultValue, value) << key;
    }
}

TEST_F(AppTerminalSettingsTest, AppLookValuesGoThroughTheDefaultsDomain) {
    // Input may differ in case; the stored value is lower case, as the next line shows. Empty
    // lines mean there is nothing to tell the user.
    EXPECT_TRUE(set("app.appearance", "Dark").lines.empty());
    EXPECT_EQ(context().defaults.string("appAppearance"), "dark");
    EXPECT_THROW(set("app.appearance", "dusk"), settings::ValueError);

    set("app.colors", "ocean");
    // Changing a single color while a named set is active moves app.colors to custom, starting
    // from that set's colors. The result must name the key that changed along with it.
    auto result = set("app.glow-lead", "#A0B0C0");
    EXPECT_EQ(result.lines, std::vector<std::string>{"app.colors: ocean \u2192 custom (starting from Ocean's colors)"});
    EXPECT_EQ(result.alsoChanged, std::vector<std::string>{"app.colors"});
    EXPECT_EQ(get("app.colors"), "custom");
    EXPECT_EQ(get("app.glow-lead"), "#a0b0c0");
    // app.colors is already custom at this point, so the switch is neither repeated nor reported.
    auto again = set("app.glow-lead", "#010203");
    EXPECT_TRUE(again.lines.empty());
    EXPECT_TRUE(again.alsoChanged.empty());

    // Each value breaks the form in one way: eight digits, no leading #, and the three-digit short
    // form.
    for (const char* bad : {"#a0b0c0ff", "a0b0c0", "#abc"}) {
        try {
            set("app.accent", bad);
            ADD_FAILURE() << bad;
        } catch (const settings::ValueError& error) {
            EXPECT_EQ(error.expected(), "a color like #1a2b3c") << bad;
        }
    }
}

TEST_F(AppTerminalSettingsTest, IntegrationOffAndOnAgainByteForByte) {
    // The text has no final newline, so the comparison after the removal also catches a newline
    // that the install added and left behind.
    const std::string original = "# mine\nexport EDITOR=vi";
    qtest::writeFile(home.home() / ".zshrc", original);

    auto first = set("terminals.integration", "on");
    // An ASSERT, because the next lines index into the list and must not run on an empty one.
    ASSERT_EQ(first.lines.size(), 1u);
    EXPECT_THAT(first.lines[0], StartsWith("sourced from the end of ~/.zshrc (backup: ~/.zshrc.quillfen-backup-"));
    EXPECT_THAT(first.lines[0], HasSubstr("): open a new terminal tab to load it"));
    // Both the start-up file and the script are kept for the end of the test, where installing
    // again has to produce the same bytes.
    const std::string installed = zshrc();
    const std::string script = qtest::readFile(cfg() / "shell/quillfen.zsh");
    EXPECT_EQ(set("terminals.integration", "on").lines, std::vector<std::string>{"already installed in ~/.zshrc"});

    auto off = set("terminals.integration", "off");
    EXPECT_EQ(off.lines,
              std::vector<std::string>{"removed from ~/.zshrc (backed up first); open tabs keep it until they close"});
    EXPECT_EQ(get("terminals.integration"), "off");
    EXPECT_EQ(zshrc(), original);
    EXPECT_FALSE(fs::exists(cfg() / "shell/quillfen.zsh"));
    // Turning it off twice is no error; the second call only says that there was nothing to
    // remove.
    EXPECT_EQ(set("terminals.integration", "off").lines, std::vector<std::string>{"it was not installed"});

    set("terminals.integration", "yes");
    // "yes" is taken as on and reads back in the standard form.
    EXPECT_EQ(get("terminals.integration"), "on");
    EXPECT_EQ(zshrc(), installed);
    EXPECT_EQ(qtest::readFile(cfg() / "shell/quillfen.zsh"), script);
    EXPECT_THROW(set("terminals.integration", "maybe"), settings::ValueError);
}

// Both the install and the removal stamp their backup of .zshrc with the context's date,
// not the machine's.
TEST_F(AppTerminalSettingsTest, IntegrationBackupsCarryTheContextsDate) {
    auto manual = std::make_shared<qtest::ManualClock>();
    // Moves the clock 40 days and 7 minutes on from its start, so a stamp taken from the start
    // date or from the machine would not match.
    manual->advance(std::chrono::hours(24 * 40) + std::chrono::minutes(7));
    clock = manual;
    qtest::writeFile(home.home() / ".zshrc", "# mine\n");
    const std::string onStamp = shell::UserFile::backupStamp(manual->date());
    EXPECT_EQ(set("terminals.integration", "on").lines,
              std::vector<std::string>{"sourced from the end of ~/.zshrc (backup: ~/.zshrc.quillfen-backup-" + onStamp +
                                       "): open a new terminal tab to load it"});
    // The backup made on install holds the file as it was before the block went in.
    EXPECT_EQ(qtest::readFile(home.home() / (".zshrc.quillfen-backup-" + onStamp)), "# mine\n");
    const std::string installed = zshrc();

    manual->advance(std::chrono::hours(3));
    const std::string offStamp = shell::UserFile::backupStamp(manual->date());
    // With equal stamps both backups would have the same name, and the last check could not tell
    // which one it reads.
    ASSERT_NE(offStamp, onStamp);
    set("terminals.integration", "off");
    // The backup made on removal holds the file with the block still in it.
    EXPECT_EQ(qtest::readFile(home.home() / (".zshrc.quillfen-backup-" + offStamp)), installed);
}

TEST_F(AppTerminalSettingsTest, AFailingInstallerKeepsTheChoiceAndNamesTheFile) {
    // The shell folder cannot be made where a file stands.
    qtest::writeFile(cfg() / "shell", "not a folder");
    try {
        set("terminals.integration", "on");
        ADD_FAILURE() << "installed";
    } catch (const settings::SettingsError& error) {
        // The error names the start-up file the user knows, although the obstacle is in the config
        // folder.
        EXPECT_THAT(error.message(), StartsWith("could not update ~/.zshrc: "));
    }
    // Reads the stored value directly. Through the entry this would prove nothing, because an
    // unset integration also reads as on.
    EXPECT_EQ(context().defaults.boolean("shellIntegrationEnabled"), true);
}

TEST_F(AppTerminalSettingsTest, ShortNames) {
    EXPECT_TRUE(set("terminals.short-name", "none").lines.empty());
    EXPECT_EQ(context().defaults.string("shortName"), "");
    // Choosing no short name is a choice of its own and must not fall back to the default qf.
    EXPECT_EQ(get("terminals.short-name"), "none");

    // Without the quillfen link the name is stored and nothing is linked.
    EXPECT_TRUE(set("terminals.short-name", "qq").lines.empty());
    EXPECT_EQ(get("terminals.short-name"), "qq");
    EXPECT_FALSE(fs::exists(cfg() / "shell/bin/qq"));

    try {
        set("terminals.short-name", "a/b");
        ADD_FAILURE();
    } catch (const settings::SettingsError& error) {
        // The entry passes on the validator's text unchanged. validate has to return a message for
        // a name with a slash, or the dereference has nothing to read.
        EXPECT_EQ(error.message(), *shell::ShortName::validate("a/b"));
    }
    // An alias of the user's zsh already has the name.
    qtest::writeFile(home.home() / ".zshrc", "alias qz='ls'\n");
    try {
        set("terminals.short-name", "qz");
        ADD_FAILURE();
    } catch (const settings::SettingsError& error) {
        // The check finds the alias in the .zshrc of the temporary home and tells the user what
        // holds the name.
        EXPECT_THAT(error.message(), StartsWith("qz is taken (qz is an alias for ls"));
        EXPECT_THAT(error.message(), ::testing::EndsWith("); pick another name"));
    }
    // Neither refused name was stored, so the last accepted one is still in place.
    EXPECT_EQ(get("terminals.short-name"), "qq");
}

// Renaming touches links only if the user has them and the tool's path is known; otherwise just
// the stored name changes. Both cases are run here on the same links.
TEST_F(AppTerminalSettingsTest, ShortNameRelinksWhenTheUserHasTheLinks) {
    const auto installer = shell::ShellInstaller::zsh(home.paths());
    const fs::path tool = home.root() / "quillfen";
    // An empty file will do, as the tool is only a link target and is not run.
    qtest::writeFile(tool, "");
    installer.linkCommands(tool, "qf");
    // No tool given: stored, not linked.
    EXPECT_FALSE(look::ShellIntegration::linkShortName("qa", context().defaults, installer, std::nullopt));
    EXPECT_EQ(settings::AppDefaults(context().defaults).shortName(), "qa");

    auto withTool = context();
    withTool.cli = tool;
    auto result = entry("terminals.short-name").storage.action()->set(withTool, "qb");
    EXPECT_EQ(result.lines, std::vector<std::string>{"new terminal tabs run quillfen as qb"});
    EXPECT_EQ(fs::read_symlink(installer.binFolder() / "qb"), tool);
    // The stored name was qa by then, yet the link on disk was still qf. Its removal shows that
    // the old link is not looked up by the last stored name. symlink_status would also see a link
    // with a missing target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(installer.binFolder() / "qf")));
}

TEST_F(AppTerminalSettingsTest, ZedInput) {
    // Turning it on only stores the choice and says that the app will act on it.
    EXPECT_EQ(set("terminals.zed-input", "on").lines,
              std::vector<std::string>{"Quillfen turns its input method on (when it opens, if it is not running)"});
    EXPECT_EQ(get("terminals.zed-input"), "on");
    // With no registration on disk there is nothing to remove and so nothing to say.
    EXPECT_TRUE(set("terminals.zed-input", "off").lines.empty());
    EXPECT_EQ(get("terminals.zed-input"), "off");

    const fs::path folder = entries::inputMethodFolder(home.paths());
    const fs::path ours = folder / "dev.quillfen.inputmethod.Quillfen.xml";
    // Uses the text the installer itself generates, which is how the file is recognised as
    // Quillfen's own.
    qtest::writeFile(ours, input::InputMethodInstall::componentText(input::InputMethodIdentity::normal(), "/nowhere"));
    // Someone else's file of the same name is not ours to take.
    const fs::path staging = folder / "dev.quillfen.inputmethod.QuillfenStaging.xml";
    qtest::writeFile(staging, "<component><name>dev.quillfen.inputmethod.QuillfenStaging</name></component>\n");
    // The setting was already off, but the action still looks for a registration, and it reports
    // because it removed one.
    EXPECT_EQ(set("terminals.zed-input", "off").lines,
              std::vector<std::string>{
                  "input method turned off, its registration removed from ~/.local/share/ibus/component"});
    EXPECT_FALSE(fs::exists(fs::symlink_status(ours)));
    // A matching file name and component name are not enough to have the file deleted.
    EXPECT_TRUE(fs::exists(staging));
}

// Follows the order a user would see: first no app is running, then one starts, answers, changes
// the login item and stops.
TEST_F(AppTerminalSettingsTest, TheAppAnswersItsEntriesOverTheChannel) {
    // Has to exist before the channel is built, as connectSession needs a bus to connect to.
    qtest::DbusSession bus;
    settings::SettingsChannel channel(platform::NotificationCenter::connectSession(), home.paths());
    // Kept in named variables because login and accessibility below point into them; pointers into
    // temporaries would dangle.
    const Setting loginEntry = entry("app.open-at-login");
    const Setting accessibilityEntry = entry("app.accessibility");
    const auto* login = loginEntry.storage.app();
    const auto* accessibility = accessibilityEntry.storage.app();
    ASSERT_TRUE(login && accessibility);
    // An empty set function is how a read-only entry shows that it takes no changes.
    EXPECT_FALSE(accessibility->set);
    try {
        // The text is checked while the request is being built, so a bad value is refused before
        // anything goes over the channel.
        login->set("maybe");
        ADD_FAILURE();
    } catch (const settings::ValueError& error) {
        EXPECT_EQ(error.expected(), "on or off");
    }

    try {
        // No peer has been started yet, so the request must end in an error of kind appNotRunning.
        channel.ask(login->get, std::chrono::seconds(3));
        ADD_FAILURE() << "answered without an app";
    } catch (const settings::SettingsChannelError& error) {
        EXPECT_EQ(error.kind(), settings::SettingsChannelError::Kind::appNotRunning);
        EXPECT_THAT(error.description(), StartsWith("Quillfen is not running"));
    }

    settings::testing::PeerProcess app({"app"});
    // Waits until the peer says it is ready; asking sooner could give the same error as above.
    ASSERT_EQ(app.readLine(), "ready");
    const platform::LoginItem item(home.paths(), std::string(settings::DefaultsKey::appID));
    EXPECT_EQ(channel.ask(login->get, std::chrono::seconds(3)), "off");
    EXPECT_EQ(channel.ask(login->set("on"), std::chrono::seconds(3)), "on");
    // The entry starts the process that answered, here the peer program, with its path in quotes.
    EXPECT_THAT(qtest::readFile(home.config() / "autostart/dev.quillfen.Quillfen.desktop"),
                HasSubstr("\nExec=\"" + std::string(QUILLFEN_SETTINGS_PEER) + "\"\n"));
    EXPECT_EQ(channel.ask(login->get, std::chrono::seconds(3)), "on");
    EXPECT_EQ(channel.ask(login->set("off"), std::chrono::seconds(3)), "off");
    // Looked up from the test's own process, so it confirms that the peer really changed the files
    // in the shared home.
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(channel.ask(accessibility->get, std::chrono::seconds(3)), "not granted");
    // Zero means that the peer came to a normal end after serving the requests.
    EXPECT_EQ(app.stop(), 0);
}

// The integration is installed with every compiled file the script sources up to date.
TEST(ShellIntegration, InstallCompilesTheChosenLookFirst) {
    qtest::TempHome home;
    const fs::path cfg = home.config() / "quillfen";
    // One file for each choice that install compiles: the prompt theme, the colors and the tab
    // title.
    qtest::writeFile(cfg / "theme.json", R"({"theme":"lean","glyphs":"ascii","transient":false,"instant":false})");
    qtest::writeFile(cfg / "colors.json", R"({"scheme":"nord","native":[],"lists":true,"syntax":false})");
    qtest::writeFile(cfg / "tab-title.json", R"({"isOn":true})");
    const auto installer = shell::ShellInstaller::zsh(home.paths());
    auto result = look::ShellIntegration::install(installer, std::nullopt, "qf", settings::Appearance::dark,
                                                      home.paths(), installDate());
    EXPECT_EQ(result.kind, shell::ShellInstaller::InstallResult::Kind::installed);
    // Besides the main script, the compiled files it uses must be there by the time install
    // returns, or the first new tab would start without them.
    for (const char* name : {"prompt.zsh", "prompt.bash", "colors.zsh", "tab-title", "generation", "quillfen.zsh"}) {
        EXPECT_TRUE(fs::is_regular_file(cfg / "shell" / name)) << name;
    }
    EXPECT_TRUE(installer.isInstalled());
}

TEST(ShellIntegration, BrokenOrMissingChoicesStillInstall) {
    qtest::TempHome home;
    const fs::path cfg = home.config() / "quillfen";
    const auto installer = shell::ShellInstaller::zsh(home.paths());
    look::ShellIntegration::install(installer, std::nullopt, "qf", settings::Appearance::dark, home.paths(),
                                    installDate());
    // Without a stored choice no compiled file is written for it, yet the integration itself is
    // installed.
    for (const char* name : {"prompt.zsh", "colors.zsh", "tab-title"}) {
        EXPECT_FALSE(fs::exists(cfg / "shell" / name)) << name;
    }
    EXPECT_TRUE(installer.isInstalled());

    // A theme file that is gone leaves the prompt files as they were.
    qtest::writeFile(cfg / "shell/prompt.zsh", "# earlier\n");
    // The theme is given as a path to a file that does not exist, so it cannot be compiled.
    qtest::writeFile(cfg / "theme.json", R"({"theme":")" + (home.root() / "gone.json").string() +
                                             R"(","glyphs":"auto","transient":false,"instant":false})");
    auto result = look::ShellIntegration::install(installer, std::nullopt, "qf", settings::Appearance::dark,
                                                      home.paths(), installDate());
    // The block and script from the first install are still current, so the second one has nothing
    // to change, and the marker text in prompt.zsh survives.
    EXPECT_EQ(result.kind, shell::ShellInstaller::InstallResult::Kind::unchanged);
    EXPECT_EQ(qtest::readFile(cfg / "shell/prompt.zsh"), "# earlier\n");
}

TEST(ShellIntegration, AShortNameWithoutTheLinkIsOnlyStored) {
    qtest::TempHome home;
    const auto installer = shell::ShellInstaller::zsh(home.paths());
    platform::Defaults defaults(std::string(settings::DefaultsKey::appID), home.config() / "quillfen/defaults");
    // A tool path is given this time, but the home has no quillfen link, so the answer is false
    // and only the name is kept.
    EXPECT_FALSE(look::ShellIntegration::linkShortName("qz", defaults, installer, home.root() / "quillfen"));
    EXPECT_EQ(defaults.string("shortName"), "qz");
    // Even the folder for the links must not be created as a side effect.
    EXPECT_FALSE(fs::exists(installer.binFolder()));
}
