// Cost of the zsh integration inside a real zsh under tmux, attached to a live session
// hub: the widget that reports each keystroke and the precmd hook that runs before each
// prompt, each over 1,000 calls, against an empty zle widget and an empty precmd
// function in the same shell. The keystroke is timed twice: the widget called alone, and
// the way zle runs it at every key, as the line-pre-redraw hook, against that same hook
// with an empty widget in the integration's place. Each script runs twice: alone, where
// the widget is the hook itself, and ".../plugin" with another plugin's (empty) widget
// hooked through add-zle-hook-widget after it, as syntax highlighters do, so that every
// key goes through the dispatcher. The times are taken by zsh itself (EPOCHREALTIME).
// Five runs of the loops; every figure is their median.
// --app=LABEL:PATH names an integration script to measure (any number of times, to compare
// in one run); the bundle's own by default.
#include "session-hub/ChannelDirectory.hpp"
#include "session-hub/SessionHub.hpp"
#include "testing/TempHome.hpp"
#include "testing/Tmux.hpp"

#include "AppArguments.hpp"
#include "CpuModel.hpp"
#include "Median.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace quillfen;

namespace {

fs::path resources() {
    // bench/<name> sits beside the bundle tree in the build folder.
    auto self = fs::read_symlink("/proc/self/exe");
    return self.parent_path().parent_path() / "Quillfen.app/Contents/Resources";
}

// A compiled prompt that shows the folder, the branch and one git value from the app.
const char* theme = R"(_quillfen_theme_api=1
_quillfen_theme_git=1
_quillfen_theme_wants=(git)
_quillfen_theme_tools=()
_quillfen_theme_cmds=()
_quillfen_theme_build() {
  emulate -L zsh
  local p= q= r= c= t= b=
  local -i w
  _quillfen_dir 0 0 ''
  _quillfen_text "$_quillfen_git_branch"; local git_branch=$REPLY
  _quillfen_text "${_quillfen_v[git_staged]-}"; local git_staged=$REPLY
  p+='%F{blue}'$_quillfen_d'%f'
  if [[ -n $git_branch ]]; then p+=' on '$git_branch; fi
  if [[ -n $git_staged && $git_staged != 0 ]]; then p+=' +'$git_staged; fi
  p+=' > '
  reply=("$p" "$r" "$c" "$t")
}
)";

