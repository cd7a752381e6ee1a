// quillfen runtime migrate end to end: a home with nvm and rbenv, the versions installed
// through quillfen-runtimes-testbed from a loopback HTTPS server, real zsh reading the
// start-up files afterwards, the undo and the removal to the Trash.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/Subprocess.hpp"
#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"
#include "testing/TestCa.hpp"

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using quillfen::tool::test::runTool;

namespace {

// The trailing space belongs to the marker: a turned-off line is this prefix followed by the
// untouched original, so removing the prefix restores the line byte for byte.
const std::string kOff = "#quillfen-off# ";

const std::string kZshrc = "# my zsh setup\n"
                           "export NVM_DIR=\"$HOME/.nvm\"\n"
                           "[ -s \"$NVM_DIR/nvm.sh\" ] && \\. \"$NVM_DIR/nvm.sh\"  # This loads nvm\n"
                           "eval \"$(rbenv init - zsh)\"\n"
                           "alias ll='ls -l'\n";
// The alias calls nvm but is not part of its setup, so the plan lists it as left alone and counts
// only the first two lines.
const std::string kBashrc = "export NVM_DIR=\"$HOME/.nvm\"\n"
                            "[ -s \"$NVM_DIR/nvm.sh\" ] && \\. \"$NVM_DIR/nvm.sh\"\n"
                            "alias n='nvm use'\n";

// The tree's files and links with their contents, so any write shows.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // The map is ordered by relative path, so comparing two snapshots does not depend on the order
    // in which the directory iterator returns entries.
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string key = fs::relative(it->path(), root).string();
        // Links are tested first because is_regular_file follows them: a link to a file would
        // otherwise be recorded as that file's contents, and a changed target with equal contents
        // would go unnoticed.
        if (it->is_symlink()) {
            out[key] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            out[key] = qtest::readFile(it->path());
        } else {
            out[key] = "<dir>";
        }
    }
    return out;
}

std::string shellQuoted(const std::string& word) { return quillfen::tool::test::shellQuoted(word); }

// Gives each test its own home, HTTPS server, runtime store and copy of the tool. Members are
// initialised in the order they are declared, so home has to stay before ca, and ca before server,
// which is built from it. SetUp then publishes the archives and writes the wrapper and the old
// managers' files, and migrate() runs the tool against all of them.
class Migrate : public ::testing::Test {
protected:
    qtest::TempHome home;
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    fs::path h = home.home();
    fs::path store = home.root() / "store";
    fs::path log = home.root() / "packages.log";
    fs::path tool = home.root() / "bin/quillfen";

    void SetUp() override {
        fs::create_directories(home.tmp());
        nlohmann::json config = {{"base", server.base()}, {"ca_file", ca.caFile().string()}, {"pause_ms", 1}};
        qtest::writeFile(home.root() / "testbed.json", config.dump());
        server.serve("/fixture/releases-0.json", qtest::Reply::ok(R"([{"version":"1.2.0"},{"version":"1.3.0"}])"));
        // An ASSERT inside publish returns only from publish itself. This wrapper makes SetUp stop
        // too, instead of going on with an archive that was not served.
        ASSERT_NO_FATAL_FAILURE(publish("1.2.0"));
        ASSERT_NO_FATAL_FAILURE(publish("1.3.0"));
        // This also creates the bin folder, which the copy_file below needs because it makes no
        // parent folders.
        writeWrapper();
        writeHome();
        // A copy outside the bundle: inside it the tool runs only the bundle's installer.
        fs::copy_file(quillfen::tool::test::toolPath(), tool);
    }

