/*
 * Checks the app's theme presets, the parsing of its choices, and the defaults that store them.
 * The first tests need no storage. The later ones work under a temporary home and often go round
 * the typed accessors with a raw Defaults on the same domain, either to plant stored text or to
 * see exactly what was written. Together they fix the fallback rules for missing or unreadable
 * values and what happens to a preset once a single color is changed.
 */
#include "QuillfenSettings/AppDefaults.hpp"

#include <gtest/gtest.h>

#include "QuillfenSettings/Values.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::settings;
using quillfen::color::RGBA;
using quillfen::platform::Defaults;

namespace {

// Dereferences the result without a check, so it must be given well-formed literals only.
RGBA hex(const char* text) { return *RGBA::fromHex(text, 1.0); }

} // namespace

// A null lead or trail means the preset itself has no such color, which in this table is true of
// rose alone.
TEST(AppPresets, Table) {
    struct Row {
        AppThemeChoice choice;
        const char* light;
        const char* dark;
        const char* lead;
        const char* trail;
    };
    Row rows[] = {
        {AppThemeChoice::rose, "#C93452", "#FF718B", nullptr, nullptr},
        {AppThemeChoice::ocean, "#0A66C2", "#5AB0FF", "#2D7FF9", "#22C1C3"},
        {AppThemeChoice::violet, "#6D3FD4", "#A98BFF", "#8B5CF6", "#EC4899"},
        {AppThemeChoice::mint, "#0B7F62", "#4FD8AB", "#10B981", "#0EA5E9"},
        {AppThemeChoice::amber, "#A85400", "#FFB454", "#F59E0B", "#EF4444"},
        {AppThemeChoice::graphite, "#45454D", "#D0D0D8", "#6B7280", "#A1A1AA"},
    };
    for (const auto& r : rows) {
        auto p = presetColors(r.choice);
        // Ends the test before the dereferences below if a preset is missing, and prints which
        // one.
        ASSERT_TRUE(p) << rawValue(r.choice);
        EXPECT_EQ(p->light.hex(), r.light);
        EXPECT_EQ(p->dark.hex(), r.dark);
        // Both sides become optional strings, so an absent color equals a null entry and no
        // std::string is ever built from a null pointer.
        EXPECT_EQ(p->lead ? std::optional(p->lead->hex()) : std::nullopt,
                  r.lead ? std::optional<std::string>(r.lead) : std::nullopt);
        EXPECT_EQ(p->trail ? std::optional(p->trail->hex()) : std::nullopt,
                  r.trail ? std::optional<std::string>(r.trail) : std::nullopt);
        EXPECT_EQ(p->light.alpha, 1);
    }
    EXPECT_EQ(presetColors(AppThemeChoice::custom), std::nullopt);
}

TEST(AppPresets, CustomColorsFromPreset) {
    // The rose preset has no lead or trail of its own, yet its custom colors are complete: they
    // equal the defaults, which supply #DC3E6F and #878FF4.
    EXPECT_EQ(AppCustomColors::fromPreset(AppThemeChoice::rose), AppCustomColors::defaults());
    const auto& d = AppCustomColors::defaults();
    EXPECT_EQ(d.accent.hex(), "#C93452");
    EXPECT_EQ(d.lead.hex(), "#DC3E6F");
    EXPECT_EQ(d.trail.hex(), "#878FF4");
    auto ocean = AppCustomColors::fromPreset(AppThemeChoice::ocean);
    ASSERT_TRUE(ocean);
    // The accent comes from the preset's light color, #0A66C2, not from its dark one, #5AB0FF.
    EXPECT_EQ(ocean->accent.hex(), "#0A66C2");
    EXPECT_EQ(ocean->lead.hex(), "#2D7FF9");
    EXPECT_EQ(ocean->trail.hex(), "#22C1C3");
    EXPECT_EQ(AppCustomColors::fromPreset(AppThemeChoice::custom), std::nullopt);

    AppCustomColors colors = *ocean;
    // Writing through the index operator must reach the named member and leave the other two
    // alone.
    colors[AppCustomColor::trail] = hex("#010203");
    EXPECT_EQ(colors.accent, ocean->accent);
    EXPECT_EQ(colors.lead, ocean->lead);
    EXPECT_EQ(colors[AppCustomColor::trail].hex(), "#010203");
}

TEST(AppEnums, RawValuesTitlesAndParsers) {
    EXPECT_EQ(title(AppThemeChoice::graphite), "Graphite");
    // Stored raw values match in exact case only, while the parsers for typed text ignore case, as
    // "LIGHT" and "Custom" show below.
    EXPECT_EQ(appThemeChoiceFromRaw("Ocean"), std::nullopt);
    EXPECT_EQ(appThemeChoiceFromRaw("ocean"), AppThemeChoice::ocean);
    EXPECT_EQ(appAppearanceFromRaw("Dark"), std::nullopt);
    EXPECT_EQ(parseAppAppearance("LIGHT"), AppAppearance::light);
    EXPECT_EQ(parseAppThemeChoice("Custom"), AppThemeChoice::custom);
    try {
        parseAppAppearance("lite");
        FAIL();
    } catch (const ValueError& e) {
        // The message lists the choices in order, so adding, renaming or moving one changes this
        // text.
        EXPECT_EQ(e.expected(), "system, light, dark");
    }
    try {
        parseAppThemeChoice("teal");
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_EQ(e.expected(), "rose, ocean, violet, mint, amber, graphite, custom");
    }
    EXPECT_EQ(DefaultsKey::appIDs, (std::vector<std::string>{"dev.quillfen.Quillfen", "dev.quillfen.Quillfen.staging"}));
}

