// A compiled theme under the real zsh integration: before each prompt the folder, the
// pin-file versions and the branch are read as they are then, shown literally whatever
// characters they hold, and the right-hand text of the first line is padded to the width.
#include "QuillfenPrompt/Theme.hpp"
#include "QuillfenPrompt/ThemeCompiler.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenShellScripts/ResourceBundle.hpp"
#include "platform/Subprocess.hpp"
#include "testing/TempHome.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace quillfen::prompt {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

// Sources the integration as a start-up file does, then for each folder given goes there,
// runs the integration's precmd hook and prints the prompt as the shell would show it,
// with the options that make prompt text the most dangerous.
const char* const visitFolders = R"SH(
source "$XDG_CONFIG_HOME/quillfen/shell/quillfen.zsh"
setopt prompt_subst prompt_bang
COLUMNS=100
for folder in "$@"; do
  cd -- "$folder" || exit 1
  _quillfen_precmd
  print -rP -- "$PS1"
done
)SH";

struct Visit {
    std::vector<std::string> lines;
    std::string errors;
};

// Runs in the environment of the test's TempHome, which it sets for this process.
Visit visit(const std::vector<fs::path>& folders) {
    platform::SubprocessOptions options;
    options.argv = {"zsh", "-f", "-i", "-c", visitFolders, "zsh"};
    for (const auto& folder : folders) {
        options.argv.push_back(folder.string());
    }
    options.environment = platform::environmentEntries(qtest::withChanges({{"TERM", "dumb"}, {"LANG", "C.UTF-8"}}));
    options.deadline = std::chrono::seconds(60);
    auto result = platform::Subprocess::run(options);
    Visit out;
    out.errors = result.stderrData;
    std::istringstream in(result.stdoutData);
    for (std::string line; std::getline(in, line);) {
        out.lines.push_back(line);
    }
    EXPECT_TRUE(result.succeeded()) << result.stderrData;
    return out;
}

TEST(CompiledPromptInZsh, ValuesOfEachPromptShowLiterallyAndFollowTheFolder) {
    qtest::TempHome home;
    const fs::path shellFolder = home.config() / "quillfen/shell";
    fs::create_directories(shellFolder);
    fs::copy_file(shell::ResourceBundle::main().root() / "Scripts/quillfen.zsh", shellFolder / "quillfen.zsh");
    const Theme theme = Theme::parse(R"({"format":1,"name":"T",
        "prompt":[["{dir} {node_version}{git_branch}"],["> "]],"right_first_line":["R"]})");
    qtest::writeFile(shellFolder / "prompt.zsh", ThemeCompiler::zsh(theme, GlyphLevel::ascii, Transient::off));

    // A folder whose name and pin file hold prompt escapes and command substitutions,
    // inside a repository whose branch does too.
    const fs::path repo = home.home() / "r";
    const fs::path odd = repo / "a%b!c$(touch pwned)\\d";
    fs::create_directories(odd);
    fs::create_directories(repo / ".git");
    qtest::writeFile(repo / ".git/HEAD", "ref: refs/heads/x`touch pwned`%F{red}\n");
    qtest::writeFile(odd / ".nvmrc", "v1$(touch pwned)%B!\n");
    const fs::path plain = home.home() / "plain";
    fs::create_directories(plain);

    const Visit seen = visit({odd, plain, odd});
    ASSERT_EQ(seen.lines.size(), 6u) << seen.errors;
    // The first line of each prompt ends with "R" one column short of the 100.
    const std::string oddLeft = "~/r/a%b!c$(touch pwned)\\d 1$(touch pwned)%B!x`touch pwned`%F{red}";
    EXPECT_THAT(seen.lines, ElementsAre(StartsWith(oddLeft + " "), "> ", "~/plain " + std::string(90, ' ') + "R", "> ",
                                        StartsWith(oddLeft + " "), "> "));
    EXPECT_THAT(seen.lines[0], EndsWith(" R"));
    // The escapes that keep "!", "\\", "$" and "`" literal take no column once shown.
    EXPECT_EQ(seen.lines[0].size(), 99u) << seen.lines[0];
    EXPECT_EQ(seen.lines[4], seen.lines[0]);
    for (const auto& folder : {odd, plain, repo, home.home()}) {
        EXPECT_FALSE(fs::exists(folder / "pwned")) << folder;
    }
}

