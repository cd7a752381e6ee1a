/*
 * Checks how a colour scheme becomes the colours a preview paints with, and how prompt and syntax
 * colours are looked up in them. Everything starts from a made-up scheme whose palette entries all
 * differ, so a wrong index shows in the result. The cases then separate three outcomes: a palette
 * entry, a computed or literal colour, and no match, where the caller gets nothing or a fallback.
 */
#include "QuillfenApp/TerminalLookModel/TerminalColors.hpp"

#include <gtest/gtest.h>

using namespace quillfen;
using namespace quillfen::terminallook;
using colors::SyntaxColor;
using prompt::ThemeColor;

namespace {

// Entry i is (i, 2i, 7), so entry 15 is (15, 30, 7). The constant blue of 7 also keeps entry 0
// apart from pure black. The appearance is dark for each background, so a light result in the dark
// test must come from the background itself.
colors::ColorScheme scheme(RGB background) {
    std::vector<RGB> ansi;
    for (int i = 0; i < 16; ++i) {
        ansi.push_back(RGB{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 2), 7});
    }
    return colors::ColorScheme::make("Test", colors::ColorScheme::Appearance::dark, background, RGB{200, 201, 202},
                                     ansi);
}

// The arguments are narrowed to a byte, so they have to lie between 0 and 255.
RGBA rgba(int red, int green, int blue) { return color::toRGBA(RGB{std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue)}); }

} // namespace

TEST(TerminalColorsTest, SchemeColoursAndTheDarkTest) {
    struct Case {
        RGB background;
        bool dark;
    };
    // The weighted sums close in on the limit from both sides. Gray 127 gives 127000 and green 217
    // gives 587 × 217 = 127379, both dark; gray 128 gives 128000 and green 220 gives 129140, both
    // light.
    for (const auto& c : std::vector<Case>{{{0, 0, 0}, true},
                                           {{255, 255, 255}, false},
                                           {{128, 128, 128}, false},
                                           {{127, 127, 127}, true},
                                           // 299·0 + 587·220 + 114·0 = 129140 → 126: light though dim.
                                           {{0, 220, 0}, false},
                                           {{0, 217, 0}, true}}) {
        EXPECT_EQ(TerminalColors::make(scheme(c.background)).isDark, c.dark) << c.background.hex();
    }
    auto withCursor = scheme({1, 2, 3});
    auto colors = TerminalColors::make(withCursor);
    EXPECT_EQ(colors.background, rgba(1, 2, 3));
    EXPECT_EQ(colors.foreground, rgba(200, 201, 202));
    EXPECT_EQ(colors.cursor, colors.foreground) << "no cursor colour: the foreground";
    ASSERT_EQ(colors.ansi.size(), 16u);
    EXPECT_EQ(colors.ansi[15], rgba(15, 30, 7));
    EXPECT_EQ(colors.background.alpha, 1.0);
    // Once the scheme has a cursor colour, it replaces the foreground used above.
    withCursor.cursor = RGB{9, 9, 9};
    EXPECT_EQ(TerminalColors::make(withCursor).cursor, rgba(9, 9, 9));
}

