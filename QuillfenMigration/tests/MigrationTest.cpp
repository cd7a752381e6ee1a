// Detection over fixture homes, the start-up file passes, removal to the Trash, Homebrew
// through a fake brew, and the package reinstall with its removal decision.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "QuillfenMigration/Homebrew.hpp"
#include "QuillfenMigration/RuntimeMigration.hpp"
#include "QuillfenMigration/Trash.hpp"
#include "QuillfenShellScripts/tests/ShellTestSupport.hpp"
#include "testing/TempHome.hpp"

namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
using namespace quillfen::migration;
using M = LegacyManager;

namespace {

// Neither path exists, so tests that are not about Xcode cannot pick up apps or a selected Xcode
// from the machine they run on.
const fs::path kNoApps = "/nonexistent-applications";
const fs::path kNoLink = "/nonexistent-xcode-select-link";

// Gives each test its own temporary home. The environment names only folders inside it, so
// detection, backups and the Trash work on fixtures. Tests build a tree with the small helpers,
// call migration() and compare what it finds.
class Homes : public ::testing::Test {
protected:
    qtest::TempHome home;
    // Both h and env read home in their initialisers. Members are initialised in declaration
    // order, so home has to stay first.
    fs::path h = home.home();
    quillfen::platform::Environment env{{"HOME", home.home().string()},
                                        {"XDG_CONFIG_HOME", home.config().string()},
                                        {"XDG_DATA_HOME", home.data().string()},
                                        {"TMPDIR", home.tmp().string()}};