// Runs inside a widget: six loops of 1,000 calls, results in microseconds per call, and
// for the keystroke loops the page faults per call (the shell's minor faults from
// /proc, read outside the timed loops), which move less between machines than time.
const char* benchWidget = R"ZSH(
_qf_empty_widget() { }
_qf_empty_precmd() { }
_qf_faults() { local -a f=(${=${"$(</proc/$$/stat)"##*\) }}); REPLY=$f[8] }
_qf_bench() {
  setopt localoptions extended_glob
  local -i i n=1000 f0
  local -F t0 base key hook hookbase prebase pre
  local -F fbase fkey fhook fhookbase
  local keep=$BUFFER REPLY
  local -a hooked
  _qf_faults; f0=$REPLY
  t0=$EPOCHREALTIME
  for (( i = 0; i < n; i++ )); do BUFFER="git checkout feature/$i"; zle _qf_empty_widget; done
  base=$(( (EPOCHREALTIME - t0) * 1e6 / n ))
  _qf_faults; fbase=$(( (REPLY - f0) / 1.0 / n )); f0=$REPLY
  t0=$EPOCHREALTIME
  for (( i = 0; i < n; i++ )); do BUFFER="git checkout feature/$i"; zle _qf_keystroke; done
  key=$(( (EPOCHREALTIME - t0) * 1e6 / n ))
  _qf_faults; fkey=$(( (REPLY - f0) / 1.0 / n )); f0=$REPLY
  t0=$EPOCHREALTIME
  for (( i = 0; i < n; i++ )); do BUFFER="git checkout feature/x$i"; zle zle-line-pre-redraw -w; done
  hook=$(( (EPOCHREALTIME - t0) * 1e6 / n ))
  _qf_faults; fhook=$(( (REPLY - f0) / 1.0 / n ))
  # The same hook with the empty widget where the integration's is.
  if zstyle -a zle-line-pre-redraw widgets hooked; then
    zstyle zle-line-pre-redraw widgets "${(@)hooked/%(user:|)_quillfen_pre_redraw/_qf_empty_widget}"
  else
    zle -N zle-line-pre-redraw _qf_empty_widget
  fi
  _qf_faults; f0=$REPLY
  t0=$EPOCHREALTIME
  for (( i = 0; i < n; i++ )); do BUFFER="git checkout feature/y$i"; zle zle-line-pre-redraw -w; done
  hookbase=$(( (EPOCHREALTIME - t0) * 1e6 / n ))
  _qf_faults; fhookbase=$(( (REPLY - f0) / 1.0 / n ))
  if (( $#hooked )); then
    zstyle zle-line-pre-redraw widgets "${hooked[@]}"
  else
    zle -N zle-line-pre-redraw _quillfen_pre_redraw
  fi
  t0=$EPOCHREALTIME
  for (( i = 0; i < n; i++ )); do _qf_empty_precmd; done
  prebase=$(( (EPOCHREALTIME - t0) * 1e6 / n ))
  t0=$EPOCHREALTIME
  for (( i = 0; i < n; i++ )); do _quillfen_precmd; done
  pre=$(( (EPOCHREALTIME - t0) * 1e6 / n ))
  BUFFER=$keep
  print -r -- "$base $key $hook $hookbase $prebase $pre $fbase $fkey $fhook $fhookbase" >~/bench.out.tmp &&
    mv ~/bench.out.tmp ~/bench.out
}
zle -N _qf_empty_widget
zle -N _qf_keystroke _quillfen_pre_redraw
zle -N _qf_bench
bindkey '^X^B' _qf_bench
)ZSH";

// Another plugin that hooks the redraw after the integration loaded.
const char* plugin = R"(
autoload -Uz add-zle-hook-widget
_qf_plugin_redraw() { }
zle -N _qf_plugin_redraw
add-zle-hook-widget line-pre-redraw _qf_plugin_redraw
)";

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

void zshIntegration(benchmark::State& state, const fs::path& script, bool withPlugin) {
    testing::TempHome home;
    fs::path shell = home.config() / "quillfen/shell";
    fs::create_directories(shell);
    fs::copy_file(script, shell / "quillfen.zsh");
    writeFile(shell / "prompt.zsh", theme);
    writeFile(shell / "generation", "1-1\n");
    fs::path repo = home.home() / "repo";
    fs::create_directories(repo / ".git/refs/heads");
    writeFile(repo / ".git/HEAD", "ref: refs/heads/main\n");
    writeFile(home.home() / ".zshrc", "PS1='> '\nsource '" + (shell / "quillfen.zsh").string() + "'\n" +
                                          (withPlugin ? plugin : "") + benchWidget);

    hub::SessionHub hub(hub::ChannelDirectory(quillfen::platform::UserPaths::current()).prepare());
    hub.start();
    // The app's side: answer each shell with an introduce frame and keep reading.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            if (auto event = hub.events()->pop(std::chrono::milliseconds(100))) {
                if (auto a = event->get<hub::HubEvent::Attached>()) {
                    hub.send(protocol::AppMessage::introduce(), a->pid);
                }
            }
        }
    });

    testing::Tmux::Options options;
    options.command = {"/usr/bin/zsh", "-i"};
    options.environment = {"HOME=" + home.home().string(), "TMPDIR=" + home.tmp().string(),
                           "XDG_RUNTIME_DIR=" + home.runtime().string(), "XDG_CONFIG_HOME=" + home.config().string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                           "TERM=xterm-256color"};
    options.workingDirectory = repo;
    testing::Tmux tmux(options);
    tmux.waitForText("on main >");

    // Every figure is the median of the iterations': one slow run (the machine busy
    // elsewhere for a moment) moves none of them.
    constexpr int kFigures = 10;
    std::array<std::vector<double>, kFigures> runs;
    for (auto _ : state) {
        fs::remove(home.home() / "bench.out");
        tmux.press("C-x");
        tmux.press("C-b");
        if (!testing::Tmux::waitUntil([&] { return fs::exists(home.home() / "bench.out"); },
                                      std::chrono::milliseconds(300'000))) {
            state.SkipWithError("zsh did not finish the run");
            break;
        }
        std::ifstream in(home.home() / "bench.out");
        std::array<double, kFigures> figures{};
        for (double& f : figures) {
            in >> f;
        }
        if (!in) {
            state.SkipWithError("zsh wrote an incomplete result");
            break;
        }
        for (int i = 0; i < kFigures; ++i) {
            runs[static_cast<size_t>(i)].push_back(figures[static_cast<size_t>(i)]);
        }
    }
    std::array<double, kFigures> m{};
    for (int i = 0; i < kFigures; ++i) {
        m[static_cast<size_t>(i)] = bench::median(runs[static_cast<size_t>(i)]);
    }
    const auto [base, key, hook, hookbase, prebase, pre, faultsBase, faultsKey, faultsHook, faultsHookBase] = m;
    state.counters["iterations_median_of"] = static_cast<double>(runs[0].size());
    state.counters["empty_widget_us"] = base;
    state.counters["keystroke_us"] = key;
    state.counters["keystroke_ratio"] = base > 0 ? key / base : 0;
    state.counters["hook_us"] = hook;
    state.counters["hook_empty_us"] = hookbase;
    state.counters["hook_ratio"] = hookbase > 0 ? hook / hookbase : 0;
    state.counters["empty_widget_faults"] = faultsBase;
    state.counters["keystroke_faults"] = faultsKey;
    state.counters["hook_faults"] = faultsHook;
    state.counters["hook_empty_faults"] = faultsHookBase;
    state.counters["empty_precmd_us"] = prebase;
    state.counters["precmd_us"] = pre;
    state.counters["precmd_ratio"] = prebase > 0 ? pre / prebase : 0;
    done = true;
    reader.join();
    hub.stop();
}

} // namespace

int main(int argc, char** argv) {
    quillfen::bench::addCpuModel();
    benchmark::Initialize(&argc, argv);
    const auto scripts = quillfen::bench::appArguments(argc, argv, (resources() / "Scripts/quillfen.zsh").string());
    if (!scripts) {
        std::fprintf(stderr, "usage: %s [--app=LABEL:PATH ...] [benchmark flags]\n", argv[0]);
        return 2;
    }
    for (const auto& s : *scripts) {
        for (const bool withPlugin : {false, true}) {
            benchmark::RegisterBenchmark(("ZshIntegration/" + s.label + (withPlugin ? "/plugin" : "")).c_str(),
                                         [s, withPlugin](benchmark::State& state) {
                                             zshIntegration(state, s.path, withPlugin);
                                         })
                ->Iterations(5)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
