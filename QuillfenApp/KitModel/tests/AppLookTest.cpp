#include "QuillfenApp/KitModel/AppLook.hpp"

#include <gtest/gtest.h>

#include "testing/TempHome.hpp"

namespace settings = quillfen::settings;
namespace color = quillfen::color;
namespace platform = quillfen::platform;
using quillfen::kit::AppLook;
using settings::AppAppearance;
using settings::AppCustomColors;
using settings::AppThemeChoice;

namespace {

struct LookFixture : ::testing::Test {
    quillfen::testing::TempHome home;
    platform::Defaults defaults{"dev.quillfen.Quillfen", home.config() / "defaults"};
    std::vector<AppLook::Field> seen;

    std::unique_ptr<AppLook> make() {
        auto look = std::make_unique<AppLook>(settings::AppLookDefaults(defaults));
        look->changed.connect([this](AppLook::Field f) { seen.push_back(f); });
        return look;
    }
};

AppCustomColors yellowAccent() {
    auto c = AppCustomColors::defaults();
    c.accent = *color::RGBA::fromHex("#FFFF00", 1);
    return c;
}

} // namespace

TEST_F(LookFixture, ReadsTheStoreAndFallsBack) {
    auto fresh = make();
    EXPECT_EQ(fresh->mode(), AppAppearance::system);
    EXPECT_EQ(fresh->colors(), AppThemeChoice::rose);
    EXPECT_EQ(fresh->custom(), AppCustomColors::defaults());
    EXPECT_TRUE(fresh->isDefault());

    defaults.set("appAppearance", "dark");
    defaults.set("appColors", "mint");
    defaults.set("appCustomAccent", "#FFFF00");
    auto stored = make();
    EXPECT_EQ(stored->mode(), AppAppearance::dark);
    EXPECT_EQ(stored->colors(), AppThemeChoice::mint);
    EXPECT_EQ(stored->custom(), yellowAccent());
    EXPECT_EQ(stored->theme().light.hex(), "#0B7F62");
}

TEST_F(LookFixture, SameModeWritesAgainWithoutNotifying) {
    auto look = make();
    ASSERT_FALSE(defaults.string("appAppearance"));
    look->setMode(AppAppearance::system);
    EXPECT_EQ(defaults.string("appAppearance"), "system");
    EXPECT_TRUE(seen.empty());
    look->setMode(AppAppearance::light);
    EXPECT_EQ(defaults.string("appAppearance"), "light");
    EXPECT_EQ(seen, std::vector{AppLook::Field::mode});
}

TEST_F(LookFixture, LoadingChangesWithoutWriting) {
    auto look = make();
    look->loading = true;
    look->setColors(AppThemeChoice::violet);
    EXPECT_EQ(look->colors(), AppThemeChoice::violet);
    EXPECT_EQ(seen, std::vector{AppLook::Field::colors});
    EXPECT_FALSE(defaults.string("appColors"));
    look->loading = false;
    look->setColors(AppThemeChoice::amber);
    EXPECT_EQ(defaults.string("appColors"), "amber");
}

TEST_F(LookFixture, CustomIsNeverWritten) {
    auto look = make();
    look->setCustom(yellowAccent());
    EXPECT_EQ(seen, std::vector{AppLook::Field::custom});
    look->setCustom(yellowAccent());
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_FALSE(defaults.string("appCustomAccent"));
    EXPECT_EQ(look->theme().light.hex(), "#C93452"); // rose is still the choice
    look->setColors(AppThemeChoice::custom);
    EXPECT_EQ(look->theme().light.hex(), "#9E9E00");
}

TEST_F(LookFixture, ApplyAssignsOnlyWhatDiffersInOrder) {
    auto look = make();
    look->apply(AppAppearance::system, AppThemeChoice::rose, AppCustomColors::defaults());
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(defaults.string("appAppearance"));
    EXPECT_FALSE(defaults.string("appColors"));

    look->loading = true;
    look->apply(AppAppearance::dark, AppThemeChoice::custom, yellowAccent());
    look->loading = false;
    EXPECT_EQ(seen, (std::vector{AppLook::Field::mode, AppLook::Field::colors, AppLook::Field::custom}));
    EXPECT_FALSE(defaults.string("appAppearance"));

    look->apply(AppAppearance::light, AppThemeChoice::custom, yellowAccent());
    EXPECT_EQ(defaults.string("appAppearance"), "light");
    EXPECT_FALSE(defaults.string("appColors"));
}

TEST_F(LookFixture, DefaultIgnoresCustomColours) {
    defaults.set("appCustomAccent", "#FFFF00");
    auto look = make();
    EXPECT_TRUE(look->isDefault());
    look->setColors(AppThemeChoice::ocean);
    EXPECT_FALSE(look->isDefault());
    look->setColors(AppThemeChoice::rose);
    look->setMode(AppAppearance::dark);
    EXPECT_FALSE(look->isDefault());
}
