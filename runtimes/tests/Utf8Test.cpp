/*
 * Checks the UTF-8 helpers on raw byte strings: validity, lossy repair, trimming and splitting at
 * Unicode white space, and cutting text without splitting a character. Inputs are written as hex
 * escapes so that broken sequences can be spelled exactly.
 */
#include <gtest/gtest.h>

#include "runtimes/src/Utf8.hpp"

using namespace quillfen::runtimes;

namespace {

TEST(Utf8, Validity) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xC3", false},             // cut short
        {"\xE2\x9C", false},
        {"\x80", false},
        {"\xEF\xBF\xBF", true},
        {"\xF4\x8F\xBF\xBF", true},
    };
    // The last two rows are the upper edges that must pass: U+FFFF, a noncharacter but still well
    // formed, and U+10FFFF, the highest code point.
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::isValid(c.bytes), c.valid) << c.bytes;
    }
    // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
    // The cut-short E2 9C becomes a single U+FFFD, not one per byte.
    EXPECT_EQ(utf8::lossy("a\xFF" "b\xE2\x9C"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(utf8::lossy("\xE2\x9C\x93"), "\xE2\x9C\x93");
    std::string mixed = "a\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80\xE2\x9C" "b\xFF";
    std::vector<size_t> lengths;
    for (size_t i = 0; i < mixed.size(); ++i) {
        lengths.push_back(utf8::sequenceLength(mixed, i));
    }
    // Continuation bytes and a cut-short or impossible lead byte start nothing.
    EXPECT_EQ(lengths, (std::vector<size_t>{1, 2, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0, 1, 0}));
}

TEST(Utf8, WhitespaceRules) {
    EXPECT_EQ(utf8::trim("\xE3\x80\x80 \t node 22\xC2\xA0\xE2\x80\xA8\n"), "node 22");
    EXPECT_EQ(utf8::trim(" \t "), "");
    EXPECT_EQ(utf8::trim("x\xFF"), "x\xFF");
    // A run of spaces separates only once, so the two before y add no empty word.
    auto words = utf8::words("node\xC2\xA0" "22\xE2\x80\x83#x  y");
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[3], "y");
    EXPECT_EQ(words[0], "node");
    EXPECT_EQ(words[1], "22");
    EXPECT_EQ(words[2], "#x");
    EXPECT_TRUE(utf8::hasSpace("a\xC2\x85" "b"));
    EXPECT_FALSE(utf8::hasSpace("a\xE2\x80\x8B" "b")); // zero width space is not White_Space
    EXPECT_TRUE(utf8::isSpace(0x1680));
    EXPECT_FALSE(utf8::isSpace(0x180E));
}

// Only an unfinished last character is removed; a complete one stays, whatever its length.
TEST(Utf8, DropIncompleteTail) {
    EXPECT_EQ(utf8::dropIncompleteTail("ab\xE2\x9C"), "ab");
    EXPECT_EQ(utf8::dropIncompleteTail("ab\xE2\x9C\x93"), "ab\xE2\x9C\x93");
    EXPECT_EQ(utf8::dropIncompleteTail("ab\xF0"), "ab");
    EXPECT_EQ(utf8::dropIncompleteTail("abc"), "abc");
}

// The limit counts characters, not bytes, so three two-byte letters fit into 3. The ellipsis comes
// on top of the limit: "abcd" cut to 3 keeps three letters and adds it.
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
        {std::string(5000, 'x'), utf8::kShownChars, std::string(100, 'x') + "\u2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::clip(c.text, c.most), c.shown) << c.text.substr(0, 20);
    }
}

} // namespace
