/*
 * Runs the built command-line tool as a child process in a throwaway home and compares its output,
 * exit codes and the files it leaves with expected text. The base fixture makes fonts and a closed
 * environment in SetUp and hands both to each run through its helpers. The derived fixture runs
 * that SetUp first, then adds a loopback release server and a bundle, and points `tool` at the
 * bundle so that downloads go through the test build of the installer. Commands within a test
 * build on one another: what one run leaves in the home is what the next run starts from, so their
 * order matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <sstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ToolHarness.hpp"
#include "platform/Subprocess.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::tool::test;
namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::AnyOf;
using ::testing::Not;
using ::testing::StartsWith;

// fontconfig keeps the fonts it loaded in structures it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// A home with fixture fonts of its own (made with fontTools, found through a private
// FONTCONFIG_FILE) and a PATH that names no terminal program.
class IconsCommandTest : public ::testing::Test {
protected:
    // Comes before `fonts`, which is built from home.root(): members are initialised in the order
    // of their declaration. The derived fixture's `ca` relies on it too, and gets it because base
    // members are built first.
    qtest::TempHome home;
    fs::path fonts = home.root() / "fonts";

    // Ends with two monospaced fonts on disk and a fonts.conf that points at them. The ASSERT on
    // the font script returns from this function alone, so a derived SetUp has to ask whether it
    // failed before it goes on.
    void SetUp() override {
        fs::create_directories(fonts / "installed");
        fs::create_directories(home.root() / "bin");
        // The same two code points turn up in output expected later: U+E0B0 in the powerline
        // preview and U+F054 as lean's sign.
        const std::vector<uint32_t> symbols = {0xF054, 0xE0B0};
        // A brace list becomes a JSON object when each of its elements is a pair that starts with
        // a string, so each font is an object here; array() fixes the outer level as a list
        // whatever it holds.
        nlohmann::json list = nlohmann::json::array(
            {{{"file", (fonts / "installed/Symbols.ttf").string()}, {"family", "Symbols Nerd Font Mono"},
              {"ps", "SymbolsNerdFontMono-Regular"}, {"mono", true}, {"codepoints", symbols}},
             {{"file", (fonts / "installed/Hack.ttf").string()}, {"family", "Hack Nerd Font Mono"},
              {"ps", "HackNerdFontMono-Regular"}, {"mono", true}, {"codepoints", symbols}}});
        quillfen::platform::SubprocessOptions options;
        options.argv = {"/usr/bin/python3", std::string(QUILLFEN_SOURCE_DIR) + "/QuillfenIcons/tests/fixtures/make_fonts.py"};
        options.input = list.dump();
        auto made = quillfen::platform::Subprocess::run(options);
        ASSERT_TRUE(made.succeeded()) << made.stderrData;
        // The home's own fonts folder is listed beside the fixture folder so that a font installed
        // there during a test is found under the same configuration. The cache goes into the
        // temporary home too, which keeps runs apart from each other and from the user's cache.
        qtest::writeFile(fonts / "fonts.conf",
                         "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>" +
                             (fonts / "installed").string() + "</dir>\n  <dir>" + (home.data() / "fonts").string() +
                             "</dir>\n  <cachedir>" + (fonts / "cache").string() +
                             "</cachedir>\n</fontconfig>\n");
    }

    // Empty in this fixture; the derived one fills it in its SetUp. environmentMap() reads it on
    // each call, so a change counts from the next run on.
    quillfen::platform::Environment extraVariables;

    // Starts from the temporary home's variables, and the order of the steps settles who wins: the
    // first erasures, then extraVariables, then the fixed values, and last whatever runInSession
    // lays over the result.
    quillfen::platform::Environment environmentMap() const {
        auto env = home.environment();
        env.erase("GITHUB_TOKEN");
        env.erase("QUILLFEN_FONTS_DIR");
        // After the two erasures above, so an extra could set one of those names again, but before
        // the lines below, so an extra can't replace FONTCONFIG_FILE or PATH or bring back a
        // terminal's mark.
        for (const auto& [name, value] : extraVariables) {
            env[name] = value;
        }
        env["FONTCONFIG_FILE"] = (fonts / "fonts.conf").string();
        // With only the home's bin folder on PATH, a program is found by its bare name only if a
        // test put it there. That is why the tests name python3, zsh, bash and the other helpers
        // by absolute path.
        env["PATH"] = (home.root() / "bin").string();
        // This and TERM_PROGRAM tell which terminal hosts the process. Left in, they would make
        // the answers depend on where the suite is started; the cases that need one pass it to
        // runInSession.
        env.erase("__CFBundleIdentifier");
        env.erase("TERM_PROGRAM");
        // No X server to ask about xterm's font: the ascii-terminals file stays as written.
        env.erase("DISPLAY");
        // Nothing here listens on that path, so a client of the session bus fails to connect
        // instead of reaching the desktop of whoever runs the tests.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home.root() / "no-bus").string();
        return env;
    }

    // The same variables as NAME=value entries, the form a child process takes and the one `env
    // -i` accepts on a command line.
    std::vector<std::string> environment() const { return quillfen::platform::environmentEntries(environmentMap()); }

    // `icons test` as a shell in a terminal runs it: in a session of its own whose leader
    // is a copy of sh under the parent's name, or the tool itself without one. So the
    // processes that ran the tests are out of its sight.
    quillfen::platform::SubprocessResult testInSession(const std::string& parent,
                                                       const std::map<std::string, std::string>& variables) const {
        return runInSession(parent, variables, {tool, "icons", "test"});
    }

    // Runs `command` below a process called `parent`, or directly under setsid when `parent` is
    // empty. `variables` are laid over environmentMap() last, so a case can set TERM_PROGRAM
    // although the map erases it.
    quillfen::platform::SubprocessResult runInSession(const std::string& parent,
                                                      const std::map<std::string, std::string>& variables,
                                                      const std::vector<std::string>& command) const {
        auto env = environmentMap();
        for (const auto& [name, value] : variables) {
            env[name] = value;
        }
        quillfen::platform::SubprocessOptions options;
        options.argv = {"/usr/bin/setsid"};
        if (parent.empty()) {
            options.argv.insert(options.argv.end(), command.begin(), command.end());
        } else {
            // Linux names a process after the base name of the file it executes, so a copy of sh
            // at bin/kitty shows up as kitty in the process list.
            const fs::path shell = home.root() / "bin" / parent;
            // Cases of one test may share a parent, and copy_file throws when its target exists,
            // so the copy is made once and then used again.
            if (!fs::exists(shell)) {
                fs::copy_file("/bin/sh", shell);
            }
            // After the -c text, sh takes the first word as $0 and the rest as $@, so `tool icons
            // test` runs as given with no quoting of its own. The `exit $?` keeps the tool from
            // being the last command: a shell that replaces itself with its last command would
            // vanish as the parent. It also passes the tool's status on.
            options.argv.insert(options.argv.end(), {shell.string(), "-c", "\"$0\" \"$@\"; exit $?"});
            options.argv.insert(options.argv.end(), command.begin(), command.end());
        }
        options.environment = quillfen::platform::environmentEntries(env);
        options.deadline = std::chrono::seconds(60);
        return quillfen::platform::Subprocess::run(options);
    }

    // The tool as the tests run it: the built one, or a link to it in a bundle of its own.
    std::string tool = toolPath();

    // `words` is a copy, so the command name can go in front of it; an empty list gives plain
    // `icons`, which prints the status. `tool` is read at the time of the call, so the derived
    // fixture's bundle is used once its SetUp has run.
    quillfen::platform::SubprocessResult icons(std::vector<std::string> words) const {
        words.insert(words.begin(), "icons");
        return runTool(words, environment(), tool);
    }

    // For programs other than the tool, run in the same environment, so that they look into the
    // temporary home too. argv needs an absolute path because PATH holds the home's bin folder
    // alone.
    quillfen::platform::SubprocessResult check(std::vector<std::string> argv) const {
        quillfen::platform::SubprocessOptions options;
        options.argv = std::move(argv);
        options.environment = environment();
        options.deadline = std::chrono::seconds(120);
        return quillfen::platform::Subprocess::run(options);
    }

    fs::path vscodeSettings() const { return home.config() / "Code/User/settings.json"; }
};

// The comments and odd spacing in the original are the point: an `off` that wrote the file from
// parsed JSON would lose them, while the comparison asks for the same bytes.
TEST_F(IconsCommandTest, EditorOnAndOffRestoresItsSettingsByteForByte) {
    const std::string original = "// mine\n{\n  /* size */ \"editor.fontSize\": 13,\n  \"x\": [1, 2] // end\n}\n";
    qtest::writeFile(vscodeSettings(), original);
    auto on = icons({"on", "vscode"});
    ASSERT_EQ(on.exitCode, 0) << on.stderrData;
    EXPECT_THAT(on.stdoutData, HasSubstr("VS Code: icons from Symbols Nerd Font Mono now\n"));
    // The original names no terminal font, so the whole setting is new: a list of Menlo, Monaco
    // and Courier New, with the symbols font put in before the generic monospace that ends it.
    EXPECT_THAT(qtest::readFile(vscodeSettings()),
                HasSubstr("\"terminal.integrated.fontFamily\": \"Menlo, Monaco, 'Courier New', 'Symbols Nerd Font "
                          "Mono', monospace\""));
    // The prompt reads this list to decide whether it may draw icons, so switching the editor on
    // has to enter it here as well as in its settings.
    EXPECT_THAT(qtest::readFile(home.config() / "quillfen/shell/icon-terminals"), HasSubstr("com.microsoft.VSCode\n"));
    auto off = icons({"off", "vscode"});
    ASSERT_EQ(off.exitCode, 0) << off.stderrData;
    EXPECT_THAT(off.stdoutData, HasSubstr("VS Code: its icons as before\n"));
    EXPECT_EQ(qtest::readFile(vscodeSettings()), original);

    // An empty object and a list of members that ends with a comma come back as written.
    for (const std::string other : {"{}\n", "{\n  \"editor.fontSize\": 13,\n}\n"}) {
        qtest::writeFile(vscodeSettings(), other);
        ASSERT_EQ(icons({"on", "vscode"}).exitCode, 0) << other;
        EXPECT_THAT(qtest::readFile(vscodeSettings()), HasSubstr("'Symbols Nerd Font Mono', monospace\""));
        ASSERT_EQ(icons({"off", "vscode"}).exitCode, 0) << other;
        EXPECT_EQ(qtest::readFile(vscodeSettings()), other);
    }
    // The loop left its last small file in place, so the next part starts again from the commented
    // original.
    qtest::writeFile(vscodeSettings(), original);

    // A value the user wrote in between stays.
    ASSERT_EQ(icons({"on", "vscode"}).exitCode, 0);
    std::string edited = qtest::readFile(vscodeSettings());
    const std::string mark = "'Symbols Nerd Font Mono', monospace";
    // The value becomes "Menlo, Monaco, 'Courier New', Fira", which is no longer what `on` wrote.
    // So `off` must not put the earlier state back, and the file is expected to keep this text to
    // the byte. Were the mark absent, find would give npos and replace would throw, which ends the
    // test here.
    edited.replace(edited.find(mark), mark.size(), "Fira");
    qtest::writeFile(vscodeSettings(), edited);
    off = icons({"off", "vscode"});
    EXPECT_THAT(off.stdoutData, HasSubstr("VS Code: Symbols Nerd Font Mono taken out\n"));
    EXPECT_EQ(qtest::readFile(vscodeSettings()), edited);
}