    // The fixture tool's archive carries a fake npm and gem that record how they ran.
    void publish(const std::string& version) {
        fs::path src = home.root() / ("src-" + version);
        // The recorder appends one line per run, made of its own name, its arguments, the working
        // folder and three variables. ${GEM_HOME-unset} prints "unset" only when the variable does
        // not exist, so one that is merely emptied would show up as an empty value and fail the
        // log comparison.
        std::string recorder = "#!/bin/sh\n{ printf '%s' \"$(basename \"$0\")\"; for a in \"$@\"; do printf ' %s' \"$a\"; done;\n"
                               "  echo \" | pwd=$(pwd) GEM_HOME=${GEM_HOME-unset} NODE_PATH=${NODE_PATH-unset} "
                               "NPM_CONFIG_PREFIX=${NPM_CONFIG_PREFIX-unset}\"; } >> " + shellQuoted(log.string()) + "\n";
        qtest::writeFile(src / ("fixture-" + version) / "bin/fixture", "#!/bin/sh\necho fixture " + version + "\n");
        qtest::writeFile(src / ("fixture-" + version) / "bin/npm", recorder);
        qtest::writeFile(src / ("fixture-" + version) / "bin/gem", recorder);
        for (const char* name : {"fixture", "npm", "gem"}) {
            // The scripts are written as plain files, so they need the execute bit before tar
            // stores their modes in the archive.
            fs::permissions(src / ("fixture-" + version) / "bin" / name, fs::perms::owner_all | fs::perms::group_read);
        }
        fs::path archive = home.root() / ("fixture-" + version + ".tar.gz");
        quillfen::platform::SubprocessOptions tar;
        // With -C the archive's paths start at fixture-1.2.0/ and do not carry the temporary
        // folder's path.
        tar.argv = {"tar", "-czf", archive.string(), "-C", src.string(), "fixture-" + version};
        ASSERT_TRUE(quillfen::platform::Subprocess::run(tar).succeeded());
        std::string bytes = qtest::readFile(archive);
        quillfen::platform::SubprocessOptions sum;
        sum.argv = {"sha256sum", archive.string()};
        // sha256sum prints 64 hex digits followed by the file name. Only the digits are kept, and
        // the served checksum line names the bare archive instead of its local path.
        std::string sha = quillfen::platform::Subprocess::run(sum).stdoutData.substr(0, 64);
        std::string base = "/fixture/" + version + "/fixture-" + version + ".tar.gz";
        server.serve(base, qtest::Reply::ok(bytes));
        server.serve(base + ".sha256", qtest::Reply::ok(sha + "  fixture-" + version + ".tar.gz\n"));
    }

    // Node and Ruby of the fixture home are served as the fixture tool; everything else
    // goes to the testbed unchanged.
    void writeWrapper() {
        fs::path wrapper = home.root() / "bin/quillfen-runtimes";
        std::string testbed = std::string(QUILLFEN_BIN_DIR) + "/quillfen-runtimes-testbed";
        qtest::writeFile(wrapper,
                         "#!/bin/sh\n"
                         "for a in \"$@\"; do\n"
                         "  case \"$a\" in node|ruby) a=fixture ;; node@*|ruby@*) a=\"fixture@${a#*@}\" ;; esac\n"
                         "  set -- \"$@\" \"$a\"; shift\n"
                         "done\n"
                         "if [ \"$1\" = --json ] && [ \"$2\" = list ]; then\n"
                         "  " + shellQuoted(testbed) + " \"$@\" | python3 -c 'import json,sys; d=json.load(sys.stdin); "
                         "d[\"node\"]=d.get(\"fixture\",[]); d[\"ruby\"]=d.get(\"fixture\",[]); print(json.dumps(d))'\n"
                         "  exit $?\n"
                         "fi\n"
                         "exec " + shellQuoted(testbed) + " \"$@\"\n");
        fs::permissions(wrapper, fs::perms::owner_all);
    }

