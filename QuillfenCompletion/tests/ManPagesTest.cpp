/*
 * Covers the way from a command name to a spec: finding the page under the man roots, running a
 * formatter on it, and remembering the answer. The formatter is replaced at three levels: a
 * recording runner that starts no process, shell scripts that log their runs, and the real mandoc.
 * The scripts' logs show whether an answer came from a cache or from a new run. Pages and scripts
 * live in a temporary home, so the tests don't depend on the manuals installed on the machine.
 */
#include "QuillfenCompletion/ManPages.hpp"

#include <algorithm>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testing/TempHome.hpp"

using namespace quillfen::completion;
namespace fs = std::filesystem;
using quillfen::testing::readFile;
using quillfen::testing::TempHome;
using quillfen::testing::writeFile;

namespace {

// Written in mdoc macros, where flags and arguments are marked as such. The page has a file
// argument and a directory argument because the two must lead to different path filters.
const char* kPage = ".Dd January 1, 2024\n.Dt MYTOOL 1\n.Os\n.Sh NAME\n.Nm mytool\n.Nd test tool\n"
                    ".Sh DESCRIPTION\n.Bl -tag -width Ds\n"
                    ".It Fl v , Fl -verbose\nBe verbose. Print more.\n"
                    ".It Fl o Ar file\nWrite the output to\n.Ar file .\n"
                    ".It Fl C Ar directory\nChange into\n.Ar directory\nfirst.\n"
                    ".El\n";

// The same kind of page in the older man macros, which mark only fonts. It covers the other macro
// language and an optional argument attached with "=".
const char* kManPage = ".TH OTHER 8\n.SH OPTIONS\n.TP\n.B \\-q, \\-\\-quiet\nBe quiet.\n"
                       ".TP\n.BI \\-\\-color[= WHEN ]\nColour the output.\n";

std::vector<std::vector<std::string>> optionNames(const Subcommand& spec) {
    std::vector<std::vector<std::string>> out;
    for (const Option& o : spec.options) {
        out.push_back(o.info.names);
    }
    return out;
}

// A stand-in formatter: records each run, then behaves as the script says.
std::string fakeFormatter(const fs::path& dir, const std::string& name, const std::string& body) {
    // The log is named after the script and lies next to it, so formatters sharing a folder keep
    // separate counts. The line is written before the body runs, so a run that later times out or
    // fails is still counted.
    fs::path script = dir / name;
    writeFile(script, "#!/bin/sh\necho run >> '" + (dir / (name + ".runs")).string() + "'\n" + body + "\n");
    // The file is started as a program, so it needs the execute bit as well as the "#!" line.
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
}

// Counts one line per run. No log file means that the script never started, which is 0 and not an
// error.
int runs(const fs::path& dir, const std::string& name) {
    fs::path log = dir / (name + ".runs");
    if (!fs::exists(log)) {
        return 0;
    }
    std::string text = readFile(log);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The smallest output that yields a spec: one option, -x.
const char* kHtml = R"(<dl class="Bl-tag"><dt><code class="Fl">-x</code></dt><dd>Extra.</dd></dl>)";

// Answers in the formatter's place and keeps what it was asked to run.
class RecordingRunner : public quillfen::platform::ProcessRunner {
public:
    explicit RecordingRunner(quillfen::platform::SubprocessResult answer) : answer_(std::move(answer)) {}
    quillfen::platform::SubprocessResult run(const quillfen::platform::SubprocessOptions& options) const override {
        asked.push_back(options);
        return answer_;
    }
    // Mutable because run() is const in the interface, while the test needs the calls recorded.
    mutable std::vector<quillfen::platform::SubprocessOptions> asked;

private:
    quillfen::platform::SubprocessResult answer_;
};

} // namespace

TEST(ManPages, FormatterRunsThroughTheGivenRunner) {
    TempHome home;
    fs::path root = home.root() / "man";
    writeFile(root / "man1/tool.1", "page");
    quillfen::platform::SubprocessResult answer;
    answer.exitCode = 0;
    answer.stdoutData = kHtml;
    RecordingRunner runner(answer);
    ManPages pages({root.string()}, "/opt/formatter", 1.5, runner);
    auto spec = pages.spec("tool", std::nullopt);
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(optionNames(*spec), (std::vector<std::vector<std::string>>{{"-x"}}));
    ASSERT_EQ(runner.asked.size(), 1u);
    const auto& asked = runner.asked.front();
    // The formatter gets the page's full path as an argument of its own, so no shell quoting is
    // involved.
    EXPECT_EQ(asked.argv, (std::vector<std::string>{"/opt/formatter", "-T", "html", "-O", "fragment",
                                                    (root / "man1/tool.1").string()}));
    // The process runs in the man root and not in man1, because pages that pull in another page by
    // ".so man1/name.1" give the path from the root.
    EXPECT_EQ(asked.workingDirectory, std::optional<fs::path>(root));
    // The limit is given in seconds and passed on in milliseconds: 1.5 becomes 1500.
    EXPECT_EQ(asked.deadline, std::optional<std::chrono::milliseconds>(1500));

    // The exit code and the HTML stay as good as before, so the timeout mark alone makes the
    // output unusable. The call count of 1 below shows that there is no second try.
    answer.timedOut = true;
    RecordingRunner late(answer);
    EXPECT_FALSE(ManPages({root.string()}, "/opt/formatter", 1.5, late).spec("tool", std::nullopt).has_value());
    EXPECT_EQ(late.asked.size(), 1u);
}

// Needs mandoc at /usr/bin/mandoc and gzip on the path; without them this test fails.
TEST(ManPages, RealMandocRendersPagesWrittenByTheTest) {
    TempHome home;
    fs::path root = home.root() / "man";
    writeFile(root / "man1/mytool.1", kPage);
    writeFile(root / "man8/other.8", kManPage);
    ManPages pages({root.string()}, "/usr/bin/mandoc", 5.0);

    auto spec = pages.spec("mytool", std::nullopt);
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(spec->info.names, std::vector<std::string>{"mytool"});
    EXPECT_EQ(optionNames(*spec), (std::vector<std::vector<std::string>>{{"-v", "--verbose"}, {"-o"}, {"-C"}}));
    EXPECT_EQ(spec->options[0].info.description, "Be verbose.");
    EXPECT_EQ(spec->options[1].args.at(0).name, "file");
    EXPECT_EQ(spec->options[1].args.at(0).paths, PathFilter::allFiles());
    EXPECT_EQ(spec->options[2].args.at(0).paths, PathFilter::foldersOnly());
    // The page lists options and no subcommands, so the spec ends with a general file argument
    // that may be left out or repeated.
    ASSERT_EQ(spec->args.size(), 1u);
    EXPECT_EQ(spec->args[0].name, "file");
    EXPECT_TRUE(spec->args[0].isVariadic);
    EXPECT_TRUE(spec->args[0].isOptional);
    EXPECT_TRUE(pages.hasSpec("mytool", std::nullopt));

    auto other = pages.spec("other", std::nullopt);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(optionNames(*other), (std::vector<std::vector<std::string>>{{"-q", "--quiet"}, {"--color"}}));
    EXPECT_EQ(other->options[1].requiredSeparator, "=");
    EXPECT_TRUE(other->options[1].args.at(0).isOptional);

    // Compressed pages are read too.
    writeFile(root / "man1/zipped.1", std::string(kPage));
    // gzip replaces zipped.1 with zipped.1.gz, so the lookup can find only the compressed page. It
    // is written after the ManPages object was made, so pages are looked up at the time of the
    // call.
    ASSERT_EQ(std::system(("gzip -f '" + (root / "man1/zipped.1").string() + "'").c_str()), 0);
    EXPECT_TRUE(pages.spec("zipped", std::nullopt).has_value());
    EXPECT_FALSE(pages.spec("absent", std::nullopt).has_value());
}

TEST(ManPages, FindsPagesInOrder) {
    TempHome home;
    fs::path a = home.root() / "a";
    fs::path b = home.root() / "b";
    writeFile(a / "man8/x.8", "");
    writeFile(a / "man1/x.1.gz", "");
    writeFile(b / "man1/x.1", "");
    writeFile(b / "man6/y.6", "");
    writeFile(a / "man1/python.1", "");
    writeFile(b / "man1/python3.12.1", "");
    writeFile(a / "man1/yarn.1", "");
    ManPages pages({a.string(), b.string()}, "/usr/bin/mandoc", 2.0);
    // Within root a, section 1 goes before section 8 although the page in man8 was written first,
    // and root a goes before root b. The files are empty: the lookup goes by path and does not
    // need a readable page.
    EXPECT_EQ(pages.findPage("x", std::nullopt), (a / "man1/x.1.gz").string());
    EXPECT_EQ(pages.findPage("y", std::nullopt), (b / "man6/y.6").string());
    // The exact name in the second root beats the shortened name "python" in the first, so shorter
    // forms are tried only after all roots have failed for the full name.
    EXPECT_EQ(pages.findPage("python3.12", std::nullopt), (b / "man1/python3.12.1").string());
    // There is no page called yarnpkg, so the one for yarn is used in its place.
    EXPECT_EQ(pages.findPage("yarnpkg", std::nullopt), (a / "man1/yarn.1").string());

    // Roots next to the executable, and next to where its link points, come first.
    fs::path brew = home.root() / "brew";
    // Imitates a Homebrew layout: the program lives in a versioned folder and bin holds a link to
    // it. Either side can have its own share/man.
    fs::path cellar = home.root() / "cellar/rg/1.0";
    writeFile(cellar / "bin/rg", "");
    fs::create_directories(brew / "bin");
    fs::create_symlink(cellar / "bin/rg", brew / "bin/rg");
    writeFile(b / "man1/rg.1", "");
    // Neither side of the link has a manual yet, so the search falls back to the configured roots.
    // The next two steps add the pages in rising order of precedence: the link's target beats the
    // configured roots, and the folder of the link itself beats the target.
    EXPECT_EQ(pages.findPage("rg", (brew / "bin/rg").string()), (b / "man1/rg.1").string());
    writeFile(cellar / "share/man/man1/rg.1", "");
    EXPECT_EQ(pages.findPage("rg", (brew / "bin/rg").string()), (cellar / "share/man/man1/rg.1").string());
    writeFile(brew / "share/man/man1/rg.1", "");
    EXPECT_EQ(pages.findPage("rg", (brew / "bin/rg").string()), (brew / "share/man/man1/rg.1").string());
    // A relative executable path is not used to find roots, so the answer is the page in b even
    // though better placed ones exist by now.
    EXPECT_EQ(pages.findPage("rg", "bin/rg"), (b / "man1/rg.1").string());
}

TEST(ManPages, DefaultFoldersAreThisSystems) {
    const auto& folders = ManPages::defaultDirectories();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front(), "/usr/share/man");
    // Expected on any machine, because the test neither creates this folder nor checks for it.
    EXPECT_NE(std::find(folders.begin(), folders.end(), "/home/linuxbrew/.linuxbrew/share/man"), folders.end());
    // No folder of Apple's developer tools: they never exist here.
    for (const auto& folder : folders) {
        EXPECT_FALSE(folder.starts_with("/Library/") || folder.starts_with("/Applications/")) << folder;
    }
}

