/*
 * Checks how the engine turns candidates into the sorted rows a user sees. Candidates are matched
 * against the query, duplicates are dropped, and the rest are ordered by priority band, match
 * tier, learned use, priority, kind order and position before the limit cuts the list. The fixture
 * builds candidates that point into its own records, and passes a fixed time so that learned use
 * is weighed at the same moment throughout a test. Most tests compare only the displayed names;
 * those about row contents call the engine directly.
 */
#include <gtest/gtest.h>

#include <deque>

#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/tests/EngineFixture.hpp"

namespace quillfen::completion {
namespace {

class RankingTest : public ::testing::Test {
protected:
    CompletionEngine engine = testsupport::fixtureEngine();
    // A deque keeps its elements in place when it grows at the end; a vector could move them and
    // leave the info pointers of earlier candidates dangling.
    std::deque<SuggestionInfo> records; // what the candidates point to
    const UsageIndex::Clock::time_point now = UsageIndex::Clock::now();

    Candidate item(SuggestionInfo info, SuggestionKind kind = SuggestionKind::subcommand, int order = 1,
                   std::optional<std::string> context = std::nullopt) {
        return Candidate{.info = &records.emplace_back(std::move(info)),
                         .kind = kind,
                         .order = order,
                         .usageContext = std::move(context)};
    }
    // Shorthand for candidates where only names and priority matter. It goes through the overload
    // above, so its record is kept in the same deque.
    Candidate item(std::vector<std::string> names, double priority = 50, SuggestionKind kind = SuggestionKind::subcommand,
                   int order = 1, std::optional<std::string> context = std::nullopt) {
        return item(SuggestionInfo{.names = std::move(names), .priority = priority}, kind, order, std::move(context));
    }