    // Built from env as it stands at the call. A test therefore changes env first and then calls
    // this again, instead of reusing an earlier object.
    RuntimeMigration migration(fs::path apps = kNoApps, fs::path link = kNoLink) const {
        return RuntimeMigration(quillfen::platform::UserPaths(env), apps, link);
    }
    void dir(const fs::path& p) { fs::create_directories(p); }
    void file(const fs::path& p, const std::string& text = "") { qtest::writeFile(p, text); }
    // The target comes first, as in create_symlink, and need not exist: several tests make
    // dangling links on purpose. The parent folder is created because create_symlink does not do
    // it.
    void link(const fs::path& target, const fs::path& at) {
        fs::create_directories(at.parent_path());
        fs::create_symlink(target, at);
    }
    // Writes a version as its name, with "*" added when it is the default, for example
    // "v20.11.0*". The order is kept, so a comparison with a list also checks the sorting and that
    // there is just one default.
    static std::vector<std::string> names(const std::vector<LegacyVersion>& versions) {
        std::vector<std::string> out;
        for (const auto& v : versions) {
            out.push_back(v.name + (v.isDefault ? "*" : ""));
        }
        return out;
    }
};

TEST_F(Homes, ModelAndStartupFiles) {
    // Raw names are matched with their case: "jEnv" is no manager, while "jenv" is.
    EXPECT_EQ(Legacy::fromRawValue("jEnv"), std::nullopt);
    EXPECT_EQ(Legacy::fromRawValue("jenv"), M::jenv);
    EXPECT_EQ(Legacy::tools(M::asdf).size(), 14u);
    EXPECT_EQ(Legacy::fromVariable("MISE_ENV"), M::mise);
    EXPECT_EQ(Legacy::fromVariable("FNM_DIR"), M::fnm);
    // ZDOTDIR moves only the two zsh files. The bash files and .profile are still expected in the
    // home folder, after the zsh ones.
    env["ZDOTDIR"] = (home.root() / "zdot").string();
    auto m = migration();
    EXPECT_EQ(m.rcFiles, (std::vector<fs::path>{home.root() / "zdot/.zshrc", home.root() / "zdot/.zprofile", h / ".bash_profile",
                                                h / ".bashrc", h / ".profile"}));
}

TEST_F(Homes, NodeManagers) {
    dir(h / ".nvm/versions/node/v20.11.0");
    // This folder must not show up among the versions: a name with a suffix after the number is
    // not taken for a release.
    dir(h / ".nvm/versions/node/v20.11.0-custom");
    dir(h / ".nvm/versions/node/v18.19.0");
    // The alias holds the word "node" and not a number. It is expected to settle on v20.11.0, the
    // newer of the two installed releases.
    file(h / ".nvm/alias/default", "node\n");
    dir(h / ".local/share/fnm/node-versions/v18.19.0/installation");
    // The same version sits in both fnm folders. Both folders are reported, but v18.19.0 appears
    // once in the merged list.
    dir(h / ".fnm/node-versions/v18.19.0");
    dir(h / ".fnm/node-versions/v16.20.2");
    // The link ends in "installation", one level below the version folder, so the default v16.20.2
    // has to be taken from the middle of the target path.
    link(h / ".fnm/node-versions/v16.20.2/installation", h / ".fnm/aliases/default");
    dir(h / ".volta/tools/image/node/18.16.0");
    dir(h / ".volta/tools/image/node/20.1.0");
    // The default is read from this file and is the older version, so a result that simply picked
    // the newest would fail.
    file(h / ".volta/tools/user/platform.json", R"({"node":{"runtime":"18.16.0"}})");
    auto m = migration();
    auto nvm = m.findings(M::nvm);
    EXPECT_EQ(names(nvm.versions), (std::vector<std::string>{"v18.19.0", "v20.11.0*"}));
    EXPECT_EQ(nvm.folders, std::vector<fs::path>{h / ".nvm"});
    auto fnm = m.findings(M::fnm);
    EXPECT_EQ(fnm.folders, (std::vector<fs::path>{h / ".local/share/fnm", h / ".fnm"}));
    EXPECT_EQ(names(fnm.versions), (std::vector<std::string>{"v16.20.2*", "v18.19.0"}));
    EXPECT_EQ(names(m.findings(M::volta).versions), (std::vector<std::string>{"18.16.0*", "20.1.0"}));

    // A variable naming a missing folder hides the default one; an empty one does not.
    env["NVM_DIR"] = (h / "elsewhere").string();
    // The .nvm folder made above is still there, so an empty result shows that the variable is not
    // backed up by the default place.
    EXPECT_TRUE(migration().findings(M::nvm).folders.empty());
    env["NVM_DIR"] = "";
    EXPECT_EQ(migration().findings(M::nvm).folders, std::vector<fs::path>{h / ".nvm"});
    env["FNM_DIR"] = (h / "nofnm").string();
    // One variable hides both default fnm folders, though each of them still exists.
    EXPECT_TRUE(migration().findings(M::fnm).folders.empty());
}

TEST_F(Homes, RubyPythonJavaAndInstallers) {
    dir(h / ".rvm/rubies/ruby-3.3.0");
    dir(h / ".rvm/rubies/ruby-3.2.2");
    // The link and the alias file disagree on purpose: the link says 3.2.2, the alias 3.3.0. The
    // star is expected on ruby-3.3.0, so the alias file wins, and its "@work" part is dropped
    // before matching.
    link(h / ".rvm/rubies/ruby-3.2.2", h / ".rvm/rubies/default");
    file(h / ".rvm/config/alias", "default=ruby-3.3.0@work\n");
    dir(h / ".rbenv/versions/3.3.0");
    // Another Ruby build is not offered as a version to move. It is listed under "ruby (other
    // builds)" instead.
    dir(h / ".rbenv/versions/jruby-9.4.5.0");
    file(h / ".rbenv/version", "3.3.0\n");
    // An empty folder is still reported as a chruby folder, just without versions.
    dir(h / ".rubies");
    dir(h / ".pyenv/versions/3.12.1");
    // The short name 3.12 is a link to 3.12.1. Only the real folder counts as a version, and the
    // link's name ends up with the other builds.
    link(h / ".pyenv/versions/3.12.1", h / ".pyenv/versions/3.12");
    dir(h / ".pyenv/versions/pypy3.10-7.3.15");
    // Three names point at one JDK, and the result must be a single version under the full number
    // 17.0.10. The version file says only "17", yet that version has to carry the star. The JDK
    // folder itself is never created, so all three links dangle.
    link(h / "jdks/17.0.10", h / ".jenv/versions/17");
    link(h / "jdks/17.0.10", h / ".jenv/versions/openjdk64-17.0.10");
    link(h / "jdks/17.0.10", h / ".jenv/versions/17.0.10");
    file(h / ".jenv/version", "17\n");
    dir(h / ".sdkman/candidates/java/21.0.2-tem");
    // Two vendors ship the same 21.0.2, and one entry is expected for both. It keeps the name
    // 21.0.2-tem but is still the default, although the "current" link points at the zulu build.
    dir(h / ".sdkman/candidates/java/21.0.2-zulu");
    link(h / ".sdkman/candidates/java/21.0.2-zulu", h / ".sdkman/candidates/java/current");
    dir(h / ".sdkman/candidates/gradle/8.5");
    // This link must not be counted as a second gradle version: the expected list holds 8.5 alone.
    link(h / ".sdkman/candidates/gradle/8.5", h / ".sdkman/candidates/gradle/current");
    file(h / ".bun/bin/bun", "");
    // The target does not exist, but the link itself is still one of the installer's programs, so
    // bunx is expected among the folders to remove.
    link(h / ".bun/bin/missing", h / ".bun/bin/bunx");
    auto m = migration();
    EXPECT_EQ(names(m.findings(M::rvm).versions), (std::vector<std::string>{"ruby-3.2.2", "ruby-3.3.0*"}));
    auto rbenv = m.findings(M::rbenv);
    EXPECT_EQ(names(rbenv.versions), std::vector<std::string>{"3.3.0*"});
    EXPECT_EQ(rbenv.foreign, (std::vector<ForeignTool>{{"ruby (other builds)", {"jruby-9.4.5.0"}}}));
    auto chruby = m.findings(M::chruby);
    EXPECT_EQ(chruby.folders, std::vector<fs::path>{h / ".rubies"});
    EXPECT_TRUE(chruby.versions.empty());
    auto pyenv = m.findings(M::pyenv);
    EXPECT_EQ(names(pyenv.versions), std::vector<std::string>{"3.12.1"});
    ASSERT_EQ(pyenv.foreign.size(), 1u);
    EXPECT_EQ(pyenv.foreign[0].name, "python (other builds)");
    // Compared as a set, so the test does not depend on the order of the other builds.
    EXPECT_EQ(std::set<std::string>(pyenv.foreign[0].versions.begin(), pyenv.foreign[0].versions.end()),
              (std::set<std::string>{"3.12", "pypy3.10-7.3.15"}));
    EXPECT_EQ(names(m.findings(M::jenv).versions), std::vector<std::string>{"17.0.10*"});
    auto sdk = m.findings(M::sdkman);
    ASSERT_EQ(sdk.versions.size(), 1u);
    EXPECT_EQ(sdk.versions[0].name, "21.0.2-tem");
    EXPECT_EQ(sdk.versions[0].note, std::nullopt);
    EXPECT_TRUE(sdk.versions[0].isDefault);
    EXPECT_EQ(sdk.foreign, (std::vector<ForeignTool>{{"gradle", {"8.5"}}}));
    auto bun = m.findings(M::bun);
    EXPECT_EQ(bun.folders, (std::vector<fs::path>{h / ".bun/bin/bun", h / ".bun/bin/bunx"}));
    ASSERT_EQ(bun.versions.size(), 1u);
    // The bun program is an empty file here, so no version can be read from it, and the request
    // falls back to "latest".
    EXPECT_EQ(bun.versions[0].request, "latest");
    EXPECT_TRUE(bun.versions[0].isDefault);
}

TEST_F(Homes, AsdfAndMise) {
    dir(h / ".asdf/installs/nodejs/20.11.0");
    dir(h / ".asdf/installs/nodejs/18.19.0");
    // The plugin names "nodejs" and "node" both stand for Node, so the versions below them are
    // expected in one sorted list.
    dir(h / ".asdf/installs/node/21.0.0");
    // With asdf a linked short version stays in the list as "21" beside 21.0.0. The similar mise
    // link "20" below is left out.
    link(h / ".asdf/installs/node/21.0.0", h / ".asdf/installs/node/21");
    dir(h / ".asdf/installs/kotlin/1.9.0");
    // A plugin folder with no versions in it must not appear among the foreign tools.
    dir(h / ".asdf/installs/unknownplugin");
    // The first line puts 20.11.0 in front and the later one names 18.19.0. The star is expected
    // on 18.19.0, so the later line decides. The text after "#" is not part of the versions.
    file(h / ".tool-versions", "nodejs 20.11.0 18.19.0  # comment\nnodejs 18.19.0\n");
    dir(h / ".local/share/mise/installs/node/20.11.0");
    dir(h / ".local/share/mise/installs/node/20.12.2");
    link(h / ".local/share/mise/installs/node/20.12.2", h / ".local/share/mise/installs/node/20");
    // Only the "20" under [tools] can give the expected default: 18 and 21 match nothing
    // installed, and 18 stands under [settings] besides. "20" has to resolve to 20.12.2, the newer
    // of the two matches and the one the short link names.
    file(h / ".config/mise/config.toml", "[settings]\nnode = \"18\"\n[tools] # mine\nnode = \"20\"\npython = [\"3.12\"]\nnode = \"21\"\n");
    auto m = migration();
    auto asdf = m.findings(M::asdf);
    EXPECT_EQ(names(asdf.versions), (std::vector<std::string>{"18.19.0*", "20.11.0", "21", "21.0.0"}));
    EXPECT_EQ(asdf.foreign, (std::vector<ForeignTool>{{"kotlin", {"1.9.0"}}}));
    auto mise = m.findings(M::mise);
    EXPECT_EQ(names(mise.versions), (std::vector<std::string>{"20.11.0", "20.12.2*"}));
    EXPECT_EQ(mise.folders, std::vector<fs::path>{h / ".local/share/mise"});
    // One version gives one path for each plugin name. The path below "node" is returned although
    // only the "nodejs" folder was made, so callers cannot take these paths as existing.
    EXPECT_EQ(m.installFolders(M::asdf, asdf.versions[0]),
              (std::vector<fs::path>{h / ".asdf/installs/node/18.19.0", h / ".asdf/installs/nodejs/18.19.0"}));
}

// Writes a small property list with string values only. Keys and values go in unescaped, so they
// must not contain "<" or "&".
void writePlist(const fs::path& file, const std::map<std::string, std::string>& values) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : values) {
        text += "  <key>" + key + "</key>\n  <string>" + value + "</string>\n";
    }
    qtest::writeFile(file, text + "</dict>\n</plist>\n");
}

