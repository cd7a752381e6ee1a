/*
 * Exercises the channel directory against real folders and FIFOs inside a temporary home: how its
 * path is chosen, what prepare refuses, which pids it lists, and how send and broadcast behave
 * without a hub. Refusals are mostly compared as whole ChannelError values, so path, mode and
 * errno count along with the kind. send reports trouble by throwing, while broadcast answers with
 * the number of pipes written. A test plays the shell by holding a read end open, since a
 * non-blocking open for writing fails on a FIFO nobody reads. Tests that need another owner skip
 * themselves unless run as root.
 */
#include "HubTestSupport.hpp"
#include "session-hub/ChannelDirectory.hpp"
#include "session-hub/ChannelError.hpp"
#include "session-hub/PipeFrameWriter.hpp"
#include "shell-protocol/Frame.hpp"
#include "testing/TempHome.hpp"

#include <algorithm>
#include <gtest/gtest.h>

using namespace quillfen::hub;
using namespace quillfen::hub::test;
using quillfen::platform::UniqueFd;
using quillfen::protocol::AppMessage;
using quillfen::protocol::Frame;
using quillfen::protocol::FrameError;
using Direction = ChannelDirectory::Direction;
namespace fs = std::filesystem;

namespace {

std::string uid() { return std::to_string(::getuid()); }

using Fixture = DirectoryFixture;

} // namespace

TEST(ChannelDirectory, PathFollowsTMPDIR) {
    quillfen::testing::TempHome home;
    // A usable runtime folder would win over TMPDIR, so it has to be out of the way for these
    // cases.
    home.setEnv("XDG_RUNTIME_DIR", std::nullopt);
    struct Case {
        std::optional<std::string> tmpdir;
        std::string expected;
    };
    // A slash is added only where the value does not end in one: "/x/y" gains one before the
    // folder name, while "/x/y//" keeps its two as they are. With TMPDIR unset the folder goes
    // under /tmp.
    for (const auto& c : std::vector<Case>{{std::nullopt, "/tmp/quillfen-" + uid()},
                                           {"/var/folders/ab/cd/T/", "/var/folders/ab/cd/T/quillfen-" + uid()},
                                           {"/x/y//", "/x/y//quillfen-" + uid()},
                                           {"/x/y", "/x/y/quillfen-" + uid()},
                                           {"", "/quillfen-" + uid()}}) {
        home.setEnv("TMPDIR", c.tmpdir);
        EXPECT_EQ(ChannelDirectory(quillfen::platform::UserPaths::current()).path, c.expected);
        // An environment handed in is read the same way; the process's is not consulted.
        quillfen::platform::Environment environment{{"HOME", "/nowhere"}};
        if (c.tmpdir) {
            environment["TMPDIR"] = *c.tmpdir;
        }
        // The process now disagrees with the environment handed in, so a lookup in the wrong one
        // would give a path under /elsewhere.
        home.setEnv("TMPDIR", "/elsewhere");
        EXPECT_EQ(ChannelDirectory(quillfen::platform::UserPaths(environment)).path, c.expected);
    }
    ChannelDirectory dir("/d");
    EXPECT_EQ(dir.pipePath(42, Direction::up), "/d/42.up");
    EXPECT_EQ(dir.pipePath(42, Direction::down), "/d/42.dn");
    EXPECT_EQ(dir.lockPath(), "/d/hub.lock");
    EXPECT_EQ(ChannelDirectory::rawValue(Direction::up), "up");
    EXPECT_EQ(ChannelDirectory::rawValue(Direction::down), "dn");
}

// Both sides find the runtime folder whatever the terminal's privileges: a setgid one drops
// TMPDIR from its shell's environment, never XDG_RUNTIME_DIR.
TEST(ChannelDirectory, PathIsInTheRuntimeFolderWhenThereIsOne) {
    quillfen::testing::TempHome home;
    const std::string run = home.runtime().string();
    const std::string file = (home.root() / "a-file").string();
    quillfen::testing::writeFile(file, "x");
    struct Case {
        const char* name;
        std::optional<std::string> runtime;
        std::string expected;
    };
    const std::string fallback = home.tmp().string() + "/quillfen-" + uid();
    // The variable counts only when it is an absolute path to an existing directory; otherwise the
    // TMPDIR rule applies. Here trailing slashes are dropped, unlike with TMPDIR, and the folder
    // carries no uid.
    for (const auto& c : std::vector<Case>{{"the runtime folder", run, run + "/quillfen"},
                                           {"trailing slashes", run + "//", run + "/quillfen"},
                                           {"unset", std::nullopt, fallback},
                                           {"empty", "", fallback},
                                           {"relative", "run", fallback},
                                           {"missing", run + "/gone", fallback},
                                           {"a file", file, fallback}}) {
        quillfen::platform::Environment environment{{"HOME", "/nowhere"}, {"TMPDIR", home.tmp().string()}};
        // The unset case leaves the key out of the map altogether, which is not the same as
        // storing an empty value.
        if (c.runtime) {
            environment["XDG_RUNTIME_DIR"] = *c.runtime;
        }
        EXPECT_EQ(ChannelDirectory(quillfen::platform::UserPaths(environment)).path, c.expected) << c.name;
    }
}

