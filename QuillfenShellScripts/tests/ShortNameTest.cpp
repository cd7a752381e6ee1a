/*
 * Tests the rules for a short command name: which names are valid, what a stored setting yields,
 * and whether zsh already knows the name as something else. ShortName::probe returns the lines zsh
 * reports, or nothing when it gets no answer, while ShortName::check gives a verdict. Some tests
 * run the real /bin/zsh with a start-up file written to a temporary home; others pass a
 * ScriptedRunner, so command line and answer are fixed. The Disclaim tests at the end cover how a
 * program is started from the tool and from the app.
 */
#include "QuillfenShellScripts/ShortName.hpp"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "QuillfenShellScripts/Disclaim.hpp"
#include "QuillfenShellScripts/tests/ShellTestSupport.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "platform/MessageError.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::shell {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

// A missing message means the name is accepted. The length limit is pinned on both sides, 32 and
// 33 characters. "../x" breaks two rules and gets the message about characters, so that one wins
// over the rule for the first character; ".x" has only permitted characters and gets the latter.
// "Quillfen" passes where "quillfen" does not, so the comparison with the full name is
// case-sensitive.
TEST(ShortName, Rules) {
    struct Case {
        std::string name;
        std::optional<std::string> message;
    } cases[] = {
        {"", std::nullopt},
        {"qf", std::nullopt},
        {"Quillfen", std::nullopt},
        {"a.b_c+d-9", std::nullopt},
        {"9lives", std::nullopt},
        {std::string(32, 'a'), std::nullopt},
        {"quillfen", "quillfen is its full name already"},
        {"none", "none means no short name"},
        {std::string(33, 'a'), "a short name has at most 32 characters"},
        {"qf!", "use only letters, digits and . _ + -"},
        {"caf\u00e9", "use only letters, digits and . _ + -"},
        {"a/b", "use only letters, digits and . _ + -"},
        {"../x", "use only letters, digits and . _ + -"},
        {".x", "start with a letter or a digit"},
        {"_x", "start with a letter or a digit"},
        {"-x", "start with a letter or a digit"},
        {"qf ", "use only letters, digits and . _ + -"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortName::validate(c.name), c.message) << c.name;
    }
}

TEST(ShortName, VerdictsAndUse) {
    // The empty name is Free even with an empty environment and a bin folder that does not exist.
    EXPECT_EQ(ShortName::check("", "/nowhere/bin", platform::UserPaths(platform::Environment{})), ShortName::Check(ShortName::Free{}));
    EXPECT_EQ(ShortName::check("none", "/nowhere/bin", platform::UserPaths(platform::Environment{})),
              ShortName::Check(ShortName::Invalid{"none means no short name"}));
    EXPECT_TRUE(ShortName::allowsUse(ShortName::Free{}));
    // A probe without an answer does not block the name; only Taken and Invalid do.
    EXPECT_TRUE(ShortName::allowsUse(ShortName::Unknown{}));
    EXPECT_FALSE(ShortName::allowsUse(ShortName::Taken{{"qf is an alias for ls"}}));
    EXPECT_FALSE(ShortName::allowsUse(ShortName::Invalid{"x"}));
}

TEST(ShortName, StoredNameIsValidatedBeforeUse) {
    // The lookup answers for the key "shortName" alone, so reading under another key would give
    // the default and fail the cases below.
    auto from = [](std::optional<std::string> value) {
        return [value](std::string_view key) { return key == "shortName" ? value : std::nullopt; };
    };
    // Absent and empty differ: no stored value gives the default "qf", a stored empty string stays
    // empty.
    EXPECT_EQ(ShortName::stored(from(std::nullopt)), "qf");
    EXPECT_EQ(ShortName::stored(from("")), "");
    EXPECT_EQ(ShortName::stored(from("jj")), "jj");
    // An invalid stored value becomes the empty name, not the default. The name serves as a file
    // name in the bin folder, where this one would climb out of it.
    EXPECT_EQ(ShortName::stored(from("../../.zshrc")), "");
    EXPECT_EQ(ShortName::stored(from("none")), "");
}

TEST(ShortName, StoredNameFromTheAppDefaults) {
    testing::TempHome home;
    // The store lives under the temporary home, so the settings of whoever runs the tests play no
    // part.
    platform::Defaults defaults(std::string(platform::Defaults::appDomain), home.root() / "defaults");
    EXPECT_EQ(ShortName::stored(defaults), "qf");
    defaults.set("shortName", "jj");
    EXPECT_EQ(ShortName::stored(defaults), "jj");
    defaults.set("shortName", "");
    EXPECT_EQ(ShortName::stored(defaults), "");
    defaults.set("shortName", "../../.zshrc");
    EXPECT_EQ(ShortName::stored(defaults), "");
}