TEST_F(Homes, XcodeAppsAndXcodes) {
    fs::path apps = home.root() / "Applications";
    writePlist(apps / "Xcode.app/Contents/Info.plist", {{"CFBundleIdentifier", "com.apple.dt.Xcode"}, {"CFBundleShortVersionString", "16.2"}});
    // This Info.plist has no version. The number is only in version.plist, which the detection has
    // to read as a second source.
    writePlist(apps / "Xcode-16.2.0.app/Contents/Info.plist", {{"CFBundleIdentifier", "com.apple.dt.Xcode"}});
    writePlist(apps / "Xcode-16.2.0.app/Contents/version.plist", {{"CFBundleShortVersionString", "16.2"}});
    // The name says beta but not which one, so 26.0 becomes the request "26.0.0-beta", and the
    // note has to tell the user about the gap.
    writePlist(apps / "Xcode-beta.app/Contents/Info.plist", {{"CFBundleIdentifier", "com.apple.dt.Xcode"}, {"CFBundleShortVersionString", "26.0"}});
    // The name looks like Xcode but the bundle identifier differs, so this app must not be found.
    writePlist(apps / "Xcode Tools.app/Contents/Info.plist", {{"CFBundleIdentifier", "org.example"}, {"CFBundleShortVersionString", "1.0"}});
    // Here the identifier is Xcode's but the file name is that of the manager. The app is expected
    // as a folder of the manager and not as an Xcode version.
    writePlist(apps / "Xcodes.app/Contents/Info.plist", {{"CFBundleIdentifier", "com.apple.dt.Xcode"}, {"CFBundleShortVersionString", "2.0"}});
    // The link does not exist yet, so the first search runs without a selected Xcode. Of the two
    // copies of 16.2 it keeps Xcode-16.2.0.app.
    fs::path select = home.root() / "xcode_select_link";
    auto found = migration(apps, select).findings(M::xcodes);
    EXPECT_EQ(names(found.versions), (std::vector<std::string>{"Xcode-16.2.0.app", "Xcode-beta.app"}));
    EXPECT_EQ(found.versions[1].request, "26.0.0-beta");
    EXPECT_EQ(found.versions[1].note, "Kept where it is, its Apple signature is checked; a beta whose name does not say which");
    EXPECT_EQ(found.folders, std::vector<fs::path>{apps / "Xcodes.app"});
    // Selecting Xcode.app turns the choice between the two copies of 16.2 around: the selected one
    // is now kept and marked as the default.
    fs::create_symlink(apps / "Xcode.app/Contents/Developer", select);
    auto selected = migration(apps, select).xcodeApps();
    EXPECT_EQ(names(selected), (std::vector<std::string>{"Xcode.app*", "Xcode-beta.app"}));
    EXPECT_EQ(selected[0].app, apps / "Xcode.app");
}

