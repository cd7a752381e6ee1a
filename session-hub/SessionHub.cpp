#include "session-hub/SessionHub.hpp"

#include "platform/Clock.hpp"
#include "platform/EventLoop.hpp"
#include "session-hub/HubLock.hpp"
#include "session-hub/PipeFrameWriter.hpp"
#include "shell-protocol/Frame.hpp"
#include "shell-protocol/FrameDecoder.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quillfen::hub {

using platform::EventLoop;
using platform::UniqueFd;
using Direction = ChannelDirectory::Direction;

namespace {

// `rm -r` removes the lock file a moment before the folder itself: rebuilding waits for
// it to finish instead of putting a lock file back into a folder being removed.
constexpr std::chrono::milliseconds settleBeforeRebuild{200};

double secondsSince1970(const platform::Clock& clock) {
    return std::chrono::duration<double>(clock.date().time_since_epoch()).count();
}

bool outOfDescriptors(int errnum) { return errnum == EMFILE || errnum == ENFILE; }

// Shells may not take the last descriptors: the process must still be able to open a
// lock file when its directory is made again, and whatever else it needs.
constexpr rlim_t spareDescriptors = 16;

bool leavesTooFewDescriptors(int newestFd) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return false;
    }
    // Descriptors are handed out lowest first, so the newest one tells how many are open.
    return static_cast<rlim_t>(newestFd) + spareDescriptors >= limit.rlim_cur;
}

UniqueFd openPipe(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd) {
        try {
            ChannelDirectory::verifyOpenedPipe(fd.get(), path);
        } catch (const ChannelError&) {
            fd.reset();
            errno = 0;
        }
    }
    return fd;
}

// Which file a path or descriptor is: a shell that makes its pipes again under the same
// name (as `exec zsh` does, under the same pid) makes other files.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{st.st_dev, st.st_ino};
}

std::optional<FileIdentity> identityAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{st.st_dev, st.st_ino};
}

} // namespace

struct SessionHub::State : std::enable_shared_from_this<State> {
    struct Session {
        std::int32_t pid = 0;
        UniqueFd upFD;
        UniqueFd downFD;
        std::optional<FileIdentity> upFile;
        std::optional<FileIdentity> downFile;
        protocol::FrameDecoder decoder{protocol::FrameDecoder::defaultMaxPending};
        EventLoop::SourceId readSource = 0;
        EventLoop::SourceId exitSource = 0;
    };

    // What came of one attempt to attach a shell.
    enum class Attach { attached, notNow, noDescriptors };

    State(ChannelDirectory dir, std::shared_ptr<HubEventStream> stream, EventLoop& eventLoop, HubLock hubLock,
          HubNotices hubNotices, std::shared_ptr<const platform::Clock> stampClock)
        : directory(std::move(dir)), events(std::move(stream)), loop(eventLoop), lock(std::move(hubLock)),
          notices(std::move(hubNotices)), clock(std::move(stampClock)), readBuffer(readBufferSize, '\0') {}

    ChannelDirectory directory;
    std::shared_ptr<HubEventStream> events;
    EventLoop& loop;
    HubLock lock;
    HubNotices notices;
    std::shared_ptr<const platform::Clock> clock;
    std::map<std::int32_t, std::unique_ptr<Session>> sessions;
    bool stopped = false;
    bool rebuildPending = false;
    std::optional<ChannelError> failure;
    std::optional<EventLoop::SourceId> directorySource;
    std::size_t shellsWaitingForDescriptors = 0;
    int lastAttachErrno = 0;
    std::string readBuffer; // shared by every shell's reads, loop thread only

    // Each handler holds the state weakly and does nothing once it is gone.
    template <class F>
    std::function<void()> weakly(F f) {
        return [weak = weak_from_this(), f] {
            if (auto self = weak.lock()) {
                f(*self);
            }
        };
    }

    void watchDirectory() {
        if (directorySource) {
            loop.cancel(*directorySource);
        }
        try {
            directorySource = loop.watchDirectory(directory.path, weakly([](State& s) { s.scan(); }));
        } catch (const std::system_error& error) {
            directorySource.reset();
            throw ChannelError::system("open " + directory.path, error.code().value());
        }
    }

