#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <sstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ToolHarness.hpp"
#include "platform/Subprocess.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::tool::test;
namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

// fontconfig keeps the fonts it loaded in structures it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// A home with fixture fonts of its own (made with fontTools, found through a private
// FONTCONFIG_FILE) and a PATH that names no terminal program.
class IconsCommandTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    fs::path fonts = home.root() / "fonts";

    void SetUp() override {
        fs::create_directories(fonts / "installed");
        fs::create_directories(home.root() / "bin");
        const std::vector<uint32_t> symbols = {0xF054, 0xE0B0};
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
        qtest::writeFile(fonts / "fonts.conf",
                         "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>" +
                             (fonts / "installed").string() + "</dir>\n  <cachedir>" + (fonts / "cache").string() +
                             "</cachedir>\n</fontconfig>\n");
    }

    std::vector<std::string> environment() const {
        auto env = home.environment();
        env["FONTCONFIG_FILE"] = (fonts / "fonts.conf").string();
        env["PATH"] = (home.root() / "bin").string();
        env.erase("__CFBundleIdentifier");
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home.root() / "no-bus").string();
        return quillfen::platform::environmentEntries(env);
    }

    quillfen::platform::SubprocessResult icons(std::vector<std::string> words) const {
        words.insert(words.begin(), "icons");
        return runTool(words, environment());
    }

    quillfen::platform::SubprocessResult check(std::vector<std::string> argv) const {
        quillfen::platform::SubprocessOptions options;
        options.argv = std::move(argv);
        options.environment = environment();
        options.deadline = std::chrono::seconds(120);
        return quillfen::platform::Subprocess::run(options);
    }

    fs::path vscodeSettings() const { return home.config() / "Code/User/settings.json"; }
};

TEST_F(IconsCommandTest, EditorOnAndOffRestoresItsSettingsByteForByte) {
    const std::string original = "// mine\n{\n  /* size */ \"editor.fontSize\": 13,\n  \"x\": [1, 2] // end\n}\n";
    qtest::writeFile(vscodeSettings(), original);
    auto on = icons({"on", "vscode"});
    ASSERT_EQ(on.exitCode, 0) << on.stderrData;
    EXPECT_THAT(on.stdoutData, HasSubstr("VS Code: icons from Symbols Nerd Font Mono now\n"));
    EXPECT_THAT(qtest::readFile(vscodeSettings()),
                HasSubstr("\"terminal.integrated.fontFamily\": \"Menlo, Monaco, 'Courier New', 'Symbols Nerd Font "
                          "Mono', monospace\""));
    EXPECT_THAT(qtest::readFile(home.config() / "quillfen/shell/icon-terminals"), HasSubstr("com.microsoft.VSCode\n"));
    auto off = icons({"off", "vscode"});
    ASSERT_EQ(off.exitCode, 0) << off.stderrData;
    EXPECT_THAT(off.stdoutData, HasSubstr("VS Code: its icons as before\n"));
    EXPECT_EQ(qtest::readFile(vscodeSettings()), original);

    // A value the user wrote in between stays.
    ASSERT_EQ(icons({"on", "vscode"}).exitCode, 0);
    std::string edited = qtest::readFile(vscodeSettings());
    const std::string mark = "'Symbols Nerd Font Mono', monospace";
    edited.replace(edited.find(mark), mark.size(), "Fira");
    qtest::writeFile(vscodeSettings(), edited);
    off = icons({"off", "vscode"});
    EXPECT_THAT(off.stdoutData, HasSubstr("VS Code: Symbols Nerd Font Mono taken out\n"));
    EXPECT_EQ(qtest::readFile(vscodeSettings()), edited);
}

TEST_F(IconsCommandTest, HyperGetsTheSymbolsFontInItsList) {
    const fs::path hyper = home.home() / ".hyper.js";
    qtest::writeFile(hyper, "module.exports = {\n  config: {\n    fontFamily: 'Menlo, monospace', // mine\n  },\n};\n");
    auto on = icons({"on", "hyper"});
    ASSERT_EQ(on.exitCode, 0) << on.stderrData;
    EXPECT_THAT(on.stdoutData, HasSubstr("Hyper: icons from Symbols Nerd Font Mono now\n"));
    EXPECT_THAT(qtest::readFile(hyper), HasSubstr("fontFamily: 'Menlo, \\'Symbols Nerd Font Mono\\', monospace', // mine\n"));
    if (fs::exists("/usr/bin/node")) {
        auto node = check({"/usr/bin/node", "--check", hyper.string()});
        EXPECT_TRUE(node.succeeded()) << node.stderrData;
    }
    auto off = icons({"off", "hyper"});
    EXPECT_THAT(off.stdoutData, HasSubstr("Hyper: its icons as before\n"));
    EXPECT_EQ(qtest::readFile(hyper),
              "module.exports = {\n  config: {\n    fontFamily: 'Menlo, monospace', // mine\n  },\n};\n");
}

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
    auto on = icons({"on", "tabby"});
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(on.exitCode, 1);
    EXPECT_EQ(on.stderrData, "quillfen: quit Tabby first: it writes its settings back when it quits\n");
    EXPECT_EQ(qtest::readFile(home.config() / "tabby/config.yaml"), "terminal:\n  font: Menlo\n");
}

