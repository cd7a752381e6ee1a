// The zsh integration driven in a real zsh under tmux, against the app's end of the channel.
#include "QuillfenShellScripts/tests/e2e/ShellFixture.hpp"

#include <gmock/gmock.h>
#include <unistd.h>

#include <fstream>

namespace quillfen::shell::e2e {
namespace {

using protocol::EditState;
using protocol::GridReport;
using protocol::Hello;
using protocol::Key;
using protocol::PopupState;
using protocol::ShellCompletions;
using ::testing::HasSubstr;
using ::testing::Not;
using Prompt = ShellMessage::Prompt;
using KeyPress = ShellMessage::KeyPress;

// A compiled prompt file as the prompt compiler writes them: folder, branch and the git
// value "git_staged" from the app, then the given marker.
std::string themeFile(const std::string& marker) {
    return "# Compiled by Quillfen from the theme \"test\" (glyphs: ascii).\n"
           "_quillfen_theme_api=1\n"
           "_quillfen_theme_git=1\n"
           "_quillfen_theme_wants=(git)\n"
           "_quillfen_theme_tools=()\n"
           "_quillfen_theme_cmds=()\n"
           "_quillfen_theme_build() {\n"
           "  emulate -L zsh\n"
           "  local p= q= r= c= t= b=\n"
           "  local -i w\n"
           "  _quillfen_dir 0 0 ''\n"
           "  _quillfen_text \"$_quillfen_git_branch\"; local git_branch=$REPLY\n"
           "  _quillfen_text \"${_quillfen_v[git_staged]-}\"; local git_staged=$REPLY\n"
           "  p+='['$_quillfen_d']'\n"
           "  if [[ -n $git_branch ]]; then p+=' on '$git_branch; fi\n"
           "  if [[ -n $git_staged && $git_staged != 0 ]]; then p+=' staged='$git_staged; fi\n"
           "  p+=' " + marker + "> '\n"
           "  reply=(\"$p\" \"$r\" \"$c\" \"$t\")\n"
           "}\n";
}

class ZshTest : public ShellTest {
protected:
    // Starts zsh, waits for it to attach and show its first prompt.
    void startZsh(const std::string& promptMark = "READY>", const std::vector<std::string>& env = {},
                  const fs::path& cwd = {}) {
        pid = start("zsh", env, cwd);
        ASSERT_TRUE(shells->waitAttached(pid));
        ASSERT_TRUE(tmux->waitForText(promptMark)) << tmux->screen();
        // The edit report that opens the first line, once the shell knows it is attached.
        ASSERT_TRUE(shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left.empty(); }));
    }

    std::int32_t pid = 0;

    // Tells the shell the popup shows and waits until a routed key comes back: the shell
    // reads the frame while it waits for keys.
    bool popupTakesKeys() {
        if (!shells->send(AppMessage::popup(PopupState{true, true, 812}), pid)) {
            return false;
        }
        return testing::Tmux::waitUntil([&] {
            tmux->press("Down");
            return shells
                ->waitFor<KeyPress>(pid, [](const KeyPress& k) { return k.key == Key::down; },
                                    std::chrono::milliseconds(500))
                .has_value();
        });
    }
};

TEST_F(ZshTest, SaysHelloAndIsAttached) {
    installZsh("", true);
    ASSERT_NO_FATAL_FAILURE(startZsh());
    auto hello = shells->first<Hello>(pid);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->pid, pid);
    EXPECT_EQ(hello->shell, "zsh");
    EXPECT_THAT(hello->tty, HasSubstr("/dev/pts/"));
    EXPECT_FALSE(hello->version.empty());
    EXPECT_TRUE(hello->features.contains("capture"));

    // Both pipes are private FIFOs in a private folder.
    struct stat st {};
    ASSERT_EQ(::lstat(channel.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* ext : {".up", ".dn"}) {
        std::string path = channel + "/" + std::to_string(pid) + ext;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // The shell also reports what it can run.
    auto commands = shells->first<protocol::ShellCommands>(pid);
    ASSERT_TRUE(commands);
    EXPECT_THAT(commands->paths, ::testing::Contains("/usr/bin/git"));
    EXPECT_TRUE(commands->completed.contains("git"));

    // Leaving the shell removes its pipes.
    tmux->type("exit");
    tmux->press("Enter");
    EXPECT_TRUE(testing::Tmux::waitUntil([&] {
        return !fs::exists(channel + "/" + std::to_string(pid) + ".up") &&
               !fs::exists(channel + "/" + std::to_string(pid) + ".dn");
    }));
}

TEST_F(ZshTest, ToolAndShortNameRunFromTheBinFolder) {
    fs::path tool = home.root() / "app/quillfen";
    testing::writeFile(tool, "#!/bin/sh\necho \"tool-ran $*\"\n");
    fs::permissions(tool, fs::perms::owner_all);
    installZsh();
    installer(ShellScript::zsh).linkCommands(tool, "qf");
    ASSERT_NO_FATAL_FAILURE(startZsh());
    tmux->type("qf dir; quillfen x");
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForText("tool-ran dir\ntool-ran x")) << tmux->screen();
}

