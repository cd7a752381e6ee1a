/*
 * Checks how the scripts in a package.json become suggestions, from finding the file to parsing
 * and caching it. Lookup starts at a folder and climbs until it meets such a file; the top-level
 * scripts object gives names and commands in file order, and a fig object can refine an entry.
 * Parsing is also tested directly on JSON text, while lookups go through an object that must
 * notice when the file has changed.
 */
#include "QuillfenCompletion/PackageScripts.hpp"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "QuillfenCompletion/tests/SuggestionNames.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::completion;
using quillfen::completion::test::names;
namespace fs = std::filesystem;
using quillfen::testing::TempHome;
using quillfen::testing::writeFile;

TEST(PackageScripts, FileOrderDescriptionsAndFig) {
    TempHome home;
    fs::path root = home.root() / "app";
    writeFile(root / "package.json", R"({
  "name": "x",
  "nested": {"scripts": {"zzz": "no"}},
  "scripts": {
    "test": "jest",
    "build": "tsc -p .",
    "we\"ird": "quoted",
    "lint": "eslint",
    "num": 3,
    "obj": {"a": 1}
  },
  "fig": {
    "build": {"description": "Compile", "priority": 80, "isDangerous": true, "displayName": "Build it"},
    "lint": {"priority": "high", "description": 5},
    "test": {"priority": 250}
  }
})");
    fs::create_directories(root / "src/a/b");
    fs::create_directories(root / "src/package.json"); // a folder of that name is passed over
    PackageScripts scripts;
    auto list = scripts.scripts((root / "src/a/b").string());
    // The entries num and obj drop out because their values are not strings.
    EXPECT_EQ(names(list), (std::vector<std::string>{"test", "build", "we\"ird", "lint"}));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].description, "jest");
    EXPECT_EQ(list[0].priority, 100); // clamped
    EXPECT_EQ(list[0].type, SuggestionKind::script);
    EXPECT_EQ(list[1].description, "Compile");
    EXPECT_EQ(list[1].priority, 80);
    EXPECT_TRUE(list[1].isDangerous);
    EXPECT_EQ(list[1].displayName, "Build it");
    // A fig value of the wrong type is passed over: the text priority falls back to 51, and the
    // numeric description to the script's command.
    EXPECT_EQ(list[3].priority, 51);
    EXPECT_EQ(list[3].description, "eslint");
}

TEST(PackageScripts, ShapesThatGiveNothing) {
    struct Case {
        const char* json;
        std::vector<std::string> names;
    };
    std::vector<Case> cases = {
        {R"({"scripts": ["a"]})", {}},
        {R"({"nested": {"scripts": {"a": "b"}}})", {}},
        {R"([1, 2])", {}},
        {R"({"scripts": {"b": "1", "a": "2"}, "x": {"scripts": {"c": "3"}}})", {"b", "a"}},
        {R"(not json)", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(PackageScripts::parse(c.json)), c.names) << c.json;
    }
    // Only the keys directly inside the top-level object count: x, under a, and z, inside an
    // array, are left out.
    EXPECT_EQ(PackageScripts::keyOrder("scripts", R"({"a": {"scripts": {"x": 1}}, "scripts": {"k2": [1, {"z": 2}], "k1": 1}})"),
              (std::vector<std::string>{"k2", "k1"}));
    PackageScripts scripts;
    EXPECT_TRUE(scripts.scripts("relative/dir").empty());
}

TEST(PackageScripts, CacheFollowsSizeAndTimeAndLimit) {
    TempHome home;
    fs::path file = home.root() / "p/package.json";
    writeFile(file, R"({"scripts": {"a": "1"}})");
    PackageScripts scripts;
    std::string dir = (home.root() / "p").string();
    EXPECT_EQ(names(scripts.scripts(dir)), std::vector<std::string>{"a"});
    writeFile(file, R"({"scripts": {"b": "1"}})"); // same size
    // Both contents have the same length, so only the modification time can reveal the edit;
    // setting it outright avoids relying on how finely the file system stamps two quick writes.
    struct timespec times[2] = {{5000, 0}, {5000, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    EXPECT_EQ(names(scripts.scripts(dir)), std::vector<std::string>{"b"});

    std::string big = R"({"scripts": {"c": "1"}, "pad": ")";
    // The 2 leaves room for the closing quote and brace, so the text ends up one byte over the
    // accepted 1048576.
    big += std::string(1048577 - big.size() - 2, 'x') + "\"}";
    ASSERT_EQ(big.size(), 1048577u);
    writeFile(file, big);
    EXPECT_TRUE(scripts.scripts(dir).empty());
    // Removes the last x, just before the closing quote and brace, so the JSON stays valid and
    // lands exactly on the limit.
    big.erase(big.size() - 3, 1);
    writeFile(file, big);
    EXPECT_EQ(names(scripts.scripts(dir)), std::vector<std::string>{"c"});
}
