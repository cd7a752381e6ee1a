/*
 * Checks how a colour scheme gets into the configuration of Ghostty, kitty, WezTerm and Alacritty,
 * and out again. One group of tests compares the generated colour texts and the two searches for
 * an insertion point, in Lua and in TOML, without touching a configuration. The other works in a
 * temporary home: write puts the colours into files of their own and adds a marked block to the
 * terminal's configuration that refers to them, and remove undoes both. Throughout, the user's own
 * text must survive, and a configuration that can't be extended must be refused before a file
 * changes.
 */
#include "QuillfenColors/NativeColors.hpp"
#include "QuillfenColors/tests/ColorTestSupport.hpp"
#include "QuillfenShellScripts/MarkedBlock.hpp"
#include "runtimes/toml/Toml.hpp"
#include "testing/TempHome.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

using namespace quillfen::colors;
using namespace quillfen::colors::test;
namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
namespace runtimes = quillfen::runtimes;
namespace shell = quillfen::shell;
using ::testing::HasSubstr;

namespace {

// Counts line breaks, so a last line without one would not be counted.
size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Finds the copies kept beside a configuration, recognised by the file's full name followed by the
// backup marker. The folder must exist, since directory_iterator throws for a missing one.
std::vector<fs::path> backups(const fs::path& file) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(file.filename().string() + ".quillfen-backup-")) {
            out.push_back(entry.path());
        }
    }
    return out;
}

// Pairs a temporary home with short helpers. The dark scheme is plainScheme("Main") in every
// write, so a test can build the expected text from the same call.
class NativeTest : public ::testing::Test {
protected:
    // Takes the paths from `home` anew each time, so that files and variables a test sets between
    // two calls count for the next one.
    NativeColors native(NativeTerminal terminal) { return NativeColors(terminal, home.paths()); }
    // By default there is no light scheme and the desktop is dark. The returned text tells the
    // user when the terminal will show the colours.
    std::string write(NativeTerminal terminal, const std::optional<ColorScheme>& light = std::nullopt,
                      ColorScheme::Appearance appearance = ColorScheme::Appearance::dark) {
        return native(terminal).write(plainScheme("Main"), light, appearance);
    }
    std::string read(const fs::path& file) { return qtest::readFile(file); }

    qtest::TempHome home;
    // The lambda lets the member be const although the scheme is built in steps. It shares its
    // palette with the dark scheme; the name, appearance and background tell the two apart.
    const ColorScheme lightScheme = [] {
        ColorScheme s = plainScheme("Bright");
        s.appearance = ColorScheme::Appearance::light;
        s.background = hex("#fafafa");
        return s;
    }();
};

} // namespace

TEST(NativeColorFiles, KittyAndWeztermTextsAreExact) {
    // The quotes in the name go into the heading unescaped, which does no harm because that line
    // is a comment in both formats.
    const ColorScheme scheme = fullScheme("Say \"hi\"");
    std::string kitty = NativeColors::kittyColors(scheme);
    EXPECT_EQ(kitty.substr(0, kitty.find("color0")),
              "# Written by Quillfen: the color scheme \"Say \"hi\"\". `quillfen colors` writes this file again.\n"
              "foreground #e0e0e0\nbackground #101820\ncursor #c0ffee\ncursor_text_color #000001\n"
              "selection_background #334455\nselection_foreground #ffeedd\n");
    // Palette entry i is 0x10 plus i, 2i and 3i. For i = 10 that gives 1a, 24 and 2e, the colour
    // expected for color10.
    EXPECT_THAT(kitty, HasSubstr("\ncolor10 #1a242e\ncolor11 #1b2631\n"));
    const std::string wezterm = NativeColors::weztermColors(scheme);
    EXPECT_EQ(wezterm.substr(0, wezterm.find('\n') + 1), kitty.substr(0, kitty.find('\n') + 1));
    // WezTerm takes the palette as two lists of eight, entries 0 to 7 and 8 to 15, and the one
    // cursor colour fills both cursor_bg and cursor_border. The scheme's syntax colours have no
    // place in this file.
    EXPECT_EQ(wezterm.substr(wezterm.find('\n') + 1),
              "[colors]\nforeground = \"#e0e0e0\"\nbackground = \"#101820\"\ncursor_bg = \"#c0ffee\"\n"
              "cursor_border = \"#c0ffee\"\ncursor_fg = \"#000001\"\nselection_bg = \"#334455\"\n"
              "selection_fg = \"#ffeedd\"\n"
              "ansi = [\"#101010\", \"#111213\", \"#121416\", \"#131619\", \"#14181c\", \"#151a1f\", \"#161c22\", "
              "\"#171e25\"]\n"
              "brights = [\"#182028\", \"#19222b\", \"#1a242e\", \"#1b2631\", \"#1c2834\", \"#1d2a37\", \"#1e2c3a\", "
              "\"#1f2e3d\"]\n");
}

