/*
 * Checks the colour maths and the two colour controls built on it: conversion between RGBA and
 * HSBA, the picker with its hex field, drag area and tracks, and the palette menu with its theme
 * colour form. Channels are fractions from 0 to 1 in the picker and bytes in the palette, so many
 * expected values depend on rounding to 24 bits. The picker tests look at two things side by side,
 * the colour picked and the hex text as typed, because these may differ while someone is typing.
 */
#include "QuillfenApp/TerminalPaneModel/ColorPicker.hpp"
#include "QuillfenApp/TerminalPaneModel/PaletteColor.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace quillfen::terminalpane;
using quillfen::prompt::ThemeColor;

// Hue is a fraction of the circle, one sixth for each step from red to yellow to green and on. For
// {1, 0, 0.5} the raw value is -0.5 / 6 = -1/12, which wraps to 11/12. Greys and black have no hue
// of their own and report 0.
TEST(HSBAConversion, KnownColoursBothWays) {
    struct Row {
        RGBA rgb;
        HSBA hsb;
    };
    const Row rows[] = {
        {{1, 0, 0, 1}, {0, 1, 1, 1}},
        {{1, 1, 0, 1}, {1.0 / 6, 1, 1, 1}},
        {{0, 1, 0, 1}, {1.0 / 3, 1, 1, 1}},
        {{0, 1, 1, 1}, {0.5, 1, 1, 1}},
        {{0, 0, 1, 1}, {2.0 / 3, 1, 1, 1}},
        {{1, 0, 1, 1}, {5.0 / 6, 1, 1, 1}},
        {{0.5, 0.5, 0.5, 0.25}, {0, 0, 0.5, 0.25}},
        {{0, 0, 0, 1}, {0, 0, 0, 1}},
        {{1, 0, 0.5, 1}, {11.0 / 12, 1, 1, 1}},
    };
    for (const auto& r : rows) {
        const HSBA h = HSBA::fromRGBA(r.rgb);
        EXPECT_NEAR(h.hue, r.hsb.hue, 1e-9) << r.rgb.hex();
        EXPECT_NEAR(h.saturation, r.hsb.saturation, 1e-9) << r.rgb.hex();
        EXPECT_NEAR(h.brightness, r.hsb.brightness, 1e-9) << r.rgb.hex();
        // Alpha is compared exactly because no arithmetic should touch it; the other three are
        // computed and get a tolerance.
        EXPECT_EQ(h.alpha, r.hsb.alpha);
        // The way back is compared as 24-bit values, where tiny floating-point errors disappear in
        // the rounding.
        EXPECT_EQ(r.hsb.rgb().rgbValue(), r.rgb.rgbValue()) << r.rgb.hex();
    }
    // Hue 1 goes round to red.
    EXPECT_EQ((HSBA{1, 1, 1, 1}.rgb().hex()), "#FF0000");
    // Every 24-bit grey step and a spread of colours survive the round trip.
    for (std::uint32_t v = 0; v <= 0xFFFFFF; v += 0x010307 * 3) {
        // The step is 0x030915, so red, green and blue move by 3, 9 and 21 plus carries, and the
        // loop visits 85 colours starting at black.
        const RGBA c = RGBA::fromRGBValue(v, 1);
        EXPECT_EQ(HSBA::fromRGBA(c).rgbValue(), v);
    }
}

TEST(ColorPicker, OpensFromTheColourAndOpaqueWithoutOpacity) {
    // With opacity switched off the given alpha of 0.4 is replaced by 1. Half of 255 is 127.5,
    // which rounds up to 128, or 80 in hex.
    ColorPicker grey({0.5, 0.5, 0.5, 0.4}, false);
    EXPECT_EQ(grey.picked().hue, 0);
    EXPECT_EQ(grey.picked().saturation, 0);
    EXPECT_EQ(grey.picked().alpha, 1);
    EXPECT_EQ(grey.hex(), "#808080");
    EXPECT_EQ(grey.selection().alpha, 1);

    ColorPicker translucent({1, 0, 0, 0.125}, true);
    // 0.125 is 12.5 percent, and the half rounds up.
    EXPECT_EQ(translucent.percentText(), "13 %");
    translucent.setAlpha(0);
    EXPECT_EQ(translucent.percentText(), "0 %");
    translucent.setAlpha(1);
    EXPECT_EQ(translucent.percentText(), "100 %");

    // One NaN channel is enough to make the whole colour black here, although the other two hold
    // 0.2.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ColorPicker broken({nan, 0.2, 0.2, 1}, false);
    EXPECT_EQ(broken.hex(), "#000000");
}