    std::vector<std::string> ranked(const std::vector<Candidate>& candidates, std::string_view query,
                                    const UsageIndex* usage = nullptr, Fuzzy fuzzy = Fuzzy::allowed) {
        std::vector<std::string> out;
        for (const auto& s : engine.sortedSuggestions(candidates, query, fuzzy, 200, usage, now)) {
            out.push_back(s.displayName);
        }
        return out;
    }
};

TEST_F(RankingTest, EmptyQueryOrdersByBandPriorityOrderAndPosition) {
    std::vector<Candidate> list = {
        item({"low"}, 40),       item({"opt"}, 50, SuggestionKind::option, 3), item({"sub"}, 50),
        item({"top"}, 90),       item({"arg"}, 50, SuggestionKind::arg, 0),     item({"mid75"}, 75),
        item({"sub2"}, 50),
    };
    // Priority 90 leads and 40 trails. Among the four rows at 50, the order value decides: arg has
    // 0, the two subcommands 1 and opt 3. The tie between sub and sub2 is settled by their place
    // in the input.
    EXPECT_EQ(ranked(list, ""), (std::vector<std::string>{"top", "mid75", "arg", "sub", "sub2", "opt", "low"}));
}

TEST_F(RankingTest, TierBeatsPriorityInsideABandButNotAcrossBands) {
    std::vector<Candidate> list = {item({"checkout"}, 75), item({"commit"}, 55)};
    // Both priorities, 75 and 55, lie in the same band, so the prefix match of commit beats the
    // fuzzy match of checkout.
    EXPECT_EQ(ranked(list, "co"), (std::vector<std::string>{"commit", "checkout"}));
    list.push_back(item({"git-cosmos"}, 80));
    // At 80, git-cosmos is in a higher band, so it leads although its match is only fuzzy.
    EXPECT_EQ(ranked(list, "co"), (std::vector<std::string>{"git-cosmos", "commit", "checkout"}));
    EXPECT_EQ(ranked(list, "co", nullptr, Fuzzy::off), (std::vector<std::string>{"commit"}));
}

TEST_F(RankingTest, LearnedUseLiftsOnlyTheMiddleBand) {
    UsageIndex usage(std::nullopt, std::chrono::seconds(2));
    // The fixture took its time before this call, so these uses are normally dated a moment after
    // the time they are weighed at.
    usage.record({{"git", "stash"}, {"git", "status"}}, std::chrono::system_clock::now());
    std::vector<Candidate> list = {
        item({"start"}, 75, SuggestionKind::subcommand, 1, "git"),
        item({"stash"}, 50, SuggestionKind::subcommand, 1, "git"),
        item({"status"}, 40, SuggestionKind::subcommand, 1, "git"),
    };
    // One use lifts stash from 50 past the unused start at 75. The use of status changes nothing,
    // because its priority of 40 is below the middle band.
    EXPECT_EQ(ranked(list, "st", &usage), (std::vector<std::string>{"stash", "start", "status"}));
    EXPECT_EQ(ranked(list, "st"), (std::vector<std::string>{"start", "stash", "status"}));
    // Without a usage context nothing is weighted.
    list[1].usageContext.reset();
    EXPECT_EQ(ranked(list, "st", &usage), (std::vector<std::string>{"start", "stash", "status"}));
    auto rows = engine.sortedSuggestions({item({"stash"}, 50, SuggestionKind::subcommand, 1, "git")}, "", Fuzzy::allowed, 200, &usage, now);
    EXPECT_EQ(rows.front().priority, 50); // the spec priority, not the lifted one
}

// Learned uses are weighed at the time the caller gives, not the machine's.
TEST_F(RankingTest, LearnedUseIsWeighedAtTheGivenDate) {
    using std::chrono::days;
    // A fixed instant keeps the ages of the uses the same whenever the test runs.
    const UsageIndex::Clock::time_point day = UsageIndex::Clock::time_point(std::chrono::seconds(1'767'225'600));
    UsageIndex usage(std::nullopt, std::chrono::seconds(2));
    usage.record({{"git", "start"}, {"git", "start"}, {"git", "start"}}, day - days(30));
    usage.record({{"git", "stash"}}, day);
    // Equal priority, tier and order leave learned use to decide; start is listed first, so stash
    // can only lead through its weight.
    const std::vector<Candidate> list = {item({"start"}, 60, SuggestionKind::subcommand, 1, "git"),
                                         item({"stash"}, 60, SuggestionKind::subcommand, 1, "git")};
    // The fixture's own helper passes its fixed time, so this one takes the date as an argument.
    // At day the uses are 30 and 0 days old, and 60 days later they are 90 and 60.
    auto rankedAt = [&](UsageIndex::Clock::time_point date) {
        std::vector<std::string> out;
        for (const auto& s : engine.sortedSuggestions(list, "st", Fuzzy::allowed, 200, &usage, date)) {
            out.push_back(s.displayName);
        }
        return out;
    };
    // The same day: one fresh use outweighs three of a month ago; two months on, the three do.
    EXPECT_EQ(rankedAt(day), (std::vector<std::string>{"stash", "start"}));
    EXPECT_EQ(rankedAt(day + days(60)), (std::vector<std::string>{"start", "stash"}));
}

TEST_F(RankingTest, HiddenAndDeprecatedNeedTheExactName) {
    auto debug = item(SuggestionInfo{.names = {"--debug"}, .hidden = true}, SuggestionKind::option, 3);
    auto old = item(SuggestionInfo{.names = {"--old"}, .deprecated = true}, SuggestionKind::option, 3);
    // A prefix is not enough for a hidden option, even one that matches as well as --d does here.
    EXPECT_TRUE(ranked({debug, old}, "--d").empty());
    EXPECT_EQ(ranked({debug, old}, "--debug"), std::vector<std::string>{"--debug"});
    EXPECT_EQ(ranked({debug, old}, "--old"), std::vector<std::string>{"--old"});
    // A record without names has nothing to show or insert, so it gives no row even for an empty
    // query.
    EXPECT_TRUE(ranked({item(SuggestionInfo{})}, "").empty());
}

TEST_F(RankingTest, DuplicatesByKindAndName) {
    auto first = item(SuggestionInfo{.names = {"build"}, .description = "first"});
    auto second = item({"build"}, 90);
    auto file = item({"build"}, 50, SuggestionKind::file, 0);
    auto rows = engine.sortedSuggestions({first, second, file}, "bu", Fuzzy::allowed, 200, nullptr, now);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, SuggestionKind::file);
    // The earlier build stays although the later one has priority 90, so duplicates are settled by
    // input order, not by rank. The file is a different kind and therefore keeps its own row; at
    // equal priority its order of 0 puts it ahead of the subcommand's 1.
    EXPECT_EQ(rows[1].description, "first");
}

TEST_F(RankingTest, DuplicatesAmongManyKeepTheFirstOfEach) {
    std::vector<Candidate> list;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 300; ++i) {
            list.push_back(item(SuggestionInfo{.names = {"name" + std::to_string(i)}, .description = round ? "second" : "first"}));
        }
    }
    // The limit is above the 600 candidates, so a duplicate that slipped through would show up in
    // the count instead of being cut off.
    auto rows = engine.sortedSuggestions(list, "na", Fuzzy::allowed, 1000, nullptr, now);
    ASSERT_EQ(rows.size(), 300u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.description, "first") << row.displayName;
    }
}

