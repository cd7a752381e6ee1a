/*
 * Checks the small values a theme is made of: colours, the variables a template can show, the
 * glyph levels with their fallbacks, and the two ways of reading a template. The tests share no
 * state, so they can run in any order. They compare exact results, and many put a spelling that is
 * accepted beside a near miss. The template tests run the strict reader, which throws a
 * ThemeError, and the lenient one, which still returns pieces for the same kinds of mistake.
 */
#include "QuillfenPrompt/Theme.hpp"
#include "QuillfenPrompt/ThemeTemplate.hpp"
#include "QuillfenPrompt/ThemeValues.hpp"

#include <gtest/gtest.h>

namespace quillfen::prompt {
namespace {

TEST(ThemeColor, ParsesNamesNumbersAndHex) {
    // Names ignore case, and a bright name becomes 8 plus the colour's own number, so "bright-RED"
    // is 8 + 1 = 9. Numbers may have leading zeros or a plus sign, but 256 and -1 fall outside the
    // range. Hex needs the "#" and six digits, and compares equal whatever its case.
    const std::vector<std::pair<std::string, std::optional<ThemeColor>>> cases{
        {"RED", ThemeColor::named("red")},       {"Red", ThemeColor::named("red")},
        {"default", ThemeColor::named("default")}, {"bright-RED", ThemeColor::indexed(9)},
        {"bright-black", ThemeColor::indexed(8)}, {"bright-white", ThemeColor::indexed(15)},
        {"0", ThemeColor::indexed(0)},           {"007", ThemeColor::indexed(7)},
        {"+7", ThemeColor::indexed(7)},          {"#FFaa00", ThemeColor::rgb("#ffaa00")},
        {"bright-pink", std::nullopt},           {"grey", std::nullopt},
        {"256", std::nullopt},                   {"-1", std::nullopt},
        {"#fffff", std::nullopt},                {"ffaa00", std::nullopt},
        {"#ggaa00", std::nullopt},               {"", std::nullopt},
    };
    for (const auto& [text, color] : cases) {
        EXPECT_EQ(ThemeColor::parse(text), color) << text;
    }
}

TEST(ThemeColor, SgrParameters) {
    // The argument is the base, 30 for text and 40 for background. Red adds 1 and default adds 9.
    // Indexes 8 to 15 start 60 higher, so 15 on base 40 is 40 + 60 + 7 = 107. From 16 on the
    // longer "38;5;n" form is needed.
    EXPECT_EQ(ThemeColor::named("red").sgrParameters(30), "31");
    EXPECT_EQ(ThemeColor::named("default").sgrParameters(40), "49");
    EXPECT_EQ(ThemeColor::indexed(3).sgrParameters(40), "43");
    EXPECT_EQ(ThemeColor::indexed(8).sgrParameters(30), "90");
    EXPECT_EQ(ThemeColor::indexed(15).sgrParameters(40), "107");
    EXPECT_EQ(ThemeColor::indexed(16).sgrParameters(30), "38;5;16");
    EXPECT_EQ(ThemeColor::rgb("#ff8000").sgrParameters(30), "38;2;255;128;0");
    // Unlike parse, rgb() does not refuse bad digits: the pair "zz" counts as 0, while "80" still
    // gives 128.
    EXPECT_EQ(ThemeColor::rgb("#zz8000").sgrParameters(40), "48;2;0;128;0");
}

TEST(ThemeVariable, RawValuesAndKinds) {
    // A variable added to the enum changes this count, and the loop below then checks that its raw
    // name reads back to the same variable.
    EXPECT_EQ(themevariable::allCases().size(), 38u);
    for (ThemeVariable v : themevariable::allCases()) {
        EXPECT_EQ(themevariable::fromRawValue(themevariable::rawValue(v)), v);
    }
    // Raw names are case-sensitive, unlike colour names.
    EXPECT_EQ(themevariable::fromRawValue("Dir"), std::nullopt);
    EXPECT_EQ(themevariable::fromRawValue("dir_head"), ThemeVariable::dirHead);
    EXPECT_EQ(themevariable::language(ThemeVariable::goVersion), "go");
    EXPECT_EQ(themevariable::language(ThemeVariable::bunVersion), "bun");
    EXPECT_EQ(themevariable::language(ThemeVariable::gitBranch), std::nullopt);
    int status = 0, flags = 0;
    for (ThemeVariable v : themevariable::allCases()) {
        // Each bool adds 0 or 1, so the two sums count the variables for which the answer is true.
        status += themevariable::needsGitStatus(v);
        flags += themevariable::isFlag(v);
    }
    EXPECT_EQ(status, 13);
    EXPECT_EQ(flags, 5);
    // The branch alone does not call for a git status, so it is not among the 13.
    EXPECT_FALSE(themevariable::needsGitStatus(ThemeVariable::gitBranch));
    EXPECT_TRUE(themevariable::isFlag(ThemeVariable::gitDirty));
}

TEST(GlyphLevels, ChoicesLevelsAndFallbacks) {
    EXPECT_EQ(glyphchoice::level(GlyphChoice::automatic), std::nullopt);
    EXPECT_EQ(glyphchoice::fromRawValue("auto"), GlyphChoice::automatic);
    EXPECT_EQ(glyphlevel::fromRawValue("Nerd"), std::nullopt);
    const Theme::GlyphText ascii = Theme::GlyphText::plain("a");
    // The texts stand in the order nerd, unicode, ascii. A missing one falls back towards ascii
    // and never towards nerd, so this value gives "a" at the unicode level.
    const Theme::GlyphText nerdOnly{"n", std::nullopt, "a"};
    const Theme::GlyphText all{"n", "u", "a"};
    for (GlyphLevel level : glyphlevel::allCases) {
        EXPECT_EQ(ascii.text(level), "a");
    }
    EXPECT_EQ(nerdOnly.text(GlyphLevel::unicode), "a");
    EXPECT_EQ(nerdOnly.text(GlyphLevel::nerd), "n");
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ((Theme::GlyphText{std::nullopt, "u", "a"}).text(GlyphLevel::nerd), "u");
    EXPECT_EQ(all.text(GlyphLevel::unicode), "u");
}

TEST(NerdGlyphs, PrivateUseDetectionStrippingAndMaterial) {
    // These cases sit on the edges of the private use area: U+D7FF and U+F900 lie outside it,
    // while U+E000 and U+F8FF are its first and last code points. U+F0000 starts a further private
    // range.
    EXPECT_FALSE(usesNerdGlyphs("\xED\x9F\xBF"));    // U+D7FF
    EXPECT_FALSE(usesNerdGlyphs("\xEF\xA4\x80"));    // U+F900
    EXPECT_TRUE(usesNerdGlyphs("x\xEE\x80\x80"));    // U+E000
    EXPECT_TRUE(usesNerdGlyphs("\xEF\xA3\xBF"));     // U+F8FF
    EXPECT_TRUE(usesNerdGlyphs("\xF3\xB0\x80\x80")); // U+F0000
    const std::string branch = "\xEE\x82\xA0";       // U+E0A0
    // Stripping a glyph also takes a space beside it, so no leading, trailing or double space is
    // left behind.
    EXPECT_EQ(strippingNerdGlyphs(branch + " main"), "main");
    EXPECT_EQ(strippingNerdGlyphs("a " + branch + " b"), "a b");
    EXPECT_EQ(strippingNerdGlyphs("a " + branch), "a");
    EXPECT_EQ(strippingNerdGlyphs("plain text"), "plain text");
    EXPECT_EQ(NerdGlyphs::toMaterial("x" + branch + "y"), "x\xF3\xB0\x98\xAC" "y");  // U+F062C
    EXPECT_TRUE(NerdGlyphs::hasMaterial(0xE0A0));
    EXPECT_FALSE(NerdGlyphs::hasMaterial(0xE0B0));
    EXPECT_TRUE(isTimeFormat("%H:%M"));
    EXPECT_FALSE(isTimeFormat("%H'%M"));
}

using ThemeTemplate::Piece;

// Gives the error's text, or "read" when nothing was thrown, so a template accepted by mistake
// shows up as a plain mismatch.
std::string templateMessage(const std::string& text) {
    try {
        ThemeTemplate::parse(text, "P");
    } catch (const ThemeError& error) {
        return error.what();
    }
    return "read";
}

TEST(ThemeTemplate, StrictReading) {
    EXPECT_EQ(ThemeTemplate::parse("{user} on {host}", "P"),
              (std::vector<Piece>{Piece::value(ThemeVariable::user), Piece::literal(" on "),
                                  Piece::value(ThemeVariable::host)}));
    // A doubled brace stands for one literal brace, and neighbouring literal text is joined into a
    // single piece.
    EXPECT_EQ(ThemeTemplate::parse("{{dir}}", "P"), std::vector<Piece>{Piece::literal("{dir}")});
    // Braces are paired from the left: the first two make a literal "{" and the third opens the
    // value.
    EXPECT_EQ(ThemeTemplate::parse("{{{dir}", "P"),
              (std::vector<Piece>{Piece::literal("{"), Piece::value(ThemeVariable::dir)}));
    EXPECT_EQ(ThemeTemplate::parse("a}}b", "P"), std::vector<Piece>{Piece::literal("a}b")});
    EXPECT_TRUE(ThemeTemplate::parse("", "P").empty());
    const std::string single = "P: a single { or } (write {{ or }} for a brace, {name} for a value)";
    // In "}}}" the first two pair up and the last is left single. A name runs to the first "}", so
    // "{a{b}" is reported with its inner brace. The message shows at most 40 characters of a long
    // name.
    const std::vector<std::pair<std::string, std::string>> failures{
        {"a}b", single},
        {"a{", single},
        {"}}}", single},
        {"{}", "P: unknown value {}"},
        {"{ok}", "P: unknown value {ok}"},
        {"{a{b}", "P: unknown value {a{b}"},
        {"{" + std::string(60, 'n') + "}", "P: unknown value {" + std::string(40, 'n') + "}"},
    };
    for (const auto& [text, message] : failures) {
        EXPECT_EQ(templateMessage(text), message) << text;
    }
}

TEST(ThemeTemplate, LenientReading) {
    // An unknown value is dropped and the text on both sides becomes one piece.
    EXPECT_EQ(ThemeTemplate::pieces("a{nope}b"), std::vector<Piece>{Piece::literal("ab")});
    // The strict reader reports this same name as unknown.
    EXPECT_EQ(ThemeTemplate::pieces("{ok}"), std::vector<Piece>{Piece::value(ThemeVariable::ok)});
    // A brace without a partner stays as ordinary text.
    EXPECT_EQ(ThemeTemplate::pieces("x{"), std::vector<Piece>{Piece::literal("x{")});
    EXPECT_EQ(ThemeTemplate::pieces("a}b"), std::vector<Piece>{Piece::literal("a}b")});
    EXPECT_EQ(ThemeTemplate::pieces("{{a{dir}"),
              (std::vector<Piece>{Piece::literal("{a"), Piece::value(ThemeVariable::dir)}));
}

} // namespace
} // namespace quillfen::prompt
