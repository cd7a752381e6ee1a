// Hostile and unlucky input in real zsh and bash under tmux: half frames left on the
// shell's pipe by a writer that was cut off, and pin files in the prompt's folder that
// are FIFOs, devices or huge sparse files.
#include "QuillfenShellScripts/tests/e2e/ShellFixture.hpp"
#include "platform/Posix.hpp"
#include "shell-protocol/Frame.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen::shell::e2e {
namespace {

// A compiled zsh prompt showing the node version the integration read, then the marker.
// It asks for git, so every prompt reads the folder's repository HEAD too.
std::string zshTheme(const std::string& marker) {
    return "_quillfen_theme_api=1\n"
           "_quillfen_theme_git=1\n"
           "_quillfen_theme_wants=()\n"
           "_quillfen_theme_tools=(node)\n"
           "_quillfen_theme_cmds=()\n"
           "_quillfen_theme_build() {\n"
           "  emulate -L zsh\n"
           "  _quillfen_text \"${_quillfen_t[node]-}\"; local node_version=$REPLY\n"
           "  reply=(\"node=$node_version " + marker + "> \" '' '' '')\n"
           "}\n";
}

// The same prompt compiled for bash.
std::string bashTheme(const std::string& marker) {
    return "_quillfen_theme_api=1\n"
           "_quillfen_theme_git=1\n"
           "_quillfen_theme_status=0\n"
           "_quillfen_theme_tools='node'\n"
           "_quillfen_theme_build() {\n"
           "  local REPLY\n"
           "  _quillfen_s=()\n"
           "  _quillfen_put \"${_quillfen_t_node-}\"\n"
           "  _quillfen_p=\"node=$REPLY " + marker + "> \" _quillfen_c=\n"
           "}\n";
}

struct Shell {
    std::string name;       // the executable in /usr/bin and the script's extension
    std::string promptFile; // the compiled prompt file it loads
    std::string (*theme)(const std::string& marker);
};

class HostileInputTest : public ShellTest, public ::testing::WithParamInterface<Shell> {
protected:
    // Installs the integration with a prompt marked A and starts the shell at home.
    void startShell() {
        const Shell& shell = GetParam();
        if (shell.name == "zsh") {
            installZsh();
        } else {
            installBash();
        }
        writeCompiled(shell.promptFile, shell.theme("A"));
        pid = start(shell.name);
        ASSERT_TRUE(shells->waitAttached(pid));
        ASSERT_TRUE(tmux->waitForText("node= A>")) << tmux->screen();
    }

    // The shell's down pipe, opened as the app does, with room for everything a test puts
    // in at once: bash reads it only at a prompt.
    platform::UniqueFd openDownPipe() {
        std::string path = channel + "/" + std::to_string(pid) + ".dn";
        platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        EXPECT_TRUE(fd) << path;
        EXPECT_GE(::fcntl(fd.get(), F_SETPIPE_SZ, 1 << 20), 1 << 20);
        return fd;
    }

    std::int32_t pid = 0;
};

const Shell zsh{.name = "zsh", .promptFile = "prompt.zsh", .theme = zshTheme};
const Shell bash{.name = "bash", .promptFile = "prompt.bash", .theme = bashTheme};

void PrintTo(const Shell& shell, std::ostream* out) {
    *out << shell.name;
}

std::string shellName(const ::testing::TestParamInfo<Shell>& info) {
    return info.param.name;
}

// A replace frame of about 64 KiB whose writer stopped when the pipe was full: no end byte.
std::string tornFrame() {
    std::string frame = "\x1dR\x1fnomatch\x1f\x1f";
    frame.append(64 * 1024 - 64, 'x');
    return frame;
}

std::string encoded(const AppMessage& message) {
    return protocol::Frame{.fields = message.fields()}.encode();
}

TEST_P(HostileInputTest, FramesAfterATornFrameTakeEffectAndTheShellStaysResponsive) {
    ASSERT_NO_FATAL_FAILURE(startShell());
    // Only the theme-changed frame makes the shell read the new prompt file.
    writeCompiled(GetParam().promptFile, GetParam().theme("B"), false);

    platform::UniqueFd pipe = openDownPipe();
    ASSERT_TRUE(pipe);
    // After the torn frame: a replace of half a mebibyte that matches no line, written
    // whole, then the frame whose effect shows.
    const std::string frames[] = {tornFrame(),
                                  encoded(AppMessage::replace("nomatch", "", std::string(512 * 1024, 'y'), "")),
                                  encoded(AppMessage::themeChanged())};
    for (const std::string& bytes : frames) {
        ASSERT_TRUE(platform::writeAll(pipe.get(), bytes)) << errno;
    }
    tmux->press("Enter");
    ASSERT_TRUE(tmux->waitForText("node= B>")) << tmux->screen();

    tmux->type("echo still-here");
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForText("\nstill-here\nnode= B>")) << tmux->screen();
}

