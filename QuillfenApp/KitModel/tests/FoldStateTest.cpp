#include "QuillfenApp/KitModel/FoldState.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "QuillfenSettings/AppDefaults.hpp"
#include "testing/TempHome.hpp"

namespace platform = quillfen::platform;
namespace settings = quillfen::settings;
using quillfen::kit::FoldState;
using quillfen::kit::Spring;

namespace {

struct FoldFixture : ::testing::Test {
    quillfen::testing::TempHome home;
    platform::Defaults defaults{"dev.quillfen.Quillfen", home.config() / "defaults"};
    std::string key{settings::DefaultsKey::colorsFoldSchemes};

    FoldState fold() { return FoldState(defaults, key); }
    // What another launch would read: the domain's file itself.
    nlohmann::json onDisk() { return nlohmann::json::parse(quillfen::testing::readFile(defaults.file())); }
};

struct Heard {
    std::string key;
    std::optional<Spring> animation;
};

} // namespace

TEST_F(FoldFixture, ReadsTheDefaultUntilChangedAndAnyOtherTextAsFolded) {
    struct Row {
        const char* name;
        std::optional<nlohmann::json> stored;
        bool defaultOpen;
        bool open;
    };
    const Row rows[] = {
        {"absent, default open", std::nullopt, true, true},
        {"absent, default folded", std::nullopt, false, false},
        {"empty text keeps the default", "", true, true},
        {"open", "open", false, true},
        {"folded", "folded", true, false},
        {"another case", "Open", true, false},
        {"unknown text", "yes", true, false},
        {"padded", " open", true, false},
        {"not a text keeps the default", true, true, true},
        {"not a text keeps the default folded", 1, false, false},
    };
    for (const auto& row : rows) {
        if (row.stored) {
            defaults.set(key, *row.stored);
        } else {
            defaults.remove(key);
        }
        EXPECT_EQ(fold().isOpen(row.defaultOpen), row.open) << row.name;
    }
}

TEST_F(FoldFixture, ChangesStoreOpenOrFoldedAndOutliveTheDefault) {
    auto state = fold();
    EXPECT_EQ(state.stored(), "");
    EXPECT_FALSE(std::filesystem::exists(defaults.file()));

    state.setOpen(true);
    EXPECT_EQ(onDisk()[key], "open");
    EXPECT_TRUE(fold().isOpen(false));

    state.setOpen(false);
    // Folded is stored as such, so a section whose default turns to open stays folded.
    EXPECT_EQ(onDisk()[key], "folded");
    EXPECT_FALSE(fold().isOpen(true));

    // An unexpected value is overwritten by the next change.
    defaults.set(key, "sideways");
    EXPECT_FALSE(state.isOpen(true));
    state.change(true, false);
    EXPECT_EQ(onDisk()[key], "open");
}

TEST_F(FoldFixture, KeysAreIndependent) {
    FoldState homebrew(defaults, std::string(settings::DefaultsKey::runtimesFoldHomebrew));
    FoldState apps(defaults, std::string(settings::DefaultsKey::appsFoldSupported));
    homebrew.setOpen(true);
    EXPECT_TRUE(homebrew.isOpen(false));
    EXPECT_FALSE(apps.isOpen(false));
    EXPECT_TRUE(apps.isOpen(true));
    EXPECT_EQ(onDisk(), (nlohmann::json{{"runtimesFold.homebrew", "open"}}));
}

TEST_F(FoldFixture, EveryChangeIsHeardWithItsAnimation) {
    std::vector<Heard> heard;
    const auto id = FoldState::changes().connect(
        [&](const std::string& changed, std::optional<Spring> animation) { heard.push_back({changed, animation}); });
    auto one = fold();
    auto other = fold();

    one.change(true, false);
    one.change(false, true);
    one.setOpen(true);
    FoldState::changes().disconnect(id);
    one.setOpen(false);

    ASSERT_EQ(heard.size(), 3u);
    for (const auto& h : heard) {
        EXPECT_EQ(h.key, key);
    }
    // The fold spring, none when motion is reduced, none for a plain set.
    EXPECT_EQ(heard[0].animation, (Spring{0.45, 1.0}));
    EXPECT_EQ(heard[1].animation, std::nullopt);
    EXPECT_EQ(heard[2].animation, std::nullopt);
    // A second holder of the same key reads what the first stored.
    EXPECT_FALSE(other.isOpen(true));
}
