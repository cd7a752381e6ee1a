/*
 * Checks the count of distinct command names and how many of them are completed, which measure
 * returns as a pair. Paths go in together with a set of names the shell completes itself, a spec
 * predicate and a callback for names that neither source covers; the last test hands over a whole
 * engine instead. The callback may run on several threads at once, so tests that record more than
 * one call guard their records with a mutex.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "QuillfenCompletion/CommandCoverage.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/tests/EngineFixture.hpp"

namespace quillfen::completion {
namespace {

using Paths = std::vector<std::string>;

TEST(CommandCoverage, CountsDistinctNames) {
    auto noSpec = [](const std::string&) { return false; };
    std::vector<std::pair<std::string, std::string>> checked;
    std::mutex lock;
    // Worker threads add to checked in no fixed order, hence the lock here and the sort before the
    // comparison.
    auto covers = [&](const std::string& name, const std::string& path) {
        std::lock_guard guard(lock);
        checked.emplace_back(name, path);
        return name == "git";
    };
    EXPECT_EQ(CommandCoverage::measure({}, {}, noSpec, covers), (CommandCoverage{0, 0}));
    // Both git paths make one name, and the callback gets the first path. "/usr/local/bin/" loses
    // its last slash and counts as bin, while "/" and "" yield no name. That leaves git, tool and
    // bin, of which only git is covered: {1, 3}.
    auto result = CommandCoverage::measure({"/opt/homebrew/bin/git", "/usr/bin/git", "tool", "/usr/local/bin/", "/", ""},
                                           {}, noSpec, covers);
    EXPECT_EQ(result, (CommandCoverage{1, 3}));
    std::sort(checked.begin(), checked.end());
    EXPECT_EQ(checked, (std::vector<std::pair<std::string, std::string>>{
                           {"bin", "/usr/local/bin/"}, {"git", "/opt/homebrew/bin/git"}, {"tool", "tool"}}));
}

TEST(CommandCoverage, SpecsAndShellCompletionsNeedNoCheck) {
    int calls = 0;
    auto covers = [&](const std::string&, const std::string&) {
        ++calls;
        return false;
    };
    auto hasSpec = [](const std::string& name) { return name == "git"; };
    // git is covered by its spec and zfs by the shell's own list, so only none reaches the
    // callback. That is why calls ends at 1 and can be a plain int.
    EXPECT_EQ(CommandCoverage::measure({"/b/git", "/b/zfs", "/b/none"}, {"zfs"}, hasSpec, covers), (CommandCoverage{2, 3}));
    EXPECT_EQ(calls, 1);
    // Without a man-page service every uncovered name counts as not completed.
    EXPECT_EQ(CommandCoverage::measure({"/b/git", "/b/none"}, {}, hasSpec, nullptr), (CommandCoverage{1, 2}));
}

TEST(CommandCoverage, AtMostFourWorkersTakingEveryFourthName) {
    // With ten names the workers take 0, 4, 8, then 1, 5, 9, then 2, 6 and 3, 7, which sorts to 2,
    // 2, 3, 3. Three names start only three workers.
    for (int count : {10, 3}) {
        Paths paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back("/b/cmd" + std::to_string(i));
        }
        std::mutex lock;
        std::map<std::thread::id, int> perThread;
        auto covers = [&](const std::string&, const std::string&) {
            std::lock_guard guard(lock);
            ++perThread[std::this_thread::get_id()];
            return true;
        };
        auto result = CommandCoverage::measure(paths, {}, [](const std::string&) { return false; }, covers);
        EXPECT_EQ(result, (CommandCoverage{count, count}));
        std::vector<int> shares;
        for (const auto& [thread, n] : perThread) {
            shares.push_back(n);
        }
        std::sort(shares.begin(), shares.end());
        const std::vector<int> expected = count == 10 ? std::vector<int>{2, 2, 3, 3} : std::vector<int>{1, 1, 1};
        EXPECT_EQ(shares, expected);
    }
}

TEST(CommandCoverage, ThroughTheEngine) {
    CompletionEngine engine = testsupport::fixtureEngine();
    // zzz counts through the set of shell-completed names, so the engine itself has to cover two
    // of the other three.
    EXPECT_EQ(CommandCoverage::measure({"/usr/bin/git", "/usr/bin/python3.12", "/usr/bin/ls", "/usr/bin/zzz"}, {"zzz"}, engine),
              (CommandCoverage{3, 4}));
}

} // namespace
} // namespace quillfen::completion
