#pragma once
// Runs the real quillfen-runtimes binary (or any program) as a child with pipes.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quillfen::runtimes::testkit {

inline std::string programPath() { return std::string(QUILLFEN_BIN_DIR) + "/quillfen-runtimes"; }

struct Outcome {
    int exitCode = -1;
    int termSignal = 0;
    std::string out;
    std::string err;
};

// A started child whose stdout and stderr are read through pipes.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env = {},
          const std::filesystem::path& cwd = {}, bool closedStdout = false) {
        int outPipe[2];
        int errPipe[2];
        if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (!cwd.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        }
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string kv = *e;
            size_t eq = kv.find('=');
            vars[kv.substr(0, eq)] = eq == std::string::npos ? "" : kv.substr(eq + 1);
        }
        for (const auto& [k, v] : env) {
            if (v) {
                vars[k] = *v;
            } else {
                vars.erase(k);
            }
        }
        std::vector<std::string> envStrings;
        for (const auto& [k, v] : vars) {
            envStrings.push_back(k + "=" + v);
        }
        std::vector<char*> envp;
        for (auto& s : envStrings) {
            envp.push_back(s.data());
        }
        envp.push_back(nullptr);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        if (closedStdout) {
            ::close(outPipe[0]); // the reader is gone before the child writes
            outPipe[0] = -1;
        }
        int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        if (rc != 0) {
            throw std::runtime_error("spawn failed");
        }
        outFd_ = outPipe[0];
        errFd_ = errPipe[0];
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (outFd_ >= 0) {
            ::close(outFd_);
        }
        if (errFd_ >= 0) {
            ::close(errFd_);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // Reads until `text` appears in stdout (which=1) or stderr (which=2), or the stream ends.
    bool waitFor(int which, const std::string& text) {
        std::string& buffer = which == 1 ? out_ : err_;
        while (buffer.find(text) == std::string::npos) {
            if (!pump(which, 30000)) {
                return buffer.find(text) != std::string::npos;
            }
        }
        return true;
    }

    Outcome finish() {
        while (pump(0, 60000)) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        Outcome o;
        if (WIFEXITED(status)) {
            o.exitCode = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            o.termSignal = WTERMSIG(status);
        }
        o.out = out_;
        o.err = err_;
        return o;
    }

private:
    // Reads what is available; false when the wanted stream (0: both) has ended.
    bool pump(int which, int timeoutMs) {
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
                ::close(fds[k].fd);
                (isOut ? outFd_ : errFd_) = -1;
            } else {
                (isOut ? out_ : err_).append(buf, static_cast<size_t>(got));
            }
        }
        if (which == 1) {
            return outFd_ >= 0;
        }
        if (which == 2) {
            return errFd_ >= 0;
        }
        return outFd_ >= 0 || errFd_ >= 0;
    }

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool reaped_ = false;
    std::string out_;
    std::string err_;
};

inline Outcome run(std::vector<std::string> args, const std::map<std::string, std::optional<std::string>>& env = {},
                   const std::filesystem::path& cwd = {}) {
    args.insert(args.begin(), programPath());
    Child child(args, env, cwd);
    return child.finish();
}

} // namespace quillfen::runtimes::testkit
