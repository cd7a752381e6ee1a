// Per-prompt cost of each built-in theme in a real zsh and bash: what the integration does
// before each prompt for a theme (in zsh the whole precmd hook: find the repository, read
// the version pin files, run the compiled `_quillfen_theme_build`; in bash those steps)
// plus the prompt expansion, timed by the shell itself over a loop, against the shell's
// own default prompt expanded in the same shell. Run in a git repository with a .nvmrc,
// with the plain (unicode) twin the terminal loads. Also reported: the added cost in
// empty shell-function calls, and for zsh the function calls each prompt makes, which
// move less between machines than microseconds do.
//
// Against an earlier integration in the same run: QUILLFEN_PROMPT_BENCH_SAVE=DIR writes
// each theme's shell folder (scripts and compiled prompts) to DIR/<theme>; a later build
// run with QUILLFEN_PROMPT_BENCH_BEFORE=DIR also times those folders as ".../before".
// Interleave them with --benchmark_repetitions=N --benchmark_enable_random_interleaving.
//
// At a load: QUILLFEN_BENCH_LOAD=N keeps N busy threads running for the whole program, on
// the cores it may use, which the shells it starts inherit; so pinned, the shells share
// those cores with N busy loops whatever else the machine runs. "At load 15" on two cores:
//   QUILLFEN_BENCH_LOAD=15 taskset -c 6,7 prompt_bench --benchmark_filter=zsh/pure
// The whole line in a real interactive zsh (zsh/line/<theme>): what a prompt costs the
// shell when it runs as a user sees it, from one Enter to the next prompt: the precmd
// hook, zle's line hooks, the key and redraw widgets and the prompt's expansion, against
// the same zsh with its own prompt (the system's start-up files read in both). Driven
// through a pseudo-terminal by an empty line at a time; the figure is the shell's own
// processor time (/proc/<pid>/schedstat), which grows far less with the load of the
// machine than the time between the lines does.
// The homes are made under TMPDIR. A prompt looks in a folder above it again when the
// folder changed, and /tmp changes with every file any program makes there: on a busy
// machine a home under /tmp times that look-up at most prompts (compare a run with
// TMPDIR=/var/tmp/...). The zsh loop starts once the files it made are a few seconds old.
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenShellScripts/ResourceBundle.hpp"
#include "platform/Subprocess.hpp"
#include "testing/TempHome.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace quillfen;

