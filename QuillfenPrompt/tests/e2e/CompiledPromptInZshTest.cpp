// A compiled theme under the real zsh integration: before each prompt the folder, the
// pin-file versions and the branch are read as they are then, shown literally whatever
// characters they hold, and the right-hand text of the first line is padded to the width.
#include "QuillfenPrompt/Theme.hpp"
#include "QuillfenPrompt/ThemeCompiler.hpp"
#include "QuillfenShellScripts/ResourceBundle.hpp"
#include "platform/Subprocess.hpp"
#include "testing/TempHome.hpp"

#include <gmock/gmock.h>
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

} // namespace
} // namespace quillfen::prompt
