#include <gtest/gtest.h>

#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/tests/EngineFixture.hpp"

namespace quillfen::completion {
namespace {

Candidate item(std::vector<std::string> names, double priority = 50, SuggestionKind kind = SuggestionKind::subcommand,
               int order = 1, std::optional<std::string> context = std::nullopt) {
    Candidate c;
    c.info.names = std::move(names);
    c.info.priority = priority;
    c.kind = kind;
    c.order = order;
    c.usageContext = std::move(context);
    return c;
}

class RankingTest : public ::testing::Test {
protected:
    CompletionEngine engine{testsupport::fixtureStore(), nullptr, 200};

    std::vector<std::string> ranked(const std::vector<Candidate>& candidates, std::string_view query,
                                    const UsageIndex* usage = nullptr, bool fuzzy = true) {
        std::vector<std::string> out;
        for (const auto& s : engine.sortedSuggestions(candidates, query, fuzzy, 200, usage)) {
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
    EXPECT_EQ(ranked(list, ""), (std::vector<std::string>{"top", "mid75", "arg", "sub", "sub2", "opt", "low"}));
}

TEST_F(RankingTest, TierBeatsPriorityInsideABandButNotAcrossBands) {
    std::vector<Candidate> list = {item({"checkout"}, 75), item({"commit"}, 55)};
    EXPECT_EQ(ranked(list, "co"), (std::vector<std::string>{"commit", "checkout"}));
    list.push_back(item({"git-cosmos"}, 80));
    EXPECT_EQ(ranked(list, "co"), (std::vector<std::string>{"git-cosmos", "commit", "checkout"}));
    EXPECT_EQ(ranked(list, "co", nullptr, false), (std::vector<std::string>{"commit"}));
}

TEST_F(RankingTest, LearnedUseLiftsOnlyTheMiddleBand) {
    UsageIndex usage(std::nullopt, std::chrono::seconds(2));
    usage.record({{"git", "stash"}, {"git", "status"}}, std::chrono::system_clock::now());
    std::vector<Candidate> list = {
        item({"start"}, 75, SuggestionKind::subcommand, 1, "git"),
        item({"stash"}, 50, SuggestionKind::subcommand, 1, "git"),
        item({"status"}, 40, SuggestionKind::subcommand, 1, "git"),
    };
    EXPECT_EQ(ranked(list, "st", &usage), (std::vector<std::string>{"stash", "start", "status"}));
    EXPECT_EQ(ranked(list, "st"), (std::vector<std::string>{"start", "stash", "status"}));
    // Without a usage context nothing is weighted.
    list[1].usageContext.reset();
    EXPECT_EQ(ranked(list, "st", &usage), (std::vector<std::string>{"start", "stash", "status"}));
    auto rows = engine.sortedSuggestions({item({"stash"}, 50, SuggestionKind::subcommand, 1, "git")}, "", true, 200, &usage);
    EXPECT_EQ(rows.front().priority, 50); // the spec priority, not the lifted one
}

TEST_F(RankingTest, HiddenAndDeprecatedNeedTheExactName) {
    auto debug = item({"--debug"}, 50, SuggestionKind::option, 3);
    debug.info.hidden = true;
    auto old = item({"--old"}, 50, SuggestionKind::option, 3);
    old.info.deprecated = true;
    EXPECT_TRUE(ranked({debug, old}, "--d").empty());
    EXPECT_EQ(ranked({debug, old}, "--debug"), std::vector<std::string>{"--debug"});
    EXPECT_EQ(ranked({debug, old}, "--old"), std::vector<std::string>{"--old"});
    EXPECT_TRUE(ranked({item({})}, "").empty());
}

TEST_F(RankingTest, DuplicatesByKindAndName) {
    auto first = item({"build"}, 50);
    first.info.description = "first";
    auto second = item({"build"}, 90);
    auto file = item({"build"}, 50, SuggestionKind::file, 0);
    auto rows = engine.sortedSuggestions({first, second, file}, "bu", true, 200, nullptr);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, SuggestionKind::file);
    EXPECT_EQ(rows[1].description, "first");
}

TEST_F(RankingTest, DisplayNameAndHighlights) {
    auto verbose = item({"-v", "--verbose"}, 50, SuggestionKind::option, 3, "git");
    verbose.separator = "=";
    verbose.insertPrefix = "";
    verbose.info.description = "be loud";
    verbose.info.isDangerous = true;
    auto rows = engine.sortedSuggestions({verbose}, "--verb", true, 200, nullptr);
    ASSERT_EQ(rows.size(), 1u);
    const Suggestion& s = rows[0];
    EXPECT_EQ(s.displayName, "-v, --verbose");
    EXPECT_EQ(s.matchedName, "--verbose");
    EXPECT_EQ(s.highlights, (std::vector<int>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(s.separator, "=");
    EXPECT_EQ(s.usageContext, "git");
    EXPECT_EQ(s.description, "be loud");
    EXPECT_TRUE(s.isDangerous);
    EXPECT_EQ(s.replacement, std::nullopt);

    auto shown = item({"x"});
    shown.info.displayName = "\xc3\xa9 shown";
    EXPECT_TRUE(engine.sortedSuggestions({shown}, "x", true, 200, nullptr).front().highlights.empty());
    auto accented = item({"x"});
    accented.info.displayName = "\xc3\xa9 x";
    EXPECT_EQ(engine.sortedSuggestions({accented}, "x", true, 200, nullptr).front().highlights, std::vector<int>{2});
}

TEST_F(RankingTest, LimitAfterSorting) {
    std::vector<Candidate> many;
    for (int i = 0; i < 500; ++i) {
        many.push_back(item({"name" + std::to_string(i)}, i == 499 ? 90 : 50));
    }
    auto rows = engine.sortedSuggestions(many, "name", true, 200, nullptr);
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_EQ(rows.front().displayName, "name499");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, static_cast<std::int64_t>(i));
    }
    EXPECT_TRUE(engine.sortedSuggestions(many, "name", true, 0, nullptr).empty());
}

} // namespace
} // namespace quillfen::completion