TEST(ManPages, NameChecks) {
    // Rejected are the empty name, a leading dash or dot, and a slash, space or semicolon inside.
    // A dot is fine further in, as python3.12 below shows.
    for (const char* bad : {"", "-x", ".x", "a/b", "a b", "x;y"}) {
        EXPECT_FALSE(ManPages::isValidCommandName(bad)) << bad;
    }
    for (const char* good : {"g++", "7z", "python3.12", "a_b-c"}) {
        EXPECT_TRUE(ManPages::isValidCommandName(good)) << good;
    }
    EXPECT_TRUE(ManPages::isValidCommandName(std::string(128, 'a')));
    EXPECT_FALSE(ManPages::isValidCommandName(std::string(129, 'a')));

    TempHome home;
    fs::path root = home.root() / "man";
    // Takes a name at the limit through the whole path, from lookup to formatter, so the check is
    // not the only place that copes with 128 characters.
    writeFile(root / "man1" / (std::string(128, 'a') + ".1"), kPage);
    ManPages pages({root.string()}, "/usr/bin/mandoc", 5.0);
    EXPECT_TRUE(pages.spec(std::string(128, 'a'), std::nullopt).has_value());
}

TEST(ManPages, FakeFormattersTimeoutExitStatusAndEmptyOutput) {
    TempHome home;
    fs::path root = home.root() / "man";
    fs::path bin = home.root() / "bin";
    writeFile(root / "man1/slow.1", "page");
    writeFile(root / "man1/failing.1", "page");
    writeFile(root / "man1/empty.1", "page");
    writeFile(bin / "page.html", kHtml);

    // The script sleeps for 30 seconds against a limit of 0.3, so it can end only by being
    // stopped.
    std::string slow = fakeFormatter(bin, "slow", "sleep 30");
    ManPages slowPages({root.string()}, slow, 0.3);
    EXPECT_FALSE(slowPages.spec("slow", std::nullopt).has_value());
    EXPECT_FALSE(slowPages.spec("slow", std::nullopt).has_value());
    EXPECT_EQ(runs(bin, "slow"), 1); // the timed-out page stays without a spec until it changes

    // Prints good HTML and then exits with 3. The spec is still expected: a failing status alone
    // does not discard the output, unlike a timeout.
    std::string failing = fakeFormatter(bin, "failing", "cat '" + (bin / "page.html").string() + "'; exit 3");
    ManPages failingPages({root.string()}, failing, 5.0);
    auto spec = failingPages.spec("failing", std::nullopt);
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(optionNames(*spec), (std::vector<std::vector<std::string>>{{"-x"}}));

    std::string empty = fakeFormatter(bin, "empty", "exit 0");
    ManPages emptyPages({root.string()}, empty, 5.0);
    EXPECT_FALSE(emptyPages.hasSpec("empty", std::nullopt));
    EXPECT_FALSE(emptyPages.hasSpec("empty", std::nullopt));
    EXPECT_FALSE(emptyPages.spec("empty", std::nullopt).has_value());
    // Two coverage questions cost one run because a negative answer is remembered too. That answer
    // is not used for the full spec, which adds the second run.
    EXPECT_EQ(runs(bin, "empty"), 2); // one answer for coverage, one for the spec

    // A formatter that can't be started gives no spec and throws nothing. "empty" is a page that
    // exists, so the lookup itself succeeds.
    ManPages missing({root.string()}, (bin / "no-such-formatter").string(), 5.0);
    EXPECT_FALSE(missing.spec("empty", std::nullopt).has_value());
}

