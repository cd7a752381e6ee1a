/*
 * Checks the settings window's models without a window: section names and storage, the top bar's
 * layout, sizes, reset buttons, the glow and the look menu. The layout and sizing tests call pure
 * functions with worked numbers. Tests that store something run on a defaults file in a temporary
 * home, made anew for each test. The look menu's fixture builds on the same store, which lets a
 * test compare the look in memory with what was saved.
 */
#include "QuillfenApp/SettingsModel/AppLookMenu.hpp"
#include "QuillfenApp/SettingsModel/SettingsRoot.hpp"
#include "QuillfenApp/SettingsModel/SettingsSection.hpp"
#include "QuillfenApp/SettingsModel/TopBar.hpp"

#include <gtest/gtest.h>

#include "QuillfenSettings/AppDefaults.hpp"
#include "testing/TempHome.hpp"

namespace settings = quillfen::settings;
namespace color = quillfen::color;
namespace platform = quillfen::platform;
namespace kit = quillfen::kit;
using namespace quillfen::settingswindow;
using settings::AppAppearance;
using settings::AppThemeChoice;

namespace {

// home is declared first because the path of defaults is taken from it; it also outlives defaults,
// as members are destroyed in reverse.
struct Store : ::testing::Test {
    quillfen::testing::TempHome home;
    platform::Defaults defaults{"dev.quillfen.Quillfen", home.config() / "defaults"};
};

} // namespace

TEST(SettingsSection, RawValuesRoundTripExactly) {
    std::vector<std::string_view> raws;
    for (auto section : allSettingsSections) {
        raws.push_back(rawValue(section));
        EXPECT_EQ(settingsSectionFromRaw(rawValue(section)), section);
    }
    EXPECT_EQ(raws, (std::vector<std::string_view>{"appearance", "terminals", "app", "runtimes"}));
    // Near misses: titles instead of raw values, wrong case, a trailing space, a cut-off name.
    // terminalLook is refused too, since only the migration knows it.
    for (const char* text : {"Popup", "APP", "App", "app ", "", "terminalLook", "runtime"}) {
        EXPECT_EQ(settingsSectionFromRaw(text), std::nullopt) << text;
    }
    EXPECT_EQ(title(SettingsSection::appearance), "Popup");
    EXPECT_EQ(title(SettingsSection::runtimes), "Runtimes");
    EXPECT_EQ(symbol(SettingsSection::app), "macwindow");
}

// The hex texts are the table's decimal parts: 220, 62, 111 is DC, 3E, 6F. The pairs share that
// rose at opposite ends, as the trail of one and the lead of the other.
TEST(SettingsSection, AppAndPopupShareARose) {
    EXPECT_EQ(tint(SettingsSection::app).trail.hex(), "#DC3E6F");
    EXPECT_EQ(tint(SettingsSection::appearance).lead.hex(), "#DC3E6F");
    EXPECT_EQ(tint(SettingsSection::terminals).lead.hex(), "#2DB4A0");
    EXPECT_EQ(tint(SettingsSection::runtimes).trail.hex(), "#3776AB");
}

// Stored text that is no raw value stays in the defaults as it was; only the section shown falls
// back to the first.
TEST_F(Store, TheMigrationMovesOnlyTheOldTerminalLookSection) {
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> section;
        std::optional<std::string> tab;
        SettingsSection shown;
    };
    const std::vector<Case> cases{
        {"terminalLook", "terminals", "prompt", SettingsSection::terminals},
        {"terminals", "terminals", std::nullopt, SettingsSection::terminals},
        {"app", "app", std::nullopt, SettingsSection::app},
        {std::nullopt, std::nullopt, std::nullopt, SettingsSection::appearance},
        {"Popup", "Popup", std::nullopt, SettingsSection::appearance},
        {"APP", "APP", std::nullopt, SettingsSection::appearance},
        {"TerminalLook", "TerminalLook", std::nullopt, SettingsSection::appearance},
    };
    for (const auto& c : cases) {
        // The cases share one store, so both keys are cleared first; otherwise the tab written by
        // the first case would show up in the next.
        defaults.remove(settings::DefaultsKey::settingsSection);
        defaults.remove(settings::DefaultsKey::terminalTab);
        if (c.stored) {
            defaults.set(settings::DefaultsKey::settingsSection, *c.stored);
        }
        migrateStoredSection(defaults);
        const auto label = c.stored.value_or("(none)");
        EXPECT_EQ(defaults.string(settings::DefaultsKey::settingsSection), c.section) << label;
        EXPECT_EQ(defaults.string(settings::DefaultsKey::terminalTab), c.tab) << label;
        EXPECT_EQ(storedSection(defaults), c.shown) << label;
    }
}

