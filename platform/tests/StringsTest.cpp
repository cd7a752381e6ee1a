#include "platform/Strings.hpp"

#include <gtest/gtest.h>

using namespace quillfen::platform;

namespace {

using Pieces = std::vector<std::string_view>;

TEST(Strings, TrimBlanksTakesSpacesAndTabsOnly) {
    EXPECT_EQ(trimBlanks(" \t a b \t"), "a b");
    EXPECT_EQ(trimBlanks("\na\r"), "\na\r");
    EXPECT_EQ(trimBlanks(" \t "), "");
    EXPECT_EQ(trimBlanks("\xc2\xa0x\xc2\xa0"), "\xc2\xa0x\xc2\xa0");
    EXPECT_EQ(lowerAscii("Transfer-ENCODING: Chunked \xc3\x89"), "transfer-encoding: chunked \xc3\x89");
}

TEST(Strings, LineSplittersTable) {
    struct Case {
        std::string_view text;
        Pieces split;         // splitLines
        Pieces splitDroppingCR; // splitLines, dropping "\r"
        Pieces file;          // fileLines
    };
    const Case cases[] = {
        {"", {""}, {""}, {}},
        {"\n", {"", ""}, {"", ""}, {""}},
        {"a", {"a"}, {"a"}, {"a"}},
        {"a\nb", {"a", "b"}, {"a", "b"}, {"a", "b"}},
        {"a\n", {"a", ""}, {"a", ""}, {"a"}},
        {"a\n\n", {"a", "", ""}, {"a", "", ""}, {"a", ""}},
        {"a\r\nb\r", {"a\r", "b\r"}, {"a", "b"}, {"a", "b"}},
        {"\r", {"\r"}, {""}, {""}},
        {"\r\n", {"\r", ""}, {"", ""}, {""}},
        {"a\r\r\nb", {"a\r\r", "b"}, {"a\r", "b"}, {"a\r", "b"}},
        {"a\vb\fc", {"a\vb\fc"}, {"a\vb\fc"}, {"a\vb\fc"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitLines(c.text), c.split) << c.text;
        EXPECT_EQ(splitLines(c.text, true), c.splitDroppingCR) << c.text;
        EXPECT_EQ(fileLines(c.text), c.file) << c.text;
    }
}

TEST(Strings, SplitAtLineBreaksTable) {
    struct Case {
        std::string_view text;
        Pieces pieces;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n\n", {"", ""}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\vb\fc", {"a", "b", "c"}},
        {"a\xc2\x85" "b\xe2\x80\xa8" "c\xe2\x80\xa9" "d", {"a", "b", "c", "d"}},
        // Neither U+00A0 nor U+2027 nor a cut-off sequence breaks a line.
        {"a\xc2\xa0" "b\xe2\x80\xa7" "c\xe2\x80", {"a\xc2\xa0" "b\xe2\x80\xa7" "c\xe2\x80"}},
        {"x\xc2", {"x\xc2"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitAtLineBreaks(c.text), c.pieces) << c.text;
    }
}

TEST(Strings, JoinedPutsTheSeparatorBetweenEachTwoParts) {
    struct Case {
        std::vector<std::string> parts;
        std::string_view separator;
        std::string text;
    };
    const Case cases[] = {
        {{}, ", ", ""},
        {{"a"}, ", ", "a"},
        {{"a", "b", "c"}, ", ", "a, b, c"},
        {{"", "b"}, "|", "|b"},
        {{"a", ""}, "\n", "a\n"},
        {{"x", "y"}, "", "xy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joined(c.parts, c.separator), c.text) << c.text;
    }
}

TEST(Strings, IsDigitTakesAsciiDigitsOnly) {
    for (char c : std::string_view("0123456789")) {
        EXPECT_TRUE(isDigit(c)) << c;
    }
    for (char c : std::string_view("/:aZ \xd9")) {
        EXPECT_FALSE(isDigit(c)) << c;
    }
}

} // namespace
