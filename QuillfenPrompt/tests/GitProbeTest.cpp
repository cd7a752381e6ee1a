/*
 * Checks how git's porcelain text turns into a GitStatus and then into prompt values, and how a
 * probe finds a repository and asks git about it. The first tests feed fixed text to the parser.
 * The later ones build real repositories under a temporary home and read them through
 * GitProbe::status, always from an absolute folder unless the refusal of another kind is the
 * point. Two tests plant scripts, in the repository's configuration or in the place of git itself,
 * and learn from marker and pid files what ran and what was killed.
 */
#include "QuillfenPrompt/GitProbe.hpp"
#include "QuillfenPrompt/tests/GitRepo.hpp"

#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>

namespace quillfen::prompt {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using namespace testrepo;
using protocol::PromptValue;

// Takes member pointers so that a case names only the counters it expects to be set; everything
// else keeps the value a fresh GitStatus has.
GitStatus counts(std::string branch, std::vector<std::pair<std::int64_t GitStatus::*, std::int64_t>> set) {
    GitStatus status;
    status.branch = std::move(branch);
    for (const auto& [member, value] : set) {
        status.*member = value;
    }
    return status;
}

TEST(GitStatusTest, ParsesPorcelainLines) {
    struct Case {
        std::string porcelain;
        GitStatus expected;
    };
    // With a branch name in branch.head the oid is not used. Only the detached case below falls
    // back to it, cut to its first seven characters: 0123456.
    const std::string head = "# branch.oid 0123456789abcdef\n# branch.head main\n";
    // One record can raise several counters: "1 MM" sets staged and unstaged from its two
    // positions, and added and modified beside them. A dot means unchanged on that side, so ".D"
    // is unstaged and "D." staged, both deleted. Records that do not fit the format count nothing,
    // and "+3" without its second half is dropped whole instead of giving ahead 3.
    const std::vector<Case> cases{
        {head + "1 MM N... 100644 100644 100644 a a a.txt\n",
         counts("main", {{&GitStatus::staged, 1}, {&GitStatus::unstaged, 1}, {&GitStatus::added, 1},
                         {&GitStatus::modified, 1}})},
        {head + "1 .D N... x\n", counts("main", {{&GitStatus::unstaged, 1}, {&GitStatus::deleted, 1}})},
        {head + "1 D. N... x\n", counts("main", {{&GitStatus::staged, 1}, {&GitStatus::deleted, 1}})},
        {head + "2 R. N... 100644 100644 100644 a a R100 new\told\n",
         counts("main", {{&GitStatus::staged, 1}, {&GitStatus::renamed, 1}})},
        {head + "u UU N... x\n? new.txt\n! ignored\n",
         counts("main", {{&GitStatus::conflicted, 1}, {&GitStatus::untracked, 1}})},
        {head + "1 MMM bad\n1\nzz\n", counts("main", {})},
        {head + "# branch.ab +3 -0\n", counts("main", {{&GitStatus::ahead, 3}})},
        {head + "# branch.ab +3\n", counts("main", {})},
        {head + "# stash 2\n", counts("main", {{&GitStatus::stashed, 2}})},
        {"# branch.oid 0123456789abcdef\n# branch.head (detached)\n", counts("0123456", {})},
        {"# branch.oid (initial)\n# branch.head trunk\n", counts("trunk", {})},
        {"", counts("", {})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GitStatus(c.porcelain), c.expected) << c.porcelain;
    }
}

// Only the control characters leave the branch name: the escape byte and the newline go, while the
// printable "[31m" stays. Zero, negative and empty values give no pair, as behind -1 shows.
// Comparing vectors also fixes the order of the pairs.
TEST(GitStatusTest, PromptValuesLeaveOutEmptyAndZero) {
    GitStatus status = counts("ma\x1b[31min\n", {{&GitStatus::ahead, 3}, {&GitStatus::untracked, 2}});
    status.state = "merge";
    EXPECT_EQ(status.promptValues(), (std::vector<PromptValue>{{"git_branch", "ma[31min"},
                                                               {"git_ahead", "3"},
                                                               {"git_untracked", "2"},
                                                               {"git_state", "merge"},
                                                               {"git_dirty", "1"}}));
    // Stash alone is not dirty.
    EXPECT_EQ(counts("", {{&GitStatus::stashed, 1}, {&GitStatus::behind, -1}}).promptValues(),
              (std::vector<PromptValue>{{"git_stashed", "1"}}));
    // The bytes c2 85 are U+0085, a control character, and go; c2 a0 is U+00A0, just past that
    // range, and stays. The literals are split because a hex escape would otherwise swallow the
    // following b or c as another digit.
    EXPECT_EQ(strippingControlCharacters("a\x7f" "b\xc2\x85" "c\xc2\xa0"), "abc\xc2\xa0");
}

TEST(GitProbeTest, FilterOverridesDisableEveryDriverOnce) {
    using namespace std::string_literals;
    // Entries are a scope, a NUL, then key and value parted by a newline, and a closing NUL. The s
    // suffix keeps the length of the literal, so the NULs inside do not end the string.
    const std::string listing = "local\0filter.lfs.clean\ngit-lfs clean\0local\0filter.lfs.smudge\nx\0"
                                "global\0filter.a.b.process\ny\0local\0filter.lfs.required\ntrue\0"
                                "local\0filter.clean\nz\0local\0filter.c.textconv\nw\0"s;
    // A driver gets its four overrides once, at its first key: lfs is listed three times and
    // appears once. Its name is all between the first and the last dot, so filter.a.b.process
    // belongs to a.b. filter.clean has no name and textconv is no filter command, so neither adds
    // anything. required becomes false because git treats a required filter that does not run as
    // an error.
    EXPECT_EQ(GitProbe::filterOverrides(listing),
              (std::vector<std::pair<std::string, std::string>>{{"filter.lfs.clean", ""},
                                                                {"filter.lfs.smudge", ""},
                                                                {"filter.lfs.process", ""},
                                                                {"filter.lfs.required", "false"},
                                                                {"filter.a.b.clean", ""},
                                                                {"filter.a.b.smudge", ""},
                                                                {"filter.a.b.process", ""},
                                                                {"filter.a.b.required", "false"}}));
    EXPECT_TRUE(GitProbe::filterOverrides("").empty());
}

TEST(GitProbeTest, FindExecutableTakesTheFirstExecutableFile) {
    qtest::TempHome home;
    // This file exists but has no execute permission, so the search must pass over it as it does
    // over the missing one.
    write(home.tmp() / "plain", "");
    writeScript(home.tmp() / "git", "#!/bin/sh\n");
    EXPECT_EQ(GitProbe::findExecutable({home.tmp() / "missing", home.tmp() / "plain", home.tmp() / "git"}),
              home.tmp() / "git");
    EXPECT_EQ(GitProbe::findExecutable({home.tmp() / "plain"}), std::nullopt);
    EXPECT_EQ(GitProbe{}.status(home.tmp().string()), std::nullopt);
}

TEST(GitProbeTest, FindRepositoryFollowsGitFilesAndStopsAtTheRoot) {
    qtest::TempHome home;
    const fs::path tree = home.tmp() / "tree";
    write(tree / ".git", "gitdir: ../real/.git/worktrees/tree\n");
    fs::create_directories(tree / "sub/deeper");
    // The search climbs from sub to tree, and the ".." is resolved on the way: workTree compares
    // equal to the plain path, and path comparison looks at the text only.
    const auto found = GitProbe::findRepository(tree / "sub/deeper/..");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->workTree, tree);
    // A relative gitdir is joined to the folder holding the .git file and the ".." is kept. The
    // target was never created, so finding a repository does not depend on it.
    EXPECT_EQ(found->gitDirectory, tree / "../real/.git/worktrees/tree");