TEST_F(Store, AChosenSectionIsStoredByRawValue) {
    storeSection(defaults, SettingsSection::runtimes);
    EXPECT_EQ(defaults.string(settings::DefaultsKey::settingsSection), "runtimes");
    // Another process sees it.
    platform::Defaults other{"dev.quillfen.Quillfen", home.config() / "defaults"};
    // A second object on the same file shows that the choice does not live in the first object
    // alone.
    EXPECT_EQ(storedSection(other), SettingsSection::runtimes);
}

// The widths run through the three rules of place in turn. 764 is the turning point: the menu
// starts at 594, less the gap and the bar that is 182, just where the centred bar starts.
TEST(TopBar, PlacesTheBarCentredThenBeforeTheMenuThenAfterTheButtons) {
    const TopBar bar{.gap = 12, .trafficLights = 60};
    const std::vector<Size> children{{400, 36}, {150, 32}};
    struct Case {
        const char* name;
        double windowWidth;
        double barX;
    };
    // The bounds span the window less 20 points each side.
    const std::vector<Case> cases{
        {"wide: centred in the window", 1200, 600 - 200},
        {"just fits centred", 764, 0},
        {"narrower: 12 points before the menu", 700, 0},
        {"very narrow: after the buttons' zone", 500, 20 + 60},
    };
    for (const auto& c : cases) {
        // The inset is equal on both sides, so the middle of the bounds is also the middle of the
        // window.
        const Rect bounds{20, 10, c.windowWidth - 40, 36};
        const auto placed = bar.place(bounds, children);
        ASSERT_TRUE(placed) << c.name;
        const double menuX = bounds.x + bounds.width - 150;
        EXPECT_EQ(placed->menu, (Point{menuX, 12})) << c.name;
        EXPECT_EQ(placed->sectionBar.y, 10) << c.name;
        EXPECT_EQ(placed->menu.y + 32 / 2.0, 10 + 36 / 2.0) << c.name << ": centred on the bar";
        const double centred = c.windowWidth / 2 - 200;
        if (std::string_view(c.name).starts_with("wide")) {
            EXPECT_EQ(placed->sectionBar.x + 200, c.windowWidth / 2) << c.name;
        } else if (std::string_view(c.name).starts_with("just")) {
            EXPECT_EQ(placed->sectionBar.x, centred) << c.name;
            EXPECT_EQ(menuX - (placed->sectionBar.x + 400), 12) << c.name;
        } else if (std::string_view(c.name).starts_with("narrower")) {
            EXPECT_LT(menuX - 12 - 400, centred) << c.name << ": the centred bar would be too close";
            EXPECT_EQ(placed->sectionBar.x, menuX - 12 - 400) << c.name;
        } else {
            EXPECT_EQ(placed->sectionBar.x, c.barX) << c.name;
            // The bar runs from 80 to 480 and the menu starts at 330: the zone of the window
            // buttons wins over the gap.
            EXPECT_GT(placed->sectionBar.x + 400, menuX) << c.name << ": they overlap";
        }
    }
}

TEST(TopBar, PlacesNothingUnlessThereAreTwoChildren) {
    const TopBar bar{.gap = 12, .trafficLights = 60};
    const Rect bounds{0, 0, 900, 40};
    EXPECT_FALSE(bar.place(bounds, std::vector<Size>{}));
    EXPECT_FALSE(bar.place(bounds, std::vector<Size>{{100, 20}}));
    EXPECT_FALSE(bar.place(bounds, std::vector<Size>{{100, 20}, {50, 20}, {10, 10}}));
}

// The gap and the buttons' zone count even with no children, hence 72. A proposed width replaces
// the sum, but the height still comes from the tallest child.
TEST(TopBar, ItsSize) {
    const TopBar bar{.gap = 12, .trafficLights = 60};
    const std::vector<Size> children{{400, 36}, {150, 32}};
    EXPECT_EQ(bar.sizeThatFits(std::nullopt, children), (Size{12 + 60 + 400 + 150, 36}));
    EXPECT_EQ(bar.sizeThatFits(900, children), (Size{900, 36}));
    EXPECT_EQ(bar.sizeThatFits(std::nullopt, std::vector<Size>{}), (Size{72, 0}));
}

