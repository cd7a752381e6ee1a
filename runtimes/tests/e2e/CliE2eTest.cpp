/*
 * Runs the command-line program as a child process and checks its exit status, stdout and stderr.
 * Long outputs, such as help texts and the completion spec, are compared with golden files through
 * expectGolden, which can also rewrite them; shorter ones are matched in the tests. Runs whose
 * text depends on the program's displayed name pass an explicit environment, so a variable set in
 * the caller's shell does not change the result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtimes/tests/e2e/Program.hpp"
#include "platform/UserPaths.hpp"

using namespace quillfen::runtimes::testkit;

namespace {

// QUILLFEN_FIXTURES is a macro for the fixture folder, set by the build; name is relative to that
// folder.
std::string fixture(const std::string& name) { return std::string(QUILLFEN_FIXTURES) + "/" + name; }

// Compares with a golden file; QUILLFEN_UPDATE_GOLDENS=1 rewrites it instead.
void expectGolden(const std::string& name, const std::string& actual) {
    // A rewriting run compares nothing, so the new goldens have to be read by a person before they
    // are kept.
    if (quillfen::platform::UserPaths::current().variable("QUILLFEN_UPDATE_GOLDENS")) {
        std::ofstream(fixture(name), std::ios::binary | std::ios::trunc) << actual;
        return;
    }
    // Binary mode when reading and writing keeps line breaks untranslated, so the comparison is
    // byte for byte.
    std::ifstream in(fixture(name), std::ios::binary);
    // A fatal failure leaves only this function. Callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // so that a missing golden ends their test too.
    ASSERT_TRUE(in) << "missing golden " << name;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str()) << name;
}

// nullopt means the variable has no value at all, which is a different case from the empty string
// tried in BinNameAdjustment.
const std::map<std::string, std::optional<std::string>> kNoBinName = {{"QUILLFEN_RUNTIMES_BIN_NAME", std::nullopt}};

TEST(RuntimesCli, HelpGoldens) {
    // Help that was asked for goes to stdout with status 0; help shown because a command is
    // missing goes to stderr with status 2. Both share one golden, so the text must not depend on
    // the stream. For install, --help and "help install" give the long text and -h the short one.
    struct Case {
        std::vector<std::string> args;
        const char* golden;
        int status;
        bool onStdout;
    } cases[] = {
        {{"--help"}, "help-top.txt", 0, true},
        {{"-h"}, "help-top.txt", 0, true},
        {{}, "help-top.txt", 2, false},
        {{"install", "--help"}, "help-install-long.txt", 0, true},
        {{"help", "install"}, "help-install-long.txt", 0, true},
        {{"install", "-h"}, "help-install-short.txt", 0, true},
        {{"xcode"}, "help-xcode.txt", 2, false},
        {{"xcode", "--help"}, "help-xcode.txt", 0, true},
        {{"xcode", "select", "--help"}, "help-xcode-select.txt", 0, true},
        {{"xcode", "first-launch", "--help"}, "help-xcode-first-launch.txt", 0, true},
        {{"xcode", "platforms", "--help"}, "help-xcode-platforms.txt", 0, true},
        {{"xcode", "platform", "--help"}, "help-xcode-platform.txt", 0, true},
        {{"xcode", "platform", "install", "--help"}, "help-xcode-platform-install.txt", 0, true},
        {{"xcode", "platform", "remove", "--help"}, "help-xcode-platform-remove.txt", 0, true},
        {{"xcode", "session", "--help"}, "help-xcode-session.txt", 0, true},
        {{"xcode", "session", "status", "--help"}, "help-xcode-session-status.txt", 0, true},
        {{"xcode", "session", "clear", "--help"}, "help-xcode-session-clear.txt", 0, true},
        {{"xcode", "session", "set", "--help"}, "help-xcode-session-set.txt", 0, true},
        {{"exec", "--help"}, "help-exec-long.txt", 0, true},
        {{"use", "--help"}, "help-use-long.txt", 0, true},
    };
    for (const auto& c : cases) {
        auto o = run(c.args, kNoBinName);
        EXPECT_EQ(o.exitCode, c.status) << c.golden;
        ASSERT_NO_FATAL_FAILURE(expectGolden(c.golden, c.onStdout ? o.out : o.err));
        // The stream that does not carry the help must stay empty.
        EXPECT_EQ(c.onStdout ? o.err : o.out, "") << c.golden;
    }
}

TEST(RuntimesCli, GroupsAloneShowTheirHelp) {
    for (auto group : {"xcode", "font", "jsonc", "toml", "index"}) {
        auto o = run({group}, kNoBinName);
        EXPECT_EQ(o.exitCode, 2) << group;
        EXPECT_NE(o.err.find(std::string("Usage: quillfen-runtimes ") + group + " <COMMAND>"), std::string::npos) << o.err;
    }
    auto platform = run({"xcode", "platform"}, kNoBinName);
    EXPECT_EQ(platform.exitCode, 2);
    EXPECT_NE(platform.err.find("install  Download a simulator platform with xcodebuild"), std::string::npos);
    auto session = run({"xcode", "session"}, kNoBinName);
    // The group's help leaves set out, yet "xcode session set --help" still answers, as
    // HelpGoldens shows.
    EXPECT_EQ(session.err.find("  set "), std::string::npos); // hidden
}

TEST(RuntimesCli, BinNameAdjustment) {
    auto adjusted = run({"--help"}, {{"QUILLFEN_RUNTIMES_BIN_NAME", "quillfen runtime"}});
    EXPECT_EQ(adjusted.exitCode, 0);
    ASSERT_NO_FATAL_FAILURE(expectGolden("help-top-quillfen-runtime.txt", adjusted.out));
    // The replaced name also has to reach the usage line of a subcommand, and it may consist of
    // two words.
    auto sub = run({"install", "-h"}, {{"QUILLFEN_RUNTIMES_BIN_NAME", "quillfen runtime"}});
    EXPECT_NE(sub.out.find("Usage: quillfen runtime install [OPTIONS] <TOOL> [VERSION]"), std::string::npos);

    auto plain = run({"--help"}, kNoBinName);
    // An empty name and bytes that are not valid UTF-8 both count as no name: the help equals that
    // of the plain run.
    for (auto value : {"", "\xFF\xFE"}) {
        EXPECT_EQ(run({"--help"}, {{"QUILLFEN_RUNTIMES_BIN_NAME", value}}).out, plain.out);
    }
    // xcode is hidden, not gone; the spec does not change.
    auto xcode = run({"xcode", "platform", "install", "android"}, {{"QUILLFEN_RUNTIMES_BIN_NAME", "quillfen runtime"}});
    // Status 1 with this message means the arguments were parsed and the command ran; a refusal by
    // the parser would give 2.
    EXPECT_EQ(xcode.exitCode, 1);
    EXPECT_NE(xcode.err.find("unknown platform \"android\""), std::string::npos) << xcode.err;
    EXPECT_EQ(run({"completion-spec"}, {{"QUILLFEN_RUNTIMES_BIN_NAME", "quillfen runtime"}}).out,
              run({"completion-spec"}, kNoBinName).out);
}

TEST(RuntimesCli, ParseStatuses) {
    // Status 2 stands for arguments the parser refuses: a flag without a command, an unknown
    // option, a missing argument or an empty one.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--version"}, 0},
        {{"--json"}, 2},
        {{"list", "--disclaim", "/bin/ls"}, 2},
        {{"exec", "node", "--version"}, 2},
        {{"exec", "node"}, 2},
        {{"current", ""}, 2},
        {{"install", "node", "--bogus"}, 2},
        {{"where"}, 2},
        {{"jsonc", "set", "f", "k"}, 2},
        {{"font", "uninstall"}, 2},
    };
    for (const auto& c : cases) {
        auto o = run(c.args, kNoBinName);
        EXPECT_EQ(o.exitCode, c.status) << c.args.front();
        if (c.status == 2) {
            EXPECT_EQ(o.out, "");
            // Refused arguments are reported after "error: ", whereas failures of a running
            // command start with the program's name, as in XcodeInstallRoadsFailClosed.
            EXPECT_EQ(o.err.rfind("error: ", 0), 0u) << o.err;
        }
    }
    EXPECT_EQ(run({"--version"}).out, "quillfen-runtimes 0.1.0\n");
}

// Xcode installs need Apple's tools and an Apple session: the shipped program fails
// closed on each road without reaching the network.
TEST(RuntimesCli, XcodeInstallRoadsFailClosed) {
    // The .dmg path does not exist either, yet its message is about the file type: the ending is
    // checked before the disk is looked at.
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"install", "xcode", "--from", "/nonexistent/Xcode.app"},
         "/nonexistent/Xcode.app does not exist: No such file or directory (os error 2)"},
        {{"install", "xcode", "--from", "/nonexistent/Xcode.dmg"},
         "--from takes an Xcode .xip or .app: /nonexistent/Xcode.dmg"},
        {{"install", "xcode", "system"}, "`system` is not something to install"},
    };
    // Taken by value because --json is added to the arguments for the second run.
    for (auto c : cases) {
        auto o = run(c.args);
        EXPECT_EQ(o.exitCode, 1) << c.error;
        EXPECT_EQ(o.err, std::string("quillfen-runtimes: ") + c.error + "\n");
        c.args.push_back("--json");
        auto j = run(c.args);
        EXPECT_EQ(j.exitCode, 1);
        // With --json the failure is an event on stdout, so a reader of that stream learns of it
        // without parsing stderr.
        EXPECT_EQ(j.out.rfind("{\"event\":\"error\",\"message\":", 0), 0u) << j.out;
    }
}

// A name of thousands of characters is cut in the error line that echoes it.
TEST(RuntimesCli, LongNamesAreCutInErrorLines) {
    const std::string name(5000, 'x');
    // The cut comes after 100 characters and is marked by an ellipsis. For "node@" and the name,
    // the 100 are counted from the version alone; counted from "node@" they would leave only 95 of
    // the x's.
    const std::string cut = std::string(100, 'x') + "\u2026";
    const std::vector<std::vector<std::string>> cases = {
        {"install", name},
        {"uninstall", "node", name},
        {"where", "node@" + name},
        {"list", "node", name},
        {"jsonc", name},
        {"toml", "get", "f.toml", name + "."},
    };
    for (const auto& args : cases) {
        auto o = run(args, kNoBinName);
        EXPECT_NE(o.exitCode, 0) << args.front();
        EXPECT_NE(o.err.find(cut), std::string::npos) << args.front() << ": " << o.err.substr(0, 300);
        // A run of 101 would mean that the name is echoed uncut somewhere else in the message; the
        // size bound below catches several cut copies.
        EXPECT_EQ(o.err.find(std::string(101, 'x')), std::string::npos) << args.front();
        EXPECT_LT(o.err.size(), 1000u) << args.front();
    }
}

TEST(RuntimesCli, CompletionSpecGolden) {
    // Two runs are compared first, so output that varies from run to run is told apart from a real
    // difference with the golden.
    auto first = run({"completion-spec"});
    auto second = run({"completion-spec"});
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.out, second.out);
    ASSERT_NO_FATAL_FAILURE(expectGolden("completion-spec.json", first.out));
}

} // namespace