TEST(NativeColorFiles, GhosttyAndAlacrittyTextsAreExact) {
    ColorScheme scheme = plainScheme();
    // Sets one optional colour without its partner: the cursor's text colour has to appear
    // although there is no cursor colour. Upper-case digits in the input come out in lower case.
    scheme.cursorText = hex("#ABCDEF");
    const std::string ghostty = NativeColors::ghosttyTheme(scheme);
    EXPECT_THAT(ghostty, HasSubstr("\npalette = 0=#101010\n"));
    EXPECT_THAT(ghostty, HasSubstr("\npalette = 15=#1f2e3d\nbackground = #101820\nforeground = #e0e0e0\n"
                                   "cursor-text = #abcdef\n"));
    const std::string alacritty = NativeColors::alacrittyColors(scheme);
    // Skips the heading and cuts both sides to 120 characters, enough to fix the order of the
    // sections and the blank lines between them up to the start of the normal colours.
    EXPECT_EQ(alacritty.substr(alacritty.find('\n') + 1, 120),
              std::string("[colors.primary]\nbackground = \"#101820\"\nforeground = \"#e0e0e0\"\n\n[colors.cursor]\n"
                          "text = \"#abcdef\"\n\n[colors.normal]\nblack = \"#101010\"\n")
                  .substr(0, 120));
    EXPECT_THAT(alacritty, HasSubstr("\n\n[colors.bright]\nblack = \"#182028\"\nred = \"#19222b\"\n"));
    // With neither selection colour set, the section is left out altogether instead of standing
    // empty.
    EXPECT_EQ(alacritty.find("[colors.selection]"), std::string::npos);
    EXPECT_EQ(alacritty.back(), '\n');
}

TEST(NativeColorFiles, LineCountsWithoutOptionalColours) {
    const ColorScheme scheme = plainScheme();
    // A heading, 16 palette lines, then background and foreground.
    EXPECT_EQ(lineCount(NativeColors::ghosttyTheme(scheme)), 1u + 16 + 2);
    EXPECT_EQ(lineCount(NativeColors::kittyColors(scheme)), 1u + 2 + 16);
    // Five lines after the heading: the table name, foreground, background and the two palette
    // lists.
    EXPECT_EQ(lineCount(NativeColors::weztermColors(scheme)), 1u + 5);
    // The primary section takes 3 lines. The normal and bright sections take 10 each, made up of a
    // blank line, a table name and eight colours, which gives the 20.
    EXPECT_EQ(lineCount(NativeColors::alacrittyColors(scheme)), 1u + 3 + 20);
    // A name with a line break cannot add a line.
    EXPECT_EQ(lineCount(NativeColors::kittyColors(plainScheme("a\ninclude /etc/x"))), 1u + 2 + 16);
}