TEST_F(ZshTest, EditFramesFollowTypingWithCursorAndGrid) {
    installZsh();
    ASSERT_NO_FATAL_FAILURE(startZsh());
    auto first = shells->messages(pid);
    tmux->type("git ch");
    auto last = shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left == "git ch"; });
    ASSERT_TRUE(last) << shells->describe(pid) << "\n" << tmux->screen();
    EXPECT_EQ(last->right, "");
    EXPECT_EQ(last->context, "start");
    EXPECT_EQ(last->keymap, "main");
    EXPECT_TRUE(last->sentAt.has_value());

    // One report per keystroke, each the typed prefix, in rising sequence.
    std::vector<EditState> edits;
    for (const auto& m : shells->messages(pid)) {
        if (auto e = m.get<EditState>()) {
            edits.push_back(*e);
        }
    }
    std::vector<std::string> lefts;
    for (std::size_t i = 1; i < edits.size(); ++i) {
        EXPECT_GT(edits[i].seq, edits[i - 1].seq);
        lefts.push_back(edits[i].left);
    }
    EXPECT_THAT(lefts, ::testing::ElementsAre("g", "gi", "git", "git ", "git c", "git ch"));

    // The cursor moves: text splits into left and right of it.
    tmux->press("Left");
    tmux->press("Left");
    auto moved = shells->waitFor<EditState>(pid, [](const EditState& e) { return e.right == "ch"; });
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->left, "git ");

    // The grid report of the line's first edit names the cell where the line starts.
    const protocol::GridReport* grid = nullptr;
    for (const auto& m : shells->messages(pid)) {
        if ((grid = m.get<GridReport>())) {
            break;
        }
    }
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->seq, edits.front().seq);
    EXPECT_EQ(grid->size.lines, 30);
    EXPECT_EQ(grid->size.columns, 100);
    EXPECT_EQ(grid->row, 1);                                   // counted from 1
    EXPECT_EQ(grid->column, static_cast<int>(std::string("READY> ").size()) + 1);
}

// A byte the channel reserves, typed into the line, is dropped from the report, and the
// report keeps its fields in place whatever array options the user's start-up file sets.
class ZshEditFrameTest : public ZshTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ZshEditFrameTest, ReservedBytesAreDroppedAndTheFieldsKeepTheirPlaces) {
    installZsh(GetParam());
    ASSERT_NO_FATAL_FAILURE(startZsh());
    tmux->type("ab");
    // The line's first edit asks the terminal where the line starts. Its answer comes as
    // input: until the shell has read it, quoted-insert would take it into the line.
    ASSERT_TRUE(shells->waitFor<GridReport>(pid)) << shells->describe(pid);
    tmux->press("C-v");  // quoted-insert: the next key goes into the line as it is
    tmux->press("C-]");  // the frame separator, 0x1d
    tmux->type("cd");
    tmux->press("Left");
    auto edit = shells->waitFor<EditState>(pid, [](const EditState& e) { return e.right == "d"; });
    ASSERT_TRUE(edit) << shells->describe(pid) << "\n" << tmux->screen();
    EXPECT_EQ(edit->left, "abc");
    EXPECT_EQ(edit->context, "start");
    EXPECT_EQ(edit->keymap, "main");
    EXPECT_TRUE(edit->sentAt.has_value());
    // The plain line around it is reported as typed.
    tmux->press("C-u");
    tmux->type("xy");
    auto plain = shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left == "xy"; });
    ASSERT_TRUE(plain) << shells->describe(pid);
    EXPECT_EQ(plain->right, "");
    EXPECT_EQ(plain->keymap, "main");
}

INSTANTIATE_TEST_SUITE_P(Options, ZshEditFrameTest, ::testing::Values("", "setopt ksh_arrays\n"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? "KshArrays" : "Plain");
                         });

// The keystroke widget is zle's redraw hook itself, with no dispatcher between them at
// every key, unless another plugin hooks the redraw too: then both run at each key,
// whichever of them was set up first.
struct RedrawCase {
    const char* name;
    bool pluginBefore;
    bool pluginAfter;
    const char* hook; // what zle runs as the redraw hook
};

class ZshRedrawHookTest : public ZshTest, public ::testing::WithParamInterface<RedrawCase> {};

