/*
 * Checks how ThemeStore saves, loads and reapplies a PromptDesign, using real files in a temporary
 * home. A save writes the design and the theme compiled from it, themes/custom.json; the shell
 * prompt follows only on request or when custom is already in use. The tests compare the files
 * with a fresh compile of an equal design.
 */
#include "QuillfenPrompt/ThemeStore.hpp"

#include "testing/TempHome.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillfen::prompt {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using ::testing::StartsWith;

class ThemeStoreDesignTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    // Members are initialised in the order they are declared, so home must stay above store and
    // config above customFile.
    ThemeStore store{home.paths()};
    fs::path config = home.config() / "quillfen";
    fs::path customFile = config / "themes/custom.json";

    // Builds a new, equal design on each call, so a test can save one and compare with another.
    // The added block is the one that tests address as text-1.
    PromptDesign edited() {
        PromptDesign design = PromptDesign::defaultDesign();
        design.addTextBlock("hello");
        return design;
    }
};

TEST_F(ThemeStoreDesignTest, SavingWithoutApplyWhileAnotherThemeIsInUse) {
    store.set("pure", GlyphChoice::unicode);
    const std::string before = qtest::readFile(config / "shell/prompt.zsh");
    store.saveDesign(edited(), false);
    EXPECT_EQ(Theme::parse(qtest::readFile(customFile)), edited().compile().theme);
    EXPECT_EQ(store.loadDesign(), edited());
    EXPECT_EQ(qtest::readFile(config / "shell/prompt.zsh"), before);
    EXPECT_FALSE(store.customInUse());
    // The file holds the sorted keys, pretty-printed.
    EXPECT_THAT(qtest::readFile(store.designFile()), StartsWith("{\n  \"blankLineBefore\" : true,\n  \"blocks\" : ["));
}

TEST_F(ThemeStoreDesignTest, SavingAppliesWhenAskedOrWhenCustomIsInUse) {
    store.saveDesign(edited(), true);
    EXPECT_TRUE(store.customInUse());
    EXPECT_EQ(store.readSelection()->glyphs, GlyphChoice::automatic);
    EXPECT_NE(qtest::readFile(config / "shell/prompt.zsh").find("hello"), std::string::npos);

    // Switches away from automatic, so that the next save shows whether the stored glyph choice is
    // kept.
    store.set("custom", GlyphChoice::ascii);
    PromptDesign changed = edited();
    changed.modifyBlock("text-1", [](PromptDesign::Block& b) { b.text = "changed"; });
    store.saveDesign(changed, false);
    EXPECT_EQ(store.readSelection()->glyphs, GlyphChoice::ascii);
    EXPECT_NE(qtest::readFile(config / "shell/prompt.zsh").find("changed"), std::string::npos);
}

TEST_F(ThemeStoreDesignTest, ADesignWhoseThemeWouldNotReadBackIsRefused) {
    PromptDesign design = PromptDesign::defaultDesign();
    // A prompt line takes at most 100 segments; a hundred blocks on top of the default design go
    // past that.
    for (int i = 0; i < 100; ++i) {
        design.addTextBlock("t");
    }
    try {
        store.saveDesign(design, true);
        FAIL() << "saved";
    } catch (const ThemeError& error) {
        EXPECT_THAT(error.what(), StartsWith("theme.prompt[0]"));
    }
    // Nothing may be written before the check, not even the design.
    EXPECT_FALSE(fs::exists(customFile));
    EXPECT_FALSE(fs::exists(store.designFile()));
    EXPECT_FALSE(fs::exists(config / "theme.json"));
}

TEST_F(ThemeStoreDesignTest, LoadDesignGivesNothingForAMissingLargeOrBrokenFile) {
    EXPECT_EQ(store.loadDesign(), std::nullopt);
    qtest::writeFile(store.designFile(), "{\"format\": 2}");
    EXPECT_EQ(store.loadDesign(), std::nullopt);
    // Trailing spaces are valid JSON, so only the size changes: 262,144 bytes still load and one
    // more does not.
    std::string padded = "{\"format\": 1}";
    padded += std::string(262'144 - padded.size(), ' ');
    qtest::writeFile(store.designFile(), padded);
    EXPECT_EQ(store.loadDesign(), PromptDesign::defaultDesign());
    qtest::writeFile(store.designFile(), padded + " ");
    EXPECT_EQ(store.loadDesign(), std::nullopt);
}

TEST_F(ThemeStoreDesignTest, ReapplyRebuildsCustomFromTheDesign) {
    store.saveDesign(edited(), true);
    PromptDesign changed = edited();
    changed.modifyBlock("text-1", [](PromptDesign::Block& b) { b.text = "rebuilt"; });
    // Writes the design file directly, so custom.json keeps the old theme until reapply compiles
    // the new design.
    qtest::writeFile(store.designFile(), nlohmann::json(changed).dump());
    store.reapply();
    EXPECT_EQ(Theme::parse(qtest::readFile(customFile)), changed.compile().theme);
    EXPECT_NE(qtest::readFile(config / "shell/prompt.zsh").find("rebuilt"), std::string::npos);

    // Without a design the stored theme is installed as it is.
    fs::remove(store.designFile());
    store.reapply();
    EXPECT_EQ(Theme::parse(qtest::readFile(customFile)), changed.compile().theme);
}

} // namespace
} // namespace quillfen::prompt