// The colour setting has to go right before the final return, using the variable named there. A
// semicolon, comments and blank lines may follow, but the return must start its line and hand back
// a plain name: an indented one may belong to an inner block, and `{}` or a call offers no
// variable to set a field on.
TEST(NativeColors, ReturnStatementFindsTheLastCodeLine) {
    struct Case {
        const char* lua;
        std::optional<std::string> name;
        // Byte offset of the word `return`. In the first case `local c = {}` and its line break
        // take 13 bytes, so the statement starts at 13.
        size_t position;
    };
    const Case cases[] = {
        {"local c = {}\nreturn c\n", "c", 13},
        {"local config = x\nreturn config; -- done\n\n  \n-- trailing comment\n", "config", 17},
        {"return  cfg  ;  ", "cfg", 0},
        {"local c = {}\n  return c\n", std::nullopt, 0},
        {"return {}\n", std::nullopt, 0},
        {"return make()\n", std::nullopt, 0},
        {"return c\nprint(1)\n", std::nullopt, 0},
        {"returnc\n", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        auto found = NativeColors::returnStatement(c.lua);
        // Has to stop the test on a mismatch, because the lines below read through both optionals.
        ASSERT_EQ(found.has_value(), c.name.has_value()) << c.lua;
        if (found) {
            EXPECT_EQ(found->name, *c.name) << c.lua;
            EXPECT_EQ(found->position, c.position) << c.lua;
        }
    }
}

// TOML gives a key to the table header above it, so the place decides what `import` means. It has
// to follow the existing keys of general and come before [window]; with dotted keys it needs the
// `general.` prefix instead. An inline table can't be extended from outside, so that case is
// refused. These paths are used as text alone and need not exist.
TEST(NativeColors, AlacrittyImportGoesWhereTheTomlEditorPutsAKeyOfGeneral) {
    const fs::path file = "/c/alacritty.toml";
    const fs::path colors = "/c/quillfen-colors.toml";
    const shell::MarkedBlock block("#", "quillfen colors");
    const std::string import = "import = [\"/c/quillfen-colors.toml\"]";
    struct Case {
        std::string name;
        std::string toml;
        std::string result; // the configuration with the block; empty when refused
        // How the error message begins; empty when the block is expected to go in.
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a [general] table", "[general]\nlive_config_reload = true\n[window]\nx = 1\n",
         "[general]\nlive_config_reload = true\n" + block.start() + "\n" + import + "\n" + block.end() +
             "\n[window]\nx = 1\n",
         ""},
        {"general by dotted keys", "general.live_config_reload = true\n[window]\nx = 1\n",
         "general.live_config_reload = true\n" + block.start() + "\ngeneral." + import + "\n" + block.end() +
             "\n[window]\nx = 1\n",
         ""},
        {"a [general] line inside a multi-line string", "[window]\ntitle = \"\"\"\n[general]\n\"\"\"\n",
         "[window]\ntitle = \"\"\"\n[general]\n\"\"\"\n" + block.start() + "\n[general]\n" + import + "\n" +
             block.end() + "\n",
         ""},
        {"no general", "", block.start() + "\n[general]\n" + import + "\n" + block.end() + "\n", ""},
        {"an import of another table", "[window]\nimport = 1\n",
         "[window]\nimport = 1\n" + block.start() + "\n[general]\n" + import + "\n" + block.end() + "\n", ""},
        {"general as an inline table", "general = { live_config_reload = true }\n", "",
         "/c/alacritty.toml: general is an inline table there; add this to it yourself: import = "
         "[\"/c/quillfen-colors.toml\"]"},
        {"general twice", "[general]\na = 1\n[general]\nb = 2\n", "", "/c/alacritty.toml is not valid TOML ("},
        {"colour tables", "[colors.primary]\nbackground = \"#000000\"\n", "",
         "/c/alacritty.toml sets colors itself ([colors.primary]), which would win over Quillfen's; remove those "
         "tables first"},
        {"colour keys", "colors.primary.background = \"#000000\"\n", "",
         "/c/alacritty.toml sets colors itself (colors.primary.background), which would win over Quillfen's; remove "
         "that first"},
        {"an import list", "import = [\"a.toml\"]\n", "",
         "/c/alacritty.toml already has an import list; add Quillfen's file to it yourself (see `quillfen colors "
         "list`)"},
        {"an import list in general", "general = { import = [] }\n", "",
         "/c/alacritty.toml already has an import list; add Quillfen's file to it yourself (see `quillfen colors "
         "list`)"},
    };
    for (const auto& c : cases) {
        try {
            auto found = NativeColors::alacrittyImport(c.toml, file, colors);
            // The body and the place come from the same call and belong together: whether the body
            // brings its own [general] line or a prefix depends on where it lands.
            const std::string result = block.upsert(found.body, c.toml, found.place);
            EXPECT_EQ(result, c.result) << c.name;
            // Reached when nothing was thrown, so a case that should have been refused fails here.
            EXPECT_EQ(c.message, "") << c.name;
            // What is written is TOML with one general table that imports the file.
            auto document = runtimes::toml::parse(result);
            auto root = runtimes::toml::buildModel(document);
            // Stops the test if the table is missing, since `at` below would throw.
            ASSERT_EQ(root->children.count("general"), 1u) << c.name;
            EXPECT_EQ(root->children.at("general")->children.count("import"), 1u) << c.name;
        } catch (const ColorError& error) {
            // Compares the beginning because the message for invalid TOML goes on with the
            // parser's own details.
            EXPECT_THAT(error.message(), ::testing::StartsWith(c.message)) << c.name;
            // Every text starts with an empty one, so the check above would let an unexpected
            // error pass in a case that should succeed.
            EXPECT_FALSE(c.message.empty()) << c.name << ": " << error.message();
        }
    }
}