    // Each write replaces the same .git file. The three refused forms are a line of 4104
    // characters, a line with another key, and a path with the byte ff, which is not valid UTF-8.
    write(tree / ".git", "gitdir: " + std::string(4096, 'x'));
    EXPECT_FALSE(GitProbe::findRepository(tree / "sub"));
    write(tree / ".git", "worktree: elsewhere\n");
    EXPECT_FALSE(GitProbe::findRepository(tree));
    write(tree / ".git", "gitdir: /\xff\n");
    EXPECT_FALSE(GitProbe::findRepository(tree));
    EXPECT_FALSE(GitProbe::findRepository(home.tmp() / "nowhere")); // nothing up to the root
}

// Any program can put a folder into a request: one that is not absolute names no
// repository, even while the process stands in a repository's folder.
TEST(GitProbeTest, AFolderThatIsNotAbsoluteNamesNoRepository) {
    qtest::TempHome home;
    make(home.tmp() / "repo");
    fs::create_directories(home.tmp() / "repo/sub");
    // The working directory belongs to the whole process, so it must be put back. The checks in
    // the loop are EXPECT and not ASSERT for that reason: an early return would leave later tests
    // in this folder.
    const fs::path before = fs::current_path();
    fs::current_path(home.tmp());
    // Built like the probe of GitProbeRepoTest, which does answer for absolute folders, so an
    // empty status here comes from the form of the folder.
    const GitProbe probe{GitProbe::findExecutable(), 10, GitProbe::baseEnvironment(home.paths())};
    // Joined to the working directory, "repo" and "./repo/sub" would lead into the real
    // repository; that is what must not happen.
    for (const std::string folder : {"", ".", "repo", "./repo/sub", "repo/.."}) {
        std::optional<GitProbe::Repository> found;
        EXPECT_NO_THROW(found = GitProbe::findRepository(folder)) << '"' << folder << '"';
        EXPECT_FALSE(found) << '"' << folder << '"';
        std::optional<GitStatus> status;
        EXPECT_NO_THROW(status = probe.status(folder)) << '"' << folder << '"';
        EXPECT_EQ(status, std::nullopt) << '"' << folder << '"';
    }
    fs::current_path(before);
    // The same folder named absolutely is found.
    EXPECT_TRUE(GitProbe::findRepository(home.tmp() / "repo/sub"));
}