TEST_P(ZshRedrawHookTest, EditReportsComeFromTheRedrawHookBesideAnotherPluginsWidget) {
    const RedrawCase& c = GetParam();
    const std::string plugin = "autoload -Uz add-zle-hook-widget\n"
                               "_other_redraw() { POSTDISPLAY=\" [other ${#BUFFER}]\" }\n"
                               "zle -N _other_redraw\n"
                               "add-zle-hook-widget line-pre-redraw _other_redraw\n";
    installZsh(c.pluginBefore ? plugin : "");
    std::ofstream(home.home() / ".zshrc", std::ios::app)
        << (c.pluginAfter ? plugin : "") << "print -r -- \"HOOK=${widgets[zle-line-pre-redraw]}=\"\n";
    ASSERT_NO_FATAL_FAILURE(startZsh());
    EXPECT_TRUE(tmux->waitForText(std::string("HOOK=") + c.hook + "=")) << tmux->screen();

    tmux->type("ab");
    auto typed = shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left == "ab"; });
    EXPECT_TRUE(typed) << shells->describe(pid);
    if (c.pluginBefore || c.pluginAfter) {
        EXPECT_TRUE(tmux->waitForText("ab [other 2]")) << tmux->screen();
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, ZshRedrawHookTest,
                         ::testing::Values(RedrawCase{"Alone", false, false, "user:_quillfen_pre_redraw"},
                                           RedrawCase{"PluginFirst", true, false, "user:azhw:zle-line-pre-redraw"},
                                           RedrawCase{"PluginLater", false, true, "user:azhw:zle-line-pre-redraw"}),
                         [](const ::testing::TestParamInfo<RedrawCase>& info) { return std::string(info.param.name); });

// The hooks at the start and the end of a line are zle's hook widgets themselves, with no
// dispatcher between them at every line, unless a plugin hooks the line through the
// dispatcher, before or after the integration; a widget of the user's own that held the
// hooks before is kept and still runs, once a line as before.
struct LineHookCase {
    const char* name;
    const char* before; // in the start-up file before the integration
    const char* after;  // and after it
    const char* init;   // what zle runs as the line-init hook
    const char* finish; // and as the line-finish hook
};

const char* const ownLineWidgets = "zle-line-init() { (( ++_other_init )) }\n"
                                   "zle-line-finish() { (( ++_other_finish )) }\n"
                                   "zle -N zle-line-init; zle -N zle-line-finish\n";
const char* const pluginLineWidgets = "autoload -Uz add-zle-hook-widget\n"
                                      "_other_init() { (( ++_other_init )) }\n"
                                      "_other_finish() { (( ++_other_finish )) }\n"
                                      "zle -N _other_init; zle -N _other_finish\n"
                                      "add-zle-hook-widget line-init _other_init\n"
                                      "add-zle-hook-widget line-finish _other_finish\n";

class ZshLineHookTest : public ZshTest, public ::testing::WithParamInterface<LineHookCase> {};

TEST_P(ZshLineHookTest, LineStartAndEndAreReportedBesideAnotherWidget) {
    const LineHookCase& c = GetParam();
    installZsh(std::string("typeset -gi _other_init=0 _other_finish=0\n") + c.before);
    std::ofstream(home.home() / ".zshrc", std::ios::app)
        << c.after << "print -r -- \"HOOK=${widgets[zle-line-init]}=${widgets[zle-line-finish]}=\"\n";
    ASSERT_NO_FATAL_FAILURE(startZsh());
    EXPECT_TRUE(tmux->waitForText(std::string("HOOK=") + c.init + "=" + c.finish + "=")) << tmux->screen();

    tmux->type("print -r -- \"N=$_other_init/$_other_finish\"");
    tmux->press("Enter");
    auto finish = shells->waitFor<ShellMessage::Finish>(pid);
    ASSERT_TRUE(finish) << shells->describe(pid);
    EXPECT_EQ(finish->line, "print -r -- \"N=$_other_init/$_other_finish\"");
    // The next line opens with an empty edit report again.
    EXPECT_TRUE(shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left.empty() && e.seq > 1; }))
        << shells->describe(pid);
    const bool other = *c.before || *c.after;
    EXPECT_TRUE(tmux->waitForText(other ? "N=1/1" : "N=0/0")) << tmux->screen();
}

INSTANTIATE_TEST_SUITE_P(
    Widgets, ZshLineHookTest,
    ::testing::Values(
        LineHookCase{"Alone", "", "", "user:_quillfen_line_init", "user:_quillfen_line_finish"},
        LineHookCase{"OwnWidgetFirst", ownLineWidgets, "", "user:_quillfen_line_init", "user:_quillfen_line_finish"},
        LineHookCase{"PluginFirst", pluginLineWidgets, "", "user:azhw:zle-line-init", "user:azhw:zle-line-finish"},
        LineHookCase{"PluginLater", "", pluginLineWidgets, "user:azhw:zle-line-init", "user:azhw:zle-line-finish"}),
    [](const ::testing::TestParamInfo<LineHookCase>& info) { return std::string(info.param.name); });