// Files pile up instead of replacing each other, so each step shows the new candidate winning over
// those already there. With no file at all, the default path is returned for a later write to
// create.
TEST_F(NativeTest, ConfigurationCandidatesInOrder) {
    const fs::path cfg = home.config();
    EXPECT_EQ(native(NativeTerminal::ghostty).configFile(), cfg / "ghostty/config");
    qtest::writeFile(cfg / "ghostty/config.ghostty", "");
    EXPECT_EQ(native(NativeTerminal::ghostty).configFile(), cfg / "ghostty/config.ghostty");
    qtest::writeFile(cfg / "com.mitchellh.ghostty/config", "");
    EXPECT_EQ(native(NativeTerminal::ghostty).configFile(), cfg / "com.mitchellh.ghostty/config");

    EXPECT_EQ(native(NativeTerminal::wezterm).configFile(), cfg / "wezterm/wezterm.lua");
    qtest::writeFile(home.home() / ".wezterm.lua", "");
    EXPECT_EQ(native(NativeTerminal::wezterm).configFile(), home.home() / ".wezterm.lua");
    // The variable points to a file that doesn't exist here, and the answer remains the one in the
    // home folder.
    home.setEnv("WEZTERM_CONFIG_FILE", (home.root() / "w.lua").string());
    EXPECT_EQ(native(NativeTerminal::wezterm).configFile(), home.home() / ".wezterm.lua");

    // kitty's variable moves the whole folder, even one that doesn't exist yet, and the colour
    // file goes along with the configuration.
    home.setEnv("KITTY_CONFIG_DIRECTORY", (home.root() / "k").string());
    EXPECT_EQ(native(NativeTerminal::kitty).configFile(), home.root() / "k/kitty.conf");
    EXPECT_EQ(native(NativeTerminal::kitty).colorFiles(), std::vector<fs::path>{home.root() / "k/quillfen-colors.conf"});

    qtest::writeFile(home.home() / ".alacritty.toml", "");
    EXPECT_EQ(native(NativeTerminal::alacritty).configFile(), home.home() / ".alacritty.toml");
}

TEST_F(NativeTest, InstalledByConfigProgramOrDesktopEntry) {
    // Points both search paths into the temporary home, so that terminals installed on the machine
    // running the tests are not found.
    home.setEnv("PATH", (home.root() / "bin").string());
    home.setEnv("XDG_DATA_DIRS", (home.root() / "share").string());
    EXPECT_FALSE(native(NativeTerminal::wezterm).isInstalled());
    // Each kind of evidence gets a terminal of its own, first seen as not installed: a
    // configuration here, then a desktop entry, then a program on PATH. One sign is enough.
    qtest::writeFile(home.config() / "wezterm/wezterm.lua", "");
    EXPECT_TRUE(native(NativeTerminal::wezterm).isInstalled());

    EXPECT_FALSE(native(NativeTerminal::alacritty).isInstalled());
    qtest::writeFile(home.root() / "share/applications/Alacritty.desktop", "");
    EXPECT_TRUE(native(NativeTerminal::alacritty).isInstalled());

    EXPECT_FALSE(native(NativeTerminal::ghostty).isInstalled());
    qtest::writeFile(home.root() / "bin/ghostty", "#!/bin/sh\n");
    // Makes the script executable, as a program found through PATH has to be.
    fs::permissions(home.root() / "bin/ghostty", fs::perms::owner_all);
    EXPECT_TRUE(native(NativeTerminal::ghostty).isInstalled());
}

