#include "platform/Utf8.hpp"

#include <gtest/gtest.h>

using namespace quillfen::platform;

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

TEST(Utf8, ValidityAndRepair) {
    const std::string r(kReplacement);
    struct Case {
        std::string bytes;
        std::string repaired; // empty: the bytes are valid and stay as they are
    } cases[] = {
        {"", ""},
        {"plain", ""},
        {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80", ""},
        {"\xEF\xBF\xBF", ""},
        {"\xF4\x8F\xBF\xBF", ""},
        {"\xC0\xAF", r + r},             // overlong: two ill-formed bytes
        {"\xE0\x80\xAF", r + r + r},     // overlong
        {"\xED\xA0\x80", r + r + r},     // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r}, // above U+10FFFF
        {"\xF5\x80\x80\x80", r + r + r + r},
        {"\xC3", r},                     // cut short
        {"\xE2\x9C", r},                 // a cut-short sequence is one maximal subpart
        {"a\xE2\x82z", "a" + r + "z"},
        {"\x80", r},
        {"\xFF\xFE", r + r},
        {"a\xFF" "b\xE2\x9C", "a" + r + "b" + r},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.repaired.empty()) << c.bytes;
        EXPECT_EQ(repairUtf8(c.bytes), c.repaired.empty() ? c.bytes : c.repaired) << c.bytes;
        EXPECT_TRUE(isValidUtf8(repairUtf8(c.bytes))) << c.bytes;
    }
}

TEST(Utf8, CodePointsAndSequenceLengths) {
    const std::string mixed = "a\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80\xE2\x9C" "b\xFF";
    std::vector<size_t> lengths;
    for (size_t i = 0; i < mixed.size(); ++i) {
        lengths.push_back(utf8SequenceLength(mixed, i));
    }
    // Continuation bytes and a cut-short or impossible lead byte start nothing.
    EXPECT_EQ(lengths, (std::vector<size_t>{1, 2, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0, 1, 0}));

    std::u32string decoded;
    std::string encoded;
    for (size_t i = 0; i < mixed.size();) {
        const auto c = nextCodePoint(mixed, i);
        decoded.push_back(c.value_or(U'\uFFFD'));
        appendUtf8(encoded, c.value_or(U'\uFFFD'));
    }
    EXPECT_EQ(decoded, U"a\u00E9\u2713\U0001F600\uFFFDb\uFFFD");
    EXPECT_EQ(encoded, repairUtf8(mixed));
}

TEST(Utf8, WhiteSpaceRules) {
    EXPECT_EQ(trimmedWhiteSpace("\xE3\x80\x80 \t node 22\xC2\xA0\xE2\x80\xA8\n"), "node 22");
    EXPECT_EQ(trimmedWhiteSpace(" \t "), "");
    EXPECT_EQ(trimmedWhiteSpace("x\xFF"), "x\xFF");
    EXPECT_EQ(trimmedWhiteSpace("\xFF x"), "\xFF x");
    // A continuation byte after a complete space is no space.
    EXPECT_EQ(trimmedWhiteSpace("x\xE2\x80\x83\x80"), "x\xE2\x80\x83\x80");
    EXPECT_EQ(whiteSpaceWords("node\xC2\xA0" "22\xE2\x80\x83#x  y"), (std::vector<std::string_view>{"node", "22", "#x", "y"}));
    EXPECT_EQ(whiteSpaceWords(" \xFF\t"), (std::vector<std::string_view>{"\xFF"}));
    EXPECT_TRUE(whiteSpaceWords("\n\n").empty());
    EXPECT_TRUE(containsWhiteSpace("a\xC2\x85" "b"));
    EXPECT_FALSE(containsWhiteSpace("a\xE2\x80\x8B" "b")); // zero width space is not White_Space
    EXPECT_TRUE(isWhiteSpace(0x1680));
    EXPECT_FALSE(isWhiteSpace(0x180E));
}

TEST(Utf8, WithoutIncompleteTail) {
    EXPECT_EQ(withoutIncompleteTail("ab\xE2\x9C"), "ab");
    EXPECT_EQ(withoutIncompleteTail("ab\xE2\x9C\x93"), "ab\xE2\x9C\x93");
    EXPECT_EQ(withoutIncompleteTail("ab\xF0"), "ab");
    EXPECT_EQ(withoutIncompleteTail("abc"), "abc");
}

TEST(Utf8, ClipCutsLongTextAtACharacter) {
    const std::string e = "\xC3\xA9";
    struct Case {
        std::string text;
        size_t most;
        std::string shown;
    } cases[] = {
        {"", 3, ""},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc\u2026"},
        {e + e + e, 3, e + e + e},
        {e + e + e + e, 3, e + e + e + "\u2026"},
        {"a" + e + "\xE2\x9C\x93" + "b", 3, "a" + e + "\xE2\x9C\x93\u2026"},
        {"abc", 0, "\u2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clippedUtf8(c.text, c.most), c.shown) << c.text;
    }
}

TEST(Utf8, WithoutControlCharactersDropsC0DelAndC1Only) {
    EXPECT_EQ(withoutControlCharacters("a\x7f" "b\xc2\x85" "c\xc2\xa0\t\x1b[31m"), "abc\xc2\xa0[31m");
    EXPECT_EQ(withoutControlCharacters("\xc2"), "\xc2");
}

TEST(Utf8, ControlCharacters) {
    EXPECT_FALSE(containsControl("plain caf\xC3\xA9"));
    EXPECT_TRUE(containsControl("bell\a"));
    EXPECT_TRUE(containsControl("c1 \xC2\x9B"));
    EXPECT_TRUE(containsControl("del\x7F"));
    EXPECT_EQ(escapeControl("a\nb\tc\x1b[0m\x01\xC2\x9B" "d"), "a\\nb\\tc\\e[0m\\x01\\u{009B}d");
    EXPECT_EQ(escapeControl("back\\slash"), "back\\slash");
}

TEST(Utf8, EscapingControlCharacters) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases{
        {"", ""},
        {"plain é → text", "plain é → text"},
        {"a\nb\tc\x1b[0m", "a\\u{A}b\\u{9}c\\u{1B}[0m"},
        {std::string("nul\0!", 5), "nul\\u{0}!"},
        {"del\x7f", "del\\u{7F}"},
        {"c1\xc2\x85\xc2\x9f\xc2\xa0", "c1\\u{85}\\u{9F}\xc2\xa0"},
        {"\xc2\xa0 caf\xc3\xa9 \xe2\x9c\x93", "\xc2\xa0 caf\xc3\xa9 \xe2\x9c\x93"},
        {"back\\slash", "back\\slash"},
        // Ill-formed bytes are copied as they are.
        {"\xff\xe2\x9c\x01\xc2", "\xff\xe2\x9c\\u{1}\xc2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapingControlCharacters(c.in), c.out) << c.in;
    }
}

} // namespace
