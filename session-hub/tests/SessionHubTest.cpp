#include "HubTestSupport.hpp"
#include "session-hub/SessionHub.hpp"
#include "shell-protocol/Frame.hpp"
#include "testing/ManualClock.hpp"
#include "testing/TempHome.hpp"

#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

using namespace quillfen::hub;
using namespace quillfen::hub::test;
using namespace std::chrono_literals;
using quillfen::platform::UniqueFd;
using quillfen::protocol::AppMessage;
using quillfen::protocol::Frame;
using quillfen::protocol::Hello;
using quillfen::protocol::ShellMessage;
using Direction = ChannelDirectory::Direction;
namespace fs = std::filesystem;

namespace {

struct Fixture : DirectoryFixture {
    std::string up(int pid) const { return dir.pipePath(pid, Direction::up); }
    std::string down(int pid) const { return dir.pipePath(pid, Direction::down); }

    // A writer on a shell's up pipe, as the shell would hold it.
    UniqueFd openUp(int pid) const {
        return UniqueFd(::open(up(pid).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
    // Something in the directory changed: the hub rescans.
    void touch(const std::string& name = "nudge") const {
        quillfen::testing::writeFile(fs::path(dir.path) / name, "");
        fs::remove(fs::path(dir.path) / name);
    }
};

// A started hub with one live stand-in shell whose pipe pair was there before the start.
struct OneShell : Fixture {
    std::unique_ptr<Child> shell = sleeper();
    int pid = shell->pid();
    // Stands still at 2026-01-01 00:00 UTC until a test moves it.
    std::shared_ptr<quillfen::testing::ManualClock> clock = std::make_shared<quillfen::testing::ManualClock>();
    SessionHub hub{(makePair(dir, pid), dir), {}, clock};
    OneShell() { hub.start(); }
};

// A real bash that makes its pipe pair the way the shell integration does, says hello,
// waits for one frame of `expect` bytes from the app, keeps it in `received`, and exits.
std::unique_ptr<Child> bashShell(const ChannelDirectory& dir, size_t expect, const fs::path& received) {
    const char* script = R"(
dir=$0; expect=$1; out=$2
up="$dir/$$.up"; dn="$dir/$$.dn"
mkfifo -m 600 "$up" "$dn" || exit 1
exec 3<>"$up" 4<>"$dn"
printf '\x1dH\x1f%s\x1f/dev/pts/9\x1fbash\x1f5.2\x1fcapture other\x1e' "$$" >&3
head -c "$expect" <&4 >"$out"
)";
    return std::make_unique<Child>(std::vector<std::string>{"/bin/bash", "-c", script, dir.path, std::to_string(expect),
                                                            received.string()});
}

} // namespace

TEST(SessionHub, RealBashShellAttachesTalksAndDetaches) {
    Fixture f;
    SessionHub hub(f.dir);
    hub.start();
    auto reply = AppMessage::replace("git co", "", "git checkout ", "");
    std::string frame = Frame{reply.fields()}.encode();
    auto received = f.home.tmp() / "received";
    auto shell = bashShell(f.dir, frame.size(), received);
    int pid = shell->pid();

    auto attached = nextEvent(hub);
    ASSERT_TRUE(attached);
    EXPECT_EQ(*attached, HubEvent::attached(pid));
    auto hello = nextEvent(hub);
    ASSERT_TRUE(hello);
    ASSERT_EQ(hello->kind(), HubEvent::Case::message);
    const auto& message = *hello->get<HubEvent::Message>();
    EXPECT_EQ(message.pid, pid);
    EXPECT_EQ(message.message, ShellMessage(Hello{pid, "/dev/pts/9", "bash", "5.2", {"capture", "other"}}));
    EXPECT_GT(message.receivedAt, 1.7e9);
    EXPECT_EQ(hub.sessionPIDs(), (std::set<std::int32_t>{pid}));

    EXPECT_TRUE(hub.send(reply, pid));
    auto detached = nextEvent(hub);
    ASSERT_TRUE(detached);
    EXPECT_EQ(*detached, HubEvent::detached(pid));
    EXPECT_EQ(quillfen::testing::readFile(received), frame); // byte-exact on the down pipe
    EXPECT_TRUE(hub.sessionPIDs().empty());
    EXPECT_FALSE(hub.send(reply, pid));

    // The pipes stay until the next scan finds the process gone.
    EXPECT_TRUE(exists(f.up(pid)));
    EXPECT_GE(shell->wait(), 0); // exited rather than killed
    f.touch();
    EXPECT_TRUE(eventually([&] { return !exists(f.up(pid)) && !exists(f.down(pid)); }));
    hub.stop();
    EXPECT_FALSE(hub.events()->pop()); // nothing else was reported
}

TEST(SessionHub, SecondHubOnTheSameDirectoryIsRefused) {
    Fixture f;
    {
        SessionHub first(f.dir);
        EXPECT_EQ(channelErrorOf([&] { SessionHub second(f.dir); }), ChannelError::hubAlreadyRunning(f.dir.path));

        // From another process too.
        pid_t child = ::fork();
        if (child == 0) {
            int code = 1;
            try {
                SessionHub other(f.dir);
            } catch (const ChannelError& error) {
                code = error == ChannelError::hubAlreadyRunning(f.dir.path) ? 42 : 2;
            }
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 42);
        first.start();
        first.stop();
    }
    // Released with the first hub.
    EXPECT_NO_THROW(SessionHub again(f.dir));
    struct stat st {};
    ASSERT_EQ(::lstat(f.dir.lockPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SessionHub, LockFileThatCannotBeOpened) {
    Fixture f;
    ASSERT_EQ(::mkdir(f.dir.lockPath().c_str(), 0700), 0);
    EXPECT_EQ(channelErrorOf([&] { SessionHub hub(f.dir); }), ChannelError::system("open " + f.dir.lockPath(), EISDIR));
    ASSERT_EQ(::rmdir(f.dir.lockPath().c_str()), 0);
    // A symbolic link at the lock's name is not followed.
    auto elsewhere = f.home.tmp() / "elsewhere";
    fs::create_symlink(elsewhere, f.dir.lockPath());
    EXPECT_EQ(channelErrorOf([&] { SessionHub hub(f.dir); }), ChannelError::system("open " + f.dir.lockPath(), ELOOP));
    EXPECT_FALSE(fs::exists(elsewhere));
}

TEST(SessionHub, StartFailsWithoutTheDirectory) {
    quillfen::testing::TempHome home;
    ChannelDirectory dir = ChannelDirectory(quillfen::platform::UserPaths::current()).prepare();
    SessionHub hub(dir);
    fs::remove(dir.lockPath());
    fs::remove(dir.path);
    EXPECT_EQ(channelErrorOf([&] { hub.start(); }), ChannelError::system("open " + dir.path, ENOENT));
}

TEST(SessionHub, StartAttachesLiveShellsAndClearsDeadOnes) {
    Fixture f;
    auto a = sleeper(), b = sleeper();
    Child dead({"/bin/true"});
    dead.wait();
    ASSERT_NO_FATAL_FAILURE(makePair(f.dir, a->pid()));
    ASSERT_NO_FATAL_FAILURE(makePair(f.dir, b->pid()));
    ASSERT_NO_FATAL_FAILURE(makePair(f.dir, dead.pid()));
    SessionHub hub(f.dir);
    hub.start();
    // Both attached events were queued before start returned.
    std::set<std::int32_t> attached;
    while (auto event = hub.events()->tryPop()) {
        EXPECT_EQ(event->kind(), HubEvent::Case::attached);
        attached.insert(event->pid());
    }
    EXPECT_EQ(attached, (std::set<std::int32_t>{a->pid(), b->pid()}));
    EXPECT_EQ(hub.sessionPIDs(), attached);
    EXPECT_FALSE(exists(f.up(dead.pid())));
    EXPECT_FALSE(exists(f.down(dead.pid())));
}

TEST(SessionHub, UnsafePipesAreNeverAttachedNorRemoved) {
    Fixture f;
    auto openMode = sleeper(), linked = sleeper(), foreign = sleeper(), lateDown = sleeper();
    ASSERT_NO_FATAL_FAILURE(makePipe(f.up(openMode->pid()), 0644));
    ASSERT_NO_FATAL_FAILURE(makePipe(f.down(openMode->pid())));
    auto target = fs::path(f.dir.path) / "target";
    ASSERT_NO_FATAL_FAILURE(makePipe(target.string()));
    fs::create_symlink(target, f.up(linked->pid()));
    ASSERT_NO_FATAL_FAILURE(makePipe(f.down(linked->pid())));
    bool root = ::getuid() == 0;
    if (root) {
        ASSERT_NO_FATAL_FAILURE(makePair(f.dir, foreign->pid()));
        ASSERT_EQ(::chown(f.down(foreign->pid()).c_str(), 65534, 65534), 0);
    }
    ASSERT_NO_FATAL_FAILURE(makePipe(f.up(lateDown->pid()))); // its down pipe comes a moment later

    SessionHub hub(f.dir);
    hub.start();
    EXPECT_TRUE(hub.sessionPIDs().empty());
    ASSERT_NO_FATAL_FAILURE(makePipe(f.down(lateDown->pid())));
    auto event = nextEvent(hub);
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, HubEvent::attached(lateDown->pid()));
    f.touch();
    f.touch("again");
    EXPECT_EQ(hub.sessionPIDs(), (std::set<std::int32_t>{lateDown->pid()}));
    hub.stop();
    EXPECT_FALSE(hub.events()->pop()); // attached once only
    for (auto* child : {openMode.get(), linked.get()}) {
        EXPECT_TRUE(exists(f.up(child->pid())));
        EXPECT_TRUE(exists(f.down(child->pid())));
    }
    if (root) {
        EXPECT_TRUE(exists(f.down(foreign->pid())));
    }
}

TEST(SessionHub, FramesInPiecesNoiseAndUnknownTypes) {
    OneShell f;
    const int pid = f.pid;
    SessionHub& hub = f.hub;
    ASSERT_EQ(hub.events()->tryPop(), HubEvent::attached(pid));
    UniqueFd up = f.openUp(pid);
    ASSERT_TRUE(up);

    std::string prompt = Frame{{"P", "0", "/tmp"}}.encode();
    ASSERT_EQ(::write(up.get(), prompt.data(), 4), 4);
    hub.sessionPIDs(); // a round trip through the hub's thread
    EXPECT_EQ(hub.events()->size(), 0u);
    ASSERT_EQ(::write(up.get(), prompt.data() + 4, prompt.size() - 4), static_cast<ssize_t>(prompt.size() - 4));
    auto first = nextEvent(hub);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get<HubEvent::Message>()->message, ShellMessage(ShellMessage::Prompt{0, "/tmp"}));
    EXPECT_EQ(first->get<HubEvent::Message>()->receivedAt, 1'767'225'600.0); // the hub's clock, not the machine's
    f.clock->advance(std::chrono::seconds(5));

    // One write: an unknown type, noise, two good frames. They share one receive time.
    std::string burst = Frame{{"Z", "1"}}.encode() + "noise\x1E" + Frame{{"F", "ls"}}.encode() + Frame{{"X"}}.encode();
    ASSERT_EQ(::write(up.get(), burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
    auto finish = nextEvent(hub), execute = nextEvent(hub);
    ASSERT_TRUE(finish && execute);
    EXPECT_EQ(finish->get<HubEvent::Message>()->message, ShellMessage(ShellMessage::Finish{"ls"}));
    EXPECT_EQ(execute->get<HubEvent::Message>()->message, ShellMessage(ShellMessage::Execute{}));
    EXPECT_EQ(finish->get<HubEvent::Message>()->receivedAt, execute->get<HubEvent::Message>()->receivedAt);
    EXPECT_EQ(execute->get<HubEvent::Message>()->receivedAt, 1'767'225'605.0);
    EXPECT_EQ(hub.sessionPIDs(), (std::set<std::int32_t>{pid})); // still attached
}

TEST(SessionHub, MessagesWrittenBeforeExitComeBeforeDetached) {
    Fixture f;
    SessionHub hub(f.dir);
    hub.start();
    const char* script = R"(
up="$0/$$.up"; dn="$0/$$.dn"
mkfifo -m 600 "$up" "$dn"
exec 3<>"$up"
# wait until the hub holds the pipe open as well, then say goodbye and exit at once
while [ ! -e "$0/go" ]; do sleep 0.01; done
printf '\x1dF\x1fexit\x1e\x1dP\x1f0\x1f/' >&3
)";
    Child shell({"/bin/bash", "-c", script, f.dir.path});
    auto attached = nextEvent(hub);
    ASSERT_TRUE(attached);
    EXPECT_EQ(*attached, HubEvent::attached(shell.pid()));
    quillfen::testing::writeFile(fs::path(f.dir.path) / "go", "");
    auto finish = nextEvent(hub);
    ASSERT_TRUE(finish);
    ASSERT_EQ(finish->kind(), HubEvent::Case::message);
    EXPECT_EQ(finish->get<HubEvent::Message>()->message, ShellMessage(ShellMessage::Finish{"exit"}));
    auto detached = nextEvent(hub); // the unfinished P frame is dropped
    ASSERT_TRUE(detached);
    EXPECT_EQ(*detached, HubEvent::detached(shell.pid()));
}

TEST(SessionHub, SendFailures) {
    Fixture f;
    auto shell = sleeper();
    int pid = shell->pid();
    ASSERT_NO_FATAL_FAILURE(makePair(f.dir, pid));
    SessionHub hub(f.dir);
    EXPECT_FALSE(hub.send(AppMessage::introduce(), pid)); // not started, not attached
    hub.start();
    EXPECT_FALSE(hub.send(AppMessage::introduce(), pid + 100000));
    EXPECT_FALSE(hub.send(AppMessage::replace("a\x1D", "", "", ""), pid));

    UniqueFd reader(::open(f.down(pid).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    char buffer[65536];
    EXPECT_EQ(::read(reader.get(), buffer, sizeof buffer), -1); // the bad frame wrote nothing
    ASSERT_TRUE(hub.send(AppMessage::introduce(), pid));
    EXPECT_EQ(std::string(buffer, ::read(reader.get(), buffer, sizeof buffer)), Frame{{"I"}}.encode());

    UniqueFd filler(::open(f.down(pid).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    std::string chunk(4096, 'x');
    while (::write(filler.get(), chunk.data(), chunk.size()) > 0) {
    }
    EXPECT_FALSE(hub.send(AppMessage::introduce(), pid)); // full pipe
}

TEST(SessionHub, SendPutsLargeFramesWholeOrNotAtAll) {
    OneShell f;
    const int pid = f.pid;
    SessionHub& hub = f.hub;
    ASSERT_EQ(nextEvent(hub), HubEvent::attached(pid));
    UniqueFd reader(::open(f.down(pid).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));

    // Larger than the pipe, to a shell that does not read: the pipe grows to hold it.
    auto large = AppMessage::replace("nomatch", "", std::string(100 * 1024, 'a'), "");
    EXPECT_TRUE(hub.send(large, pid));
    EXPECT_TRUE(drain(reader.get()) == Frame{large.fields()}.encode());

    // Room for only part of it: nothing goes in.
    UniqueFd filler(::open(f.down(pid).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    const std::string queued(::fcntl(filler.get(), F_GETPIPE_SZ) - 1024, 'x');
    ASSERT_EQ(::write(filler.get(), queued.data(), queued.size()), static_cast<ssize_t>(queued.size()));
    EXPECT_FALSE(hub.send(AppMessage::replace("nomatch", "", std::string(8 * 1024, 'b'), ""), pid));
    EXPECT_TRUE(drain(reader.get()) == queued);
}

// Whether a process holds a flock on the file: the kernel's list names each lock's file by
// its device and inode. Read, never taken: a probe that took the lock could beat its owner.
static bool flockHeld(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1703 fe:00:10953093 0 EOF"; a waiter's line has "->".
        std::istringstream words(line);
        std::string number, kind, mode, access, pid, where;
        if (words >> number >> kind >> mode >> access >> pid >> where && kind == "FLOCK" && where == file) {
            return true;
        }
    }
    return false;
}

TEST(SessionHub, RemovedDirectoryIsMadeAgainWithItsLock) {
    Fixture f;
    SessionHub hub(f.dir);
    hub.start();
    fs::remove_all(f.dir.path);
    // The hub makes the lock file and then takes its lock: a second hub in between would
    // take it first.
    ASSERT_TRUE(eventually([&] { return flockHeld(f.dir.lockPath()); }));

    // Still the only hub of the directory, and still hearing new shells.
    EXPECT_EQ(channelErrorOf([&] { SessionHub second(f.dir); }), ChannelError::hubAlreadyRunning(f.dir.path));
    struct stat st {};
    ASSERT_EQ(::lstat(f.dir.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto shell = sleeper();
    ASSERT_NO_FATAL_FAILURE(makePair(f.dir, shell->pid()));
    EXPECT_EQ(nextEvent(hub), HubEvent::attached(shell->pid()));
    EXPECT_EQ(hub.failure(), std::nullopt);
}

TEST(SessionHub, StopsWhenItsDirectoryCannotBeHadAgain) {
    struct Case {
        std::string name;
        // Takes the directory or its lock away in one step; returns the error expected.
        std::function<ChannelError(const Fixture&)> takeAway;
    };
    std::vector<UniqueFd> otherHolders;
    const std::vector<Case> cases{
        {"a symbolic link swapped in for the directory",
         [](const Fixture& f) {
             const auto elsewhere = f.home.tmp() / "elsewhere";
             fs::create_directory(elsewhere);
             fs::create_directory_symlink(elsewhere, f.home.tmp() / "link");
             EXPECT_EQ(::renameat2(AT_FDCWD, (f.home.tmp() / "link").c_str(), AT_FDCWD, f.dir.path.c_str(),
                                   RENAME_EXCHANGE),
                       0);
             return ChannelError::symlink(f.dir.path);
         }},
        {"a lock file that another process holds moved over ours",
         [&](const Fixture& f) {
             const auto theirs = fs::path(f.dir.path) / "theirs";
             otherHolders.emplace_back(::open(theirs.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
             EXPECT_EQ(::flock(otherHolders.back().get(), LOCK_EX | LOCK_NB), 0);
             fs::rename(theirs, f.dir.lockPath());
             return ChannelError::hubAlreadyRunning(f.dir.path);
         }},
    };
    for (const auto& c : cases) {
        Fixture f;
        SessionHub hub(f.dir);
        hub.start();
        const ChannelError expected = c.takeAway(f);
        auto stream = hub.events();
        EXPECT_TRUE(eventually([&] { return stream->isFinished(); })) << c.name;
        EXPECT_EQ(hub.failure(), expected) << c.name;
    }
}

// `exec zsh` keeps the pid but the new shell makes a new pipe pair: that is a new
// session, on the new pipes, and the old ones are let go.
TEST(SessionHub, ShellThatReplacesItselfIsANewSession) {
    Fixture f;
    SessionHub hub(f.dir);
    hub.start();
    const char* script = R"(
dir=$0; round=$1; self=$2; expect=$3
up="$dir/$$.up"; dn="$dir/$$.dn"
rm -f "$up" "$dn"
mkfifo -m 600 "$dn" "$up" || exit 1
exec 3<>"$up" 4<>"$dn"
printf '\x1dF\x1fround %s\x1e' "$round" >&3
if [ "$round" = 1 ]; then
  while [ ! -e "$dir/go" ]; do sleep 0.01; done
  exec 3>&- 4>&-
  exec /bin/bash -c "$self" "$dir" 2 "$self" "$expect"
fi
exec head -c "$expect" <&4 >"$dir/received"
)";
    const std::string introduce = Frame{AppMessage::introduce().fields()}.encode();
    Child shell({"/bin/bash", "-c", script, f.dir.path, "1", script, std::to_string(introduce.size())});
    const int pid = shell.pid();
    // Each event in a word: its case, or a finish frame's line.
    auto next = [&]() -> std::string {
        const auto event = nextEvent(hub);
        if (!event) {
            return "(none)";
        }
        if (event->pid() != pid) {
            return "another pid";
        }
        const auto* message = event->get<HubEvent::Message>();
        const auto* finish = message ? message->message.get<ShellMessage::Finish>() : nullptr;
        return finish ? finish->line : event->kind() == HubEvent::Case::attached ? "attached" : "detached";
    };
    EXPECT_EQ((std::vector{next(), next()}), (std::vector<std::string>{"attached", "round 1"}));
    quillfen::testing::writeFile(fs::path(f.dir.path) / "go", "");
    EXPECT_EQ((std::vector{next(), next(), next()}), (std::vector<std::string>{"detached", "attached", "round 2"}));

    // The app's frames reach the new shell, and the old, removed pipes are closed.
    ASSERT_TRUE(hub.send(AppMessage::introduce(), pid));
    EXPECT_EQ(shell.wait(), 0);
    EXPECT_EQ(quillfen::testing::readFile(fs::path(f.dir.path) / "received"), introduce);
    // Read until none is left: the hub thread may still be closing them.
    const auto deletedOpen = [] {
        std::error_code ec;
        std::string found;
        for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
            const auto target = fs::read_symlink(fd.path(), ec).string();
            if (target.find("(deleted)") != std::string::npos) {
                found += fd.path().string() + " -> " + target + "\n";
            }
        }
        return found;
    };
    std::string open;
    for (int i = 0; i < 100 && !(open = deletedOpen()).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(open, "");
}

TEST(SessionHub, StopClosesShellsSilentlyAndEndsTheStream) {
    Fixture f;
    auto shell = sleeper();
    ASSERT_NO_FATAL_FAILURE(makePair(f.dir, shell->pid()));
    SessionHub hub(f.dir);
    hub.start();
    auto stream = hub.events();
    hub.stop();
    hub.stop();
    EXPECT_TRUE(hub.sessionPIDs().empty());
    EXPECT_FALSE(hub.send(AppMessage::introduce(), shell->pid()));
    EXPECT_EQ(stream->pop(), HubEvent::attached(shell->pid())); // buffered events still come
    EXPECT_FALSE(stream->pop());                                 // then the end, no detached
    EXPECT_TRUE(stream->isFinished());
    hub.start(); // a stopped hub stays stopped
    f.touch();
    EXPECT_TRUE(hub.sessionPIDs().empty());
}

TEST(SessionHub, FloodingShellDoesNotStarveAnother) {
    Fixture f;
    SessionHub hub(f.dir);
    hub.start();
    auto quiet = sleeper();
    // A shell that writes noise into its pipe without pause.
    Child flood({"/bin/bash", "-c", R"(mkfifo -m 600 "$0/$$.up" "$0/$$.dn"; exec 3<>"$0/$$.up"; exec yes >&3)", f.dir.path});
    auto first = nextEvent(hub);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, HubEvent::attached(flood.pid()));
    ASSERT_NO_FATAL_FAILURE(makePair(f.dir, quiet->pid()));
    auto second = nextEvent(hub);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, HubEvent::attached(quiet->pid()));
    UniqueFd up = f.openUp(quiet->pid());
    std::string stale = Frame{{"N"}}.encode();
    ASSERT_EQ(::write(up.get(), stale.data(), stale.size()), static_cast<ssize_t>(stale.size()));
    auto message = nextEvent(hub);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, HubEvent::message(quiet->pid(), ShellMessage(ShellMessage::Stale{}),
                                          message->get<HubEvent::Message>()->receivedAt));
    EXPECT_TRUE(hub.send(AppMessage::introduce(), quiet->pid()));
}

TEST(SessionHub, DestroyingTheHubWhileShellsWriteIsSafe) {
    Fixture f;
    std::shared_ptr<HubEventStream> stream;
    Child flood({"/bin/bash", "-c", R"(mkfifo -m 600 "$0/$$.up" "$0/$$.dn"; exec 3<>"$0/$$.up"; while :; do printf '\x1dX\x1e' >&3; done)", f.dir.path});
    {
        SessionHub hub(f.dir);
        hub.start();
        stream = hub.events();
        auto attached = nextEvent(hub);
        ASSERT_TRUE(attached);
        auto message = nextEvent(hub);
        ASSERT_TRUE(message);
        // destroyed without stop, in the middle of the flood
    }
    while (stream->pop()) {
    }
    EXPECT_TRUE(stream->isFinished());
    EXPECT_NO_THROW(SessionHub next(f.dir));
}
