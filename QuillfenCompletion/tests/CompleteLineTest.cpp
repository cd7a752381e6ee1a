// Completing whole lines against the fixture specs, real folders and a real git
// repository: suggestions, their order and the replaced range.
#include <gtest/gtest.h>

#include <atomic>

#include "QuillfenCompletion/CommandNames.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/ManPages.hpp"
#include "QuillfenCompletion/tests/EngineFixture.hpp"
#include "platform/Subprocess.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::completion {
namespace {

namespace fs = std::filesystem;
using protocol::ShellCommands;
using protocol::ShellNames;

// Runs argv in the folder and fails unless it exits with 0 within 20 seconds. A failed ASSERT only
// leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well. The
// message prints argv[1], so argv needs at least two words.
void run(const fs::path& folder, std::vector<std::string> argv) {
    platform::SubprocessOptions options;
    options.argv = std::move(argv);
    options.workingDirectory = folder;
    options.deadline = std::chrono::seconds(20);
    auto result = platform::Subprocess::run(options);
    ASSERT_EQ(result.exitCode, std::optional<int>(0)) << options.argv[1] << ": " << result.stderrData;
}

class CompleteLineTest : public ::testing::Test {
protected:
    // Has to stay the first member: work and engine are initialised from it, and members are set
    // up in the order of declaration.
    testing::TempHome home;
    fs::path work = home.root() / "work";
    CompletionEngine engine{testsupport::fixtureStore(), nullptr, 200, home.paths()};
    // complete always passes the aliases of this table, but the table itself only when a test asks
    // for it. Aliases therefore work in each test, while command names are offered only on
    // request.
    CommandNames names{ShellCommands{{"/usr/bin/gimp", "/usr/bin/git", "/usr/bin/gnu-ini", "/bin/ls", "/bin/cat"}, {}},
                       std::vector<ShellNames::Name>{{ShellNames::Kind::alias, "g", "git"},
                                                     {ShellNames::Kind::alias, "gr", "git -C repo"}},
                       ""};
    // Empty for most tests; NoAnswer puts git in it to silence that command.
    std::set<std::string> skipping;

    void SetUp() override { fs::create_directories(work); }