// With no app attached the line hooks, the keystroke widget and Enter's route to the popup
// have nothing to do and are not hooked: the user's own widgets hold the line hooks again
// and run once a line, and Enter is the builtin widget it was. An app that attaches later
// hears the line it attached on, and every line after, and takes Enter when its popup
// shows.
TEST_F(ZshTest, LineHooksWaitForAnAppAndReportFromTheLineItAttachesOn) {
    installZsh(std::string("typeset -gi _other_init=0 _other_finish=0\n") + ownLineWidgets);
    shells.reset();
    pid = start("zsh");
    ASSERT_TRUE(tmux->waitForText("READY>")) << tmux->screen();
    // One line each, as a pane is 80 columns wide.
    const std::string show = "print -rl -- :${widgets[zle-line-init]} :${widgets[zle-line-finish]} "
                             ":${widgets[zle-line-pre-redraw]-none} :${widgets[_quillfen_key_enter]} "
                             ":N=$_other_init/$_other_finish";
    tmux->type(show);
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForText("\n:user:zle-line-init\n:user:zle-line-finish\n:none\n:builtin\n:N=1/1\n"))
        << tmux->screen();

    shells = std::make_unique<LiveShells>(channel);
    ASSERT_TRUE(shells->waitAttached(pid));
    ASSERT_TRUE(shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left.empty(); }))
        << shells->describe(pid);
    tmux->type(show);
    EXPECT_TRUE(shells->waitFor<EditState>(pid, [&](const EditState& e) { return e.left == show; }))
        << shells->describe(pid);
    tmux->press("Enter");
    auto finish = shells->waitFor<ShellMessage::Finish>(pid);
    ASSERT_TRUE(finish) << shells->describe(pid);
    EXPECT_EQ(finish->line, show);
    EXPECT_TRUE(tmux->waitForText("\n:user:_quillfen_line_init\n:user:_quillfen_line_finish\n"
                                  ":user:_quillfen_pre_redraw\n:user:_quillfen_key_enter\n:N=2/2\n"))
        << tmux->screen();
    EXPECT_TRUE(shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left.empty() && e.seq > 1; }))
        << shells->describe(pid);

    tmux->type("echo no");
    ASSERT_TRUE(shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left == "echo no"; }));
    ASSERT_TRUE(popupTakesKeys());
    tmux->press("Enter");
    EXPECT_TRUE(shells->waitFor<KeyPress>(pid, [](const KeyPress& k) { return k.key == Key::enter; }))
        << shells->describe(pid);
    EXPECT_TRUE(tmux->waitForScreen([](const std::string& s) { return s.ends_with("> echo no"); })) << tmux->screen();
}

// A terminal's own integration that takes the line hooks over at its first prompt, before
// ours runs: it keeps the widget it found under a name of its own and calls it from its
// own. An app that attaches later hears every line once, from the line it attached on:
// the edit report and the cursor's cell that open each line, and the line that ends.
TEST_F(ZshTest, AnAppAttachingBesideAnIntegrationThatWrapsTheLineHooksHearsEveryLine) {
    installZsh("typeset -gi _other_init=0 _other_finish=0\n"
               "_other_line_init() { (( ++_other_init )); zle ._other_orig_init -N -- \"$@\" }\n"
               "_other_line_finish() { (( ++_other_finish )); zle ._other_orig_finish -N -- \"$@\" }\n"
               "_other_wrap() {\n"
               "  precmd_functions=(${precmd_functions:#_other_wrap})\n"
               "  zle -A zle-line-init ._other_orig_init && zle -N zle-line-init _other_line_init\n"
               "  zle -A zle-line-finish ._other_orig_finish && zle -N zle-line-finish _other_line_finish\n"
               "}\n"
               "precmd_functions+=(_other_wrap)\n");
    shells.reset();
    pid = start("zsh");
    ASSERT_TRUE(tmux->waitForText("READY>")) << tmux->screen();

    shells = std::make_unique<LiveShells>(channel);
    ASSERT_TRUE(shells->waitAttached(pid));
    auto attached = shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left.empty(); });
    ASSERT_TRUE(attached) << shells->describe(pid);
    auto grid = shells->waitFor<GridReport>(pid, [&](const GridReport& g) { return g.seq == attached->seq; });
    ASSERT_TRUE(grid) << shells->describe(pid);
    EXPECT_EQ(grid->row, tmux->cursor().first + 1) << tmux->screen();
    EXPECT_EQ(grid->column, tmux->cursor().second + 1);
    const std::string count = "print -r -- N=$_other_init/$_other_finish";
    for (const char* shown : {"\nN=1/1\n", "\nN=2/2\n"}) {
        tmux->type(count);
        ASSERT_TRUE(shells->waitFor<EditState>(pid, [&](const EditState& e) { return e.left == count; }))
            << shells->describe(pid);
        tmux->press("Enter");
        auto finish = shells->waitFor<ShellMessage::Finish>(pid);
        ASSERT_TRUE(finish) << shells->describe(pid) << "\n" << tmux->screen();
        EXPECT_EQ(finish->line, count);
        EXPECT_TRUE(tmux->waitForText(shown)) << tmux->screen();
        // The next line opens with its report and then the cell where it starts.
        auto opened = shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left.empty(); });
        ASSERT_TRUE(opened) << shells->describe(pid);
        grid = shells->waitFor<GridReport>(pid, [&](const GridReport& g) { return g.seq == opened->seq; });
        ASSERT_TRUE(grid) << shells->describe(pid);
        const auto [row, column] = tmux->cursor();
        EXPECT_EQ(grid->row, row + 1) << tmux->screen();
        EXPECT_EQ(grid->column, column + 1);
        EXPECT_EQ(column, static_cast<int>(std::string("READY> ").size())) << tmux->screen();
    }
}