    void scan() {
        if (stopped) {
            return;
        }
        if (!lock.stillHeld()) {
            scheduleRebuild();
            return;
        }
        std::size_t waiting = 0;
        for (std::int32_t pid : directory.pids(Direction::up)) {
            if (sessions.contains(pid) && pairReplaced(*sessions.at(pid))) {
                detach(pid); // the shell that made the old pair is gone, whatever its pid
            }
            if (!sessions.contains(pid) && attach(pid) == Attach::noDescriptors) {
                ++waiting;
            }
        }
        reportWaiting(waiting);
    }

    void reportWaiting(std::size_t waiting) {
        if (waiting != shellsWaitingForDescriptors && notices.shellsNotAttached) {
            notices.shellsNotAttached(waiting, lastAttachErrno);
        }
        shellsWaitingForDescriptors = waiting;
    }

    void scheduleRebuild() {
        if (rebuildPending) {
            return;
        }
        rebuildPending = true;
        loop.addTimer(settleBeforeRebuild, std::chrono::nanoseconds(0), weakly([](State& s) { s.rebuild(); }));
    }

    // The directory or lock was taken from under us: make both again, or stop and say why.
    void rebuild() {
        rebuildPending = false;
        if (stopped) {
            return;
        }
        if (lock.stillHeld()) {
            scan(); // put back meanwhile
            return;
        }
        try {
            directory.prepare();
            lock = HubLock(directory);
            watchDirectory();
        } catch (const ChannelError& error) {
            failure = error;
            stop();
            return;
        }
        scan();
    }

    Attach attach(std::int32_t pid) {
        if (!pairPassesChecks(pid)) {
            return Attach::notNow; // retried at the next directory change
        }
        // A pidfd first, then signal 0 through it: the exit watch below follows this
        // very process even if the pid is reused meanwhile.
        UniqueFd pidfd(platform::pidfdOpen(pid));
        if (!pidfd && errno != ESRCH) {
            return failedAttempt(errno); // leave the pipes alone
        }
        if (!pidfd || platform::pidfdSendSignal(pidfd.get(), 0) < 0) {
            removePair(pid);
            return Attach::notNow;
        }
        auto session = openSession(pid);
        if (!session) {
            return failedAttempt(errno);
        }
        if (leavesTooFewDescriptors(session->downFD.get())) {
            return failedAttempt(EMFILE);
        }
        try {
            session->readSource = loop.watchReadable(session->upFD.get(), weakly([pid](State& s) { s.readPipe(pid); }));
            session->exitSource = loop.watchProcessExit(std::move(pidfd), weakly([pid](State& s) { s.detach(pid); }));
        } catch (const std::system_error& error) {
            loop.cancel(session->readSource);
            return failedAttempt(error.code().value());
        }
        sessions.emplace(pid, std::move(session));
        // Handlers run on this thread only after we return, so attached comes first.
        events->push(HubEvent::attached(pid));
        return Attach::attached;
    }

    bool pairPassesChecks(std::int32_t pid) const {
        try {
            ChannelDirectory::verifyPipe(directory.pipePath(pid, Direction::up));
            ChannelDirectory::verifyPipe(directory.pipePath(pid, Direction::down));
            return true;
        } catch (const ChannelError&) {
            return false;
        }
    }

    // Another file stands at either pipe's name: a new shell made its pair under this pid
    // (it replaced itself). A missing file is not news: the new pair may be on its way.
    bool pairReplaced(const Session& session) const {
        const auto up = identityAt(directory.pipePath(session.pid, Direction::up));
        const auto down = identityAt(directory.pipePath(session.pid, Direction::down));
        return (up && up != session.upFile) || (down && down != session.downFile);
    }

    // Pipes left behind by a shell that has gone.
    void removePair(std::int32_t pid) const {
        ::unlink(directory.pipePath(pid, Direction::up).c_str());
        ::unlink(directory.pipePath(pid, Direction::down).c_str());
    }

    std::unique_ptr<Session> openSession(std::int32_t pid) const {
        auto session = std::make_unique<Session>();
        session->pid = pid;
        session->upFD = openPipe(directory.pipePath(pid, Direction::up));
        if (!session->upFD) {
            return nullptr;
        }
        session->downFD = openPipe(directory.pipePath(pid, Direction::down));
        if (!session->downFD) {
            return nullptr;
        }
        session->upFile = identityOf(session->upFD.get());
        session->downFile = identityOf(session->downFD.get());
        return session;
    }

    Attach failedAttempt(int errnum) {
        if (!outOfDescriptors(errnum)) {
            return Attach::notNow;
        }
        lastAttachErrno = errnum;
        return Attach::noDescriptors;
    }