TEST(ChannelDirectory, PrepareCreatesAPrivateDirectory) {
    quillfen::testing::TempHome home;
    ChannelDirectory dir(home.paths());
    ASSERT_FALSE(exists(dir.path));
    // prepare hands back the directory itself, so a caller can chain it.
    EXPECT_EQ(dir.prepare(), dir);
    struct stat st {};
    // lstat does not follow links, so a symbolic link standing at the path would fail the S_ISDIR
    // check.
    ASSERT_EQ(::lstat(dir.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u & ~0u);
    EXPECT_NO_THROW(dir.prepare()); // an existing good directory is fine
}

TEST(ChannelDirectory, PrepareRefusesUnsafeDirectories) {
    quillfen::testing::TempHome home;
    ChannelDirectory dir(home.paths());
    auto path = dir.path;
    auto reset = [&] {
        fs::remove_all(path);
    };

    // mode with group/other bits
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    // mkdir's mode is cut by the umask, chmod's is not, so the exact bits expected in the error
    // are set in a second step.
    ASSERT_EQ(::chmod(path.c_str(), 0750), 0);
    EXPECT_EQ(channelErrorOf([&] { dir.prepare(); }), ChannelError::insecureMode(path, 0750));
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    EXPECT_EQ(channelErrorOf([&] { dir.prepare(); }), ChannelError::insecureMode(path, 0755));
    reset();

    // not a directory
    quillfen::testing::writeFile(path, "x");
    EXPECT_EQ(channelErrorOf([&] { dir.prepare(); }), ChannelError::notADirectory(path));
    reset();

    // a symbolic link to a good directory
    auto real = home.tmp() / "real";
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    fs::create_directory_symlink(real, path);
    EXPECT_EQ(channelErrorOf([&] { dir.prepare(); }), ChannelError::symlink(path));
    // Removes the link itself; the directory it points to stays.
    fs::remove(path);

    // mkdir failing for another reason than EEXIST
    ChannelDirectory nowhere((home.tmp() / "missing" / "quillfen-1").string());
    // The parent folder does not exist and prepare makes just the last level, so mkdir's ENOENT
    // comes through with the path it was tried on.
    EXPECT_EQ(channelErrorOf([&] { nowhere.prepare(); }), ChannelError::system("mkdir " + nowhere.path, ENOENT));
}

TEST(ChannelDirectory, PrepareRefusesADirectoryOfAnotherUser) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to hand the directory to uid 65534";
    }
    quillfen::testing::TempHome home;
    ChannelDirectory dir(home.paths());
    // The mode is right, so the owner set below is the one thing left to refuse.
    ASSERT_EQ(::mkdir(dir.path.c_str(), 0700), 0);
    ASSERT_EQ(::chown(dir.path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(channelErrorOf([&] { dir.prepare(); }), ChannelError::wrongOwner(dir.path));
}

TEST(ChannelDirectory, ListsPidsOfOneDirection) {
    Fixture f;
    for (const char* name : {"12.up", "12.dn", "0.up", "-5.up", "abc.up", ".up", "7.up.bak", "40.up", "+9.up",
                             "0040000.dn", "99999999999.up", "+-3.up", "1x.up"}) {
        // Empty plain files are enough, because the listing goes by name and does not ask whether
        // an entry is a FIFO.
        quillfen::testing::writeFile(fs::path(f.dir.path) / name, "");
    }
    auto up = f.dir.pids(Direction::up);
    std::sort(up.begin(), up.end()); // listing order is the file system's
    // A plus sign is accepted, so "+9.up" gives 9. Zero, negative numbers, a second sign, stray
    // letters, a further suffix as in "7.up.bak" and a number too large for 32 bits are passed
    // over.
    EXPECT_EQ(up, (std::vector<std::int32_t>{9, 12, 40}));
    auto down = f.dir.pids(Direction::down);
    std::sort(down.begin(), down.end());
    // Leading zeros are accepted too: "0040000.dn" gives 40000. The pid read from a name therefore
    // need not lead back to that name, since pipePath(40000) has no zeros in front.
    EXPECT_EQ(down, (std::vector<std::int32_t>{12, 40000}));
    // A directory that is not there gives an empty list, not an error.
    EXPECT_TRUE(ChannelDirectory((f.home.tmp() / "missing").string()).pids(Direction::up).empty());
}

TEST(ChannelDirectory, SendRefusals) {
    Fixture f;
    auto down = [&](int pid) { return f.dir.pipePath(pid, Direction::down); };
    auto msg = AppMessage::themeChanged();

    // The mode is made right with chmod so that the file type is what gets refused.
    quillfen::testing::writeFile(down(10), "");
    ::chmod(down(10).c_str(), 0600);
    EXPECT_EQ(channelErrorOf([&] { f.dir.send(msg, 10); }), ChannelError::notAFIFO(down(10)));

    // A fatal failure inside a helper returns from the helper alone; this macro makes it end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(makePipe(down(11), 0622));
    EXPECT_EQ(channelErrorOf([&] { f.dir.send(msg, 11); }), ChannelError::insecureMode(down(11), 0622));

    EXPECT_EQ(channelErrorOf([&] { f.dir.send(msg, 12); }), ChannelError::system("lstat " + down(12), ENOENT));

    ASSERT_NO_FATAL_FAILURE(makePipe(down(13)));
    // The pipe passes the path checks, but no one has it open for reading, so the non-blocking
    // open for writing fails with ENXIO. That is how a shell that has gone shows itself.
    EXPECT_EQ(channelErrorOf([&] { f.dir.send(msg, 13); }), ChannelError::system("open " + down(13), ENXIO));

    fs::create_symlink(down(13), down(14));
    // The link leads to a pipe with good type and mode, and is still refused: the check looks at
    // the name itself, not at its target.
    EXPECT_EQ(channelErrorOf([&] { f.dir.send(msg, 14); }), ChannelError::symlink(down(14)));

    // A reserved byte fails before anything is opened: pid 12 has no pipe at all.
    try {
        f.dir.send(AppMessage::replace("a", "b", "c\x1F", "d"), 12);
        ADD_FAILURE() << "sent a reserved byte";
    } catch (const FrameError& error) {
        EXPECT_EQ(error, FrameError::reservedByte(3));
    }
}

TEST(ChannelDirectory, PipeOfAnotherUserIsRefused) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to hand the pipe to uid 65534";
    }
    Fixture f;
    auto path = f.dir.pipePath(20, Direction::down);
    ASSERT_NO_FATAL_FAILURE(makePipe(path));
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(channelErrorOf([&] { f.dir.send(AppMessage::themeChanged(), 20); }), ChannelError::wrongOwner(path));
}