TEST_F(NativeTest, GhosttyFollowsTheLightSchemeInAndOut) {
    const fs::path config = home.config() / "ghostty/config";
    const fs::path themes = home.config() / "ghostty/themes";
    EXPECT_EQ(write(NativeTerminal::ghostty),
              "open windows change after Ghostty reloads its config (Ghostty menu > Reload Configuration); new "
              "windows have the colors");
    EXPECT_EQ(read(config), "# >>> quillfen colors >>>\ntheme = quillfen\n# <<< quillfen colors <<<\n");
    EXPECT_EQ(read(themes / "quillfen"), NativeColors::ghosttyTheme(plainScheme("Main")));

    // Ghostty switches between the two by itself, so both themes are written whatever the desktop
    // shows now. The single theme file from the first write has to go, as the block no longer
    // names it.
    write(NativeTerminal::ghostty, lightScheme);
    EXPECT_EQ(read(config),
              "# >>> quillfen colors >>>\ntheme = dark:quillfen-dark,light:quillfen-light\n# <<< quillfen colors <<<\n");
    EXPECT_FALSE(fs::exists(themes / "quillfen"));
    EXPECT_EQ(read(themes / "quillfen-light"), NativeColors::ghosttyTheme(lightScheme));
    EXPECT_EQ(read(themes / "quillfen-dark"), NativeColors::ghosttyTheme(plainScheme("Main")));

    // Without a light scheme the pair is dropped and the single theme returns, so switching back
    // and forth leaves no stale files.
    write(NativeTerminal::ghostty);
    EXPECT_FALSE(fs::exists(themes / "quillfen-dark"));
    EXPECT_FALSE(fs::exists(themes / "quillfen-light"));
    EXPECT_TRUE(fs::exists(themes / "quillfen"));
}

TEST_F(NativeTest, KittyWithoutFinalNewlineGetsItsTextBack) {
    const fs::path config = home.config() / "kitty/kitty.conf";
    // Two things that are easily lost: a Windows line ending in the middle and a last line without
    // any line break.
    const std::string original = "font_size 13\r\nshell zsh";
    qtest::writeFile(config, original);
    ::chmod(config.c_str(), 0640);
    write(NativeTerminal::kitty, lightScheme, ColorScheme::Appearance::light);
    // The block must start on a new line, so a line break is added after the user's text. The note
    // on the start line records this, and it is what tells remove to take that break away too.
    EXPECT_EQ(read(config), original + "\n# >>> quillfen colors >>> (newline added)\ninclude quillfen-colors.conf\n"
                                       "# <<< quillfen colors <<<\n");
    // There is a single colour file for kitty, and with a light desktop it holds the light scheme.
    EXPECT_EQ(read(config.parent_path() / "quillfen-colors.conf"), NativeColors::kittyColors(lightScheme));
    EXPECT_EQ(backups(config).size(), 1u);
    // The rewritten file keeps the mode set above instead of getting the default for new files.
    EXPECT_EQ(fs::status(config).permissions() & fs::perms::all, fs::perms(0640));

    // The same colours again: no change, no second backup, but a fresh modification time.
    const std::array<timespec, 2> longAgo{{{1, 0}, {1, 0}}};
    // Sets both times to one second after the epoch, so that a later touch shows without waiting
    // for the clock to move on.
    ASSERT_EQ(::utimensat(AT_FDCWD, config.c_str(), longAgo.data(), 0), 0);
    write(NativeTerminal::kitty, lightScheme, ColorScheme::Appearance::light);
    EXPECT_EQ(backups(config).size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(config.c_str(), &info), 0);
    // The limit lies far above the 1 set before and far below any present-day time.
    EXPECT_GT(info.st_mtime, 1'000'000);

    // Returns true when there was something to take out; the second call at the end finds nothing
    // and returns false.
    EXPECT_TRUE(native(NativeTerminal::kitty).remove());
    EXPECT_EQ(read(config), original);
    EXPECT_FALSE(fs::exists(config.parent_path() / "quillfen-colors.conf"));
    EXPECT_FALSE(native(NativeTerminal::kitty).remove());
}