struct PinCase {
    std::string name;
    void (*make)(const fs::path& folder);
    std::string shown; // the version the prompt shows in that folder
};

void fifoPin(const fs::path& folder) {
    ASSERT_EQ(::mkfifo((folder / ".nvmrc").c_str(), 0600), 0);
}

void zeroDevicePin(const fs::path& folder) {
    fs::create_symlink("/dev/zero", folder / ".nvmrc");
}

// A version, then 64 GiB of zero bytes without a line end; the file takes no disk space.
void sparsePin(const fs::path& folder) {
    fs::path file = folder / ".nvmrc";
    testing::writeFile(file, "v21.0.0");
    ASSERT_EQ(::truncate(file.c_str(), off_t{64} << 30), 0);
}

void fifoToolVersions(const fs::path& folder) {
    ASSERT_EQ(::mkfifo((folder / ".tool-versions").c_str(), 0600), 0);
}

// A repository whose HEAD is a FIFO: the prompt's branch lookup must not wait on it.
void fifoGitHead(const fs::path& folder) {
    fs::create_directories(folder / ".git");
    ASSERT_EQ(::mkfifo((folder / ".git/HEAD").c_str(), 0600), 0);
}

void plainPin(const fs::path& folder) {
    testing::writeFile(folder / ".nvmrc", "v20.11.0\n");
}

void plainToolVersions(const fs::path& folder) {
    testing::writeFile(folder / ".tool-versions", "python 3.12.1\nnodejs 18.19.0\n");
}

void hostilePin(const fs::path& folder) {
    testing::writeFile(folder / ".nvmrc", "v$(touch pwned)`touch pwned2`%F{red}!!\n");
}

// The prompt shows the version pinned in each folder; what is no plain file counts as
// holding nothing, and only its first bytes are read.
TEST_P(HostileInputTest, PinFilesThatAreNotPlainFilesLeaveThePromptWorking) {
    const std::vector<PinCase> cases = {
        {.name = "fifo", .make = fifoPin, .shown = ""},
        {.name = "zero-device", .make = zeroDevicePin, .shown = ""},
        {.name = "sparse", .make = sparsePin, .shown = "21.0.0"},
        {.name = "fifo-tool-versions", .make = fifoToolVersions, .shown = ""},
        {.name = "fifo-git-head", .make = fifoGitHead, .shown = ""},
        {.name = "plain", .make = plainPin, .shown = "20.11.0"},
        {.name = "hostile", .make = hostilePin, .shown = "$(touch pwned)`touch pwned2`%F{red}!!"},
        {.name = "plain-tool-versions", .make = plainToolVersions, .shown = "18.19.0"},
    };
    for (const PinCase& c : cases) {
        fs::create_directories(home.home() / c.name);
        c.make(home.home() / c.name);
    }
    ASSERT_NO_FATAL_FAILURE(startShell());
    for (const PinCase& c : cases) {
        SCOPED_TRACE(c.name);
        tmux->type("cd ~/" + c.name + " && echo in-" + c.name);
        tmux->press("Enter");
        ASSERT_TRUE(tmux->waitForText("\nin-" + c.name + "\nnode=" + c.shown + " A>")) << tmux->screen();
    }
    tmux->type("echo still-here");
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForText("\nstill-here\nnode=18.19.0 A>")) << tmux->screen();
    for (const char* name : {"pwned", "pwned2"}) {
        EXPECT_FALSE(fs::exists(home.home() / "hostile" / name)) << name;
        EXPECT_FALSE(fs::exists(home.home() / name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, HostileInputTest, ::testing::Values(zsh, bash), shellName);

} // namespace
} // namespace quillfen::shell::e2e
