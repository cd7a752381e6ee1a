/*
 * Checks counting, cutting and measuring of text by grapheme cluster, on ASCII input as well as on
 * input that goes through ICU.
 */
#include "platform/Desktop/Text.hpp"

#include <gtest/gtest.h>

using namespace quillfen::platform;

TEST(Text, GraphemesTable) {
    struct Case {
        std::string text;
        size_t count;
        size_t width;
    };
    // LF CR is two clusters while CR LF is one, so "a\r\nb\n\r" gives a, CR LF, b, LF, CR: five,
    // of which only the letters take columns.
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {"e\xCC\x81", 1, 1},                         // e + combining acute
        {"\xE6\x97\xA5\xE6\x9C\xAC", 2, 4},          // two wide CJK characters
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1, 2},  // thumbs up with skin tone
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1, 2},  // a flag: two regional indicators
        {"\r\n", 1, 0},
        {"a\r\nb\n\r", 5, 2},  // ASCII: one cluster for CR LF only
        {"\r\r\n\t", 3, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
        EXPECT_EQ(displayWidth(c.text), c.width) << c.text;
    }
}

TEST(Text, GraphemePrefixNeverSplitsACluster) {
    EXPECT_EQ(graphemePrefix("e\xCC\x81tude", 1), "e\xCC\x81");
    EXPECT_EQ(graphemePrefix("abc", 2), "ab");
    // Asking for more clusters than there are gives the whole text.
    EXPECT_EQ(graphemePrefix("abc", 10), "abc");
    EXPECT_EQ(graphemePrefix("abc", 0), "");
}

TEST(Text, GraphemesCutBetweenClustersOnly) {
    EXPECT_EQ(graphemes("e\xCC\x81t{"), (std::vector<std::string>{"e\xCC\x81", "t", "{"}));
    EXPECT_EQ(graphemes("\r\nx"), (std::vector<std::string>{"\r\n", "x"}));
    EXPECT_TRUE(graphemes("").empty());
}

TEST(Text, ForEachGraphemeGivesTheCodePointsOfEachCluster) {
    std::vector<std::u32string> clusters;
    // The literal is split after \x81 because a hex escape would otherwise take the following "a"
    // as another digit.
    forEachGrapheme("e\xCC\x81" "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", [&](std::u32string_view c) { clusters.emplace_back(c); });
    EXPECT_EQ(clusters, (std::vector<std::u32string>{U"e\u0301", U"a", U"\U0001F44D\U0001F3FD"}));
    // Empty text must not produce even one empty cluster.
    forEachGrapheme("", [&](std::u32string_view) { ADD_FAILURE(); });
}