// googletest makes a new fixture object for each test, so what one test does to repo does not
// reach the next.
class GitProbeRepoTest : public ::testing::Test {
protected:
    // Members are initialised in the order of declaration, so home must stay first: probe takes
    // its paths and repo its folder. The 10 is the deadline, the argument the deadline test sets
    // to 0.3.
    qtest::TempHome home;
    GitProbe probe{GitProbe::findExecutable(), 10, GitProbe::baseEnvironment(home.paths())};
    fs::path repo = make(home.tmp() / "repo");

    // A missing status is reported as a failure, and an empty one is returned so that callers can
    // go on comparing fields. ASSERT_TRUE would not compile here, since it returns without a
    // value.
    GitStatus statusIn(const fs::path& folder) {
        auto status = probe.status(folder.string());
        EXPECT_TRUE(status) << folder;
        return status.value_or(GitStatus());
    }
};

TEST_F(GitProbeRepoTest, CountsChangesOfARealRepository) {
    write(repo / "b.txt", "staged\n");
    git(repo, {"add", "b.txt"});
    write(repo / "a.txt", "changed\n");
    write(repo / "new.txt", "untracked\n");
    fs::create_directories(repo / "sub");
    // Asked from a subfolder, the status still covers the files above it. The empty sub adds
    // nothing to untracked, as git does not list empty folders.
    const auto status = statusIn(repo / "sub");
    EXPECT_EQ(status.branch, "main");
    // b.txt gives both staged and added, a.txt both unstaged and modified, and new.txt only
    // untracked.
    EXPECT_EQ(status.staged, 1);
    EXPECT_EQ(status.added, 1);
    EXPECT_EQ(status.unstaged, 1);
    EXPECT_EQ(status.modified, 1);
    EXPECT_EQ(status.untracked, 1);
    EXPECT_EQ(status.state, "");

    // A plain stash takes the index and the changes of tracked files but leaves untracked ones, so
    // new.txt is still counted.
    git(repo, {"stash", "-q"});
    const auto stashed = statusIn(repo);
    EXPECT_EQ(stashed.stashed, 1);
    EXPECT_EQ(stashed.staged, 0);
    EXPECT_EQ(stashed.untracked, 1);
}