// Hyper's configuration is JavaScript, not JSON, so the font list has to be changed inside a
// string literal, and the code and comments around it have to survive both ways.
TEST_F(IconsCommandTest, HyperGetsTheSymbolsFontInItsList) {
    const fs::path hyper = home.home() / ".hyper.js";
    qtest::writeFile(hyper, "module.exports = {\n  config: {\n    fontFamily: 'Menlo, monospace', // mine\n  },\n};\n");
    auto on = icons({"on", "hyper"});
    ASSERT_EQ(on.exitCode, 0) << on.stderrData;
    EXPECT_THAT(on.stdoutData, HasSubstr("Hyper: icons from Symbols Nerd Font Mono now\n"));
    // The literal is single-quoted, so the quotes around the font name are escaped: 'Menlo,
    // monospace' becomes 'Menlo, \'Symbols Nerd Font Mono\', monospace'. The comment after it
    // stays on its line.
    EXPECT_THAT(qtest::readFile(hyper), HasSubstr("fontFamily: 'Menlo, \\'Symbols Nerd Font Mono\\', monospace', // mine\n"));
    // Node's --check parses a script without running it, which shows that the escaped literal is
    // still valid JavaScript. On a machine without node the text comparison above stands alone.
    if (fs::exists("/usr/bin/node")) {
        auto node = check({"/usr/bin/node", "--check", hyper.string()});
        EXPECT_TRUE(node.succeeded()) << node.stderrData;
    }
    auto off = icons({"off", "hyper"});
    EXPECT_THAT(off.stdoutData, HasSubstr("Hyper: its icons as before\n"));
    EXPECT_EQ(qtest::readFile(hyper),
              "module.exports = {\n  config: {\n    fontFamily: 'Menlo, monospace', // mine\n  },\n};\n");
}