    // The versions have to match the published ones: nvm's node v1.2.0 and rbenv's ruby 1.3.0 are
    // also their managers' defaults. Each holds one global package, and cowsay declares two
    // commands so that the plan has to list both.
    void writeHome() {
        fs::create_directories(h / ".nvm/versions/node/v1.2.0/lib/node_modules");
        qtest::writeFile(h / ".nvm/versions/node/v1.2.0/lib/node_modules/cowsay/package.json",
                         R"({"name":"cowsay","version":"1.5.0","bin":{"cowsay":"./cli.js","cowthink":"./cli.js"}})");
        qtest::writeFile(h / ".nvm/alias/default", "v1.2.0\n");
        qtest::writeFile(h / ".nvm/nvm.sh", "nvm() { echo nvm \"$@\"; }\n");
        qtest::writeFile(h / ".rbenv/versions/1.3.0/lib/ruby/gems/1.3.0/specifications/rake-13.1.0.gemspec",
                         "Gem::Specification.new do |s|\n  s.name = \"rake\"\n  s.version = \"13.1.0\"\n"
                         "  s.executables = [\"rake\"]\nend\n");
        qtest::writeFile(h / ".rbenv/version", "1.3.0\n");
        qtest::writeFile(h / ".zshrc", kZshrc);
        qtest::writeFile(h / ".bashrc", kBashrc);
    }

    // Only this home's folders: the managers' own variables of the machine running the
    // tests (PYENV_ROOT, ...) must not lead outside it.
    quillfen::platform::Environment homeEnvironment() {
        return {{"HOME", h.string()},
                {"XDG_CONFIG_HOME", home.config().string()},
                {"XDG_DATA_HOME", home.data().string()},
                {"XDG_CACHE_HOME", home.cache().string()},
                {"TMPDIR", home.tmp().string()},
                {"PATH", "/usr/bin:/bin"}};
    }

    // Adds to the clean home the paths of the test's own store, wrapper and testbed configuration.
    // The last three variables imitate a shell where the old managers are still active; the
    // recorder's log shows whether they reach the package installers.
    std::vector<std::string> environment() {
        auto env = homeEnvironment();
        env["QUILLFEN_TESTBED_CONFIG"] = (home.root() / "testbed.json").string();
        env["QUILLFEN_RUNTIMES"] = store.string();
        env["QUILLFEN_RUNTIMES_BIN"] = (home.root() / "bin/quillfen-runtimes").string();
        env["NODE_PATH"] = "/old/node/path";
        env["GEM_HOME"] = (h / ".rbenv/gems").string();
        env["NPM_CONFIG_PREFIX"] = (h / ".nvm").string();
        return quillfen::platform::environmentEntries(env);
    }

    quillfen::platform::SubprocessResult migrate(std::vector<std::string> args) {
        args.insert(args.begin(), {"runtime", "migrate"});
        return runTool(args, environment(), tool.string());
    }

    // What an interactive zsh of this home finds for the name.
    std::string whence(const std::string& name) {
        quillfen::platform::SubprocessOptions options;
        // The -i flag makes zsh read .zshrc, which is what is being tested, and whence -w answers
        // in the form "name: kind", such as "nvm: function" or "nvm: none". The clean environment
        // is used so that the answer comes from the start-up files alone.
        options.argv = {"zsh", "-ic", "whence -w " + name};
        options.environment = quillfen::platform::environmentEntries(homeEnvironment());
        options.deadline = std::chrono::seconds(60);
        return quillfen::platform::Subprocess::run(options).stdoutData;
    }
};