    // Completes with the cursor between left and right, in the work folder. table turns on command
    // names, executablePath is needed for manual pages, and with replaces the fixture's engine.
    // The folder is captured by copy, so the callable does not depend on this call's locals.
    std::optional<Completion> complete(const std::string& left, const std::string& right = "",
                                       const CommandNames* table = nullptr,
                                       const std::optional<std::string>& executablePath = std::nullopt,
                                       const CompletionEngine* with = nullptr) {
        std::string folder = work.string();
        return (with ? with : &engine)
            ->complete({.left = left,
                        .right = right,
                        .workingFolder = [folder] { return std::optional<std::string>(folder); },
                        .skipping = skipping,
                        .aliases = names.aliases,
                        .commandNames = table,
                        .executablePath = executablePath});
    }
    // No answer and an answer without rows both come back as an empty list. Tests that care about
    // the difference check the optional first.
    static std::vector<std::string> shown(const std::optional<Completion>& c) {
        std::vector<std::string> out;
        if (c) {
            for (const auto& s : c->suggestions) {
                out.push_back(s.displayName);
            }
        }
        return out;
    }
};

TEST_F(CompleteLineTest, SubcommandsOfGit) {
    auto c = complete("git ch");
    ASSERT_TRUE(c);
    ASSERT_EQ(shown(c), (std::vector<std::string>{"checkout", "cherry-pick"}));
    EXPECT_EQ(c->query, "ch");
    // The prefix is the text kept in front of the replaced word: "git " plus checkout gives the
    // new left side.
    EXPECT_EQ(c->prefix, "git ");
    EXPECT_EQ(c->quote, std::nullopt);
    EXPECT_FALSE(c->asksShell);
    EXPECT_EQ(c->suggestions[0].usageContext, "git");
    EXPECT_EQ(c->suggestions[0].description, "Switch branches");
    EXPECT_EQ(c->edit(c->suggestions[0]).newLeft, "git checkout");

    // With x right behind it the cursor stands inside the word chx, and there is no answer.
    EXPECT_FALSE(complete("git ch", "x"));
    // Any Unicode space after the cursor ends the word; an ill-formed byte does not.
    EXPECT_TRUE(complete("git ch", "\xc2\xa0x"));
    // These three bytes are U+3000, the ideographic space. The \xff below can never occur in
    // UTF-8, so the space that follows it does not help.
    EXPECT_TRUE(complete("git ch", "\xe3\x80\x80"));
    EXPECT_FALSE(complete("git ch", "\xff "));
    auto spaced = complete("git ch", " x");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(shown(spaced), shown(c));
    // The text after the cursor is carried along unchanged.
    EXPECT_EQ(spaced->right, " x");
}

TEST_F(CompleteLineTest, BranchesOfARealRepository) {
    // Naming the first branch keeps the result independent of the default branch in the user's git
    // settings.
    ASSERT_NO_FATAL_FAILURE(run(work, {"git", "init", "-q", "-b", "main"}));
    ASSERT_NO_FATAL_FAILURE(
        run(work, {"git", "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "--allow-empty", "-m", "one"}));
    // The commit above has to come first, because a new branch needs a commit to point at. Its
    // author is given on the command line, so no git identity has to be configured.
    ASSERT_NO_FATAL_FAILURE(run(work, {"git", "branch", "maint"}));
    ASSERT_NO_FATAL_FAILURE(run(work, {"git", "branch", "feature/map"}));
    ASSERT_NO_FATAL_FAILURE(run(work, {"git", "branch", "other"}));
    // Branches come newest first; fix the stamps so the order does not hang on the clock.
    auto now = fs::file_time_type::clock::now();
    fs::last_write_time(work / ".git/refs/heads/main", now + std::chrono::seconds(30));
    fs::last_write_time(work / ".git/refs/heads/maint", now + std::chrono::seconds(20));
    auto c = complete("git checkout ma");
    ASSERT_TRUE(c);
    // main and maint begin with ma and follow their stamps, 30 and 20 seconds ahead. feature/map
    // has ma only further in and comes after them. other has no m at all and drops out.
    ASSERT_EQ(shown(c), (std::vector<std::string>{"main", "maint", "feature/map"}));
    EXPECT_EQ(c->prefix, "git checkout ");
    EXPECT_EQ(c->query, "ma");
    EXPECT_EQ(c->suggestions[0].kind, SuggestionKind::arg);
    EXPECT_EQ(c->suggestions[0].description, "Current branch");
}

TEST_F(CompleteLineTest, FilesOfAFolder) {
    for (const char* file : {"src/main.c", "src/Makefile", "src/alpha.c", "src/.hidden", "src/map/x"}) {
        testing::writeFile(work / file, "x");
    }
    auto c = complete("cat src/ma");
    ASSERT_TRUE(c);
    // Makefile matches the lower-case query but ranks below the names that match its case. alpha.c
    // has no m, and .hidden is not offered.
    ASSERT_EQ(shown(c), (std::vector<std::string>{"main.c", "map/", "Makefile"}));
    EXPECT_EQ(c->query, "ma");
    // The prefix ends before src/, since the whole word is replaced. The folder part comes back
    // through insertPrefix: "cat " plus "src/" plus "main.c".
    EXPECT_EQ(c->prefix, "cat ");
    for (const auto& s : c->suggestions) {
        EXPECT_EQ(s.insertPrefix, "src/");
    }
    EXPECT_EQ(c->suggestions[1].kind, SuggestionKind::folder);
    EXPECT_EQ(c->edit(c->suggestions[0]).newLeft, "cat src/main.c");
    Edit folder = c->edit(c->suggestions[1]);
    EXPECT_EQ(folder.newLeft, "cat src/map/");
    // A folder leaves the word open, so that the path can be continued.
    EXPECT_FALSE(folder.endsWord);
    // Hidden files appear once the typed name itself starts with a dot.
    EXPECT_EQ(shown(complete("cat src/.h")), std::vector<std::string>{".hidden"});

    // A quoted argument: the opening quote belongs to the replaced word.
    auto quoted = complete("cat 'src/ma");
    ASSERT_TRUE(quoted);
    ASSERT_EQ(shown(quoted), shown(c));
    EXPECT_EQ(quoted->quote, '\'');
    EXPECT_EQ(quoted->prefix, "cat ");
    // The edit writes the whole word again with both quotes, although the closing one was never
    // typed.
    EXPECT_EQ(quoted->edit(quoted->suggestions[0]).newLeft, "cat 'src/main.c'");
}

TEST_F(CompleteLineTest, OptionsAndPaths) {
    testing::writeFile(work / "list.txt", "x");
    // A file whose name looks like an option shows where options end and file names begin.
    testing::writeFile(work / "-xfile", "x");
    // While an option is typed no folder entries are offered; "-" alone gets both.
    EXPECT_EQ(shown(complete("ls -l")), std::vector<std::string>{"-l"});
    EXPECT_EQ(shown(complete("ls -")), (std::vector<std::string>{"-xfile", "-l", "-a"}));
    // -x is no known option of ls here, and the matching file is still held back because an option
    // is being typed. After a bare -- the same text is an ordinary argument and finds the file.
    EXPECT_EQ(shown(complete("ls -x")), std::vector<std::string>{});
    EXPECT_EQ(shown(complete("ls -- -x")), std::vector<std::string>{"-xfile"});
    EXPECT_EQ(shown(complete("ls -- -")), std::vector<std::string>{"-xfile"});
}

TEST_F(CompleteLineTest, InlineOptionValues) {
    testing::writeFile(work / "file1.txt", "x");
    testing::writeFile(work / "final/x", "x");
    testing::writeFile(work / "other", "x");
    auto c = complete("curl --output=fi");
    ASSERT_TRUE(c);
    ASSERT_EQ(shown(c), (std::vector<std::string>{"file1.txt", "final/"}));
    EXPECT_EQ(c->query, "fi");
    // The prefix includes the option and its equals sign, so only the value behind it is replaced.
    EXPECT_EQ(c->prefix, "curl --output=");
    EXPECT_EQ(c->edit(c->suggestions[0]).newLeft, "curl --output=file1.txt");

    // A quote opened before the option name keeps the word whole: all of --output=fi becomes the
    // query. That is still an answer, but one without rows.
    auto quotedHead = complete("curl '--output=fi");
    ASSERT_TRUE(quotedHead);
    EXPECT_EQ(quotedHead->query, "--output=fi");
    EXPECT_EQ(quotedHead->prefix, "curl ");
    EXPECT_TRUE(quotedHead->suggestions.empty());

    // -o still waits for its value, so the next word is completed like the inline form above.
    auto pending = complete("curl -o fi");
    ASSERT_TRUE(pending);
    EXPECT_EQ(shown(pending), (std::vector<std::string>{"file1.txt", "final/"}));
}

TEST_F(CompleteLineTest, CommandNamesAndCommandArguments) {
    auto first = complete("gi", "", &names);
    ASSERT_TRUE(first);
    ASSERT_EQ(shown(first), (std::vector<std::string>{"git", "gimp"}));
    EXPECT_EQ(first->prefix, "");
    EXPECT_EQ(first->query, "gi");
    // Paths, assignments, options and words with an open quote are not completed as command names,
    // even with a table.
    for (const char* word : {"./sc", "~/bin/x", "FOO=1", "-x", "'gi"}) {
        EXPECT_FALSE(complete(word, "", &names)) << word;
    }
    // Without a table nothing can be offered for the first word.
    EXPECT_FALSE(complete("gi"));

    // Inside sudo only prefix matches count (gnu-ini would match fuzzily).
    auto sudo = complete("sudo gi", "", &names);
    ASSERT_TRUE(sudo);
    ASSERT_EQ(shown(sudo), (std::vector<std::string>{"gimp", "git"}));
    EXPECT_EQ(sudo->prefix, "sudo ");
    EXPECT_EQ(sudo->suggestions[0].usageContext, "");
    // Once the command after sudo is complete, its own spec takes over, as if sudo were not there.
    EXPECT_EQ(shown(complete("sudo git ch", "", &names)), (std::vector<std::string>{"checkout", "cherry-pick"}));
}

TEST_F(CompleteLineTest, AliasesAndPipes) {
    // The alias is looked up as git, which is what usageContext shows, but the prefix keeps the g
    // the user typed.
    auto g = complete("g st", "", &names);
    ASSERT_TRUE(g);
    ASSERT_EQ(shown(g), (std::vector<std::string>{"status", "stash"}));
    EXPECT_EQ(g->prefix, "g ");
    EXPECT_EQ(g->suggestions[0].usageContext, "git");

    // The alias's own words are walked first: -C takes repo, then st is completed.
    EXPECT_EQ(shown(complete("gr st", "", &names)), (std::vector<std::string>{"status", "stash"}));

    // Only the command after the pipe is walked, while the prefix keeps everything in front of the
    // word, earlier commands included.
    auto piped = complete("cat notes | git ch");
    ASSERT_TRUE(piped);
    EXPECT_EQ(shown(piped), (std::vector<std::string>{"checkout", "cherry-pick"}));
    EXPECT_EQ(piped->prefix, "cat notes | git ");
}

TEST_F(CompleteLineTest, NoAnswer) {
    EXPECT_FALSE(complete("npm run dev "));
    EXPECT_FALSE(complete("cat > fi"));
    EXPECT_FALSE(complete("nosuchcommand x"));
    // Skipping applies to the command behind an alias too, so g is silenced together with git.
    skipping.insert("git");
    EXPECT_FALSE(complete("git ch"));
    EXPECT_FALSE(complete("g ch", "", &names));
}

TEST_F(CompleteLineTest, ShellGenerator) {
    // A host name after ssh is a value the shell is asked for. A started option or an open quote
    // turns the question off, although both still get an answer.
    auto host = complete("ssh h");
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->asksShell);
    EXPECT_FALSE(complete("ssh -")->asksShell);
    EXPECT_FALSE(complete("ssh 'h")->asksShell);
}

TEST_F(CompleteLineTest, ManualPageSpec) {
    // The probe command gets its options from a page written for this test, so the rows depend on
    // no page installed on the machine.
    fs::path man = home.root() / "man";
    testing::writeFile(man / "man1/quillfen-probe.1", R"(.Dd January 1, 2026
.Dt QUILLFEN-PROBE 1
.Os
.Sh NAME
.Nm quillfen-probe
.Nd a probe for tests
.Sh SYNOPSIS
.Nm
.Op Fl q
.Op Fl Fl color Ns = Ns Ar when
.Sh DESCRIPTION
.Bl -tag -width Ds
.It Fl q , Fl Fl quiet
Say nothing at all.
.It Fl Fl color Ns = Ns Ar when
Colour the output.
.El
)");
    CompletionEngine withPages{testsupport::fixtureStore(),
                               std::make_shared<ManPages>(std::vector<std::string>{man.string()}, "/usr/bin/mandoc", 2.0),
                               200, home.paths()};
    auto c = complete("quillfen-probe --q", "", nullptr, std::string(), &withPages);
    ASSERT_TRUE(c);
    // The page lists -q and --quiet in one item, which makes one row. matchedName tells that --q
    // hit the long form. --color does not match.
    ASSERT_EQ(shown(c), std::vector<std::string>{"-q, --quiet"});
    EXPECT_EQ(c->suggestions[0].matchedName, "--quiet");
    // Without an executable path manual pages are not consulted.
    EXPECT_FALSE(complete("quillfen-probe --q", "", nullptr, std::nullopt, &withPages));
}

TEST(CompletionEngineUses, LearnsNamesSubcommandsAndOptions) {
    CompletionEngine engine = testsupport::fixtureEngine();
    CommandNames names{ShellCommands{{"/usr/bin/git", "/usr/bin/sudo", "/usr/bin/make"}, {}},
                       std::vector<ShellNames::Name>{{ShellNames::Kind::alias, "g", "git"}}, ""};
    using Uses = std::vector<Use>;
    // Each use pairs the words walked so far with the next known name. The unknown option --x is
    // left out, and && starts a new command with an empty context.
    EXPECT_EQ(engine.uses("git stash list --x && make all", names.aliases, &names),
              (Uses{{"", "git"}, {"git", "stash"}, {"git stash", "list"}, {"", "make"}}));
    // The alias is recorded as typed, but what follows is learned under git. hi is the value of -m
    // and is not recorded.
    EXPECT_EQ(engine.uses("g commit -m hi", names.aliases, &names), (Uses{{"", "g"}, {"git", "commit"}, {"git commit", "-m"}}));
    // The command after sudo starts again with an empty context, so it is learned as a command and
    // not as an argument of sudo.
    EXPECT_EQ(engine.uses("sudo git checkout -b x", names.aliases, &names),
              (Uses{{"", "sudo"}, {"", "git"}, {"git", "checkout"}, {"git checkout", "-b"}}));
    // Without a table the command name itself is not recorded, only what follows it.
    EXPECT_EQ(engine.uses("git status", {}, nullptr), (Uses{{"git", "status"}}));
}

TEST(CompletionEngineCallback, ReplacedWhileDelivering) {
    CompletionEngine engine = testsupport::fixtureEngine();
    engine.notifyLiveValuesChanged(); // nothing set: nothing happens
    std::atomic<int> oldCalls{0};
    std::atomic<int> newCalls{0};
    // The first notification runs this callback, which installs the second one while still
    // running; the second notification reaches the new one. Each counter therefore ends at 1.
    engine.setLiveValuesChanged([&] {
        ++oldCalls;
        // Replacing the callback from inside a delivery must not deadlock, and this
        // delivery finishes with the old callback.
        engine.setLiveValuesChanged([&] { ++newCalls; });
    });
    engine.notifyLiveValuesChanged();
    engine.notifyLiveValuesChanged();
    EXPECT_EQ(oldCalls, 1);
    EXPECT_EQ(newCalls, 1);
}

} // namespace
} // namespace quillfen::completion