// A theme that follows the command word, or shows an accepted line with a prompt of its
// own, still has its hooks while no app is attached.
struct UnattachedThemeCase {
    const char* name;
    const char* cmds;   // the theme's command words
    const char* build;  // the body of its build
    const char* type;   // typed, and Enter pressed when enter is true
    bool enter;
    const char* shown;  // what the screen shows then
};

class ZshUnattachedThemeTest : public ZshTest, public ::testing::WithParamInterface<UnattachedThemeCase> {};

TEST_P(ZshUnattachedThemeTest, ThemeHooksRunWithoutAnApp) {
    const UnattachedThemeCase& c = GetParam();
    installZsh();
    writeCompiled("prompt.zsh", std::string("_quillfen_theme_api=1\n_quillfen_theme_git=0\n_quillfen_theme_wants=()\n"
                                            "_quillfen_theme_tools=()\n_quillfen_theme_cmds=(") +
                                    c.cmds + ")\n_quillfen_theme_build() {\n" + c.build + "\n}\n");
    shells.reset();
    pid = start("zsh");
    ASSERT_TRUE(tmux->waitForText("THEMED>")) << tmux->screen();
    tmux->press("Enter");
    tmux->type(c.type);
    if (c.enter) {
        tmux->press("Enter");
    }
    EXPECT_TRUE(tmux->waitForText(c.shown)) << tmux->screen();
}

INSTANTIATE_TEST_SUITE_P(
    Themes, ZshUnattachedThemeTest,
    ::testing::Values(
        UnattachedThemeCase{"CommandWord", "git",
                            "  local p=THEMED\n  [[ $_quillfen_cmd == (git) ]] && p+=-GIT\n"
                            "  reply=(\"$p> \" '' '' '')",
                            "git sta", false, "\nTHEMED-GIT> git sta"},
        UnattachedThemeCase{"Transient", "", "  reply=('THEMED> ' '' '' 'DONE> ')", "print -r -- ran", true,
                            "\nDONE> print -r -- ran\nran\nTHEMED>"}),
    [](const ::testing::TestParamInfo<UnattachedThemeCase>& info) { return std::string(info.param.name); });

TEST_F(ZshTest, ReplaceFrameChangesTheVisibleLineOnlyWhenItStillMatches) {
    installZsh();
    ASSERT_NO_FATAL_FAILURE(startZsh());
    tmux->type("git ch");
    ASSERT_TRUE(shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left == "git ch"; }));

    // A stale expectation changes nothing.
    ASSERT_TRUE(shells->send(AppMessage::replace("git co", "", "git commit ", ""), pid));
    ASSERT_TRUE(shells->send(AppMessage::replace("git ch", "", "git checkout ", ""), pid));
    auto edit = shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left != "git ch"; });
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->left, "git checkout ");
    EXPECT_TRUE(tmux->waitForText("READY> git checkout")) << tmux->screen();
    EXPECT_THAT(tmux->screen(), Not(HasSubstr("commit")));

    // The line stays editable and the cursor is at the end of the new text.
    tmux->type("main");
    EXPECT_TRUE(shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left == "git checkout main"; }));
}

TEST_F(ZshTest, VisiblePopupRoutesKeysToTheApp) {
    installZsh("", true);
    ASSERT_NO_FATAL_FAILURE(startZsh());
    tmux->type("tsor");
    ASSERT_TRUE(shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left == "tsor"; }));

    ASSERT_TRUE(popupTakesKeys());
    for (auto [name, key] : std::vector<std::pair<std::string, Key>>{
             {"Tab", Key::tab}, {"Up", Key::up}, {"Down", Key::down}, {"Enter", Key::enter}, {"Escape", Key::esc}}) {
        tmux->press(name);
        auto k = shells->waitFor<KeyPress>(pid, [&](const KeyPress& k) { return k.key == key; });
        ASSERT_TRUE(k) << name;
    }
    // Nothing of that reached the line: no completion, no history, no accept.
    EXPECT_TRUE(tmux->waitForScreen([](const std::string& s) { return s == "READY> tsor"; })) << tmux->screen();
    for (const auto& m : shells->messages(pid)) {
        EXPECT_EQ(m.get<ShellMessage::Finish>(), nullptr);
    }

    // With the popup hidden the keys act as usual again.
    ASSERT_TRUE(shells->send(AppMessage::popup(PopupState::hidden), pid));
    ASSERT_TRUE(testing::Tmux::waitUntil([&] {
        tmux->press("Tab");
        return tmux->waitForText("READY> tsort", std::chrono::milliseconds(500));
    })) << tmux->screen();
    tmux->type("--version");
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForText("tsort (GNU coreutils)")) << tmux->screen();
    auto finish = shells->waitFor<ShellMessage::Finish>(pid);
    ASSERT_TRUE(finish);
    EXPECT_EQ(finish->line, "tsort --version");
    EXPECT_TRUE(shells->waitFor<ShellMessage::Execute>(pid));
    auto prompt = shells->waitFor<Prompt>(pid);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->exitStatus, 0);
    EXPECT_EQ(prompt->cwd, home.home().string());
}