TEST(SettingsRoot, PreviewHeightsFollowThePageWithFloors) {
    struct Case {
        double page;
        double popup;
        double terminal;
    };
    // 540 is where the popup meets its floor, 540 - 370 = 170. At 560 the popup is still above it
    // with 190, while the terminal preview, with 140 left, is already on its own.
    for (const auto& c : std::vector<Case>{{600, 230, 180}, {800, 430, 380}, {500, 170, 150}, {540, 170, 150},
                                           {560, 190, 150}, {0, 170, 150}}) {
        EXPECT_EQ(popupPreviewMaxHeight(c.page), c.popup) << c.page;
        EXPECT_EQ(terminalPreviewMaxHeight(c.page), c.terminal) << c.page;
    }
}

// Inputs a case leaves out keep their defaults. The runtimes case marks popup and look as changed
// to show that other sections' changes bring no button.
TEST(SettingsRoot, ResetButtons) {
    struct Case {
        const char* name;
        SettingsSection section;
        ResetInputs inputs;
        std::optional<ResetButton> button;
    };
    const std::vector<Case> cases{
        {"popup at default", SettingsSection::appearance, {.popupIsDefault = true}, ResetButton{"Reset Popup", false, ResetAction::popup}},
        {"popup changed", SettingsSection::appearance, {.popupIsDefault = false}, ResetButton{"Reset Popup", true, ResetAction::popup}},
        {"prompt tab, prompt in use, changed", SettingsSection::terminals,
         {.onPromptTab = true, .promptInUse = true, .promptIsDefault = false}, ResetButton{"Reset Prompt", true, ResetAction::prompt}},
        {"prompt tab, prompt in use, default", SettingsSection::terminals,
         {.onPromptTab = true, .promptInUse = true, .promptIsDefault = true}, ResetButton{"Reset Prompt", false, ResetAction::prompt}},
        {"prompt tab, another prompt in use", SettingsSection::terminals,
         {.onPromptTab = true, .promptInUse = false, .promptIsDefault = false}, std::nullopt},
        {"apps tab", SettingsSection::terminals, {.onPromptTab = false, .promptInUse = true, .promptIsDefault = false}, std::nullopt},
        {"app look default", SettingsSection::app, {.lookIsDefault = true}, ResetButton{"Reset App Look", false, ResetAction::appLook}},
        {"app look changed", SettingsSection::app, {.lookIsDefault = false}, ResetButton{"Reset App Look", true, ResetAction::appLook}},
        {"runtimes", SettingsSection::runtimes, {.popupIsDefault = false, .lookIsDefault = false}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resetButton(c.section, c.inputs), c.button) << c.name;
    }
}

// 313 is one short of two columns, as 327 / 164 is just under 2, so one column takes the space and
// stops at 220. 1000 makes six of (1000 - 70) / 6 = 155, and 100 goes below the minimum rather
// than overflow.
TEST(SettingsRoot, AdaptiveColumns) {
    struct Case {
        double available;
        AdaptiveColumns columns;
    };
    // The mode tiles: at least 150, at most 220, 14 apart.
    for (const auto& c : std::vector<Case>{{700, {4, (700 - 42) / 4.0}}, {600, {3, (600 - 28) / 3.0}},
                                           {150, {1, 150}}, {100, {1, 100}}, {1000, {6, 155}}, {313, {1, 220}}}) {
        EXPECT_EQ(adaptiveColumns(c.available, 150, 220, 14), c.columns) << c.available;
    }
}

TEST(SettingsRoot, TheGlowIsTheThemesPairElseTheSections) {
    const auto rose = *kit::AppTheme::fromPreset(AppThemeChoice::rose);
    // The next two checks mean something only for a theme without a pair, so the test stops here
    // if rose ever gets one.
    ASSERT_FALSE(rose.glows);
    EXPECT_EQ(windowGlow(rose, SettingsSection::terminals), tint(SettingsSection::terminals));
    EXPECT_EQ(windowGlow(rose, SettingsSection::runtimes), tint(SettingsSection::runtimes));
    for (auto choice : settings::allAppThemeChoices) {
        const auto theme = kit::AppTheme::forChoice(choice, settings::AppCustomColors::defaults());
        if (theme.glows) {
            for (auto section : allSettingsSections) {
                EXPECT_EQ(windowGlow(theme, section), *theme.glows) << settings::rawValue(choice);
            }
        }
    }
    EXPECT_EQ(windowGlowStrength(kit::ColorScheme::dark), 0.26);
    EXPECT_EQ(windowGlowStrength(kit::ColorScheme::light), 0.16);
}