// The start of a script that goes to the folder and shows prompts, with after each
// change, once what is there is older than the stamps the prompt trusts, whether the
// look-up was kept.
const std::string changesStart = R"SH(
source "$XDG_CONFIG_HOME/quillfen/shell/quillfen.zsh"
COLUMNS=100
cd -- "$1" || exit 1
settle() { integer until=$(( EPOCHSECONDS + 3 )); while (( EPOCHSECONDS < until )); do zselect -t 20; done }
show() { _quillfen_precmd; print -rP -- "${${(f)PS1}[1]}" }
changed() { settle; show; print -r -- "kept $_quillfen_fresh" }
)SH";

// Runs the steps in r/sub of a repository r whose branch is "main", with a .nvmrc of
// "v1" in r/sub, under a theme that shows the node version and the branch: the first
// line of each prompt shown and what the steps print.
Visit changesSeen(const std::string& steps) {
    qtest::TempHome home;
    const fs::path shellFolder = home.config() / "quillfen/shell";
    fs::create_directories(shellFolder);
    fs::copy_file(shell::ResourceBundle::main().root() / "Scripts/quillfen.zsh", shellFolder / "quillfen.zsh");
    const Theme theme = Theme::parse(R"({"format":1,"name":"T",
        "prompt":[["{node_version} {git_branch}"],["> "]]})");
    qtest::writeFile(shellFolder / "prompt.zsh", ThemeCompiler::zsh(theme, GlyphLevel::ascii, Transient::off));
    const fs::path repo = home.home() / "r";
    fs::create_directories(repo / ".git");
    fs::create_directories(repo / "sub");
    qtest::writeFile(repo / ".git/HEAD", "ref: refs/heads/main\n");
    qtest::writeFile(repo / "sub/.nvmrc", "v1\n");

    platform::SubprocessOptions options;
    options.argv = {"zsh", "-f", "-i", "-c", changesStart + steps, "zsh", (repo / "sub").string()};
    options.environment = platform::environmentEntries(qtest::withChanges({{"TERM", "dumb"}, {"LANG", "C.UTF-8"}}));
    options.deadline = std::chrono::seconds(90);
    auto result = platform::Subprocess::run(options);
    EXPECT_TRUE(result.succeeded()) << result.stderrData;
    Visit seen;
    seen.errors = result.stderrData;
    std::istringstream in(result.stdoutData);
    for (std::string line; std::getline(in, line);) {
        seen.lines.push_back(line);
    }
    return seen;
}

// After each change to a file the prompt read (written in place, as an editor or a
// checkout may) or to a folder above. (Whether a prompt with nothing changed keeps it
// depends on the folders up to "/", which other programs change.)
TEST(CompiledPromptInZsh, ALookUpIsNotKeptOverAChangeOfAFileItReadOrAFolderAbove) {
    const Visit seen = changesSeen(R"SH(
settle; show; show
print -r -- v2 >| .nvmrc
changed
print -r -- 'ref: refs/heads/other' >| ../.git/HEAD
changed
print -r -- v3 >| ../.nvmrc
rm .nvmrc
changed
)SH");
    EXPECT_THAT(seen.lines, ElementsAre("1 main", "1 main", "2 main", "kept 0", "2 other", "kept 0", "3 other", "kept 0"))
        << seen.errors;
}

// After changes to the folders above that leave their repository and pin files as they
// were (a file or a folder made beside them), then after a repository or a pin file made
// or removed in one of them.
TEST(CompiledPromptInZsh, AChangeAboveKeepsTheLookUpUnlessARepositoryOrPinFileCameOrWent) {
    const Visit seen = changesSeen(R"SH(
settle; show
print -r -- notes >| ../notes.txt
mkdir ../../other
changed
rm ../notes.txt
changed
mkdir .git
print -r -- 'ref: refs/heads/inner' >| .git/HEAD
changed
rm -r .git
changed
rm .nvmrc
changed
print -r -- 'nodejs 5.0' >| ../../.tool-versions
changed
mkdir ../../.nvmrc
changed
)SH");
    // A folder named like a pin file is no pin file.
    EXPECT_THAT(seen.lines, ElementsAre("1 main", "1 main", "kept 1", "1 main", "kept 1", "1 inner", "kept 0", "1 main",
                                        "kept 0", " main", "kept 0", "5.0 main", "kept 0", "5.0 main", "kept 1"))
        << seen.errors;
}

// What git writes in its folder at a commit or a status keeps the look-up; a new branch
// checked out, which replaces HEAD, shows at the next prompt.
TEST(CompiledPromptInZsh, GitsOwnWritesKeepTheLookUpAndACheckoutShows) {
    const Visit seen = changesSeen(R"SH(
settle; show
command git -C .. init -q
command git -C .. add sub/.nvmrc
command git -C .. -c user.name=T -c user.email=t@example.com commit -qm one
changed
command git -C .. status >/dev/null
changed
command git -C .. checkout -qb other
changed
)SH");
    EXPECT_THAT(seen.lines, ElementsAre("1 main", "1 main", "kept 1", "1 main", "kept 1", "1 other", "kept 0"))
        << seen.errors;
}

} // namespace
} // namespace quillfen::prompt

