// The bash integration driven in a real bash under tmux: hello and prompt reports, prompt
// values from the app, the compiled prompt with hostile names, and the tab title.
#include "QuillfenShellScripts/tests/e2e/ShellFixture.hpp"

#include <gmock/gmock.h>

namespace quillfen::shell::e2e {
namespace {

using protocol::Hello;
using ::testing::HasSubstr;
using Prompt = ShellMessage::Prompt;

// A compiled bash prompt as the prompt compiler writes them: folder, branch and the git
// value "git_staged", then the marker.
const char* themeFile = R"(# Compiled by Quillfen from the theme "test" (glyphs: ascii), for bash.
_quillfen_theme_api=1
_quillfen_theme_git=1
_quillfen_theme_status=1
_quillfen_theme_tools=''
_quillfen_theme_build() {
  local p= l= q= r= c= b= REPLY
  local -i lw=0 qw=0 rw=0 cw=0
  _quillfen_s=()
  _quillfen_dir 0 0 ''
  l= lw=0
  l+='['; _quillfen_put "$_quillfen_d"; l+=$REPLY; (( lw += _quillfen_n )); l+=']'; (( lw += 1 ))
  if [[ -n $_quillfen_git_branch ]]; then l+=' on '; (( lw += 4 )); _quillfen_put "$_quillfen_git_branch"; l+=$REPLY; (( lw += _quillfen_n )); fi
  if [[ -n ${_quillfen_v_git_staged-} && $_quillfen_v_git_staged != 0 ]]; then l+=' staged='; _quillfen_put "$_quillfen_v_git_staged"; l+=$REPLY; fi
  l+=' B> '; (( lw += 3 ))
  p+=$l
  _quillfen_p=$p _quillfen_c=$c
}
)";

class BashTest : public ShellTest {
protected:
    void startBash(const std::string& promptMark, const std::vector<std::string>& env = {}, const fs::path& cwd = {}) {
        pid = start("bash", env, cwd);
        ASSERT_TRUE(shells->waitAttached(pid));
        ASSERT_TRUE(tmux->waitForText(promptMark)) << tmux->screen();
    }

    std::int32_t pid = 0;
};

TEST_F(BashTest, SaysHelloAndReportsEachPrompt) {
    installBash();
    ASSERT_NO_FATAL_FAILURE(startBash("READY>"));
    auto hello = shells->waitAny<Hello>(pid);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->pid, pid);
    EXPECT_EQ(hello->shell, "bash");
    EXPECT_THAT(hello->tty, HasSubstr("/dev/pts/"));
    EXPECT_FALSE(hello->version.empty());
    // Bash does not complete through the app.
    EXPECT_FALSE(hello->features.contains("capture"));
    // The installer also put the block into the login file.
    EXPECT_THAT(testing::readFile(home.home() / ".bash_profile"), HasSubstr("quillfen.bash"));

    tmux->type("false");
    tmux->press("Enter");
    auto prompt = shells->waitFor<Prompt>(pid, [](const Prompt& p) { return p.exitStatus == 1; });
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->cwd, home.home().string());

    tmux->type("exit");
    tmux->press("Enter");
    EXPECT_TRUE(testing::Tmux::waitUntil([&] {
        return !fs::exists(channel + "/" + std::to_string(pid) + ".up") &&
               !fs::exists(channel + "/" + std::to_string(pid) + ".dn");
    }));
}

TEST_F(BashTest, PromptShowsValuesAndHostileNamesStayInert) {
    fs::path hostile = home.home() / "$(touch pwned)";
    fs::create_directories(hostile);
    ASSERT_NO_FATAL_FAILURE(git(hostile, {"init", "-q", "-b", "`touch${IFS}pwned2`"}));
    installBash();
    writeCompiled("prompt.bash", themeFile);
    writeCompiled("tab-title",
                  "quillfen-tab-title 1\n"
                  " | \n"
                  "dir\x1f\x1f" "0\n"
                  "git_branch\x1f\x1f\n"
                  "command\x1f\x1f\n");
    ASSERT_NO_FATAL_FAILURE(startBash("B>", {}, hostile));
    EXPECT_TRUE(tmux->waitForText("[~/$(touch pwned)] on `touch${IFS}pwned2` B>")) << tmux->screen();
    // The command part is zsh's only; the rest reaches the terminal as OSC 0.
    EXPECT_TRUE(testing::Tmux::waitUntil([&] { return tmux->paneTitle() == "~/$(touch pwned) | `touch${IFS}pwned2`"; }))
        << tmux->paneTitle();

    // Bash asks for the values at each prompt and shows an answer at a prompt; the
    // newest question is the one it takes an answer to.
    tmux->press("Enter");
    auto request = shells->waitAny<protocol::ValueRequest>(pid);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->cwd, hostile.string());
    EXPECT_EQ(request->wants, std::vector<std::string>{"git"});
    ASSERT_TRUE(testing::Tmux::waitUntil([&] {
        auto newest = shells->last<protocol::ValueRequest>(pid);
        shells->send(AppMessage::values(newest->serial, {{"git_staged", "$(touch pwned3)"}}), pid);
        if (tmux->waitForText("staged=$(touch pwned3) B>", std::chrono::milliseconds(500))) {
            return true;
        }
        tmux->press("Enter");
        return false;
    })) << tmux->screen();

    for (const fs::path& dir : {home.home(), hostile, home.root()}) {
        for (const char* name : {"pwned", "pwned2", "pwned3"}) {
            EXPECT_FALSE(fs::exists(dir / name)) << dir / name;
        }
    }
}

TEST_F(BashTest, ToolAndShortNameRunFromTheBinFolder) {
    fs::path tool = home.root() / "app/quillfen";
    testing::writeFile(tool, "#!/bin/sh\necho \"tool-ran $*\"\n");
    fs::permissions(tool, fs::perms::owner_all);
    installBash();
    installer(ShellScript::bash).linkCommands(tool, "qf");
    ASSERT_NO_FATAL_FAILURE(startBash("READY>"));
    tmux->type("qf dir; quillfen x");
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForText("tool-ran dir\ntool-ran x")) << tmux->screen();
}

TEST_F(BashTest, StaysQuickWithoutAnApp) {
    installBash();
    shells.reset();
    pid = start("bash");
    ASSERT_TRUE(tmux->waitForText("READY>")) << tmux->screen();
    for (int i = 0; i < 5; ++i) {
        tmux->type("echo line" + std::to_string(i));
        tmux->press("Enter");
    }
    EXPECT_TRUE(tmux->waitForText("line4\nREADY>")) << tmux->screen();
}

TEST_F(BashTest, KeepsGoingWhenTheAppStopsReading) {
    installBash();
    ASSERT_NO_FATAL_FAILURE(startBash("READY>"));
    tmux->press("Enter");
    ASSERT_TRUE(shells->waitFor<Prompt>(pid));
    // The app goes away without a word; every prompt would add a report nobody reads.
    shells->stop();
    for (int i = 0; i < 200; ++i) {
        tmux->press("Enter");
    }
    tmux->type("echo still-alive");
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForText("\nstill-alive")) << tmux->screen();
}

} // namespace
} // namespace quillfen::shell::e2e
