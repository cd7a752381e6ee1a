/*
 * Checks the conversions between setting values and their text: booleans, numbers, plain text,
 * colors, choices and lists of parts. A parser refuses a text by throwing a ValueError whose
 * expected() says what would have been accepted, and expectedOf turns that into a string, so one
 * comparison covers both the refusal and its wording. Where a value has a written form as well,
 * the tests also check that formatting gives one fixed spelling whatever the user typed.
 */
#include "QuillfenSettings/Values.hpp"

#include <gtest/gtest.h>

using namespace quillfen::settings;
using quillfen::color::RGB;
using quillfen::color::RGBA;
using quillfen::color::ThemeColor;

namespace {

// Only ValueError is caught, so any other exception fails the test. A parser that accepts the text
// gives "<accepted>", which matches none of the messages compared here.
std::string expectedOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ValueError& e) {
        return e.expected();
    }
    return "<accepted>";
}

} // namespace

TEST(ParseBool, SpellingsInAnyCase) {
    for (const char* on : {"ON", "Yes", "TRUE", "1", "on", "true", "yes"}) {
        EXPECT_TRUE(parseBool(on)) << on;
    }
    for (const char* off : {"Off", "0", "FALSE", "no", "off"}) {
        EXPECT_FALSE(parseBool(off)) << off;
    }
    // Case is ignored but blanks are not trimmed, so " on" is refused although the number parsers
    // below accept blanks around their text.
    for (const char* bad : {" on", "on ", "y", "enabled", "", "2"}) {
        EXPECT_EQ(expectedOf([&] { parseBool(bad); }), "on or off") << bad;
    }
    EXPECT_EQ(formatBool(true), "on");
    EXPECT_EQ(formatBool(false), "off");
}

TEST(ParseInteger, TrimsBlanksAndChecksRange) {
    struct Case {
        const char* text;
        std::int64_t value;
    };
    // Spaces and tabs around the number, a plus sign and leading zeros are accepted, and both ends
    // of the range belong to it.
    for (auto c : {Case{" 7\t", 7}, Case{"+7", 7}, Case{"07", 7}, Case{"3", 3}, Case{"20", 20}}) {
        EXPECT_EQ(parseInteger(c.text, 3, 20), c.value) << c.text;
    }
    // A newline is not a blank here, so "\n7" is refused. The long run of nines does not fit an
    // integer and gets the same range message as 2 or 21.
    for (const char* bad : {"2", "21", "7.0", "seven", "", "+", "-", "\n7", "7\n", "99999999999999999999999", "- 7"}) {
        EXPECT_EQ(expectedOf([&] { parseInteger(bad, 3, 20); }), "3\u201320") << bad;
    }
    EXPECT_EQ(parseInteger("-5", -10, 0), -5);
    EXPECT_EQ(parseInteger("86400", 0, 86400), 86400);
    EXPECT_EQ(expectedOf([] { parseInteger("86401", 0, 86400); }), "0\u201386400");
}

TEST(ParseNumber, ReadsCNotationWholeText) {
    EXPECT_DOUBLE_EQ(parseNumber("0.5", 0.3, 1), 0.5);
    EXPECT_DOUBLE_EQ(parseNumber(".5", 0.3, 1), 0.5);
    EXPECT_DOUBLE_EQ(parseNumber(" 1 ", 0.3, 1), 1);
    // nan compares false with both bounds, so a check for "too small or too large" alone would let
    // it through. A comma is no decimal point, whatever the locale.
    for (const char* bad : {"0.2", "nan", "inf", "0,5", "", "\n0.5", "0.5\n", "0.5x", "1.01"}) {
        EXPECT_EQ(expectedOf([&] { parseNumber(bad, 0.3, 1); }), "0.3\u20131") << bad;
    }
    // The bounds in the message are written without a needless fraction, 320 and not 320.0.
    EXPECT_EQ(expectedOf([] { parseNumber("319", 320, 1000); }), "320\u20131000");
    EXPECT_EQ(expectedOf([] { parseNumber("9", 10, 24); }), "10\u201324");
    EXPECT_DOUBLE_EQ(parseNumber("1e1", 0, 16), 10);
}

