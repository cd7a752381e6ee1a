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

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfdSendSignal(int pidfd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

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

// Reads what is available into out, keeping at most limit bytes. Returns false at end of stream.
bool drain(int fd, std::string& out, size_t limit, bool& truncated) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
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

SubprocessResult Subprocess::run(const SubprocessOptions& options) {
    if (options.argv.empty()) {
        throwSystemError("spawn", "", EINVAL);
    }
    SubprocessResult result;
    Pipe out = makePipe();
    Pipe err = makePipe();
    std::optional<Pipe> in;
    if (options.input) {
        in = makePipe();
    }

    SpawnResources spawn;
    if (in) {
        posix_spawn_file_actions_adddup2(&spawn.actions, in->read.get(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&spawn.actions, out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, options.mergeStderr ? out.write.get() : err.write.get(), STDERR_FILENO);
    if (options.workingDirectory) {
        posix_spawn_file_actions_addchdir_np(&spawn.actions, options.workingDirectory->c_str());
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&spawn.attr, &none);
    posix_spawnattr_setsigdefault(&spawn.attr, &all);
    posix_spawnattr_setpgroup(&spawn.attr, 0);
    posix_spawnattr_setflags(&spawn.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    for (const auto& a : options.argv) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    char** envPointer = environ;
    if (options.environment) {
        for (const auto& e : *options.environment) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        envPointer = envp.data();
    }

    pid_t pid = -1;
    int rc = options.argv[0].find('/') == std::string::npos
                 ? posix_spawnp(&pid, argv[0], &spawn.actions, &spawn.attr, argv.data(), envPointer)
                 : posix_spawn(&pid, argv[0], &spawn.actions, &spawn.attr, argv.data(), envPointer);
    if (rc != 0) {
        throwSystemError("spawn", options.argv[0], rc);
    }
    // The child stays unreaped until the end, so neither its pid nor its group id can be reused.
    UniqueFd pidfd(pidfdOpen(pid));
    out.write.reset();
    err.write.reset();
    if (in) {
        in->read.reset();
        setNonBlocking(in->write.get());
    }
    setNonBlocking(out.read.get());
    setNonBlocking(err.read.get());

    auto killGroup = [&] {
        ::kill(-pid, SIGKILL);
        if (pidfd) {
            pidfdSendSignal(pidfd.get(), SIGKILL);
        }
    };

    std::string_view pendingInput = options.input ? std::string_view(*options.input) : std::string_view();
    if (in && pendingInput.empty()) {
        in->write.reset();
    }
    auto start = std::chrono::steady_clock::now();
    bool outOpen = true, errOpen = !options.mergeStderr, exited = false;
    if (options.mergeStderr) {
        err.read.reset();
    }
    while (outOpen || errOpen || !exited) {
        pollfd fds[4];
        int n = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1, pidIndex = -1;
        if (outOpen) {
            outIndex = n;
            fds[n++] = {out.read.get(), POLLIN, 0};
        }
        if (errOpen) {
            errIndex = n;
            fds[n++] = {err.read.get(), POLLIN, 0};
        }
        if (in && in->write) {
            inIndex = n;
            fds[n++] = {in->write.get(), POLLOUT, 0};
        }
        if (!exited && pidfd) {
            pidIndex = n;
            fds[n++] = {pidfd.get(), POLLIN, 0};
        }
        int timeout = -1;
        if (options.deadline && !result.timedOut) {
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            auto left = *options.deadline - elapsed;
            timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        if (!pidfd && !exited && (timeout < 0 || timeout > 50)) {
            timeout = 50; // no pidfd: look for the exit now and then
        }
        int ready = ::poll(fds, static_cast<nfds_t>(n), timeout);
        if (ready < 0 && errno != EINTR) {
            killGroup();
            break;
        }
        if (options.deadline && !result.timedOut &&
            std::chrono::steady_clock::now() - start >= *options.deadline) {
            result.timedOut = true;
            killGroup();
            // Grandchildren holding our pipes are in the group too and die with it.
        }
        if (!pidfd && !exited) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
                exited = true;
            }
        }
        if (ready <= 0) {
            continue;
        }
        if (outIndex >= 0 && (fds[outIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
            outOpen = drain(out.read.get(), result.stdoutData, options.stdoutLimit, result.stdoutTruncated);
        }
        if (errIndex >= 0 && (fds[errIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
            errOpen = drain(err.read.get(), result.stderrData, options.stderrLimit, result.stderrTruncated);
        }
        if (inIndex >= 0 && fds[inIndex].revents) {
            if (fds[inIndex].revents & (POLLERR | POLLHUP)) {
                in->write.reset();
            } else {
                ssize_t w = ::write(in->write.get(), pendingInput.data(), pendingInput.size());
                if (w > 0) {
                    pendingInput.remove_prefix(static_cast<size_t>(w));
                } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                    pendingInput = {};
                }
                if (pendingInput.empty()) {
                    in->write.reset();
                }
            }
        }
        if (pidIndex >= 0 && (fds[pidIndex].revents & POLLIN)) {
            exited = true;
            // Whatever the child left running in its group may hold the pipes open; once the
            // child is gone, give them until the deadline, then stop reading.
        }
        if (exited && (outOpen || errOpen) && result.timedOut) {
            break;
        }
    }
    if (in) {
        in->write.reset();
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.termSignal = WTERMSIG(status);
    }
    return result;
}

} // namespace quillfen::platform