// A copy of sleep named tabby stands for the running program. The command must refuse while it
// lives, since a change made now would be overwritten when Tabby quits.
TEST_F(IconsCommandTest, RunningTabbyMustBeQuitFirst) {
    qtest::writeFile(home.config() / "tabby/config.yaml", "terminal:\n  font: Menlo\n");
    const fs::path fake = home.root() / "bin/tabby";
    fs::copy_file("/bin/sleep", fake);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(fake.c_str(), "tabby", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The process shows its name once exec has happened.
    for (int i = 0; i < 500 && qtest::readFile("/proc/" + std::to_string(pid) + "/comm") != "tabby\n"; ++i) {
        ::usleep(10000);
    }
    // The result is kept and judged after the kill and the waitpid. No assertion stands between
    // the fork and the waitpid, because a fatal one would return early and leave the sleeper
    // running and unreaped.
    auto on = icons({"on", "tabby"});
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(on.exitCode, 1);
    EXPECT_EQ(on.stderrData, "quillfen: quit Tabby first: it writes its settings back when it quits\n");
    EXPECT_EQ(qtest::readFile(home.config() / "tabby/config.yaml"), "terminal:\n  font: Menlo\n");
}

// Follows one home through three commands: the status of two terminals, a setup that switches what
// still lacks icons, and the glyph sample. Files are added between the steps, so each result
// depends on the ones before.
TEST_F(IconsCommandTest, StatusSetupAndTest) {
    qtest::writeFile(vscodeSettings(), "{}\n");
    qtest::writeFile(home.config() / "kitty/kitty.conf", "font_size 11\n");
    auto status = icons({});
    ASSERT_EQ(status.exitCode, 0) << status.stderrData;
    // The whole text is compared, so padding and marks count. kitty has ✓ because its icons are
    // built in; VS Code has · because its settings name no font with icons. They are the two
    // terminals whose configuration was written above, and no other is listed.
    EXPECT_EQ(status.stdoutData,
              "Nerd Fonts: Hack Nerd Font Mono, Symbols Nerd Font Mono\n"
              "  ✓ kitty    Icons: built into kitty (quillfen icons off kitty)\n"
              "             font: Uses its own font. Choose a font to use it here (quillfen icons font on kitty)\n"
              "  · VS Code  Standard symbols: its terminal font has no icons. Turning on adds Symbols Nerd Font Mono "
              "to it (quillfen icons on vscode)\n"
              "             font: Uses Menlo. Choose a font to use it here (quillfen icons font on vscode)\n"
              "Terminal font: none (quillfen icons font)\n");
    // Nothing was switched before this point, so the status call alone wrote the list. It holds
    // kitty in three forms, an identifier, a process name and a TERM_PROGRAM value, and leaves VS
    // Code out because it shows no icons yet.
    EXPECT_EQ(qtest::readFile(home.config() / "quillfen/shell/icon-terminals"),
              "net.kovidgoyal.kitty\nprocess:kitty\nterm-program:kitty\n");

    // Hyper joins now, which gives setup two terminals to switch.
    qtest::writeFile(home.home() / ".hyper.js", "module.exports = { config: { fontFamily: 'Menlo' } };\n");
    qtest::writeFile(vscodeSettings(), "{\"terminal.integrated.fontFamily\": \"Menlo\"}\n");
    auto setup = icons({"setup"});
    ASSERT_EQ(setup.exitCode, 0) << setup.stderrData;
    // kitty is not named because it has its icons already. The lines come in the tool's own order:
    // VS Code stands before Hyper although Hyper's file was written first.
    EXPECT_EQ(setup.stdoutData, "VS Code: icons from Symbols Nerd Font Mono now\n"
                                "Hyper: icons from Symbols Nerd Font Mono now\n"
                                "open shells asked to switch: 0\n");

    // With no parent the tool leads its own session, and no variable names a terminal, so the last
    // line has to say that it can't tell.
    auto test = testInSession("", {});
    EXPECT_EQ(test.stdoutData,
              "  Material:   \U000F0142  \U000F062C  \U000F024B  \U000F0399   (chevron, branch, folder, Node)\n"
              "  All others: \uF054  \uE0A0  \uF07B  \uE718   (the same, from Font Awesome, Powerline, Devicons)\n"
              "Icons, not boxes, on a line: this terminal shows those. Material ones need any Nerd Font on this computer; "
              "the\nothers a Nerd Font as the terminal's own font (or a terminal with the icons built in).\n"
              "Quillfen can't tell which terminal this is, so prompts here use standard symbols.\n");
    auto unknown = icons({"on", "nowhere"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_THAT(unknown.stderrData, HasSubstr("not a terminal Quillfen knows: nowhere (ghostty, kitty, "));
}

// Each case gives a parent process and variables and checks the last line alone, which names the
// terminal the tool settled on and how to switch it.
TEST_F(IconsCommandTest, TestTellsTheTerminalFromItsProcessesAndTermProgram) {
    const std::string vscode = "VS Code: Standard symbols: its terminal font has no icons. Turning on adds Symbols "
                               "Nerd Font Mono to it. Switch with: quillfen icons on vscode\n";
    const std::string cantTell = "Quillfen can't tell which terminal this is, so prompts here use standard symbols.\n";
    // Together the cases fix which evidence wins. An identifier beats the process: kitty as parent
    // with VS Code's identifier gives VS Code. A known process beats TERM_PROGRAM: wezterm-gui
    // with vscode gives WezTerm. TERM_PROGRAM decides when no process is known, and tmux or an
    // unknown identifier leads to no answer at all.
    struct Case {
        std::string parent;
        std::map<std::string, std::string> variables;
        std::string last;
    } cases[] = {
        {"kitty", {}, "kitty: Icons: built into kitty. Switch with: quillfen icons off kitty\n"},
        {"wezterm-gui", {{"TERM_PROGRAM", "vscode"}},
         "WezTerm: Icons: built into WezTerm. Switch with: quillfen icons off wezterm\n"},
        {"", {{"TERM_PROGRAM", "vscode"}}, vscode},
        {"", {{"TERM_PROGRAM", "ghostty"}}, "Ghostty: Icons: built into Ghostty. Switch with: quillfen icons off ghostty\n"},
        {"kitty", {{"__CFBundleIdentifier", "com.microsoft.VSCode"}}, vscode},
        {"bash", {{"TERM_PROGRAM", "tmux"}}, cantTell},
        {"", {{"__CFBundleIdentifier", "com.example.other"}}, cantTell},
    };
    for (const auto& c : cases) {
        auto test = testInSession(c.parent, c.variables);
        ASSERT_EQ(test.exitCode, 0) << c.parent << test.stderrData;
        // Has to be fatal: without this text the rfind below gives npos, npos + 5 wraps round to
        // 4, and the comparison would run on a meaningless tail.
        ASSERT_THAT(test.stdoutData, HasSubstr("(or a terminal with the icons built in).\n")) << c.parent;
        // "in).\n" has five characters, so the tail starts right after the fixed explanation and
        // must be the expected line and nothing more.
        EXPECT_EQ(test.stdoutData.substr(test.stdoutData.rfind("in).\n") + 5), c.last) << c.parent;
    }
}

// The prompt knows its terminal the way `icons test` does: the process that started the
// shell, then TERM_PROGRAM; the system's identifier is not set here.
TEST_F(IconsCommandTest, ThePromptUsesTheIconGlyphsInATerminalWithItsIconFont) {
    // Both commands come before the lists are written: they put the shell scripts and the theme's
    // files in place, and the cases below then vary nothing but the terminal.
    ASSERT_EQ(runTool({"install", "zsh"}, environment(), tool).exitCode, 0);
    ASSERT_EQ(runTool({"theme", "set", "powerline"}, environment(), tool).exitCode, 0);
    // As writeIconTerminals writes it for kitty with its icons, and the ascii-terminals file
    // for an xterm whose font lacks the plain prompt's symbols (and, here, for kitty too:
    // its icon font comes first).
    qtest::writeFile(home.config() / "quillfen/shell/icon-terminals",
                     "net.kovidgoyal.kitty\nprocess:kitty\nterm-program:kitty\n");
    qtest::writeFile(home.config() / "quillfen/shell/ascii-terminals", "process:kitty\nprocess:xterm\n");
    // `file` is the base name of the prompt script the shell should pick. kitty stands in both
    // lists and still gets the icon prompt; bash is no terminal, so there TERM_PROGRAM decides;
    // vscode is in neither list and gets the plain one; xterm is in the ASCII list alone.
    struct Case {
        std::string parent;
        std::map<std::string, std::string> variables;
        std::string file;
    } cases[] = {
        {"kitty", {}, "prompt.zsh"},
        {"bash", {}, "prompt.plain.zsh"},
        {"bash", {{"TERM_PROGRAM", "kitty"}}, "prompt.zsh"},
        {"bash", {{"TERM_PROGRAM", "vscode"}}, "prompt.plain.zsh"},
        {"xterm", {}, "prompt.ascii.zsh"},
    };
    for (const auto& c : cases) {
        auto preview = runInSession(c.parent, c.variables, {tool, "theme", "preview", "powerline"});
        ASSERT_EQ(preview.exitCode, 0) << c.parent << preview.stderrData;
        // Comparing two booleans checks both directions at once: the glyph must be there for
        // prompt.zsh and must be missing for the other two. For xterm this check and the next both
        // expect nothing found.
        EXPECT_EQ(preview.stdoutData.find("\ue0b0") != std::string::npos, c.file == "prompt.zsh") << c.parent;
        // Powerline's plain twin draws its blocks with U+25B6.
        EXPECT_EQ(preview.stdoutData.find("\u25B6") != std::string::npos, c.file == "prompt.plain.zsh") << c.parent;
        // -i makes zsh read its start-up file, through which the installed function arrives. The
        // function leaves its answer in REPLY, and the :t modifier cuts the path down to its last
        // part.
        auto shell = runInSession(c.parent, c.variables,
                                  {"/usr/bin/zsh", "-ic", "_quillfen_prompt_file; print -r -- \"file=${REPLY:t}\""});
        EXPECT_THAT(shell.stdoutData, HasSubstr("file=" + c.file + "\n")) << c.parent << shell.stderrData;
    }

    // bash picks its twins the same way: lean's sign is U+276F in its plain twin.
    ASSERT_EQ(runTool({"install", "bash"}, environment(), tool).exitCode, 0);
    ASSERT_EQ(runTool({"theme", "set", "lean"}, environment(), tool).exitCode, 0);
    for (const auto& [parent, sign] : std::vector<std::pair<std::string, std::string>>{
             {"bash", "\u276F"}, {"xterm", ">"}, {"kitty", "\uF054"}}) {
        // `declare -f` prints the body of the function that was just loaded, so the sign can be
        // read from its text without drawing a prompt.
        auto bash = runInSession(parent, {},
                                 {"/usr/bin/bash", "-ic", "_quillfen_load_prompt; declare -f _quillfen_theme_build"});
        // The sign between its colour and the colour's end: \[\e[32m\]❯ \[\e[39m\].
        EXPECT_THAT(bash.stdoutData, HasSubstr("m\\]" + sign + " \\[")) << parent << bash.stderrData;
        // The right sign alone would not prove the choice, since a script holding several variants
        // would pass too. So the other two signs must be missing from the same place.
        for (const std::string other : {"\u276F", ">", "\uF054"}) {
            if (other != sign) {
                EXPECT_THAT(bash.stdoutData, Not(HasSubstr("m\\]" + other + " \\["))) << parent << " " << other;
            }
        }
    }
}

// Terminal, iTerm2, Kaku and cmux have no Linux build: they are no choice, and what an
// older Quillfen stored for them (a preference file of its own, records in icons.json)
// neither stops the command nor is touched by it.
TEST_F(IconsCommandTest, TheMacOnlyTerminalsAreNoChoiceAndTheirOldRecordsDoNoHarm) {
    const fs::path prefs = home.config() / "quillfen/defaults/com.googlecode.iterm2.json";
    const std::string prefsText = R"({"New Bookmarks": [{"Guid": "G-1", "Normal Font": "SymbolsNFM 13"}]})";
    qtest::writeFile(prefs, prefsText);
    const fs::path state = home.config() / "quillfen/icons.json";
    // Braces around a single value become an array, so "off" is ["terminal"] and "iterm2" holds a
    // list of one change record. Strings in pairs become objects.
    qtest::writeFile(state, nlohmann::json{{"off", {"terminal"}},
                                           {"changes",
                                            {{"iterm2",
                                              {{{"place", {{"store", "iterm2Profile"},
                                                           {"location", "G-1"},
                                                           {"key", "Normal Font"}}},
                                                {"previous", "Monaco 13"},
                                                {"wrote", "SymbolsNFM 13"}}}}}},
                                           {"font", "Hack Nerd Font Mono"}}
                                .dump());
    // Gives the status something to list, so that the checks for missing names are not made
    // against an empty list of terminals.
    qtest::writeFile(home.config() / "kitty/kitty.conf", "font_size 11\n");

    auto status = icons({});
    ASSERT_EQ(status.exitCode, 0) << status.stderrData;
    EXPECT_EQ(status.stderrData, "");
    // The last entry has a space before it and a bracket after it to match the id at the end of a
    // hint in brackets. The bare word would also hit ordinary wording such as "its terminal font".
    for (const char* name : {"iTerm2", "Kaku", "cmux", " terminal)"}) {
        EXPECT_THAT(status.stdoutData, Not(HasSubstr(name))) << status.stdoutData;
    }
    EXPECT_THAT(status.stdoutData, HasSubstr("✓ kitty"));
    EXPECT_THAT(status.stdoutData, HasSubstr("Terminal font: Hack Nerd Font Mono"));

    for (const char* gone : {"terminal", "iterm2", "kaku", "cmux"}) {
        // The first list spells out its type so that the braces of the other two can convert to
        // it. `off` is refused as well, even for iterm2, which has a change record, and for
        // terminal, which is listed under "off".
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"on", gone}, {"off", gone}, {"font", "off", gone}}) {
            auto refused = icons(words);
            EXPECT_EQ(refused.exitCode, 1) << gone;
            // The message spells out every accepted id in the tool's order, so adding or moving a
            // terminal means changing this text.
            EXPECT_EQ(refused.stderrData, std::string("quillfen: not a terminal Quillfen knows: ") + gone +
                                              " (ghostty, kitty, wezterm, rio, cursor, vscode, vscode-insiders, "
                                              "vscodium, windsurf, kiro, trae, positron, alacritty, hyper, tabby)\n")
                << gone;
        }
    }
    EXPECT_EQ(qtest::readFile(prefs), prefsText);
    // The state file is parsed and only its font compared, so the tool may write the file anew.
    // The old preference file above has to keep its exact bytes.
    const auto kept = nlohmann::json::parse(qtest::readFile(state));
    EXPECT_EQ(kept["font"], "Hack Nerd Font Mono");
}

