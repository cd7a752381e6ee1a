#include "platform/Subprocess.hpp"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>

#include "platform/Posix.hpp"
#include "platform/SystemError.hpp"
#include "testing/TempHome.hpp"

namespace platform = quillfen::platform;
namespace qtest = quillfen::testing;
using platform::Subprocess;
using platform::SubprocessOptions;
using namespace std::chrono_literals;

namespace {
SubprocessOptions shell(const std::string& script) {
    SubprocessOptions o;
    o.argv = {"/bin/sh", "-c", script};
    return o;
}
bool processExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }
} // namespace

TEST(Subprocess, CollectsBothStreamsAndStatus) {
    auto r = Subprocess::run(shell("printf out; printf err >&2; exit 3"));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.stdoutData, "out");
    EXPECT_EQ(r.stderrData, "err");
    EXPECT_FALSE(r.timedOut);
    EXPECT_FALSE(r.succeeded());
}

TEST(Subprocess, StandardInputIsDevNullOrTheGivenBytes) {
    auto silent = Subprocess::run(shell("cat; echo end"));
    EXPECT_EQ(silent.stdoutData, "end\n");
    auto o = shell("cat");
    o.input = std::string(300000, 'x'); // more than a pipe holds: must be written while reading
    auto fed = Subprocess::run(o);
    EXPECT_EQ(fed.stdoutData.size(), 300000u);
}

TEST(Subprocess, ExactEnvironmentAndWorkingDirectory) {
    qtest::TempHome home;
    auto o = shell("echo \"$ONLY:$HOME\"; pwd");
    o.environment = std::vector<std::string>{"ONLY=this"};
    o.workingDirectory = home.root();
    auto r = Subprocess::run(o);
    EXPECT_EQ(r.stdoutData, "this:\n" + home.root().string() + "\n");
}

TEST(Subprocess, ChildRunsInItsOwnProcessGroupWithDefaultSignals) {
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, &old);
    auto r = Subprocess::run(shell("ps -o pgid= -p $$; ps -o pid= -p $$; grep SigBlk /proc/self/status"));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    std::istringstream lines(r.stdoutData);
    long pgid = 0, pid = 0;
    std::string blocked;
    lines >> pgid >> pid >> blocked >> blocked;
    EXPECT_EQ(pgid, pid);
    EXPECT_NE(pgid, static_cast<long>(::getpgrp()));
    EXPECT_EQ(blocked, "0000000000000000");
}

TEST(Subprocess, DeadlineKillsTheWholeGroup) {
    qtest::TempHome home;
    auto pidFile = home.root() / "grandchild";
    auto o = shell("sleep 30 & echo $! > " + pidFile.string() + "; wait");
    o.deadline = 300ms;
    auto r = Subprocess::run(o);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.termSignal, SIGKILL);
    pid_t grandchild = std::stoi(qtest::readFile(pidFile));
    // The grandchild was in the group; once killed it is reaped by init shortly after.
    for (int i = 0; i < 200 && processExists(grandchild); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(processExists(grandchild));
}

TEST(Subprocess, UntilExitStopsReadingWhenTheChildHasExitedWithWhatItWrote) {
    qtest::TempHome home;
    auto pidFile = home.root() / "helper";
    // The helper it leaves behind keeps both pipes open far beyond any test.
    auto o = shell("printf out; printf err >&2; sleep 1000 & echo $! > " + pidFile.string() + "; exit 4");
    o.untilExit = true;
    auto r = Subprocess::run(o);
    pid_t helper = std::stoi(qtest::readFile(pidFile));
    EXPECT_TRUE(processExists(helper)) << "what it left running is left alone";
    ::kill(helper, SIGKILL);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.stdoutData, "out");
    EXPECT_EQ(r.stderrData, "err");
}

TEST(Subprocess, OutputBeyondTheLimitIsDroppedAndFlagged) {
    auto o = shell("head -c 100000 /dev/zero");
    o.stdoutLimit = 1000;
    auto r = Subprocess::run(o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdoutData.size(), 1000u);
    EXPECT_TRUE(r.stdoutTruncated);
}

TEST(Subprocess, SignalledChildReportsItsSignal) {
    auto r = Subprocess::run(shell("kill -TERM $$"));
    EXPECT_FALSE(r.exitCode);
    EXPECT_EQ(r.termSignal, SIGTERM);
}

TEST(Subprocess, MissingProgramThrowsSpawnError) {
    SubprocessOptions o;
    o.argv = {"/nonexistent/program"};
    try {
        Subprocess::run(o);
        FAIL();
    } catch (const platform::SystemError& e) {
        EXPECT_EQ(e.operation(), "spawn");
        EXPECT_EQ(e.error(), ENOENT);
    }
}

TEST(Subprocess, MergedStderr) {
    auto o = shell("echo a; echo b >&2");
    o.mergeStderr = true;
    auto r = Subprocess::run(o);
    EXPECT_EQ(r.stdoutData, "a\nb\n");
    EXPECT_EQ(r.stderrData, "");
}

TEST(Subprocess, StreamsToDescriptorsTakeAnyAmountAndEndWithTheChild) {
    qtest::TempHome home;
    auto outPath = home.root() / "out";
    auto errPath = home.root() / "err";
    auto pidFile = home.root() / "sleeper";
    platform::UniqueFd out(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    platform::UniqueFd err(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(out && err);
    // The sleeper keeps both descriptors open after the child exits; the run must not
    // wait for it.
    auto o = shell("head -c 300000 /dev/zero; printf err >&2; sleep 30 & echo $! > " + pidFile.string() + "; exit 4");
    o.stdoutFd = out.get();
    o.stderrFd = err.get();
    o.deadline = 20s;
    auto r = Subprocess::run(o);
    ::kill(std::stoi(qtest::readFile(pidFile)), SIGKILL);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.stdoutData, "");
    EXPECT_EQ(r.stderrData, "");
    EXPECT_EQ(qtest::readFile(outPath), std::string(300000, '\0'));
    EXPECT_EQ(qtest::readFile(errPath), "err");
}