TEST(ManPages, CachingBySizeAndTime) {
    TempHome home;
    fs::path root = home.root() / "man";
    fs::path bin = home.root() / "bin";
    writeFile(bin / "page.html", kHtml);
    // The script ignores its page argument and prints the same HTML each time, so the page's
    // content can change freely and the run count alone shows what was cached.
    std::string formatter = fakeFormatter(bin, "fmt", "cat '" + (bin / "page.html").string() + "'");
    fs::path page = root / "man1/tool.1";
    writeFile(page, "v1");
    ManPages pages({root.string()}, formatter, 5.0);
    EXPECT_TRUE(pages.spec("tool", std::nullopt).has_value());
    // The spec was built first, so the coverage question needs no run of its own. In the reverse
    // order it would have cost one.
    EXPECT_TRUE(pages.hasSpec("tool", std::nullopt)); // answered from the spec cache
    EXPECT_TRUE(pages.spec("tool", std::nullopt).has_value());
    EXPECT_EQ(runs(bin, "fmt"), 1);
    writeFile(page, "v2");
    // "v1" and "v2" are equally long, so only the modification time can give the change away. It
    // is set explicitly because two quick writes could end up with the same time.
    struct timespec times[2] = {{7000, 0}, {7000, 0}};
    ::utimensat(AT_FDCWD, page.c_str(), times, 0);
    EXPECT_TRUE(pages.spec("tool", std::nullopt).has_value());
    EXPECT_EQ(runs(bin, "fmt"), 2);

    // 1048576 bytes is 1024 times 1024, the largest page still accepted.
    writeFile(page, std::string(1048576, 'x'));
    EXPECT_TRUE(pages.spec("tool", std::nullopt).has_value());
    EXPECT_EQ(runs(bin, "fmt"), 3);
    writeFile(page, std::string(1048577, 'x'));
    EXPECT_FALSE(pages.spec("tool", std::nullopt).has_value());
    EXPECT_FALSE(pages.hasSpec("tool", std::nullopt));
    // One byte over the limit and the page is refused before the formatter starts, so the count
    // stays at 3. The spec remembered for the earlier version is not handed out either.
    EXPECT_EQ(runs(bin, "fmt"), 3);
}
