/*
 * Builds tables of command names from executable paths and the shell's aliases, functions and
 * builtins, then checks what the tables offer. The build tests fix which source wins for a name
 * and which names are left out; the suggestion tests fix ranking and row contents against a small
 * spec index written to disk. The last test covers alias expansion, which works on a plain map and
 * needs no table.
 */
#include <gtest/gtest.h>

#include "QuillfenCompletion/CommandNames.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::completion {
namespace {

using protocol::ShellCommands;
using protocol::ShellNames;
using Kind = CommandNames::Kind;

ShellNames::Name alias(std::string name, std::string value) { return {ShellNames::Kind::alias, std::move(name), std::move(value)}; }
ShellNames::Name function(std::string name) { return {ShellNames::Kind::function, std::move(name), ""}; }
ShellNames::Name builtin(std::string name) { return {ShellNames::Kind::builtin, std::move(name), ""}; }

// With the default empty home no folder is shortened to a tilde, so details show the full folder.
CommandNames table(std::vector<std::string> paths, std::vector<ShellNames::Name> names = {}, std::string home = "") {
    return CommandNames(ShellCommands{std::move(paths), {}}, std::move(names), home);
}

// A spec folder whose index describes some commands.
struct Store {
    // Declared before store, and so destroyed after it: the home outlives the store that was
    // opened on a folder inside it.
    testing::TempHome home;
    std::unique_ptr<SpecStore> store;
    // The index is written before the store is made, so the store finds it whenever it reads the
    // folder.
    explicit Store(const std::string& index) {
        testing::writeFile(home.root() / "specs/index.json", index);
        store = std::make_unique<SpecStore>(home.root() / "specs");
    }
};

std::vector<std::string> shown(const std::vector<Suggestion>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) {
        out.push_back(s.displayName);
    }
    return out;
}

TEST(CommandNamesBuild, FirstSourceWins) {
    // An alias beats a function, a function beats a builtin and all of them beat a path. The alias
    // ll therefore hides /usr/local/bin/ll, echo stays a function although the builtin comes first
    // in the list, and git keeps the folder of its first path.
    auto names = table({"/usr/local/bin/ll", "/opt/homebrew/bin/git", "/usr/bin/git", "/usr/bin/echo"},
                       {builtin("echo"), function("echo"), alias("ll", "ls -l")});
    ASSERT_EQ(names.entries.size(), 3u);
    EXPECT_EQ(names.entries[0], (CommandNames::Entry{"ll", Kind::alias, "ls -l"}));
    EXPECT_EQ(names.entries[1], (CommandNames::Entry{"echo", Kind::function, "function"}));
    EXPECT_EQ(names.entries[2], (CommandNames::Entry{"git", Kind::command, "/opt/homebrew/bin"}));
    EXPECT_EQ(names.aliases, (std::map<std::string, std::string>{{"ll", "ls -l"}}));
    EXPECT_EQ(names.names.size(), 3u);
}

TEST(CommandNamesBuild, HomeFoldersAndSkippedPaths) {
    // The home folder is shortened only at a folder boundary, so /Users/anna keeps its full path
    // next to /Users/ann. "bare" has no folder and "/usr/bin/" no file name, and neither makes an
    // entry.
    auto names = table({"/Users/ann/bin/tool", "/Users/ann/t2", "/Users/anna/bin/x", "bare", "/usr/bin/"}, {}, "/Users/ann");
    ASSERT_EQ(names.entries.size(), 3u);
    EXPECT_EQ(names.entries[0].detail, "~/bin");
    EXPECT_EQ(names.entries[1].detail, "~");
    EXPECT_EQ(names.entries[2].detail, "/Users/anna/bin");
    EXPECT_EQ(table({"/Users/ann/bin/tool"}).entries[0].detail, "/Users/ann/bin");
    // Without either list the table is empty; that is a valid state and not an error.
    EXPECT_EQ(CommandNames(std::nullopt, std::nullopt, "").entries.size(), 0u);
}

TEST(CommandNamesBuild, NameRule) {
    // Refused are an empty name, a leading _ . - + or =, TRAPINT, blanks, slashes, colons, control
    // characters (also U+0085, which takes two bytes) and names over 128 characters. An underscore
    // inside a name is fine, and TRA and trapint pass.
    for (const std::string& bad : std::vector<std::string>{"", "_x", ".x", "-x", "+x", "=x", "TRAPINT", "a b", "a\tb", "a/b", "a:b", "a\x7f", "a\xc2\x85",
                            std::string(129, 'a')}) {
        EXPECT_FALSE(CommandNames::isShown(bad)) << bad;
    }
    for (const std::string& good : std::vector<std::string>{"git", "x_y", "TRA", "trapint", "caf\xc3\xa9", std::string(128, 'a')}) {
        EXPECT_TRUE(CommandNames::isShown(good)) << good;
    }
    // 128 characters of two bytes each are still 128 characters.
    std::string wide;
    for (int i = 0; i < 128; ++i) {
        wide += "\xc3\xa9";
    }
    EXPECT_TRUE(CommandNames::isShown(wide));
    // The added e is character 129, one past the limit.
    EXPECT_FALSE(CommandNames::isShown(wide + "e"));
}

