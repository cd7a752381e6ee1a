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
// Attached to the app (zsh/attached/<theme>/<lines>): the same interactive zsh, attached
// through a live session hub to the app's own prompt-values service, as a user has it:
// every prompt sends its status and asks for the git values, the service runs git and
// answers, and the shell draws its prompt again with them. Each line is typed only once
// the shell has drawn that answer and waits for keys again, as a user types. Lines:
// "empty" (an empty line, the cached path in an unchanged folder), "changed" (a line
// that makes a file in the folder, so the prompt looks again) and "git_status" (`git
// status` run at every line), each against the same lines in a zsh with its own prompt.
// Figures: the shell's processor time per line and the median time from Enter to the
// last thing the shell drew for that line (for the attached shell, the prompt with the
// answer). The app's git is not the shell's time, but it is in the time to the answer.
// The homes are made under TMPDIR. A prompt looks in a folder above it again when the
// folder changed, and /tmp changes with every file any program makes there: on a busy
// machine a home under /tmp times that look-up at most prompts (compare a run with
// TMPDIR=/var/tmp/...). The zsh loop starts once the files it made are a few seconds old.
#include "QuillfenPrompt/GitProbe.hpp"
#include "QuillfenPrompt/PromptService.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenPrompt/tests/GitRepo.hpp"
#include "QuillfenShellScripts/ResourceBundle.hpp"
#include "platform/Posix.hpp"
#include "platform/Subprocess.hpp"
#include "session-hub/ChannelDirectory.hpp"
#include "session-hub/SessionHub.hpp"
#include "testing/TempHome.hpp"

#include "Median.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// ---- the shell attached to the app --------------------------------------------------

using Clock = std::chrono::steady_clock;