TEST_F(NativeTest, WeztermTemplateComesAndGoes) {
    const fs::path config = home.config() / "wezterm/wezterm.lua";
    // The three template lines take 82, 51 and 14 bytes with their line breaks, 147 together. A
    // change to the wording has to be made here and in the text below.
    EXPECT_EQ(NativeColors::weztermTemplate().size(), 147u);
    write(NativeTerminal::wezterm);
    // The block goes between the template's second and last line, because a setting after the
    // return would not be valid Lua.
    EXPECT_EQ(read(config), "-- Created by Quillfen for its colors. Your own settings go before the last line.\n"
                            "local config = require('wezterm').config_builder()\n"
                            "-- >>> quillfen colors >>>\nconfig.color_scheme = 'quillfen'\n-- <<< quillfen colors <<<\n"
                            "return config\n");
    EXPECT_TRUE(fs::exists(home.config() / "wezterm/colors/quillfen.toml"));
    EXPECT_TRUE(native(NativeTerminal::wezterm).remove());
    // Quillfen made this file and the user added nothing to it, so it is deleted rather than left
    // as a bare template, and no backup is kept.
    EXPECT_FALSE(fs::exists(config));
    EXPECT_TRUE(backups(config).empty());

    // A blank file is as good as none.
    qtest::writeFile(config, "\n  \n");
    write(NativeTerminal::wezterm, lightScheme);
    // `do ... end` keeps the helper variable out of the user's code. When the gui module is
    // absent, `not gui` is true and the dark scheme is chosen without calling a function on nil.
    EXPECT_THAT(read(config), HasSubstr("-- >>> quillfen colors >>>\ndo\n  local gui = require('wezterm').gui\n  "
                                        "config.color_scheme = (not gui or gui.get_appearance():find('Dark')) and "
                                        "'quillfen-dark' or 'quillfen-light'\nend\n-- <<< quillfen colors <<<\n"
                                        "return config\n"));
}

TEST_F(NativeTest, AlacrittyImportGoesIntoGeneral) {
    const fs::path config = home.config() / "alacritty/alacritty.toml";
    qtest::writeFile(config, "[general]\nlive_config_reload = true\n");
    write(NativeTerminal::alacritty);
    const fs::path colors = home.config() / "alacritty/quillfen-colors.toml";
    // general exists already, so the block holds just the import line; a second [general] header
    // would make the file invalid.
    EXPECT_EQ(read(config), "[general]\nlive_config_reload = true\n# >>> quillfen colors >>>\nimport = [\"" +
                                colors.string() + "\"]\n# <<< quillfen colors <<<\n");
    // Starts over with no configuration, where the block has to bring the [general] header itself.
    fs::remove(config);
    fs::remove(colors);
    write(NativeTerminal::alacritty);
    EXPECT_EQ(read(config), "# >>> quillfen colors >>>\n[general]\nimport = [\"" + colors.string() +
                                "\"]\n# <<< quillfen colors <<<\n");
}

