/*
 * Runs RuntimesHelper against a scripted installer in a temporary home and checks both directions:
 * the arguments and input the child gets, and what the helper makes of its output and exit status.
 * Each test first tells the fake how to answer a command, then calls the helper, then reads the
 * fake's record of calls or the files its script wrote. Plain calls collect the whole output,
 * while installs pass events on as they arrive; in both, a failed run ends in a RuntimesError.
 */
#include <gtest/gtest.h>

#include "QuillfenRuntimes/RuntimesHelper.hpp"
#include "QuillfenRuntimes/tests/FakeInstaller.hpp"

using namespace quillfen::runtimesclient;
using namespace quillfen::runtimesclient::testkit;

namespace {

// The members are built in the order they are declared, and that order matters: the fake lives
// inside the temporary home, and the helper needs the fake's script. GoogleTest builds a new
// fixture for each test, so no answers or recorded calls carry over.
class Runner : public ::testing::Test {
protected:
    qtest::TempHome home;
    FakeInstaller fake{home.root() / "fake"};
    RuntimesHelper helper{fake.script(), quillfen::platform::UserPaths::current()};
};

TEST_F(Runner, ArgumentsGoAsTheyAreAfterJson) {
    fake.answer("current", "[]");
    // A shell would split this name at its spaces, trip over the quotes and expand $HOME, so it
    // arrives intact only if no shell reads it on the way.
    fs::path folder = home.root() / "a folder with 'quotes\" and $HOME";
    EXPECT_TRUE(helper.current(folder).empty());
    fake.answer("use", "");
    helper.use(RuntimeTool::node, "22.11.0");
    // The record joins the words with spaces, so it can't show where one argument ends. The script
    // below settles that by saving its second parameter alone.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{"--json current " + folder.string(), "--json use -g node 22.11.0"}));
    // One argument, unchanged: the script sees the folder as its third word.
    fake.program("current", "printf '%s' \"$2\" > \"$dir/seen\"\n");
    helper.current(folder);
    // printf '%s' adds no newline, so the file must equal the folder name exactly.
    EXPECT_EQ(qtest::readFile(fake.folder() / "seen"), folder.string());
}

TEST_F(Runner, ListAndReleases) {
    fake.answer("list", R"({"node":[{"version":"22.11.0","path":"/s","aliases":[],"verified":[],"default":false}],"nodejs":[]})");
    auto map = helper.list();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, RuntimeTool::node);
    // The answer lists A, B, R, C. The prerelease R is dropped and the rest comes back reversed,
    // as C, B, A; a release without the flag counts as a normal one.
    fake.answer("list-remote", R"([{"version":"A"},{"version":"B","prerelease":false},{"version":"R","prerelease":true},{"version":"C"}])");
    auto releases = helper.listRemote(RuntimeTool::go, true);
    std::vector<std::string> versions;
    for (const auto& r : releases) versions.push_back(r.version);
    EXPECT_EQ(versions, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(fake.calls().back(), "--json list-remote go --refresh");
    // A list with nothing but prereleases is an empty result, not an error.
    fake.answer("list-remote", R"([{"version":"R","prerelease":true}])");
    EXPECT_TRUE(helper.listRemote(RuntimeTool::go, false).empty());
    EXPECT_EQ(fake.calls().back(), "--json list-remote go");
    fake.answer("list-remote", R"({"version":"A"})");
    EXPECT_THROW(helper.listRemote(RuntimeTool::go, false), DecodingError);
}

TEST_F(Runner, FailedCaptureCarriesTheInstallersText) {
    fake.answer("uninstall", "{\"event\":\"error\",\"message\":\"node 9 is not installed\"}\n", 1,
                "quillfen-runtimes: node 9 is not installed\n");
    try {
        helper.uninstall(RuntimeTool::node, "9");
        // FAIL() records the failure and returns from the test; it throws nothing, so the catch
        // below does not swallow it.
        FAIL() << "no error";
    } catch (const RuntimesError& e) {
        EXPECT_STREQ(e.what(), "node 9 is not installed");
    }
    // A child killed by a signal failed, with status -1.
    fake.program("uninstall", "kill -9 $$\n");
    // collect() only reports the status, whereas uninstall() turns the same outcome into an
    // exception, even when the child said nothing.
    auto run = helper.collect({"uninstall", "node", "9"});
    EXPECT_EQ(run.status, -1);
    EXPECT_THROW(helper.uninstall(RuntimeTool::node, "9"), RuntimesError);
}

TEST_F(Runner, ProgramThatCannotStart) {
    // Building a helper for a path that does not exist succeeds; the error comes with the first
    // call that has to start the program.
    RuntimesHelper missing{home.root() / "nowhere/quillfen-runtimes", quillfen::platform::UserPaths::current()};
    try {
        missing.list();
        FAIL() << "no error";
    } catch (const RuntimesError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Quillfen couldn't run one of its parts: ")) << e.what();
        EXPECT_EQ(e.code(), std::nullopt);
    }
}

TEST_F(Runner, AppleSession) {
    // The session text reaches the child as input with one newline added, and the accented letter
    // keeps its bytes. An empty session still sends the newline.
    helper.saveAppleSession("myacinfo=abc; dqsid=\u00e9");
    EXPECT_EQ(qtest::readFile(fake.folder() / "xcode-session.input"), "myacinfo=abc; dqsid=\u00e9\n");
    helper.saveAppleSession("");
    EXPECT_EQ(qtest::readFile(fake.folder() / "xcode-session.input"), "\n");
    struct Case {
        const char* answer;
        bool signedIn;
    };
    // Only the JSON value true under "signedIn" counts. The text "true", a missing key and even an
    // array all mean not signed in, while output that is not JSON throws.
    for (const auto& c : {Case{R"({"signedIn":true})", true}, Case{R"({"signedIn":false})", false},
                          Case{R"({"other":true})", false}, Case{R"({"signedIn":"true"})", false},
                          Case{R"([true])", false}}) {
        fake.answer("xcode-session", c.answer);
        EXPECT_EQ(helper.appleSessionStatus(), c.signedIn) << c.answer;
    }
    fake.answer("xcode-session", "signed in");
    EXPECT_ANY_THROW(helper.appleSessionStatus());
    EXPECT_EQ(fake.calls().back(), "--json xcode session status");
}

TEST_F(Runner, InputTheChildNeverReadsDoesNotEndUs) {
    // The child stops reading part-way and goes: writes meeting the closed pipe fail
    // quietly and the status decides. Several runs, since the moment of closing varies.
    fake.program("xcode-session", "head -c 70000 > /dev/null; exit 4\n");
    // 8 MiB is far more than the 70000 bytes the child reads, so the helper is still writing when
    // the child exits with status 4.
    std::string big(8 * 1024 * 1024, 'x');
    for (int i = 0; i < 10; ++i) {
        auto run = helper.collect({"xcode", "session", "clear"}, big);
        EXPECT_EQ(run.status, 4);
    }
    EXPECT_THROW(helper.saveAppleSession(big), RuntimesError);
}

TEST_F(Runner, ExecFailureTexts) {
    using C = RuntimesHelper::Collected;
    // With nothing but white space in both outputs, the sentence names the first word of the
    // command, or "The command" when there is none.
    EXPECT_EQ(RuntimesHelper::execFailure({"npm", "install", "-g", "x"}, C{3, "", ""}), "npm stopped with status 3.");
    EXPECT_EQ(RuntimesHelper::execFailure({}, C{3, " \n", "\t\n"}), "The command stopped with status 3.");
    // Standard error is preferred, and only its last three non-blank lines are kept, trimmed: of
    // a, b, c and d, the a is dropped. Standard output is used when standard error is empty.
    EXPECT_EQ(RuntimesHelper::execFailure({"gem"}, C{1, "out", "a\n\n  b  \n c\nd\n"}), "b\nc\nd");
    EXPECT_EQ(RuntimesHelper::execFailure({"gem"}, C{1, "x\n", ""}), "x");
    // A lone carriage return, CR LF, a vertical tab and U+2028 each end a line, which makes five
    // lines, of which the last three stay.
    EXPECT_EQ(RuntimesHelper::execFailure({"gem"}, C{1, "", "one\rtwo\r\nthree\vfour\u2028five"}), "three\nfour\nfive");
    fake.program("exec", "echo 'ERR! nope' >&2; exit 1\n");
    // exec() hands back the failure text as its result and gives no value on success, so callers
    // must look at the result instead of catching an error.
    EXPECT_EQ(helper.exec("node", "22.11.0", {"npm", "install", "-g", "x"}), "ERR! nope");
    // The "--" separates the installer's own words from the command, so the "-g" meant for npm is
    // not read as an installer option.
    EXPECT_EQ(fake.calls().back(), "--json exec node@22.11.0 -- npm install -g x");
    fake.program("exec", "exit 0\n");
    EXPECT_EQ(helper.exec("node", "22.11.0", {"npm"}), std::nullopt);
}

TEST_F(Runner, StreamPassesEventsWhileTheChildRuns) {
    // The child goes on only once the first event has reached us: a reader that waited
    // for the end would leave it waiting, and it would then fail.
    fake.program("install", "echo '{\"event\":\"step\",\"step\":\"download\"}'\n"
                            "echo '{\"event\":\"step\",\"step\":\"output\"}'\n"
                            "i=0; while [ ! -e \"$dir/go\" ]; do i=$((i+1)); [ $i -gt 2000 ] && exit 7; sleep 0.01; done\n"
                            "printf '{\"event\":\"installed\",\"version\":\"22.11.0\"}'\n"
                            "exit 0\n");
    std::vector<InstallEvent> events;
    // The callback creates the "go" file the script is polling for. The script gives up with
    // status 7 after 2000 waits of 0.01 seconds, about 20 seconds, so events held back until the
    // end make the install fail.
    helper.install(RuntimeTool::node, "22", std::nullopt, [&](InstallEvent event) {
        events.push_back(event);
        qtest::writeFile(fake.folder() / "go", "");
    });
    // The "output" step is filtered out, and the last event arrives although its line has no
    // newline.
    EXPECT_EQ(events, (std::vector<InstallEvent>{{InstallEvent::Step{"download"}}, {InstallEvent::Installed{"22.11.0"}}}));
    EXPECT_EQ(fake.calls().back(), "--json install node 22");
}

TEST_F(Runner, StreamOutcomes) {
    struct Case {
        const char* name;
        std::string out;
        int status;
        std::string err;
        std::optional<std::string> error;
        std::optional<std::string> code;
    };
    const std::string twoErrors = "{\"event\":\"error\",\"message\":\"one\"}\n{\"event\":\"error\",\"message\":\"two\",\"code\":\"apple-sign-in-required\"}\n";
    // The exit status decides first: the same two error events give an error with status 1 and
    // none with status 0. A step event says nothing about the failure, so the third case falls
    // back to the last line of standard error, past "noise".
    const Case cases[] = {
        {"last error event wins", twoErrors, 1, "quillfen-runtimes: two\n", "two", "apple-sign-in-required"},
        {"status 0 drops held errors", twoErrors, 0, "", std::nullopt, std::nullopt},
        {"no event: standard error", "{\"event\":\"step\",\"step\":\"download\"}\n", 3,
         "noise\nquillfen-runtimes: the download broke\n", "the download broke", std::nullopt},
        {"nothing said", "", 1, "", "It stopped before it finished, without saying why.", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.answer("xcode-platform", c.out, c.status, c.err);
        // Stays empty when nothing is thrown, so success and failure go through the same two
        // comparisons below.
        std::optional<RuntimesError> caught;
        try {
            helper.installPlatform("iOS", "16.2", [](InstallEvent) {});
        } catch (const RuntimesError& e) {
            caught = e;
        }
        EXPECT_EQ(caught ? std::optional(caught->message()) : std::nullopt, c.error);
        EXPECT_EQ(caught ? caught->code() : std::nullopt, c.code);
    }
    EXPECT_EQ(fake.calls().back(), "--json xcode platform install iOS --xcode 16.2");
}

} // namespace

namespace {

TEST(RunnerFinding, TheInstallerNamedForThisUserOrNone) {
    qtest::TempHome home;
    FakeInstaller fake{home.root() / "fake"};
    home.setEnv("QUILLFEN_RUNTIMES_BIN", fake.script().string());
    auto found = RuntimesHelper::find(quillfen::platform::UserPaths::current());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->executable(), fake.script());
    // A variable that names a missing file must give no helper at all. The paths are read anew by
    // each call to current(), after the variable has changed.
    home.setEnv("QUILLFEN_RUNTIMES_BIN", (home.root() / "missing").string());
    EXPECT_FALSE(RuntimesHelper::find(quillfen::platform::UserPaths::current()));
}

} // namespace