TEST_F(RankingTest, DisplayNameAndHighlights) {
    auto verbose = item(SuggestionInfo{.names = {"-v", "--verbose"}, .description = "be loud", .isDangerous = true},
                        SuggestionKind::option, 3, "git");
    verbose.separator = "=";
    verbose.insertPrefix = "";
    auto rows = engine.sortedSuggestions({verbose}, "--verb", Fuzzy::allowed, 200, nullptr, now);
    ASSERT_EQ(rows.size(), 1u);
    const Suggestion& s = rows[0];
    EXPECT_EQ(s.displayName, "-v, --verbose");
    EXPECT_EQ(s.matchedName, "--verbose");
    // The match is found in the second name, which starts at character 4 of the joined text after
    // "-v, ", so the six characters of --verb become 4 to 9.
    EXPECT_EQ(s.highlights, (std::vector<int>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(s.separator, "=");
    EXPECT_EQ(s.usageContext, "git");
    EXPECT_EQ(s.description, "be loud");
    EXPECT_TRUE(s.isDangerous);
    EXPECT_EQ(s.replacement, std::nullopt);

    // A prefix in either case marks the query's characters.
    auto upper = item({"Build"});
    EXPECT_EQ(engine.sortedSuggestions({upper}, "bu", Fuzzy::allowed, 200, nullptr, now).front().highlights,
              (std::vector<int>{0, 1}));

    // Highlights refer to the displayed text, not the matched name: with no x in that text there
    // is nothing to mark. In the next case x is character 2, although the accented letter before
    // it takes two bytes.
    auto shown = item(SuggestionInfo{.names = {"x"}, .displayName = "\xc3\xa9 shown"});
    EXPECT_TRUE(engine.sortedSuggestions({shown}, "x", Fuzzy::allowed, 200, nullptr, now).front().highlights.empty());
    auto accented = item(SuggestionInfo{.names = {"x"}, .displayName = "\xc3\xa9 x"});
    EXPECT_EQ(engine.sortedSuggestions({accented}, "x", Fuzzy::allowed, 200, nullptr, now).front().highlights, std::vector<int>{2});
}

TEST_F(RankingTest, LimitAfterSorting) {
    std::vector<Candidate> many;
    for (int i = 0; i < 500; ++i) {
        many.push_back(item({"name" + std::to_string(i)}, i == 499 ? 90 : 50));
    }
    auto rows = engine.sortedSuggestions(many, "name", Fuzzy::allowed, 200, nullptr, now);
    ASSERT_EQ(rows.size(), 200u);
    // The candidate with priority 90 is the last of 500, so it would be lost if the list were cut
    // to 200 before sorting.
    EXPECT_EQ(rows.front().displayName, "name499");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Each row's id is its index in the final order, so it identifies a row only within one
        // result.
        EXPECT_EQ(rows[i].id, static_cast<std::int64_t>(i));
    }
    EXPECT_TRUE(engine.sortedSuggestions(many, "name", Fuzzy::allowed, 0, nullptr, now).empty());
}

} // namespace
} // namespace quillfen::completion
