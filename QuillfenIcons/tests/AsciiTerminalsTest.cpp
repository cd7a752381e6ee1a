/*
 * Tests the steps that decide whether an xterm can show a prompt's symbols. X resources become a
 * face or a list of core fonts, and that choice is asked whether it has given code points. The
 * code points are gathered from the plain prompt files, and a process tree laid out like /proc
 * tells whether the terminal is a listed one. The drawing test answers from small in-memory font
 * tables, and the file tests work in a temporary home.
 */
#include <gtest/gtest.h>

#include "QuillfenIcons/AsciiTerminals.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "testing/TempHome.hpp"

#include <map>

using namespace quillfen::icons;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

namespace {

// The lines of xterm's own application defaults that choose its fonts.
const std::string appDefaults = "*VT100.font2:\t5x7\n"
                                "*VT100.utf8Fonts.font:\t-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1\n"
                                "*VT100.utf8Fonts.font2:\t-misc-fixed-medium-r-normal--8-80-75-75-c-50-iso10646-1\n";
// Must equal the utf8Fonts.font value above character for character, without the tab, since the
// cases compare whole font names.
const std::string utf8Font = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1";

// Core fonts are expected in the order they are tried: the UTF-8 font when the flag is set, the
// font resource, then fixed. The defaults plus XTerm.vt100.font: 7x13 with UTF-8 on give utf8Font,
// 7x13, fixed. A face takes the place of the core fonts unless it is empty or renderFont is false.
TEST(XTermFont, ResourcesChooseAFaceOrTheCoreFontsInXTermsOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> databases;
        bool utf8;
        XTermFont expected;
    } cases[] = {
        {"no resources", {}, false, {.coreFonts = {"fixed"}}},
        {"defaults, UTF-8", {appDefaults}, true, {.coreFonts = {utf8Font, "fixed"}}},
        {"defaults, another locale", {appDefaults}, false, {.coreFonts = {"fixed"}}},
        {"utf8Fonts off", {appDefaults, "XTerm*utf8Fonts: false\n"}, true, {.coreFonts = {"fixed"}}},
        {"the user's font", {appDefaults, "xterm*font: 9x15\n"}, false, {.coreFonts = {"9x15", "fixed"}}},
        {"the user's font beside the UTF-8 one", {appDefaults, "XTerm.vt100.font: 7x13\n"}, true,
         {.coreFonts = {utf8Font, "7x13", "fixed"}}},
        {"a later database wins", {"*VT100.font: A\n", "*VT100.font: B\n"}, false, {.coreFonts = {"B", "fixed"}}},
        {"a face", {appDefaults, "XTerm*faceName: DejaVu Sans Mono:size=11\n"}, true,
         {.face = "DejaVu Sans Mono:size=11"}},
        {"a face for another program", {"URxvt*faceName: Mono\n"}, false, {.coreFonts = {"fixed"}}},
        {"a face with rendering off", {"*faceName: Mono\n*renderFont: false\n*font: 10x20\n"}, false,
         {.coreFonts = {"10x20", "fixed"}}},
        {"an empty face", {"XTerm*faceName:\n"}, false, {.coreFonts = {"fixed"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XTermFont::fromResources(c.databases, c.utf8), c.expected) << c.name;
    }
}

TEST(XTermFont, DrawsWhatTheFirstCoreFontThatOpensHasOrAnyFontForAFace) {
    // A server with a Latin-1 "fixed" and a Unicode font without U+276F.
    const std::map<std::string, std::set<char32_t>> server = {
        {"fixed", {U'A', U'\u00B7'}},
        {"unicode", {U'A', U'\u00B7', U'\u2191'}},
    };
    // There are two kinds of no: nullopt means the font doesn't open and the next name is tried,
    // while a false in the vector means the font opened but lacks that code point, which settles
    // the answer.
    const CoreFontGlyphs core = [&](const std::string& name,
                                    const std::vector<char32_t>& codePoints) -> std::optional<std::vector<bool>> {
        auto font = server.find(name);
        if (font == server.end()) {
            return std::nullopt;
        }
        std::vector<bool> has;
        for (char32_t c : codePoints) {
            has.push_back(font->second.contains(c));
        }
        return has;
    };
    // Counts only when a face is set: a glyph may then come from any installed font, so U+2717
    // alone fails here.
    const auto installed = [](char32_t c) { return c != U'\u2717'; };
    struct Case {
        XTermFont font;
        std::vector<char32_t> symbols;
        bool draws;
    } cases[] = {
        {{.coreFonts = {"fixed"}}, {U'\u00B7'}, true},
        {{.coreFonts = {"fixed"}}, {U'\u00B7', U'\u276F'}, false},
        {{.coreFonts = {"unicode", "fixed"}}, {U'\u2191'}, true},
        // The first that opens is the font: no fallback to the next.
        {{.coreFonts = {"fixed", "unicode"}}, {U'\u2191'}, false},
        {{.coreFonts = {"missing", "unicode"}}, {U'\u2191'}, true},
        {{.coreFonts = {"missing"}}, {U'\u00B7'}, false},
        {{.face = "Mono"}, {U'\u276F', U'\u2191'}, true},
        {{.face = "Mono"}, {U'\u276F', U'\u2717'}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AsciiTerminals::xtermDraws(c.font, c.symbols, core, installed), c.draws)
            << (c.font.face ? *c.font.face : c.font.coreFonts.front()) << " " << c.symbols.size();
    }
}

// The accented letter in the zsh comment and U+2603 in the bash one stand on first lines and must
// not be reported, nor U+F054, which is only in the ordinary prompt file. U+276F occurs twice in
// the zsh file but comes out once. The order is that of first appearance, zsh before bash.
TEST(AsciiTerminalsFile, SymbolsAreThoseOfThePlainPromptsBeyondTheirFirstLine) {
    qtest::TempHome home;
    EXPECT_TRUE(AsciiTerminals::promptSymbols(home.paths()).empty());
    const auto zsh = quillfen::shell::ShellInstaller::zsh(home.paths());
    const auto bash = quillfen::shell::ShellInstaller::bash(home.paths());
    qtest::writeFile(zsh.plainPromptFile(), "# Compiled from the theme \"Caf\u00E9\"\np+='\u276F '\nc+='\u00B7 \u276F'\n");
    qtest::writeFile(bash.plainPromptFile(), "# \u2603\np+='\u2191'\n");
    qtest::writeFile(zsh.promptFile(), "# x\np+='\uF054'\n");
    EXPECT_EQ(AsciiTerminals::promptSymbols(home.paths()), (std::vector<char32_t>{U'\u276F', U'\u00B7', U'\u2191'}));

    // Lean's plain twin, as the theme store writes it, shows its prompt sign.
    const quillfen::prompt::ThemeStore themes(home.paths());
    themes.set("lean", quillfen::prompt::GlyphChoice::automatic);
    const auto lean = AsciiTerminals::promptSymbols(home.paths());
    EXPECT_NE(std::find(lean.begin(), lean.end(), U'\u276F'), lean.end());
    for (char32_t c : lean) {
        EXPECT_LT(c, 0xE000u) << "no icon of the Nerd Fonts in the plain twin";
    }
}

// Process trees written as /proc would show them: "pid (name) state parent group session".
TEST(AsciiTerminalsFile, TheTerminalIsTheNearestListedAncestorUpToTheSessionLeadersParent) {
    qtest::TempHome home;
    struct Process {
        int pid;
        std::string name;
        int parent;
        int session;
    };
    const std::set<std::string> lines = {"process:xterm"};
    struct Case {
        // In the tmux tree the session leader 100 has the tmux server 50 as parent, so the search
        // ends there and the xterm at 40 doesn't count. In the last tree parent 100 has no stat
        // file, which gives false and not an error.
        std::vector<Process> tree;
        bool listed;
    } cases[] = {
        {{{200, "quillfen", 100, 100}, {100, "zsh", 50, 100}, {50, "xterm", 1, 1}}, true},
        {{{200, "quillfen", 120, 100}, {120, "bash", 100, 100}, {100, "zsh", 50, 100}, {50, "xterm", 1, 1}}, true},
        {{{200, "quillfen", 100, 100}, {100, "zsh", 50, 100}, {50, "kitty", 1, 1}}, false},
        {{{200, "quillfen", 100, 100}, {100, "zsh", 50, 100}, {50, "tmux: server", 40, 50}, {40, "xterm", 1, 1}},
         false},
        {{{200, "quillfen", 100, 100}}, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each tree gets its own folder, so that a pid left by an earlier case can't supply a
        // missing ancestor.
        const fs::path proc = home.root() / ("proc" + std::to_string(index++));
        for (const auto& p : c.tree) {
            // A name may hold a space, as "tmux: server" does, so the parent has to be found after
            // the closing parenthesis, not by counting words from the start.
            qtest::writeFile(proc / std::to_string(p.pid) / "stat",
                             std::to_string(p.pid) + " (" + p.name + ") S " + std::to_string(p.parent) + " " +
                                 std::to_string(p.pid) + " " + std::to_string(p.session) + " 34816 0 0\n");
        }
        EXPECT_EQ(AsciiTerminals::listsTerminalOf(lines, 200, proc.string()), c.listed) << proc;
    }
    EXPECT_EQ(AsciiTerminals::xtermLines(), std::vector<std::string>{"process:xterm"});
}

TEST(AsciiTerminalsFile, WithoutADisplayTheFileStaysAsItWas) {
    qtest::TempHome home;
    home.setEnv("DISPLAY", "");
    const auto file = quillfen::shell::ShellInstaller::zsh(home.paths()).asciiTerminalsFile();
    // Written beforehand so that a refresh that emptied or removed the list would show.
    qtest::writeFile(file, "process:xterm\n");
    EXPECT_FALSE(AsciiTerminals::refresh(home.paths()));
    EXPECT_EQ(qtest::readFile(file), "process:xterm\n");
}

} // namespace