TEST(FormatNumber, WholeNumbersWithoutFraction) {
    EXPECT_EQ(formatNumber(24.0), "24");
    EXPECT_EQ(formatNumber(0.3), "0.3");
    EXPECT_EQ(formatNumber(-3.0), "-3");
    // Whole numbers below 1e15 are written out in full; from 1e15 on the exponent form takes over.
    EXPECT_EQ(formatNumber(999999999999999.0), "999999999999999");
    EXPECT_EQ(formatNumber(1e15), "1e+15");
    EXPECT_EQ(formatNumber(12.5), "12.5");
}

TEST(CheckText, ControlLengthAndEmpty) {
    EXPECT_EQ(checkText("", 40, EmptyText::allowed), "");
    EXPECT_EQ(checkText(std::string(40, 'a'), 40, EmptyText::allowed), std::string(40, 'a'));
    // The wording depends on whether empty text is allowed: "at most 40" when it is, "1 to 40"
    // when it is not.
    EXPECT_EQ(expectedOf([] { checkText(std::string(41, 'a'), 40, EmptyText::allowed); }), "at most 40 characters");
    EXPECT_EQ(expectedOf([] { checkText(std::string(41, 'a'), 40, EmptyText::refused); }), "1 to 40 characters");
    EXPECT_EQ(expectedOf([] { checkText("a\tb", 40, EmptyText::allowed); }), "text without control characters");
    // This text is both too long, at 51 characters, and holds a tab; the control character is
    // reported, so that check takes precedence over the length.
    EXPECT_EQ(expectedOf([] { checkText(std::string(50, 'a') + "\t", 40, EmptyText::allowed); }),
              "text without control characters");
    EXPECT_EQ(expectedOf([] { checkText("", 40, EmptyText::refused); }), "1 to 40 characters");
    // An emoji with a skin tone is one character.
    std::string emoji;
    // Each round adds two code points, the thumb and its skin tone, so the text has 80 code points
    // and still passes a limit of 40. One more letter makes 41 and is refused.
    for (int i = 0; i < 40; ++i) {
        emoji += "\U0001F44D\U0001F3FD";
    }
    EXPECT_EQ(checkText(emoji, 40, EmptyText::allowed), emoji);
    EXPECT_EQ(expectedOf([&] { checkText(emoji + "x", 40, EmptyText::allowed); }), "at most 40 characters");
    EXPECT_EQ(checkShortText("main"), "main");
}

TEST(ParseHexColor, SixOrEightDigits) {
    RGBA c = parseHexColor("#1A2B3C");
    // Each pair of digits is divided by 255, so 1a, which is 26, gives 26/255. Six digits leave
    // alpha at 1, while a fourth pair of 80 gives 128/255, slightly more than a half.
    EXPECT_DOUBLE_EQ(c.red, 0x1a / 255.0);
    EXPECT_DOUBLE_EQ(c.green, 0x2b / 255.0);
    EXPECT_DOUBLE_EQ(c.blue, 0x3c / 255.0);
    EXPECT_DOUBLE_EQ(c.alpha, 1);
    EXPECT_DOUBLE_EQ(parseHexColor("#1a2b3c80").alpha, 128 / 255.0);
    for (const char* bad : {"1a2b3c", "#1a2b3", "#1a2b3c8", "#1a2b3g", "", "#", " #1a2b3c"}) {
        EXPECT_EQ(expectedOf([&] { parseHexColor(bad); }), "a color like #1a2b3c or #1a2b3c80") << bad;
    }
}

TEST(HexColor, LowerCaseClampedAlphaOnlyWhenNotFull) {
    // 0.5 times 255 is 127.5 and rounds up to 128, written as 80. An alpha of 1 is left out, any
    // other is added as a fourth pair.
    EXPECT_EQ(hexColor(1, 0, 0.5, 1), "#ff0080");
    EXPECT_EQ(hexColor(1, 0, 0.5, 0.5), "#ff008080");
    // Components are clamped to 0 to 1 first: 1.7 becomes ff and -0.2 becomes 00.
    EXPECT_EQ(hexColor(1.7, -0.2, 0, 1), "#ff0000");
    RGBA c = parseHexColor("#1a2b3c80");
    // Parsing and formatting undo each other: 128/255 rounds back to 128, so the eight digits
    // return unchanged.
    EXPECT_EQ(hexColor(c.red, c.green, c.blue, c.alpha), "#1a2b3c80");
}

