#include "QuillfenCompletion/GitRefs.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "QuillfenCompletion/tests/SuggestionNames.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::completion;
using quillfen::completion::test::names;
namespace fs = std::filesystem;
using quillfen::testing::TempHome;
using quillfen::testing::writeFile;
using Named = GitRefs::Named;

namespace {

void sh(const std::string& command) {
    std::string full = "set -e; export GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@x "
                       "GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@x; " +
                       command + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(full.c_str()), 0) << command;
}

std::vector<std::string> descriptions(const std::vector<SuggestionInfo>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) {
        out.push_back(s.description.value_or("<none>"));
    }
    return out;
}

void setModified(const fs::path& p, long seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

struct Repo {
    TempHome home;
    fs::path dir = home.root() / "repo";
    GitRefs refs{home.home().string(), home.config().string()};

    Repo() {
        fs::create_directories(dir);
        sh("cd '" + dir.string() + "' && git init -q -b main && echo a > f && git add f && git commit -qm first");
    }
    std::string git(const std::string& args) { return "git -C '" + dir.string() + "' " + args; }
};

} // namespace

TEST(GitRefs, BranchesTagsRemotesStashesFromARealRepository) {
    Repo r;
    ASSERT_NO_FATAL_FAILURE(sh(r.git("branch feature/deep/x") + " && " + r.git("branch old") + " && " +
                               r.git("tag v1") + " && " + r.git("tag v2")));
    ASSERT_NO_FATAL_FAILURE(sh(r.git("pack-refs --all") + " && " + r.git("commit -q --allow-empty -m second") + " && " +
                               r.git("branch fresh")));
    ASSERT_TRUE(fs::exists(r.dir / ".git/refs/heads/main"));
    // Loose refs come newest first; pin the times so the order is known.
    setModified(r.dir / ".git/refs/heads/fresh", 3000);
    setModified(r.dir / ".git/refs/heads/main", 2000);
    ASSERT_NO_FATAL_FAILURE(sh(r.git("remote add origin https://user:secret-token@example.com/team/repo.git") + " && " +
                               r.git("remote add backup git@example.com:team/repo.git") + " && " +
                               r.git("update-ref refs/remotes/origin/main HEAD") + " && " +
                               r.git("update-ref refs/remotes/origin/only-remote HEAD") + " && " +
                               r.git("update-ref refs/remotes/backup/only-remote HEAD") + " && " +
                               r.git("update-ref refs/remotes/origin/nested/topic HEAD") + " && " +
                               r.git("symbolic-ref refs/remotes/origin/HEAD refs/remotes/origin/main")));
    ASSERT_NO_FATAL_FAILURE(
        sh("cd '" + r.dir.string() +
           "' && echo b > f && git stash -q -m 'first stash' && echo c > f && git stash -q -m 'second stash'"));

    std::string cwd = (r.dir).string();
    auto branches = r.refs.suggestions(NativeGenerator::gitBranches, cwd);
    // Loose main and fresh first (newest first), then packed-only branches in packed order.
    EXPECT_EQ(names(branches), (std::vector<std::string>{"fresh", "main", "feature/deep/x", "old"}));
    EXPECT_EQ(descriptions(branches), (std::vector<std::string>{"Branch", "Current branch", "Branch", "Branch"}));
    EXPECT_EQ(branches[0].priority, 75);
    EXPECT_EQ(branches[0].type, std::nullopt);

    auto all = r.refs.suggestions(NativeGenerator::gitAllBranches, cwd);
    std::vector<std::string> allNames = names(all);
    std::vector<std::string> remoteOnes(allNames.begin() + 4, allNames.end());
    std::sort(remoteOnes.begin(), remoteOnes.end());
    EXPECT_EQ(remoteOnes, (std::vector<std::string>{"nested/topic", "only-remote"}));
    for (std::size_t i = 4; i < all.size(); ++i) {
        EXPECT_TRUE(all[i].description->starts_with("Remote branch · ")) << *all[i].description;
    }

    EXPECT_EQ(names(r.refs.suggestions(NativeGenerator::gitTags, cwd)), (std::vector<std::string>{"v1", "v2"}));

    auto remotes = r.refs.suggestions(NativeGenerator::gitRemotes, cwd);
    EXPECT_EQ(names(remotes), (std::vector<std::string>{"origin", "backup"}));
    EXPECT_EQ(descriptions(remotes),
              (std::vector<std::string>{"https://example.com/team/repo.git", "git@example.com:team/repo.git"}));

    auto stashes = r.refs.suggestions(NativeGenerator::gitStashes, (r.dir / "sub/../").string());
    EXPECT_EQ(names(stashes), (std::vector<std::string>{"stash@{0}", "stash@{1}"}));
    EXPECT_EQ(descriptions(stashes), (std::vector<std::string>{"On main: second stash", "On main: first stash"}));
}