TEST_F(ZshTest, CaptureRequestIsAnsweredWithTheShellsOwnCompletions) {
    fs::create_directories(home.home() / "My Docs");
    fs::create_directories(home.home() / "plain");
    installZsh("", true);
    ASSERT_NO_FATAL_FAILURE(startZsh());
    tmux->type("git ch");
    ASSERT_TRUE(shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left == "git ch"; }));

    ASSERT_TRUE(shells->send(AppMessage::captureCompletions(7, "git", "git "), pid));
    auto answer = shells->waitFor<ShellCompletions>(pid);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, 7u);
    EXPECT_EQ(answer->status, ShellCompletions::Status::complete);
    EXPECT_EQ(answer->executable, "/usr/bin/git");
    auto checkout = std::find_if(answer->items.begin(), answer->items.end(),
                                 [](const auto& i) { return i.insert == "checkout"; });
    ASSERT_NE(checkout, answer->items.end());
    EXPECT_EQ(checkout->display, "checkout");
    EXPECT_FALSE(checkout->description.empty());
    EXPECT_FALSE(checkout->continuesWord);
    // The line on screen is untouched by the capture.
    EXPECT_TRUE(tmux->waitForScreen([](const std::string& s) { return s == "READY> git ch"; })) << tmux->screen();

    // Folders keep going with "/", and are quoted as the shell would insert them.
    ASSERT_TRUE(shells->send(AppMessage::captureCompletions(8, "ls", "ls ~/"), pid));
    auto folders = shells->waitFor<ShellCompletions>(pid);
    ASSERT_TRUE(folders);
    std::vector<std::tuple<std::string, std::string, bool>> items;
    for (const auto& i : folders->items) {
        items.emplace_back(i.insert, i.display, i.continuesWord);
    }
    EXPECT_THAT(items, ::testing::IsSupersetOf({std::make_tuple("~/My\\ Docs/", "My Docs/", true),
                                               std::make_tuple("~/plain/", "plain/", true)}));

    // A command the shell has no completion for says so, with its executable.
    ASSERT_TRUE(shells->send(AppMessage::captureCompletions(9, "tsort", "tsort "), pid));
    auto none = shells->waitFor<ShellCompletions>(pid);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->id, 9u);
    EXPECT_EQ(none->status, ShellCompletions::Status::none);
    EXPECT_EQ(none->executable, "/usr/bin/tsort");
}

TEST_F(ZshTest, ThemeChangedFrameAndGenerationStampReloadAtTheNextPrompt) {
    installZsh();
    writeCompiled("prompt.zsh", themeFile("A"));
    ASSERT_NO_FATAL_FAILURE(startZsh("A>"));
    EXPECT_TRUE(tmux->waitForText("[~] A>")) << tmux->screen();

    // A new file alone is not read until the shell is told.
    writeCompiled("prompt.zsh", themeFile("B"), false);
    tmux->press("Enter");
    ASSERT_TRUE(tmux->waitForScreen([](const std::string& s) { return s.find("[~] A>\n[~] A>") != std::string::npos; }))
        << tmux->screen();
    ASSERT_TRUE(shells->send(AppMessage::themeChanged(), pid));
    ASSERT_TRUE(testing::Tmux::waitUntil([&] {
        tmux->press("Enter");
        return tmux->waitForText("[~] B", std::chrono::milliseconds(500));
    })) << tmux->screen();

    // A new generation stamp is enough on its own.
    writeCompiled("prompt.zsh", themeFile("C"));
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForText("[~] C>")) << tmux->screen();

    // Turning the theme off gives the user's own prompt back.
    fs::remove(shellFolder / "prompt.zsh");
    bumpGeneration();
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForScreen([](const std::string& s) { return s.size() >= 7 && s.substr(s.size() - 6) == "READY>"; }))
        << tmux->screen();
}

