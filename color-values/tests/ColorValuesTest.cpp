/*
 * Checks hex reading and writing, conversion between the two colour structs, and the dark
 * threshold. Theme colour parsing is not exercised here.
 */
#include "color-values/ColorValues.hpp"

#include <gtest/gtest.h>

using namespace quillfen::color;

TEST(ColorValues, RgbaHexReadingAndWriting) {
    auto c = RGBA::fromHex(" \t#1a2B3c ", 0.5);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (RGBA{26 / 255.0, 43 / 255.0, 60 / 255.0, 0.5}));
    EXPECT_EQ(RGBA::fromHex("1a2B3c", 0.5), c);
    // A newline is not a blank, so the last text keeps seven characters after "#" and fails.
    for (const char* bad : {"#1a2b3c80", "##1a2b3c", "#abc", "#1a2b3c\n"}) {
        EXPECT_EQ(RGBA::fromHex(bad, 1), std::nullopt) << bad;
    }
    // Out-of-range components clamp to FF and 00, and 0.5 * 255 = 127.5 rounds up to 0x80.
    RGBA odd{1.2, -0.1, 0.5, 0.5};
    EXPECT_EQ(odd.rgbValue(), 0xFF0080u);
    EXPECT_EQ(odd.hex(), "#FF0080");
    EXPECT_EQ(RGBA::fromHex(odd.hex(), 1)->alpha, 1);
    EXPECT_EQ(toRGB(RGBA{1, 0, 10 / 255.0, 0.3}), (RGB{255, 0, 10}));
    EXPECT_EQ(toRGBA(RGB{255, 0, 10}), (RGBA{1, 0, 10 / 255.0, 1}));
    EXPECT_TRUE((RGB{127, 127, 127}).isDark());
    EXPECT_FALSE((RGB{128, 128, 128}).isDark());
}
