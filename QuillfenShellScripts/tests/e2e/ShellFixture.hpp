#pragma once
// A temporary home with the integration installed the way the installer's blocks load it,
// a live-shell channel on the app's side, and helpers to start zsh or bash under tmux.
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/tests/e2e/LiveShells.hpp"
#include "platform/Subprocess.hpp"
#include "testing/TempHome.hpp"
#include "testing/Tmux.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillfen::shell::e2e {

namespace fs = std::filesystem;

inline fs::path scriptSource(const std::string& shell) {
    return fs::path(QUILLFEN_SOURCE_DIR) / "QuillfenShellScripts/resources/Scripts" / ("quillfen." + shell);
}

// The installer's quoting: the path in single quotes, each "'" written as '\''.
inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// One completion dump shared by the test runs of this build tree: building it takes
// seconds, reading it does not. Written once, atomically.
inline fs::path completionDump() {
    static fs::path file = [] {
        fs::path dir = fs::path(QUILLFEN_BIN_DIR) / "../../../test-cache";
        fs::create_directories(dir);
        fs::path dump = dir / ("zcompdump-" + std::to_string(::getuid()));
        if (fs::exists(dump)) {
            return dump;
        }
        fs::path temp = dir / ("zcompdump.tmp-" + std::to_string(::getpid()));
        platform::SubprocessOptions options;
        options.argv = {"/usr/bin/zsh", "-f", "-c", "autoload -Uz compinit && compinit -u -d " + quoted(temp.string())};
        options.environment = std::vector<std::string>{"HOME=" + dir.string(), "PATH=/usr/bin:/bin"};
        options.deadline = std::chrono::milliseconds(120'000);
        platform::Subprocess::run(options);
        fs::rename(temp, dump);
        return dump;
    }();
    return file;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        shellFolder = home.config() / "quillfen/shell";
        fs::create_directories(shellFolder);
        channel = (home.runtime() / "quillfen").string();
        shells = std::make_unique<LiveShells>(channel);
    }

    void TearDown() override {
        tmux.reset();
        shells.reset();
    }

    // The installer of one shell for this home, reading the scripts from the source tree.
    ShellInstaller installer(ShellScript shell) {
        platform::Environment env = {{"HOME", home.home().string()}, {"XDG_CONFIG_HOME", home.config().string()}};
        ShellInstaller result = ShellInstaller::installer(shell, platform::UserPaths(env));
        result.resources = ResourceBundle(fs::path(QUILLFEN_SOURCE_DIR) / "QuillfenShellScripts/resources");
        return result;
    }

    // Writes the user's own start-up file (a plain prompt, what the test puts there, and
    // with completion true zsh's completion system), then installs the integration as the
    // app does: the script in the shell folder and the main block at the end of the file.
    void installZsh(const std::string& before = "", bool completion = false, bool instant = false) {
        std::string compinit;
        if (completion) {
            fs::copy_file(completionDump(), home.home() / ".zcompdump", fs::copy_options::overwrite_existing);
            compinit = "autoload -Uz compinit && compinit -C -d ~/.zcompdump\n";
        }
        testing::writeFile(home.home() / ".zshrc", "PS1='READY> '\n" + compinit + before);
        auto zsh = installer(ShellScript::zsh);
        zsh.install(std::nullopt, "", std::chrono::system_clock::now());
        if (instant) {
            zsh.setInstantPrompt(ShellInstaller::InstantPrompt::on, std::chrono::system_clock::now());
        }
    }

    void installBash(const std::string& before = "") {
        testing::writeFile(home.home() / ".bashrc", "PS1='READY> '\n" + before);
        installer(ShellScript::bash).install(std::nullopt, "", std::chrono::system_clock::now());
    }

    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> env = {"HOME=" + home.home().string(),
                                        "TMPDIR=" + home.tmp().string(),
                                        "XDG_RUNTIME_DIR=" + home.runtime().string(),
                                        "XDG_CONFIG_HOME=" + home.config().string(),
                                        "PATH=/usr/bin:/bin",
                                        "LANG=C.UTF-8",
                                        "TERM=xterm-256color",
                                        "USER=tester"};
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    // Starts the shell in a fresh pane; returns its pid.
    std::int32_t start(const std::string& shell, const std::vector<std::string>& extraEnv = {},
                       const fs::path& cwd = {}) {
        testing::Tmux::Options options;
        options.command = {"/usr/bin/" + shell, "-i"};
        options.environment = environment(extraEnv);
        options.workingDirectory = cwd.empty() ? home.home() : cwd;
        tmux = std::make_unique<testing::Tmux>(options);
        return tmux->panePid();
    }

    // Writes a compiled file of the shell folder and renews the generation stamp.
    void writeCompiled(const std::string& name, const std::string& text, bool bump = true) {
        testing::writeFile(shellFolder / name, text);
        if (bump) {
            bumpGeneration();
        }
    }

    void bumpGeneration() {
        static int counter = 0;
        testing::writeFile(shellFolder / "generation",
                           std::to_string(::time(nullptr)) + "000-" + std::to_string(++counter) + "\n");
    }

    // Runs git in a folder with a fixed identity.
    static void git(const fs::path& dir, const std::vector<std::string>& args) {
        platform::SubprocessOptions options;
        options.argv = {"/usr/bin/git", "-C", dir.string()};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.environment = std::vector<std::string>{"HOME=/nonexistent", "PATH=/usr/bin:/bin",
                                                       "GIT_AUTHOR_NAME=t", "GIT_AUTHOR_EMAIL=t@example.com",
                                                       "GIT_COMMITTER_NAME=t", "GIT_COMMITTER_EMAIL=t@example.com",
                                                       "GIT_CONFIG_NOSYSTEM=1"};
        options.deadline = std::chrono::milliseconds(60'000);
        auto result = platform::Subprocess::run(options);
        ASSERT_TRUE(result.succeeded()) << result.stderrData;
    }

    testing::TempHome home;
    fs::path shellFolder;
    std::string channel;
    std::unique_ptr<LiveShells> shells;
    std::unique_ptr<testing::Tmux> tmux;
};

} // namespace quillfen::shell::e2e
