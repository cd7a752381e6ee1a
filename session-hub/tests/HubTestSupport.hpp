#pragma once
#include "session-hub/ChannelDirectory.hpp"
#include "session-hub/ChannelError.hpp"
#include "session-hub/SessionHub.hpp"
#include "testing/Process.hpp"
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
    ChannelDirectory dir = ChannelDirectory(quillfen::platform::UserPaths::current()).prepare();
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
class Child : public quillfen::testing::Process {
public:
    explicit Child(const std::vector<std::string>& argv) : Process(options(argv)) {}
    int wait() { return finish().exitCode; }

private:
    static Options options(const std::vector<std::string>& argv) {
        Options options;
        options.argv = argv;
        options.output = Output::inherit;
        return options;
    }
};

// A child that stays alive until the test ends: the owner of a hand-made pipe pair.
inline std::unique_ptr<Child> sleeper() { return std::make_unique<Child>(std::vector<std::string>{"/bin/sleep", "300"}); }

inline void makePipe(const std::string& path, mode_t mode = 0600) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

inline void makePair(const ChannelDirectory& dir, std::int32_t pid) {
    ASSERT_NO_FATAL_FAILURE(makePipe(dir.pipePath(pid, ChannelDirectory::Direction::up)));
    ASSERT_NO_FATAL_FAILURE(makePipe(dir.pipePath(pid, ChannelDirectory::Direction::down)));
}

// Everything a pipe holds now (or, for a blocking descriptor, until its writers close it).
inline std::string drain(int fd) {
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

inline bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Waits for a condition that another thread or process makes true.
template <class F>
bool eventually(F condition) {
    return quillfen::testing::waitUntil(condition, std::chrono::seconds(20));
}

inline std::optional<HubEvent> nextEvent(SessionHub& hub) { return hub.events()->pop(std::chrono::seconds(20)); }

} // namespace quillfen::hub::test