TEST(ChoiceParsers, FirstCaseWhoseFormMatches) {
    // The result is the position in the list, counted from 0, and case is ignored. A refusal names
    // the choices in the order they were given.
    EXPECT_EQ(parseChoiceIndex("Light", {"system", "light", "dark"}), 1u);
    EXPECT_EQ(parseChoiceIndex("LIGHT", {"system", "light", "dark"}), 1u);
    EXPECT_EQ(parseChoiceIndex("Nerd", {"auto", "ascii", "unicode", "nerd"}), 3u);
    EXPECT_EQ(expectedOf([] { parseChoiceIndex("lite", {"system", "light", "dark"}); }), "system, light, dark");
    EXPECT_EQ(expectedOf([] { parseChoiceIndex("", {"runs", "picks", "off"}); }), "runs, picks, off");
    EXPECT_EQ(expectedOf([] { parseChoiceIndex(" flat", {"flat", "arrow", "round", "slant"}); }),
              "flat, arrow, round, slant");
    // A choice is matched by its kebab-cased form, so descriptionAlignment is typed as
    // description-alignment, in any case.
    EXPECT_EQ(parseChoiceIndex("Description-Alignment", {"column", "descriptionAlignment"}), 1u);
    enum class Edge { flat, arrow };
    EXPECT_EQ(parseChoice<Edge>("ARROW", {{"flat", Edge::flat}, {"arrow", Edge::arrow}}), Edge::arrow);
}

TEST(KebabCased, CapitalsBecomeDashes) {
    // Each capital turns into a dash and its small letter, except at the very start, where no dash
    // is added; digits bring no dash.
    EXPECT_EQ(kebabCased("gitStatus"), "git-status");
    EXPECT_EQ(kebabCased("gitBranch"), "git-branch");
    EXPECT_EQ(kebabCased("venv"), "venv");
    EXPECT_EQ(kebabCased("h24"), "h24");
    EXPECT_EQ(kebabCased("descriptionAlignment"), "description-alignment");
    EXPECT_EQ(kebabCased("Leading"), "leading");
}

TEST(AnsiColor, TextAndValues) {
    // Indexes 8 to 15 are the bright colors and are written by name: 12 is 8 + 4, and 4 is blue.
    // Index 3 stays a number, because the plain names belong to the Named kind and the text would
    // otherwise read back as a different value.
    EXPECT_EQ(ansiColorText(ThemeColor{ThemeColor::Indexed{12}}), "bright-blue");
    EXPECT_EQ(ansiColorText(ThemeColor{ThemeColor::Indexed{3}}), "3");
    EXPECT_EQ(ansiColorText(ThemeColor{ThemeColor::Indexed{200}}), "200");
    EXPECT_EQ(ansiColorText(ThemeColor{ThemeColor::Named{"red"}}), "red");
    EXPECT_EQ(ansiColorText(ThemeColor{ThemeColor::Rgb{"#ff8000"}}), "#ff8000");
    EXPECT_EQ(ansiColorText(std::nullopt), "none");

    auto values = ansiColorValues(std::string("No color"));
    // The list holds default, the 16 terminal colors and none, which is present only when a label
    // for it is given. Default takes position 0, so black is at 1 and red at 2.
    ASSERT_EQ(values.size(), 18u);
    EXPECT_EQ(values[0], (SettingValueInfo{"default", "The terminal's text color"}));
    EXPECT_EQ(values[2], (SettingValueInfo{"red", "The terminal's red"}));
    EXPECT_EQ(values[16], (SettingValueInfo{"bright-white", "The terminal's bright white"}));
    EXPECT_EQ(values[17], (SettingValueInfo{"none", "No color"}));
    EXPECT_EQ(ansiColorValues(std::nullopt).size(), 17u);
    ASSERT_EQ(terminalColorNames().size(), 16u);
    // This list has no default in front, so a position is the color's index and bright-black is at
    // 8.
    EXPECT_EQ(terminalColorNames()[8], "bright-black");
}

