#include "QuillfenApp/KitModel/AppTheme.hpp"
#include "QuillfenApp/KitModel/Motion.hpp"
#include "QuillfenApp/KitModel/Palette.hpp"

#include <gtest/gtest.h>

using namespace quillfen::kit;
using quillfen::settings::AppCustomColors;
using quillfen::settings::AppThemeChoice;

namespace {

RGBA hex(const char* text, double alpha = 1) { return *RGBA::fromHex(text, alpha); }

AppCustomColors customWith(RGBA accent) {
    auto colors = AppCustomColors::defaults();
    colors.accent = accent;
    return colors;
}

} // namespace

TEST(AppThemeLift, Examples) {
    struct Row {
        const char* from;
        const char* to;
    };
    const Row rows[] = {
        {"#0000FF", "#8C8CFF"}, {"#000000", "#999999"}, {"#800000", "#FF6D6D"},
        {"#666633", "#A2A251"}, {"#C93452", "#FF6987"}, {"#FFFFFF", "#FFFFFF"},
    };
    for (const auto& r : rows) {
        const RGBA lifted = AppTheme::lift(hex(r.from), 0.6);
        EXPECT_EQ(lifted.hex(), r.to) << r.from;
        EXPECT_EQ(lifted.alpha, 1) << r.from;
        EXPECT_GE(luminance(lifted), 0.6 - 1e-9) << r.from;
    }
}

TEST(AppThemeLift, BrightEnoughComesBackWhole) {
    const RGBA bright = hex("#FFB454", 0.4); // luminance about 0.76
    EXPECT_EQ(AppTheme::lift(bright, 0.6), bright);
    const RGBA exact{0.6, 0.6, 0.6, 0.5};
    ASSERT_GE(luminance(exact), 0.6);
    EXPECT_EQ(AppTheme::lift(exact, 0.6), exact);
}

TEST(AppThemeCustom, Accents) {
    struct Row {
        const char* accent;
        const char* light;
        const char* dark;
    };
    const Row rows[] = {
        {"#FFFFFF", "#8C8C8C", "#FFFFFF"},
        {"#FFFF00", "#9E9E00", "#FFFF00"},
        {"#C93452", "#C93452", "#FF6987"},
    };
    for (const auto& r : rows) {
        const AppTheme theme = AppTheme::fromCustom(customWith(hex(r.accent)));
        EXPECT_EQ(theme.light.hex(), r.light) << r.accent;
        EXPECT_EQ(theme.dark.hex(), r.dark) << r.accent;
        ASSERT_TRUE(theme.glows);
        EXPECT_EQ(theme.glows->lead, AppCustomColors::defaults().lead);
        EXPECT_EQ(theme.glows->trail, AppCustomColors::defaults().trail);
    }
}

TEST(AppThemeCustom, TranslucentAccent) {
    // Dark enough for the light scheme: kept with its alpha; lifted for the dark one, opaque.
    const AppTheme dim = AppTheme::fromCustom(customWith(hex("#C93452", 0.5)));
    EXPECT_EQ(dim.light, hex("#C93452", 0.5));
    EXPECT_EQ(dim.dark.alpha, 1);
    // Bright: darkened and opaque in light, untouched (alpha too) in dark.
    const AppTheme bright = AppTheme::fromCustom(customWith(hex("#FFFF00", 0.5)));
    EXPECT_EQ(bright.light.alpha, 1);
    EXPECT_EQ(bright.dark, hex("#FFFF00", 0.5));
}

TEST(AppThemePreset, GlowsOnlyWithBoth) {
    auto rose = AppTheme::fromPreset(AppThemeChoice::rose);
    ASSERT_TRUE(rose);
    EXPECT_EQ(rose->light.hex(), "#C93452");
    EXPECT_EQ(rose->dark.hex(), "#FF718B");
    EXPECT_FALSE(rose->glows);
    auto ocean = AppTheme::fromPreset(AppThemeChoice::ocean);
    ASSERT_TRUE(ocean && ocean->glows);
    EXPECT_EQ(ocean->glows->lead.hex(), "#2D7FF9");
    EXPECT_EQ(ocean->glows->trail.hex(), "#22C1C3");
    EXPECT_FALSE(AppTheme::fromPreset(AppThemeChoice::custom));
    EXPECT_EQ(AppTheme::standard(), *rose);
    EXPECT_EQ(AppTheme::forChoice(AppThemeChoice::custom, customWith(hex("#FFFF00"))).light.hex(), "#9E9E00");
    EXPECT_EQ(AppTheme::forChoice(AppThemeChoice::mint, customWith(hex("#FFFF00"))).light.hex(), "#0B7F62");
}