// The four files differ in syntax: kitty's own format, Lua, YAML and JSON. Each gets the font by
// its own command, and a single command later has to take it out of all of them.
TEST_F(IconsCommandTest, ChosenFontGoesIntoEachConfigurationAndComesBackOut) {
    const fs::path kitty = home.config() / "kitty/kitty.conf";
    const fs::path wezterm = home.config() / "wezterm/wezterm.lua";
    const fs::path tabby = home.config() / "tabby/config.yaml";
    const std::string kittyText = "font_size 11\n";
    const std::string weztermText = "local wezterm = require 'wezterm'\nlocal c = {}\nc.font_size = 12\nreturn c\n";
    const std::string tabbyText = "hotkeys: {}\nterminal:\n  fontSize: 14\n  font: \"Menlo\"\n";
    qtest::writeFile(kitty, kittyText);
    qtest::writeFile(wezterm, weztermText);
    qtest::writeFile(tabby, tabbyText);
    qtest::writeFile(vscodeSettings(), "{}\n");

    // The name arrives as separate words and is matched as one. "Hack Nerd Font" is not the
    // fixture's full family name, yet it resolves to Hack Nerd Font Mono.
    auto chosen = icons({"font", "Hack", "Nerd", "Font"});
    ASSERT_EQ(chosen.exitCode, 0) << chosen.stderrData;
    EXPECT_EQ(chosen.stdoutData, "terminal font: Hack Nerd Font Mono\n");
    for (const std::string id : {"kitty", "wezterm", "tabby", "vscode"}) {
        auto on = icons({"font", "on", id});
        ASSERT_EQ(on.exitCode, 0) << id << on.stderrData;
    }
    // Each program's own reader takes the result.
    const std::string probe = "import sys\nfrom kitty.config import load_config\nprint(load_config(sys.argv[-1]).font_family)\n";
    // +runpy executes the probe inside kitty's own Python, where its configuration parser can be
    // imported. The probe takes the path from the end of sys.argv, so whatever kitty puts in front
    // of it does no harm.
    auto kittyRead = check({"/usr/bin/kitty", "+runpy", probe, kitty.string()});
    ASSERT_TRUE(kittyRead.succeeded()) << kittyRead.stderrData;
    EXPECT_THAT(kittyRead.stdoutData, HasSubstr("Hack Nerd Font Mono"));
    // -p makes luac parse without writing any output, so this checks the syntax and runs nothing
    // of the file.
    auto lua = check({"/usr/bin/luac5.4", "-p", wezterm.string()});
    EXPECT_TRUE(lua.succeeded()) << lua.stderrData << qtest::readFile(wezterm);
    // The assignment goes to `c`, the variable this file returns. It calls require itself, so it
    // does not depend on what the file names its own wezterm local.
    EXPECT_THAT(qtest::readFile(wezterm), HasSubstr("c.font = require('wezterm').font('Hack Nerd Font Mono')\n"));
    auto yaml = check({"/usr/bin/python3", "-c",
                       "import sys, yaml\nprint(yaml.safe_load(open(sys.argv[1]))['terminal']['font'])", tabby.string()});
    EXPECT_EQ(yaml.stdoutData, "Hack Nerd Font Mono\n") << yaml.stderrData;

    // Also shows that the word is taken in capitals. The terminals are reported in the tool's
    // order, VS Code before Tabby, although the loop above switched Tabby first.
    auto none = icons({"font", "NONE"});
    ASSERT_EQ(none.exitCode, 0) << none.stderrData;
    EXPECT_EQ(none.stdoutData, "no terminal font\nkitty: its font as before\nWezTerm: its font as before\n"
                               "VS Code: its font as before\nTabby: its font as before\n");
    // Every file it changed is back as it was, byte for byte.
    EXPECT_EQ(qtest::readFile(kitty), kittyText);
    EXPECT_EQ(qtest::readFile(wezterm), weztermText);
    EXPECT_EQ(qtest::readFile(tabby), tabbyText);
    EXPECT_EQ(qtest::readFile(vscodeSettings()), "{}\n");

    // Symbols Nerd Font Mono is installed as well but is missing from the list in the message,
    // because a terminal font has to have letters.
    auto refused = icons({"font", "Nothing", "Here"});
    EXPECT_EQ(refused.stderrData,
              "quillfen: not an installed Nerd Font with letters: Nothing Here (installed: Hack Nerd Font Mono)\n");
}

