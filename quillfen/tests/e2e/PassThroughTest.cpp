/*
 * Checks how the tool hands `runtime` and `xcode` command lines to a separate installer: by exec
 * in the same process, or as a child when it has lines of its own to print afterwards. The earlier
 * tests run a copy of the tool against a shell script that echoes what it received and exits 7, so
 * process, name, arguments and status can be read back. The last two use the real installer and
 * compare its help and refusals with the tool's style.
 */
#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "testing/TempHome.hpp"

#include <filesystem>
#include <gtest/gtest.h>

using namespace quillfen::tool::test;
namespace fs = std::filesystem;

namespace {

// A copy of the tool outside the bundle, named qf, with a fake quillfen-runtimes that
// reports its pid, the name it was given and its arguments.
struct FakeRuntimes {
    // Declared first because the two paths below are built from its root, and members are
    // initialized in declaration order.
    quillfen::testing::TempHome home;
    fs::path tool = home.root() / "bin" / "qf";
    fs::path fake = home.root() / "fake-runtimes";

    FakeRuntimes() {
        fs::create_directories(tool.parent_path());
        fs::copy_file(toolPath(), tool);
        // Status 7 differs from the 0 and 1 the tool itself returns in these tests, so seeing it
        // shows the script's status came through. `$*` joins the arguments with spaces, which is
        // why argc is printed as well.
        quillfen::testing::writeFile(fake, "#!/bin/sh\n"
                                           "echo \"pid=$$ name=$QUILLFEN_RUNTIMES_BIN_NAME argc=$# args=$*\"\n"
                                           "exit 7\n");
        fs::permissions(fake, fs::perms::owner_all);
    }

    std::vector<std::string> environment() const {
        auto env = quillfen::platform::Subprocess::currentEnvironment();
        // Without an equals sign the prefix also matches QUILLFEN_RUNTIMES_BIN_NAME, so inherited
        // copies of both variables go before the new ones are added.
        std::erase_if(env, [](const std::string& e) { return e.starts_with("QUILLFEN_RUNTIMES_BIN"); });
        env.push_back("QUILLFEN_RUNTIMES_BIN=" + fake.string());
        // The cases expect `qf` or `qf runtime`, so the tool has to overwrite an inherited name.
        env.push_back("QUILLFEN_RUNTIMES_BIN_NAME=stale value");
        return env;
    }

    // Runs the tool from a shell that prints its own pid first, then execs the tool.
    quillfen::platform::SubprocessResult run(const std::string& words) const {
        // exec keeps the pid, so a tool that execs the installer reports the pid the shell
        // printed. The words are left unquoted for the shell to split: `runtime install node 22`
        // becomes four arguments.
        return runTool({"-c", "echo \"shell=$$\"; exec " + shellQuoted(tool.string()) + " " + words}, environment(),
                       "/bin/sh");
    }
};

std::string field(const std::string& out, const std::string& key) {
    size_t at = out.find(key + "=");
    if (at == std::string::npos) {
        return "";
    }
    at += key.size() + 1;
    // A value ends at a space or newline, so `name=qf runtime` would yield just `qf`. With no
    // terminator the count is huge and substr stops at the end of the text.
    return out.substr(at, out.find_first_of(" \n", at) - at);
}

} // namespace

TEST(PassThrough, ExecsTheInstallerUnderTheRouteName) {
    FakeRuntimes fake;
    struct Case {
        std::string words;
        std::string line; // after the pid
    };
    // `runtime` moves out of the arguments into the name, while `xcode` stays an argument under
    // plain `qf`: `runtime install node 22` and `xcode select 16.2` both give argc=3. After
    // `list`, `migrate` is an ordinary argument.
    std::vector<Case> cases{
        {"runtime", "name=qf runtime argc=0 args="},
        {"runtime install node 22", "name=qf runtime argc=3 args=install node 22"},
        {"runtime list --json -- x", "name=qf runtime argc=4 args=list --json -- x"},
        {"runtime list migrate", "name=qf runtime argc=2 args=list migrate"},
        {"xcode", "name=qf argc=1 args=xcode"},
        {"xcode select 16.2", "name=qf argc=3 args=xcode select 16.2"},
        {"runtime install --help", "name=qf runtime argc=2 args=install --help"},
        {"help xcode select", "name=qf argc=3 args=help xcode select"},
        {"xcode --help", "name=qf argc=2 args=xcode --help"},
        {"help xcode", "name=qf argc=2 args=help xcode"},
    };
    for (const auto& c : cases) {
        auto r = fake.run(c.words);
        EXPECT_EQ(r.exitCode, 7) << c.words;
        std::string shellPid = field(r.stdoutData, "shell");
        // field returns an empty string for a missing key, so two missing pids would compare equal
        // without this check.
        ASSERT_FALSE(shellPid.empty()) << r.stdoutData << r.stderrData;
        EXPECT_EQ(field(r.stdoutData, "pid"), shellPid) << c.words;
        std::string line = r.stdoutData.substr(r.stdoutData.find("pid="));
        EXPECT_EQ(line, "pid=" + shellPid + " " + c.line + "\n") << c.words;
    }
}

