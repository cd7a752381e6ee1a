/*
 * Checks how a style, an icon kind and the danger flag become the colour, glyph and sizes of a
 * drawn icon. Sizes are worked out from the default font size of 13, and differ between the tinted
 * badge and a plain icon.
 */
#include "QuillfenUI/KindIconLook.hpp"

#include <gtest/gtest.h>

namespace quillfen::ui {
namespace {

using color::RGBA;

TEST(KindIconLook, DangerIsRedEvenOverAChosenColour) {
    PopupStyle style;
    style.icons[IconKind::command] = KindIcon{std::nullopt, RGBA{0, 1, 0, 1}};
    // The override's green loses to red here, but returns once the flag is off.
    EXPECT_EQ(kindIconLook(style, IconKind::command, true).color, ColorChoice::of(SystemColor::red));
    EXPECT_EQ(kindIconLook(style, IconKind::command, false).color, ColorChoice::of(RGBA{0, 1, 0, 1}));
    EXPECT_EQ(kindIconLook(style, IconKind::command, false).glyph, KindIcon::Glyph(KindIcon::Symbol{"terminal"}));
}

TEST(KindIconLook, SizesFollowTheFontAndTheBadge) {
    PopupStyle style;
    style.icons[IconKind::file] = KindIcon{KindIcon::Text{"F"}, std::nullopt};
    // Four bytes but two characters, as the accent joins the e; two characters take the smaller
    // factor, 0.95 instead of 1.15.
    style.icons[IconKind::folder] = KindIcon{KindIcon::Text{"e\xCC\x81x"}, std::nullopt};
    auto one = kindIconLook(style, IconKind::file, false);
    EXPECT_EQ(one.frameSide, 18);
    EXPECT_DOUBLE_EQ(one.glyphSize, 13 * 0.7);
    // 13 × 0.7 is 9.1, and a single character is drawn at 10.465.
    EXPECT_DOUBLE_EQ(one.textSize, 13 * 0.7 * 1.15);
    EXPECT_TRUE(one.badge);
    EXPECT_EQ(one.imageInset, 2);
    EXPECT_DOUBLE_EQ(kindIconLook(style, IconKind::folder, false).textSize, 13 * 0.7 * 0.95);

    style.colorfulIcons = false;
    style.showIcons = false;
    auto plain = kindIconLook(style, IconKind::value, false);
    // Hidden icons take no room, yet the glyph size is still worked out: 12.35.
    EXPECT_EQ(plain.frameSide, 0);
    EXPECT_DOUBLE_EQ(plain.glyphSize, 13 * 0.95);
    EXPECT_FALSE(plain.badge);
    EXPECT_EQ(plain.imageInset, 0);
    EXPECT_EQ(plain.color, ColorChoice::of(SystemColor::secondaryLabel));
}

} // namespace
} // namespace quillfen::ui
