/*
 * Checks that shellWorkingDirectory() reads the current folder of a running process and gives none
 * for one that has ended or for a pid of 0 or -1.
 */
#include "QuillfenAutocomplete/ShellFolder.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quillfen::autocomplete;

TEST(ShellFolder, ReadsALiveProcessFolderAndNothingOfAGoneOne) {
    quillfen::testing::TempHome home;
    const auto folder = home.home() / "some folder";
    std::filesystem::create_directories(folder);
    quillfen::testing::Process::Options options;
    options.argv = {"/bin/sleep", "300"};
    options.workingDirectory = folder;
    quillfen::testing::Process process(options);
    // The folder name holds a space and must come back whole.
    EXPECT_EQ(shellWorkingDirectory(process.pid()), folder.string());
    EXPECT_EQ(shellWorkingDirectory(::getpid()), std::filesystem::current_path().string());

    // Kept so that the same number can be asked about after the process has ended.
    const auto pid = process.pid();
    process.signal(SIGKILL);
    process.finish();
    EXPECT_EQ(shellWorkingDirectory(pid), std::nullopt);
    EXPECT_EQ(shellWorkingDirectory(0), std::nullopt);
    EXPECT_EQ(shellWorkingDirectory(-1), std::nullopt);
}