// A Nerd Fonts release on the loopback server (Meslo with one face of each kind, made with
// fontTools), installed by the runtimes installer's test build into the home's fonts folder.
class IconsFontsTest : public IconsCommandTest {
protected:
    // Declared before `server`, which is built from it.
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    // The packed release in memory. It is what the server hands out, and its size is what the
    // listing must show.
    std::string archive;

    void SetUp() override {
        IconsCommandTest::SetUp();
        // A fatal failure in the base SetUp ends only that call. Without this check the steps
        // below would run on a home that is half prepared.
        ASSERT_FALSE(HasFatalFailure());
        // fonts.conf does not name this folder, so the Meslo faces stay unknown to the tool until
        // it has installed them.
        const fs::path stage = home.root() / "stage";
        const std::vector<uint32_t> symbols = {0xF054, 0xE0B0};
        nlohmann::json faces = nlohmann::json::array(
            {{{"file", (stage / "MesloLGMNerdFontMono-Regular.ttf").string()}, {"family", "MesloLGM Nerd Font Mono"},
              {"ps", "MesloLGMNerdFontMono-Regular"}, {"mono", true}, {"codepoints", symbols}},
             {{"file", (stage / "MesloLGMNerdFont-Regular.ttf").string()}, {"family", "MesloLGM Nerd Font"},
              {"ps", "MesloLGMNerdFont-Regular"}, {"mono", false}, {"codepoints", symbols}}});
        fs::create_directories(stage);
        ASSERT_TRUE(python(std::string(QUILLFEN_SOURCE_DIR) + "/QuillfenIcons/tests/fixtures/make_fonts.py", "",
                           faces.dump())
                        .succeeded());
        // The archive stores bare file names because of arcname, in sorted order, and the script
        // prints the SHA-256 of the finished file for the checksum list.
        const std::string pack = "import hashlib, os, sys, tarfile\n"
                                 "with tarfile.open(sys.argv[1], 'w:xz') as t:\n"
                                 "    for f in sorted(os.listdir(sys.argv[2])):\n"
                                 "        t.add(os.path.join(sys.argv[2], f), arcname=f)\n"
                                 "print(hashlib.sha256(open(sys.argv[1], 'rb').read()).hexdigest())\n";
        const fs::path file = home.root() / "Meslo.tar.xz";
        auto packed = check({"/usr/bin/python3", "-c", pack, file.string(), stage.string()});
        ASSERT_TRUE(packed.succeeded()) << packed.stderrData;
        archive = qtest::readFile(file);
        const std::string download = "/download/ryanoasis/nerd-fonts/releases/download/v3.4.0/";
        server.serve(download + "Meslo.tar.xz", qtest::Reply::ok(archive));
        // A SHA-256 in hexadecimal has 64 digits, so substr drops the newline that print added.
        // Two spaces and the file name follow, as in the lines sha256sum writes.
        server.serve(download + "SHA-256.txt", qtest::Reply::ok(packed.stdoutData.substr(0, 64) + "  Meslo.tar.xz\n"));
        // The download addresses lead back to the loopback server. The archive's size is its real
        // one, since `icons fonts` is expected to print it in MiB.
        const nlohmann::json assets = nlohmann::json::array(
            {{{"name", "Meslo.tar.xz"}, {"browser_download_url", server.base() + download + "Meslo.tar.xz"},
              {"size", archive.size()}},
             {{"name", "SHA-256.txt"}, {"browser_download_url", server.base() + download + "SHA-256.txt"},
              {"size", 1}}});
        server.serve("/repos/ryanoasis/nerd-fonts/releases/latest",
                     qtest::Reply::ok(nlohmann::json{{"tag_name", "v3.4.0"}, {"assets", assets}}.dump()));
        const fs::path config = home.root() / "testbed.json";
        // Points the installer's test build at the loopback server and gives it the test
        // authority's certificate, without which the server's own certificate would not verify.
        qtest::writeFile(config, nlohmann::json{{"base", server.base()}, {"ca_file", ca.caFile().string()},
                                                {"pause_ms", 1}}
                                     .dump());
        extraVariables = {{"QUILLFEN_TESTBED_CONFIG", config.string()}};
        // A bundle whose installer is the test build, beside the tool and its resources.
        const fs::path bin(QUILLFEN_BIN_DIR);
        const fs::path bundle = home.root() / "Quillfen.app/Contents";
        fs::create_directories(bundle / "MacOS");
        // A hard link can't cross file systems, and the temporary home may lie on another one than
        // the build. The error_code overload reports that instead of throwing, and a copy is made.
        std::error_code linked;
        fs::create_hard_link(toolPath(), bundle / "MacOS/quillfen", linked);
        if (linked) {
            fs::copy_file(toolPath(), bundle / "MacOS/quillfen");
        }
        fs::create_symlink(bin / "quillfen-runtimes-testbed", bundle / "MacOS/quillfen-runtimes");
        fs::create_directory_symlink(bin.parent_path() / "Resources", bundle / "Resources");
        fs::create_symlink(bin.parent_path() / "Info.plist", bundle / "Info.plist");
        // From here on icons() runs the bundle's tool. A runTool call that is not given this path
        // is unaffected.
        tool = (bundle / "MacOS/quillfen").string();
    }