TEST(GitRefs, LinkedWorktreeReadsHeadFromItsOwnFolder) {
    Repo r;
    ASSERT_NO_FATAL_FAILURE(
        sh(r.git("branch other") + " && " + r.git("tag t1") + " && " + r.git("worktree add -q ../wt other")));
    ASSERT_NO_FATAL_FAILURE(sh(r.git("config alias.co checkout")));
    fs::path wt = r.home.root() / "wt";
    fs::create_directories(wt / "deep");
    auto branches = r.refs.suggestions(NativeGenerator::gitBranches, (wt / "deep").string());
    ASSERT_EQ(branches.size(), 2u);
    for (const auto& b : branches) {
        EXPECT_EQ(*b.description, b.names[0] == "other" ? "Current branch" : "Branch");
    }
    EXPECT_EQ(names(r.refs.suggestions(NativeGenerator::gitTags, wt.string())), std::vector<std::string>{"t1"});
    auto aliases = r.refs.suggestions(NativeGenerator::gitAliases, wt.string());
    ASSERT_EQ(aliases.size(), 1u);
    EXPECT_EQ(aliases[0].names[0], "co");
    EXPECT_EQ(aliases[0].type, SuggestionKind::subcommand);

    auto repo = GitRefs::locateRepository(wt.string());
    ASSERT_TRUE(repo.has_value());
    EXPECT_EQ(repo->gitDirectory, (r.dir / ".git/worktrees/wt").string());
    EXPECT_EQ(repo->commonDirectory, (r.dir / ".git").string());
}

TEST(GitRefs, DetachedHeadAndDiscoveryLimits) {
    Repo r;
    ASSERT_NO_FATAL_FAILURE(sh(r.git("checkout -q --detach")));
    EXPECT_EQ(descriptions(r.refs.suggestions(NativeGenerator::gitBranches, r.dir.string())),
              std::vector<std::string>{"Branch"});

    // A .git file without a gitdir line ends the search.
    fs::path inner = r.dir / "inner";
    writeFile(inner / ".git", "nothing here\n");
    EXPECT_FALSE(GitRefs::locateRepository(inner.string()).has_value());
    EXPECT_TRUE(r.refs.suggestions(NativeGenerator::gitBranches, inner.string()).empty());

    // Empty and relative folders never reach a repository (never the process's own folder).
    EXPECT_TRUE(r.refs.suggestions(NativeGenerator::gitBranches, "").empty());
    EXPECT_TRUE(r.refs.suggestions(NativeGenerator::gitBranches, "repo").empty());
    EXPECT_TRUE(r.refs.suggestions(NativeGenerator::sshHosts, r.dir.string()).empty());
}

TEST(GitRefs, CacheFollowsFolderStamps) {
    Repo r;
    std::string cwd = r.dir.string();
    EXPECT_EQ(names(r.refs.suggestions(NativeGenerator::gitTags, cwd)), std::vector<std::string>{});
    ASSERT_NO_FATAL_FAILURE(sh(r.git("tag late")));
    EXPECT_EQ(names(r.refs.suggestions(NativeGenerator::gitTags, cwd)), std::vector<std::string>{"late"});
    ASSERT_NO_FATAL_FAILURE(sh(r.git("branch gone")));
    EXPECT_EQ(r.refs.suggestions(NativeGenerator::gitBranches, cwd).size(), 2u);
    fs::remove(r.dir / ".git/refs/heads/gone");
    EXPECT_EQ(names(r.refs.suggestions(NativeGenerator::gitBranches, cwd)), std::vector<std::string>{"main"});
    // Lock files, hidden names and symbolic links are not refs.
    writeFile(r.dir / ".git/refs/heads/wip.lock", "x");
    writeFile(r.dir / ".git/refs/heads/.hidden", "x");
    fs::create_symlink(r.dir / ".git/refs/heads/main", r.dir / ".git/refs/heads/link");
    EXPECT_EQ(names(r.refs.suggestions(NativeGenerator::gitBranches, cwd)), std::vector<std::string>{"main"});
}