// Each of these texts must be turned down before anything is written. That covers the
// configuration, its backup and the colour files, so a refusal leaves no half-finished state to
// tidy up.
TEST_F(NativeTest, RefusalsLeaveEveryFileAsItWas) {
    struct Case {
        NativeTerminal terminal;
        fs::path file;
        std::string text;
        std::string message;
    };
    const fs::path alacritty = home.config() / "alacritty/alacritty.toml";
    const fs::path wezterm = home.config() / "wezterm/wezterm.lua";
    const fs::path kitty = home.config() / "kitty/kitty.conf";
    const Case cases[] = {
        {NativeTerminal::alacritty, alacritty, "[colors.primary]\nbackground = \"#000000\"\n",
         alacritty.string() + " sets colors itself ([colors.primary]), which would win over Quillfen's; remove those "
                              "tables first"},
        {NativeTerminal::alacritty, alacritty, "general = 5\n",
         alacritty.string() + ": general is not a table there; make it one, then try again"},
        {NativeTerminal::wezterm, wezterm, "local c = {}\nif x then\n  return c\nend\n",
         wezterm.string() + " doesn't end with `return <name>`, so Quillfen can't add to it. Add this yourself before "
                            "the config is returned: <name>.color_scheme = 'quillfen'"},
        {NativeTerminal::kitty, kitty, "font \xff\xfe\n", kitty.string() + " is not readable as UTF-8 text"},
        {NativeTerminal::kitty, kitty, "font_size 13\n# >>> quillfen colors >>>\nmy_line 1\n",
         kitty.string() + " line 2: \"# >>> quillfen colors >>>\" has no \"# <<< quillfen colors <<<\" of its own; "
                          "nothing was changed (remove that line or end its block)"},
    };
    for (const auto& c : cases) {
        qtest::writeFile(c.file, c.text);
        try {
            write(c.terminal);
            ADD_FAILURE() << c.message;
        } catch (const ColorError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
        // The byte-for-byte comparison also covers the case that isn't valid UTF-8.
        EXPECT_EQ(read(c.file), c.text);
        EXPECT_TRUE(backups(c.file).empty()) << c.file;
        for (const auto& colorFile : native(c.terminal).colorFiles()) {
            EXPECT_FALSE(fs::exists(colorFile)) << colorFile;
        }
        // Two terminals appear twice in the list, and the next case must start without this one's
        // file.
        fs::remove(c.file);
    }
}

TEST_F(NativeTest, RemovingRefusesAStartLineWithoutItsEnd) {
    const fs::path config = home.config() / "kitty/kitty.conf";
    // There are two start lines and one end line. Pairing the first start with that end would
    // delete `mine 1`, which is the user's, so remove throws and leaves the file alone.
    const std::string original = "# >>> quillfen colors >>>\nmine 1\n# >>> quillfen colors >>>\ninclude quillfen-colors.conf\n"
                                 "# <<< quillfen colors <<<\nmine 2\n";
    qtest::writeFile(config, original);
    EXPECT_THROW(native(NativeTerminal::kitty).remove(), ColorError);
    EXPECT_EQ(read(config), original);
    EXPECT_TRUE(backups(config).empty());
}

TEST_F(NativeTest, AlacrittyRefusesAnOldYamlConfiguration) {
    qtest::writeFile(home.home() / ".alacritty.yml", "font:\n");
    try {
        write(NativeTerminal::alacritty);
        ADD_FAILURE();
    } catch (const ColorError& error) {
        EXPECT_EQ(error.message(), (home.home() / ".alacritty.yml").string() +
                                       ": only alacritty.toml is supported (`alacritty migrate` converts it)");
    }
    // Not even the folder for a new TOML file may be made, since the error comes before any
    // writing.
    EXPECT_FALSE(fs::exists(home.config() / "alacritty"));
    // With a TOML configuration the YAML file does not matter.
    qtest::writeFile(home.config() / "alacritty/alacritty.toml", "");
    // The TOML file is empty, and its presence alone is enough to make the old one irrelevant.
    EXPECT_NO_THROW(write(NativeTerminal::alacritty));
}

TEST(NativeColorFiles, GhosttyThemeMatchesItsGolden) {
    // Compares the whole theme with each optional colour set, where the tests above look at parts.
    // A deliberate change to the theme's text must be made in the fixture as well.
    EXPECT_EQ(NativeColors::ghosttyTheme(fullScheme()), qtest::readFile(fs::path(QUILLFEN_FIXTURES) / "ghostty-full.theme"));
}
