#pragma once
#include "platform/Posix.hpp"
#include "platform/SyncCall.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quillfen::platform {

// An epoll loop whose handlers and tasks all run on one thread, so state touched only
// from them needs no lock. It serves as a serial queue with event sources: directory
// changes (inotify), readable descriptors, process exits (pidfd), signals (signalfd)
// and timers (timerfd); tasks posted from other threads wake it through an eventfd.
//
// Run it on its own named thread with startThread, or on the calling thread with run.
// Sources are level-triggered: a readable handler that leaves data behind is called
// again on the next round, after every other ready source had its turn.
class EventLoop {
public:
    using SourceId = std::uint64_t;

    EventLoop();
    // Stops and joins the loop's own thread, then closes every source.
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Runs the loop on a new thread named name (cut to 15 bytes). Call at most once.
    void startThread(const std::string& name);
    // Runs the loop on the calling thread until stop.
    void run();
    // Makes run return after the current round; tasks queued before it still run.
    // Thread-safe, callable from a handler.
    void stop();
    bool isLoopThread() const { return std::this_thread::get_id() == loopThread_.load(); }

    // Queues a task to run on the loop thread after the tasks queued before it. Returns
    // false (and drops the task) when the loop has finished running.
    bool async(std::function<void()> task);
    // Runs a task on the loop thread and waits for it; its exception is rethrown here.
    // Throws std::logic_error on the loop thread (it would wait for itself) and when the
    // loop has finished.
    void sync(const std::function<void()>& task);
    template <class F>
    auto syncResult(F&& f) -> std::invoke_result_t<F&> {
        return platform::syncResult(*this, std::forward<F>(f));
    }

    // Every source call below is thread-safe and throws std::system_error when the
    // kernel refuses. A handler never runs after cancel returned on the loop thread.

    // Entries of the directory were added, removed, renamed or changed attributes. The
    // directory is opened by the watch; a path that is a symbolic link is refused.
    SourceId watchDirectory(const std::string& path, std::function<void()> onChange);
    // fd has data (or end of file, or an error). The descriptor stays the caller's.
    SourceId watchReadable(int fd, std::function<void()> onReadable);
    // The process exited. Fires once, then the source is gone. A process that is
    // already gone fires at once (on the loop thread).
    SourceId watchProcessExit(pid_t pid, std::function<void()> onExit);
    SourceId watchProcessExit(UniqueFd pidfd, std::function<void()> onExit);
    // One of the signals arrived. They must be blocked in every thread (blockSignals
    // before any thread starts), or the default action may run instead.
    SourceId watchSignals(const std::vector<int>& signals, std::function<void(int)> onSignal);
    // Fires after delay, then every interval; a zero interval fires once and the
    // source is gone.
    SourceId addTimer(std::chrono::nanoseconds delay, std::chrono::nanoseconds interval,
                      std::function<void()> onFire);
    // Removes a source; unknown or already removed ids are ignored.
    void cancel(SourceId id);

    // Blocks the signals in the calling thread; threads started afterwards inherit it.
    static void blockSignals(const std::vector<int>& signals);

private:
    enum class Kind { directory, readable, process, signals, timer, posted };
    struct Source {
        Kind kind;
        UniqueFd owned;   // closed when the last reference goes, never under a reader
        int fd = -1;      // what epoll watches
        bool oneShot = false;
        std::function<void()> handler;
        std::function<void(int)> signalHandler;
    };

    SourceId add(std::shared_ptr<Source> source);
    void dispatch(SourceId id);
    void runTasks();
    void finish();

    UniqueFd epoll_;
    UniqueFd wake_;
    std::atomic<std::thread::id> loopThread_{};
    std::atomic<bool> stopRequested_{false};
    std::thread thread_;

    std::mutex mutex_;
    std::unordered_map<SourceId, std::shared_ptr<Source>> sources_;
    SourceId nextId_ = 1;
    std::deque<std::function<void()>> tasks_;
    bool finished_ = false;
};

} // namespace quillfen::platform
