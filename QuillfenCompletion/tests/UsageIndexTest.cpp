/*
 * Drives UsageIndex through its public calls with made-up clock times, so that counts, weights and
 * file contents can be compared exactly. Uses go from record into memory and reach the file by the
 * delayed write or by flush, and a new index on the same path reads them back. Where no file
 * matters the path is nullopt, and a delay of one hour keeps the timer away from tests that flush
 * by hand.
 */
#include "QuillfenCompletion/UsageIndex.hpp"

#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "testing/TempHome.hpp"

using namespace quillfen::completion;
namespace fs = std::filesystem;
using quillfen::testing::readFile;
using quillfen::testing::TempHome;
using quillfen::testing::writeFile;
using Clock = UsageIndex::Clock;
using namespace std::chrono_literals;

namespace {

// Goes through a duration of doubles so that half seconds such as 1700000000.5 survive the
// conversion to clock ticks.
Clock::time_point at(double seconds) {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

// The mask drops the file type bits, so the result compares directly with 0600 or 0700.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

} // namespace

TEST(UsageIndex, WritesExactCompactJsonPrivately) {
    TempHome home;
    fs::path file = UsageIndex::defaultFile(home.paths());
    EXPECT_EQ(file, home.data() / "quillfen/usage.json");
    EXPECT_EQ(UsageIndex::file(home.home()), home.home() / ".local/share/quillfen/usage.json");
    // With an empty umask nothing strips permission bits, so the modes checked below are the ones
    // the index itself sets. The umask belongs to the whole process and is put back afterwards.
    mode_t old = ::umask(0);
    {
        UsageIndex index(file, 1h);
        index.record({{"", "git"}, {"git", "commit"}, {"git", "commit"}}, at(1700000000));
        // The first batch counts commit twice and this one adds a third, moving last to the later
        // time.
        index.record({{"git", "commit"}}, at(1700000000.5));
        EXPECT_FALSE(fs::exists(file)); // not before the delay or a flush
        index.flush();
        EXPECT_EQ(readFile(file),
                  R"({"contexts":{"":{"git":{"count":1,"last":1700000000}},"git":{"commit":{"count":3,"last":1700000000.5}}},"version":1})");
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(modeOf(file.parent_path()), 0700u);
        index.flush(); // nothing pending: nothing written
    }
    ::umask(old);

    UsageIndex loaded(file, 1h);
    EXPECT_EQ(loaded.total(), 4);
    EXPECT_EQ(loaded.contexts().at("git").at("commit"), (UsageIndex::Entry{3, 1700000000.5}));
}

TEST(UsageIndex, RecordingRulesAndFrecencyWeights) {
    UsageIndex index(std::nullopt, 1h);
    index.record({{"c", "x"}, {"c", "x"}, {"c", "x"}}, at(1000));
    EXPECT_EQ(index.contexts().at("c").at("x"), (UsageIndex::Entry{3, 1000}));
    index.record({{"c", "x"}}, at(4600));
    EXPECT_EQ(index.contexts().at("c").at("x"), (UsageIndex::Entry{4, 4600}));

    // An empty name is refused, and so is a name or context of 257 bytes, so the total stays 4;
    // 256 bytes still pass. An empty context is valid: it holds the commands themselves.
    index.record({{"c", ""}, {"c", std::string(257, 'n')}, {std::string(257, 'c'), "n"}}, at(0));
    EXPECT_EQ(index.total(), 4);
    index.record({{"c", std::string(256, 'n')}}, at(0));
    EXPECT_EQ(index.total(), 5);

    UsageIndex weights(std::nullopt, 1h);
    weights.record({{"w", "hour"}, {"w", "day"}, {"w", "week"}, {"w", "old"}, {"w", "now"}, {"w", "future"}}, at(0));
    // Second uses set the ages seen from 100000. An age of exactly 3600 already weighs 2 and 3599
    // still weighs 4; exactly 86400 weighs 0.5. A last use in the future counts as fresh.
    weights.record({{"w", "hour"}}, at(100000 - 3600));
    weights.record({{"w", "day"}}, at(100000 - 86400));
    weights.record({{"w", "now"}}, at(100000 - 3599));
    weights.record({{"w", "future"}}, at(200000));
    auto f = weights.frecency("w", at(100000));
    EXPECT_EQ(f.at("hour"), 2 * 2);
    EXPECT_EQ(f.at("day"), 2 * 0.5);
    EXPECT_EQ(f.at("now"), 2 * 4);
    EXPECT_EQ(f.at("future"), 2 * 4);
    EXPECT_EQ(f.at("old"), 1 * 0.5); // last used 100000 s before: within the week
    // The only use was at 0, so its age is exactly one week and the weight drops to 0.25.
    EXPECT_EQ(weights.frecency("w", at(604800))["week"], 0.25);
    EXPECT_TRUE(weights.frecency("none", at(0)).empty());
}

TEST(UsageIndex, ScalesAtTenThousand) {
    UsageIndex index(std::nullopt, 1h);
    index.record(std::vector<Use>(9999, Use{"ctx", "big"}), at(1));
    index.record({{"ctx", "a"}}, at(1));
    EXPECT_EQ(index.total(), 10000);
    // A total of 10000 is left alone; this use makes it 10001, and every count is multiplied by
    // 9000/10001. The two single uses fall to about 0.9 and are dropped, the context "other" with
    // them, which leaves "big" at about 8998.2.
    index.record({{"other", "b"}}, at(1));
    auto contexts = index.contexts();
    ASSERT_EQ(contexts.size(), 1u);
    ASSERT_EQ(contexts.at("ctx").size(), 1u);
    EXPECT_DOUBLE_EQ(contexts.at("ctx").at("big").count, 9999.0 * 9000 / 10001);
    EXPECT_DOUBLE_EQ(index.total(), 9999.0 * 9000 / 10001);
    EXPECT_LE(index.total(), 10000);
}

TEST(UsageIndex, BadFilesGiveAnEmptyIndexAndAreReplaced) {
    TempHome home;
    fs::path file = home.root() / "u/usage.json";
    std::vector<std::string> bad = {
        R"({"version":2,"contexts":{"c":{"n":{"count":1,"last":1}}}})",
        R"({"version":1})",
        R"({"version":1,"contexts":{"c":{"n":{"count":1}}}})",
        R"({"version":"1","contexts":{}})",
        "not json",
        "[]",
    };
    // One malformed entry, such as a missing "last", discards the whole file.
    for (const std::string& text : bad) {
        writeFile(file, text);
        UsageIndex index(file, 1h);
        EXPECT_EQ(index.total(), 0) << text;
        EXPECT_TRUE(index.contexts().empty()) << text;
    }
    // Here the file is well formed, so only the entries with a count of zero or less or an empty
    // name are dropped, and a context left without entries goes too.
    writeFile(file, R"({"version":1,"contexts":{"c":{"zero":{"count":0,"last":1},"neg":{"count":-2,"last":1},"ok":{"count":2,"last":5},"":{"count":1,"last":1}},"gone":{"z":{"count":0,"last":1}}}})");
    {
        UsageIndex index(file, 1h);
        EXPECT_EQ(index.contexts(), (std::map<std::string, std::map<std::string, UsageIndex::Entry>>{{"c", {{"ok", {2, 5}}}}}));
        EXPECT_EQ(index.total(), 2);
    }
    // A 5 MiB file is not read.
    std::string big = R"({"version":1,"contexts":{"c":{"n":{"count":1,"last":1}}},"pad":")" + std::string(5 << 20, 'x') + "\"}";
    // The text is valid JSON with a good entry, so its size alone keeps it from being read.
    writeFile(file, big);
    UsageIndex index(file, 1h);
    EXPECT_TRUE(index.contexts().empty());
    index.record({{"c", "n"}}, at(1));
    index.flush();
    EXPECT_EQ(readFile(file), R"({"contexts":{"c":{"n":{"count":1,"last":1}}},"version":1})");
}