std::string readProc(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Nanoseconds the process has run on a processor.
double cpuNanoseconds(pid_t pid) {
    std::istringstream in(readProc(pid, "schedstat"));
    double ns = 0;
    in >> ns;
    return ns;
}

long voluntarySwitches(pid_t pid) {
    const std::string status = readProc(pid, "status");
    const auto at = status.find("voluntary_ctxt_switches:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 24));
}

// Whether the process sleeps waiting for input: zle with a watched descriptor polls.
bool waitsInPoll(pid_t pid) {
    std::istringstream in(readProc(pid, "syscall"));
    long number = -1;
    if (!(in >> number)) {
        return false; // "running"
    }
    return number == SYS_poll || number == SYS_ppoll || number == SYS_select || number == SYS_pselect6;
}

// An interactive zsh on a pseudo-terminal whose output is read as it comes.
class PtyShell {
public:
    PtyShell(const fs::path& zdotdir, const fs::path& folder) {
        struct winsize size {};
        size.ws_row = 40;
        size.ws_col = 120;
        auto environment = testing::withChanges({{"TERM", "xterm-256color"},
                                                 {"ZDOTDIR", zdotdir.string()},
                                                 {"__CFBundleIdentifier", std::nullopt}});
        const auto entries = platform::environmentEntries(environment);
        const auto envp = platform::execPointers(entries);
        const std::vector<std::string> argv{"zsh", "-i"};
        const auto args = platform::execPointers(argv);
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (::chdir(folder.c_str()) != 0) {
                ::_exit(126);
            }
            ::execve("/usr/bin/zsh", args.data(), envp.data());
            ::_exit(127);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        if (pid_ > 0) {
            slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        }
    }
    ~PtyShell() {
        if (pid_ > 0) {
            ::kill(pid_, SIGHUP);
            ::close(master_);
            if (slave_ >= 0) {
                ::close(slave_);
            }
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    PtyShell(const PtyShell&) = delete;
    PtyShell& operator=(const PtyShell&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }

    void type(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(master_, text.data() + done, text.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return;
            }
        }
    }

    // Reads what is there, waiting up to the timeout for the first bytes; true when any came.
    bool read(std::chrono::microseconds timeout) {
        struct pollfd fd {master_, POLLIN, 0};
        const int milliseconds = timeout.count() <= 0 ? 0 : static_cast<int>(std::max<long>(1, timeout.count() / 1000));
        if (::poll(&fd, 1, milliseconds) <= 0) {
            return false;
        }
        bool any = false;
        char buffer[16384];
        ssize_t n;
        while ((n = ::read(master_, buffer, sizeof buffer)) > 0) {
            output_.append(buffer, static_cast<size_t>(n));
            any = true;
        }
        if (any) {
            lastOutput_ = Clock::now();
            answerQueries();
        }
        return any;
    }

    // Whether the shell has read all that was typed.
    bool inputRead() const {
        int queued = 0;
        return slave_ >= 0 && ::ioctl(slave_, FIONREAD, &queued) == 0 && queued == 0;
    }

    // Reads until the condition holds; false after the deadline.
    template <class Condition>
    bool readUntil(Condition condition, std::chrono::seconds deadline = std::chrono::seconds(30)) {
        const auto end = Clock::now() + deadline;
        while (!condition()) {
            if (Clock::now() > end) {
                return false;
            }
            read(std::chrono::microseconds(1000));
        }
        while (read(std::chrono::microseconds(0))) {
        }
        return true;
    }

    // The terminal's answers to what the shell asks it: the cursor's cell and the text
    // area's size, as a terminal gives them.
    void answerQueries() {
        for (;;) {
            const size_t cell = output_.find("\x1b[6n", scanned_);
            const size_t area = output_.find("\x1b[14t", scanned_);
            const size_t at = std::min(cell, area);
            if (at == std::string::npos) {
                break;
            }
            type(at == cell ? "\x1b[12;9R" : "\x1b[4;720;1200t");
            scanned_ = at + 1;
        }
        scanned_ = std::max(scanned_, output_.size() > 5 ? output_.size() - 5 : 0);
    }

    const std::string& output() const { return output_; }
    Clock::time_point lastOutput() const { return lastOutput_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    size_t scanned_ = 0;
    std::string output_;
    Clock::time_point lastOutput_{};
};

// The app's side of the channel: introduces itself to each shell and hands every event to
// the prompt-values service, as the app does; counts prompts and answers.
class AppPeer {
public:
    explicit AppPeer(const testing::TempHome& home)
        : hub_(hub::ChannelDirectory(home.paths()).prepare()),
          service_(prompt::GitProbe{prompt::GitProbe::findExecutable(), 5, prompt::GitProbe::baseEnvironment(home.paths())},
                   [this](const protocol::AppMessage& message, std::int32_t pid) {
                       // The shell's count of sleeps before the answer: it has handled the
                       // answer once it sleeps again with the pipe read.
                       switchesAtAnswer_ = voluntarySwitches(pid);
                       hub_.send(message, pid);
                       ++answers_;
                   }) {
        hub_.start();
        reader_ = std::thread([this] {
            while (!done_) {
                auto event = hub_.events()->pop(std::chrono::milliseconds(50));
                if (!event) {
                    continue;
                }
                if (auto a = event->get<hub::HubEvent::Attached>()) {
                    hub_.send(protocol::AppMessage::introduce(), a->pid);
                }
                service_.handle(*event);
                if (auto m = event->get<hub::HubEvent::Message>()) {
                    if (std::holds_alternative<protocol::ShellMessage::Prompt>(m->message.value())) {
                        ++prompts_;
                    } else if (std::holds_alternative<protocol::ValueRequest>(m->message.value())) {
                        ++requests_;
                    }
                }
            }
        });
    }
    ~AppPeer() {
        done_ = true;
        reader_.join();
        hub_.stop();
    }
    AppPeer(const AppPeer&) = delete;
    AppPeer& operator=(const AppPeer&) = delete;

    int prompts() const { return prompts_; }
    int requests() const { return requests_; }
    int answers() const { return answers_; }
    long switchesAtAnswer() const { return switchesAtAnswer_; }

private:
    hub::SessionHub hub_;
    std::atomic<int> prompts_{0};
    std::atomic<int> requests_{0};
    std::atomic<int> answers_{0};
    std::atomic<long> switchesAtAnswer_{0};
    prompt::PromptService service_;
    std::atomic<bool> done_{false};
    std::thread reader_;
};

struct LineCost {
    double cpuMicroseconds = 0;  // the shell's, per line
    double wallMilliseconds = 0; // median, Enter to the last drawing
};

std::string lineText(const std::string& kind, int i) {
    if (kind == "changed") {
        return ": >f" + std::to_string(i) + "\r";
    }
    if (kind == "git_status") {
        return "git status >/dev/null\r";
    }
    return "\r";
}

constexpr int attachedLines = 150;

// The zsh with its own prompt: a line is done when its prompt is drawn.
std::optional<LineCost> bareLines(const testing::TempHome& home, const std::string& kind) {
    PtyShell shell(home.home() / "bare", home.home() / "project");
    const std::string marker = "QFB> ";
    size_t seen = 0;
    auto prompted = [&] {
        const auto at = shell.output().find(marker, seen);
        if (at == std::string::npos) {
            return false;
        }
        seen = at + marker.size();
        return true;
    };
    if (!shell.started() || !shell.readUntil(prompted)) {
        return std::nullopt;
    }
    std::vector<double> walls;
    const double cpu0 = cpuNanoseconds(shell.pid());
    for (int i = 0; i < attachedLines; ++i) {
        const auto t0 = Clock::now();
        shell.type(lineText(kind, i));
        if (!shell.readUntil(prompted)) {
            return std::nullopt;
        }
        walls.push_back(std::chrono::duration<double, std::milli>(shell.lastOutput() - t0).count());
    }
    const double cpu = cpuNanoseconds(shell.pid()) - cpu0;
    return LineCost{cpu / attachedLines / 1000, bench::median(walls)};
}

// The themed zsh attached to the app: a line is done once the app answered its prompt and
// the shell, having read the answer, waits for keys again.
std::optional<LineCost> attachedLinesCost(const testing::TempHome& home, const std::string& kind) {
    AppPeer app(home);
    PtyShell shell(home.home() / "themed", home.home() / "project");
    if (!shell.started()) {
        return std::nullopt;
    }
    const fs::path down = home.runtime() / "quillfen" / (std::to_string(shell.pid()) + ".dn");
    int downFd = -1;
    auto settled = [&](int prompts, int answers) {
        if (app.prompts() < prompts || app.answers() < answers || !shell.inputRead() || !waitsInPoll(shell.pid())) {
            return false;
        }
        if (answers > 0 && voluntarySwitches(shell.pid()) <= app.switchesAtAnswer()) {
            return false;
        }
        if (downFd < 0) {
            downFd = ::open(down.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        int queued = 0;
        return downFd >= 0 && ::ioctl(downFd, FIONREAD, &queued) == 0 && queued == 0;
    };
    // Attached, with the first prompt's answer drawn; then the stamps a prompt trusts.
    if (!shell.readUntil([&] { return app.prompts() >= 1 && settled(app.prompts(), app.requests()); })) {
        return std::nullopt;
    }
    const auto trusted = Clock::now() + std::chrono::seconds(3);
    shell.readUntil([&] { return Clock::now() > trusted; });
    shell.type("\r");
    if (!shell.readUntil([&] { return settled(app.prompts(), app.requests()) && app.answers() >= app.requests(); })) {
        return std::nullopt;
    }
    const bool asks = app.requests() > 0;
    std::vector<double> walls;
    const double cpu0 = cpuNanoseconds(shell.pid());
    for (int i = 0; i < attachedLines; ++i) {
        const int prompts = app.prompts() + 1;
        const int answers = app.answers() + (asks ? 1 : 0);
        const auto t0 = Clock::now();
        shell.type(lineText(kind, i));
        if (!shell.readUntil([&] { return settled(prompts, answers); })) {
            break;
        }
        walls.push_back(std::chrono::duration<double, std::milli>(shell.lastOutput() - t0).count());
    }
    if (downFd >= 0) {
        ::close(downFd);
    }
    if (walls.size() != attachedLines) {
        return std::nullopt;
    }
    const double cpu = cpuNanoseconds(shell.pid()) - cpu0;
    return LineCost{cpu / attachedLines / 1000, bench::median(walls)};
}

void attachedCost(benchmark::State& state, const std::string& theme, const std::string& kind,
                  const std::optional<fs::path>& before) {
    std::optional<LineCost> themed;
    std::optional<LineCost> bare;
    bool asked = false;
    for (auto _ : state) {
        testing::TempHome home;
        prepareHome(home, theme, before);
        // A real repository, for the app's git and the line's.
        const fs::path project = home.home() / "project";
        fs::remove_all(project / ".git");
        prompt::testrepo::git(project, {"init", "-q"});
        for (int i = 0; i < 50; ++i) {
            prompt::testrepo::write(project / "src" / ("f" + std::to_string(i) + ".txt"), "file\n");
        }
        prompt::testrepo::git(project, {"add", "-A"});
        prompt::testrepo::git(project, {"commit", "-qm", "files"});
        testing::writeFile(home.home() / "themed/.zshrc", "source \"$XDG_CONFIG_HOME/quillfen/shell/quillfen.zsh\"\n");
        testing::writeFile(home.home() / "bare/.zshrc", "PS1='%m%# QFB> '\n");
        themed = attachedLinesCost(home, kind);
        bare = bareLines(home, kind);
        asked = true;
    }
    if (!asked || !themed || !bare) {
        state.SkipWithError("a shell on the pseudo-terminal did not finish its lines");
        return;
    }
    state.counters["themed_cpu_us"] = themed->cpuMicroseconds;
    state.counters["bare_cpu_us"] = bare->cpuMicroseconds;
    state.counters["added_cpu_us"] = themed->cpuMicroseconds - bare->cpuMicroseconds;
    state.counters["themed_wall_ms"] = themed->wallMilliseconds;
    state.counters["bare_wall_ms"] = bare->wallMilliseconds;
    state.counters["added_wall_ms"] = themed->wallMilliseconds - bare->wallMilliseconds;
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
        for (const char* kind : {"empty", "changed", "git_status"}) {
            const std::string name = "PromptCost/zsh/attached/" + entry.id + "/" + kind;
            benchmark::RegisterBenchmark(name.c_str(), attachedCost, entry.id, std::string(kind), std::nullopt)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
            if (before) {
                benchmark::RegisterBenchmark((name + "/before").c_str(), attachedCost, entry.id, std::string(kind),
                                             before)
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