TEST_F(GitProbeRepoTest, ReportsConflictsAndOperationsUnderWay) {
    // Both branches rewrite the only line of a.txt from the same first commit, so bringing one
    // onto the other has to stop at a conflict.
    git(repo, {"checkout", "-qb", "other"});
    write(repo / "a.txt", "theirs\n");
    git(repo, {"commit", "-qam", "theirs"});
    git(repo, {"checkout", "-q", "main"});
    write(repo / "a.txt", "ours\n");
    git(repo, {"commit", "-qam", "ours"});

    struct Case {
        std::vector<std::string> start;
        std::vector<std::string> abort;
        std::string state;
        std::int64_t conflicted;
    };
    // HEAD~1 is the commit that added a.txt; reverting it would delete a file that "ours" has
    // since changed, hence a conflict. Starting a bisect changes no file, so nothing is
    // conflicted.
    const std::vector<Case> cases{
        {{"merge", "other"}, {"merge", "--abort"}, "merge", 1},
        {{"rebase", "other"}, {"rebase", "--abort"}, "rebase", 1},
        {{"cherry-pick", "other"}, {"cherry-pick", "--abort"}, "cherry-pick", 1},
        {{"revert", "HEAD~1"}, {"revert", "--abort"}, "revert", 1},
        {{"bisect", "start"}, {"bisect", "reset"}, "bisect", 0},
    };
    for (const auto& c : cases) {
        // The true lets git fail: stopping at a conflict gives a non-zero exit, on which the
        // helper would otherwise throw.
        git(repo, c.start, true);
        const auto status = statusIn(repo);
        EXPECT_EQ(status.state, c.state) << c.start[0];
        EXPECT_EQ(status.conflicted, c.conflicted) << c.start[0];
        git(repo, c.abort, true);
    }

    // A mailbox that does not apply leaves "am" under way.
    const auto patch = git(repo, {"format-patch", "-1", "--stdout", "other"}).stdoutData;
    write(home.tmp() / "patch.mbox", patch);
    git(repo, {"am", (home.tmp() / "patch.mbox").string()}, true);
    // git keeps "am" in rebase-apply, a folder that a rebase can use as well, so the presence of
    // that folder alone cannot tell the two apart.
    EXPECT_EQ(statusIn(repo).state, "am");
    git(repo, {"am", "--abort"}, true);
    // An interactive rebase stopped at an edit keeps rebase-merge.
    git(repo, {"-c", "sequence.editor=sed -i s/^pick/edit/", "rebase", "-i", "HEAD~1"}, true);
    EXPECT_EQ(statusIn(repo).state, "rebase");
}

TEST_F(GitProbeRepoTest, DetachedFreshAndLinkedWorkTrees) {
    // The output is the full hash and a newline; its first seven characters are what the parser
    // gives as the branch of a detached head.
    const std::string commit = git(repo, {"rev-parse", "HEAD"}).stdoutData.substr(0, 7);
    git(repo, {"checkout", "-q", "--detach"});
    EXPECT_EQ(statusIn(repo).branch, commit);
    git(repo, {"checkout", "-q", "main"});

    // Before the first commit there is no oid, but the branch is known. "main" comes from the
    // init.defaultBranch that the git helper passes.
    const fs::path fresh = home.tmp() / "fresh";
    fs::create_directories(fresh);
    git(fresh, {"init", "-q"});
    write(fresh / "x", "x");
    const auto freshStatus = statusIn(fresh);
    EXPECT_EQ(freshStatus.branch, "main");
    EXPECT_EQ(freshStatus.untracked, 1);

    git(repo, {"worktree", "add", "-q", "-b", "side", (home.tmp() / "linked").string()});
    // Makes sure that the case under test is really there: a .git that is a file with a gitdir
    // line, not a folder.
    ASSERT_TRUE(fs::is_regular_file(home.tmp() / "linked/.git"));
    write(home.tmp() / "linked/a.txt", "edited\n");
    auto linked = statusIn(home.tmp() / "linked");
    EXPECT_EQ(linked.branch, "side");
    EXPECT_EQ(linked.modified, 1);
    // The state comes from the linked tree's own git folder.
    const auto gitDirectory = GitProbe::findRepository(home.tmp() / "linked")->gitDirectory;
    // A MERGE_HEAD with made-up content is enough to be reported as a merge. The main work tree
    // has its own git folder and so keeps an empty state.
    write(gitDirectory / "MERGE_HEAD", "x\n");
    EXPECT_EQ(statusIn(home.tmp() / "linked").state, "merge");
    EXPECT_EQ(statusIn(repo).state, "");
}