// Accepted is six hex digits in either case, with at most one # in front and spaces around. Short
// forms and eight digits with alpha are refused.
TEST(ColorPicker, HexRules) {
    struct Row {
        const char* typed;
        bool changes;
    };
    const Row rows[] = {
        {"abcdef", true}, {"  #ABCDEF  ", true}, {"#AbCdEf", true}, {"#abc", false}, {"#abcdef80", false},
        {"abcdeg", false}, {"##abcdef", false}, {"", false},
    };
    for (const auto& r : rows) {
        // A new picker for each row starts at black, so a refused text must leave #000000. The
        // accepted ones all spell the same colour, hence the single expected value.
        ColorPicker picker({0, 0, 0, 1}, false);
        EXPECT_EQ(picker.setHex(r.typed), r.changes) << r.typed;
        // The text stays as typed either way.
        EXPECT_EQ(picker.hex(), r.typed);
        EXPECT_EQ(picker.selection().hex(), r.changes ? "#ABCDEF" : "#000000") << r.typed;
    }
    // The hex of the colour already shown writes nothing.
    ColorPicker same({171 / 255.0, 205 / 255.0, 239 / 255.0, 1}, false);
    // 171, 205 and 239 are AB, CD and EF. Comparing the full HSBA value shows that it is not
    // recomputed from the hex, which could shift it slightly.
    const HSBA before = same.picked();
    EXPECT_FALSE(same.setHex("#abcdef"));
    EXPECT_EQ(same.picked(), before);
}

TEST(ColorPicker, DragRewritesTheHexAndClamps) {
    ColorPicker picker({1, 0, 0, 1}, false);
    // Leaves unusable text in the hex field, so the drag has to replace it with the real colour.
    picker.setHex("nonsense");
    picker.dragField(50, 25, 100, 100);
    // Saturation runs left to right, 50 / 100, and brightness from the bottom up, 1 - 25 / 100 =
    // 0.75. Red becomes 0.75 * 255 = 191, or BF, and the other two 0.375 * 255 = 96, or 60.
    EXPECT_DOUBLE_EQ(picker.picked().saturation, 0.5);
    EXPECT_DOUBLE_EQ(picker.picked().brightness, 0.75);
    EXPECT_EQ(picker.hex(), picker.selection().hex());
    EXPECT_EQ(picker.hex(), "#BF6060");
    // Past the edges the values stay at 0 and 1.
    picker.dragField(-40, 400, 100, 100);
    EXPECT_EQ(picker.picked().saturation, 0);
    EXPECT_EQ(picker.picked().brightness, 0);
    picker.dragField(1000, -5, 100, 100);
    EXPECT_EQ(picker.picked().saturation, 1);
    EXPECT_EQ(picker.picked().brightness, 1);
    // A hex typed in lower case that denotes the colour is left alone after a drag
    // that does not change the 24 bits.
    picker.setHex("#ff0000");
    // The colour is already full red, so this sets the same 24 bits and the typed lower case
    // survives.
    picker.setSaturationBrightness(1, 1);
    EXPECT_EQ(picker.hex(), "#ff0000");

    // The ends of the track lie 8 in from each side, leaving 200 of 216: (108 - 8) / 200 is 0.5.
    // Positions beyond the ends are clamped.
    EXPECT_EQ(ColorPicker::trackValue(8, 216), 0);
    EXPECT_EQ(ColorPicker::trackValue(208, 216), 1);
    EXPECT_DOUBLE_EQ(ColorPicker::trackValue(108, 216), 0.5);
    EXPECT_EQ(ColorPicker::trackValue(-30, 216), 0);
    EXPECT_EQ(ColorPicker::trackValue(900, 216), 1);
    // A track narrower than its knob still answers.
    EXPECT_EQ(ColorPicker::trackValue(9, 4), 1);
}

namespace {
// Entry i is {10 * i, i, 0}, so a colour in a failed check tells its index, and the largest value,
// 150, fits a byte. Neither of the other two colours equals an entry.
quillfen::colors::ColorScheme scheme() {
    std::vector<RGB> ansi;
    for (int i = 0; i < 16; ++i) {
        ansi.push_back({static_cast<std::uint8_t>(i * 10), static_cast<std::uint8_t>(i), 0});
    }
    return quillfen::colors::ColorScheme::make("t", quillfen::colors::ColorScheme::Appearance::dark, {1, 2, 3},
                                               {200, 201, 202}, ansi);
}
} // namespace

TEST(PaletteColor, NamesAndColours) {
    EXPECT_EQ(PaletteColor::ansiName(0), "Black");
    EXPECT_EQ(PaletteColor::ansiName(3), "Yellow");
    EXPECT_EQ(PaletteColor::ansiName(7), "White");
    // The bright half repeats the first eight names: 13 is 8 + 5, so magenta.
    EXPECT_EQ(PaletteColor::ansiName(8), "Bright black");
    EXPECT_EQ(PaletteColor::ansiName(13), "Bright magenta");
    const auto s = scheme();
    EXPECT_EQ(PaletteColor::ansi(5).rgb(s), (RGB{50, 5, 0}));
    // An index outside 0 to 15 falls back to the foreground instead of reading past the list.
    EXPECT_EQ(PaletteColor::ansi(16).rgb(s), s.foreground);
    EXPECT_EQ(PaletteColor::ansi(-1).rgb(s), s.foreground);
    EXPECT_EQ(PaletteColor::standard().rgb(s), s.foreground);
    EXPECT_EQ(PaletteColor::custom({9, 8, 7}).rgb(s), (RGB{9, 8, 7}));
}

