#include "privileged-daemon/Daemon.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <systemd/sd-daemon.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/Posix.hpp"
#include "platform/SystemError.hpp"
#include "privileged-daemon/Activity.hpp"
#include "privileged-daemon/CheckQueue.hpp"
#include "privileged-protocol/CodeSignature.hpp"
#include "privileged-protocol/PeerCheck.hpp"
#include "privileged-protocol/PrivilegedService.hpp"
#include "privileged-protocol/Wire.hpp"
#include "privileged-protocol/XcodeAdminSteps.hpp"

namespace quillfen::privileged::daemon {

namespace {

// Connections taken from the socket and not yet done with: being checked, waiting for
// their check, or let in and still sending their request. While this many are held the
// daemon takes no more: newcomers wait in the socket's queue in the kernel, never turned
// away, and a flood of idle connections cannot use up the daemon's descriptors.
constexpr size_t kMaxWaiting = 64;

struct Waiting {
    // Until its caller's check is done, a connection is neither read nor dropped: the
    // check's thread still uses its descriptor.
    bool checked = false;
    std::string buffer;
    platform::Clock::TimePoint deadline;
};

// Callers are checked off the loop, one thread for each user with callers to check, so
// one whose check takes long (a large executable of ours to hash) holds up neither the
// accept loop nor another user's callers; a user's own callers take turns. Finished
// checks wake the loop through an eventfd.
class Checks {
public:
    explicit Checks(const CodeRequirement& requirement) : requirement_(requirement) {
        wake_ = platform::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (wake_.get() < 0) platform::throwSystemError("eventfd", "");
    }
    ~Checks() {
        for (auto& [id, thread] : threads_) thread.join();
    }
    Checks(const Checks&) = delete;
    Checks& operator=(const Checks&) = delete;

    int wakeFd() const { return wake_.get(); }

    // The connection's check, after those of the user's connections that came before it.
    void start(int fd, uid_t user) {
        std::lock_guard lock(mutex_);
        if (!queue_.arrive(fd, user)) return;
        std::thread thread([this, fd, user] { work(fd, user); });
        threads_.emplace(thread.get_id(), std::move(thread));
    }

    // The checks that have ended since the last call: each connection and its verdict.
    std::vector<std::pair<int, bool>> finished() {
        uint64_t count = 0;
        (void)!::read(wake_.get(), &count, sizeof(count));
        std::vector<std::pair<int, bool>> done;
        std::vector<std::thread::id> ended;
        {
            std::lock_guard lock(mutex_);
            done.swap(done_);
            ended.swap(ended_);
        }
        for (auto id : ended) {
            auto it = threads_.find(id);
            it->second.join();
            threads_.erase(it);
        }
        return done;
    }

private:
    // Checks the user's connections one after another until none is left waiting.
    void work(int fd, uid_t user) {
        for (;;) {
            bool satisfied = peerSatisfies(fd, requirement_);
            std::optional<int> next;
            {
                std::lock_guard lock(mutex_);
                done_.emplace_back(fd, satisfied);
                next = queue_.checked(user);
                if (!next) ended_.push_back(std::this_thread::get_id());
            }
            uint64_t one = 1;
            (void)!::write(wake_.get(), &one, sizeof(one));
            if (!next) return;
            fd = *next;
        }
    }

    const CodeRequirement& requirement_;
    platform::UniqueFd wake_;
    // Used by the loop's thread only.
    std::map<std::thread::id, std::thread> threads_;
    std::mutex mutex_;
    CheckQueue queue_;
    std::vector<std::pair<int, bool>> done_;
    std::vector<std::thread::id> ended_;
};

class Server {
public:
    Server(const DaemonOptions& options, const platform::Clock& clock, int listener, CodeRequirement requirement)
        : options_(options), clock_(clock), listener_(listener), requirement_(std::move(requirement)),
          activity_(clock, options.idle), checks_(requirement_) {}

    int run() {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        if (epoll_ < 0) platform::throwSystemError("epoll_create1", "");
        watchListener(true);
        watch(checks_.wakeFd());
        epoll_event events[32];
        for (;;) {
            int n = ::epoll_wait(epoll_, events, 32, timeoutMs());
            if (n < 0 && errno != EINTR) platform::throwSystemError("epoll_wait", "");
            for (int i = 0; i < n; ++i) {
                if (events[i].data.fd == listener_) acceptAll();
                else if (events[i].data.fd == checks_.wakeFd()) admitChecked();
                else readRequest(events[i].data.fd);
            }
            dropLate();
            watchListener(waiting_.size() < kMaxWaiting);
            // A caller being checked or already let in but still sending its request
            // keeps the daemon: the connection that started it must not find it gone.
            if (waiting_.empty() && activity_.fireDue()) return 0;
        }
    }

private:
    void watch(int fd) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    }