TEST(ChannelDirectory, HubLessWritesCheckTheDirectoryFirst) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(makePipe(f.dir.pipePath(30, Direction::down)));
    // With a reader present a send could succeed, so the refusal below can come only from the
    // directory's mode.
    UniqueFd reader(::open(f.dir.pipePath(30, Direction::down).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader);
    ASSERT_EQ(::chmod(f.dir.path.c_str(), 0777), 0);
    EXPECT_EQ(channelErrorOf([&] { f.dir.send(AppMessage::themeChanged(), 30); }),
              ChannelError::insecureMode(f.dir.path, 0777));
    // The same refusal that send throws is for broadcast a count of 0.
    EXPECT_EQ(f.dir.broadcast(AppMessage::themeChanged()), 0);
    char buffer[16];
    // An empty pipe reads as 0 when no writer has it open and as -1 with EAGAIN when one does;
    // either means no bytes arrived.
    EXPECT_LE(::read(reader.get(), buffer, sizeof buffer), 0); // nothing was written
    ASSERT_EQ(::chmod(f.dir.path.c_str(), 0700), 0);
    // Restoring the mode is enough to get the message through, which shows that the pipe and its
    // reader were fine all along.
    EXPECT_EQ(f.dir.broadcast(AppMessage::themeChanged()), 1);
}

