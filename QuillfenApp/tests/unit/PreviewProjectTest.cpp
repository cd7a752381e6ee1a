// The rows of the settings window's preview popup, from a sample project made and
// removed for the purpose.
#include "QuillfenApp/SettingsWindowHost/PreviewProject.hpp"

#include <gtest/gtest.h>


#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;

struct Preview : ::testing::Test {
    quillfen::testing::TempHome home;
    fs::path temporary = home.root() / "tmp";
    std::shared_ptr<completion::CompletionEngine> engine;

    void SetUp() override {
        // The specs the bundle ships: pnpm's scripts come from the package.json of the
        // folder it runs in.
        const fs::path specs = fs::path(QUILLFEN_BIN_DIR).parent_path() / "Resources/specs";
        ASSERT_TRUE(fs::exists(specs / "pnpm.json"));
        fs::create_directories(temporary);
        engine = std::make_shared<completion::CompletionEngine>(std::make_shared<completion::SpecStore>(specs), nullptr,
                                                                200, home.paths());
    }
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temporary)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(Preview, TheSampleProjectsScriptsAreTheRowsAndItsFolderIsGone) {
    auto rows = makePreviewProject(engine.get(), temporary);
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(row.displayName);
    }
    // In the order the project lists them.
    std::vector<std::string> scripts;
    for (const auto& name : names) {
        for (const char* script : {"dev", "build", "build:ios:qa", "test", "lint"}) {
            if (name == script) {
                scripts.push_back(name);
            }
        }
    }
    EXPECT_EQ(scripts, (std::vector<std::string>{"dev", "build", "build:ios:qa", "test", "lint"}));
    EXPECT_LE(rows.size(), 14u);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Preview, NoEngineOrNoFolderGivesNoRows) {
    EXPECT_TRUE(makePreviewProject(nullptr, temporary).empty());
    EXPECT_TRUE(makePreviewProject(engine.get(), home.root() / "missing").empty());
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
} // namespace quillfen::app