// A brew that records its arguments, the Homebrew variables and its input, then answers
// with the status and outputs a test asks for.
fs::path fakeBrew(const fs::path& prefix, const fs::path& record, int status, const std::string& err = "") {
    fs::path brew = prefix / "bin/brew";
    // The script appends to the record, so one log holds several runs in order. The path and the
    // error text stand inside single quotes in the shell code and must not contain one. "cat"
    // reads the input to its end, so a caller that left it open would hang here.
    qtest::writeFile(brew, "#!/bin/sh\n"
                           "{ printf 'argv:'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo;\n"
                           "  echo \"auto=$HOMEBREW_NO_AUTO_UPDATE hints=$HOMEBREW_NO_ENV_HINTS\";\n"
                           "  printf 'stdin:'; cat; echo; } >> '" + record.string() + "'\n"
                           "printf '%s' '" + err + "' >&2\n"
                           "[ \"$1\" = uses ] && echo ' node@20 '\n"
                           "exit " + std::to_string(status) + "\n");
    // Execute permission matters: the test below shows that Homebrew::find passes over a brew file
    // without it.
    fs::permissions(brew, fs::perms::owner_all);
    return brew;
}

// Collects what brew runs left in the temporary folder, recognised by the name prefix. The test
// expects none after both good and failed runs.
std::vector<fs::path> brewFolders(const fs::path& tmp) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(tmp)) {
        if (e.path().filename().string().starts_with("quillfen-brew-")) {
            out.push_back(e.path());
        }
    }
    return out;
}

TEST_F(Homes, HomebrewRunsAndFailures) {
    // The folder has to exist before brewFolders walks it, since directory_iterator throws on a
    // missing one.
    fs::create_directories(home.tmp());
    fs::path record = home.root() / "brew.log";
    fs::path first = home.root() / "linuxbrew";
    fs::path second = home.root() / "opt-homebrew";
    fakeBrew(second, record, 0);
    // The first prefix has a brew file that cannot be run, so the search must go on to the second.
    qtest::writeFile(first / "bin/brew", "not executable");
    auto found = Homebrew::find({first, second});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->prefix, second);
    // Now both can be run, and the order of the list decides. Finding a brew does not start it:
    // the record checked below has no entry for either search.
    fakeBrew(first, record, 1);
    EXPECT_EQ(Homebrew::find({first, second})->prefix, first);

    quillfen::platform::UserPaths paths(env);
    Homebrew ok{second / "bin/brew", second};
    // The fake answers "uses" with " node@20 ", which counts as one formula that depends on node.
    EXPECT_TRUE(ok.hasDependents("node", paths));
    Homebrew failing{first / "bin/brew", first};
    try {
        failing.uninstallFormulae({"node@20"}, paths);
        FAIL() << "no error";
    } catch (const HomebrewError& error) {
        // The fake printed no error text, so the message is put together from the command and its
        // exit status.
        EXPECT_EQ(std::string(error.what()), "brew uninstall --formula node@20 exited with 1");
    }
    fakeBrew(first, record, 2, "  Error: no such cask\n");
    // The inner catch checks the text and throws again, so EXPECT_THROW can check the type.
    // Without the rethrow the outer check would see no exception and fail. This time brew printed
    // an error, which becomes the message with the blanks around it removed.
    EXPECT_THROW(
        {
            try {
                failing.uninstallCasks({"xcodes"}, paths);
            } catch (const HomebrewError& error) {
                EXPECT_EQ(std::string(error.what()), "Error: no such cask");
                throw;
            }
        },
        HomebrewError);
    // An empty list must not reach brew at all; the record below has no fourth entry.
    ok.uninstallFormulae({}, paths);
    // One entry per run shows the exact arguments, both variables set to 1 and an input that ended
    // at once.
    EXPECT_EQ(qtest::readFile(record), "argv: [uses] [--installed] [node]\nauto=1 hints=1\nstdin:\n"
                                       "argv: [uninstall] [--formula] [node@20]\nauto=1 hints=1\nstdin:\n"
                                       "argv: [uninstall] [--cask] [xcodes]\nauto=1 hints=1\nstdin:\n");
    EXPECT_TRUE(brewFolders(home.tmp()).empty());

    for (const char* name : {"node", "node@22", "openjdk@21", "dotnet", "bun", "python", "llvm", "node@lts", "node@",
                                    "bun@1", "deno@2", "go@x1", "python@3.13", "python@3.", "python@2.7", "node@18",
                                    "python@3.9"}) {
        fs::create_directories(second / "opt" / name);
    }
    // The link is dangling, so node@20 counts as not installed although its name would fit.
    fs::create_symlink(second / "gone", second / "opt/node@20");
    EXPECT_EQ(ok.runtimeFormulae(), (std::vector<std::string>{"bun", "dotnet", "node", "node@18", "node@22", "openjdk@21",
                                                              "python@3.9", "python@3.13"}));
}