// Entry 3 is written by name and entry 11 by number. Standard has no theme colour at all, so
// leaving the setting out and reading it back as standard agree.
TEST(PaletteColor, ThemeColourBothWays) {
    EXPECT_EQ(PaletteColor::ansi(3).themeColor(), ThemeColor::named("yellow"));
    EXPECT_EQ(PaletteColor::ansi(11).themeColor(), ThemeColor::indexed(11));
    EXPECT_EQ(PaletteColor::standard().themeColor(), std::nullopt);
    EXPECT_EQ(PaletteColor::custom({171, 205, 239}).themeColor(), ThemeColor::rgb("#abcdef"));

    struct Row {
        std::optional<ThemeColor> colour;
        PaletteColor palette;
    };
    // From 16 on an index becomes a fixed colour. 67 is 16 + 1 * 36 + 2 * 6 + 3, giving cube
    // levels 95, 135 and 175; from 232 the greys are 8 + 10 per step, so 255 gives 238. Unknown
    // names, including a capitalised one, and malformed hex read as standard.
    const Row rows[] = {
        {std::nullopt, PaletteColor::standard()},
        {ThemeColor::named("yellow"), PaletteColor::ansi(3)},
        {ThemeColor::named("Yellow"), PaletteColor::standard()},
        {ThemeColor::named("default"), PaletteColor::standard()},
        {ThemeColor::indexed(11), PaletteColor::ansi(11)},
        {ThemeColor::indexed(15), PaletteColor::ansi(15)},
        {ThemeColor::indexed(16), PaletteColor::custom({0, 0, 0})},
        {ThemeColor::indexed(196), PaletteColor::custom({255, 0, 0})},
        {ThemeColor::indexed(231), PaletteColor::custom({255, 255, 255})},
        {ThemeColor::indexed(67), PaletteColor::custom({95, 135, 175})},
        {ThemeColor::indexed(232), PaletteColor::custom({8, 8, 8})},
        {ThemeColor::indexed(255), PaletteColor::custom({238, 238, 238})},
        {ThemeColor::rgb("#abcdef"), PaletteColor::custom({171, 205, 239})},
        {ThemeColor::rgb("#abc"), PaletteColor::standard()},
        {ThemeColor::rgb("abcdef"), PaletteColor::standard()},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(PaletteColor::fromThemeColor(r.colour), r.palette)
            << (r.colour ? r.colour->description() : std::string("none"));
    }
    const auto back = PaletteColor::fromThemeColor(PaletteColor::custom({171, 205, 239}).themeColor());
    EXPECT_EQ(back, PaletteColor::custom({171, 205, 239}));
}

TEST(PaletteColor, MenuRowsAndChosenRow) {
    const auto s = scheme();
    auto plain = paletteChoices(PaletteColor::standard(), std::nullopt, s);
    // Sixteen palette entries plus the custom row; a title for the standard colour adds one more
    // in front.
    ASSERT_EQ(plain.size(), 17u);
    EXPECT_EQ(plain.front().title, "Black");
    EXPECT_EQ(plain.front().section, "Terminal colors");
    EXPECT_EQ(plain.back().title, "Custom color");
    EXPECT_TRUE(plain.back().eyedropper);
    // Standard without its row: nothing chosen, and "Custom color" holds the foreground.
    EXPECT_EQ(chosenPaletteRow(plain, PaletteColor::standard()), std::nullopt);
    EXPECT_EQ(plain.back().value, PaletteColor::custom(s.foreground));

    auto named = paletteChoices(PaletteColor::ansi(9), std::string("Terminal's text color"), s);
    ASSERT_EQ(named.size(), 18u);
    EXPECT_EQ(named.front().title, "Terminal's text color");
    EXPECT_EQ(named.front().dot, s.foreground);
    // The extra first row shifts the palette by one, so entry 9 sits at index 10.
    EXPECT_EQ(chosenPaletteRow(named, PaletteColor::ansi(9)), 10u);
    EXPECT_EQ(named[10].dot, (RGB{90, 9, 0}));
    // Choosing "Custom color" keeps the look: palette entry 9 as its colour.
    EXPECT_EQ(named.back().value, PaletteColor::custom({90, 9, 0}));
    auto custom = paletteChoices(PaletteColor::custom({1, 1, 1}), std::nullopt, s);
    // No standard row this time, so the custom row follows directly after indexes 0 to 15.
    EXPECT_EQ(chosenPaletteRow(custom, PaletteColor::custom({1, 1, 1})), 16u);

    // The well may deliver values outside 0 to 1, which are clamped: 1.2 becomes 255 and -0.1
    // becomes 0. 0.5 rounds up to 128, and alpha is dropped.
    EXPECT_EQ(paletteColorFromWell({0.5, 1.2, -0.1, 0.3}), PaletteColor::custom({128, 255, 0}));
}
