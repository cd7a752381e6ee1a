/*
 * Checks how a command is looked up on a PATH, how the PATH for a started command is put together,
 * and how the process is replaced by that command. The first two are tables over functions that
 * return plain values. The last needs a real process: a forked child is replaced, and the parent
 * reads its output through a pipe.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "runtimes/src/Launch.hpp"
#include "runtimes/src/StoreCommands.hpp"

using namespace quillfen::runtimes;

namespace {

// An empty PATH entry traditionally means the current folder, so empty entries yield no candidate
// here. A word containing a slash skips the PATH and is its own candidate.
TEST(Launch, CandidatesNeverIncludeTheCurrentFolder) {
    struct Case {
        const char* name;
        std::string program;
        std::string path;
        std::vector<std::string> files;
    } cases[] = {
        {"entries in order", "ls", "/usr/bin:/bin", {"/usr/bin/ls", "/bin/ls"}},
        {"empty entries skipped", "ls", ":/usr/bin::/bin:", {"/usr/bin/ls", "/bin/ls"}},
        {"empty PATH", "ls", "", {}},
        {"only colons", "ls", "::", {}},
        {"trailing slash kept once", "ls", "/opt/x/", {"/opt/x/ls"}},
        {"a word with a slash is used as it is", "./ls", "/usr/bin", {"./ls"}},
        {"an empty word", "", "/usr/bin", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launch::candidates(c.program, c.path), c.files) << c.name;
    }
}

// The new folders come first, then the entries of the current PATH that remain. Entries in the
// store go, including /s itself, although the store is given as "/s/"; /s-other only shares
// letters and stays. The default is added only when no current entry remains.
TEST(Launch, ExecPathKeepsUsableEntriesOrFallsBackToTheDefault) {
    const std::string fallback = launch::defaultPath();
    ASSERT_FALSE(fallback.empty());
    struct Case {
        const char* name;
        std::vector<std::string> folders;
        std::string current;
        std::string expected;
    } cases[] = {
        {"store entries go", {"/s/node/22/bin"}, "/s:/s/go/1/bin:/usr/bin", "/s/node/22/bin:/usr/bin"},
        {"a sibling of the store stays", {}, "/s-other/bin:/bin", "/s-other/bin:/bin"},
        {"one entry that is not UTF-8", {}, "/usr/bin:/bin:/opt/caf\xE9", "/usr/bin:/bin"},
        {"not UTF-8 in the middle", {}, "/opt/caf\xE9:/usr/bin", "/usr/bin"},
        {"empty PATH", {}, "", fallback},
        {"only empty entries", {}, "::", fallback},
        {"nothing usable, new folders first", {"/s/node/22/bin"}, "/opt/\xFF", "/s/node/22/bin:" + fallback},
        {"only store entries", {}, "/s/node/22/bin", fallback},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commands::execPath(c.folders, c.current, "/s/"), c.expected) << c.name;
    }
}

// The command sees the environment it is handed, none of this process's.
TEST(Launch, ReplacesTheProcessWithExactlyTheEnvironmentGiven) {
    // The child inherits this variable through fork, so it would appear in the output if the old
    // environment leaked through.
    ASSERT_EQ(::setenv("QUILLFEN_LAUNCH_TEST_OWN", "1", 1), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        // An exception must not carry the child back into the test runner, which would then run
        // twice. It leaves with 127 instead, and the status check in the parent fails.
        try {
            launch::replaceProcess({"env"}, "/usr/bin:/bin", {"ONLY=given", "ALSO=this"});
        } catch (...) {
        }
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[256];
    // The parent has closed its write end by now; otherwise read would wait for ever. Reading to
    // the end before waitpid also keeps the child from blocking on a full pipe.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::unsetenv("QUILLFEN_LAUNCH_TEST_OWN");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(out, "ONLY=given\nALSO=this\n");
}

} // namespace