TEST_F(Migrate, DryRunPrintsThePlanAndWritesNothing) {
    // The snapshot covers the whole temporary root, not just the home, so a write to the store,
    // the configuration or the package log would show up as well.
    auto before = snapshot(home.root());
    auto r = migrate({"--dry-run"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrData;
    // The whole output is compared, so wording and order both count. The arrow appears only where
    // the name changes: nvm's v1.2.0 loses its "v", while rbenv's 1.3.0 is already the version to
    // install.
    EXPECT_EQ(r.stdoutData,
              "nvm (nvm):\n"
              "  node: v1.2.0 \u2192 1.2.0 (default)\n"
              "  global packages of node v1.2.0 (into Quillfen's node 1.2.0):\n"
              "    cowsay 1.5.0 \u2014 cowsay, cowthink\n"
              "    reinstall: quillfen runtime exec node@1.2.0 -- npm install -g -- cowsay@1.5.0\n"
              "  folders (stay): " + (h / ".nvm").string() + "\n"
              "rbenv (rbenv):\n"
              "  ruby: 1.3.0 (default)\n"
              "  global packages of ruby 1.3.0 (into Quillfen's ruby 1.3.0):\n"
              "    rake 13.1.0 \u2014 rake\n"
              "    reinstall: quillfen runtime exec ruby@1.3.0 -- gem install --conservative --no-document rake:13.1.0\n"
              "  folders (stay): " + (h / ".rbenv").string() + "\n"
              "plan: install these versions with quillfen-runtimes, make the defaults its global ones, reinstall the "
              "global packages into them, then turn off these lines (a manager stays on if its default does not install):\n" +
              (h / ".zshrc").string() + ": would turn off 3 line(s)\n"
              "  2: export NVM_DIR=\"$HOME/.nvm\"\n"
              "  3: [ -s \"$NVM_DIR/nvm.sh\" ] && \\. \"$NVM_DIR/nvm.sh\"  # This loads nvm\n"
              "  4: eval \"$(rbenv init - zsh)\"\n" +
              (h / ".bashrc").string() + ": would turn off 2 line(s)\n"
              "  1: export NVM_DIR=\"$HOME/.nvm\"\n"
              "  2: [ -s \"$NVM_DIR/nvm.sh\" ] && \\. \"$NVM_DIR/nvm.sh\"\n" +
              (h / ".bashrc").string() + ": lines left as they are (not safe to turn off alone; edit by hand if needed):\n"
              "  3: alias n='nvm use'\n");
    EXPECT_EQ(snapshot(home.root()), before);
    // The plan comes from local files alone: not even the list of releases is requested.
    EXPECT_EQ(server.count("/fixture/releases-0.json"), 0u);
}

TEST_F(Migrate, InstallsThroughTheTestbedTurnsLinesOffUndoesAndRemoves) {
    // Shows that the function is there before the migration; without this, the later "nvm: none"
    // could also mean that it never loaded.
    EXPECT_EQ(whence("nvm"), "nvm: function\n");
    auto r = migrate({});
    ASSERT_EQ(r.exitCode, 0) << r.stdoutData << r.stderrData;
    const std::string& out = r.stdoutData;
    EXPECT_NE(out.find("$ quillfen runtime install node 1.2.0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("$ quillfen runtime use -g node 1.2.0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("$ quillfen runtime exec node@1.2.0 -- npm install -g -- cowsay@1.5.0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("nvm: global packages reinstalled: cowsay 1.5.0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("rbenv: global packages reinstalled: rake 13.1.0\n"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("open a new terminal tab to use them; undo the shell lines: quillfen runtime migrate --undo\n"));
    // Both runtimes land under fixture because the wrapper renamed node and ruby on their way to
    // the testbed.
    EXPECT_TRUE(fs::is_directory(store / "fixture/1.2.0"));
    EXPECT_TRUE(fs::is_directory(store / "fixture/1.3.0"));
    // The package installers ran in the temporary folder without the old managers' variables.
    const std::string tmp = home.tmp().string();
    // Comparing the complete log also proves that each installer ran exactly once, nvm's package
    // before rbenv's.
    EXPECT_EQ(qtest::readFile(log),
              "npm install -g -- cowsay@1.5.0 | pwd=" + tmp + " GEM_HOME=unset NODE_PATH=unset NPM_CONFIG_PREFIX=unset\n"
              "gem install --conservative --no-document rake:13.1.0 | pwd=" + tmp +
                  " GEM_HOME=unset NODE_PATH=unset NPM_CONFIG_PREFIX=unset\n");
    EXPECT_EQ(qtest::readFile(h / ".zshrc"), "# my zsh setup\n" + kOff + "export NVM_DIR=\"$HOME/.nvm\"\n" + kOff +
                                                 "[ -s \"$NVM_DIR/nvm.sh\" ] && \\. \"$NVM_DIR/nvm.sh\"  # This loads nvm\n" +
                                                 kOff + "eval \"$(rbenv init - zsh)\"\nalias ll='ls -l'\n");
    EXPECT_EQ(whence("nvm"), "nvm: none\n");
    // Without --remove only the shell lines go off; the manager's folder stays, which the undo
    // below depends on to bring the function back.
    EXPECT_TRUE(fs::is_directory(h / ".nvm"));

    // The dry run comes before the real undo, while the three marked lines are still there to be
    // counted.
    auto dry = migrate({"--undo", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.stderrData;
    EXPECT_NE(dry.stdoutData.find(": would turn back on 3 line(s)\n"), std::string::npos) << dry.stdoutData;
    auto undo = migrate({"--undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.stderrData;
    EXPECT_EQ(qtest::readFile(h / ".zshrc"), kZshrc);
    EXPECT_EQ(qtest::readFile(h / ".bashrc"), kBashrc);
    EXPECT_EQ(whence("nvm"), "nvm: function\n");
    // A repeated undo finds no marked line and only reports that.
    EXPECT_EQ(migrate({"--undo"}).stdoutData,
              "nothing to undo: no line starts with \"#quillfen-off# \" for a manager still installed\n");

    // The undo has turned all lines back on, so this run starts from the original start-up files,
    // and naming nvm limits it to that manager.
    auto removal = migrate({"nvm", "--remove"});
    ASSERT_EQ(removal.exitCode, 0) << removal.stdoutData << removal.stderrData;
    EXPECT_NE(removal.stdoutData.find("moved to the Trash: " + (h / ".nvm").string() + "\n"), std::string::npos)
        << removal.stdoutData;
    EXPECT_FALSE(fs::exists(h / ".nvm"));
    // The Trash keeps the folder under files and a matching .trashinfo under info, whose Path
    // entry records where it came from.
    EXPECT_TRUE(fs::is_directory(home.data() / "Trash/files/.nvm/versions/node/v1.2.0"));
    EXPECT_NE(qtest::readFile(home.data() / "Trash/info/.nvm.trashinfo").find("Path=" + (h / ".nvm").string() + "\n"),
              std::string::npos);
    // rbenv was not named: its lines stay on.
    EXPECT_NE(qtest::readFile(h / ".zshrc").find("\neval \"$(rbenv init - zsh)\"\n"), std::string::npos);
}

TEST_F(Migrate, RemovalRefusesAGuardedFolder) {
    // NVM_DIR set to the home folder itself: the lines go off, the folder stays.
    auto env = environment();
    env.push_back("NVM_DIR=" + h.string());
    // With NVM_DIR pointing at the home, nvm's layout is expected directly below it:
    // versions/node/v1.2.0 and alias/default instead of the same paths under .nvm.
    fs::create_directories(h / "versions/node/v1.2.0");
    qtest::writeFile(h / "alias/default", "v1.2.0\n");
    auto r = runTool({"runtime", "migrate", "nvm", "--remove"}, env, tool.string());
    EXPECT_EQ(r.exitCode, 1) << r.stdoutData << r.stderrData;
    // The home folder is shown as "~" in the message, and the refused move makes the whole command
    // exit with 1.
    EXPECT_NE(r.stdoutData.find("failed: Could not move ~ to the Trash: "), std::string::npos) << r.stdoutData;
    EXPECT_TRUE(fs::is_directory(h / "versions"));
    EXPECT_FALSE(fs::exists(home.data() / "Trash/files/home"));
}

TEST_F(Migrate, UsageErrorsAndNothingFound) {
    // Names are matched with their case, so "jEnv" is unknown although "jenv" is in the list, and
    // the valid nvm beside it does not save the call.
    auto unknown = migrate({"nvm", "jEnv"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.stderrData.find("unknown manager jEnv (one of: nvm fnm volta nodenv rvm rbenv chruby pyenv goenv "
                                      "jenv sdkman asdf mise bun deno xcodes)"),
              std::string::npos)
        << unknown.stderrData;
    auto undo = migrate({"--undo", "nvm"});
    EXPECT_EQ(undo.exitCode, 1);
    EXPECT_NE(undo.stderrData.find("--undo turns every line back on; it takes no manager and no --remove"), std::string::npos);
    // Known managers that are not present are no error. The message names them in the order of the
    // tool's own list, fnm before pyenv, not in the order given here.
    auto none = migrate({"pyenv", "fnm"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.stdoutData, "no fnm, pyenv found; nothing to migrate\n");
}

} // namespace
