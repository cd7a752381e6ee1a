#include "testing/Process.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "platform/Posix.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::testing {
namespace {

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

Process::Process(Options options) {
    int in[2] = {-1, -1};
    int out[2];
    int err[2];
    if ((options.input == Input::pipe && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input == Input::pipe) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (options.output != Output::inherit) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    }
    if (!options.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    }
    if (options.output == Output::closed) {
        closeFd(out[0]);
    } else if (options.output == Output::inherit) {
        closeFd(out[0]);
        closeFd(err[0]);
    }
    std::vector<std::string> env = platform::environmentEntries(withChanges(options.environment));
    auto envp = platform::execPointers(env);
    auto argv = platform::execPointers(options.argv);
    int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    inFd_ = in[1];
    outFd_ = out[0];
    errFd_ = err[0];
    if (rc != 0) {
        pid_ = -1;
        closeFd(inFd_);
        closeFd(outFd_);
        closeFd(errFd_);
        throw std::runtime_error("cannot start " + options.argv.front());
    }
}

Process::~Process() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeFd(inFd_);
    closeFd(outFd_);
    closeFd(errFd_);
}

bool Process::write(const std::string& text) { return inFd_ >= 0 && platform::writeAll(inFd_, text); }

void Process::closeInput() { closeFd(inFd_); }

std::string Process::readLine(std::chrono::milliseconds limit) {
    for (;;) {
        if (auto newline = out_.find('\n'); newline != std::string::npos) {
            std::string line = out_.substr(0, newline);
            out_.erase(0, newline + 1);
            return line;
        }
        if (!pump(1, static_cast<int>(limit.count()))) {
            return std::exchange(out_, {});
        }
    }
}

bool Process::waitFor(int stream, const std::string& text) {
    std::string& buffer = stream == 1 ? out_ : err_;
    while (buffer.find(text) == std::string::npos) {
        if (!pump(stream, 30'000)) {
            return buffer.find(text) != std::string::npos;
        }
    }
    return true;
}

Process::Outcome Process::finish() {
    closeInput();
    while (pump(0, 60'000)) {
    }
    int status = 0;
    if (pid_ > 0 && !reaped_) {
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    Outcome outcome;
    outcome.out = out_;
    outcome.err = err_;
    if (WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.termSignal = WTERMSIG(status);
    }
    return outcome;
}

bool Process::hasExited() const {
    if (pid_ <= 0 || reaped_) {
        return true;
    }
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

void Process::signal(int number) {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, number);
    }
}

// Reads what is available; false when the wanted stream (0: both) has ended or nothing
// came within the limit.
bool Process::pump(int stream, int timeoutMs) {
    pollfd fds[2];
    int n = 0;
    if (outFd_ >= 0) {
        fds[n++] = {outFd_, POLLIN, 0};
    }
    if (errFd_ >= 0) {
        fds[n++] = {errFd_, POLLIN, 0};
    }
    if (n == 0) {
        return false;
    }
    int rc = ::poll(fds, static_cast<nfds_t>(n), timeoutMs);
    if (rc <= 0) {
        return rc < 0 && errno == EINTR;
    }
    for (int k = 0; k < n; ++k) {
        if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        char buf[4096];
        ssize_t got = ::read(fds[k].fd, buf, sizeof buf);
        bool isOut = fds[k].fd == outFd_;
        if (got <= 0) {
            closeFd(isOut ? outFd_ : errFd_);
        } else {
            (isOut ? out_ : err_).append(buf, static_cast<size_t>(got));
        }
    }
    if (stream == 1) {
        return outFd_ >= 0;
    }
    if (stream == 2) {
        return errFd_ >= 0;
    }
    return outFd_ >= 0 || errFd_ >= 0;
}

} // namespace quillfen::testing
