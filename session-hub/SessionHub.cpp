#include "session-hub/SessionHub.hpp"

#include "platform/EventLoop.hpp"
#include "session-hub/PipeFrameWriter.hpp"
#include "shell-protocol/Frame.hpp"
#include "shell-protocol/FrameDecoder.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quillfen::hub {

using platform::EventLoop;
using platform::UniqueFd;
using Direction = ChannelDirectory::Direction;

namespace {

double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

UniqueFd openPipe(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd) {
        try {
            ChannelDirectory::verifyOpenedPipe(fd.get(), path);
        } catch (const ChannelError&) {
            fd.reset();
        }
    }
    return fd;
}

} // namespace

struct SessionHub::State : std::enable_shared_from_this<State> {
    struct Session {
        std::int32_t pid = 0;
        UniqueFd upFD;
        UniqueFd downFD;
        protocol::FrameDecoder decoder{protocol::FrameDecoder::defaultMaxPending};
        EventLoop::SourceId readSource = 0;
        EventLoop::SourceId exitSource = 0;
    };

    State(ChannelDirectory dir, std::shared_ptr<HubEventStream> stream, EventLoop& eventLoop)
        : directory(std::move(dir)), events(std::move(stream)), loop(eventLoop), readBuffer(readBufferSize, '\0') {}

    ChannelDirectory directory;
    std::shared_ptr<HubEventStream> events;
    EventLoop& loop;
    std::map<std::int32_t, std::unique_ptr<Session>> sessions;
    bool stopped = false;
    std::optional<EventLoop::SourceId> directorySource;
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

    void scan() {
        if (stopped) {
            return;
        }
        for (std::int32_t pid : directory.pids(Direction::up)) {
            if (!sessions.contains(pid)) {
                attach(pid);
            }
        }
    }

    void attach(std::int32_t pid) {
        std::string upPath = directory.pipePath(pid, Direction::up);
        std::string downPath = directory.pipePath(pid, Direction::down);
        try {
            ChannelDirectory::verifyPipe(upPath);
            ChannelDirectory::verifyPipe(downPath);
        } catch (const ChannelError&) {
            return; // retried at the next directory change
        }
        // A pidfd first, then signal 0 through it: the exit watch below follows this
        // very process even if the pid is reused meanwhile.
        UniqueFd pidfd(platform::pidfdOpen(pid));
        bool gone = false;
        if (!pidfd) {
            gone = errno == ESRCH;
            if (!gone) {
                return; // out of descriptors or similar: leave the pipes alone
            }
        } else if (platform::pidfdSendSignal(pidfd.get(), 0) < 0) {
            gone = true;
        }
        if (gone) {
            ::unlink(upPath.c_str());
            ::unlink(downPath.c_str());
            return;
        }
        auto session = std::make_unique<Session>();
        session->pid = pid;
        session->upFD = openPipe(upPath);
        if (!session->upFD) {
            return;
        }
        session->downFD = openPipe(downPath);
        if (!session->downFD) {
            return;
        }
        try {
            session->readSource = loop.watchReadable(session->upFD.get(), weakly([pid](State& s) { s.readPipe(pid); }));
            session->exitSource = loop.watchProcessExit(std::move(pidfd), weakly([pid](State& s) { s.detach(pid); }));
        } catch (const std::system_error&) {
            loop.cancel(session->readSource);
            return;
        }
        sessions.emplace(pid, std::move(session));
        // Handlers run on this thread only after we return, so attached comes first.
        events->push(HubEvent::attached(pid));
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
            double receivedAt = secondsSince1970();
            session.decoder.feed(std::string_view(readBuffer.data(), static_cast<std::size_t>(n)),
                                 [&](std::span<const std::string_view> fields) {
                                     try {
                                         events->push(HubEvent::message(pid, protocol::ShellMessage::decode(fields), receivedAt));
                                     } catch (const protocol::MessageError&) {
                                         // undecodable frames are dropped
                                     }
                                 });
            if (static_cast<std::size_t>(n) < readBuffer.size()) {
                return; // drained for now
            }
        }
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

SessionHub::SessionHub(ChannelDirectory directory)
    : directory_(std::move(directory)), events_(std::make_shared<HubEventStream>()) {
    std::string lockPath = directory_.lockPath();
    // Never through a symbolic link planted at the lock's name.
    lock_.reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock_) {
        throw ChannelError::system("open " + lockPath, errno);
    }
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) < 0) {
        int error = errno;
        lock_.reset();
        if (error == EWOULDBLOCK) {
            throw ChannelError::hubAlreadyRunning(directory_.path);
        }
        throw ChannelError::system("flock " + lockPath, error);
    }
    loop_ = std::make_unique<EventLoop>();
    state_ = std::make_shared<State>(directory_, events_, *loop_);
    loop_->startThread("quillfen.session-hub");
}

SessionHub::~SessionHub() {
    try {
        stop();
    } catch (...) {
    }
    loop_.reset(); // joins the thread; no handler runs after this
    state_.reset();
}

void SessionHub::start() {
    loop_->sync([this] {
        State& state = *state_;
        if (state.stopped || state.directorySource) {
            return;
        }
        try {
            state.directorySource = loop_->watchDirectory(directory_.path, state.weakly([](State& s) { s.scan(); }));
        } catch (const std::system_error& error) {
            throw ChannelError::system("open " + directory_.path, error.code().value());
        }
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

void SessionHub::stop() {
    loop_->sync([&] { state_->stop(); });
}

} // namespace quillfen::hub