TEST(GitRefs, GlobalAndRepositoryAliases) {
    Repo r;
    writeFile(r.home.config() / "git/config", "[alias]\n\tst = status\n\tlg = log --oneline\n");
    writeFile(r.home.home() / ".gitconfig", "[Alias]\n\tSt = status -sb\n\tci = commit\n");
    GitRefs refs(r.home.home().string(), r.home.config().string());
    auto global = refs.suggestions(NativeGenerator::gitAliases, r.home.root().string());
    EXPECT_EQ(names(global), (std::vector<std::string>{"st", "lg", "ci"}));
    EXPECT_EQ(descriptions(global), (std::vector<std::string>{"status -sb", "log --oneline", "commit"}));
    ASSERT_NO_FATAL_FAILURE(sh(r.git("config alias.lg 'log --graph'")));
    auto merged = refs.suggestions(NativeGenerator::gitAliases, r.dir.string());
    EXPECT_EQ(descriptions(merged), (std::vector<std::string>{"status -sb", "log --graph", "commit"}));
    writeFile(r.home.home() / ".gitconfig", "[alias]\n\tnew = x\n");
    EXPECT_EQ(names(refs.suggestions(NativeGenerator::gitAliases, "")), (std::vector<std::string>{"st", "lg", "new"}));
}