TEST_F(Homes, DetectionWithHomebrewAndUnwritableParents) {
    fs::path prefix = home.root() / "brew";
    fs::create_directories(prefix / "opt/nodenv");
    fs::create_directories(prefix / "Caskroom/xcodes");
    // A dangling link under opt must not be listed: nodenv is the only formula expected.
    fs::create_symlink(prefix / "gone", prefix / "opt/node-build");
    fs::path apps = home.root() / "Applications";
    fs::create_directories(apps / "Xcodes.app");
    Homebrew brew{prefix / "bin/brew", prefix};
    auto installs = migration(apps).legacyInstalls(&brew);
    ASSERT_EQ(installs.size(), 2u);
    EXPECT_EQ(installs[0].manager, M::nodenv);
    EXPECT_EQ(installs[0].homebrewFormulae, std::vector<std::string>{"nodenv"});
    // The manager is found through its formula alone, without any folder in the home.
    EXPECT_TRUE(installs[0].folders.empty());
    EXPECT_EQ(installs[1].manager, M::xcodes);
    EXPECT_EQ(installs[1].homebrewCasks, std::vector<std::string>{"xcodes"});
    // Xcodes.app does lie in the applications folder, but the install is expected to name the cask
    // only and not the app as well.
    EXPECT_TRUE(installs[1].folders.empty());
    // With no Homebrew, no applications folder and an empty home there is nothing to report, not
    // even an empty entry for a manager.
    EXPECT_TRUE(migration().legacyInstalls(nullptr).empty());
}

TEST_F(Homes, PassesBackUpWriteOnceAndPreviewWritesNothing) {
    // The first two lines set nvm up and get turned off. The alias only uses nvm, so it is kept
    // and reported, and the user can decide about it.
    const std::string zshrc = "export NVM_DIR=\"$HOME/.nvm\"\n. \"$NVM_DIR/nvm.sh\"\nalias n='nvm use'\n";
    file(h / ".zshrc", zshrc);
    // Two start-up files now lead to the same text. It must be edited once, which is why two edits
    // are expected below and not three.
    fs::create_symlink(h / ".zshrc", h / ".zprofile");
    file(h / ".bashrc", "alias n='nvm use'\n");
    auto m = migration();
    auto date = std::chrono::system_clock::now();
    auto preview = m.turnOffShellLines({M::nvm}, true, date);
    ASSERT_EQ(preview.size(), 2u);
    EXPECT_EQ(preview[0].file, h / ".zshrc");
    EXPECT_EQ(preview[0].changed.size(), 2u);
    EXPECT_FALSE(preview[0].backup);
    // Line numbers start at 1, and the text is given without its line break.
    EXPECT_EQ(preview[1].kept, (std::vector<RcLine>{{1, "alias n='nvm use'"}}));
    EXPECT_EQ(qtest::readFile(h / ".zshrc"), zshrc);
    EXPECT_TRUE(quillfen::shell::test::backupsOf(h / ".zshrc").empty());

    auto done = m.turnOffShellLines({M::nvm}, false, date);
    ASSERT_EQ(done.size(), 2u);
    ASSERT_TRUE(done[0].backup);
    EXPECT_EQ(qtest::readFile(*done[0].backup), zshrc);
    // The .bashrc has only a kept line, so nothing is written and no backup is made, though the
    // file is still reported.
    EXPECT_FALSE(done[1].backup);
    EXPECT_EQ(quillfen::shell::test::backupsOf(h / ".bashrc").size(), 0u);
    // The pass must leave the link in place and not put a regular file there.
    EXPECT_TRUE(fs::is_symlink(h / ".zprofile"));

    auto on = m.turnOnShellLines({M::nvm}, false, date);
    // Turning on reports only the file that had lines turned off; .bashrc is no longer mentioned.
    // The text must come back byte for byte.
    ASSERT_EQ(on.size(), 1u);
    EXPECT_TRUE(on[0].kept.empty());
    EXPECT_EQ(qtest::readFile(h / ".zshrc"), zshrc);
    // Two writes within one second keep both backups.
    EXPECT_EQ(quillfen::shell::test::backupsOf(h / ".zshrc").size(), 2u);
}

// A start-up file that cannot be read is named in the plan, not passed over in silence.
TEST_F(Homes, AStartupFileThatCannotBeReadIsNamed) {
    // Nine MiB are 9437184 bytes, above the limit of 8388608 in the message. The nvm line at the
    // top would be turned off if the file were read, so the empty list of changes shows it was
    // not.
    file(h / ".zshrc", "export NVM_DIR=\"$HOME/.nvm\"\n" + std::string(9 * 1024 * 1024, '#') + "\n");
    // The byte 0xff cannot occur in UTF-8, so one bad line is enough to refuse the whole file,
    // including its readable alias.
    file(h / ".bashrc", "alias n='nvm use'\n\xff\n");
    auto edits = migration().turnOffShellLines({M::nvm}, true, std::chrono::system_clock::now());
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].file, h / ".zshrc");
    EXPECT_EQ(edits[0].notRead, "larger than 8388608 bytes");
    EXPECT_TRUE(edits[0].changed.empty());
    EXPECT_EQ(edits[1].file, h / ".bashrc");
    EXPECT_EQ(edits[1].notRead, "not UTF-8 text");
}