namespace quillfen::prompt {
namespace {

// Renders every compiled file given, in one zsh under the integration, in a repository
// whose folder, branch, pin files and git values hold prompt escapes and expansions,
// after a failed command that ran an hour: without and with PROMPT_SUBST and
// PROMPT_BANG, the four prompt texts the shell is given, quoted one per line.
const char* const renderThemes = R"SH(
source "$XDG_CONFIG_HOME/quillfen/shell/quillfen.zsh"
COLUMNS=160
VIRTUAL_ENV=/v/env%F{red}\$x
cd -- "$1" || exit 1
shift
for file in "$@"; do
  for opts in plain subst; do
    if [[ $opts == subst ]]; then setopt prompt_subst prompt_bang; else unsetopt prompt_subst prompt_bang; fi
    print -r -- "== ${file:t:r} $opts"
    command cp -- $file $XDG_CONFIG_HOME/quillfen/shell/prompt.zsh
    _quillfen_reload=1
    _quillfen_precmd
    _quillfen_v=(git_staged 2 git_unstaged 1 git_untracked '3$(x)' git_ahead 1 git_behind 4 git_state 'merge%B!' git_dirty 1)
    _quillfen_ran=1
    _quillfen_started=$(( EPOCHREALTIME - 3725 ))
    ( exit 3 )
    _quillfen_precmd
    print -r -- ${(q+)PS1}
    print -r -- ${(q+)RPS1}
    print -r -- ${(q+)PS2}
    print -r -- ${(q+)_quillfen_transient}
  done
done
)SH";

// The prompts every built-in theme renders at each glyph level stay as they were: the
// fixture was written by the integration as it stood before its per-prompt work was
// copied into the hook. QUILLFEN_WRITE_FIXTURES=1 writes it again.
TEST(CompiledPromptInZsh, EveryBuiltInThemeRendersAsBefore) {
    qtest::TempHome home;
    const fs::path shellFolder = home.config() / "quillfen/shell";
    fs::create_directories(shellFolder);
    fs::copy_file(shell::ResourceBundle::main().root() / "Scripts/quillfen.zsh", shellFolder / "quillfen.zsh");
    const fs::path work = home.home() / "code/a%b!c$(x)`y`\\d/src";
    fs::create_directories(work);
    fs::create_directories(home.home() / "code/.git");
    qtest::writeFile(home.home() / "code/.git/HEAD", "ref: refs/heads/feat/%F{red}$(x)!\n");
    qtest::writeFile(work / ".nvmrc", "v22.1.0%K\n");
    qtest::writeFile(work / ".python-version", "3.12`y`\n");

    platform::SubprocessOptions options;
    options.argv = {"zsh", "-f", "-i", "-c", renderThemes, "zsh", work.string()};
    size_t files = 0;
    for (const auto& entry : ThemeStore::builtInEntries()) {
        ASSERT_TRUE(entry.item) << entry.id;
        for (GlyphLevel level : glyphlevel::allCases) {
            const fs::path file = home.root() / (entry.id + "." + std::string(glyphlevel::rawValue(level)) + ".zsh");
            qtest::writeFile(file, ThemeCompiler::zsh(*entry.item, level, Transient::on));
            options.argv.push_back(file.string());
            ++files;
        }
    }
    options.environment = platform::environmentEntries(qtest::withChanges({{"TERM", "dumb"}, {"LANG", "C.UTF-8"}}));
    options.deadline = std::chrono::seconds(120);
    const auto result = platform::Subprocess::run(options);
    ASSERT_TRUE(result.succeeded()) << result.stderrData;
    EXPECT_EQ(result.stderrData, "");
    EXPECT_EQ(std::count(result.stdoutData.begin(), result.stdoutData.end(), '\n'), static_cast<long>(files * 2 * 5));

    const fs::path fixture = fs::path(QUILLFEN_FIXTURES) / "rendered-prompts.txt";
    if (const char* write = std::getenv("QUILLFEN_WRITE_FIXTURES"); write && std::string(write) == "1") {
        qtest::writeFile(fixture, result.stdoutData);
        GTEST_SKIP() << "wrote " << fixture;
    }
    EXPECT_EQ(result.stdoutData, qtest::readFile(fixture));
}

} // namespace
} // namespace quillfen::prompt