TEST_F(IconsCommandTest, StatusSetupAndTest) {
    qtest::writeFile(vscodeSettings(), "{}\n");
    qtest::writeFile(home.config() / "kitty/kitty.conf", "font_size 11\n");
    auto status = icons({});
    ASSERT_EQ(status.exitCode, 0) << status.stderrData;
    EXPECT_EQ(status.stdoutData,
              "Nerd Fonts: Hack Nerd Font Mono, Symbols Nerd Font Mono\n"
              "  ✓ kitty    Icons: built into kitty (quillfen icons off kitty)\n"
              "             font: Uses its own font. Choose a font to use it here (quillfen icons font on kitty)\n"
              "  · VS Code  Standard symbols: its terminal font has no icons. Turning on adds Symbols Nerd Font Mono "
              "to it (quillfen icons on vscode)\n"
              "             font: Uses Menlo. Choose a font to use it here (quillfen icons font on vscode)\n"
              "Terminal font: none (quillfen icons font)\n");
    EXPECT_EQ(qtest::readFile(home.config() / "quillfen/shell/icon-terminals"), "net.kovidgoyal.kitty\n");

    qtest::writeFile(home.home() / ".hyper.js", "module.exports = { config: { fontFamily: 'Menlo' } };\n");
    qtest::writeFile(vscodeSettings(), "{\"terminal.integrated.fontFamily\": \"Menlo\"}\n");
    auto setup = icons({"setup"});
    ASSERT_EQ(setup.exitCode, 0) << setup.stderrData;
    EXPECT_EQ(setup.stdoutData, "VS Code: icons from Symbols Nerd Font Mono now\n"
                                "Hyper: icons from Symbols Nerd Font Mono now\n"
                                "open shells asked to switch: 0\n");

    auto test = icons({"test"});
    EXPECT_EQ(test.stdoutData,
              "  Material:   \U000F0142  \U000F062C  \U000F024B  \U000F0399   (chevron, branch, folder, Node)\n"
              "  All others: \uF054  \uE0A0  \uF07B  \uE718   (the same, from Font Awesome, Powerline, Devicons)\n"
              "Icons, not boxes, on a line: this terminal shows those. Material ones need any Nerd Font on this Mac; "
              "the\nothers a Nerd Font as the terminal's own font (or a terminal with the icons built in).\n"
              "Quillfen can't tell which terminal this is, so prompts here use standard symbols.\n");
    auto unknown = icons({"on", "nowhere"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_THAT(unknown.stderrData, HasSubstr("not a terminal Quillfen knows: nowhere (terminal, ghostty, kitty, "));
}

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

    auto chosen = icons({"font", "Hack", "Nerd", "Font"});
    ASSERT_EQ(chosen.exitCode, 0) << chosen.stderrData;
    EXPECT_EQ(chosen.stdoutData, "terminal font: Hack Nerd Font Mono\n");
    for (const std::string id : {"kitty", "wezterm", "tabby", "vscode"}) {
        auto on = icons({"font", "on", id});
        ASSERT_EQ(on.exitCode, 0) << id << on.stderrData;
    }
    // Each program's own reader takes the result.
    const std::string probe = "import sys\nfrom kitty.config import load_config\nprint(load_config(sys.argv[-1]).font_family)\n";
    auto kittyRead = check({"/bin/sh", "-c", "trap '' USR1; exec \"$0\" \"$@\"", "/usr/bin/kitty", "+runpy", probe,
                            kitty.string()});
    ASSERT_TRUE(kittyRead.succeeded()) << kittyRead.stderrData;
    EXPECT_THAT(kittyRead.stdoutData, HasSubstr("Hack Nerd Font Mono"));
    auto lua = check({"/usr/bin/luac5.4", "-p", wezterm.string()});
    EXPECT_TRUE(lua.succeeded()) << lua.stderrData << qtest::readFile(wezterm);
    EXPECT_THAT(qtest::readFile(wezterm), HasSubstr("c.font = require('wezterm').font('Hack Nerd Font Mono')\n"));
    auto yaml = check({"/usr/bin/python3", "-c",
                       "import sys, yaml\nprint(yaml.safe_load(open(sys.argv[1]))['terminal']['font'])", tabby.string()});
    EXPECT_EQ(yaml.stdoutData, "Hack Nerd Font Mono\n") << yaml.stderrData;

    auto none = icons({"font", "NONE"});
    ASSERT_EQ(none.exitCode, 0) << none.stderrData;
    EXPECT_EQ(none.stdoutData, "no terminal font\nkitty: its font as before\nWezTerm: its font as before\n"
                               "VS Code: its font as before\nTabby: its font as before\n");
    EXPECT_EQ(qtest::readFile(kitty), kittyText);
    EXPECT_EQ(qtest::readFile(wezterm), weztermText);
    // Values come back as values: Tabby's in the quoting its editor writes, and the
    // editor's key taken out again.
    yaml = check({"/usr/bin/python3", "-c",
                  "import sys, yaml\nprint(yaml.safe_load(open(sys.argv[1]))['terminal'])", tabby.string()});
    EXPECT_EQ(yaml.stdoutData, "{'fontSize': 14, 'font': 'Menlo'}\n") << yaml.stderrData;
    EXPECT_THAT(qtest::readFile(vscodeSettings()), ::testing::Not(HasSubstr("fontFamily")));

    auto refused = icons({"font", "Nothing", "Here"});
    EXPECT_EQ(refused.stderrData,
              "quillfen: not an installed Nerd Font with letters: Nothing Here (installed: Hack Nerd Font Mono)\n");
}

} // namespace