TEST(PassThrough, HelpOfRuntimeRunsTheInstallerThenPrintsTheFooter) {
    FakeRuntimes fake;
    for (const std::string words : {"runtime --help", "help runtime", "runtime -h"}) {
        auto r = fake.run(words);
        EXPECT_EQ(r.exitCode, 7) << words;
        std::string shellPid = field(r.stdoutData, "shell");
        // A child, not an exec: its pid differs from ours.
        EXPECT_NE(field(r.stdoutData, "pid"), shellPid);
        // Comparing from name= to the end fixes the order too: the script's line has to be out
        // before the footer.
        std::string rest = r.stdoutData.substr(r.stdoutData.find("name="));
        EXPECT_EQ(rest, "name=qf runtime argc=1 args=--help\n"
                        "\nCommands of runtime itself:\n"
                        "  migrate  Take over other version managers' versions and turn them off\n"
                        "\nRun `qf runtime <command> --help` for their help.\n")
            << words;
    }
    // migrate is the tool's own: its help page, no installer.
    auto r = fake.run("help runtime migrate");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.stdoutData.find("Take over other version managers' versions and turn them off\n\nUsage: qf runtime "
                                "migrate"),
              std::string::npos);
}

TEST(PassThrough, MissingInstallerFails) {
    FakeRuntimes fake;
    auto env = fake.environment();
    std::erase_if(env, [](const std::string& e) { return e.starts_with("QUILLFEN_RUNTIMES_BIN="); });
    env.push_back("QUILLFEN_RUNTIMES_BIN=" + (fake.home.root() / "nothing").string());
    auto r = runTool({"runtime", "list"}, env, fake.tool.string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stderrData, "qf: QUILLFEN_RUNTIMES_BIN is not an executable file: " +
                                (fake.home.root() / "nothing").string() + "\n");
}

TEST(PassThrough, RealInstallerAnswersTheHelpOfRuntime) {
    const std::string footer = "\nCommands of runtime itself:\n"
                               "  migrate  Take over other version managers' versions and turn them off\n"
                               "\nRun `quillfen runtime <command> --help` for their help.\n";
    for (const auto& args : std::vector<std::vector<std::string>>{{"runtime", "--help"}, {"help", "runtime"}}) {
        auto r = runTool(args);
        EXPECT_EQ(r.exitCode, 0) << r.stderrData;
        // The installer names itself after the route it was given.
        EXPECT_NE(r.stdoutData.find("Usage: quillfen runtime "), std::string::npos) << r.stdoutData;
        // The subtraction below is unsigned: with output shorter than the footer it would wrap
        // around.
        ASSERT_GT(r.stdoutData.size(), footer.size());
        EXPECT_EQ(r.stdoutData.substr(r.stdoutData.size() - footer.size()), footer);
    }
}

// A command line the installer refuses is told as the tool tells its own: the program's
// name, the message, the usage line and where the help is; status 1 like every error.
TEST(PassThrough, RealInstallerRefusesAWordAsTheToolDoes) {
    const struct {
        std::vector<std::string> args;
        std::string message;
        std::string usage;
    } cases[] = {
        {{"runtime", "--frob"}, "quillfen: unknown option: --frob\n", "usage: quillfen runtime "},
        {{"runtime", "frob"}, "quillfen: unknown command: frob\n", "usage: quillfen runtime "},
        {{"runtime", "list", "--frob"}, "quillfen: unknown option: --frob\n", "usage: quillfen runtime list "},
    };
    for (const auto& c : cases) {
        auto r = runTool(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args.back();
        EXPECT_EQ(r.stdoutData, "") << c.args.back();
        EXPECT_TRUE(r.stderrData.starts_with(c.message + c.usage)) << r.stderrData;
        // Three arguments mean a subcommand was reached, so the hint names it: `runtime list
        // --frob` ends with `see quillfen runtime list --help`.
        const std::string see = "\nsee quillfen runtime" + std::string(c.args.size() > 2 ? " list" : "") + " --help\n";
        EXPECT_TRUE(r.stderrData.ends_with(see)) << r.stderrData;
        EXPECT_EQ(r.stderrData.find("error:"), std::string::npos) << r.stderrData;
    }
}
