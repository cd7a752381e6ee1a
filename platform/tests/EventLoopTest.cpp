/*
 * Runs the event loop against real pipes, folders, child processes, signals and timers. Most tests
 * start the loop on a thread of its own, register handlers from the test thread and wait on a
 * Counter until they have run. sync() and syncResult() make a round trip through the loop thread,
 * which also lets a test read what handlers wrote without a lock. Two tests call run() on their
 * own thread instead, and a handler ends it with stop().
 */
#include "platform/EventLoop.hpp"

#include "testing/TempHome.hpp"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn wants the environment passed in; children get the one of this test program.
extern char** environ;

using namespace std::chrono_literals;
using quillfen::platform::EventLoop;
using quillfen::platform::UniqueFd;

namespace {

// Counts events from any thread; waiting gives up after a generous limit so a broken
// loop fails the test instead of hanging it.
class Counter {
public:
    void bump() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // The number is a total since the counter was made, not since the last call. The condition is
    // checked before sleeping, so a bump that came earlier is not missed. Gives false when the
    // limit runs out.
    bool waitFor(int atLeast) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return count_ >= atLeast; });
    }
    int value() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Touched only with mutex_ held.
    int count_ = 0;
};

// The first argument must be the program's path, since posix_spawn does not search PATH. The
// caller has to reap the child.
pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (auto& a : argv) {
        // The pointers borrow the caller's strings, which outlive the call. The cast is there for
        // the C signature; the strings are not written to.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ), 0);
    return pid;
}

// Blocks until the child ends and returns the raw wait status, to be taken apart with macros such
// as WIFSIGNALED.
int reap(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

} // namespace