// A home with a .zshrc for the probing zsh and a bin folder on its path.
struct ZshHome {
    // Members are initialized in declaration order: bin is built from home, and env from both, so
    // this order must stay.
    testing::TempHome home;
    fs::path bin = home.config() / "quillfen/shell/bin";
    // zsh reads .zshrc from ZDOTDIR when it is set. The bin folder leads PATH, so a link made
    // there is found before a system program of the same name.
    platform::Environment env{{"HOME", home.home().string()},
                    {"ZDOTDIR", home.home().string()},
                    {"PATH", bin.string() + ":/usr/bin:/bin"}};

    void zshrc(const std::string& text) { writeFile(home.home() / ".zshrc", text); }
    // Puts a link to an executable stand-alone script into the bin folder, as an installed short
    // name would be. Creating a link that exists throws, so call it once for each name.
    void ownLink(const std::string& name) {
        fs::path tool = home.root() / "app/quillfen";
        writeFile(tool, "#!/bin/sh\n");
        fs::permissions(tool, fs::perms::owner_all);
        fs::create_directories(bin);
        fs::create_symlink(tool, bin / name);
    }
};

TEST(ShortNameProbe, AliasIsTaken) {
    ZshHome z;
    z.zshrc("alias qfz='ls -l'\n");
    // With both an alias and our own link present, only the alias may be reported; the single line
    // expected below shows that the link is left out.
    z.ownLink("qfz");
    auto verdict = ShortName::check("qfz", z.bin, platform::UserPaths(z.env));
    ASSERT_TRUE(std::holds_alternative<ShortName::Taken>(verdict));
    auto lines = std::get<ShortName::Taken>(verdict).lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("qfz is an alias")) << lines[0];
}

TEST(ShortNameProbe, OwnLinkIsFree) {
    ZshHome z;
    z.zshrc("# nothing\n");
    z.ownLink("qfz");
    EXPECT_EQ(ShortName::check("qfz", z.bin, platform::UserPaths(z.env)), ShortName::Check(ShortName::Free{}));
}

TEST(ShortNameProbe, AliasAndProgramGiveTwoLinesInTheShellsOrder) {
    ZshHome z;
    fs::path other = z.home.root() / "otherbin";
    writeFile(other / "qfz", "#!/bin/sh\n");
    fs::permissions(other / "qfz", fs::perms::owner_all);
    // zsh ties the path array to PATH, so this puts the other folder in front. No own link exists
    // here, and both lines are foreign meanings.
    z.zshrc("alias qfz=true\npath=(" + other.string() + " $path)\n");
    auto lines = ShortName::probe("qfz", z.bin / "qfz", platform::UserPaths(z.env));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_TRUE((*lines)[0].starts_with("qfz is an alias"));
    EXPECT_EQ((*lines)[1], "qfz is " + (other / "qfz").string());
}

TEST(ShortNameProbe, NameReachesTheShellAsDataOnly) {
    ZshHome z;
    z.zshrc("\n");
    fs::path marker = z.home.root() / "ran";
    // Valid names cannot carry code, but the probe must not run it even if asked.
    auto lines = ShortName::probe("x$(touch " + marker.string() + ")", z.bin / "x", platform::UserPaths(z.env));
    // Without an answer from zsh, the missing marker would prove nothing.
    ASSERT_TRUE(lines);
    EXPECT_FALSE(fs::exists(marker));
}

// Answers in place of zsh and keeps what it was asked to run.
class ScriptedRunner : public platform::ProcessRunner {
public:
    explicit ScriptedRunner(platform::SubprocessResult answer) : answer_(std::move(answer)) {}
    platform::SubprocessResult run(const platform::SubprocessOptions& options) const override {
        asked.push_back(options);
        return answer_;
    }
    // Mutable because run is const in the interface. The options are copied, so they can be
    // examined after the call.
    mutable std::vector<platform::SubprocessOptions> asked;

private:
    platform::SubprocessResult answer_;
};

TEST(ShortNameProbe, AsksZshThroughTheRunnerPassedIn) {
    platform::SubprocessResult answer;
    answer.exitCode = 0;
    // Two of five lines survive: our own link is dropped, "qfzz" merely shares the prefix, and
    // "noise" names nothing. The last line counts although it has no newline.
    answer.stdoutData = "qfz is an alias for ls\nqfz is /h/bin/qfz\nqfzz is /x\nnoise\nqfz is /usr/bin/qfz";
    ScriptedRunner runner(answer);
    EXPECT_EQ(ShortName::check("qfz", "/h/bin", platform::UserPaths(platform::Environment{{"HOME", "/h"}}), runner),
              ShortName::Check(ShortName::Taken{{"qfz is an alias for ls", "qfz is /usr/bin/qfz"}}));
    ASSERT_EQ(runner.asked.size(), 1u);
    const platform::SubprocessOptions& options = runner.asked[0];
    // The word "zsh" fills $0 and the name arrives as $1, so the shell does not parse it as code;
    // "--" keeps it from being read as an option. The login and interactive flags load the
    // start-up files, where aliases are usually defined.
    EXPECT_EQ(options.argv,
              (std::vector<std::string>{"/bin/zsh", "-l", "-i", "-c", "whence -va -- \"$1\"", "zsh", "qfz"}));
    EXPECT_EQ(options.environment,
              (std::vector<std::string>{"HOME=/h", "QUILLFEN_DIR=/var/empty/quillfen-none", "TERM=dumb"}));
    EXPECT_EQ(options.deadline, std::chrono::milliseconds(ShortName::checkTimeout));
}