TEST_F(Homes, RemovalTrashesFoldersAndRefusesGuardedOnes) {
    dir(h / ".nvm/versions/node/v20.11.0");
    file(h / ".zshrc", "export NVM_DIR=\"$HOME/.nvm\"\n");
    fs::path apps = home.root() / "Applications";
    auto m = migration();
    quillfen::platform::UserPaths paths(env);
    auto date = std::chrono::system_clock::now();
    auto trash = [&](const fs::path& p) { Trash::moveToTrash(p, paths, date); };
    // Three of the four folders must be refused: the home itself, a shared parent and one that
    // does not exist. The one that may go comes last, so the test also shows that a refusal does
    // not stop the removal. The formula cannot be removed because no brew is passed in.
    LegacyInstall install{.manager = M::nvm,
                          .versions = {},
                          .foreign = {},
                          .folders = {h, h / ".local/share", h / "missing", h / ".nvm"},
                          .unremovable = {},
                          .homebrewFormulae = {"nvm"},
                          .homebrewCasks = {},
                          .globals = {}};
    auto report = m.remove(install, nullptr, date, trash);
    ASSERT_EQ(report.edits.size(), 1u);
    // A line is turned off by putting the marker in front of it. The rest stays as it was, which
    // lets a later pass restore it.
    EXPECT_EQ(qtest::readFile(h / ".zshrc"), std::string(RuntimeMigration::offMarker) + "export NVM_DIR=\"$HOME/.nvm\"\n");
    EXPECT_EQ(report.trashed, std::vector<fs::path>{h / ".nvm"});
    // Failures keep the order of the work: first the formula, then the folders as listed. The
    // messages shorten the home folder to "~".
    ASSERT_EQ(report.failures.size(), 4u);
    EXPECT_EQ(report.failures[0], "Homebrew was not found, so nvm stayed installed.");
    EXPECT_TRUE(report.failures[1].starts_with("Could not move ~ to the Trash: ")) << report.failures[1];
    EXPECT_TRUE(report.failures[2].starts_with("Could not move ~/.local/share to the Trash: ")) << report.failures[2];
    EXPECT_TRUE(report.failures[3].starts_with("Could not move ~/missing to the Trash: ")) << report.failures[3];
    EXPECT_TRUE(fs::is_directory(h / ".local/share"));
    // The Trash keeps two entries for each item: the content under "files" and a record under
    // "info" with the original path and the deletion date.
    fs::path trashed = home.data() / "Trash/files/.nvm";
    EXPECT_TRUE(fs::is_directory(trashed / "versions/node/v20.11.0"));
    std::string info = qtest::readFile(home.data() / "Trash/info/.nvm.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + (h / ".nvm").string() + "\nDeletionDate=")) << info;
    // A second folder of the same name gets a name of its own.
    dir(h / ".nvm");
    // The name .nvm is already taken in the Trash, so both the folder and its record get the same
    // new name, .nvm.2, and nothing is overwritten.
    trash(h / ".nvm");
    EXPECT_TRUE(fs::exists(home.data() / "Trash/info/.nvm.2.trashinfo"));
    EXPECT_TRUE(fs::is_directory(home.data() / "Trash/files/.nvm.2"));
    EXPECT_TRUE(m.isGuardedFolder("/", {}));
    EXPECT_TRUE(m.isGuardedFolder(h.parent_path(), {}));
    EXPECT_TRUE(m.isGuardedFolder("/usr/local", {}));
    // The second argument adds folders to guard, here a Homebrew prefix. The slash at the end must
    // not make the path look like a different one.
    EXPECT_TRUE(m.isGuardedFolder(home.root() / "brew/", {home.root() / "brew"}));
    // A folder inside a guarded parent may still go; only .local/share itself is refused.
    EXPECT_FALSE(m.isGuardedFolder(h / ".local/share/mise", {}));
}

// A variable may name any folder: only one holding the manager's own files is its install.
TEST_F(Homes, AFolderAVariableNamesCountsOnlyWithTheManagersOwnFiles) {
    struct Case {
        M manager;
        std::string variable;
        std::string marker; // a file the manager itself keeps there
    };
    // A marker ending in "/" is created as a folder, any other as a file. The loop relies on that
    // slash to tell them apart.
    const std::vector<Case> cases = {
        {M::nvm, "NVM_DIR", "nvm.sh"},           {M::fnm, "FNM_DIR", "node-versions/"},
        {M::volta, "VOLTA_HOME", "bin/volta"},   {M::nodenv, "NODENV_ROOT", "shims/"},
        {M::rvm, "rvm_path", "scripts/rvm"},     {M::rbenv, "RBENV_ROOT", "libexec/rbenv"},
        {M::pyenv, "PYENV_ROOT", "shims/"},      {M::goenv, "GOENV_ROOT", "shims/"},
        {M::sdkman, "SDKMAN_DIR", "bin/sdkman-init.sh"}, {M::asdf, "ASDF_DATA_DIR", "installs/"},
        {M::mise, "MISE_DATA_DIR", "installs/"}, {M::bun, "BUN_INSTALL", "bin/bun"},
        {M::deno, "DENO_INSTALL", "bin/deno"},
    };
    for (const auto& c : cases) {
        const fs::path folder = home.root() / ("some-" + c.variable);
        // Something such a folder may well hold, but none of the manager's own files.
        dir(folder / "versions/v20.0.0");
        dir(folder / "bin");
        file(folder / "bin/tool");
        env[c.variable] = folder.string();
        // Checked once before the marker exists and once after, so the marker is the only
        // difference between the two results.
        EXPECT_EQ(migration().findings(c.manager).folders, std::vector<fs::path>{}) << c.variable;
        if (c.marker.ends_with('/')) {
            dir(folder / c.marker);
        } else {
            file(folder / c.marker);
        }
        // The installers' findings are their programs.
        const bool installer = c.manager == M::bun || c.manager == M::deno;
        // For bun and deno the program itself is expected, for example some-BUN_INSTALL/bin/bun,
        // and for the others the whole folder.
        EXPECT_EQ(migration().findings(c.manager).folders, std::vector<fs::path>{installer ? folder / c.marker : folder})
            << c.variable;
        // Removed again so that one case does not affect the next.
        env.erase(c.variable);
    }
    // The system's own folders, whatever a variable says.
    env["NVM_DIR"] = "/usr";
    EXPECT_EQ(migration().findings(M::nvm).folders, std::vector<fs::path>{});
    auto m = migration();
    for (const char* system : {"/usr", "/etc", "/opt", "/var", "/usr/share", "/usr/lib/", "/usr/bin/bun", "/etc/nvm"}) {
        EXPECT_TRUE(m.isGuardedFolder(system, {})) << system;
    }
    // Outside the home folder only what the user owns may move.
    const fs::path others = home.root() / "someone-elses";
    dir(others);
    // Giving a folder to another user needs root, so this part is skipped for ordinary users. The
    // second chown hands the folder back, because the check after the block expects it to be owned
    // by whoever runs the test.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(others.c_str(), 4242, 4242), 0);
        EXPECT_TRUE(m.isGuardedFolder(others, {}));
        ASSERT_EQ(::chown(others.c_str(), 0, 0), 0);
    }
    EXPECT_FALSE(m.isGuardedFolder(others, {}));
    // A missing path has no owner to compare, and it is expected to be refused and not let
    // through.
    EXPECT_TRUE(m.isGuardedFolder("/var/nothing-here", {}));

}

