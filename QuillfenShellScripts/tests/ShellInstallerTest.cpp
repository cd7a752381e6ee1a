#include "QuillfenShellScripts/ShellInstaller.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "QuillfenShellScripts/tests/ShellTestSupport.hpp"
#include "platform/SystemError.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::shell {
namespace {

namespace fs = std::filesystem;
using Kind = ShellInstaller::InstallResult::Kind;
using InstantPrompt = ShellInstaller::InstantPrompt;
using test::backupsOf;
using test::modeOf;
using testing::readFile;
using testing::writeFile;

const std::string zshComment =
    "# Added by Quillfen. Remove: turn off \"Autocomplete in all terminals\" in Quillfen Settings, or `quillfen "
    "uninstall`. Keep it last.\n";
const std::string bashComment =
    "# Added by Quillfen (prompt themes and terminal colors). Remove: `quillfen uninstall bash`. Keep it last.\n";

std::string zshBlock(const std::string& q) {
    return "# >>> quillfen >>>\n" + zshComment + "[[ -r " + q + " ]] && source " + q + "\n# <<< quillfen <<<\n";
}
std::string bashBlock(const std::string& q) {
    return "# >>> quillfen >>>\n" + bashComment + "[ -n \"${BASH_VERSION-}\" ] && [ -r " + q + " ] && . " + q +
           "\n# <<< quillfen <<<\n";
}

struct Fixture {
    testing::TempHome home;
    platform::Environment env = test::environmentOf(home);
    fs::path shellFolder = home.config() / "quillfen/shell";
    fs::path tool = home.root() / "app/quillfen";
    ShellInstaller zsh = make(ShellScript::zsh);
    ShellInstaller bash = make(ShellScript::bash);
    Date date = std::chrono::system_clock::now();

