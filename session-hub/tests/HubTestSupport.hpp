#pragma once
#include "session-hub/ChannelDirectory.hpp"
#include "session-hub/ChannelError.hpp"
#include "session-hub/SessionHub.hpp"
#include "testing/TempHome.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quillfen::hub::test {

// A temporary home with the channel directory prepared inside it.
struct DirectoryFixture {
    quillfen::testing::TempHome home;
    ChannelDirectory dir = ChannelDirectory().prepare();
};

// The ChannelError that f throws, or nothing when it returns.
template <class F>
std::optional<ChannelError> channelErrorOf(F f) {
    try {
        f();
    } catch (const ChannelError& error) {
        return error;
    }
    return std::nullopt;
}

// A real child process, killed and reaped when the test lets go of it.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv) {
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
            pid_ = -1;
        }
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    int wait() {
        int status = 0;
        if (!reaped_) {
            ::waitpid(pid_, &status, 0);
            reaped_ = true;
        }
        return status;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// A child that stays alive until the test ends: the owner of a hand-made pipe pair.
inline std::unique_ptr<Child> sleeper() { return std::make_unique<Child>(std::vector<std::string>{"/bin/sleep", "300"}); }

inline void makePipe(const std::string& path, mode_t mode = 0600) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

inline void makePair(const ChannelDirectory& dir, std::int32_t pid) {
    makePipe(dir.pipePath(pid, ChannelDirectory::Direction::up));
    makePipe(dir.pipePath(pid, ChannelDirectory::Direction::down));
}

inline bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Waits for a condition that another thread or process makes true; gives up after a
// generous limit so a fault fails the test instead of hanging it.
template <class F>
bool eventually(F condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::optional<HubEvent> nextEvent(SessionHub& hub) { return hub.events()->pop(std::chrono::seconds(20)); }

} // namespace quillfen::hub::test