TEST_F(Homes, GlobalPackagesOfVersions) {
    fs::path prefix = h / ".nvm/versions/node/v20.11.0";
    // The command "a/b" contains a slash and must be dropped; tsc and tsserver stay.
    file(prefix / "lib/node_modules/typescript/package.json", R"({"name":"typescript","version":"5.3.3","bin":{"tsc":"x","tsserver":"y","a/b":"z"}})");
    // Here "bin" is a single path without a command name. The command is then the package name
    // without its scope: "@scope/tool" gives "tool".
    file(prefix / "lib/node_modules/@scope/tool/package.json", R"({"name":"@scope/tool","version":"1.0.0","bin":"cli.js"})");
    // npm comes with Node itself, so it is not expected in the list, and neither is the package
    // below with an empty version.
    file(prefix / "lib/node_modules/npm/package.json", R"({"name":"npm","version":"10.0.0"})");
    file(prefix / "lib/node_modules/empty/package.json", R"({"name":"empty","version":""})");
    // A linked package has no copy to reinstall. It is named under skipped, so the user learns
    // that it will not move.
    link(h / "src/mine", prefix / "lib/node_modules/mine");
    file(h / ".rbenv/versions/3.3.0/lib/ruby/gems/3.3.0/specifications/rails-7.1.gemspec",
         "Gem::Specification.new do |s|\n  s.name = \"rails\".freeze\n  s.version = \"7.1.0\"\n  s.executables = [\"rails\".freeze]\nend\n");
    // This gem declares no executables and is not expected among the packages, while rails with
    // its command is.
    file(h / ".rbenv/versions/3.3.0/lib/ruby/gems/3.3.0/specifications/json-2.gemspec",
         "  s.name = \"json\"\n  s.version = \"2.7.0\"\n");
    fs::path site = h / ".pyenv/versions/3.12.1/lib/python3.12/site-packages";
    file(site / "black-24.1.dist-info/INSTALLER", "pip\n");
    file(site / "black-24.1.dist-info/entry_points.txt", "[console_scripts]\nblack = black:main\n");
    // The headers end at the blank line. The "Name: other" after it belongs to the description and
    // must not replace "black".
    file(site / "black-24.1.dist-info/METADATA", "Metadata-Version: 2.1\nName: black\nVersion: 24.1.0\n\nName: other\n");
    file(site / "conda-1.dist-info/INSTALLER", "conda\n");
    auto m = migration();
    auto node = m.globals(M::nvm, m.findings(M::nvm).versions);
    ASSERT_EQ(node.size(), 1u);
    EXPECT_EQ(node[0].packages, (std::vector<GlobalPackage>{{"@scope/tool", "1.0.0", {"tool"}}, {"typescript", "5.3.3", {"tsc", "tsserver"}}}));
    EXPECT_EQ(node[0].skipped, std::vector<std::string>{"mine (linked with npm link)"});
    dir(h / ".rbenv/versions/3.3.0");
    auto ruby = m.globals(M::rbenv, m.findings(M::rbenv).versions);
    ASSERT_EQ(ruby.size(), 1u);
    EXPECT_EQ(ruby[0].packages, (std::vector<GlobalPackage>{{"rails", "7.1.0", {"rails"}}}));
    auto python = m.globals(M::pyenv, m.findings(M::pyenv).versions);
    ASSERT_EQ(python.size(), 1u);
    EXPECT_EQ(python[0].packages, (std::vector<GlobalPackage>{{"black", "24.1.0", {"black"}}}));
    // For goenv no packages are looked up, so even a version passed in by hand gives an empty
    // list.
    EXPECT_TRUE(m.globals(M::goenv, {{"go", "1.22.0", "1.22.0", {}, false, {}}}).empty());
}

