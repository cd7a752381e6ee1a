/*
 * Checks how a typed query is matched against a candidate name: the tier, the score and the
 * matched positions. One table pins down full results, and a second holds the ranking call to the
 * same tier and score. Later tests cover word starts, letter case, the length penalty and
 * characters built from several code points. The calls share no state, so the tests can run in any
 * order.
 */
#include "QuillfenCompletion/Matcher.hpp"

#include <gtest/gtest.h>

using namespace quillfen::completion;
using Tier = Match::Tier;

TEST(Matcher, WorkedExamples) {
    struct Case {
        std::string candidate;
        std::string query;
        std::optional<Match> expected;
    };
    // The fuzzy scores fit one sum: 8 for a character that starts a word, 5 for one right after
    // the previous match, 1 for one elsewhere, less 1 per character skipped between matches, up to
    // 5, and less 2 for a long candidate. So commit with cmt gives 8 + (1 - 1) + (1 - 2) = 7, and
    // git-cherry-pick with cp gives 8 + 8 - 5 = 11, although six characters are skipped.
    std::vector<Case> cases = {
        {"checkout", "ch", Match{Tier::prefix, 0, {0, 1}}},
        {"Checkout", "ch", Match{Tier::caseInsensitivePrefix, 0, {0, 1}}},
        {"Checkout", "Ch", Match{Tier::prefix, 0, {0, 1}}},
        {"docker", "Doc", std::nullopt},
        {"git-commit", "co", Match{Tier::fuzzy, 13, {4, 5}}},
        {"checkout", "co", Match{Tier::fuzzy, 5, {0, 5}}},
        {"commit", "cmt", Match{Tier::fuzzy, 7, {0, 2, 5}}},
        {"--no-verify", "nv", Match{Tier::fuzzy, 14, {2, 5}}},
        {"--no-verify", "ver", Match{Tier::fuzzy, 18, {5, 6, 7}}},
        {"fooBar", "fb", Match{Tier::fuzzy, 14, {0, 3}}},
        {"foobar", "fb", Match{Tier::fuzzy, 7, {0, 3}}},
        {"git-cherry-pick", "cp", Match{Tier::fuzzy, 11, {4, 11}}},
        {"xAbc-abc", "abc", Match{Tier::fuzzy, 18, {1, 2, 3}}},
        {std::string(30, 'a') + "-bc", "bc", Match{Tier::fuzzy, 11, {31, 32}}},
        {"ab", "abc", std::nullopt},
        {"anything", "", Match{Tier::prefix, 0, {}}},
        {"", "", Match{Tier::prefix, 0, {}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Matcher::match(c.candidate, c.query, Fuzzy::allowed), c.expected) << c.candidate << " / " << c.query;
    }
}

TEST(Matcher, RankingLeavesOutOnlyAPrefixsPositions) {
    const std::pair<std::string, std::string> cases[] = {
        {"checkout", "ch"}, {"Checkout", "ch"}, {"git-commit", "co"}, {"commit", "cmt"},
        {"ab", "abc"},      {"anything", ""},   {"\xC3\x89t\xC3\xA9", "\xC3\xA9t"}, {"cafe\xCC\x81-bar", "b"},
    };
    for (const auto& [candidate, query] : cases) {
        const auto full = Matcher::match(candidate, query, Fuzzy::allowed);
        const auto ranked = Matcher::rank(candidate, query, Fuzzy::allowed);
        // Both calls must agree on whether there is a match before either result is dereferenced;
        // the skip below then covers both.
        ASSERT_EQ(ranked.has_value(), full.has_value()) << candidate << " / " << query;
        if (!full) {
            continue;
        }
        EXPECT_EQ(ranked->tier, full->tier) << candidate;
        EXPECT_EQ(ranked->score, full->score) << candidate;
        EXPECT_EQ(ranked->positions, full->tier == Tier::fuzzy ? full->positions : std::vector<int>{}) << candidate;
    }
}

// In the last case positions 0 and 1 score 8 + 5 = 13, while 0 and 3 would score 8 + 8 - 2 = 14;
// the adjacent b is taken even so.
TEST(Matcher, EdgeCases) {
    EXPECT_EQ(Matcher::match("abc", "bc", Fuzzy::allowed), std::nullopt); // never starts mid-word
    EXPECT_EQ(Matcher::match("a-bc", "bc", Fuzzy::allowed), (Match{Tier::fuzzy, 13, {2, 3}}));
    EXPECT_EQ(Matcher::match("git-commit", "co", Fuzzy::off), std::nullopt);
    // Upper-case query: no case-insensitive tier, case-sensitive fuzzy.
    EXPECT_EQ(Matcher::match("checkOut", "CO", Fuzzy::allowed), std::nullopt);
    EXPECT_EQ(Matcher::match("x-checkOut", "cO", Fuzzy::allowed), (Match{Tier::fuzzy, 12, {2, 7}}));
    EXPECT_EQ(Matcher::match("x-checkout", "cO", Fuzzy::allowed), std::nullopt);
    // Length penalty from 21 extra characters on.
    EXPECT_EQ(Matcher::match("-b" + std::string(19, 'x'), "b", Fuzzy::allowed), (Match{Tier::fuzzy, 8, {1}}));
    EXPECT_EQ(Matcher::match("-b" + std::string(20, 'x'), "b", Fuzzy::allowed), (Match{Tier::fuzzy, 6, {1}}));
    // The greedy pass prefers a consecutive character over a later word start.
    EXPECT_EQ(Matcher::fuzzyMatch(graphemes("ab-b"), graphemes("ab"), true), (Match{Tier::fuzzy, 13, {0, 1}}));
}

TEST(Matcher, GraphemeClusters) {
    // "é" written as e + combining accent is one character.
    std::string decomposed = "cafe\xCC\x81-bar";
    auto m = Matcher::match(decomposed, "b", Fuzzy::allowed);
    ASSERT_TRUE(m.has_value());
    // Positions count whole characters, not bytes: the b is at byte 7 but is character 5.
    EXPECT_EQ(m->positions, std::vector<int>{5});
    EXPECT_EQ(graphemes(decomposed).size(), 8u);
    auto ci = Matcher::match("\xC3\x89t\xC3\xA9", "\xC3\xA9t", Fuzzy::allowed); // Été / ét
    ASSERT_TRUE(ci.has_value());
    EXPECT_EQ(ci->tier, Tier::caseInsensitivePrefix);
    EXPECT_EQ(ci->positions, (std::vector<int>{0, 1}));
    auto emoji = Matcher::match("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD-ok", "ok", Fuzzy::allowed); // thumbs up + skin tone
    ASSERT_TRUE(emoji.has_value());
    EXPECT_EQ(emoji->positions, (std::vector<int>{2, 3}));
}
