/*
 * Puts the channel between shells and the tool under strain: full pipes, floods of frames, a
 * folder that vanishes or is swapped, too few file descriptors and malformed requests. Child
 * processes that do nothing stand in for shells; they supply live pids, while the test itself
 * makes and uses the pipes named after them. The listen tests run the tool in the background, wait
 * for a line or a change in the file system, then stop it with SIGINT where it should not stop by
 * itself. The collected output is checked after it has exited.
 */
#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "session-hub/tests/HubTestSupport.hpp"
#include "shell-protocol/AppMessage.hpp"
#include "shell-protocol/Frame.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <thread>

using namespace quillfen::tool::test;
using quillfen::hub::ChannelDirectory;
using quillfen::hub::test::Child;
using quillfen::hub::test::drain;
using quillfen::hub::test::eventually;
using quillfen::hub::test::makePair;
using quillfen::hub::test::makePipe;
using quillfen::hub::test::sleeper;
using quillfen::platform::UniqueFd;
using quillfen::protocol::AppMessage;
using quillfen::protocol::Frame;
using Direction = ChannelDirectory::Direction;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

namespace {

// Matches do not overlap, because the search goes on behind the last one. The part must not be
// empty, or the search would find the same place for ever.
size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The prefix is a shell command, such as a ulimit, that has to take effect before the tool starts.
// exec then replaces bash with the tool, so a signal sent to the process reaches listen itself and
// its exit code is the one seen.
qtest::Process::Options listenOptions(const std::string& shellPrefix = "") {
    qtest::Process::Options options;
    options.argv = shellPrefix.empty() ? std::vector<std::string>{toolPath(), "listen"}
                                       : std::vector<std::string>{"/bin/bash", "-c",
                                                                  shellPrefix + " && exec \"$0\" listen", toolPath()};
    return options;
}

} // namespace