    // Unlike check(), this sets no environment and passes `input` to the script, which is how the
    // font maker gets its list.
    quillfen::platform::SubprocessResult python(const std::string& script, const std::string& argument,
                                                const std::string& input) const {
        quillfen::platform::SubprocessOptions options;
        options.argv = {"/usr/bin/python3", script};
        // An empty argument is left out, so the script doesn't see an extra empty word.
        if (!argument.empty()) {
            options.argv.push_back(argument);
        }
        options.input = input;
        return quillfen::platform::Subprocess::run(options);
    }

    // Must round as the tool does, to one decimal with 1048576 bytes to the MiB: 20000 bytes give
    // 0.019 and print as 0.0.
    std::string mebibytes() const { return fmt::format("{:.1f}", double(archive.size()) / 1048576.0); }
};

// Follows one font from the listing through install and removal. The listing, the fonts folder and
// the prompt setting are looked at in between, so each step depends on the one before.
TEST_F(IconsFontsTest, FontsInstallAndRemoveGoThroughTheInstaller) {
    auto fonts = icons({"fonts"});
    ASSERT_EQ(fonts.exitCode, 0) << fonts.stderrData;
    EXPECT_EQ(fonts.stdoutData, "Nerd Fonts v3.4.0:\n  Meslo  " + mebibytes() + " MiB\n");

    // The prompt's glyphs go from unicode to auto once a Nerd Font comes in.
    ASSERT_EQ(runTool({"theme", "set", "pure", "--glyphs", "unicode"}, environment()).exitCode, 0);
    auto installed = icons({"install", "Meslo"});
    ASSERT_EQ(installed.exitCode, 0) << installed.stderrData;
    // The archive holds two faces but one file is counted: the monospaced one is taken and the
    // proportional one left out, as the two file checks below confirm.
    EXPECT_EQ(installed.stdoutData, "installed MesloLGM Nerd Font Mono: 1 files\n"
                                    "prompt.glyphs: auto (icons in the terminals that show them)\n"
                                    "open shells asked to switch: 0\n");
    // No terminal on standard error: no progress line.
    EXPECT_THAT(installed.stderrData, ::testing::Not(HasSubstr("MiB")));
    EXPECT_TRUE(fs::exists(home.data() / "fonts/MesloLGMNerdFontMono-Regular.ttf"));
    EXPECT_FALSE(fs::exists(home.data() / "fonts/MesloLGMNerdFont-Regular.ttf"));
    EXPECT_EQ(icons({"fonts"}).stdoutData, "Nerd Fonts v3.4.0:\n  Meslo  " + mebibytes() + " MiB  (installed)\n");
    // Shows that the font can be chosen at once: it was found through the home's fonts folder
    // listed in fonts.conf.
    EXPECT_THAT(icons({"font"}).stdoutData, HasSubstr("MesloLGM Nerd Font Mono"));

    auto removed = icons({"remove", "Meslo"});
    ASSERT_EQ(removed.exitCode, 0) << removed.stderrData;
    EXPECT_EQ(removed.stdoutData, "removed Meslo: 1 files\n");
    EXPECT_FALSE(fs::exists(home.data() / "fonts/MesloLGMNerdFontMono-Regular.ttf"));
    // The first removal also dropped the tool's own record of the font, so a repeat is an error
    // and not a silent success.
    auto again = icons({"remove", "Meslo"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.stderrData, "quillfen: Meslo is not a font Quillfen installed\n");
}

// Here a single family is named, not a list to extend, so `on` replaces Menlo with the patched
// Meslo and installs that first if it is missing.
TEST_F(IconsFontsTest, AlacrittyGetsTheMesloBuildOfMenlo) {
    const fs::path config = home.config() / "alacritty/alacritty.toml";
    const std::string mine = "[font]\nsize = 13 # mine\n\n[font.normal]\nfamily = \"Menlo\"\n";
    qtest::writeFile(config, mine);
    auto on = icons({"on", "alacritty"});
    ASSERT_EQ(on.exitCode, 0) << on.stderrData;
    EXPECT_EQ(on.stdoutData, "installed Meslo Nerd Font\nAlacritty: draws with MesloLGM Nerd Font Mono now\n"
                             "open shells asked to switch: 0\n");
    // Only the value of `family` differs; the size, its comment and the blank line are untouched,
    // which is what lets `off` restore the exact text.
    EXPECT_EQ(qtest::readFile(config), "[font]\nsize = 13 # mine\n\n[font.normal]\nfamily = \"MesloLGM Nerd Font Mono\"\n");
    auto off = icons({"off", "alacritty"});
    ASSERT_EQ(off.exitCode, 0) << off.stderrData;
    EXPECT_THAT(off.stdoutData, HasSubstr("Alacritty: its icons as before\n"));
    EXPECT_EQ(qtest::readFile(config), mine);
}

// Without a family in its config Alacritty draws with monospace, not Menlo: the icons come
// from the font that resolves to, and Meslo is neither installed nor put in its config.
TEST_F(IconsFontsTest, AlacrittyWithoutAFamilyIsNotMovedToMeslo) {
    const fs::path config = home.config() / "alacritty/alacritty.toml";
    qtest::writeFile(config, "[font]\nsize = 13 # mine\n");
    auto on = icons({"on", "alacritty"});
    // Both streams are joined and the exit code is left open: whatever monospace resolves to on
    // this machine, the name Meslo must not appear.
    EXPECT_THAT(on.stdoutData + on.stderrData, ::testing::Not(HasSubstr("Meslo")));
    EXPECT_THAT(qtest::readFile(config), ::testing::Not(HasSubstr("Meslo")));
    EXPECT_FALSE(fs::exists(home.data() / "fonts/MesloLGMNerdFontMono-Regular.ttf"));
}

// With standard error on a terminal the download shows its progress on one line, ended
// before the result is printed.
TEST_F(IconsFontsTest, InstallShowsItsProgressOnATerminal) {
    TmuxServer tmux;
    // -i clears whatever the pane's shell would pass on, so the tool sees the same variables as in
    // the other tests. Each entry is quoted because values may hold characters the shell would act
    // on.
    std::string command = "env -i";
    for (const auto& entry : environment()) {
        command += " " + shellQuoted(entry);
    }
    command += " " + shellQuoted(tool) + " icons install Meslo";
    const std::string screen = tmux.runInPane(100, 10, command);
    // The archive is below 0.05 MiB, so both the amount and the total print as 0.0. The newline
    // after MiB is the proof that the progress line was closed before the result.
    EXPECT_THAT(screen, HasSubstr("  0.0 / 0.0 MiB\ninstalled MesloLGM Nerd Font Mono: 1 files\n")) << screen;
}

} // namespace

