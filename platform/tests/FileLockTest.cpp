#include "platform/FileLock.hpp"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <thread>

#include "testing/TempHome.hpp"

namespace fs = std::filesystem;
using quillfen::platform::FileLock;
using quillfen::platform::LockWaitError;

namespace {

// A holder on its own open file description: flock conflicts with it even in this process.
class Holder {
public:
    explicit Holder(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        EXPECT_EQ(::flock(fd_.get(), LOCK_EX | LOCK_NB), 0);
    }

private:
    quillfen::platform::UniqueFd fd_;
};

} // namespace

TEST(FileLock, TakesTurnsAndAHolderThatStaysEndsTheWait) {
    quillfen::testing::TempHome home;
    const fs::path file = home.tmp() / "store.lock";
    {
        const FileLock first(file);
    }
    auto holder = std::make_unique<Holder>(file);
    try {
        const FileLock waiting(file, std::chrono::milliseconds(300));
        ADD_FAILURE() << "took a lock that is held";
    } catch (const LockWaitError& error) {
        EXPECT_EQ(error.reason(), LockWaitError::Reason::timedOut);
        EXPECT_NE(error.message().find(file.string()), std::string::npos) << error.message();
    }
    // Released meanwhile: the blocked waiter gets it.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.reset();
    });
    EXPECT_NO_THROW(FileLock(file, std::chrono::seconds(60)));
    release.join();
}

// The app blocks SIGTERM to read it from a signalfd: one that comes while it waits for a
// lock ends the wait at once, and stays pending for the app to read.
TEST(FileLock, ATerminationSignalTheThreadBlocksEndsTheWait) {
    quillfen::testing::TempHome home;
    const fs::path file = home.tmp() / "store.lock";
    const Holder holder(file);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t saved;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &saved), 0);
    ASSERT_EQ(::pthread_kill(::pthread_self(), SIGTERM), 0);
    try {
        const FileLock waiting(file, std::chrono::hours(1));
        ADD_FAILURE() << "took a lock that is held";
    } catch (const LockWaitError& error) {
        EXPECT_EQ(error.reason(), LockWaitError::Reason::interrupted);
    }
    const timespec now{};
    EXPECT_EQ(::sigtimedwait(&term, nullptr, &now), SIGTERM) << "still pending";
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

TEST(FileLock, ALockThatIsNotAFileIsRefused) {
    quillfen::testing::TempHome home;
    fs::create_directories(home.tmp() / "folder.lock");
    ASSERT_EQ(::mkfifo((home.tmp() / "fifo.lock").c_str(), 0600), 0);
    for (const char* name : {"folder.lock", "fifo.lock"}) {
        EXPECT_THROW(FileLock(home.tmp() / name), std::system_error) << name;
    }
}
