#include "platform/Text.hpp"

#include <gtest/gtest.h>

using namespace quillfen::platform;

TEST(Text, GraphemesTable) {
    struct Case {
        std::string text;
        size_t count;
        size_t width;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {"e\xCC\x81", 1, 1},                         // e + combining acute
        {"\xE6\x97\xA5\xE6\x9C\xAC", 2, 4},          // two wide CJK characters
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1, 2},  // thumbs up with skin tone
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1, 2},  // a flag: two regional indicators
        {"\r\n", 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
        EXPECT_EQ(displayWidth(c.text), c.width) << c.text;
    }
}

TEST(Text, GraphemePrefixNeverSplitsACluster) {
    EXPECT_EQ(graphemePrefix("e\xCC\x81tude", 1), "e\xCC\x81");
    EXPECT_EQ(graphemePrefix("abc", 2), "ab");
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
    forEachGrapheme("e\xCC\x81" "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", [&](std::u32string_view c) { clusters.emplace_back(c); });
    EXPECT_EQ(clusters, (std::vector<std::u32string>{U"e\u0301", U"a", U"\U0001F44D\U0001F3FD"}));
    forEachGrapheme("", [&](std::u32string_view) { ADD_FAILURE(); });
}

TEST(Text, WithoutControlCharactersDropsC0DelAndC1Only) {
    EXPECT_EQ(withoutControlCharacters("a\x7f" "b\xc2\x85" "c\xc2\xa0\t\x1b[31m"), "abc\xc2\xa0[31m");
    EXPECT_EQ(withoutControlCharacters("\xc2"), "\xc2");
}

TEST(Text, RepairsIllFormedUtf8ByMaximalSubparts) {
    EXPECT_TRUE(isValidUtf8("caf\xC3\xA9"));
    EXPECT_FALSE(isValidUtf8("\xFF"));
    EXPECT_EQ(repairUtf8("\xFF\xFE"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // A truncated three-byte sequence is one maximal subpart: one replacement.
    EXPECT_EQ(repairUtf8("a\xE2\x82z"), "a\xEF\xBF\xBDz");
    // An overlong encoding is two ill-formed bytes.
    EXPECT_EQ(repairUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(repairUtf8("ok"), "ok");
}

TEST(Text, ControlCharacters) {
    EXPECT_FALSE(containsControl("plain caf\xC3\xA9"));
    EXPECT_TRUE(containsControl("bell\a"));
    EXPECT_TRUE(containsControl("c1 \xC2\x9B"));
    EXPECT_TRUE(containsControl("del\x7F"));
    EXPECT_EQ(escapeControl("a\nb\tc\x1b[0m\x01\xC2\x9B" "d"), "a\\nb\\tc\\e[0m\\x01\\u{009B}d");
    EXPECT_EQ(escapeControl("back\\slash"), "back\\slash");
}
