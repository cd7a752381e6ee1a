/*
 * Runs handlers for descriptors, timers, signals, process exits and posted tasks on one thread,
 * around a single epoll instance. Each registered descriptor carries its source id, which
 * dispatch() looks up in sources_, so an event for a source cancelled meanwhile finds nothing. An
 * eventfd wakes the loop for new tasks and for stop(). mutex_ guards the sources, the task queue
 * and the finished flag, and is released before handlers and tasks run, so these may call add,
 * cancel or async.
 */
#include "platform/EventLoop.hpp"

#include "platform/SerialQueue.hpp"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <system_error>

namespace quillfen::platform {
namespace {

// No source may have this id: run() takes an event carrying it for the eventfd.
constexpr EventLoop::SourceId wakeId = 0;

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// For calls that report failure as a negative result with errno set. Other results pass through,
// so a call can be wrapped in place.
int checked(int result, const char* what) {
    if (result < 0) {
        throwErrno(what);
    }
    return result;
}

// The descriptor must be non-blocking, since the loop ends when a read finds nothing more.
void drain(int fd) {
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

EventLoop::EventLoop() {
    epoll_.reset(checked(::epoll_create1(EPOLL_CLOEXEC), "epoll_create1"));
    wake_.reset(checked(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd"));
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = wakeId;
    checked(::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wake_.get(), &event), "epoll_ctl");
}

EventLoop::~EventLoop() {
    if (thread_.joinable()) {
        stop();
        thread_.join();
    }
    // Swapped out so that destructors of captured objects may call back into the loop without
    // meeting the held lock.
    std::unordered_map<SourceId, std::shared_ptr<Source>> sources;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        sources.swap(sources_);
        tasks_.clear();
    }
    // Handlers (and what they capture) die here, outside the lock.
}

void EventLoop::startThread(const std::string& name) {
    if (thread_.joinable()) {
        throw std::logic_error("EventLoop already has a thread");
    }
    thread_ = std::thread([this, name] {
        setCurrentThreadName(name);
        run();
    });
    // isLoopThread must be right for the caller as soon as this returns.
    loopThread_.store(thread_.get_id());
}

void EventLoop::run() {
    // Needed when the caller runs the loop on a thread of its own instead of using startThread.
    loopThread_.store(std::this_thread::get_id());
    epoll_event events[64];
    while (!stopRequested_.load()) {
        int count = ::epoll_wait(epoll_.get(), events, 64, -1);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // A stop requested by a handler leaves the rest of this round undispatched.
        for (int i = 0; i < count && !stopRequested_.load(); ++i) {
            if (events[i].data.u64 == wakeId) {
                std::uint64_t value;
                // Resets the counter, or epoll would report it again at once. It comes before
                // runTasks so that a task posted meanwhile raises a new wake-up instead of having
                // its own cleared.
                [[maybe_unused]] auto n = ::read(wake_.get(), &value, sizeof value);
                runTasks();
            } else {
                dispatch(events[i].data.u64);
            }
        }
    }
    finish();
}

void EventLoop::finish() {
    // Run what was queued before the stop so that no sync caller waits forever.
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        // Set under the same lock as the swap: a task is either in this last batch or refused by
        // async.
        finished_ = true;
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) {
        task();
    }
}

void EventLoop::stop() {
    // Set before the write, so the woken loop sees it. This does not wait for the loop to end.
    stopRequested_.store(true);
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_.get(), &one, sizeof one);
}

// Returns false once the loop has finished, and the task is then dropped. On the loop thread too
// the task is queued, not run at once.
bool EventLoop::async(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) {
            return false;
        }
        tasks_.push_back(std::move(task));
    }
    std::uint64_t one = 1;
    // The result can be ignored: a write refused because the counter is full leaves the eventfd
    // readable, so the loop wakes anyway.
    [[maybe_unused]] auto n = ::write(wake_.get(), &one, sizeof one);
    return true;
}