TEST(HostileChannel, ReplacePutsAFrameIntoThePipeWholeOrNotAtAll) {
    // The shell holds its pipe open but does not read it.
    struct Case {
        std::string name;
        size_t queuedBefore;
        size_t textSize;
        bool taken;
    };
    // A Linux pipe normally holds 64 KiB. The first frame, over 100 KiB, can go whole into an
    // unread pipe only if the pipe gets more room. In the second case 32 KiB are waiting and 40
    // more would make 72, which is refused, and the pipe must be left as it was.
    const std::vector<Case> cases{
        {"larger than the pipe", 0, 100 * 1024, true},
        {"more than the room left", 32 * 1024, 40 * 1024, false},
    };
    quillfen::testing::TempHome home;
    const ChannelDirectory directory = ChannelDirectory(quillfen::platform::UserPaths::current()).prepare();
    int pid = 4000;
    for (const auto& c : cases) {
        // Each case gets a pipe of its own, 4001.dn and then 4002.dn, so nothing left from one can
        // reach the next.
        const std::string pipe = directory.pipePath(++pid, Direction::down);
        makePipe(pipe);
        // The reading end must be opened first: opening a pipe for writing with O_NONBLOCK fails
        // while nobody has it open for reading.
        UniqueFd reader(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        UniqueFd filler(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        const std::string queued(c.queuedBefore, 'x');
        ASSERT_EQ(::write(filler.get(), queued.data(), queued.size()), static_cast<ssize_t>(queued.size()));

        const std::string text(c.textSize, 'a');
        auto r = runTool({"replace", std::to_string(pid), "nomatch", "", text, ""});
        // What was queued must come out first and unchanged in both cases; only a frame that was
        // taken is added behind it.
        std::string expected = queued;
        if (c.taken) {
            EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.stderrData;
            expected += Frame{AppMessage::replace("nomatch", "", text, "").fields()}.encode();
        } else {
            EXPECT_EQ(r.exitCode, 1) << c.name;
            EXPECT_EQ(r.stderrData, "quillfen: system(\"write " + pipe + "\", errno: " + std::to_string(EAGAIN) + ")\n")
                << c.name;
        }
        const std::string inPipe = drain(reader.get());
        EXPECT_EQ(inPipe.size(), expected.size()) << c.name;
        // Compared as a plain condition, so a failure does not print 100 KiB of text.
        EXPECT_TRUE(inPipe == expected) << c.name;
    }
}

TEST(HostileChannel, ReplaceNamesAReservedByteByItsCase) {
    quillfen::testing::TempHome home;
    // The literal is split because a hex escape takes every hex digit that follows, and d is one.
    // Byte 1F parts the fields of a frame, so inside a text it would shift the fields after it. No
    // pipe exists for pid 42, yet the byte is what gets reported, so the texts are checked before
    // the pipe.
    auto r = runTool({"replace", "42", "a", "b", "c\x1f" "d", "e"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stderrData, "quillfen: reservedByte(fieldIndex: 3)\n");
}

TEST(HostileChannel, ListenDropsAndCountsWhatASlowReaderCannotTake) {
    quillfen::testing::TempHome home;
    const ChannelDirectory directory = ChannelDirectory(quillfen::platform::UserPaths::current()).prepare();
    // Nobody reads its output until the shells are done.
    qtest::Process listen(listenOptions());

    constexpr int shellCount = 20;
    constexpr int framesPerShell = 20000;
    std::vector<std::unique_ptr<Child>> shells;
    std::vector<UniqueFd> upPipes;
    for (int i = 0; i < shellCount; ++i) {
        // The pipes are named after the child's pid, so the child has to stay alive while the hub
        // deals with them.
        shells.push_back(sleeper());
        makePair(directory, shells.back()->pid());
        const std::string up = directory.pipePath(shells.back()->pid(), Direction::up);
        // The open succeeds once the hub has attached the shell and reads its pipe.
        UniqueFd writer;
        // The open is tried again until it works; with O_NONBLOCK it fails at once as long as the
        // pipe has no reader.
        ASSERT_TRUE(eventually([&] {
            writer.reset(::open(up.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            return static_cast<bool>(writer);
        }));
        ::fcntl(writer.get(), F_SETFL, 0);
        upPipes.push_back(std::move(writer));
    }
    std::string frames;
    // One text serves all the shells: 20 shells times 20000 frames make 400000 edits for listen to
    // handle.
    for (int seq = 1; seq <= framesPerShell; ++seq) {
        frames += Frame{{"E", std::to_string(seq), "command", "main", "git ch", ""}}.encode();
    }
    std::vector<std::thread> flooders;
    for (auto& pipe : upPipes) {
        // The pipes are back in blocking mode by now, so a full one makes its thread wait and no
        // frame is lost on the way in. The threads share the text by reference and only read it;
        // they are joined before it goes away.
        flooders.emplace_back([&frames, fd = pipe.get()] { quillfen::platform::writeAll(fd, frames); });
    }
    for (auto& flooder : flooders) {
        flooder.join();
    }
    // FIONREAD gives the bytes still waiting in the pipe. Stopping before it reaches 0 would leave
    // frames that were neither printed nor counted, and the sums below would not come out.
    for (auto& pipe : upPipes) {
        ASSERT_TRUE(eventually([&] {
            int queued = 0;
            return ::ioctl(pipe.get(), FIONREAD, &queued) == 0 && queued == 0;
        }));
    }

    listen.signal(SIGINT);
    const auto outcome = listen.finish();
    EXPECT_EQ(outcome.exitCode, 0);
    const std::string& printed = outcome.out;

    // Every edit is either printed or counted as dropped, and a flood drops some (how
    // many depends on how busy the machine is).
    for (const auto& shell : shells) {
        const std::string head = "[" + std::to_string(shell->pid()) + "] ";
        const size_t shown = countOf(printed, head + "edit seq=");
        size_t dropped = 0;
        // Drops can be reported in several lines for one shell, so their numbers are added up.
        // "dropped " has 8 characters, and stoul stops at the first character after the number.
        for (size_t at = printed.find(head + "dropped "); at != std::string::npos;
             at = printed.find(head + "dropped ", at + 1)) {
            dropped += std::stoul(printed.substr(at + head.size() + 8));
        }
        // For example, 15000 printed lines would need drop counts that add up to 5000.
        EXPECT_EQ(shown + dropped, static_cast<size_t>(framesPerShell)) << head;
        EXPECT_GT(dropped, 0u) << head << shown;
    }
    EXPECT_NE(printed.find(" lines: the output is read too slowly\n"), std::string::npos);
}

TEST(HostileChannel, ListenMakesARemovedChannelDirectoryAgain) {
    quillfen::testing::TempHome home;
    // This only works out the paths. The folder itself is made by listen, which is why the test
    // waits for its first line before removing it.
    const ChannelDirectory directory(home.paths());
    qtest::Process listen(listenOptions());
    ASSERT_TRUE(listen.waitFor(1, "(Ctrl-C to stop)\n"));

    fs::remove_all(directory.path);
    // The lock file's return is the sign that listen has noticed the loss and set the folder up
    // again.
    ASSERT_TRUE(eventually([&] { return fs::exists(directory.lockPath()); }));
    // The old lock went with the old folder. The refusal shows that listen holds the new one, so
    // two listeners cannot end up on the same path.
    auto second = runTool({"listen"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.stderrData, "quillfen: another Quillfen app or `quillfen listen`/`quillfen preview` is attached to " +
                                     directory.path + "\n");

    auto shell = sleeper();
    makePair(directory, shell->pid());
    // The new folder must be watched too, not just exist: a pair made in it has to be attached.
    EXPECT_TRUE(listen.waitFor(1, "[" + std::to_string(shell->pid()) + "] attached\n"));
    listen.signal(SIGINT);
    EXPECT_EQ(listen.finish().exitCode, 0);
}

TEST(HostileChannel, ListenStopsWhenItsChannelDirectoryCannotBeMadeAgain) {
    quillfen::testing::TempHome home;
    const ChannelDirectory directory(home.paths());
    qtest::Process listen(listenOptions());
    ASSERT_TRUE(listen.waitFor(1, "(Ctrl-C to stop)\n"));

    // A symbolic link takes the directory's place in one step.
    fs::create_directory(home.tmp() / "elsewhere");
    fs::create_directory_symlink(home.tmp() / "elsewhere", home.tmp() / "link");
    // RENAME_EXCHANGE swaps the two names in a single step. With a removal and then a rename,
    // listen could find the path free in between and make the folder again.
    ASSERT_EQ(::renameat2(AT_FDCWD, (home.tmp() / "link").c_str(), AT_FDCWD, directory.path.c_str(), RENAME_EXCHANGE),
              0);
    EXPECT_TRUE(listen.waitFor(2, "quillfen: symlink(\"" + directory.path + "\")\n"));
    // No signal is sent here, so listen has to end by itself; it still prints its summary with a
    // count of 0 on the way out.
    const auto outcome = listen.finish();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.out.find("edits=0\n"), std::string::npos) << outcome.out;
}

TEST(HostileChannel, ListenSaysHowManyShellsItCouldNotAttach) {
    quillfen::testing::TempHome home;
    const ChannelDirectory directory = ChannelDirectory(quillfen::platform::UserPaths::current()).prepare();
    constexpr size_t shellCount = 40;
    std::vector<std::unique_ptr<Child>> shells;
    for (size_t i = 0; i < shellCount; ++i) {
        shells.push_back(sleeper());
        makePair(directory, shells.back()->pid());
    }
    // The pairs exist before listen starts, so it meets them all at once. Forty pairs are 80
    // pipes, more than the 64 open files the limit allows.
    qtest::Process listen(listenOptions("ulimit -n 64"));
    ASSERT_TRUE(listen.waitFor(1, "not attached: "));
    listen.signal(SIGINT);
    const auto outcome = listen.finish();
    EXPECT_EQ(outcome.exitCode, 0);

    const std::string& text = outcome.out;
    const size_t at = text.find("not attached: ");
    ASSERT_NE(at, std::string::npos) << text;
    // "not attached: " has 14 characters, so the number starts at at + 14. It is read from the
    // output because how many shells fit depends on the descriptors listen needs for itself.
    const size_t notAttached = std::stoul(text.substr(at + 14));
    EXPECT_NE(text.find("not attached: " + std::to_string(notAttached) + " shells, Too many open files (ulimit -n 64)\n"),
              std::string::npos)
        << text;
    EXPECT_GT(notAttached, 0u);
    // The bracket in the search text keeps the "not attached" line out of the count. Together the
    // two numbers must account for all 40 shells, so none is passed over in silence.
    EXPECT_EQ(countOf(text, "] attached\n") + notAttached, shellCount) << text;
}

// Any program of the user can write into a shell's pipe: a value request without a folder
// is answered without values, and listen goes on answering the shell.
TEST(HostileChannel, ListenAnswersAValueRequestWithoutAFolderAndGoesOn) {
    quillfen::testing::TempHome home;
    const ChannelDirectory directory = ChannelDirectory(home.paths()).prepare();
    qtest::Process listen(listenOptions());
    ASSERT_TRUE(listen.waitFor(1, "(Ctrl-C to stop)\n"));

    auto shell = sleeper();
    ASSERT_NO_FATAL_FAILURE(makePair(directory, shell->pid()));
    // Opened for both reading and writing, the pipe needs no other program at the far end, and it
    // keeps a reader for as long as the test runs.
    UniqueFd down(::open(directory.pipePath(shell->pid(), Direction::down).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(down);
    UniqueFd up;
    ASSERT_TRUE(eventually([&] {
        up.reset(::open(directory.pipePath(shell->pid(), Direction::up).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        return static_cast<bool>(up);
    }));
    std::string received;
    // Sends one request and collects what comes down until the matching answer is there. The text
    // is kept between polls because a frame may arrive in pieces. The whole encoded frame is
    // searched for, with its end right after the number, so an answer that carried values would
    // not match.
    const auto answered = [&](const std::vector<std::string>& request, const std::string& reply) {
        return quillfen::platform::writeAll(up.get(), Frame{request}.encode()) && eventually([&] {
            received += drain(down.get());
            return received.find(Frame{{"V", reply}}.encode()) != std::string::npos;
        });
    };
    // The folder is empty, then relative, then a full path. Each answer repeats the number of its
    // request, so an earlier answer still in the text cannot pass for a later one.
    EXPECT_TRUE(answered({"Q", "1", "", "git"}, "1")) << received;
    EXPECT_TRUE(answered({"Q", "2", "relative", "git"}, "2")) << received;
    EXPECT_TRUE(answered({"Q", "3", home.tmp().string(), "git"}, "3")) << received;
    // The answers alone could come just before a crash, so the process is checked as well, and it
    // must still stop with exit code 0 when asked.
    EXPECT_FALSE(listen.hasExited());

    listen.signal(SIGINT);
    EXPECT_EQ(listen.finish().exitCode, 0);
}
