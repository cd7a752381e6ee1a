#include "platform/FileLock.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/SystemError.hpp"

namespace quillfen::platform {

namespace {

// Written from a signal handler, so it must not take a lock.
std::atomic<bool> terminationFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Interrupts the blocking flock now and then, so the wait can look at its deadline and
// at pending termination signals. A signal nothing else in our programs uses; its
// handler does nothing, and without SA_RESTART the flock returns EINTR.
int wakeSignal() { return SIGRTMAX; }
constexpr long wakeIntervalNs = 100'000'000;

void installWakeHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(wakeSignal(), &action, nullptr);
    });
}

// A termination signal is waiting that this thread blocks: the program reads it later
// (a signalfd) and means to quit, so no lock is worth waiting for any more.
bool terminationPending() {
    sigset_t pending;
    sigset_t blocked;
    if (::sigpending(&pending) != 0 || ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0) {
        return false;
    }
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigismember(&pending, signal) == 1 && sigismember(&blocked, signal) == 1) {
            return true;
        }
    }
    return false;
}

// A timer that sends the wake signal to the calling thread every interval, with that
// signal unblocked in the thread for as long as it lives.
class WakeTimer {
public:
    explicit WakeTimer(const std::filesystem::path& lockFile) {
        installWakeHandler();
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = wakeSignal();
        event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
            throwSystemError("locking", lockFile.string());
        }
        sigset_t wake;
        sigemptyset(&wake);
        sigaddset(&wake, wakeSignal());
        ::pthread_sigmask(SIG_UNBLOCK, &wake, &saved_);
        itimerspec every{};
        every.it_value.tv_nsec = wakeIntervalNs;
        every.it_interval.tv_nsec = wakeIntervalNs;
        ::timer_settime(timer_, 0, &every, nullptr);
    }
    ~WakeTimer() {
        ::timer_delete(timer_);
        ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    WakeTimer(const WakeTimer&) = delete;
    WakeTimer& operator=(const WakeTimer&) = delete;

private:
    timer_t timer_{};
    sigset_t saved_{};
};

} // namespace

void requestTermination() noexcept { terminationFlag.store(true); }

bool terminationRequested() noexcept { return terminationFlag.load(); }

LockWaitError::LockWaitError(Reason reason, const std::filesystem::path& lockFile, std::chrono::milliseconds waited)
    : MessageError(reason == Reason::timedOut
                       ? "another program has held " + lockFile.string() + " for " +
                             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waited).count()) +
                             " s: gave up waiting for it"
                       : "stopped waiting for " + lockFile.string() + ": asked to quit"),
      reason_(reason) {}

FileLock::FileLock(const std::filesystem::path& lockFile, std::chrono::milliseconds wait)
    : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (!fd_) {
        throwSystemError("opening", lockFile.string());
    }
    if (struct stat st {}; ::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throwSystemError("locking", lockFile.string(), EINVAL);
    }
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
        return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
        throwSystemError("locking", lockFile.string());
    }
    // Held elsewhere: a blocking flock, which takes the lock as soon as it is free.
    const auto start = std::chrono::steady_clock::now();
    const WakeTimer timer(lockFile);
    while (::flock(fd_.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            throwSystemError("locking", lockFile.string());
        }
        if (terminationRequested() || terminationPending()) {
            throw LockWaitError(LockWaitError::Reason::interrupted, lockFile, wait);
        }
        if (std::chrono::steady_clock::now() - start >= wait) {
            throw LockWaitError(LockWaitError::Reason::timedOut, lockFile, wait);
        }
    }
}

} // namespace quillfen::platform