TEST(ValueKinds, ColorOrSystem) {
    // No value stands for "follow the system", and it is written back as "system".
    EXPECT_EQ(parseColorOrSystem("SYSTEM"), std::nullopt);
    EXPECT_EQ(formatColorOrSystem(std::nullopt), "system");
    EXPECT_EQ(formatColorOrSystem(parseColorOrSystem("#FF0080")), "#ff0080");
    EXPECT_EQ(expectedOf([] { parseColorOrSystem("none"); }), "a color like #1a2b3c or #1a2b3c80");
}

TEST(ValueKinds, PromptColorOrNone) {
    EXPECT_EQ(parsePromptColorOrNone("NONE"), std::nullopt);
    // A bright name is stored by index, 8 + 1 for red, while a plain name stays a name. This
    // mirrors how ansiColorText writes the two.
    EXPECT_EQ(parsePromptColorOrNone("Bright-Red"), (ThemeColor{ThemeColor::Indexed{9}}));
    EXPECT_EQ(parsePromptColorOrNone("RED"), (ThemeColor{ThemeColor::Named{"red"}}));
    EXPECT_EQ(parsePromptColorOrNone("+7"), (ThemeColor{ThemeColor::Indexed{7}}));
    EXPECT_EQ(parsePromptColorOrNone("#FF8000"), (ThemeColor{ThemeColor::Rgb{"#ff8000"}}));
    // 256 and -1 lie just outside the indexes 0 to 255, and three- or four-digit hex forms are not
    // expanded.
    for (const char* bad : {"256", "-1", "grey", "bright-pink", "#ff80"}) {
        EXPECT_EQ(expectedOf([&] { parsePromptColorOrNone(bad); }),
                  "a color: default|black\u2026white|bright-<name>|0\u2013255|#rrggbb|none")
            << bad;
    }
}

TEST(ValueKinds, RgbAndRgbOrNone) {
    EXPECT_EQ(parseRGBColor("#1A2b3C").hex(), "#1a2b3c");
    // Unlike parseHexColor, these take exactly six digits: a fourth pair for alpha is refused, as
    // is a leading space.
    for (const char* bad : {"#abc", "1a2b3c", "#1a2b3c80", " #1a2b3c"}) {
        EXPECT_EQ(expectedOf([&] { parseRGBColor(bad); }), "a color like #1a2b3c") << bad;
        EXPECT_EQ(expectedOf([&] { parseRGBColorOrNone(bad); }), "a color like #1a2b3c or none") << bad;
    }
    EXPECT_EQ(parseRGBColorOrNone("None"), std::nullopt);
    EXPECT_EQ(formatRGBColorOrNone(std::nullopt), "none");
    // Each channel takes two digits, so 10 is written as 0a.
    EXPECT_EQ(formatRGBColorOrNone(RGB{255, 0, 10}), "#ff000a");
}

TEST(PartOrder, PiecesTrimmedLowerCasedAndTakenOnce) {
    // The text is split at commas, then each piece is trimmed with the function passed in and
    // lower-cased, and empty pieces are dropped.
    EXPECT_EQ(listPieces(" A ,,\tb\t, ", trimBlanks), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(listPieces(",, ,", trimBlanks), std::vector<std::string>{});
    // trimBlanks removes spaces and tabs only, so the newline stays in the piece.
    EXPECT_EQ(listPieces("a\n,b", trimBlanks), (std::vector<std::string>{"a\n", "b"}));

    const std::vector<std::string> known = {"one", "two", "three"};
    // The result gives positions in the known list in the order the pieces were typed: three is at
    // 2, one at 0.
    EXPECT_EQ(partOrder({"three", "one"}, known), (std::vector<std::size_t>{2, 0}));
    // The first fault from the left is reported: in the second case "four" comes before the
    // repeated "one", in the third the repeated "two" comes before "four". An empty list has a
    // message of its own.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{}, "part ids separated by commas: one,two,three"},
        {{"one", "four", "one"}, "part ids from one, two, three"},
        {{"two", "two", "four"}, "each part once (two is there twice)"},
    };
    for (const auto& [pieces, expected] : refused) {
        EXPECT_EQ(expectedOf([&] { partOrder(pieces, known); }), expected);
    }
    EXPECT_EQ(onOffValues(), (std::vector<SettingValueInfo>{{"on", "Turned on"}, {"off", "Turned off"}}));
}
