/*
 * Pins down the text forms of syntax colours and the fixed tables behind the syntax roles. The
 * colour tests go from text to value, back to text, and on to the value placed in a highlighter
 * style. The role tests check names, style keys and the default palette. The tests share no state
 * and touch no files, so they can run in any order.
 */
#include "QuillfenColors/SyntaxColors.hpp"

#include <gtest/gtest.h>
#include <set>

using namespace quillfen::colors;

TEST(SyntaxColor, ParsesTheDocumentForms) {
    struct Case {
        const char* text;
        std::optional<SyntaxColor> expected;
    };
    // Bright names sit 8 above their plain ones, so bright-white is 7 + 8 = 15. Hex digits may be
    // in either case, but names must be lower case, and nothing is trimmed or shortened: a leading
    // space or a three-digit hex form gives no colour.
    const Case cases[] = {
        {"white", SyntaxColor::ansi(7)},
        {"black", SyntaxColor::ansi(0)},
        {"bright-white", SyntaxColor::ansi(15)},
        {"bright-black", SyntaxColor::ansi(8)},
        {"#000000", SyntaxColor::rgb(RGB{0, 0, 0})},
        {"#1A2b3C", SyntaxColor::rgb(RGB{0x1a, 0x2b, 0x3c})},
        {"White", std::nullopt},
        {"bright-", std::nullopt},
        {"bright red", std::nullopt},
        {"brightred", std::nullopt},
        {"7", std::nullopt},
        {"", std::nullopt},
        {" red", std::nullopt},
        {"#abc", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SyntaxColor::parse(c.text), c.expected) << c.text;
    }
}

TEST(SyntaxColor, TextReadsBackAndStyleValueCarriesTheSuffix) {
    for (int i = 0; i < 16; ++i) {
        auto color = SyntaxColor::ansi(i);
        EXPECT_EQ(SyntaxColor::parse(color.text()), color) << color.text();
    }
    EXPECT_EQ(SyntaxColor::ansi(9).text(), "bright-red");
    EXPECT_EQ(SyntaxColor::ansi(1).text(), "red");
    EXPECT_EQ(SyntaxColor::rgb(RGB{0x1a, 0x2b, 0x3c}).text(), "#1a2b3c");
    // The suffix is appended as it stands and brings its own comma, so an empty one leaves just
    // "fg=12".
    EXPECT_EQ(SyntaxColor::ansi(1).styleValue(",bold"), "fg=1,bold");
    EXPECT_EQ(SyntaxColor::ansi(12).styleValue(""), "fg=12");
    EXPECT_EQ(SyntaxColor::rgb(RGB{0x1a, 0x2b, 0x3c}).styleValue(",underline"), "fg=#1a2b3c,underline");
}

TEST(SyntaxRole, NamesAreExactAndNoStyleKeyIsShared) {
    std::vector<std::string> names;
    std::set<std::string_view> keys;
    size_t styleCount = 0;
    for (SyntaxRole role : syntaxrole::allCases()) {
        names.emplace_back(syntaxrole::rawValue(role));
        EXPECT_EQ(syntaxrole::fromRawValue(syntaxrole::rawValue(role)), role);
        for (const auto& style : syntaxrole::highlighterStyles(role)) {
            keys.insert(style.key);
            ++styleCount;
        }
    }
    // Comparing vectors fixes the order of allCases() as well as the spelling.
    EXPECT_EQ(names, (std::vector<std::string>{"command", "keyword", "string", "variable", "option", "comment",
                                               "error", "glob", "operator", "suggestion"}));
    // The set drops repeats, so the sizes agree only if no key occurs twice, within one role or
    // across roles.
    EXPECT_EQ(keys.size(), styleCount);
    for (const char* bad : {"Command", "glob ", "comments", ""}) {
        EXPECT_FALSE(syntaxrole::fromRawValue(bad)) << bad;
    }
}

TEST(SyntaxRole, DefaultsLeaveOptionAndOperatorToTheHighlighter) {
    const auto& defaults = defaultSyntax();
    EXPECT_EQ(defaults.size(), 8u);
    EXPECT_FALSE(defaults.contains(SyntaxRole::option));
    EXPECT_FALSE(defaults.contains(SyntaxRole::operator_));
    EXPECT_EQ(defaults.at(SyntaxRole::error), SyntaxColor::ansi(1));
    EXPECT_EQ(defaults.at(SyntaxRole::suggestion), SyntaxColor::ansi(8));
}
