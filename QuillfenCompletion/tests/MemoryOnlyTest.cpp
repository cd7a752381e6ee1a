// Completions answered under MemoryOnly, as the app's main thread asks them on a
// keystroke: from specs already read they answer as usual; a step that would read a file,
// list a folder or run a generator is refused and noted instead.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/MemoryOnly.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "QuillfenCompletion/tests/EngineFixture.hpp"
#include "testing/TempHome.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quillfen::completion {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> shown(const std::optional<Completion>& c) {
    std::vector<std::string> out;
    if (c) {
        for (const auto& s : c->suggestions) {
            out.push_back(s.displayName);
        }
    }
    return out;
}

TEST(MemoryOnly, AnswersFromReadSpecsAndRefusesWhatLeavesMemory) {
    struct Case {
        const char* line;
        bool refused;
    };
    const Case cases[] = {
        {"git ch", false},         // subcommands of a spec already read
        {"git --v", false},        // its options
        {"tool -", false},
        {"ssh ", false},           // the shell is asked later, by frame
        {"git checkout ", true},   // a generator reads the repository
        {"tool run ", true},       // a generator reads package.json
        {"git clone repo ", true}, // a folder listing
        {"ls ", true},             // a file listing
        {"tool loaded --f", true}, // a spec that was never read
        {"cat -n", true},
    };
    testing::TempHome home;
    const fs::path work = home.root() / "work";
    fs::create_directories(work / "folder");
    std::ofstream(work / "package.json") << R"({"scripts": {"build": "make"}})";
    CompletionEngine engine{testsupport::fixtureStore(), nullptr, 200, home.paths()};
    // As earlier keystrokes on the work thread would have.
    for (const char* command : {"git", "ls", "ssh", "tool"}) {
        ASSERT_TRUE(engine.store().spec(command)) << command;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int foldersAsked = 0;
        const CompletionRequest request{
            .left = c.line,
            .workingFolder =
                [&] {
                    ++foldersAsked;
                    return std::optional<std::string>(work.string());
                },
        };
        std::optional<Completion> inMemory;
        bool refused = false;
        {
            MemoryOnly scope;
            inMemory = engine.complete(request);
            refused = scope.refused();
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(foldersAsked, 0) << "the shell's folder is found off the main thread";
        const auto answer = engine.complete(request);
        if (!c.refused) {
            ASSERT_TRUE(inMemory && answer);
            EXPECT_EQ(shown(inMemory), shown(answer));
            EXPECT_EQ(inMemory->asksShell, answer->asksShell);
        }
    }
    // The specs read for the refused lines are in memory now.
    for (const char* line : {"tool loaded --f", "cat -n"}) {
        SCOPED_TRACE(line);
        MemoryOnly scope;
        EXPECT_FALSE(shown(engine.complete({.left = line})).empty());
        EXPECT_FALSE(scope.refused());
    }
}

void sh(const std::string& command) {
    const std::string full = "set -e; export GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@x "
                             "GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@x; " +
                             command + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(full.c_str()), 0) << command;
}

// A generator's values read on an earlier keystroke answer from memory while nothing
// they were read from changed; a change sends the line back to where waiting is allowed,
// whose read is then held. The shell's folder comes from its report, never asked.
TEST(MemoryOnly, AnswersAGeneratorFromItsValuesWhileTheyAreFresh) {
    testing::TempHome home;
    const fs::path repo = home.root() / "repo";
    fs::create_directories(repo);
    const std::string git = "git -C '" + repo.string() + "' ";
    ASSERT_NO_FATAL_FAILURE(
        sh(git + "init -q -b main && " + git + "commit -q --allow-empty -m first && " + git + "branch feature"));
    CompletionEngine engine{testsupport::fixtureStore(), nullptr, 200, home.paths()};
    ASSERT_TRUE(engine.store().spec("git"));
    int foldersAsked = 0;
    CompletionRequest request{
        .left = "git checkout ",
        .workingFolder =
            [&] {
                ++foldersAsked;
                return std::optional<std::string>(repo.string());
            },
        .reportedFolder = repo.string(),
    };
    struct Answer {
        bool refused;
        std::vector<std::string> shown;
    };
    auto fromMemory = [&](const CompletionRequest& r) {
        const int asked = foldersAsked;
        MemoryOnly scope;
        auto answer = engine.complete(r);
        EXPECT_EQ(foldersAsked, asked) << "the shell's folder is found off the main thread";
        return Answer{scope.refused(), shown(answer)};
    };

    EXPECT_TRUE(fromMemory(request).refused) << "the branches were never read";
    const auto read = shown(engine.complete(request));
    ASSERT_THAT(read, ::testing::IsSupersetOf({"main", "feature"}));
    Answer held = fromMemory(request);
    EXPECT_FALSE(held.refused);
    EXPECT_EQ(held.shown, read);
    CompletionRequest unreported = request;
    unreported.reportedFolder.reset();
    EXPECT_TRUE(fromMemory(unreported).refused) << "which repository is not known without asking";

    ASSERT_NO_FATAL_FAILURE(sh(git + "branch fresh"));
    EXPECT_TRUE(fromMemory(request).refused);
    const auto reread = shown(engine.complete(request));
    EXPECT_THAT(reread, ::testing::Contains("fresh"));
    held = fromMemory(request);
    EXPECT_FALSE(held.refused);
    EXPECT_EQ(held.shown, reread);
}

TEST(MemoryOnly, NotesIntoTheInnermostScopeOnItsOwnThreadOnly) {
    MemoryOnly outer;
    {
        MemoryOnly inner;
        EXPECT_TRUE(MemoryOnly::refuse());
        EXPECT_TRUE(inner.refused());
    }
    EXPECT_FALSE(outer.refused());
    bool elsewhere = true;
    std::thread([&] { elsewhere = MemoryOnly::refuse(); }).join();
    EXPECT_FALSE(elsewhere) << "another thread's completions wait as usual";
    EXPECT_FALSE(outer.refused());
    EXPECT_TRUE(MemoryOnly::refuse());
    EXPECT_TRUE(outer.refused());
}

} // namespace
} // namespace quillfen::completion