namespace {

// Every backup Quillfen made beside a file.
std::vector<fs::path> backupsOf(const fs::path& file) {
    // The order is whatever the directory gives, so callers should ask only whether there are any.
    // A missing parent folder makes the iterator throw.
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        // rfind with position 0 can match only at the start, so this is a test for a prefix: for
        // .zshrc it accepts names that begin with ".zshrc.quillfen-backup-".
        if (entry.path().filename().string().rfind(file.filename().string() + ".quillfen-backup-", 0) == 0) {
            out.push_back(entry.path());
        }
    }
    return out;
}

} // namespace

// Switches on a shell block, an editor font and terminal colours, then undoes them with one
// command. A second run must find nothing, and a third shows what happens when one step can't
// finish.
TEST_F(IconsCommandTest, UninstallAllTakesEveryChangeOutOnceThenHasNothingToDo) {
    const std::string vscode = "{\n  \"editor.fontSize\": 13\n}\n";
    const std::string zshrc = "PS1='> '\n";
    const std::string ghostty = "font-size = 14\n";
    qtest::writeFile(vscodeSettings(), vscode);
    qtest::writeFile(home.home() / ".zshrc", zshrc);
    qtest::writeFile(home.config() / "ghostty/config", ghostty);
    const fs::path usage = home.data() / "quillfen/usage.json";
    // Gives the learned ranking step a file to delete.
    qtest::writeFile(usage, "{}");
    for (const auto& words : std::vector<std::vector<std::string>>{{"install"},
                                                                    {"icons", "on", "vscode"},
                                                                    {"settings", "set", "colors.scheme", "nord"},
                                                                    {"settings", "set", "colors.native.ghostty", "on"}}) {
        auto r = runTool(words, environment());
        ASSERT_EQ(r.exitCode, 0) << words[0] << ": " << r.stderrData;
    }
    // If these files had not changed, the later comparison with the originals would pass without
    // proving anything.
    ASSERT_NE(qtest::readFile(home.config() / "ghostty/config"), ghostty);
    ASSERT_NE(qtest::readFile(vscodeSettings()), vscode) << runTool({"icons", "status"}, environment()).stdoutData;
    std::vector<std::string> links;
    // The names have to be collected now, because the uninstall removes the links and its report
    // is checked against them.
    for (const auto& entry : fs::directory_iterator(home.config() / "quillfen/shell/bin")) {
        links.push_back(entry.path().filename().string());
    }
    std::sort(links.begin(), links.end());
    ASSERT_FALSE(links.empty());

    auto r = runTool({"uninstall", "--all"}, environment());
    EXPECT_EQ(r.exitCode, 0) << r.stderrData;
    const auto lines = [&] {
        std::vector<std::string> out;
        std::istringstream in(r.stdoutData);
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }();
    // Fatal, because the checks below read up to lines[9]. The positions are fixed: each step
    // reports on one line and always in the same order.
    ASSERT_GE(lines.size(), 10u) << r.stdoutData;
    EXPECT_EQ(lines[0], "terminal colors: taken out of the config of ghostty (backed up first)");
    EXPECT_THAT(lines[1], ::testing::StartsWith("terminal icons and fonts: VS Code: "));
    EXPECT_EQ(lines[2], "zsh: block taken out of ~/.zshrc (backed up first), script removed");
    EXPECT_EQ(lines[3], "bash: nothing to do");
    EXPECT_THAT(lines[4], ::testing::EndsWith(" removed from ~/.config/quillfen/shell/bin"));
    // Looks for each name by itself, so the order in which the line lists them is left open.
    for (const auto& link : links) {
        EXPECT_THAT(lines[4], HasSubstr(link));
    }
    EXPECT_EQ(lines[5], "terminals.integration: off, so Quillfen.app does not add the zsh block back");
    EXPECT_EQ(lines[6], "terminals.zed-input: nothing to do");
    EXPECT_EQ(lines[7], "learned ranking: deleted ~/.local/share/quillfen/usage.json");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "These stay (remove them by hand if you want them gone):");

    // Every file as it was, each backup still there.
    EXPECT_EQ(qtest::readFile(vscodeSettings()), vscode);
    EXPECT_EQ(qtest::readFile(home.home() / ".zshrc"), zshrc);
    EXPECT_EQ(qtest::readFile(home.config() / "ghostty/config"), ghostty);
    EXPECT_FALSE(backupsOf(home.home() / ".zshrc").empty());
    EXPECT_FALSE(backupsOf(home.config() / "ghostty/config").empty());
    EXPECT_FALSE(fs::exists(usage));
    EXPECT_FALSE(fs::exists(home.config() / "quillfen/shell/bin/quillfen"));

    // A repeat is no error: each step reports that it has nothing to do and the status stays 0.
    r = runTool({"uninstall", "--all"}, environment());
    EXPECT_EQ(r.exitCode, 0) << r.stderrData;
    for (const char* step : {"terminal colors", "terminal icons and fonts", "zsh", "bash", "PATH links",
                             "terminals.integration", "terminals.zed-input", "learned ranking"}) {
        EXPECT_THAT(r.stdoutData, HasSubstr(std::string(step) + ": nothing to do\n"));
    }

    // A step that fails is named, the others still run, and the status is 1.
    fs::create_directories(usage / "busy");
    // usage.json is now a folder with another folder inside, so deleting it like a file fails
    // while the other steps are not affected. The newlines in the patterns below tie each match to
    // the start of a line.
    r = runTool({"uninstall", "--all"}, environment());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.stdoutData, HasSubstr("\nlearned ranking: failed: "));
    EXPECT_THAT(r.stdoutData, HasSubstr("\nzsh: nothing to do\n"));
}