TEST_F(GitProbeRepoTest, NoProgramOfTheRepositoryEverRuns) {
    const fs::path marker = home.tmp() / "marker";
    const fs::path script = home.tmp() / "hostile.sh";
    // Both this script and the hooks create the marker, so its absence shows that none of them
    // ran. The cat hands the input on, which leaves the content unchanged when the script serves
    // as a clean filter.
    writeScript(script, "#!/bin/sh\ntouch '" + marker.string() + "'\ncat\n");
    // The attribute is committed before the filter and the hooks are configured. In the other
    // order these git calls would create the marker themselves.
    write(repo / ".gitattributes", "* filter=x\n");
    git(repo, {"add", ".gitattributes"});
    git(repo, {"commit", "-qm", "attributes"});
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"filter.x.clean", script.string()},
             {"filter.x.smudge", script.string()},
             {"filter.x.process", script.string()},
             {"filter.x.required", "true"},
             {"core.fsmonitor", script.string()},
             {"core.hooksPath", (home.tmp() / "hooks").string()},
             {"core.pager", script.string()}}) {
        git(repo, {"config", key, value});
    }
    for (const char* hook : {"post-index-change", "pre-commit", "post-checkout", "reference-transaction"}) {
        writeScript(home.tmp() / "hooks" / hook, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    }
    // A stat change with the same content makes status hash the file again.
    const auto touchTracked = [&] {
        // An hour ahead differs from the time in the index at any clock resolution. It is called
        // again before the second run because a status may store the refreshed time in the index.
        fs::last_write_time(repo / "a.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));
    };

    touchTracked();
    const auto status = statusIn(repo);
    EXPECT_EQ(status.branch, "main");
    EXPECT_FALSE(fs::exists(marker));

    // The same repository does run them for a plain status: the fixture is hostile.
    touchTracked();
    // This must come after the first look at the marker, which stays once it is made. Failure is
    // allowed because the script does not speak the protocol git expects of a process filter.
    git(repo, {"status", "--porcelain=v2"}, true);
    EXPECT_TRUE(fs::exists(marker));
}

TEST(GitProbeDeadlineTest, HangingGitIsKilledAtTheDeadline) {
    qtest::TempHome home;
    const fs::path repo = make(home.tmp() / "repo");
    const fs::path pidFile = home.tmp() / "child.pid";
    struct Case {
        std::string name;
        std::string script;
    };
    // exec replaces the shell, so in the first case the hanging process is the very one the probe
    // started. In the second it is a grandchild, whose pid is written down for the check at the
    // end.
    const std::vector<Case> cases{
        {"sleeps", "#!/bin/sh\nexec sleep 60\n"},
        // The child exits at once; the grandchild keeps the output pipe open.
        {"forks", "#!/bin/sh\nsleep 60 &\necho $! > '" + pidFile.string() + "'\nexit 0\n"},
    };
    for (const auto& c : cases) {
        writeScript(home.tmp() / c.name, c.script);
        // The script stands in the place of git, and repo is a real repository so that the probe
        // gets as far as starting it.
        const GitProbe probe{home.tmp() / c.name, 0.3, GitProbe::baseEnvironment(home.paths())};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(probe.status(repo.string()), std::nullopt) << c.name;
        // Far below the sixty seconds the fake would take on its own.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.name;
    }
    // The grandchild went with its group.
    std::ifstream pidText(pidFile);
    pid_t grandchild = 0;
    pidText >> grandchild;
    // The pid stays 0 when the file is missing or holds no number. Without this check the wait
    // below would succeed at once, as /proc/0/stat does not exist.
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(qtest::waitUntil([&] {
        // The first three fields are the pid, the name in brackets and the state; "sleep" has no
        // space, so reading by words works. A failed read means the process is gone, and Z that it
        // is dead but not yet collected by its parent.
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string pid, name, state;
        return !(stat >> pid >> name >> state) || state == "Z";
    }));
}

} // namespace
} // namespace quillfen::prompt
