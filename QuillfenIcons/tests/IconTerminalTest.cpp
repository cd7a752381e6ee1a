#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "QuillfenIcons/IconTerminal.hpp"
#include "testing/TempHome.hpp"

using quillfen::icons::IconTerminal;

namespace {

char processState(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

} // namespace

// A terminal that has exited but whose parent has not reaped it yet is not running: the
// commands that ask the user to quit it first must not wait on a zombie.
TEST(IconTerminalRunning, ALiveProcessOfItsNameCountsAZombieDoesNot) {
    quillfen::testing::TempHome home;
    // A copy of sleep under one of the names of a terminal no other test starts.
    const std::filesystem::path program = home.root() / "trae";
    std::filesystem::copy_file("/bin/sleep", program);
    const auto terminal = IconTerminal::withID("trae");
    ASSERT_TRUE(terminal);
    ASSERT_FALSE(terminal->isRunning());

    pid_t pid = 0;
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    // The name shows once the exec is done.
    for (int i = 0; i < 500 && !terminal->isRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(terminal->isRunning());

    ::kill(pid, SIGKILL);
    for (int i = 0; i < 500 && processState(pid) != 'Z'; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(processState(pid), 'Z');
    EXPECT_FALSE(terminal->isRunning());
    int status = 0;
    ::waitpid(pid, &status, 0);
}
