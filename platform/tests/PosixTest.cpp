#include "platform/Posix.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

using quillfen::platform::UniqueFd;

TEST(UniqueFd, ClosesOnceAndMovesOwnership) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd writer(fds[1]);
    {
        UniqueFd reader(fds[0]);
        UniqueFd moved(std::move(reader));
        EXPECT_FALSE(reader);
        EXPECT_EQ(moved.get(), fds[0]);
    }
    // The read end is closed, so writing now fails with EPIPE rather than blocking.
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    EXPECT_EQ(::write(writer.get(), "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    struct timespec zero {};
    sigtimedwait(&set, nullptr, &zero);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TEST(WriteWithoutSigpipe, AGoneReaderGivesEpipeAndLeavesNoSignalBehind) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd writer(fds[1]);
    ::close(fds[0]);
    // At the default action a raised SIGPIPE would end this test program.
    auto previous = ::signal(SIGPIPE, SIG_DFL);
    errno = 0;
    EXPECT_EQ(quillfen::platform::writeWithoutSigpipe(writer.get(), "x"), -1);
    EXPECT_EQ(errno, EPIPE);
    ::signal(SIGPIPE, previous);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);

    // A reader still there gets the bytes.
    int again[2];
    ASSERT_EQ(::pipe2(again, O_CLOEXEC), 0);
    UniqueFd reader(again[0]), second(again[1]);
    EXPECT_EQ(quillfen::platform::writeWithoutSigpipe(second.get(), "abc"), 3);
    char got[3];
    ASSERT_EQ(::read(reader.get(), got, 3), 3);
    EXPECT_EQ(std::string(got, 3), "abc");
}