TEST(GlobalPackageMoves, ValidityCommandsAndBatches) {
    struct Case {
        std::string name, version, tool;
        bool valid;
    };
    // The cases sit at the edges: 214 characters pass and 215 do not, and "+" is allowed in a node
    // version but not in a ruby one. A leading "-" is refused because a package tool could read it
    // as an option.
    for (const Case& c : std::vector<Case>{{"@scope/pkg", "1.0.0", "node", true},
                                           {"a/b/c", "1.0.0", "node", false},
                                           {"-x", "1.0.0", "node", false},
                                           {".x", "1.0.0", "node", false},
                                           {"@/x", "1.0.0", "node", false},
                                           {std::string(214, 'a'), "1", "node", true},
                                           {std::string(215, 'a'), "1", "node", false},
                                           {"x", "1.0.0+build", "node", true},
                                           {"x", "1.0.0+build", "ruby", false},
                                           {"x", "-1", "ruby", false},
                                           {"x", "1 0", "python", false},
                                           {"black-", "1", "python", false},
                                           {"black", "24.1", "python", true},
                                           {"x", "1", "go", false}}) {
        EXPECT_EQ(GlobalPackages::isValid(c.name, c.version, c.tool), c.valid) << c.name << " " << c.version << " " << c.tool;
    }
    // The second name is invalid and must never reach a command, but it still needs a result of
    // its own.
    VersionGlobals g{"node", "v20.11.0", "20.11.0", {{"a", "1", {}}, {"-bad", "1", {}}, {"b", "2", {}}, {"c", "3", {}}}, {}};
    std::vector<std::vector<std::string>> runs;
    // The fake fails any command of more than five words and the one for b@2. The batch has seven
    // words, so it fails, and the packages are tried one by one with five words each. That makes
    // four runs: the batch, a, b and c.
    auto moves = GlobalPackages::reinstall(g, [&](const std::vector<std::string>& command) -> std::optional<std::string> {
        runs.push_back(command);
        if (command.size() > 5 || command.back() == "b@2") {
            return "npm exited with status 1";
        }
        return std::nullopt;
    });
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"npm", "install", "-g", "--", "a@1", "b@2", "c@3"}));
    // There is one result per package in the original order. A failed batch does not count against
    // a and c, which went in on their own.
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[0].failure, std::nullopt);
    EXPECT_EQ(moves[1].failure, "not a valid node package name or version");
    EXPECT_EQ(moves[2].failure, "npm exited with status 1");
    EXPECT_EQ(moves[3].failure, std::nullopt);
    // The callback reports a test failure if it is ever called, so this proves that no command is
    // tried for an unsupported tool.
    auto go = GlobalPackages::reinstall({"go", "1.22", "1.22", {{"a", "1", {}}, {"b", "1", {}}}, {}},
                                        [](const auto&) -> std::optional<std::string> { ADD_FAILURE(); return std::nullopt; });
    EXPECT_EQ(go[1].failure, "Quillfen can't reinstall go packages");
    EXPECT_EQ(GlobalPackages::execArguments("node", "20.11.0", {"npm", "install"}),
              (std::vector<std::string>{"exec", "node@20.11.0", "--", "npm", "install"}));
    // The prefix setting is removed in any mix of upper and lower case, and GEM_HOME goes too, so
    // packages land in the new version and not in the old manager's folder. Unrelated settings
    // such as the npm cache stay.
    auto cleaned = GlobalPackages::installEnvironment({{"NPM_CONFIG_PREFIX", "x"}, {"Npm_Config_Prefix", "y"},
                                                      {"npm_config_cache", "z"}, {"GEM_HOME", "g"}, {"PATH", "/bin"}});
    EXPECT_EQ(cleaned, (quillfen::platform::Environment{{"PATH", "/bin"}, {"npm_config_cache", "z"}}));

    using D = RemovalDecision;
    std::vector<GlobalMove> failed{{"node", "v1", "1", {"a", "1", {}}, "boom"}};
    EXPECT_TRUE(std::holds_alternative<D::NotRequested>(D(false, false, true, failed).value));
    // With a true second argument the answer is Remove even though a move failed and the third
    // argument is false.
    EXPECT_TRUE(std::holds_alternative<D::Remove>(D(true, true, false, failed).value));
    EXPECT_TRUE(std::holds_alternative<D::Remove>(D(true, false, true, {}).value));
    // Nothing failed here, yet a false third argument still gives Keep. The decltype names the
    // variant's type, so the whole value can be compared, including the flag inside Keep.
    EXPECT_EQ(D(true, false, false, {}).value, (decltype(D(true, false, false, {}).value)(D::Keep{{}, true})));
}

} // namespace
