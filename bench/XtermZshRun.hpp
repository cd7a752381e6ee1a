#pragma once
// One app run for the benchmarks of the live popup: the app from the bundle, xterm running
// zsh with the integration at its prompt, the shell attached. Each run gets a fresh home;
// all share one Xvfb with openbox and one private session bus per benchmark program.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/types.h>

#include "X11Session.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "testing/DbusSession.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::bench {

inline ui::viewtest::X11Session& x11Session() {
    static ui::viewtest::X11Session x11;
    return x11;
}

inline testing::DbusSession& sessionBus() {
    static testing::DbusSession session;
    return session;
}

inline std::string xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return ui::viewtest::trimmed(x11Session().run(args));
}

// Whether the app has a shell's pipe open: its hub attached the shell.
inline bool readsPipeOf(pid_t app, const std::string& shellPid) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(app) / "fd", ec)) {
        if (fs::read_symlink(fd.path(), ec).filename().string().starts_with(shellPid + ".")) {
            return true;
        }
    }
    return false;
}

class XtermZshRun {
public:
    // folder: where the shell starts, inside its home (made when missing); the home when empty.
    explicit XtermZshRun(const std::string& app, const std::string& folder = {}) {
        namespace fs = std::filesystem;
        x11Session();
        sessionBus();
        const auto tool = fs::path(app).parent_path() / "quillfen";
        // Past the first launch: the settings window it opens would take the focus and be
        // one more window of the app's.
        platform::Defaults{std::string(platform::Defaults::appDomain), home_.config() / "quillfen/defaults"}.set(
            "settingsShownOnce", true);
        testing::writeFile(home_.home() / ".zshrc", "PS1='READY> '\nKEYTIMEOUT=1\n");
        testing::Process::Options install;
        install.argv = {tool.string(), "install", "zsh"};
        testing::Process installer(install);
        if (installer.finish().exitCode != 0) {
            throw std::runtime_error("the integration did not install");
        }
        std::ofstream(home_.home() / ".zshrc", std::ios::app)
            << "_bench_ready() { print -rn -- $'\\e[H\\e[2J'; print -r -- $$ > ~/ready.txt }\n"
               "precmd_functions+=(_bench_ready)\n";

        testing::Process::Options o;
        o.argv = {app};
        o.environment = {{"DISPLAY", x11Session().display()}, {"QT_QPA_PLATFORM", "xcb"}};
        app_ = std::make_unique<testing::Process>(o);

        testing::Process::Options t;
        t.argv = {"/usr/bin/xterm", "-geometry", "80x24+40+40", "-fn", "fixed", "-e", "/usr/bin/zsh", "-i"};
        t.environment = {{"DISPLAY", x11Session().display()}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
        t.workingDirectory = home_.home() / folder;
        fs::create_directories(t.workingDirectory);
        terminal_ = std::make_unique<testing::Process>(t);
        if (!testing::waitUntil([&] {
                window_ = xdotool({"search", "--onlyvisible", "--pid", std::to_string(terminal_->pid())});
                return !window_.empty();
            })) {
            throw std::runtime_error("no xterm window");
        }
        window_ = window_.substr(0, window_.find('\n'));
        xdotool({"windowactivate", "--sync", window_});
        std::string shell;
        if (!testing::waitUntil([&] {
                std::ifstream in(home_.home() / "ready.txt");
                return std::getline(in, shell) && !shell.empty();
            }) ||
            !testing::waitUntil([&] { return readsPipeOf(app_->pid(), shell); })) {
            throw std::runtime_error("the shell did not attach");
        }
    }
    ~XtermZshRun() {
        terminal_->signal(SIGTERM);
        terminal_->finish();
        app_->signal(SIGTERM);
        app_->finish();
    }
    XtermZshRun(const XtermZshRun&) = delete;
    XtermZshRun& operator=(const XtermZshRun&) = delete;

    pid_t app() const { return app_->pid(); }
    const std::filesystem::path home() const { return home_.home(); }
    // The terminal's top-level window, as xdotool names it (decimal).
    const std::string& terminalWindow() const { return window_; }

    // Types the line at a person's pace; the last key alone, as the time it reached the
    // X server.
    static std::chrono::steady_clock::time_point type(const std::string& line) {
        xdotool({"type", "--delay", "60", line.substr(0, line.size() - 1)});
        xdotool({"key", "--delay", "0", line.substr(line.size() - 1)});
        return std::chrono::steady_clock::now();
    }

    // Types the whole line at a person's pace (a blank too, which xdotool's key cannot name).
    static void typeAll(const std::string& line) { xdotool({"type", "--delay", "60", line}); }

    // Escape closes the popup, Ctrl-U empties the line.
    static void clear() {
        xdotool({"key", "Escape"});
        xdotool({"key", "ctrl+u"});
    }

private:
    testing::TempHome home_;
    std::unique_ptr<testing::Process> app_;
    std::unique_ptr<testing::Process> terminal_;
    std::string window_;
};

} // namespace quillfen::bench