TEST(EventLoop, TasksAndHandlersRunOnTheLoopThread) {
    EventLoop loop;
    loop.startThread("quillfen.loop-test-thread");
    EXPECT_FALSE(loop.isLoopThread());
    std::vector<int> order;
    for (int i = 0; i < 100; ++i) {
        // The index is captured by value because the task may run after the loop variable has
        // moved on. The vector is touched on the loop thread only.
        loop.async([&, i] { order.push_back(i); });
    }
    // Queued behind the hundred tasks, so they have all run when it copies the vector. The copy is
    // what the test thread may then read freely.
    auto result = loop.syncResult([&] {
        EXPECT_TRUE(loop.isLoopThread());
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        // Linux keeps at most 15 characters of a thread name, so "quillfen.loop-test-thread" is
        // cut to these.
        EXPECT_STREQ(name, "quillfen.loop-t");
        return order;
    });
    ASSERT_EQ(result.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(result[i], i);
    }
    bool refused = false;
    // A sync() from the loop thread would wait for itself, so it has to throw. The exception is
    // caught inside the task to tell it from one passed out by the outer call.
    loop.sync([&] {
        try {
            loop.sync([] {});
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    EXPECT_TRUE(refused);
    // What a task throws on the loop thread comes out of sync() on the calling thread.
    EXPECT_THROW(loop.sync([] { throw std::runtime_error("x"); }), std::runtime_error);
}

TEST(EventLoop, RunOnCallingThreadUntilStoppedFromAHandler) {
    EventLoop loop;
    int fired = 0;
    // The third call stops the loop, and the count must still be three after run() returns: no
    // further tick slips in.
    loop.addTimer(1ms, 1ms, [&] {
        if (++fired == 3) {
            loop.stop();
        }
    });
    loop.run();
    EXPECT_EQ(fired, 3);
    // Once stopped, nothing would run a task any more. async() says so with false, and sync()
    // throws where it would otherwise wait forever.
    EXPECT_FALSE(loop.async([] {}));
    EXPECT_THROW(loop.sync([] {}), std::logic_error);
}

TEST(EventLoop, DirectoryWatchSeesEntriesAddedRemovedAndRenamed) {
    quillfen::testing::TempHome home;
    auto dir = home.tmp() / "watched";
    std::filesystem::create_directory(dir);
    EventLoop loop;
    loop.startThread("w");
    Counter changes;
    auto id = loop.watchDirectory(dir.string(), [&] { changes.bump(); });

    quillfen::testing::writeFile(dir / "a", "x");
    // The waits ask for at least one call more than before, so a single change that reports
    // several times passes as well.
    ASSERT_TRUE(changes.waitFor(1));
    int before = changes.value();
    std::filesystem::rename(dir / "a", dir / "b");
    ASSERT_TRUE(changes.waitFor(before + 1));
    before = changes.value();
    ASSERT_EQ(::mkfifo((dir / "1.up").c_str(), 0600), 0);
    ASSERT_TRUE(changes.waitFor(before + 1));
    before = changes.value();
    std::filesystem::remove(dir / "b");
    ASSERT_TRUE(changes.waitFor(before + 1));

    // Cancelled on the loop thread, where the handler also runs, so no call can be under way and
    // the count read next is final.
    loop.sync([&] { loop.cancel(id); });
    before = changes.value();
    quillfen::testing::writeFile(dir / "c", "x");
    loop.sync([] {}); // a round-trip; the cancelled watch has nothing to deliver
    EXPECT_EQ(changes.value(), before);
}

TEST(EventLoop, DirectoryWatchRefusesSymbolicLinkAndMissingPath) {
    quillfen::testing::TempHome home;
    auto dir = home.tmp() / "real";
    std::filesystem::create_directory(dir);
    // The link leads to a folder that exists, so it is refused for being a link and not for a
    // missing target.
    std::filesystem::create_directory_symlink(dir, home.tmp() / "link");
    EventLoop loop;
    EXPECT_THROW(loop.watchDirectory((home.tmp() / "link").string(), [] {}), std::system_error);
    EXPECT_THROW(loop.watchDirectory((home.tmp() / "missing").string(), [] {}), std::system_error);
}

TEST(EventLoop, ReadableHandlerIsCalledAgainWhileDataRemains) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    // Declared before the loop, and so closed after it is gone: the watched descriptor stays open
    // as long as the loop may use it.
    UniqueFd reader(fds[0]), writer(fds[1]);
    EventLoop loop;
    loop.startThread("r");
    std::string got; // loop thread only
    Counter bytes;
    // Reads one byte per call: the level-triggered watch must come back for the rest.
    loop.watchReadable(reader.get(), [&] {
        char c;
        if (::read(reader.get(), &c, 1) == 1) {
            got.push_back(c);
            bytes.bump();
        }
    });
    ASSERT_EQ(::write(writer.get(), "hello", 5), 5);
    ASSERT_TRUE(bytes.waitFor(5));
    EXPECT_EQ(loop.syncResult([&] { return got; }), "hello");
}

TEST(EventLoop, CancelInsideAHandlerSilencesASourceReadyInTheSameRound) {
    int a[2], b[2];
    ASSERT_EQ(::pipe2(a, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(::pipe2(b, O_CLOEXEC | O_NONBLOCK), 0);
    UniqueFd ar(a[0]), aw(a[1]), br(b[0]), bw(b[1]);
    ASSERT_EQ(::write(aw.get(), "x", 1), 1);
    ASSERT_EQ(::write(bw.get(), "x", 1), 1);
    EventLoop loop;
    int calls = 0;
    // The handlers capture both ids by reference, since the second is not known when the first
    // handler is made. Both are set before run() starts.
    EventLoop::SourceId idA = 0, idB = 0;
    // Both are ready before the loop starts; whichever runs first cancels the other
    // and does not consume its own byte, so a second call of either would count.
    idA = loop.watchReadable(ar.get(), [&] {
        ++calls;
        loop.cancel(idB);
        loop.cancel(idA);
    });
    idB = loop.watchReadable(br.get(), [&] {
        ++calls;
        loop.cancel(idA);
        loop.cancel(idB);
    });
    // A one-shot timer that ends the loop, after leaving time for a wrong second call to show up.
    loop.addTimer(50ms, 0ns, [&] { loop.stop(); });
    loop.run();
    EXPECT_EQ(calls, 1);
}

TEST(EventLoop, ProcessExitOfARealChild) {
    EventLoop loop;
    loop.startThread("p");
    Counter exits;
    // Sleeps far longer than the test needs, so the exit seen below comes from the signal.
    pid_t pid = spawn({"/bin/sleep", "30"});
    loop.watchProcessExit(pid, [&] { exits.bump(); });
    loop.sync([] {});
    EXPECT_EQ(exits.value(), 0);
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(exits.waitFor(1));
    // The exit is seen while the child is still unreaped.
    int status = reap(pid);
    // The status could still be collected, so the watch had not reaped the child: that stays with
    // the caller.
    EXPECT_TRUE(WIFSIGNALED(status));

    // A pid that is already gone fires too.
    pid_t gone = spawn({"/bin/true"});
    reap(gone);
    loop.watchProcessExit(gone, [&] { exits.bump(); });
    ASSERT_TRUE(exits.waitFor(2));
    loop.sync([] {});
    EXPECT_EQ(exits.value(), 2); // each fired exactly once
}

TEST(EventLoop, SignalsFromAnotherProcessArriveThroughSignalfd) {
    // This test runs in a process of its own, so blocking here touches no other test.
    EventLoop::blockSignals({SIGUSR1, SIGUSR2});
    // Blocking must come before the loop thread starts. A signal sent to the process goes to any
    // thread that does not block it, and the default action of these two ends the program.
    EventLoop loop;
    loop.startThread("s"); // inherits the mask
    std::vector<int> got;
    Counter signals;
    loop.watchSignals({SIGUSR1, SIGUSR2}, [&](int signo) {
        got.push_back(signo);
        signals.bump();
    });
    std::string me = std::to_string(::getpid());
    reap(spawn({"/bin/sh", "-c", "kill -USR1 " + me}));
    // The first signal must be handled before the second is sent: two that are pending together
    // need not arrive in the order they were sent.
    ASSERT_TRUE(signals.waitFor(1));
    reap(spawn({"/bin/sh", "-c", "kill -USR2 " + me}));
    ASSERT_TRUE(signals.waitFor(2));
    auto seen = loop.syncResult([&] { return got; });
    EXPECT_EQ(seen, (std::vector<int>{SIGUSR1, SIGUSR2}));
}

TEST(EventLoop, OneShotAndRepeatingTimers) {
    EventLoop loop;
    loop.startThread("t");
    Counter once, repeat;
    // An interval of zero makes the timer fire once.
    loop.addTimer(1ms, 0ns, [&] { once.bump(); });
    auto id = loop.addTimer(1ms, 1ms, [&] { repeat.bump(); });
    ASSERT_TRUE(repeat.waitFor(3));
    ASSERT_TRUE(once.waitFor(1));
    loop.sync([&] { loop.cancel(id); });
    int stopped = repeat.value();
    // Serves as a clock: its 20 ms leave room for many ticks of the cancelled 1 ms timer, which
    // would raise the count.
    loop.addTimer(20ms, 0ns, [&] { once.bump(); });
    ASSERT_TRUE(once.waitFor(2));
    EXPECT_EQ(repeat.value(), stopped);
    EXPECT_EQ(once.value(), 2);
}

TEST(EventLoop, DestroyingTheLoopReleasesHandlersAndWaitsForItsThread) {
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd reader(fds[0]), writer(fds[1]);
    {
        EventLoop loop;
        loop.startThread("d");
        // Nothing is written to the pipe, so this handler does not run. Its captured copy can go
        // away only with the handler.
        loop.watchReadable(reader.get(), [token] {});
        // Leaves the handler's copy as the last owner, so the check below shows that the loop is
        // holding it.
        token.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}