namespace {

// Blank lines are kept and a final newline adds no empty entry, so indexes match the printed
// lines: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

} // namespace

// Each step line says what happened, never a block or a backup that was not there.
TEST_F(IconsCommandTest, UninstallAllNamesOnlyWhatChanged) {
    // Setting a theme leaves files in the shell folder without adding a block to a start-up file,
    // which is the state this first half needs.
    ASSERT_EQ(runTool({"theme", "set", "pure"}, environment(), tool).exitCode, 0);
    auto r = runTool({"uninstall", "--all"}, environment(), tool);
    EXPECT_EQ(r.exitCode, 0) << r.stderrData;
    const auto lines = linesOf(r.stdoutData);
    ASSERT_GE(lines.size(), 4u) << r.stdoutData;
    EXPECT_EQ(lines[2], "zsh: the files left in ~/.config/quillfen/shell removed") << r.stdoutData;
    // Both wordings are accepted, as the test does not fix whether any of the files are left for
    // bash by the time its step runs.
    EXPECT_THAT(lines[3], AnyOf("bash: nothing to do", "bash: the files left in ~/.config/quillfen/shell removed"))
        << r.stdoutData;
    EXPECT_THAT(r.stdoutData, Not(HasSubstr("backed up first"))) << r.stdoutData;
    EXPECT_FALSE(fs::exists(home.home() / ".zshrc"));

    // A folder where a start-up file would be holds no block.
    qtest::writeFile(home.home() / ".bashrc", "PS1='> '\n");
    ASSERT_EQ(runTool({"install", "bash"}, environment(), tool).exitCode, 0);
    // Clears whatever the install left under this name, if anything, so that a folder can take its
    // place.
    fs::remove_all(home.home() / ".bash_profile");
    fs::create_directories(home.home() / ".bash_profile");
    auto again = runTool({"uninstall", "--all"}, environment(), tool);
    const auto after = linesOf(again.stdoutData);
    ASSERT_GE(after.size(), 4u) << again.stdoutData;
    EXPECT_THAT(after[3], StartsWith("bash: ")) << again.stdoutData;
    EXPECT_THAT(after[3], HasSubstr("block taken out of ~/.bashrc (backed up first)")) << again.stdoutData;
    // Counting the folder as a start-up file would make the line name both paths, though only
    // .bashrc held a block.
    EXPECT_THAT(after[3], Not(HasSubstr("taken out of ~/.bashrc and ~/.bash_profile"))) << again.stdoutData;
    EXPECT_EQ(qtest::readFile(home.home() / ".bashrc"), "PS1='> '\n");
}

// A kitty.conf that is not UTF-8 keeps its colours block, so the file it includes stays.
TEST_F(IconsCommandTest, ColoursStayInAKittyConfThatIsNotUtf8AndSaySo) {
    const fs::path conf = home.config() / "kitty/kitty.conf";
    const fs::path colors = home.config() / "kitty/quillfen-colors.conf";
    qtest::writeFile(conf, "font_size 13\n");
    ASSERT_EQ(runTool({"colors", "set", "nord"}, environment(), tool).exitCode, 0);
    ASSERT_EQ(runTool({"colors", "native", "kitty"}, environment(), tool).exitCode, 0);
    ASSERT_TRUE(fs::exists(colors));
    // In UTF-8 the byte E9 opens a sequence of three bytes, and a newline can't continue it, so
    // the text is invalid from there. The block the tool wrote stays in front of it.
    const std::string written = qtest::readFile(conf) + "# caf\xe9\n";
    qtest::writeFile(conf, written);
    const std::string message = conf.string() + " is not readable as UTF-8 text";
    auto off = runTool({"colors", "native", "off", "kitty"}, environment(), tool);
    EXPECT_EQ(off.exitCode, 1);
    EXPECT_THAT(off.stderrData, HasSubstr(message));
    // The full uninstall meets the same obstacle and must report it with the same message as the
    // single command, as its first step and with status 1.
    auto all = runTool({"uninstall", "--all"}, environment(), tool);
    EXPECT_EQ(all.exitCode, 1);
    const auto lines = linesOf(all.stdoutData);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "terminal colors: failed: " + message) << all.stdoutData;
    EXPECT_EQ(qtest::readFile(conf), written);
    EXPECT_TRUE(fs::exists(colors));
}

// Plain colours never touch a terminal whose native colours are off, whatever its file holds.
TEST_F(IconsCommandTest, AStrayColoursMarkerInKittyConfLeavesPlainColoursAlone) {
    const fs::path conf = home.config() / "kitty/kitty.conf";
    // An opening marker with no closing one, in a home where native colours were never turned on.
    // Reading it as the start of a block could take the user's font_size line along.
    const std::string text = "# >>> quillfen colors >>>\nfont_size 13\n";
    qtest::writeFile(conf, text);
    auto set = runTool({"colors", "set", "nord"}, environment(), tool);
    EXPECT_EQ(set.exitCode, 0) << set.stderrData;
    EXPECT_EQ(qtest::readFile(conf), text);
}