namespace {

// menu keeps a reference to *look, and look is made from the store's defaults, so the order of the
// members matters: each is made after what it uses and destroyed before it.
struct LookMenu : Store {
    std::unique_ptr<kit::AppLook> look = std::make_unique<kit::AppLook>(settings::AppLookDefaults(defaults));
    int customized = 0;
    AppLookMenu menu{*look, [this] { ++customized; }};

    // Picks an entry by running its action. The list is asked for afresh each time and lives until
    // the loop ends, so the action runs while its entry still exists.
    void choose(const std::string& id) {
        for (auto& item : menu.items()) {
            if (item.id == id) {
                item.choose();
                return;
            }
        }
        ADD_FAILURE() << "no entry " << id;
    }
    // Made anew from the defaults on each call, so it shows what was saved and not what look holds
    // in memory.
    settings::AppLookDefaults stored() { return settings::AppLookDefaults(defaults); }
};

} // namespace

TEST_F(LookMenu, ItsEntries) {
    // Custom is chosen and given an accent of its own, so the checks below can tell the Custom
    // entry's dot and tick from those of the default look.
    look->setColors(AppThemeChoice::custom);
    auto custom = settings::AppCustomColors::defaults();
    custom.accent = *color::RGBA::fromHex("#123456", 1);
    look->setCustom(custom);
    const auto items = menu.items();
    std::vector<std::string> ids;
    for (const auto& item : items) {
        ids.push_back(item.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"mode.system", "mode.light", "mode.dark", "colors.rose", "colors.ocean",
                                             "colors.violet", "colors.mint", "colors.amber", "colors.graphite",
                                             "colors.custom", "customize"}));
    EXPECT_EQ(items[0].section, "Mode");
    EXPECT_TRUE(items[0].isChosen);
    EXPECT_FALSE(items[1].isChosen);
    EXPECT_EQ(items[2].mark, kit::ChoiceMark::symbol("moon.fill"));
    EXPECT_EQ(items[3].mark, kit::ChoiceMark::dot(kit::AppTheme::fromPreset(AppThemeChoice::rose)->light));
    EXPECT_EQ(items[9].mark, kit::ChoiceMark::dot(*color::RGBA::fromHex("#123456", 1)));
    EXPECT_TRUE(items[9].isChosen);
    EXPECT_EQ(items[10].title, "Customize Colors…");
    EXPECT_TRUE(items[10].isAction);
    EXPECT_EQ(items[10].section, std::nullopt);
}

// Each choice is applied and saved at once, so restore has to undo the store as well as the look.
// It goes back to the look at the press, not to the step before: light, dark and ocean are all
// undone together.
TEST_F(LookMenu, PreviewsThenRestoresTheLookOfTheLastPress) {
    menu.toggle();
    EXPECT_TRUE(menu.isOpen());
    choose("mode.light");
    choose("mode.dark");
    choose("colors.ocean");
    EXPECT_EQ(stored().appearance(), AppAppearance::dark);
    menu.restore();
    EXPECT_EQ(look->mode(), AppAppearance::system);
    EXPECT_EQ(look->colors(), AppThemeChoice::rose);
    EXPECT_EQ(stored().appearance(), AppAppearance::system);
    EXPECT_EQ(stored().themeChoice(), AppThemeChoice::rose);

    // The press that closes takes the look again: a later restore goes back to it.
    choose("colors.mint");
    // restore left the menu open, so this second press closes it, and it records mint as the look
    // to go back to.
    menu.toggle();
    EXPECT_FALSE(menu.isOpen());
    choose("colors.amber");
    menu.restore();
    EXPECT_EQ(look->colors(), AppThemeChoice::mint);
}

// No press has recorded a look to go back to, so dark stays.
TEST_F(LookMenu, WithoutAPressRestoreDoesNothing) {
    choose("mode.dark");
    menu.restore();
    EXPECT_EQ(look->mode(), AppAppearance::dark);
}

TEST_F(LookMenu, CustomizeRunsTheAction) {
    choose("customize");
    EXPECT_EQ(customized, 1);
    // Customize only calls back; it leaves the look itself untouched.
    EXPECT_TRUE(look->isDefault());
}

TEST_F(LookMenu, ItsSpokenLabel) {
    EXPECT_EQ(menu.accessibleLabel(), "App look, System, Rose");
    look->setMode(AppAppearance::dark);
    look->setColors(AppThemeChoice::graphite);
    EXPECT_EQ(menu.accessibleLabel(), "App look, Dark, Graphite");
}