TEST(ChannelDirectory, OpenedDescriptorIsCheckedAgain) {
    // What a file swapped in between the path check and the open would look like.
    Fixture f;
    auto file = (fs::path(f.dir.path) / "plain").string();
    quillfen::testing::writeFile(file, "");
    UniqueFd regular(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(channelErrorOf([&] { ChannelDirectory::verifyOpenedPipe(regular.get(), file); }),
              ChannelError::notAFIFO(file));
    auto pipe = f.dir.pipePath(31, Direction::down);
    ASSERT_NO_FATAL_FAILURE(makePipe(pipe));
    // On Linux, O_RDWR opens a FIFO at once with no other end present, so this check needs no
    // reader.
    UniqueFd fifo(::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    EXPECT_NO_THROW(ChannelDirectory::verifyOpenedPipe(fifo.get(), pipe));
    // fchmod changes the file behind the descriptor, so the second check must ask the descriptor
    // afresh to see 0640.
    ASSERT_EQ(::fchmod(fifo.get(), 0640), 0);
    EXPECT_EQ(channelErrorOf([&] { ChannelDirectory::verifyOpenedPipe(fifo.get(), pipe); }),
              ChannelError::insecureMode(pipe, 0640));
}

TEST(ChannelDirectory, SendAndBroadcastWriteWholeFrames) {
    Fixture f;
    std::vector<UniqueFd> readers;
    for (int pid : {41, 42, 43}) {
        ASSERT_NO_FATAL_FAILURE(makePipe(f.dir.pipePath(pid, Direction::down)));
    }
    // 41 and 42 are live (someone reads); 43 exited.
    for (int pid : {41, 42}) {
        readers.emplace_back(::open(f.dir.pipePath(pid, Direction::down).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        ASSERT_TRUE(readers.back());
    }
    auto message = AppMessage::values(4, {{"branch", "main"}});
    f.dir.send(message, 41);
    // Three pipes exist but 43 has no reader, so it is left out of the count and does not stop the
    // other two from being served.
    EXPECT_EQ(f.dir.broadcast(AppMessage::themeChanged()), 2);
    // Pid 41 got the direct message first and the broadcast second, and frames must come out in
    // the order they were sent.
    std::string expected41 = Frame{message.fields()}.encode() + Frame{{"T"}}.encode();
    char buffer[256];
    auto n = ::read(readers[0].get(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), expected41);
    n = ::read(readers[1].get(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), Frame{{"T"}}.encode());

    // A message that cannot be encoded reaches nobody, and broadcast reports that as 0 where send
    // would throw FrameError.
    EXPECT_EQ(f.dir.broadcast(AppMessage::replace("", "", "\x1E", "")), 0);
    // Closes both read ends, so every pipe is now like that of 43.
    readers.clear();
    EXPECT_EQ(f.dir.broadcast(AppMessage::themeChanged()), 0);
}

TEST(ChannelDirectory, WriteIntoAFullPipeFailsWithoutBlocking) {
    Fixture f;
    auto path = f.dir.pipePath(50, Direction::down);
    ASSERT_NO_FATAL_FAILURE(makePipe(path));
    // Has to be opened before the filler, whose non-blocking open for writing would fail with no
    // reader there.
    UniqueFd reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    UniqueFd filler(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    std::string chunk(4096, 'x');
    // Writes of 4096 bytes go into a Linux pipe whole or fail, so the loop ends with no room left
    // for even one such chunk.
    while (::write(filler.get(), chunk.data(), chunk.size()) > 0) {
    }
    auto error = channelErrorOf([&] { f.dir.send(AppMessage::themeChanged(), 50); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ChannelError::Case::system);
    EXPECT_EQ(error->operation(), "write " + path);
}

TEST(ChannelDirectory, FramesGoInWholeOrNotAtAll) {
    // The shell has its pipe open but does not read: whatever a send leaves in the pipe
    // is what the shell would find there later.
    struct Case {
        std::string name;
        size_t queuedBefore;
        size_t textSize;
        // The errno expected in the refusal; none means the frame must arrive complete.
        std::optional<int> refusal;
    };
    // Worked out for the usual Linux pipe of 65536 bytes. A text of 102400 bytes makes the pipe
    // grow. With 32768 bytes queued, 32768 are left, too few for a text of 40960, and since nobody
    // reads, the wait ends in EAGAIN. In the last case the text alone is over maxFrameBytes, so
    // the pipe is not grown and the answer is EMSGSIZE.
    const std::vector<Case> cases{
        {"larger than the pipe", 0, 100 * 1024, std::nullopt},
        {"fits the pipe but not the room left", 32 * 1024, 40 * 1024, EAGAIN},
        {"larger than a reader keeps of one frame", 0, maxFrameBytes() + 1, EMSGSIZE},
    };
    Fixture f;
    int pid = 70;
    for (const auto& c : cases) {
        // A new pid, and so a new pipe, for each case: 71, 72 and 73. A pipe grown or filled by
        // one case cannot affect the next.
        auto path = f.dir.pipePath(++pid, Direction::down);
        ASSERT_NO_FATAL_FAILURE(makePipe(path));
        UniqueFd reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        UniqueFd filler(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        const std::string queued(c.queuedBefore, 'x');
        // The filling must go in completely, or the room left would differ from what the case
        // assumes. With nothing to queue, both sides are 0.
        ASSERT_EQ(::write(filler.get(), queued.data(), queued.size()), static_cast<ssize_t>(queued.size())) << c.name;

        auto message = AppMessage::replace("nomatch", "", std::string(c.textSize, 'a'), "");
        auto error = channelErrorOf([&] { f.dir.send(message, pid); });
        // After a refusal the pipe must hold the earlier bytes and nothing more; a single extra
        // byte would mean a frame was cut.
        std::string expected = queued;
        if (c.refusal) {
            EXPECT_EQ(error, ChannelError::system("write " + path, *c.refusal)) << c.name;
        } else {
            // The streamed text is evaluated only when the check fails, that is when there is an
            // error to dereference.
            EXPECT_FALSE(error) << c.name << ": " << error->what();
            expected += Frame{message.fields()}.encode();
        }
        const std::string inPipe = drain(reader.get());
        EXPECT_EQ(inPipe.size(), expected.size()) << c.name;
        // Comparing inside EXPECT_TRUE keeps a failure from printing both strings, which can be
        // over 100 KiB long.
        EXPECT_TRUE(inPipe == expected) << c.name;
    }
}

TEST(ChannelDirectory, ReaderLeavingDuringAWriteDoesNotKillTheProcess) {
    // A reader that opens and closes at once makes many sends hit EPIPE after a good
    // open; with SIGPIPE at its default action that would end the test process.
    Fixture f;
    auto path = f.dir.pipePath(60, Direction::down);
    ASSERT_NO_FATAL_FAILURE(makePipe(path));
    // An ignored SIGPIPE can be inherited from whatever started the tests and would hide the
    // problem, so the default action is put back.
    std::signal(SIGPIPE, SIG_DFL);
    // With bash -c, the first argument after the script becomes $0, here the pipe's path. The loop
    // opens it for reading as descriptor 3 and closes it again without reading.
    Child flaky({"/bin/bash", "-c", "while :; do exec 3<\"$0\"; exec 3<&-; done", path});
    int sent = 0, refused = 0;
    for (int i = 0; i < 500; ++i) {
        try {
            f.dir.send(AppMessage::themeChanged(), 60);
            ++sent;
        } catch (const ChannelError& error) {
            // Depending on the moment, the reader is missing at the open or leaves before the
            // write; both must surface as a system error.
            EXPECT_EQ(error.kind(), ChannelError::Case::system) << error.what();
            ++refused;
        }
        // broadcast must neither throw nor go negative when the reader leaves; the pipe is then
        // just not counted.
        EXPECT_GE(f.dir.broadcast(AppMessage::themeChanged()), 0);
    }
    // How the 500 split depends on timing, so only the sum is fixed. Reaching this line is itself
    // the main result: the process survived.
    EXPECT_EQ(sent + refused, 500);
}

TEST(ChannelError, CarriesItsPayload) {
    auto error = ChannelError::insecureMode("/p", 0750);
    EXPECT_EQ(error.kind(), ChannelError::Case::insecureMode);
    EXPECT_EQ(error.path(), "/p");
    EXPECT_EQ(error.mode(), 0750);
    // The mode is printed in octal, so 0750 reads as 750 and not as the decimal 488.
    EXPECT_STREQ(error.what(), "/p has mode 750, open to group or others");
    auto system = ChannelError::system("open /x", ENOENT);
    EXPECT_EQ(system.errnum(), ENOENT);
    EXPECT_EQ(system.operation(), "open /x");
    // Equality covers the payload, so the same operation with another errno differs, and so does
    // the same path under another kind. The refusal tests above rely on this.
    EXPECT_NE(system, ChannelError::system("open /x", EACCES));
    EXPECT_NE(ChannelError::symlink("/a"), ChannelError::notAFIFO("/a"));
}