TEST(PaletteMaths, RoseInBothSchemes) {
    const Palette dark(ColorScheme::dark, AppTheme::standard());
    const RGBA rose = hex("#FF718B");
    EXPECT_EQ(dark.accent, rose);
    EXPECT_EQ(dark.buttonTop, mix(rose, {1, 1, 1, 1}, 0.12));
    EXPECT_EQ(dark.buttonTop.hex(), "#FF8299");
    EXPECT_EQ(dark.buttonBottom.hex(), "#F56C85");
    EXPECT_NEAR(luminance(rose), 0.62, 0.01);
    EXPECT_EQ(dark.onAccent, mix(rose, {0, 0, 0, 1}, 0.85));
    EXPECT_EQ(dark.onAccent.hex(), "#261115");
    EXPECT_EQ(dark.scheme, ColorScheme::dark);

    const Palette light(ColorScheme::light, AppTheme::standard());
    EXPECT_EQ(light.accent.hex(), "#C93452");
    EXPECT_EQ(light.buttonTop.hex(), "#C93452");
    EXPECT_EQ(light.buttonBottom.hex(), "#BB304C");
    EXPECT_NEAR(luminance(light.accent), 0.39, 0.01);
    EXPECT_EQ(light.onAccent, (RGBA{1, 1, 1, 1}));
    EXPECT_EQ(Palette::standard(), light);
}

TEST(PaletteMaths, FixedRoles) {
    const Palette light(ColorScheme::light, AppTheme::standard());
    const Palette dark(ColorScheme::dark, AppTheme::standard());
    struct Row {
        const char* role;
        RGBA Palette::*field;
        const char* light;
        double lightAlpha;
        const char* dark;
        double darkAlpha;
    };
    const Row rows[] = {
        {"ink", &Palette::ink, "#1D1D1F", 1, "#F3F1F7", 1},
        {"muted", &Palette::muted, "#5D5D65", 1, "#B5B0C0", 1},
        {"faint", &Palette::faint, "#6A6A73", 1, "#9C97A8", 1},
        {"paper", &Palette::paper, "#F5F5F7", 1, "#0B0B10", 1},
        {"surface", &Palette::surface, "#FFFFFF", 1, "#17151E", 1},
        {"surfaceSoft", &Palette::surfaceSoft, "#EEEEF3", 1, "#211E2B", 1},
        {"glass", &Palette::glass, "#FFFFFF", 0.64, "#262231", 0.72},
        {"secondaryFill", &Palette::secondaryFill, "#FFFFFF", 1, "#FFFFFF", 0.09},
        {"line", &Palette::line, "#D2D2DA", 1, "#37333F", 1},
        {"edge", &Palette::edge, "#321E3C", 0.10, "#FFFFFF", 0.08},
        {"highlight", &Palette::highlight, "#FFFFFF", 0.8, "#FFFFFF", 0.12},
        {"shadow", &Palette::shadow, "#1E1428", 0.08, "#000000", 0.32},
        {"destructiveTop", &Palette::destructiveTop, "#E5484D", 1, "#E5484D", 1},
        {"destructiveBottom", &Palette::destructiveBottom, "#C2292E", 1, "#C2292E", 1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(light.*r.field, hex(r.light, r.lightAlpha)) << r.role;
        EXPECT_EQ(dark.*r.field, hex(r.dark, r.darkAlpha)) << r.role;
    }
}

TEST(PaletteMaths, TranslucentThemeKeepsOpacityWhereItShould) {
    const AppTheme theme{hex("#C93452", 0.5), hex("#FF718B", 0.5), std::nullopt};
    const Palette light(ColorScheme::light, theme);
    EXPECT_EQ(light.accent.alpha, 0.5);
    EXPECT_EQ(light.buttonTop.alpha, 0.5);
    EXPECT_EQ(light.buttonBottom.alpha, 1);
    const Palette dark(ColorScheme::dark, theme);
    EXPECT_EQ(dark.accent.alpha, 0.5);
    EXPECT_EQ(dark.buttonTop.alpha, 1);
    EXPECT_EQ(dark.buttonBottom.alpha, 1);
    EXPECT_EQ(dark.onAccent.alpha, 1); // darkened: the rose's luminance is above the limit
}

TEST(PaletteMaths, OnAccentAtTheLimit) {
    // Grey of exactly the limit carries white; a hair brighter carries the dark tint.
    RGBA atLimit{0.55, 0.55, 0.55, 1};
    ASSERT_EQ(luminance(atLimit), 0.55);
    const AppTheme theme{atLimit, atLimit, std::nullopt};
    EXPECT_EQ(Palette(ColorScheme::light, theme).onAccent, (RGBA{1, 1, 1, 1}));
    RGBA above{0.5501, 0.5501, 0.5501, 1};
    const AppTheme brighter{above, above, std::nullopt};
    EXPECT_EQ(Palette(ColorScheme::light, brighter).onAccent, withAlpha(mix(above, {0, 0, 0, 1}, 0.85), 1));
}

TEST(MotionTable, SpringsAndReducedMotion) {
    struct Row {
        Motion motion;
        double response;
        double damping;
    };
    const Row rows[] = {
        {Motion::feedback, 0.12, 0.85}, {Motion::state, 0.22, 0.85}, {Motion::fold, 0.45, 1.0},
        {Motion::recolor, 0.28, 1.0},   {Motion::milestone, 0.6, 1.0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(spring(r.motion), (Spring{r.response, r.damping})) << name(r.motion);
        EXPECT_EQ(animation(r.motion, false), spring(r.motion)) << name(r.motion);
        EXPECT_EQ(animation(r.motion, true).has_value(), r.motion == Motion::recolor) << name(r.motion);
    }
}