void EventLoop::sync(const std::function<void()>& task) {
    // The loop would be waiting for a task that only it can run.
    if (isLoopThread()) {
        throw std::logic_error("EventLoop::sync called on the loop thread");
    }
    if (!postAndWait([this](std::function<void()> wrapped) { return async(std::move(wrapped)); }, task)) {
        throw std::logic_error("EventLoop::sync on a loop that has finished");
    }
}

void EventLoop::runTasks() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        // Takes the current batch only. A task that posts itself again runs in a later round, so
        // descriptors still get their turn.
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) {
        // An exception leaving a task ends the program here through noexcept.
        [&]() noexcept { task(); }();
    }
}

EventLoop::SourceId EventLoop::add(std::shared_ptr<Source> source) {
    SourceId id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        // Stored before epoll knows the descriptor, because its first event may reach the loop
        // thread before this function returns.
        sources_.emplace(id, source);
    }
    if (source->kind == Kind::posted) {
        // A posted source has no descriptor to wait on, so its dispatch is queued as a task;
        // cancelling it before then still works.
        async([this, id] { dispatch(id); });
        return id;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = id;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, source->fd, &event) < 0) {
        // Locking and erasing may change errno, which throwErrno reads.
        int saved = errno;
        std::lock_guard lock(mutex_);
        sources_.erase(id);
        errno = saved;
        throwErrno("epoll_ctl");
    }
    return id;
}

// An unknown or already cancelled id is ignored. Called from another thread, this does not wait
// for a handler that is running.
void EventLoop::cancel(SourceId id) {
    std::shared_ptr<Source> source;
    {
        std::lock_guard lock(mutex_);
        auto it = sources_.find(id);
        if (it == sources_.end()) {
            return;
        }
        source = std::move(it->second);
        sources_.erase(it);
    }
    if (source->kind != Kind::posted) {
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, source->fd, nullptr);
    }
    // source (with its descriptor and handler) is released here or, when a handler
    // of it is running right now, when that handler returns.
}

void EventLoop::dispatch(SourceId id) {
    std::shared_ptr<Source> source;
    {
        std::lock_guard lock(mutex_);
        auto it = sources_.find(id);
        if (it == sources_.end()) {
            return; // cancelled earlier in this round
        }
        // This copy keeps the source and its descriptor alive even if the handler cancels it.
        source = it->second;
    }
    switch (source->kind) {
    case Kind::directory:
        // Emptied before the handler runs, so a change made during the handler raises a new event.
        // Many queued changes lead to one call.
        drain(source->fd);
        break;
    case Kind::timer: {
        std::uint64_t expirations;
        // Reading clears the expirations; several missed ones still give one handler call.
        if (::read(source->fd, &expirations, sizeof expirations) < 0) {
            return; // spurious wake-up
        }
        break;
    }
    case Kind::signals: {
        signalfd_siginfo info;
        while (::read(source->fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            source->signalHandler(static_cast<int>(info.ssi_signo));
            std::lock_guard lock(mutex_);
            // The handler may have cancelled its own source, and then gets no further signals.
            if (!sources_.contains(id)) {
                return;
            }
        }
        return;
    }
    // Nothing is read for a readable source: its handler must consume the data, or epoll reports
    // the descriptor again.
    case Kind::readable:
    case Kind::process:
    case Kind::posted:
        break;
    }
    // Cancelled before the handler runs, since an exited process's pidfd stays readable and would
    // be reported over and over.
    if (source->oneShot) {
        cancel(id);
    }
    source->handler();
}

EventLoop::SourceId EventLoop::watchDirectory(const std::string& path, std::function<void()> onChange) {
    auto source = std::make_shared<Source>();
    source->kind = Kind::directory;
    source->owned.reset(checked(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC), "inotify_init1"));
    source->fd = source->owned.get();
    // Reports entries appearing, vanishing or changing attributes, but not writes into an existing
    // file. The path must itself be a directory, not a link to one.
    checked(::inotify_add_watch(source->fd, path.c_str(),
                                IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW),
            "inotify_add_watch");
    source->handler = std::move(onChange);
    return add(std::move(source));
}