namespace {

// Every backup Quillfen made beside a file.
std::vector<fs::path> backupsOf(const fs::path& file) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().rfind(file.filename().string() + ".quillfen-backup-", 0) == 0) {
            out.push_back(entry.path());
        }
    }
    return out;
}

} // namespace

TEST_F(IconsCommandTest, UninstallAllTakesEveryChangeOutOnceThenHasNothingToDo) {
    const std::string vscode = "{\n  \"editor.fontSize\": 13\n}\n";
    const std::string zshrc = "PS1='> '\n";
    const std::string ghostty = "font-size = 14\n";
    qtest::writeFile(vscodeSettings(), vscode);
    qtest::writeFile(home.home() / ".zshrc", zshrc);
    qtest::writeFile(home.config() / "ghostty/config", ghostty);
    const fs::path usage = home.data() / "quillfen/usage.json";
    qtest::writeFile(usage, "{}");
    for (const auto& words : std::vector<std::vector<std::string>>{{"install"},
                                                                    {"icons", "on", "vscode"},
                                                                    {"settings", "set", "colors.scheme", "nord"},
                                                                    {"settings", "set", "colors.native.ghostty", "on"}}) {
        auto r = runTool(words, environment());
        ASSERT_EQ(r.exitCode, 0) << words[0] << ": " << r.stderrData;
    }
    ASSERT_NE(qtest::readFile(home.config() / "ghostty/config"), ghostty);
    ASSERT_NE(qtest::readFile(vscodeSettings()), vscode) << runTool({"icons", "status"}, environment()).stdoutData;
    std::vector<std::string> links;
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
    ASSERT_GE(lines.size(), 10u) << r.stdoutData;
    EXPECT_EQ(lines[0], "terminal colors: taken out of the config of ghostty (backed up first)");
    EXPECT_THAT(lines[1], ::testing::StartsWith("terminal icons and fonts: VS Code: "));
    EXPECT_EQ(lines[2], "zsh: block taken out of ~/.zshrc (backed up first), script removed");
    EXPECT_EQ(lines[3], "bash: nothing to do");
    EXPECT_THAT(lines[4], ::testing::EndsWith(" removed from ~/.config/quillfen/shell/bin"));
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

    r = runTool({"uninstall", "--all"}, environment());
    EXPECT_EQ(r.exitCode, 0) << r.stderrData;
    for (const char* step : {"terminal colors", "terminal icons and fonts", "zsh", "bash", "PATH links",
                             "terminals.integration", "terminals.zed-input", "learned ranking"}) {
        EXPECT_THAT(r.stdoutData, HasSubstr(std::string(step) + ": nothing to do\n"));
    }

    // A step that fails is named, the others still run, and the status is 1.
    fs::create_directories(usage / "busy");
    r = runTool({"uninstall", "--all"}, environment());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.stdoutData, HasSubstr("\nlearned ranking: failed: "));
    EXPECT_THAT(r.stdoutData, HasSubstr("\nzsh: nothing to do\n"));
}