TEST(ShortNameProbe, VerdictOfEachAnswer) {
    const struct {
        const char* name;
        std::string output;
        bool timedOut;
        ShortName::Check verdict;
    } cases[] = {
        {"no other meaning", "", false, ShortName::Free{}},
        {"only our own link", "qfz is /h/bin/qfz\n", false, ShortName::Free{}},
        {"no answer in time", "qfz is an alias for ls\n", true, ShortName::Unknown{}},
        {"output that is not UTF-8", "qfz is /usr/bin/qf\xff\n", false, ShortName::Free{}},
    };
    // The late answer names an alias and still gives Unknown: output of a timed-out run is not
    // used.
    for (const auto& c : cases) {
        platform::SubprocessResult answer;
        answer.stdoutData = c.output;
        answer.timedOut = c.timedOut;
        ScriptedRunner runner(answer);
        EXPECT_EQ(ShortName::check("qfz", "/h/bin", platform::UserPaths(platform::Environment{}), runner), c.verdict) << c.name;
    }
}

bool gone(pid_t pid) {
    // A zombie waiting for its reaper counts as gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) {
        return true;
    }
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may contain some itself, so the last one is
    // searched. In "42 (sleep) Z 1" it is at index 9 and the state letter at 11. Text without one
    // gives false, and the caller asks again.
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST(ShortNameProbe, HangingZshrcIsUnknownAndItsGroupIsKilled) {
    ZshHome z;
    fs::path pidFile = z.home.root() / "pid";
    fs::path stdinFile = z.home.root() / "stdin";
    // The start-up file reports what stdin is, starts a helper and hangs.
    z.zshrc("readlink /proc/$$/fd/0 > " + stdinFile.string() + "\nsleep 600 &\necho $! > " + pidFile.string() +
            "\nsleep 600\n");
    auto lines = ShortName::probe("qfz", z.bin / "qfz", platform::UserPaths(z.env), platform::ProcessRunner::system(),
                                  std::chrono::milliseconds(3000));
    EXPECT_FALSE(lines);
    EXPECT_EQ(testing::readFile(stdinFile), "/dev/null\n");
    // The helper's id was written before the start-up file began to hang; an empty file would make
    // stol throw.
    pid_t helper = static_cast<pid_t>(std::stol(testing::readFile(pidFile)));
    bool killed = false;
    // The killed helper may take a moment to disappear, so poll for about five seconds at most.
    for (int i = 0; i < 100 && !killed; ++i) {
        killed = gone(helper);
        if (!killed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(killed);
    // Keeps a failed run from leaving a process asleep for ten minutes.
    if (!killed) {
        ::kill(helper, SIGKILL);
    }
}

TEST(Disclaim, ToolStartsProgramsDirectly) {
    EXPECT_FALSE(Disclaim::isApp());
    auto [program, arguments] = Disclaim::command("/bin/zsh", {"-c", "x"}, platform::UserPaths(platform::Environment{}));
    EXPECT_EQ(program, "/bin/zsh");
    EXPECT_EQ(arguments, (std::vector<std::string>{"-c", "x"}));
}

TEST(Disclaim, AppGoesThroughTheRuntimesInstaller) {
    testing::TempHome home;
    fs::path macos = home.root() / "Quillfen.app/Contents/MacOS";
    writeFile(macos / "Quillfen", "");
    writeFile(macos / "quillfen-runtimes", "#!/bin/sh\n");
    fs::permissions(macos / "quillfen-runtimes", fs::perms::owner_all);
    // The app is described by hand because the test program is not one, as the previous test
    // asserts.
    const Disclaim::Process app{
        .kind = Disclaim::Process::Kind::app, .mainExecutable = macos / "Quillfen",
                               .paths = platform::UserPaths(platform::Environment{})};
    auto [program, arguments] = Disclaim::command("/bin/zsh", {"-c", "script"}, app);
    EXPECT_EQ(program, macos / "quillfen-runtimes");
    EXPECT_EQ(arguments, (std::vector<std::string>{"--disclaim", "/bin/zsh", "-c", "script"}));

    auto [p2, a2] = Disclaim::command("/usr/bin/brew", {}, app);
    EXPECT_EQ(a2, (std::vector<std::string>{"--disclaim", "/usr/bin/brew"}));

    // Without the helper the app gets an error, not a direct start of the program.
    fs::remove(macos / "quillfen-runtimes");
    EXPECT_THROW(Disclaim::command("/bin/zsh", {}, app), platform::MessageError);
}

} // namespace
} // namespace quillfen::shell