TEST_F(ZshTest, InstantPromptShowsTheFirstPromptBeforeTheRestOfTheStartUpFile) {
    // The rest of the start-up file waits for a go-ahead file.
    installZsh("while [[ ! -e ~/go ]]; do sleep 0.05; done\n", false, true);
    EXPECT_THAT(testing::readFile(home.home() / ".zshrc"), HasSubstr("QUILLFEN_FIRST=1 source"));
    writeCompiled("prompt.zsh", themeFile("I"));
    pid = start("zsh");
    ASSERT_TRUE(tmux->waitForText("[~] I>")) << tmux->screen();
    // Nothing talks to the app before the start-up file has run.
    EXPECT_FALSE(fs::exists(channel + "/" + std::to_string(pid) + ".up"));
    testing::writeFile(home.home() / "go", "");
    ASSERT_TRUE(shells->waitAttached(pid));
    ASSERT_TRUE(shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left.empty(); }));
    // The live prompt takes the instant prompt's place: one prompt line, not two.
    tmux->type("echo x");
    ASSERT_TRUE(shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left == "echo x"; }));
    EXPECT_TRUE(tmux->waitForScreen([](const std::string& s) { return s == "[~] I> echo x"; })) << tmux->screen();
}

TEST_F(ZshTest, ColourFileSetsListColoursAndHighlightStylesUntilTurnedOff) {
    installZsh();
    writeCompiled("colors.zsh",
                  "# Compiled by Quillfen from the color scheme \"t\".\n"
                  "# Do not edit: `quillfen colors set` writes this file again. `quillfen colors off` removes it.\n"
                  "_quillfen_colors_api=1\n"
                  "_quillfen_colors_set=$'\\e]4;1;rgb:12/34/56\\a\\e]10;rgb:ff/ff/ff\\a'\n"
                  "_quillfen_colors_ls='di=1;34:ln=36'\n"
                  "_quillfen_colors_lsbsd='ExgxfxdxcxDxDxhbadacec'\n"
                  "_quillfen_colors_syntax=(@suggestion 'fg=8' command 'fg=2')\n");
    ASSERT_NO_FATAL_FAILURE(startZsh());
    tmux->type("print -r -- \"L=$LS_COLORS B=$LSCOLORS S=$ZSH_HIGHLIGHT_STYLES[command] A=$ZSH_AUTOSUGGEST_HIGHLIGHT_STYLE\"");
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForText("\nL=di=1;34:ln=36 B=ExgxfxdxcxDxDxhbadacec S=fg=2 A=fg=8")) << tmux->screen();

    fs::remove(shellFolder / "colors.zsh");
    bumpGeneration();
    tmux->press("Enter");
    tmux->type("print -r -- \"L=${LS_COLORS-none}\"");
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForText("\nL=none")) << tmux->screen();
}

TEST_F(ZshTest, OpenShellKeepsItsPromptWhenTheIntegrationIsRemoved) {
    installZsh();
    writeCompiled("prompt.zsh", themeFile("K"));
    ASSERT_NO_FATAL_FAILURE(startZsh("K>"));
    ASSERT_TRUE(installer(ShellScript::zsh).uninstall(std::chrono::system_clock::now()));
    ASSERT_FALSE(fs::exists(shellFolder / "prompt.zsh"));
    tmux->type("echo after");
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForText("\nafter\n[~] K>")) << tmux->screen();
}

TEST_F(ZshTest, PromptValuesAreAskedForAndShown) {
    fs::path repo = home.home() / "repo";
    fs::create_directories(repo);
    ASSERT_NO_FATAL_FAILURE(git(repo, {"init", "-q", "-b", "main"}));
    installZsh();
    writeCompiled("prompt.zsh", themeFile("V"));
    ASSERT_NO_FATAL_FAILURE(startZsh("V>", {}, repo));
    EXPECT_TRUE(tmux->waitForText("[~/repo] on main V>")) << tmux->screen();
    auto request = shells->waitAny<protocol::ValueRequest>(pid);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->cwd, repo.string());
    EXPECT_EQ(request->wants, std::vector<std::string>{"git"});
    ASSERT_TRUE(shells->send(AppMessage::values(request->serial, {{"git_staged", "3"}}), pid));
    EXPECT_TRUE(tmux->waitForText("[~/repo] on main staged=3 V>")) << tmux->screen();
}

TEST_F(ZshTest, HostileFolderAndBranchNamesStayInert) {
    fs::path hostile = home.home() / "$(touch pwned)";
    fs::create_directories(hostile);
    ASSERT_NO_FATAL_FAILURE(git(hostile, {"init", "-q", "-b", "`touch${IFS}pwned2`"}));
    installZsh("setopt prompt_subst\n");
    writeCompiled("prompt.zsh", themeFile("H"));
    writeCompiled("tab-title",
                  "quillfen-tab-title 1\n"
                  " | \n"
                  "dir\x1f\x1f" "0\n"
                  "git_branch\x1f\x1f\n");
    ASSERT_NO_FATAL_FAILURE(startZsh("H>", {}, hostile));
    EXPECT_TRUE(tmux->waitForText("[~/$(touch pwned)] on `touch${IFS}pwned2` H>")) << tmux->screen();
    EXPECT_EQ(tmux->paneTitle(), "~/$(touch pwned) | `touch${IFS}pwned2`");
    tmux->type("cd ..");
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForText("[~] H>")) << tmux->screen();
    for (const fs::path& dir : {home.home(), hostile, home.root()}) {
        EXPECT_FALSE(fs::exists(dir / "pwned")) << dir;
        EXPECT_FALSE(fs::exists(dir / "pwned2")) << dir;
    }
}