TEST(UsageIndex, ResetDeletesAndDelayedWritesHappen) {
    TempHome home;
    fs::path file = home.root() / "u/usage.json";
    UsageIndex index(file, 50ms);
    index.record({{"c", "n"}}, at(1));
    for (int i = 0; i < 1000 && !fs::exists(file); ++i) {
        std::this_thread::sleep_for(10ms); // waiting for the delayed write, not timing it
    }
    ASSERT_TRUE(fs::exists(file));
    index.reset();
    index.flush(); // runs after the removal on the same queue
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(index.frecency("c", at(1)).empty());
    // The index stays usable after a reset, and the old name must not come back with the next
    // write.
    index.record({{"c", "again"}}, at(2));
    index.flush();
    EXPECT_EQ(readFile(file), R"({"contexts":{"c":{"again":{"count":1,"last":2}}},"version":1})");
}

TEST(UsageIndex, UnwritableFolderKeepsMemoryState) {
    TempHome home;
    fs::path blocker = home.root() / "blocker";
    // A plain file in place of the parent folder makes writing fail whatever rights the user
    // running the test has.
    writeFile(blocker, "a file where the folder should be");
    UsageIndex index(blocker / "usage.json", 1h);
    index.record({{"c", "n"}}, at(1));
    index.flush(); // logged, not thrown
    EXPECT_EQ(index.total(), 1);
    EXPECT_FALSE(fs::exists(blocker / "usage.json"));
}

TEST(UsageIndex, LearningSetting) {
    EXPECT_EQ(allUsageLearningCases(), (std::vector<UsageLearning>{UsageLearning::runs, UsageLearning::picks, UsageLearning::off}));
    EXPECT_EQ(usageLearningFrom("picks"), UsageLearning::picks);
    EXPECT_EQ(usageLearningFrom("Picks"), std::nullopt);
    EXPECT_EQ(toString(UsageLearning::off), "off");
}