    ShellInstaller make(ShellScript shell) {
        ShellInstaller installer = ShellInstaller::installer(shell, platform::UserPaths(env));
        installer.resources = test::fakeResources(home);
        return installer;
    }
    std::string quoted(const char* name) { return "'" + (shellFolder / name).string() + "'"; }
};

TEST(ShellInstaller, InstallsZshIntoAFreshHome) {
    Fixture f;
    auto result = f.zsh.install(f.tool, "qf", f.date);
    EXPECT_EQ(result, (ShellInstaller::InstallResult{Kind::installed, std::nullopt}));
    fs::path rc = f.home.home() / ".zshrc";
    EXPECT_EQ(readFile(rc), zshBlock(f.quoted("quillfen.zsh")));
    EXPECT_EQ(readFile(f.shellFolder / "quillfen.zsh"), "# zsh integration\n");
    EXPECT_EQ(fs::read_symlink(f.shellFolder / "bin/quillfen"), f.tool);
    EXPECT_EQ(fs::read_symlink(f.shellFolder / "bin/qf"), f.tool);
    EXPECT_TRUE(f.zsh.isInstalled());
    EXPECT_TRUE(backupsOf(rc).empty());
}

TEST(ShellInstaller, InstallsBashIntoRcAndLoginFile) {
    Fixture f;
    writeFile(f.home.home() / ".bashrc", "alias ll='ls -l'\n");
    writeFile(f.home.home() / ".bash_login", "source ~/.bashrc");
    ShellInstaller bash = f.make(ShellScript::bash);
    ASSERT_EQ(bash.loginFile, f.home.home() / ".bash_login");
    auto result = bash.install(std::nullopt, "", f.date);
    EXPECT_EQ(result.kind, Kind::installed);
    ASSERT_EQ(backupsOf(f.home.home() / ".bashrc").size(), 1u);
    EXPECT_EQ(result.backup, backupsOf(f.home.home() / ".bashrc")[0]);
    std::string block = bashBlock(f.quoted("quillfen.bash"));
    EXPECT_EQ(readFile(f.home.home() / ".bashrc"), "alias ll='ls -l'\n" + block);
    std::string login = readFile(f.home.home() / ".bash_login");
    EXPECT_EQ(login, "source ~/.bashrc\n" + block.substr(0, 18) + " (newline added)" + block.substr(18));
    EXPECT_FALSE(fs::exists(f.home.home() / ".bash_profile"));
    EXPECT_EQ(readFile(f.shellFolder / "quillfen.bash"), "# bash integration\n");
    // No link was asked for.
    EXPECT_FALSE(fs::exists(f.shellFolder / "bin"));
}

TEST(ShellInstaller, BashCreatesBashProfileAndReportsTheLoginFileWhenRcIsUnchanged) {
    Fixture f;
    ShellInstaller bash = f.make(ShellScript::bash);
    ASSERT_EQ(bash.loginFile, f.home.home() / ".bash_profile");
    bash.install(std::nullopt, "", f.date);
    EXPECT_EQ(readFile(f.home.home() / ".bash_profile"), bashBlock(f.quoted("quillfen.bash")));

    // Only the login file lacks the block now.
    writeFile(f.home.home() / ".bash_profile", "export X=1\n");
    auto result = bash.install(std::nullopt, "", f.date);
    ASSERT_EQ(backupsOf(f.home.home() / ".bash_profile").size(), 1u);
    EXPECT_EQ(result, (ShellInstaller::InstallResult{Kind::installed, backupsOf(f.home.home() / ".bash_profile")[0]}));
}

TEST(ShellInstaller, SecondInstallChangesNothingAndUninstallRestoresEveryByte) {
    for (ShellScript shell : allShellScripts) {
        Fixture f;
        ShellInstaller installer = f.make(shell);
        std::vector<std::pair<fs::path, std::string>> originals{
            {installer.rcFile, "export A=1\n# no final line feed"}};
        if (installer.loginFile) {
            originals.push_back({*installer.loginFile, "if [ -f ~/.bashrc ]; then . ~/.bashrc; fi\n"});
        }
        for (auto& [path, text] : originals) {
            writeFile(path, text);
        }
        EXPECT_EQ(installer.install(f.tool, "qf", f.date).kind, Kind::installed);
        std::vector<std::string> installed;
        for (auto& [path, text] : originals) {
            installed.push_back(readFile(path));
            EXPECT_EQ(backupsOf(path).size(), 1u);
        }

        EXPECT_EQ(installer.install(f.tool, "qf", f.date), ShellInstaller::InstallResult{}) << rawValue(shell);
        for (size_t i = 0; i < originals.size(); ++i) {
            EXPECT_EQ(readFile(originals[i].first), installed[i]);
            EXPECT_EQ(backupsOf(originals[i].first).size(), 1u);
        }

        EXPECT_TRUE(installer.uninstall(f.date));
        for (auto& [path, text] : originals) {
            EXPECT_EQ(readFile(path), text) << path;
            auto backups = backupsOf(path);
            ASSERT_EQ(backups.size(), 2u);
            EXPECT_EQ(readFile(backups[0]), text);
        }
        EXPECT_FALSE(fs::exists(installer.scriptFile));
        EXPECT_FALSE(fs::exists(f.shellFolder / "bin"));
        EXPECT_FALSE(installer.isInstalled());
        EXPECT_FALSE(installer.uninstall(f.date));
    }
}

TEST(ShellInstaller, KeepsAMovedBlockInPlace) {
    Fixture f;
    fs::path rc = f.home.home() / ".zshrc";
    writeFile(rc, "# >>> quillfen >>>\nold body\n# <<< quillfen <<<\nexport LATER=1\n");
    auto result = f.zsh.install(std::nullopt, "", f.date);
    EXPECT_EQ(result.kind, Kind::updated);
    EXPECT_EQ(readFile(rc), zshBlock(f.quoted("quillfen.zsh")) + "export LATER=1\n");
}

TEST(ShellInstaller, SymlinkedRcKeepsLinkAndTargetMode) {
    Fixture f;
    fs::path target = f.home.home() / "dotfiles/zshrc";
    writeFile(target, "setopt autocd\n");
    ::chmod(target.c_str(), 0604);
    fs::path rc = f.home.home() / ".zshrc";
    fs::create_symlink(target, rc);

    f.zsh.install(std::nullopt, "", f.date);
    EXPECT_TRUE(fs::is_symlink(rc));
    EXPECT_EQ(modeOf(target), 0604u);
    EXPECT_EQ(readFile(target), "setopt autocd\n" + zshBlock(f.quoted("quillfen.zsh")));

    f.zsh.uninstall(f.date);
    EXPECT_TRUE(fs::is_symlink(rc));
    EXPECT_EQ(modeOf(target), 0604u);
    EXPECT_EQ(readFile(target), "setopt autocd\n");
    EXPECT_EQ(backupsOf(rc).size(), 2u);
}

TEST(ShellInstaller, CrlfFileGetsAnAppendedBlockAndIsRestored) {
    Fixture f;
    fs::path rc = f.home.home() / ".zshrc";
    // Marker lines ending in CR LF are not the block.
    const std::string original = "a=1\r\n# >>> quillfen >>>\r\nstale\r\n# <<< quillfen <<<\r\n";
    writeFile(rc, original);
    EXPECT_EQ(f.zsh.install(std::nullopt, "", f.date).kind, Kind::installed);
    std::string block = zshBlock(f.quoted("quillfen.zsh"));
    EXPECT_EQ(readFile(rc), original + "\n" + block.substr(0, 18) + " (newline added)" + block.substr(18));
    f.zsh.uninstall(f.date);
    EXPECT_EQ(readFile(rc), original);
}

// Uninstall gives back exactly what was there before the install: the bytes of an
// existing file, however it ends, and no file where there was none.
TEST(ShellInstaller, UninstallGivesBackTheFileAsItWasBeforeTheInstall) {
    const struct {
        const char* name;
        std::optional<std::string> before;
    } cases[] = {
        {"no file", std::nullopt},
        {"an empty file", ""},
        {"a lone CR at the end", "export A=1\r"},
        {"only a CR", "\r"},
        {"CR LF at the end", "export A=1\r\n"},
    };
    for (const auto& c : cases) {
        Fixture f;
        const fs::path rc = f.home.home() / ".zshrc";
        if (c.before) {
            writeFile(rc, *c.before);
        }
        ASSERT_EQ(f.zsh.install(std::nullopt, "", f.date).kind, Kind::installed) << c.name;
        EXPECT_TRUE(f.zsh.isInstalled()) << c.name;
        ASSERT_TRUE(f.zsh.uninstall(f.date)) << c.name;
        EXPECT_EQ(fs::exists(rc), c.before.has_value()) << c.name;
        if (c.before) {
            EXPECT_EQ(readFile(rc), *c.before) << c.name;
        }
        EXPECT_FALSE(fs::exists(f.shellFolder / "created-files")) << c.name;
    }
}

TEST(ShellInstaller, UninstallTakesOutEveryBlockOfOurs) {
    Fixture f;
    const fs::path rc = f.home.home() / ".zshrc";
    const std::string block = zshBlock(f.quoted("quillfen.zsh"));
    writeFile(rc, "export A=1\n" + block + "export B=2\n" + block + "export C=3\n");
    ASSERT_TRUE(f.zsh.uninstall(f.date));
    EXPECT_EQ(readFile(rc), "export A=1\nexport B=2\nexport C=3\n");
    EXPECT_FALSE(f.zsh.isInstalled());
}

// A hard-linked ~/.zshrc (a dotfiles folder) stays one file with its twin.
TEST(ShellInstaller, HardLinkedRcStaysOneFileWithItsTwin) {
    Fixture f;
    const fs::path twin = f.home.home() / "dotfiles/zshrc";
    writeFile(twin, "setopt autocd\n");
    const fs::path rc = f.home.home() / ".zshrc";
    fs::create_hard_link(twin, rc);

    ASSERT_EQ(f.zsh.install(std::nullopt, "", f.date).kind, Kind::installed);
    EXPECT_EQ(fs::hard_link_count(rc), 2u);
    EXPECT_TRUE(fs::equivalent(rc, twin));
    EXPECT_EQ(readFile(twin), "setopt autocd\n" + zshBlock(f.quoted("quillfen.zsh")));

    ASSERT_TRUE(f.zsh.uninstall(f.date));
    EXPECT_TRUE(fs::equivalent(rc, twin));
    EXPECT_EQ(readFile(twin), "setopt autocd\n");
    ASSERT_EQ(backupsOf(rc).size(), 2u);
    EXPECT_EQ(fs::hard_link_count(backupsOf(rc)[0]), 1u);
}

// Install and uninstall over and over keep one copy of each text the file had.
TEST(ShellInstaller, RepeatedRunsMakeNoSecondCopyOfTheSameText) {
    Fixture f;
    const fs::path rc = f.home.home() / ".zshrc";
    writeFile(rc, "export A=1\n");
    for (int run = 0; run < 3; ++run) {
        f.zsh.install(std::nullopt, "", f.date + std::chrono::seconds(2 * run));
        f.zsh.uninstall(f.date + std::chrono::seconds(2 * run + 1));
    }
    const auto backups = backupsOf(rc);
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(readFile(backups[0]), "export A=1\n");
    EXPECT_EQ(readFile(backups[1]), "export A=1\n" + zshBlock(f.quoted("quillfen.zsh")));
}

// A start line without its own end line would make the next edit take the user's lines
// up to the real block with it: install and uninstall refuse the file and change nothing.
TEST(ShellInstaller, StrayStartMarkerIsRefusedAndNothingChanges) {
    const std::string block = "# >>> quillfen >>>\nsource x\n# <<< quillfen <<<\n";
    // Install edits only the main block; uninstall takes the instant-prompt block out too.
    enum class Refused { both, uninstallOnly };
    const struct {
        const char* name;
        std::string text;
        size_t line;
        Refused refused = Refused::both;
    } cases[] = {
        {"start line and no end line", "a=1\n# >>> quillfen >>>\nb=2\n", 2},
        {"stray start line before a block", "a=1\n# >>> quillfen >>>\nb=2\nc=3\n" + block, 2},
        {"stray marked start line", "# >>> quillfen >>> (newline added)\nb=2\n" + block, 1},
        {"stray start line after a block", block + "b=2\n# >>> quillfen >>>\nc=3\n", 5},
        {"instant-prompt start line without its end", "# >>> quillfen first >>>\nb=2\n" + block, 1,
         Refused::uninstallOnly},
    };
    for (const auto& c : cases) {
        for (bool installing : {true, false}) {
            if (installing && c.refused == Refused::uninstallOnly) {
                continue;
            }
            Fixture f;
            fs::path rc = f.home.home() / ".zshrc";
            writeFile(rc, c.text);
            try {
                if (installing) {
                    f.zsh.install(f.tool, "qf", f.date);
                } else {
                    f.zsh.uninstall(f.date);
                }
                ADD_FAILURE() << c.name << ": not refused";
            } catch (const InstallerError& error) {
                EXPECT_EQ(error.kind(), InstallerError::Kind::strayMarker) << c.name;
                EXPECT_EQ(error.path(), rc) << c.name;
                EXPECT_EQ(error.line(), c.line) << c.name;
                EXPECT_NE(error.message().find(rc.string() + " line " + std::to_string(c.line) + ": "),
                          std::string::npos)
                    << error.message();
            }
            EXPECT_EQ(readFile(rc), c.text) << c.name;
            EXPECT_TRUE(backupsOf(rc).empty()) << c.name;
            EXPECT_FALSE(fs::exists(f.shellFolder)) << c.name;
        }
    }
}

TEST(ShellInstaller, StrayMarkerInTheLoginFileStopsBeforeTheRcFileChanges) {
    Fixture f;
    writeFile(f.home.home() / ".bashrc", "a=1\n");
    writeFile(f.home.home() / ".bash_profile", "# >>> quillfen >>>\nb=2\n");
    ShellInstaller bash = f.make(ShellScript::bash);
    EXPECT_THROW(bash.install(std::nullopt, "", f.date), InstallerError);
    EXPECT_EQ(readFile(f.home.home() / ".bashrc"), "a=1\n");
    EXPECT_TRUE(backupsOf(f.home.home() / ".bashrc").empty());
}

TEST(ShellInstaller, MissingHomeIsRefusedAndNotCreated) {
    testing::TempHome home;
    const fs::path missing = home.root() / "nonexistent-x";
    for (ShellScript shell : allShellScripts) {
        ShellInstaller installer = ShellInstaller::installer(shell, platform::UserPaths(platform::Environment{{"HOME", missing.string()}}));
        installer.resources = test::fakeResources(home);
        try {
            installer.install(home.root() / "app/quillfen", "qf", std::chrono::system_clock::now());
            ADD_FAILURE() << rawValue(shell) << ": installed into a missing home";
        } catch (const InstallerError& error) {
            EXPECT_EQ(error.kind(), InstallerError::Kind::missingHome);
            EXPECT_EQ(error.path(), missing);
            EXPECT_EQ(error.message(), "the home folder " + missing.string() + " does not exist; nothing was changed");
        }
        EXPECT_FALSE(fs::exists(missing)) << rawValue(shell);
    }
}

TEST(ShellInstaller, QuotesAScriptPathWithAQuote) {
    testing::TempHome home;
    fs::path config = home.root() / "o'neil/.config";
    ShellInstaller zsh =
        ShellInstaller::zsh(platform::UserPaths({{"HOME", home.home().string()}, {"XDG_CONFIG_HOME", config.string()}}));
    zsh.resources = test::fakeResources(home);
    zsh.install(std::nullopt, "", std::chrono::system_clock::now());
    std::string q = "'" + home.root().string() + "/o'\\''neil/.config/quillfen/shell/quillfen.zsh'";
    EXPECT_EQ(readFile(home.home() / ".zshrc"), zshBlock(q));
}

TEST(ShellInstaller, RcThatHeldOnlyTheBlockIsDeletedAfterABackup) {
    Fixture f;
    f.zsh.install(std::nullopt, "", f.date);
    fs::path rc = f.home.home() / ".zshrc";
    EXPECT_TRUE(f.zsh.uninstall(f.date));
    EXPECT_FALSE(fs::exists(rc));
    ASSERT_EQ(backupsOf(rc).size(), 1u);
    EXPECT_EQ(readFile(backupsOf(rc)[0]), zshBlock(f.quoted("quillfen.zsh")));
}

TEST(ShellInstaller, UnreadableRcFailsTheInstall) {
    Fixture f;
    writeFile(f.home.home() / ".zshrc", "\xff\xfe not utf-8\n");
    EXPECT_THROW(f.zsh.install(std::nullopt, "", f.date), platform::SystemError);
    EXPECT_FALSE(f.zsh.isInstalled());
    f.zsh.uninstall(f.date);
    EXPECT_EQ(readFile(f.home.home() / ".zshrc"), "\xff\xfe not utf-8\n");
    EXPECT_TRUE(backupsOf(f.home.home() / ".zshrc").empty());
}

// What can stand where .zshrc should be: none may block, fill memory or be edited.
struct HostileRc {
    const char* name;
    std::function<void(const fs::path&)> make;
    TextRead::Problem problem;
    std::string reason;
};

std::vector<HostileRc> hostileRcFiles() {
    return {
        {"FIFO", [](const fs::path& rc) { ASSERT_EQ(::mkfifo(rc.c_str(), 0600), 0); }, TextRead::Problem::notRegular,
         "not a regular file"},
        {"link to /dev/zero", [](const fs::path& rc) { fs::create_symlink("/dev/zero", rc); },
         TextRead::Problem::notRegular, "not a regular file"},
        {"sparse file over the limit",
         [](const fs::path& rc) {
             writeFile(rc, "");
             fs::resize_file(rc, UserFile::sizeLimit + 1);
         },
         TextRead::Problem::tooLarge, "larger than " + std::to_string(UserFile::sizeLimit) + " bytes"},
    };
}

TEST(ShellInstaller, InstallRefusesAnRcThatIsNoSmallRegularFile) {
    for (const HostileRc& c : hostileRcFiles()) {
        Fixture f;
        const fs::path rc = f.home.home() / ".zshrc";
        c.make(rc);
        try {
            f.zsh.install(f.tool, "qf", f.date);
            ADD_FAILURE() << c.name << ": installed";
        } catch (const UserFileError& error) {
            EXPECT_EQ(error.problem(), c.problem) << c.name;
            EXPECT_EQ(std::string(error.what()), "read " + rc.string() + ": " + c.reason) << c.name;
        }
        EXPECT_FALSE(f.zsh.isInstalled()) << c.name;
        EXPECT_FALSE(fs::exists(f.shellFolder)) << c.name;
        EXPECT_TRUE(backupsOf(rc).empty()) << c.name;
    }
}

TEST(ShellInstaller, UninstallLeavesAnRcThatIsNoSmallRegularFileAndSaysWhy) {
    using Outcome = ShellInstaller::UninstallResult::StartupFile::Outcome;
    for (const HostileRc& c : hostileRcFiles()) {
        Fixture f;
        const fs::path rc = f.home.home() / ".zshrc";
        f.zsh.install(f.tool, "qf", f.date);
        fs::remove(rc);
        c.make(rc);
        auto result = f.zsh.uninstall(f.date);
        ASSERT_EQ(result.startupFiles.size(), 1u) << c.name;
        EXPECT_EQ(result.startupFiles[0],
                  (ShellInstaller::UninstallResult::StartupFile{rc, Outcome::unreadable, c.reason}))
            << c.name;
        EXPECT_EQ(result.summary(f.shellFolder).failure, rc.string() + " was not changed: " + c.reason) << c.name;
        EXPECT_TRUE(backupsOf(rc).empty()) << c.name;
        EXPECT_FALSE(fs::exists(f.zsh.scriptFile)) << c.name;
    }
}

// An rc file that stopped reading as text keeps its block: the uninstall must say so
// instead of claiming it removed the block.
TEST(ShellInstaller, UninstallSaysAnUnreadableRcWasNotChanged) {
    using Outcome = ShellInstaller::UninstallResult::StartupFile::Outcome;
    Fixture f;
    fs::path rc = f.home.home() / ".zshrc";
    f.zsh.install(f.tool, "qf", f.date);
    const std::string spoiled = readFile(rc) + "caf\xe9\n";
    writeFile(rc, spoiled);

    auto result = f.zsh.uninstall(f.date);
    ASSERT_EQ(result.startupFiles.size(), 1u);
    EXPECT_EQ(result.startupFiles[0],
              (ShellInstaller::UninstallResult::StartupFile{rc, Outcome::unreadable, "not UTF-8 text"}));
    EXPECT_TRUE(result.changed); // the script and the links went
    EXPECT_EQ(readFile(rc), spoiled);
    auto summary = result.summary(f.shellFolder);
    EXPECT_EQ(summary.out, "removed the files left in " + f.shellFolder.string() + "\n");
    EXPECT_EQ(summary.failure, rc.string() + " was not changed: not UTF-8 text");
}

TEST(ShellInstaller, UninstallSummaryNamesOnlyWhatChanged) {
    using Result = ShellInstaller::UninstallResult;
    using Outcome = Result::StartupFile::Outcome;
    const fs::path folder = "/h/.config/quillfen/shell";
    const struct {
        const char* name;
        Result result;
        std::string out;
        std::string failure;
    } cases[] = {
        {"block removed", {{{"/h/.zshrc", Outcome::blockRemoved, ""}}, true},
         "removed from /h/.zshrc; open a new tab\n", ""},
        {"block only in the login file",
         {{{"/h/.bashrc", Outcome::noBlock, ""}, {"/h/.profile", Outcome::blockRemoved, ""}}, true},
         "removed from /h/.profile; open a new tab\n",
         ""},
        {"blocks in the rc and the login file",
         {{{"/h/.bashrc", Outcome::blockRemoved, ""}, {"/h/.profile", Outcome::blockRemoved, ""}}, true},
         "removed from /h/.bashrc and /h/.profile; open a new tab\n",
         ""},
        {"only files of a failed install", {{{"/h/.zshrc", Outcome::noBlock, ""}}, true},
         "removed the files left in " + folder.string() + "\n", ""},
        {"nothing there", {{{"/h/.zshrc", Outcome::missing, ""}}, false}, "not installed\n", ""},
        {"unreadable and nothing else",
         {{{"/h/.bashrc", Outcome::unreadable, "not a regular file"},
           {"/h/.profile", Outcome::unreadable, "Permission denied"}},
          false},
         "",
         "/h/.bashrc was not changed: not a regular file; /h/.profile was not changed: Permission denied"},
    };
    for (const auto& c : cases) {
        auto summary = c.result.summary(folder);
        EXPECT_EQ(summary.out, c.out) << c.name;
        EXPECT_EQ(summary.failure, c.failure) << c.name;
    }
}

TEST(ShellInstaller, MissingScriptResourceStopsBeforeAnyFileChanges) {
    Fixture f;
    f.bash.resources = test::fakeResources(f.home, test::FakeScripts::zshOnly);
    fs::remove(f.home.root() / "resources/Scripts/quillfen.bash");
    try {
        f.bash.install(f.tool, "qf", f.date);
        FAIL() << "install did not throw";
    } catch (const platform::SystemError& error) {
        EXPECT_EQ(error.error(), ENOENT);
    }
    EXPECT_FALSE(fs::exists(f.home.home() / ".bashrc"));
    EXPECT_FALSE(fs::exists(f.shellFolder / "bin"));
    EXPECT_EQ(scriptText(ShellScript::zsh, f.bash.resources), "# zsh integration\n");
}

TEST(ShellInstaller, LinksFollowTheShortName) {
    Fixture f;
    fs::path bin = f.shellFolder / "bin";
    f.zsh.linkCommands(f.tool, "qf");
    f.zsh.linkCommands(f.tool, "q2");
    EXPECT_FALSE(fs::exists(fs::symlink_status(bin / "qf")));
    EXPECT_EQ(fs::read_symlink(bin / "q2"), f.tool);
    f.zsh.linkCommands(f.tool, "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(bin / "q2")));
    EXPECT_EQ(f.zsh.commandLinks(), std::vector<fs::path>{bin / "quillfen"});

    // A regular file of the name is replaced; a folder is an error.
    writeFile(bin / "qf", "not a link");
    f.zsh.linkCommands(f.tool, "qf");
    EXPECT_EQ(fs::read_symlink(bin / "qf"), f.tool);
    fs::create_directories(bin / "q3");
    try {
        f.zsh.linkCommands(f.tool, "q3");
        FAIL() << "a folder did not fail";
    } catch (const platform::SystemError& error) {
        EXPECT_EQ(error.error(), EEXIST);
        EXPECT_EQ(error.path(), (bin / "q3").string());
    }
}

TEST(ShellInstaller, InvalidShortNameNeverBecomesALinkPath) {
    Fixture f;
    fs::path rc = f.home.home() / ".zshrc";
    writeFile(rc, "precious\n");
    for (std::string name : {"../../.zshrc", "../../../home/.zshrc", "none", "quillfen", "a/b", "-x"}) {
        f.zsh.linkCommands(f.tool, name);
        EXPECT_EQ(f.zsh.linkURLs(name), std::vector<fs::path>{f.shellFolder / "bin/quillfen"}) << name;
    }
    EXPECT_EQ(readFile(rc), "precious\n");
    EXPECT_FALSE(fs::is_symlink(rc));
}

TEST(ShellInstaller, UninstallKeepsSharedFilesWhileTheOtherShellRemains) {
    Fixture f;
    f.zsh.install(f.tool, "qf", f.date);
    f.bash.install(f.tool, "qf", f.date);
    const char* shared[] = {"colors.zsh", "icon-terminals", "ascii-terminals", "tab-title", "generation"};
    for (const char* name : shared) {
        writeFile(f.shellFolder / name, "x");
    }
    writeFile(f.zsh.promptFile(), "p");
    writeFile(f.zsh.plainPromptFile(), "p");
    writeFile(f.zsh.asciiPromptFile(), "p");
    writeFile(f.bash.promptFile(), "p");
    EXPECT_EQ(f.zsh.plainPromptFile(), f.shellFolder / "prompt.plain.zsh");

    EXPECT_TRUE(f.zsh.uninstall(f.date));
    EXPECT_FALSE(fs::exists(f.shellFolder / "quillfen.zsh"));
    EXPECT_FALSE(fs::exists(f.shellFolder / "prompt.zsh"));
    EXPECT_FALSE(fs::exists(f.shellFolder / "prompt.plain.zsh"));
    EXPECT_FALSE(fs::exists(f.shellFolder / "prompt.ascii.zsh"));
    EXPECT_TRUE(fs::exists(f.shellFolder / "prompt.bash"));
    for (const char* name : shared) {
        EXPECT_TRUE(fs::exists(f.shellFolder / name)) << name;
    }
    EXPECT_TRUE(fs::is_symlink(f.shellFolder / "bin/qf"));

    EXPECT_TRUE(f.bash.uninstall(f.date));
    for (const char* name : shared) {
        EXPECT_FALSE(fs::exists(f.shellFolder / name)) << name;
    }
    EXPECT_FALSE(fs::exists(f.shellFolder / "bin"));
    EXPECT_TRUE(fs::is_empty(f.shellFolder));
}

TEST(ShellInstaller, PlainVariant) {
    EXPECT_EQ(ShellInstaller::plainVariant("/s/prompt.zsh"), "/s/prompt.plain.zsh");
    EXPECT_EQ(ShellInstaller::plainVariant("/s/prompt"), "/s/prompt.plain");
    EXPECT_EQ(ShellInstaller::asciiVariant("/s/prompt.bash"), "/s/prompt.ascii.bash");
    EXPECT_EQ(ShellInstaller::asciiVariant("/s/prompt"), "/s/prompt.ascii");
}

TEST(ShellInstaller, InstantPromptPlacement) {
    Fixture f;
    const std::string block = "# >>> quillfen first >>>\n"
                              "# Added by Quillfen (`quillfen theme set --instant`): shows the first prompt before the "
                              "rest of this file runs. Remove with `--no-instant`.\n"
                              "[[ -r " + f.quoted("quillfen.zsh") + " ]] && QUILLFEN_FIRST=1 source " +
                              f.quoted("quillfen.zsh") + "\n# <<< quillfen first <<<\n";
    std::string pre = "source ~/.p10k/zshrc.pre.zsh\n";
    std::string ten;
    for (int i = 1; i <= 10; ++i) {
        ten += "line" + std::to_string(i) + "\n";
    }
    EXPECT_EQ(f.zsh.instantBlockText("a\nb\n" + pre + "c\n", InstantPrompt::on), "a\nb\n" + pre + block + "c\n");
    EXPECT_EQ(f.zsh.instantBlockText(ten + pre, InstantPrompt::on), block + ten + pre);
    EXPECT_EQ(f.zsh.instantBlockText("a\nsource zshrc.pre.zsh", InstantPrompt::on), std::nullopt);
    // CR LF is no line feed: the whole file is one unterminated line.
    EXPECT_EQ(f.zsh.instantBlockText("a\r\nsource zshrc.pre.zsh\r\nb\r\n", InstantPrompt::on), std::nullopt);
    // A block in the wrong place moves.
    EXPECT_EQ(f.zsh.instantBlockText("a\n" + pre + "x\n" + block, InstantPrompt::on), "a\n" + pre + block + "x\n");
    EXPECT_EQ(f.zsh.instantBlockText("x\n" + block, InstantPrompt::off), "x\n");

    fs::path rc = f.home.home() / ".zshrc";
    f.zsh.setInstantPrompt(InstantPrompt::on, f.date);
    EXPECT_FALSE(fs::exists(rc));
    writeFile(rc, "x=1\n");
    f.zsh.setInstantPrompt(InstantPrompt::off, f.date);
    EXPECT_TRUE(backupsOf(rc).empty());
    f.zsh.setInstantPrompt(InstantPrompt::on, f.date);
    EXPECT_EQ(readFile(rc), block + "x=1\n");
    EXPECT_TRUE(f.zsh.hasInstantPrompt());
    EXPECT_EQ(backupsOf(rc).size(), 1u);
    // Uninstall takes the instant block too.
    f.zsh.install(std::nullopt, "", f.date);
    f.zsh.uninstall(f.date);
    EXPECT_EQ(readFile(rc), "x=1\n");
}

TEST(ShellInstaller, GenerationStamp) {
    testing::TempHome home;
    fs::path missing = home.root() / "nowhere";
    const Date date{std::chrono::milliseconds(1'767'225'600'123)};
    ShellInstaller::bumpGeneration(missing, date);
    EXPECT_FALSE(fs::exists(missing));

    fs::path folder = home.root() / "shell";
    fs::create_directories(folder);
    ShellInstaller::bumpGeneration(folder, date);
    std::string first = readFile(folder / "generation");
    // The same date still makes a new stamp.
    ShellInstaller::bumpGeneration(folder, date);
    std::string second = readFile(folder / "generation");
    EXPECT_NE(first, second);
    EXPECT_EQ(test::modeOf(folder / "generation"), 0600u);
    for (const std::string& stamp : {first, second}) {
        ASSERT_TRUE(stamp.ends_with("\n"));
        auto dash = stamp.find('-');
        ASSERT_NE(dash, std::string::npos);
        uint64_t ms = std::stoull(stamp.substr(0, dash));
        uint64_t random = std::stoull(stamp.substr(dash + 1));
        EXPECT_EQ(ms, 1'767'225'600'123u) << "the date given, not the machine's";
        EXPECT_LE(random, 0xffffffffu);
        EXPECT_EQ(stamp.find_first_not_of("0123456789-\n"), std::string::npos);
    }
}

TEST(ShellInstaller, ShippedScriptsAreInTheBundle) {
    for (ShellScript shell : allShellScripts) {
        EXPECT_FALSE(scriptText(shell).empty()) << rawValue(shell);
    }
    EXPECT_EQ(shellScriptFromRawValue("zsh"), ShellScript::zsh);
    EXPECT_EQ(shellScriptFromRawValue("ZSH"), std::nullopt);
}

} // namespace
} // namespace quillfen::shell