EventLoop::SourceId EventLoop::watchReadable(int fd, std::function<void()> onReadable) {
    auto source = std::make_shared<Source>();
    source->kind = Kind::readable;
    // The descriptor stays the caller's: owned is left empty, so cancelling does not close it. It
    // must stay open until then.
    source->fd = fd;
    source->handler = std::move(onReadable);
    return add(std::move(source));
}

EventLoop::SourceId EventLoop::watchProcessExit(pid_t pid, std::function<void()> onExit) {
    int fd = pidfdOpen(pid);
    if (fd < 0) {
        if (errno != ESRCH) {
            throwErrno("pidfd_open");
        }
        // Already gone: report the exit as soon as the loop gets to it.
        auto source = std::make_shared<Source>();
        source->kind = Kind::posted;
        source->oneShot = true;
        source->handler = std::move(onExit);
        return add(std::move(source));
    }
    return watchProcessExit(UniqueFd(fd), std::move(onExit));
}

// Takes ownership of the pidfd, which becomes readable when the process exits. The handler gets no
// exit status, and nothing here reaps the child.
EventLoop::SourceId EventLoop::watchProcessExit(UniqueFd pidfd, std::function<void()> onExit) {
    auto source = std::make_shared<Source>();
    source->kind = Kind::process;
    source->oneShot = true;
    source->owned = std::move(pidfd);
    source->fd = source->owned.get();
    source->handler = std::move(onExit);
    return add(std::move(source));
}

// The signals should be blocked first, see blockSignals; otherwise their normal action happens
// instead of onSignal.
EventLoop::SourceId EventLoop::watchSignals(const std::vector<int>& signals, std::function<void(int)> onSignal) {
    sigset_t set;
    sigemptyset(&set);
    for (int signo : signals) {
        sigaddset(&set, signo);
    }
    auto source = std::make_shared<Source>();
    source->kind = Kind::signals;
    source->owned.reset(checked(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC), "signalfd"));
    source->fd = source->owned.get();
    source->signalHandler = std::move(onSignal);
    return add(std::move(source));
}

EventLoop::SourceId EventLoop::addTimer(std::chrono::nanoseconds delay, std::chrono::nanoseconds interval,
                                        std::function<void()> onFire) {
    auto toSpec = [](std::chrono::nanoseconds ns) {
        timespec spec{};
        // Split into seconds and remainder: 1,500,000,000 ns becomes 1 s and 500,000,000 ns.
        spec.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
        spec.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
        return spec;
    };
    auto source = std::make_shared<Source>();
    source->kind = Kind::timer;
    // An interval of zero or less makes a timer that fires once.
    source->oneShot = interval.count() <= 0;
    source->owned.reset(checked(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC), "timerfd_create"));
    source->fd = source->owned.get();
    itimerspec spec{};
    // A zero it_value would disarm the timer; the smallest delay fires at once.
    spec.it_value = delay.count() > 0 ? toSpec(delay) : timespec{0, 1};
    if (!source->oneShot) {
        spec.it_interval = toSpec(interval);
    }
    checked(::timerfd_settime(source->fd, 0, &spec, nullptr), "timerfd_settime");
    source->handler = std::move(onFire);
    return add(std::move(source));
}

// A new thread inherits its creator's mask, so call this before starting threads; one that leaves
// a signal open could still receive it.
void EventLoop::blockSignals(const std::vector<int>& signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int signo : signals) {
        sigaddset(&set, signo);
    }
    // Returns the error number instead of setting errno, so checked() does not fit.
    int result = ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (result != 0) {
        throw std::system_error(result, std::generic_category(), "pthread_sigmask");
    }
}

} // namespace quillfen::platform