TEST(TerminalColorsTest, ConversionsOfPromptAndSyntaxColours) {
    {
        // styled runs: the foreground when a colour does not convert, dim at 0.6, paper only when it converts
        const auto colors = TerminalColors::make(scheme({0, 0, 0}));
        const auto plain = styleColors(prompt::Theme::Style{}, colors);
        EXPECT_EQ(plain.ink, colors.foreground);
        EXPECT_EQ(plain.paper, std::nullopt);
        // Names are matched with their case, so "Red" is unknown and the ink falls back to the
        // foreground; dim then lowers its alpha to 0.6. The background does convert.
        prompt::Theme::Style style{.fg = ThemeColor::named("Red"), .bg = ThemeColor::indexed(196), .dim = true};
        auto drawn = styleColors(style, colors);
        RGBA dimmed = colors.foreground;
        dimmed.alpha = 0.6;
        EXPECT_EQ(drawn.ink, dimmed);
        EXPECT_EQ(drawn.paper, rgba(255, 0, 0));
        // "#12" has too few digits. Paper has no fallback as ink does, so the cell simply gets
        // none.
        style = prompt::Theme::Style{.fg = ThemeColor::named("cyan"), .bg = ThemeColor::rgb("#12")};
        drawn = styleColors(style, colors);
        EXPECT_EQ(drawn.ink, colors.ansi[6]);
        EXPECT_EQ(drawn.paper, std::nullopt);
    }
    {
        // the xterm 256-colour palette
        struct Case {
            int index;
            RGB color;
        };
        // From 16 on, red, green and blue steps count 36, 6 and 1: 214 - 16 = 198 = 5 × 36 + 3 ×
        // 6, which is (255, 175, 0). From 232 on the grays rise by 10 from 8, so 244 gives 8 + 120
        // = 128. Indexes below 16 give black here, as those colours belong to the scheme.
        for (const auto& c : std::vector<Case>{{0, {0, 0, 0}},
                                               {15, {0, 0, 0}},
                                               {16, {0, 0, 0}},
                                               {17, {0, 0, 95}},
                                               {21, {0, 0, 255}},
                                               {22, {0, 95, 0}},
                                               {52, {95, 0, 0}},
                                               {196, {255, 0, 0}},
                                               {214, {255, 175, 0}},
                                               {231, {255, 255, 255}},
                                               {232, {8, 8, 8}},
                                               {244, {128, 128, 128}},
                                               {255, {238, 238, 238}}}) {
            EXPECT_EQ(xterm256Color(c.index), c.color) << c.index;
        }
    }
    {
        // theme colours convert
        const auto colors = TerminalColors::make(scheme({0, 0, 0}));
        struct Case {
            ThemeColor color;
            std::optional<RGBA> expected;
        };
        // Indexes 0 to 15 come from the scheme and higher ones from the fixed palette, so index 0
        // is (0, 0, 7) and index 16 pure black. A hex colour needs the number sign and exactly six
        // hex digits, in either case.
        const std::vector<Case> cases{
            {ThemeColor::named("black"), colors.ansi[0]},
            {ThemeColor::named("white"), colors.ansi[7]},
            {ThemeColor::named("magenta"), colors.ansi[5]},
            {ThemeColor::named("Red"), std::nullopt},
            {ThemeColor::named("default"), std::nullopt},
            {ThemeColor::named("bright-red"), std::nullopt},
            {ThemeColor::indexed(0), colors.ansi[0]},
            {ThemeColor::indexed(15), colors.ansi[15]},
            {ThemeColor::indexed(16), rgba(0, 0, 0)},
            {ThemeColor::indexed(196), rgba(255, 0, 0)},
            {ThemeColor::indexed(255), rgba(238, 238, 238)},
            {ThemeColor::rgb("#1a2B3c"), rgba(0x1a, 0x2b, 0x3c)},
            {ThemeColor::rgb("1a2b3c"), std::nullopt},
            {ThemeColor::rgb("#abc"), std::nullopt},
            {ThemeColor::rgb("#12345g"), std::nullopt},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(previewColor(c.color, colors.ansi), c.expected) << c.color.description();
        }
        // A short list: names and low indexes past its end give none.
        const std::vector<RGBA> three(colors.ansi.begin(), colors.ansi.begin() + 3);
        // Green is entry 2, the last one present; yellow and index 3 both need entry 3. Index 21
        // still works because it is computed without the list.
        EXPECT_EQ(previewColor(ThemeColor::named("green"), three), colors.ansi[2]);
        EXPECT_EQ(previewColor(ThemeColor::named("yellow"), three), std::nullopt);
        EXPECT_EQ(previewColor(ThemeColor::indexed(3), three), std::nullopt);
        EXPECT_EQ(previewColor(ThemeColor::indexed(21), three), rgba(0, 0, 255));
    }
    {
        // syntax colours convert
        const auto colors = TerminalColors::make(scheme({0, 0, 0}));
        // This colour is not in the palette, so a fallback result cannot be mistaken for an entry.
        const RGBA fallback = rgba(1, 1, 1);
        EXPECT_EQ(previewColor(SyntaxColor::ansi(0), fallback, colors.ansi), colors.ansi[0]);
        EXPECT_EQ(previewColor(SyntaxColor::ansi(15), fallback, colors.ansi), colors.ansi[15]);
        // Unlike a prompt colour with index 16, a syntax colour outside 0 to 15 is not looked up
        // in the 256-colour palette and gives the fallback.
        EXPECT_EQ(previewColor(SyntaxColor::ansi(16), fallback, colors.ansi), fallback);
        EXPECT_EQ(previewColor(SyntaxColor::ansi(-1), fallback, colors.ansi), fallback);
        EXPECT_EQ(previewColor(SyntaxColor::rgb(RGB{4, 5, 6}), fallback, colors.ansi), rgba(4, 5, 6));
    }
}

