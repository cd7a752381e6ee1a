// Per-prompt cost of each built-in theme in a real zsh and bash: what the integration does
// before each prompt for a theme (find the repository, read the version pin files, run
// the compiled `_quillfen_theme_build`) plus the prompt expansion, timed by the shell
// itself over a loop, against the shell's own default prompt expanded in the same shell.
// Run in a git repository with a .nvmrc, with the plain (unicode) twin the terminal loads.
// Also reported: the added cost in empty shell-function calls, which moves less between
// machines than microseconds do.
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenShellScripts/ResourceBundle.hpp"
#include "platform/Subprocess.hpp"
#include "testing/TempHome.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using namespace quillfen;

namespace {

constexpr int prompts = 2000;

const char* zshLoop = R"SH(
QUILLFEN_FIRST=1 source "$XDG_CONFIG_HOME/quillfen/shell/quillfen.zsh" >/dev/null
(( $+functions[_quillfen_theme_build] )) || { print -r -- "no theme loaded"; exit 1 }
cd "$HOME/project"
integer i n=$1
float t0=$EPOCHREALTIME
for (( i = 0; i < n; i++ )); do
  [[ $_quillfen_theme_git == 1 ]] && _quillfen_git_scan
  _quillfen_tool_versions
  _quillfen_build_prompt
  REPLY=${(%)PS1}${(%)RPS1}
done
float t1=$EPOCHREALTIME
PS1='%m%# ' RPS1=
for (( i = 0; i < n; i++ )); do
  REPLY=${(%)PS1}${(%)RPS1}
done
float t2=$EPOCHREALTIME
_quillfen_bench_empty() { : }
for (( i = 0; i < n; i++ )); do
  _quillfen_bench_empty
done
float t3=$EPOCHREALTIME
print -r -- $(( (t1 - t0) / n * 1e6 )) $(( (t2 - t1) / n * 1e6 )) $(( (t3 - t2) / n * 1e6 ))
)SH";

const char* bashLoop = R"SH(
. "$XDG_CONFIG_HOME/quillfen/shell/quillfen.bash" >/dev/null 2>&1
declare -F _quillfen_theme_build >/dev/null || { echo "no theme loaded"; exit 1; }
cd "$HOME/project"
n=$1
t0=$EPOCHREALTIME
for (( i = 0; i < n; i++ )); do
  [[ $_quillfen_theme_git == 1 || $_quillfen_theme_status == 1 ]] && _quillfen_git_scan
  _quillfen_tool_versions
  _quillfen_s=()
  _quillfen_theme_build && PS1=$_quillfen_p PS2=$_quillfen_c
  REPLY=${PS1@P}
done
t1=$EPOCHREALTIME
PS1='\s-\v\$ '
for (( i = 0; i < n; i++ )); do
  REPLY=${PS1@P}
done
t2=$EPOCHREALTIME
_quillfen_bench_empty() { :; }
for (( i = 0; i < n; i++ )); do
  _quillfen_bench_empty
done
t3=$EPOCHREALTIME
ns() { local a=${1/[.,]/} b=${2/[.,]/}; echo $(( (10#$b - 10#$a) * 1000 / n )); }
echo "$(ns "$t0" "$t1") $(ns "$t1" "$t2") $(ns "$t2" "$t3")"
)SH";

struct Timing {
    double themed = 0;
    double bare = 0;
    double call = 0;  // one call of an empty shell function
};

std::optional<Timing> measure(const std::string& shell, const std::string& theme) {
    testing::TempHome home;
    const shell::ResourceBundle resources = shell::ResourceBundle::main();
    const fs::path shellFolder = home.config() / "quillfen/shell";
    fs::create_directories(shellFolder);
    fs::copy_file(resources.root() / "Scripts" / ("quillfen." + shell), shellFolder / ("quillfen." + shell));
    prompt::ThemeStore(home.paths(), resources).set(theme, prompt::GlyphChoice::automatic);
    fs::create_directories(home.home() / "project/.git/refs/heads");
    testing::writeFile(home.home() / "project/.git/HEAD", "ref: refs/heads/main\n");
    testing::writeFile(home.home() / "project/.nvmrc", "v22.1.0\n");

    platform::SubprocessOptions options;
    options.argv = {shell == "zsh" ? "zsh" : "bash"};
    if (shell == "zsh") {
        options.argv.insert(options.argv.end(), {"-f", "-i", "-c", zshLoop, "zsh", std::to_string(prompts)});
    } else {
        options.argv.insert(options.argv.end(), {"--norc", "-i", "-c", bashLoop, "bash", std::to_string(prompts)});
    }
    auto environment = testing::withChanges({{"TERM", "xterm-256color"}, {"__CFBundleIdentifier", std::nullopt}});
    options.environment = platform::environmentEntries(environment);
    options.deadline = std::chrono::seconds(300);
    auto result = platform::Subprocess::run(options);
    std::istringstream in(result.stdoutData);
    Timing timing;
    if (!result.succeeded() || !(in >> timing.themed >> timing.bare >> timing.call)) {
        return std::nullopt;
    }
    if (shell == "bash") {  // bash reports nanoseconds
        timing.themed /= 1000;
        timing.bare /= 1000;
        timing.call /= 1000;
    }
    return timing;
}

void promptCost(benchmark::State& state, const std::string& shell, const std::string& theme) {
    std::optional<Timing> timing;
    for (auto _ : state) {
        timing = measure(shell, theme);
    }
    if (!timing) {
        state.SkipWithError("the shell did not report its timing");
        return;
    }
    state.counters["themed_us"] = timing->themed;
    state.counters["bare_us"] = timing->bare;
    state.counters["added_us"] = timing->themed - timing->bare;
    // The same cost in empty function calls: on a machine where a call is cheaper, the
    // prompt is too (zsh maps and unmaps a heap for every call).
    state.counters["added_calls"] = timing->call > 0 ? (timing->themed - timing->bare) / timing->call : 0;
}

const bool registered = [] {
    for (const auto& entry : prompt::ThemeStore::builtInEntries()) {
        for (const char* shell : {"zsh", "bash"}) {
            benchmark::RegisterBenchmark(("PromptCost/" + std::string(shell) + "/" + entry.id).c_str(), promptCost,
                                         std::string(shell), entry.id)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
