#include "platform/Subprocess.hpp"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Posix.hpp"
#include "platform/SystemError.hpp"

extern char** environ;

namespace quillfen::platform {
namespace {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throwSystemError("pipe", "");
    }
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

struct SpawnResources {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    SpawnResources() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnResources() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

// Reads what is available into out, keeping at most limit bytes, or hands it to the sink.
// Returns false at end of stream.
bool drain(int fd, std::string& out, size_t limit, bool& truncated,
           const std::function<void(std::string_view)>* sink = nullptr) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0 && sink != nullptr && *sink) {
            (*sink)(std::string_view(buffer, static_cast<size_t>(n)));
            continue;
        }
        if (n > 0) {
            size_t room = limit > out.size() ? limit - out.size() : 0;
            size_t keep = std::min(room, static_cast<size_t>(n));
            out.append(buffer, keep);
            if (keep < static_cast<size_t>(n)) {
                truncated = true;
            }
            continue;
        }
        if (n == 0) {
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

} // namespace

std::vector<std::string> Subprocess::currentEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        env.emplace_back(*e);
    }
    return env;
}

namespace {

// A started child, unreaped, and the parent's ends of its pipes.
struct Running {
    pid_t pid = -1;
    UniqueFd pidfd; // empty when the kernel has no pidfd
    UniqueFd out; // empty when it goes to the caller's descriptor
    UniqueFd err; // empty when merged into out or going to the caller's descriptor
    UniqueFd in;  // empty without input
};

void describeStreams(const SubprocessOptions& options, const Pipe& out, const Pipe& err, const std::optional<Pipe>& in,
                     posix_spawn_file_actions_t& actions) {
    if (in) {
        posix_spawn_file_actions_adddup2(&actions, in->read.get(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    int outFd = options.stdoutFd.value_or(out.write.get());
    int errFd = options.stderrFd.value_or(err.write.get());
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, options.mergeStderr ? outFd : errFd, STDERR_FILENO);
    if (options.workingDirectory) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory->c_str());
    }
}

// Default signal dispositions, an empty mask and a process group of its own.
void describeSignals(posix_spawnattr_t& attr) {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

Running spawnChild(const SubprocessOptions& options) {
    Pipe out = makePipe();
    Pipe err = makePipe();
    std::optional<Pipe> in;
    if (options.input) {
        in = makePipe();
    }
    SpawnResources spawn;
    describeStreams(options, out, err, in, spawn.actions);
    describeSignals(spawn.attr);
    std::vector<char*> argv = execPointers(options.argv);
    std::vector<char*> envp = options.environment ? execPointers(*options.environment) : std::vector<char*>{};
    char** envPointer = options.environment ? envp.data() : environ;

    Running child;
    int rc = options.argv[0].find('/') == std::string::npos
                 ? posix_spawnp(&child.pid, argv[0], &spawn.actions, &spawn.attr, argv.data(), envPointer)
                 : posix_spawn(&child.pid, argv[0], &spawn.actions, &spawn.attr, argv.data(), envPointer);
    if (rc != 0) {
        throwSystemError("spawn", options.argv[0], rc);
    }
    // The child stays unreaped until the end, so neither its pid nor its group id can be reused.
    child.pidfd = UniqueFd(pidfdOpen(child.pid));
    if (!options.stdoutFd) {
        child.out = std::move(out.read);
        setNonBlocking(child.out.get());
    }
    if (!options.mergeStderr && !options.stderrFd) {
        child.err = std::move(err.read);
        setNonBlocking(child.err.get());
    }
    if (in && !options.input->empty()) {
        child.in = std::move(in->write);
        setNonBlocking(child.in.get());
    }
    return child;
}

// The exchange with a running child: its input fed, both outputs drained together, its
// deadline kept. All of it ends when the outputs closed and the child exited.
class Exchange {
public:
    Exchange(const SubprocessOptions& options, Running& child, SubprocessResult& result)
        : options_(options), child_(child), result_(result),
          pendingInput_(options.input ? std::string_view(*options.input) : std::string_view()),
          start_(std::chrono::steady_clock::now()), outOpen_(static_cast<bool>(child.out)),
          errOpen_(static_cast<bool>(child.err)) {}

    bool finished() const { return !outOpen_ && !errOpen_ && exited_; }

    // One poll and what it found; false when the exchange must stop early.
    bool step() {
        Polled polled = poll();
        if (polled.ready < 0 && errno != EINTR) {
            killGroup();
            return false;
        }
        enforceDeadline();
        if (!child_.pidfd && !exited_) {
            exited_ = hasExited();
        }
        if (polled.ready > 0) {
            handle(polled);
        }
        if (exited_ && options_.untilExit && (outOpen_ || errOpen_)) {
            // Everything the child wrote is in the pipes by now.
            drainRest();
            return false;
        }
        // Whatever the child left running in its group may hold the pipes open; once the
        // child is gone, give them until the deadline, then stop reading.
        return !(exited_ && (outOpen_ || errOpen_) && result_.timedOut);
    }

private:
    struct Polled {
        pollfd fds[4];
        int out = -1, err = -1, in = -1, pid = -1;
        int ready = 0;
    };

    Polled poll() {
        Polled p;
        int n = 0;
        if (outOpen_) {
            p.out = n;
            p.fds[n++] = {child_.out.get(), POLLIN, 0};
        }
        if (errOpen_) {
            p.err = n;
            p.fds[n++] = {child_.err.get(), POLLIN, 0};
        }
        if (child_.in) {
            p.in = n;
            p.fds[n++] = {child_.in.get(), POLLOUT, 0};
        }
        if (!exited_ && child_.pidfd) {
            p.pid = n;
            p.fds[n++] = {child_.pidfd.get(), POLLIN, 0};
        }
        p.ready = ::poll(p.fds, static_cast<nfds_t>(n), timeoutMs());
        return p;
    }

    int timeoutMs() const {
        int timeout = -1;
        if (options_.deadline && !result_.timedOut) {
            auto left = *options_.deadline - elapsed();
            timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        if (!child_.pidfd && !exited_ && (timeout < 0 || timeout > 50)) {
            timeout = 50; // no pidfd: look for the exit now and then
        }
        return timeout;
    }

    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    }

    void enforceDeadline() {
        if (options_.deadline && !result_.timedOut && elapsed() >= *options_.deadline) {
            result_.timedOut = true;
            // Grandchildren holding our pipes are in the group too and die with it.
            killGroup();
        }
    }

    bool hasExited() const {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(child_.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == child_.pid;
    }

    void handle(const Polled& p) {
        constexpr short readable = POLLIN | POLLHUP | POLLERR;
        if (p.out >= 0 && (p.fds[p.out].revents & readable)) {
            outOpen_ = drain(child_.out.get(), result_.stdoutData, options_.stdoutLimit, result_.stdoutTruncated,
                             &options_.stdoutSink);
        }
        if (p.err >= 0 && (p.fds[p.err].revents & readable)) {
            errOpen_ = drain(child_.err.get(), result_.stderrData, options_.stderrLimit, result_.stderrTruncated);
        }
        if (p.in >= 0 && p.fds[p.in].revents) {
            feedInput(p.fds[p.in].revents);
        }
        if (p.pid >= 0 && (p.fds[p.pid].revents & POLLIN)) {
            exited_ = true;
        }
    }

    void drainRest() {
        if (outOpen_) {
            outOpen_ = drain(child_.out.get(), result_.stdoutData, options_.stdoutLimit, result_.stdoutTruncated,
                             &options_.stdoutSink);
        }
        if (errOpen_) {
            errOpen_ = drain(child_.err.get(), result_.stderrData, options_.stderrLimit, result_.stderrTruncated);
        }
    }

    void feedInput(short revents) {
        if (revents & (POLLERR | POLLHUP)) {
            child_.in.reset();
            return;
        }
        // A child that exits without reading all its input must not take us down with it.
        ssize_t w = writeWithoutSigpipe(child_.in.get(), pendingInput_);
        if (w > 0) {
            pendingInput_.remove_prefix(static_cast<size_t>(w));
        } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
            pendingInput_ = {};
        }
        if (pendingInput_.empty()) {
            child_.in.reset();
        }
    }

    void killGroup() {
        ::kill(-child_.pid, SIGKILL);
        if (child_.pidfd) {
            pidfdSendSignal(child_.pidfd.get(), SIGKILL);
        }
    }

    const SubprocessOptions& options_;
    Running& child_;
    SubprocessResult& result_;
    std::string_view pendingInput_;
    std::chrono::steady_clock::time_point start_;
    bool outOpen_;
    bool errOpen_;
    bool exited_ = false;
};

void reap(pid_t pid, SubprocessResult& result) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.termSignal = WTERMSIG(status);
    }
}

} // namespace

SubprocessResult Subprocess::run(const SubprocessOptions& options) {
    if (options.argv.empty()) {
        throwSystemError("spawn", "", EINVAL);
    }
    SubprocessResult result;
    Running child = spawnChild(options);
    Exchange exchange(options, child, result);
    while (!exchange.finished() && exchange.step()) {
    }
    child.in.reset();
    reap(child.pid, result);
    return result;
}

namespace {

class SystemRunner final : public ProcessRunner {
public:
    SubprocessResult run(const SubprocessOptions& options) const override { return Subprocess::run(options); }
};

} // namespace

const ProcessRunner& ProcessRunner::system() {
    static const SystemRunner runner;
    return runner;
}

} // namespace quillfen::platform