    // Reads at most limit bytes of the shell's pipe and reports its complete frames.
    void readPipe(std::int32_t pid, std::size_t limit = maxReadPerWakeup) {
        auto it = sessions.find(pid);
        if (it == sessions.end()) {
            return;
        }
        Session& session = *it->second;
        std::size_t total = 0;
        while (total < limit) {
            ssize_t n = ::read(session.upFD.get(), readBuffer.data(), readBuffer.size());
            if (n <= 0) {
                return;
            }
            total += static_cast<std::size_t>(n);
            deliverFrames(session, std::string_view(readBuffer.data(), static_cast<std::size_t>(n)));
            if (static_cast<std::size_t>(n) < readBuffer.size()) {
                return; // drained for now
            }
        }
    }

    void deliverFrames(Session& session, std::string_view bytes) {
        const double receivedAt = secondsSince1970(*clock);
        session.decoder.feed(bytes, [&](std::span<const std::string_view> fields) {
            try {
                events->push(HubEvent::message(session.pid, protocol::ShellMessage::decode(fields), receivedAt));
            } catch (const protocol::MessageError&) {
                // undecodable frames are dropped
            }
        });
    }

    void detach(std::int32_t pid) {
        if (!sessions.contains(pid)) {
            return;
        }
        // What the shell wrote before it exited is delivered before detached.
        readPipe(pid, 4 * maxReadPerWakeup);
        close(pid);
        events->push(HubEvent::detached(pid));
    }

    void close(std::int32_t pid) {
        auto it = sessions.find(pid);
        if (it == sessions.end()) {
            return;
        }
        loop.cancel(it->second->readSource);
        loop.cancel(it->second->exitSource);
        sessions.erase(it); // closes both descriptors
    }

    bool write(std::int32_t pid, const std::string& frame) {
        if (stopped) {
            return false;
        }
        auto it = sessions.find(pid);
        if (it == sessions.end()) {
            return false;
        }
        // Never waits for room: the loop serves every other shell too.
        try {
            writeWholeFrame(it->second->downFD.get(), frame, directory.pipePath(pid, Direction::down),
                            std::chrono::milliseconds(0));
            return true;
        } catch (const ChannelError&) {
            return false;
        }
    }

    void stop() {
        if (stopped) {
            return;
        }
        stopped = true;
        if (directorySource) {
            loop.cancel(*directorySource);
            directorySource.reset();
        }
        while (!sessions.empty()) {
            close(sessions.begin()->first);
        }
        events->finish();
    }
};

SessionHub::SessionHub(ChannelDirectory directory, HubNotices notices, std::shared_ptr<const platform::Clock> clock)
    : directory_(std::move(directory)), events_(std::make_shared<HubEventStream>()) {
    HubLock lock(directory_);
    loop_ = std::make_unique<EventLoop>();
    state_ = std::make_shared<State>(directory_, events_, *loop_, std::move(lock), std::move(notices), std::move(clock));
    loop_->startThread("quillfen.session-hub");
}

SessionHub::~SessionHub() {
    try {
        stop();
    } catch (...) {
    }
    loop_.reset(); // joins the thread; no handler runs after this
    state_.reset(); // releases the lock
}

void SessionHub::start() {
    loop_->sync([this] {
        State& state = *state_;
        if (state.stopped || state.directorySource) {
            return;
        }
        state.watchDirectory();
        state.scan();
    });
}

bool SessionHub::send(const protocol::AppMessage& message, std::int32_t pid) {
    std::string frame;
    try {
        frame = protocol::Frame{message.fields()}.encode();
    } catch (const protocol::FrameError&) {
        return false;
    }
    try {
        return loop_->syncResult([&] { return state_->write(pid, frame); });
    } catch (const std::logic_error&) {
        return false; // called on the hub's own thread
    }
}

std::set<std::int32_t> SessionHub::sessionPIDs() {
    return loop_->syncResult([&] {
        std::set<std::int32_t> pids;
        for (const auto& [pid, session] : state_->sessions) {
            pids.insert(pid);
        }
        return pids;
    });
}

std::optional<ChannelError> SessionHub::failure() {
    return loop_->syncResult([&] { return state_->failure; });
}

void SessionHub::stop() {
    loop_->sync([&] { state_->stop(); });
}

} // namespace quillfen::hub
