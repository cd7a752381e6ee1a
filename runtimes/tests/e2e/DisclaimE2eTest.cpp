/*
 * Checks the --disclaim mode, in which the program starts another one by its full path and ends
 * the way that child ends, by status or by signal. The launcher's own failures give status 127 and
 * one line on stderr. Tests that must act while the process is alive use Child directly, the
 * others run. The last test covers output whose reader has gone.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "runtimes/tests/e2e/Program.hpp"

using namespace quillfen::runtimes::testkit;

namespace {

TEST(Disclaim, EndsWithTheChildsStatus) {
    EXPECT_EQ(run({"--disclaim", "/bin/sh", "-c", "exit 42"}).exitCode, 42);
    EXPECT_EQ(run({"--disclaim", "/bin/false"}).exitCode, 1);
    // After sh -c and its script, the next words become $0 and $1, so the output shows that the
    // space in "a b" did not split it.
    auto o = run({"--disclaim", "/bin/sh", "-c", "echo \"$0:$1\"; exit 3", "a b", "--json"});
    EXPECT_EQ(o.exitCode, 3);
    EXPECT_EQ(o.out, "a b:--json\n"); // arguments pass unchanged; no JSON of its own
    EXPECT_EQ(o.err, "");
}

TEST(Disclaim, LauncherFailures) {
    // 127 is also what shells return for a command they cannot find. The quote, backslash, line
    // break and stray byte are escaped, so the message stays on one line.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--disclaim"}, "--disclaim needs a program"},
        {{"--disclaim", "bin/node"}, "--disclaim needs the program's full path, not \"bin/node\""},
        {{"--disclaim", ""}, "--disclaim needs the program's full path, not \"\""},
        {{"--disclaim", "a\"b\\\n\xFF"}, "--disclaim needs the program's full path, not \"a\\\"b\\\\\\n\\xFF\""},
        {{"--disclaim", "/nonexistent/program"},
         "starting \"/nonexistent/program\": No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto o = run(c.args);
        EXPECT_EQ(o.exitCode, 127) << c.message;
        EXPECT_EQ(o.err, "quillfen-runtimes: " + c.message + "\n");
        EXPECT_EQ(o.out, "");
    }
}

TEST(Disclaim, ChildKilledBySignalEndsTheLauncherTheSameWay) {
    // $$ is the shell's own process id, so the child kills itself; the launcher must then die by
    // that signal, not exit with a number.
    EXPECT_EQ(run({"--disclaim", "/bin/sh", "-c", "kill -TERM $$"}).termSignal, SIGTERM);
    EXPECT_EQ(run({"--disclaim", "/bin/sh", "-c", "kill -KILL $$"}).termSignal, SIGKILL);
}

TEST(Disclaim, SignalsToTheLauncherReachTheChild) {
    for (int sig : {SIGTERM, SIGINT}) {
        Child child({programPath(), "--disclaim", "/bin/sh", "-c",
                     "trap 'echo forwarded; exit 7' TERM INT; echo ready; while :; do sleep 0.05; done"});
        // The trap is set before "ready" is printed; a signal sent earlier could kill the shell
        // before it can answer.
        ASSERT_TRUE(child.waitFor(1, "ready\n"));
        ASSERT_EQ(::kill(child.pid(), sig), 0);
        auto o = child.finish();
        EXPECT_EQ(o.exitCode, 7) << sig;
        EXPECT_EQ(o.out, "ready\nforwarded\n");
    }
}

TEST(Disclaim, OnlyTheSecondArgumentSelectsTheMode) {
    auto o = run({"list", "--disclaim", "/bin/ls"});
    EXPECT_EQ(o.exitCode, 2);
}

TEST(ClosedPipe, EndsQuietly) {
    std::string command = "'" + programPath() + "' --help | head -1";
    Child shell({"/bin/sh", "-c", command});
    // A pipeline's status is that of its last command, so the 0 here comes from head.
    auto o = shell.finish();
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out, "Install and switch language versions: Node.js, Go, Java, Python, Ruby, Bun, Deno, Zig, Erlang, "
                     "Elixir, Gleam, .NET, Dart, Julia, Xcode\n");
    EXPECT_EQ(o.err, "");

    // The reader is gone before the first write: the program ends by SIGPIPE without a word,
    // even when it was started with SIGPIPE ignored.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    // An ignored signal stays ignored across exec, so the child inherits the setting; this process
    // takes its own back right after the start.
    Child closed({programPath(), "paths"}, {}, {}, true);
    ::sigaction(SIGPIPE, &previous, nullptr);
    auto c = closed.finish();
    EXPECT_EQ(c.termSignal, SIGPIPE);
    EXPECT_EQ(c.err, "");
}

} // namespace