TEST_F(ZshTest, TabTitleIsSetWithOsc0OutsideTmuxOnly) {
    installZsh();
    writeCompiled("tab-title",
                  "quillfen-tab-title 1\n"
                  " \xe2\x80\x94 \n"
                  "dir\x1f\x1f" "1\n"
                  "command\x1f\x1f\n"
                  "text\x1f*\x1fwork\n");
    fs::create_directories(home.home() / "a/b");
    ASSERT_NO_FATAL_FAILURE(startZsh("READY>", {}, home.home() / "a/b"));
    EXPECT_TRUE(testing::Tmux::waitUntil([&] { return tmux->paneTitle() == "b \xe2\x80\x94 * work"; }))
        << tmux->paneTitle();
    // While a command runs, it is part of the title.
    tmux->type("sleep 30");
    tmux->press("Enter");
    EXPECT_TRUE(testing::Tmux::waitUntil([&] { return tmux->paneTitle() == "b \xe2\x80\x94 sleep \xe2\x80\x94 * work"; }))
        << tmux->paneTitle();
    tmux->press("C-c");
    EXPECT_TRUE(testing::Tmux::waitUntil([&] { return tmux->paneTitle() == "b \xe2\x80\x94 * work"; }))
        << tmux->paneTitle();

    // Inside tmux the shell leaves the title alone.
    auto outside = tmux->paneTitle();
    tmux.reset();
    pid = start("zsh", {"TMUX=/tmp/tmux-0/default,1,0"});
    ASSERT_TRUE(tmux->waitForText("READY>"));
    std::string title = tmux->paneTitle();
    EXPECT_NE(title, outside);
    EXPECT_THAT(title, Not(HasSubstr("work")));
}

// Turned off, the title is the one the terminal had before the first of ours (tmux starts
// a pane with the computer's name), not an empty one the terminal fills with its name.
TEST_F(ZshTest, TabTitleTurnedOffGivesTheTerminalItsOwnTitleBack) {
    installZsh();
    writeCompiled("tab-title", "quillfen-tab-title 1\n\ntext\x1f\x1fwork\n");
    startZsh("READY>");
    ASSERT_TRUE(testing::Tmux::waitUntil([&] { return tmux->paneTitle() == "work"; })) << tmux->paneTitle();
    writeCompiled("tab-title", "quillfen-tab-title 1\n\n");
    tmux->press("Enter");
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_TRUE(testing::Tmux::waitUntil([&] { return tmux->paneTitle() == host; })) << tmux->paneTitle();
    // On again, and off again: each time the own title comes back.
    writeCompiled("tab-title", "quillfen-tab-title 1\n\ntext\x1f\x1f" "again\n");
    tmux->press("Enter");
    ASSERT_TRUE(testing::Tmux::waitUntil([&] { return tmux->paneTitle() == "again"; })) << tmux->paneTitle();
    writeCompiled("tab-title", "quillfen-tab-title 1\n\n");
    tmux->press("Enter");
    EXPECT_TRUE(testing::Tmux::waitUntil([&] { return tmux->paneTitle() == host; })) << tmux->paneTitle();
}

TEST_F(ZshTest, ShellStaysResponsiveWhenTheAppStopsReading) {
    installZsh();
    ASSERT_NO_FATAL_FAILURE(startZsh());
    // The app goes away without a word; the shell keeps writing into a pipe nobody reads.
    shells->stop();
    std::string chunk(400, 'x');
    for (int i = 0; i < 40; ++i) {
        tmux->type(chunk);
    }
    tmux->press("C-u");
    tmux->type("echo still-alive");
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForText("\nstill-alive")) << tmux->screen();
}

TEST_F(ZshTest, WithoutAnAppListeningThePromptComesAtOnce) {
    installZsh();
    // Nothing reads the pipes at all.
    shells.reset();
    pid = start("zsh");
    ASSERT_TRUE(tmux->waitForText("READY>")) << tmux->screen();
    tmux->type("echo one");
    tmux->press("Enter");
    EXPECT_TRUE(tmux->waitForText("\none\nREADY>")) << tmux->screen();
    // A probe shell told to keep off the channel makes no pipes.
    tmux.reset();
    // The ended shell removes its own pipes while it goes, maybe beside this removal.
    std::error_code racing;
    ASSERT_TRUE(testing::Tmux::waitUntil([&] {
        fs::remove_all(channel, racing);
        return !fs::exists(channel);
    }));
    pid = start("zsh", {"QUILLFEN_DIR=/var/empty/quillfen-none"});
    ASSERT_TRUE(tmux->waitForText("READY>")) << tmux->screen();
    EXPECT_FALSE(fs::exists(channel));
}

} // namespace
} // namespace quillfen::shell::e2e
