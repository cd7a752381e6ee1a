#include "platform/UserPaths.hpp"

#include <gtest/gtest.h>

#include "testing/TempHome.hpp"

namespace quillfen::platform {
namespace {

namespace fs = std::filesystem;

TEST(UserPaths, ResolvesFoldersFromTheEnvironment) {
    UserPaths plain(Environment{{"HOME", "/Users/ann"}});
    EXPECT_EQ(plain.home(), "/Users/ann");
    EXPECT_EQ(plain.zdotdir(), "/Users/ann");
    EXPECT_EQ(plain.configDirectory(), "/Users/ann/.config/quillfen");
    EXPECT_EQ(plain.shellDirectory(), "/Users/ann/.config/quillfen/shell");

    UserPaths set(Environment{{"HOME", "/h"}, {"ZDOTDIR", "/z"}, {"XDG_CONFIG_HOME", "/c"}});
    EXPECT_EQ(set.zshStartupFile(), "/z/.zshrc");
    EXPECT_EQ(set.bashStartupFile(), "/h/.bashrc");
    EXPECT_EQ(set.binDirectory(), "/c/quillfen/shell/bin");
    EXPECT_EQ(set.directory("XDG_DATA_HOME", ".local/share"), "/h/.local/share");
    EXPECT_FALSE(set.environmentURL("KITTY_CONFIG_DIRECTORY"));
}

TEST(UserPaths, EmptyVariablesCountAsUnset) {
    UserPaths paths(Environment{{"HOME", ""}, {"ZDOTDIR", ""}, {"XDG_CONFIG_HOME", ""}});
    EXPECT_FALSE(paths.home().empty());
    EXPECT_NE(paths.home(), "");
    EXPECT_EQ(paths.zdotdir(), paths.home());
    EXPECT_EQ(paths.xdgConfig(), paths.home() / ".config");
}

TEST(UserPaths, RelativeXdgValuesAreIgnored) {
    // Every reader of the same environment must find the same folder: a relative XDG
    // base would move with the current folder, so it counts as unset.
    UserPaths paths(Environment{{"HOME", "/h"}, {"ZDOTDIR", "z"}, {"XDG_CONFIG_HOME", "conf"},
                                {"XDG_DATA_HOME", "data"}, {"TMPDIR", "t"}});
    EXPECT_EQ(paths.xdgConfig(), "/h/.config");
    EXPECT_EQ(paths.xdgData(), "/h/.local/share");
    EXPECT_EQ(paths.temporaryDirectory(), "/tmp");
    EXPECT_EQ(paths.zdotdir(), fs::current_path() / "z");
}

// The installer's reading: HOME as set, never looked up, and none without it.
TEST(UserPaths, XdgBasesUnderTheHomeVariable) {
    struct Case {
        const char* name;
        Environment environment;
        XdgBase base;
        std::optional<fs::path> expected;
    } cases[] = {
        {"fallback under HOME", {{"HOME", "/h"}}, XdgBase::cache, "/h/.cache"},
        {"data fallback", {{"HOME", "/h"}}, XdgBase::data, "/h/.local/share"},
        {"config fallback", {{"HOME", "/h"}}, XdgBase::config, "/h/.config"},
        {"absolute value", {{"HOME", "/h"}, {"XDG_CACHE_HOME", "/c"}}, XdgBase::cache, "/c"},
        {"absolute value without HOME", {{"XDG_DATA_HOME", "/d"}}, XdgBase::data, "/d"},
        {"relative value ignored", {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "conf"}}, XdgBase::config, "/h/.config"},
        {"empty value ignored", {{"HOME", "/h"}, {"XDG_CACHE_HOME", ""}}, XdgBase::cache, "/h/.cache"},
        {"empty HOME kept", {{"HOME", ""}}, XdgBase::cache, ".cache"},
        {"relative HOME kept", {{"HOME", "h"}}, XdgBase::cache, "h/.cache"},
        {"no HOME", {}, XdgBase::cache, std::nullopt},
        {"no HOME, relative value", {{"XDG_CACHE_HOME", "c"}}, XdgBase::cache, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserPaths(c.environment).xdgBaseUnderHomeVariable(c.base), c.expected) << c.name;
    }
}

TEST(UserPaths, DataDefaultsAndTemporaryFolders) {
    UserPaths plain(Environment{{"HOME", "/h"}});
    EXPECT_EQ(plain.dataDirectory(), "/h/.local/share/quillfen");
    EXPECT_EQ(plain.defaultsDirectory(), "/h/.config/quillfen/defaults");
    EXPECT_EQ(plain.temporaryDirectory(), "/tmp");
    EXPECT_FALSE(plain.variable("PATH"));

    UserPaths set(Environment{{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}, {"TMPDIR", "/t"}, {"PATH", ""}});
    EXPECT_EQ(set.dataDirectory(), "/d/quillfen");
    EXPECT_EQ(set.temporaryDirectory(), "/t");
    EXPECT_EQ(set.variable("PATH"), "");
}

TEST(UserPaths, Abbreviates) {
    struct Case {
        std::string home, path, expected;
    } cases[] = {
        {"/Users/ann", "/Users/ann", "~"},
        {"/Users/ann", "/Users/ann/.zshrc", "~/.zshrc"},
        {"/Users/ann", "/Users/ann2/x", "/Users/ann2/x"},
        {"/Users/ann", "/Users/ANN/x", "/Users/ANN/x"},
        {"/", "/etc/x", "/etc/x"},
        {"/", "/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserPaths(Environment{{"HOME", c.home}}).abbreviated(c.path), c.expected) << c.home << " " << c.path;
    }
}

TEST(UserPaths, ExpandsPaths) {
    UserPaths paths(Environment{{"HOME", "/Users/ann"}});
    std::string cwd = fs::current_path().string();
    EXPECT_EQ(paths.expandPath("~"), "/Users/ann");
    EXPECT_EQ(paths.expandPath("~/"), "/Users/ann/");
    EXPECT_EQ(paths.expandPath("~/a/b"), "/Users/ann/a/b");
    EXPECT_EQ(paths.expandPath("name"), "name");
    EXPECT_EQ(paths.expandPath("/abs/../x"), "/abs/../x");
    EXPECT_EQ(paths.expandPath("~bob/x"), cwd + "/~bob/x");
    EXPECT_EQ(paths.expandPath("./a/../b"), cwd + "/b");
}

TEST(UserPaths, BashLoginFileIsTheFirstThatExists) {
    testing::TempHome home;
    UserPaths paths(Environment{{"HOME", home.home().string()}});
    EXPECT_EQ(paths.bashLoginFile(), home.home() / ".bash_profile");
    testing::writeFile(home.home() / ".profile", "");
    EXPECT_EQ(paths.bashLoginFile(), home.home() / ".profile");
    testing::writeFile(home.home() / ".bash_login", "");
    EXPECT_EQ(paths.bashLoginFile(), home.home() / ".bash_login");
    // A link to a file counts as existing.
    fs::create_symlink(home.home() / ".profile", home.home() / ".bash_profile");
    EXPECT_EQ(paths.bashLoginFile(), home.home() / ".bash_profile");
}

} // namespace
} // namespace quillfen::platform