TEST(CommandNamesSuggestions, RankingTable) {
    Store specs(R"({"completions": ["gy", "git"], "descriptions": {"gy": "the gy tool", "git": "version control"}})");
    const SpecStore& store = *specs.store;
    struct Case {
        std::vector<std::string> paths;
        std::vector<ShellNames::Name> names;
        std::string query;
        FrecencyTable used;
        std::vector<std::string> expected;
    };
    // Frequent use lifts gimp above git, but an exact match stays first even against a score of 9.
    // A capital in the query must match, so "Gi" finds only Git, while "gi" finds both and puts
    // git first. Of vi and vim the shorter one leads. In the z row the command zz comes before the
    // function zf although f sorts before z, so at equal length kind counts before the alphabet.
    const std::vector<Case> cases = {
        {{"/b/git", "/b/gimp"}, {}, "gi", {{"gimp", 3}}, {"gimp", "git"}},
        {{"/b/git-lfs", "/b/git"}, {}, "git", {{"git-lfs", 9}}, {"git", "git-lfs"}},
        {{"/b/Git", "/b/git"}, {}, "Gi", {}, {"Git"}},
        {{"/b/Git", "/b/git"}, {}, "gi", {}, {"git", "Git"}},
        {{"/b/cx"}, {builtin("cd")}, "c", {}, {"cd", "cx"}},
        {{"/b/vim", "/b/vi"}, {}, "v", {}, {"vi", "vim"}},
        {{"/b/gy"}, {alias("gx", "git x")}, "g", {}, {"gx", "gy"}},
        {{"/b/hy", "/b/hx"}, {}, "h", {}, {"hx", "hy"}},
        {{"/b/zz"}, {function("zf"), builtin("zb")}, "z", {}, {"zb", "zz", "zf"}},
        {{"/b/ls"}, {}, "x", {}, {}},
    };
    for (const auto& c : cases) {
        auto names = table(c.paths, c.names);
        EXPECT_EQ(shown(names.suggestions(c.query, 200, c.used, store)), c.expected) << c.query;
    }
}

TEST(CommandNamesSuggestions, RowFields) {
    Store specs(R"({"completions": ["git"], "descriptions": {"git": "version control"}})");
    auto names = table({"/usr/bin/git", "/usr/bin/gitk"}, {alias("g", "git status"), function("gf"), builtin("getopts")});
    auto rows = names.suggestions("g", 200, {}, *specs.store);
    // The exact match g leads. The builtin getopts stands above the shorter gf, and gf, though a
    // function, stands above the longer command gitk.
    ASSERT_EQ(shown(rows), (std::vector<std::string>{"g", "git", "getopts", "gf", "gitk"}));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Ids are positions in the ranked list, so a row's id changes with the query.
        EXPECT_EQ(rows[i].id, static_cast<std::int64_t>(i));
        EXPECT_EQ(rows[i].kind, SuggestionKind::subcommand);
        EXPECT_EQ(rows[i].priority, 50);
        EXPECT_EQ(rows[i].usageContext, std::optional<std::string>(""));
        EXPECT_EQ(rows[i].highlights, std::vector<int>{0});
        EXPECT_EQ(rows[i].matchedName, rows[i].displayName);
    }
    // An alias is described by its value and git by the text in the index. gitk has no text there
    // and falls back to its folder.
    EXPECT_EQ(rows[0].description, "git status");
    EXPECT_EQ(rows[1].description, "version control");
    EXPECT_EQ(rows[2].description, "shell builtin");
    EXPECT_EQ(rows[3].description, "function");
    EXPECT_EQ(rows[4].description, "/usr/bin");
    // A limit of 0 gives no rows. An empty query matches every name, so only the limit of 2 cuts
    // the five entries down.
    EXPECT_TRUE(names.suggestions("g", 0, {}, *specs.store).empty());
    EXPECT_EQ(names.suggestions("", 2, {}, *specs.store).size(), 2u);
}

TEST(CommandNamesInfos, OneRecordPerEntry) {
    // No spec store is involved here, so git is described by its folder and not by an index text.
    auto infos = table({"/usr/bin/git"}, {alias("g", "git")}).infos();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].names, std::vector<std::string>{"g"});
    EXPECT_EQ(infos[0].description, "git");
    EXPECT_EQ(infos[1].description, "/usr/bin");
    EXPECT_EQ(infos[1].type, SuggestionKind::subcommand);
    EXPECT_EQ(infos[1].priority, 50);
}

TEST(CommandNamesExpand, AliasTable) {
    using Words = std::vector<std::string>;
    // Expansion repeats on the first word: ll becomes ls -l, then ls becomes ls -G, giving ls -G
    // -l. The ls in that result is not expanded again, or it would never end. The cycle a, b, a
    // gives back the typed word, as do empty and blank values. Of "cd src && make" only the last
    // command is kept, and the quoted 'my repo' stays one word without its quotes.
    std::map<std::string, std::string> aliases = {
        {"ll", "ls -l"}, {"ls", "ls -G"}, {"a", "b"}, {"b", "a"}, {"e", ""}, {"blank", "   "}, {"mk", "cd src && make"},
        {"g", "git -C 'my repo'"},
    };
    EXPECT_EQ(CommandNames::expandAliases("ll", aliases), (Words{"ls", "-G", "-l"}));
    EXPECT_EQ(CommandNames::expandAliases("a", aliases), (Words{"a"}));
    EXPECT_EQ(CommandNames::expandAliases("e", aliases), (Words{"e"}));
    EXPECT_EQ(CommandNames::expandAliases("blank", aliases), (Words{"blank"}));
    EXPECT_EQ(CommandNames::expandAliases("mk", aliases), (Words{"make"}));
    EXPECT_EQ(CommandNames::expandAliases("g", aliases), (Words{"git", "-C", "my repo"}));
    EXPECT_EQ(CommandNames::expandAliases("x", {}), (Words{"x"}));
}

} // namespace
} // namespace quillfen::completion