TEST(GitRefs, ParsersAndUrls) {
    EXPECT_EQ(GitRefs::parsePackedRefs("# pack-refs with: peeled\nabc refs/heads/a\n^def\nabc refs/tags/t\nnospace\n"
                                       "abc notrefs/x\nabc refs/heads/bad name\n"),
              (std::vector<std::string>{"refs/heads/a", "refs/tags/t"}));
    EXPECT_EQ(GitRefs::mergePacked({"b", "a"}, "refs/heads/", {"refs/heads/a", "refs/tags/a", "refs/heads/c"}),
              (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(GitRefs::parseStashLog("0 1 x\tWIP one\n\n0 1 x\tWIP two\nno tab\n0 1 x\tWIP three\n"),
              (std::vector<std::string>{"WIP three", "WIP two", "WIP one"}));
    struct Case {
        const char* url;
        const char* shown;
    };
    for (Case c : std::vector<Case>{{"https://user@host/x", "https://host/x"},
                                    {"https://user:pw@host:8443/x@y", "https://host:8443/x@y"},
                                    {"https://a@b@host", "https://host"},
                                    {"https://host/x", "https://host/x"},
                                    {"git@host:x.git", "git@host:x.git"}}) {
        EXPECT_EQ(GitRefs::displayURL(c.url), c.shown) << c.url;
    }
}

TEST(GitRefs, ConfigReader) {
    using E = GitRefs::ConfigEntry;
    std::string text = "[Alias]\r\n"
                       "  Co = checkout # comment\r\n"
                       "\tbare\n"
                       "\tother junk\n"
                       "[remote \"Up\\\"Stream\"] url = https://x\n"
                       "[Branch.Main] # c\n"
                       "  merge = \"a;b#c\"  ; trailing\n"
                       "  multi = one \\\n"
                       "   two\n"
                       "  esc = a\\tb\\nc\\bd\\\"e\\\\f\n"
                       "  blanks =   x   y   \n"
                       "[broken\n"
                       "  lost = 1\n"
                       "[]\n"
                       "  empty = 1\n"
                       "=novalue\n";
    std::vector<E> expected = {
        {"alias", std::nullopt, "co", "checkout"},
        {"alias", std::nullopt, "bare", "true"},
        {"alias", std::nullopt, "other", "true"},
        {"remote", "Up\"Stream", "url", "https://x"},
        {"branch", "main", "merge", "a;b#c"},
        {"branch", "main", "multi", "one    two"},
        {"branch", "main", "esc", "a\tb\nd\"e\\f"},
        {"branch", "main", "blanks", "x   y"},
        {"", std::nullopt, "empty", "1"},
    };
    EXPECT_EQ(GitRefs::parseConfig(text), expected);
    auto aliases = GitRefs::aliases(GitRefs::parseConfig("[alias]\na = 1\nb = 2\na = 3\n[alias \"x\"]\nc = 4\n"));
    EXPECT_EQ(aliases, (std::vector<Named>{{"a", "3"}, {"b", "2"}}));
}

// What was read stays answerable from memory while nothing it was read from changes; a
// change to the repository, the folder's way to it or the user's configuration makes it
// read again, and the next read is held in its place.
TEST(GitRefs, HeldValuesAnswerFromMemoryUntilWhatTheyWereReadFromChanges) {
    struct Case {
        const char* name;
        NativeGenerator generator;
        const char* folder; // under the repository; "-" for a folder outside any
        std::function<void(Repo&)> change;
        const char* added; // a name the change brings
    };
    const Case cases[] = {
        {"a branch made", NativeGenerator::gitBranches, "", [](Repo& r) { sh(r.git("branch feature")); }, "feature"},
        {"a branch made below refs/heads", NativeGenerator::gitBranches, "",
         [](Repo& r) {
             ASSERT_NO_FATAL_FAILURE(sh(r.git("branch one/a")));
             ASSERT_NO_FATAL_FAILURE(sh(r.git("branch one/b")));
         },
         "one/b"},
        {"a tag made", NativeGenerator::gitTags, "", [](Repo& r) { sh(r.git("tag v9")); }, "v9"},
        {"a stash pushed", NativeGenerator::gitStashes, "",
         [](Repo& r) { sh("echo b > '" + (r.dir / "f").string() + "' && " + r.git("stash -q")); }, "stash@{0}"},
        {"an alias in the repository's config", NativeGenerator::gitAliases, "",
         [](Repo& r) { sh(r.git("config alias.co checkout")); }, "co"},
        {"~/.gitconfig edited", NativeGenerator::gitAliases, "",
         [](Repo& r) { writeFile(r.home.home() / ".gitconfig", "[alias]\n\tst = status\n\tlg = log\n"); }, "lg"},
        {"the XDG git config made", NativeGenerator::gitAliases, "-",
         [](Repo& r) { writeFile(r.home.config() / "git/config", "[alias]\n\tci = commit\n"); }, "ci"},
        {"a repository made in the folder", NativeGenerator::gitBranches, "sub",
         [](Repo& r) {
             ASSERT_NO_FATAL_FAILURE(sh("cd '" + (r.dir / "sub").string() +
                                        "' && git init -q -b trunk && git commit -q --allow-empty -m x"));
         },
         "trunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Repo r;
        writeFile(r.home.home() / ".gitconfig", "[alias]\n\tst = status\n");
        fs::create_directories(r.dir / "sub");
        const std::string folder = c.folder == std::string("-") ? r.home.root().string() : (r.dir / c.folder).string();
        GitRefs refs(r.home.home().string(), r.home.config().string(), std::make_shared<quillfen::platform::ChangeWatch>());
        EXPECT_FALSE(refs.suggestionsInMemory(c.generator, folder)) << "nothing was read yet";

        auto read = refs.suggestions(c.generator, folder);
        auto held = refs.suggestionsInMemory(c.generator, folder);
        ASSERT_TRUE(held);
        EXPECT_EQ(names(*held), names(read));
        EXPECT_EQ(descriptions(*held), descriptions(read));
        // Work in the tree and in git's folder that changes none of it keeps it held.
        writeFile(r.dir / "notes.txt", "x");
        ASSERT_NO_FATAL_FAILURE(sh(r.git("status") + " && " + r.git("add notes.txt")));
        EXPECT_TRUE(refs.suggestionsInMemory(c.generator, folder));

        ASSERT_NO_FATAL_FAILURE(c.change(r));
        EXPECT_FALSE(refs.suggestionsInMemory(c.generator, folder)) << "a change is read again";
        auto changed = refs.suggestions(c.generator, folder);
        EXPECT_THAT(names(changed), ::testing::Contains(c.added));
        held = refs.suggestionsInMemory(c.generator, folder);
        ASSERT_TRUE(held);
        EXPECT_EQ(names(*held), names(changed));
    }
}

TEST(GitRefs, WithoutAWatchNothingIsAnsweredFromMemory) {
    Repo r;
    const std::string folder = r.dir.string();
    EXPECT_FALSE(r.refs.suggestions(NativeGenerator::gitBranches, folder).empty());
    EXPECT_FALSE(r.refs.suggestionsInMemory(NativeGenerator::gitBranches, folder));
    // Other generators are not git's: nothing to read, in memory or not.
    EXPECT_EQ(r.refs.suggestionsInMemory(NativeGenerator::sshHosts, folder), std::vector<SuggestionInfo>{});
}
