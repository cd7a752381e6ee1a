/*
 * Runs every operation as a separate tmux client process that finds its server by socket name. The
 * constructor starts a detached session and remembers the pane's id, which later commands use as
 * their target. Input goes through send-keys, while the screen, cursor and title are read back
 * from tmux's text output. The wait functions poll those reads until a condition holds or time
 * runs out.
 */
#include "testing/Tmux.hpp"

#include "testing/Process.hpp"

#include "platform/Subprocess.hpp"
#include "platform/UserPaths.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace quillfen::testing {

namespace {

// Together with the process id this keeps socket names apart, within one process and between
// processes: process 4242 gets quillfen-test-4242-0, then quillfen-test-4242-1.
std::atomic<int> serverCounter{0};

std::string trimRight(const std::string& text) {
    auto end = text.find_last_not_of(" \n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

} // namespace

Tmux::Tmux(const Options& options) {
    socket_ = "quillfen-test-" + std::to_string(::getpid()) + "-" + std::to_string(serverCounter++);
    std::vector<std::string> args = {"new-session", "-d", "-x", std::to_string(options.columns), "-y",
                                     std::to_string(options.lines), "-c", options.workingDirectory.string(), "--",
                                     "/usr/bin/env", "-i"};
    // The variables must precede the command, because env takes the first argument without "=" as
    // the program. With -i, the program inherits nothing else.
    args.insert(args.end(), options.environment.begin(), options.environment.end());
    args.insert(args.end(), options.command.begin(), options.command.end());
    // The status line would take a row of the fixed size.
    args.insert(args.end(), {";", "set-option", "-g", "status", "off"});
    // The lone ";" separates two tmux commands, so a single client call creates the session and
    // turns the status line off.
    run(args);
    // The new server has just one pane, so the output is a single id such as %0 and a newline.
    pane_ = trimRight(run({"list-panes", "-F", "#{pane_id}"}));
}

Tmux::~Tmux() {
    try {
        run({"kill-server"});
    } catch (...) {
    }
    // The server does not always take its socket file with it.
    const auto base = quillfen::platform::UserPaths::current().variable("TMUX_TMPDIR");
    // With an error code, remove does not throw when the socket file is already gone.
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(base && !base->empty() ? *base : "/tmp") /
                                ("tmux-" + std::to_string(::getuid())) / socket_,
                            ec);
}

std::string Tmux::run(const std::vector<std::string>& arguments) {
    platform::SubprocessOptions options;
    options.argv = {"tmux", "-L", socket_, "-f", "/dev/null"};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.deadline = std::chrono::milliseconds(20'000);
    auto result = platform::Subprocess::run(options);
    // A failing kill-server is tolerated, since the server may have ended with its program.
    if (!result.succeeded() && (arguments.empty() || arguments.front() != "kill-server")) {
        throw std::runtime_error("tmux " + (arguments.empty() ? std::string() : arguments.front()) +
                                 " failed: " + result.stderrData);
    }
    return result.stdoutData;
}

std::int32_t Tmux::panePid() {
    return std::stoi(trimRight(run({"display-message", "-p", "-t", pane_, "#{pane_pid}"})));
}

void Tmux::type(const std::string& text) {
    // With -l, "Enter" is typed as five letters, and "--" lets the text begin with a dash.
    run({"send-keys", "-t", pane_, "-l", "--", text});
}

void Tmux::press(const std::string& keyName) {
    run({"send-keys", "-t", pane_, keyName});
}

// Strips spaces from the end of each line, then blank lines from the end of the screen: "a  \n\n"
// becomes "a\n\n" and finally "a". Blank lines above the text stay, so row numbers still match the
// cursor's.
std::string Tmux::screen() {
    std::string raw = run({"capture-pane", "-p", "-t", pane_});
    std::string out;
    std::size_t start = 0;
    while (start <= raw.size()) {
        auto end = raw.find('\n', start);
        std::string line = raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
        auto last = line.find_last_not_of(' ');
        out += last == std::string::npos ? std::string() : line.substr(0, last + 1);
        if (end == std::string::npos) {
            break;
        }
        out += '\n';
        start = end + 1;
    }
    return trimRight(out);
}

// Row first, then column: "5 12" gives {5, 12}.
std::pair<int, int> Tmux::cursor() {
    std::string text = trimRight(run({"display-message", "-p", "-t", pane_, "#{cursor_y} #{cursor_x}"}));
    auto space = text.find(' ');
    return {std::stoi(text.substr(0, space)), std::stoi(text.substr(space + 1))};
}

std::string Tmux::paneTitle() {
    std::string text = run({"display-message", "-p", "-t", pane_, "#{pane_title}"});
    // Removes only tmux's own newline, so spaces that end the title survive.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// Bypasses run(), which would throw on the failure that counts as an answer here.
bool Tmux::paneDead() {
    platform::SubprocessOptions options;
    options.argv = {"tmux", "-L", socket_, "-f", "/dev/null", "list-panes", "-F", "#{pane_dead}"};
    options.deadline = std::chrono::milliseconds(20'000);
    auto result = platform::Subprocess::run(options);
    // No server or no pane left also means the program is gone.
    return !result.succeeded() || result.stdoutData.rfind("1", 0) == 0;
}

bool Tmux::waitForScreen(const std::function<bool(const std::string&)>& predicate,
                         std::chrono::milliseconds timeout) {
    return waitUntil([&] { return predicate(screen()); }, timeout);
}

// Matches against the trimmed screen, so a prompt "$ " at the end of a line is found as "$" but
// not with its space.
bool Tmux::waitForText(const std::string& text, std::chrono::milliseconds timeout) {
    return waitForScreen([&](const std::string& s) { return s.find(text) != std::string::npos; }, timeout);
}

bool Tmux::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    // The qualified name is needed: a plain waitUntil would find this member and recurse forever.
    return quillfen::testing::waitUntil(condition, timeout);
}

} // namespace quillfen::testing