    // The listener is watched only while there is room for another connection.
    void watchListener(bool on) {
        if (on == listening_) return;
        if (on) {
            watch(listener_);
        } else {
            ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listener_, nullptr);
        }
        listening_ = on;
    }

    void drop(int fd) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        waiting_.erase(fd);
    }

    int timeoutMs() const {
        std::optional<platform::Clock::TimePoint> next;
        for (const auto& [fd, w] : waiting_) {
            if (w.checked && (!next || w.deadline < *next)) next = w.deadline;
        }
        if (waiting_.empty()) next = activity_.nextDeadline();
        if (!next) return -1;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - clock_.now());
        return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60'000));
    }

    void acceptAll() {
        while (waiting_.size() < kMaxWaiting) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            struct ucred credentials {};
            socklen_t length = sizeof(credentials);
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
                ::close(fd);
                continue;
            }
            waiting_[fd] = Waiting{};
            checks_.start(fd, credentials.uid);
        }
    }

    // A peer that is not the signed app is refused before anything is read; the time to
    // send the request runs from here.
    void admitChecked() {
        for (const auto& [fd, satisfied] : checks_.finished()) {
            if (!satisfied) {
                waiting_.erase(fd);
                ::close(fd);
                continue;
            }
            // A caller that has already gone misses its hello; a request it left is still
            // served, as any step whose caller leaves is.
            sendHello(fd);
            Waiting& waiting = waiting_[fd];
            waiting.checked = true;
            waiting.deadline = clock_.now() + options_.requestTime;
            watch(fd);
        }
    }

    void readRequest(int fd) {
        auto it = waiting_.find(fd);
        if (it == waiting_.end() || !it->second.checked) return;
        std::string& buffer = it->second.buffer;
        char chunk[4096];
        ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) {
            drop(fd);
            return;
        }
        buffer.append(chunk, static_cast<size_t>(n));
        size_t end = buffer.find('\n');
        if (end == std::string::npos) {
            if (buffer.size() > kMaxLine) drop(fd);
            return;
        }
        // One request per connection: anything after its line is not read.
        std::optional<Request> request = end + 1 == buffer.size() ? decodeRequest(std::string_view(buffer).substr(0, end))
                                                                   : std::nullopt;
        if (request) serve(fd, *request);
        drop(fd);
    }

    void serve(int fd, const Request& request) {
        activity_.begin();
        std::optional<std::string> failure = runStep(request);
        // The reply goes out even when the peer left meanwhile; a dead peer just fails
        // the send.
        int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        timeval limit{.tv_sec = 5, .tv_usec = 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        std::string reply = encodeReply(failure);
        std::string_view left = reply;
        while (!left.empty()) {
            ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            left.remove_prefix(static_cast<size_t>(n));
        }
        activity_.end();
        activity_.scheduleIdleExit();
    }

    std::optional<std::string> runStep(const Request& request) {
        try {
            if (request.method == Method::selectXcode) {
                XcodeAdminSteps::select(request.app, options_.tools, options_.applications);
            } else {
                XcodeAdminSteps::firstLaunch(request.app, options_.applications);
            }
            return std::nullopt;
        } catch (const XcodeAdminSteps::Failure& failure) {
            return failure.description();
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    }

    void dropLate() {
        auto now = clock_.now();
        std::vector<int> late;
        for (const auto& [fd, w] : waiting_) {
            if (w.checked && w.deadline <= now) late.push_back(fd);
        }
        for (int fd : late) drop(fd);
    }

    const DaemonOptions& options_;
    const platform::Clock& clock_;
    int listener_;
    CodeRequirement requirement_;
    Activity activity_;
    int epoll_ = -1;
    bool listening_ = false;
    std::map<int, Waiting> waiting_;
    // Last: its destructor waits for checks still running, which use the members above.
    Checks checks_;
};

} // namespace

int runDaemon(const DaemonOptions& options, const platform::Clock& clock) {
    auto text = PrivilegedService::codeRequirement(PrivilegedService::appIdentifier);
    auto requirement = text ? CodeRequirement::parse(*text) : std::nullopt;
    if (!requirement) {
        platform::writeAll(STDERR_FILENO, kRefusal);
        return 1;
    }
    if (::sd_listen_fds(1) != 1 || ::sd_is_socket_unix(SD_LISTEN_FDS_START, SOCK_STREAM, 1, nullptr, 0) <= 0) {
        platform::writeAll(STDERR_FILENO, "quillfen-privileged: start it through its systemd socket unit\n");
        return 1;
    }
    int listener = SD_LISTEN_FDS_START;
    ::fcntl(listener, F_SETFD, FD_CLOEXEC);
    ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
    Server server(options, clock, listener, std::move(*requirement));
    return server.run();
}

} // namespace quillfen::privileged::daemon