TEST(AppDefaults, MissingValuesTakeTheirDefaults) {
    // Declared first in each test that uses it, so it is destroyed after the defaults objects
    // whose files lie under its config folder.
    quillfen::testing::TempHome home;
    AppDefaults app;
    AppLookDefaults look;
    EXPECT_TRUE(app.shellIntegrationEnabled());
    EXPECT_EQ(app.shortName(), "qf");
    EXPECT_FALSE(app.zedInputMethod());
    EXPECT_EQ(look.appearance(), AppAppearance::system);
    EXPECT_EQ(look.themeChoice(), AppThemeChoice::rose);
    EXPECT_EQ(look.customColors(), AppCustomColors::defaults());
    // With rose as the choice in effect, the colors in use are the same as the custom defaults.
    EXPECT_EQ(look.colors(), AppCustomColors::defaults());
}

TEST(AppDefaults, EveryProcessUsesTheAppDomainFile) {
    quillfen::testing::TempHome home;
    AppDefaults app;
    // An empty name is a stored value, not a missing one: it must read back as "" and not fall
    // back to "qf".
    app.setShortName("");
    app.setShellIntegrationEnabled(false);
    app.setZedInputMethod(true);
    Defaults raw("dev.quillfen.Quillfen");
    EXPECT_EQ(app.defaults().file(), home.config() / "quillfen/defaults/dev.quillfen.Quillfen.json");
    EXPECT_EQ(raw.string("shortName"), "");
    EXPECT_EQ(raw.boolean("shellIntegrationEnabled"), false);
    EXPECT_EQ(raw.boolean("zedInputMethod"), true);
    EXPECT_EQ(app.shortName(), "");
}

TEST(AppDefaults, UnreadableValuesFallBack) {
    quillfen::testing::TempHome home;
    Defaults raw("dev.quillfen.Quillfen");
    // This is the string "no", not a boolean, so the getter must ignore it and give its default,
    // true. The next two fail on case and on an unknown name.
    raw.set("shellIntegrationEnabled", "no");
    raw.set("appAppearance", "Dark");
    raw.set("appColors", "teal");
    AppDefaults app(raw);
    AppLookDefaults look(raw);
    EXPECT_TRUE(app.shellIntegrationEnabled());
    EXPECT_EQ(look.appearance(), AppAppearance::system);
    EXPECT_EQ(look.themeChoice(), AppThemeChoice::rose);
    // Written after look was built: the getter must see the new value and not one it read earlier.
    raw.set("appAppearance", "dark");
    EXPECT_EQ(look.appearance(), AppAppearance::dark);
}

TEST(AppDefaults, CustomColorReadingIsLenient) {
    quillfen::testing::TempHome home;
    Defaults raw("dev.quillfen.Quillfen");
    AppLookDefaults look(raw);
    raw.set("appCustomAccent", "#a1b2c3");
    // Surrounding blanks and a missing # are accepted here, as are lower-case digits above. Five
    // or seven digits are not, and then only that one color falls back to its default.
    raw.set("appCustomGlowLead", " 0A0B0C ");
    raw.set("appCustomGlowTrail", "#12345");
    auto colors = look.customColors();
    EXPECT_EQ(colors.accent.hex(), "#A1B2C3");
    EXPECT_EQ(colors.lead.hex(), "#0A0B0C");
    EXPECT_EQ(colors.trail, AppCustomColors::defaults().trail);
    raw.set("appCustomGlowTrail", "#1234567");
    EXPECT_EQ(look.customColors().trail, AppCustomColors::defaults().trail);
}

TEST(AppDefaults, SettingAColorLeavesThePresetOnce) {
    quillfen::testing::TempHome home;
    Defaults raw("dev.quillfen.Quillfen");
    AppLookDefaults look(raw);
    look.setThemeChoice(AppThemeChoice::ocean);
    EXPECT_EQ(look.colors(), *AppCustomColors::fromPreset(AppThemeChoice::ocean));

    // Returns the preset that was left. Its other two colors are copied into the custom ones, so
    // changing the lead keeps ocean's accent and trail on screen.
    auto left = look.setCustomColor(AppCustomColor::lead, RGBA{1, 0, 0, 0.4});
    EXPECT_EQ(left, AppThemeChoice::ocean);
    EXPECT_EQ(raw.string("appColors"), "custom");
    EXPECT_EQ(raw.string("appCustomAccent"), "#0A66C2");
    EXPECT_EQ(raw.string("appCustomGlowLead"), "#FF0000");
    EXPECT_EQ(raw.string("appCustomGlowTrail"), "#22C1C3");
    // Alpha is not stored: the colour reads back opaque.
    EXPECT_EQ(look.colors().lead, (RGBA{1, 0, 0, 1}));

    // The choice is already custom, so no preset is left and nothing is copied again: the lead
    // stays #FF0000 and does not return to ocean's #2D7FF9.
    auto again = look.setCustomColor(AppCustomColor::trail, hex("#000001"));
    EXPECT_EQ(again, std::nullopt);
    EXPECT_EQ(raw.string("appCustomGlowTrail"), "#000001");
    EXPECT_EQ(raw.string("appCustomGlowLead"), "#FF0000");
    EXPECT_EQ(raw.string("appCustomAccent"), "#0A66C2");
}

TEST(AppDefaults, SettingAColorWithNothingStoredStartsFromRose) {
    quillfen::testing::TempHome home;
    AppLookDefaults look;
    // Nothing is stored, so rose counts as the preset being left, and the two colors not set come
    // from its defaults.
    EXPECT_EQ(look.setCustomColor(AppCustomColor::accent, hex("#102030")), AppThemeChoice::rose);
    auto colors = look.colors();
    EXPECT_EQ(colors.accent.hex(), "#102030");
    EXPECT_EQ(colors.lead.hex(), "#DC3E6F");
    EXPECT_EQ(colors.trail.hex(), "#878FF4");
}