namespace {

constexpr int prompts = 2000;
constexpr int lines = 300;

const char* zshLoop = R"SH(
source "$XDG_CONFIG_HOME/quillfen/shell/quillfen.zsh" >/dev/null 2>&1
(( $+functions[_quillfen_precmd] )) || { print -r -- "no integration loaded"; exit 1 }
cd "$HOME/project"
_quillfen_precmd
(( $+functions[_quillfen_theme_build] )) || { print -r -- "no theme loaded"; exit 1 }
# The files just made are in the second of the look-up, which a prompt does not trust:
# timed from once they are older, as a shell finds them after the first seconds.
zmodload zsh/zselect
integer until=$(( EPOCHSECONDS + 3 ))
while (( EPOCHSECONDS < until )); do zselect -t 20; done
_quillfen_precmd
integer i n=$1
float t0=$EPOCHREALTIME
for (( i = 0; i < n; i++ )); do
  _quillfen_precmd
  REPLY=${(%)PS1}${(%)RPS1}
done
float t1=$EPOCHREALTIME
local themed_ps1=$PS1 themed_rps1=$RPS1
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
# The function calls a prompt makes, counted by zprof.
PS1=$themed_ps1 RPS1=$themed_rps1
zmodload zsh/zprof
integer m=100
for (( i = 0; i < m; i++ )); do _quillfen_precmd; done
integer calls=$(zprof | awk '/^-+$/ { if (seen++) exit; next } seen && /^ *[0-9]+\)/ { s += $2 } END { print s + 0 }')
zmodload -u zsh/zprof
print -r -- $(( (t1 - t0) / n * 1e6 )) $(( (t2 - t1) / n * 1e6 )) $(( (t3 - t2) / n * 1e6 )) $(( calls / 1.0 / m ))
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

// Runs an interactive zsh with ZDOTDIR=$1 on a pseudo-terminal, then prints the
// nanoseconds of processor time it spends on $2 empty lines.
const char* zshLines = R"SH(
zmodload zsh/zpty zsh/zselect zsh/datetime || exit 1
integer n=$2
local out= a= b=
# The shell's processor time so far, in nanoseconds, once it has run all typed before.
cpu() {
  zpty -w qfline "print -r -- QF$1 \$(</proc/\$\$/schedstat) QFZ"
  while zpty -r qfline out '*'$'\n'; do
    [[ $out == *QF$1\ <->\ <->\ <->\ QFZ* ]] && break
  done
  REPLY=${${out##*QF$1 }%% *}
  [[ $REPLY == <-> ]]
}
zpty -b qfline "ZDOTDIR=${(q)1} exec zsh -i" || exit 1
cpu U || exit 1
# As the prompt loop: files made by the home are older than the stamps a prompt trusts.
integer until=$(( EPOCHSECONDS + 3 ))
while (( EPOCHSECONDS < until )); do zselect -t 20; done
cpu A || exit 1
a=$REPLY
# What the shell shows is read as it comes: a full terminal would hold the shell, and
# with it the lines still to type.
repeat n; do
  zpty -w -n qfline $'\r'
  while zpty -r -t qfline out; do :; done
done
cpu B || exit 1
b=$REPLY
zpty -w qfline 'exit'
zpty -d qfline
print -r -- $(( b - a ))
)SH";

struct Timing {
    double themed = 0;
    double bare = 0;
    double call = 0;  // one call of an empty shell function
    std::optional<double> calls;  // zsh: function calls per prompt
};

std::optional<fs::path> folderFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::optional<fs::path>(value) : std::nullopt;
}

// A home with the shell folder of this build for the theme, or with `before` an earlier
// one saved for it, and a repository with a pin file to go to.
void prepareHome(const testing::TempHome& home, const std::string& theme, const std::optional<fs::path>& before) {
    const shell::ResourceBundle resources = shell::ResourceBundle::main();
    const fs::path shellFolder = home.config() / "quillfen/shell";
    fs::create_directories(shellFolder);
    if (before) {
        fs::copy(*before / theme, shellFolder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    } else {
        for (const char* script : {"quillfen.zsh", "quillfen.bash"}) {
            fs::copy_file(resources.root() / "Scripts" / script, shellFolder / script);
        }
        prompt::ThemeStore(home.paths(), resources).set(theme, prompt::GlyphChoice::automatic);
        if (auto save = folderFromEnvironment("QUILLFEN_PROMPT_BENCH_SAVE")) {
            fs::create_directories(*save / theme);
            fs::copy(shellFolder, *save / theme, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
    }
    fs::create_directories(home.home() / "project/.git/refs/heads");
    testing::writeFile(home.home() / "project/.git/HEAD", "ref: refs/heads/main\n");
    testing::writeFile(home.home() / "project/.nvmrc", "v22.1.0\n");
}

platform::SubprocessOptions shellOptions(std::vector<std::string> argv) {
    platform::SubprocessOptions options;
    options.argv = std::move(argv);
    auto environment = testing::withChanges({{"TERM", "xterm-256color"}, {"__CFBundleIdentifier", std::nullopt}});
    options.environment = platform::environmentEntries(environment);
    options.deadline = std::chrono::seconds(300);
    return options;
}

std::optional<Timing> measure(const std::string& shell, const std::string& theme,
                              const std::optional<fs::path>& before) {
    testing::TempHome home;
    prepareHome(home, theme, before);
    auto result = platform::Subprocess::run(
        shell == "zsh" ? shellOptions({"zsh", "-f", "-i", "-c", zshLoop, "zsh", std::to_string(prompts)})
                       : shellOptions({"bash", "--norc", "-i", "-c", bashLoop, "bash", std::to_string(prompts)}));
    std::istringstream in(result.stdoutData);
    Timing timing;
    if (!result.succeeded() || !(in >> timing.themed >> timing.bare >> timing.call)) {
        return std::nullopt;
    }
    if (double calls = 0; in >> calls) {
        timing.calls = calls;
    }
    if (shell == "bash") {  // bash reports nanoseconds
        timing.themed /= 1000;
        timing.bare /= 1000;
        timing.call /= 1000;
    }
    return timing;
}

// Processor time per line of an interactive zsh started with the theme, and of one with
// its own prompt, in microseconds.
std::optional<std::pair<double, double>> measureLines(const std::string& theme, const std::optional<fs::path>& before) {
    testing::TempHome home;
    prepareHome(home, theme, before);
    testing::writeFile(home.home() / "themed/.zshrc",
                       "source \"$XDG_CONFIG_HOME/quillfen/shell/quillfen.zsh\"\ncd ~/project\n");
    testing::writeFile(home.home() / "bare/.zshrc", "PS1='%m%# '\ncd ~/project\n");
    std::vector<double> perLine;
    for (const char* rc : {"themed", "bare"}) {
        auto result = platform::Subprocess::run(shellOptions(
            {"zsh", "-f", "-c", zshLines, "zsh", (home.home() / rc).string(), std::to_string(lines)}));
        std::istringstream in(result.stdoutData);
        double nanoseconds = 0;
        if (!result.succeeded() || !(in >> nanoseconds)) {
            return std::nullopt;
        }
        perLine.push_back(nanoseconds / lines / 1000);
    }
    return std::pair(perLine[0], perLine[1]);
}

void lineCost(benchmark::State& state, const std::string& theme, const std::optional<fs::path>& before) {
    std::optional<std::pair<double, double>> cpu;
    for (auto _ : state) {
        cpu = measureLines(theme, before);
    }
    if (!cpu) {
        state.SkipWithError("the shell on the pseudo-terminal did not report its time");
        return;
    }
    state.counters["themed_cpu_us"] = cpu->first;
    state.counters["bare_cpu_us"] = cpu->second;
    state.counters["added_cpu_us"] = cpu->first - cpu->second;
}

void promptCost(benchmark::State& state, const std::string& shell, const std::string& theme,
                const std::optional<fs::path>& before) {
    std::optional<Timing> timing;
    for (auto _ : state) {
        timing = measure(shell, theme, before);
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
    if (timing->calls) {
        state.counters["function_calls"] = *timing->calls;
    }
}

// The busy threads of QUILLFEN_BENCH_LOAD, stopped and joined when the program ends.
class BusyLoad {
public:
    explicit BusyLoad(int threads) {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyLoad() {
        stop_ = true;
        for (auto& t : threads_) {
            t.join();
        }
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

const bool registered = [] {
    if (const char* load = std::getenv("QUILLFEN_BENCH_LOAD"); load && *load) {
        static BusyLoad busy(std::stoi(load));
        benchmark::AddCustomContext("busy_threads", load);
    }
    const auto before = folderFromEnvironment("QUILLFEN_PROMPT_BENCH_BEFORE");
    for (const auto& entry : prompt::ThemeStore::builtInEntries()) {
        {
            const std::string name = "PromptCost/zsh/line/" + entry.id;
            benchmark::RegisterBenchmark(name.c_str(), lineCost, entry.id, std::nullopt)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
            if (before) {
                benchmark::RegisterBenchmark((name + "/before").c_str(), lineCost, entry.id, before)
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
        }
        for (const char* shell : {"zsh", "bash"}) {
            const std::string name = "PromptCost/" + std::string(shell) + "/" + entry.id;
            benchmark::RegisterBenchmark(name.c_str(), promptCost, std::string(shell), entry.id, std::nullopt)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
            if (before) {
                benchmark::RegisterBenchmark((name + "/before").c_str(), promptCost, std::string(shell), entry.id,
                                             before)
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
