// The colour files read by the programs they are for: zsh and its highlighting plugin,
// GNU ls, kitty's own configuration loader, the Lua compiler and Python's TOML reader.
#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenColors/NativeColors.hpp"
#include "QuillfenColors/tests/ColorTestSupport.hpp"
#include "platform/Subprocess.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillfen::colors;
using namespace quillfen::colors::test;
namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Runs one program with its home, config and cache folders inside the temporary home, so it finds
// the files under test there. The fixed PATH and locale keep the output from depending on the
// machine's session, and the deadline bounds a program that hangs.
quillfen::platform::SubprocessResult run(std::vector<std::string> argv, const qtest::TempHome& home) {
    quillfen::platform::SubprocessOptions options;
    options.argv = std::move(argv);
    options.environment = std::vector<std::string>{"HOME=" + home.home().string(), "PATH=/usr/bin:/bin",
                                                   "LANG=C.UTF-8", "TERM=xterm-256color",
                                                   "XDG_CONFIG_HOME=" + home.config().string(),
                                                   "XDG_CACHE_HOME=" + home.cache().string()};
    options.deadline = std::chrono::seconds(60);
    return quillfen::platform::Subprocess::run(options);
}

// Single quotes keep the shell from expanding anything in the path; the path itself must not
// contain a single quote.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// GoogleTest builds a new fixture object for each test, so each starts with its own temporary home
// and no files left by another test.
class RealProgramsTest : public ::testing::Test {
protected:
    // colors.zsh of the full test scheme with both extras, as the store writes it.
    fs::path writeColorFile() {
        fs::path file = home.root() / "colors.zsh";
        qtest::writeFile(file, fullScheme().zshScript(true, true));
        return file;
    }
    // Makes a new object on each call, so a remove() after a write() cannot lean on members that
    // the write set.
    NativeColors native(NativeTerminal terminal) { return NativeColors(terminal, home.paths()); }

    qtest::TempHome home;
};

} // namespace

TEST_F(RealProgramsTest, ZshReadsTheVariables) {
    const fs::path file = writeColorFile();
    // With -f zsh skips the user's startup files, so the variables can only come from the sourced
    // file. The last print has no newline, which lets the escapes be compared byte for byte.
    auto result = run({"/usr/bin/zsh", "-f", "-c",
                       "source " + quoted(file) +
                           "; print -r -- \"$_quillfen_colors_api|$_quillfen_colors_ls|$_quillfen_colors_lsbsd|"
                           "${#_quillfen_colors_syntax}|$_quillfen_colors_syntax[1]=$_quillfen_colors_syntax[2]\"; "
                           "print -rn -- \"$_quillfen_colors_set\""},
                      home);
    ASSERT_TRUE(result.succeeded()) << result.stderrData;
    // The syntax array is flat, with keys and styles alternating: 48 elements are 24 pairs. Zsh
    // counts from 1, so elements 1 and 2 are the first pair.
    EXPECT_EQ(result.stdoutData, "1|" + std::string(gnuListColors) + "|" + std::string(bsdListColors) + "|48|" +
                                     "@suggestion=fg=8\n" + fullScheme().terminalEscapes());
}

TEST_F(RealProgramsTest, TheEscapeBytesReachTheTerminal) {
    const fs::path file = writeColorFile();
    // script gives zsh a terminal and copies what it writes there.
    auto result = run({"/usr/bin/script", "-q", "-e", "-c",
                       "/usr/bin/zsh -f -c 'source " + file.string() + "; print -rn -- $_quillfen_colors_set'",
                       "/dev/null"},
                      home);
    ASSERT_TRUE(result.succeeded()) << result.stderrData;
    EXPECT_EQ(result.stdoutData, fullScheme().terminalEscapes());
    // OSC 4 sets a palette entry, here number 0, and OSC 19 the text colour of the selection. Each
    // sequence ends with a BEL byte.
    EXPECT_THAT(result.stdoutData, HasSubstr("\x1b]4;0;rgb:10/10/10\a"));
    EXPECT_THAT(result.stdoutData, HasSubstr("\x1b]19;rgb:ff/ee/dd\a"));
}

TEST_F(RealProgramsTest, TheHighlightingPluginKeepsTheStyles) {
    const fs::path file = writeColorFile();
    // The styles are set before the plugin is sourced, since what is tested is that loading it
    // does not overwrite them. "for k v" takes two elements of the flat array per round.
    auto result = run({"/usr/bin/zsh", "-f", "-c",
                       "source " + quoted(file) +
                           "; typeset -A ZSH_HIGHLIGHT_STYLES; for k v in $_quillfen_colors_syntax; do "
                           "ZSH_HIGHLIGHT_STYLES[$k]=$v; done; "
                           "source /usr/share/zsh-syntax-highlighting/zsh-syntax-highlighting.zsh; "
                           "print -r -- \"$ZSH_HIGHLIGHT_STYLES[command]|$ZSH_HIGHLIGHT_STYLES[redirection]|"
                           "$ZSH_HIGHLIGHT_STYLES[unknown-token]|$ZSH_HIGHLIGHT_STYLES[path]\""},
                      home);
    ASSERT_TRUE(result.succeeded()) << result.stderrData;
    // Ours stay; a key we do not set keeps the plugin's own.
    EXPECT_EQ(result.stdoutData, "fg=#1a2b3c|fg=15|fg=1,bold|underline\n");
}

TEST_F(RealProgramsTest, LsUsesTheListColours) {
    const fs::path file = writeColorFile();
    const fs::path dir = home.root() / "listing";
    fs::create_directories(dir / "sub");
    // The target is relative to the link's own folder, so the link resolves to the "sub" beside it
    // and is not listed as broken.
    fs::create_symlink("sub", dir / "link");
    // The output is captured rather than shown on a terminal, so ls would leave colours out
    // without --color=always.
    auto result = run({"/usr/bin/zsh", "-f", "-c",
                       "source " + quoted(file) + "; export LS_COLORS=$_quillfen_colors_ls; ls --color=always " +
                           quoted(dir)},
                      home);
    ASSERT_TRUE(result.succeeded()) << result.stderrData;
    // Directories are bold blue (1;34) and links cyan (36). The link points to a directory, so
    // this also shows that it is coloured as a link and not by its target.
    EXPECT_THAT(result.stdoutData, HasSubstr("\x1b[1;34msub\x1b[0m"));
    EXPECT_THAT(result.stdoutData, HasSubstr("\x1b[36mlink\x1b[0m"));
}

TEST_F(RealProgramsTest, KittyLoadsTheColoursFromItsBlock) {
    const fs::path config = home.config() / "kitty/kitty.conf";
    // The text ends without a newline and already sets a foreground. The block must therefore
    // start on a line of its own and win over the earlier value, while font_size has to survive.
    qtest::writeFile(config, "font_size 11\nforeground #000000");
    native(NativeTerminal::kitty).write(fullScheme(), std::nullopt, ColorScheme::Appearance::dark);
    // The config path is the last argument, so the probe reads it with sys.argv[-1] and need not
    // know what kitty puts before it.
    const std::string probe = "import sys\nfrom kitty.config import load_config\no = load_config(sys.argv[-1])\n"
                              "print(o.font_size, o.foreground, o.background, o.cursor, o.color0, o.color15, "
                              "o.selection_background)\n";
    auto result = run({"/usr/bin/kitty", "+runpy", probe, config.string()},
                      home);
    ASSERT_TRUE(result.succeeded()) << result.stderrData << result.stdoutData;
    // Kitty prints channels in decimal: the background #101820 becomes 16, 24, 32. The foreground
    // is 224 three times, not the 0 of the user's own line.
    EXPECT_EQ(result.stdoutData, "11.0 Color(224, 224, 224) Color(16, 24, 32) Color(192, 255, 238) "
                                 "Color(16, 16, 16) Color(31, 46, 61) Color(51, 68, 85)\n");
}

TEST_F(RealProgramsTest, WeztermConfigurationCompiles) {
    const fs::path config = home.config() / "wezterm/wezterm.lua";
    ColorScheme light = plainScheme("Light");
    // The test puts no config there beforehand, so this covers a file made by write() itself, with
    // a light and a dark scheme together.
    native(NativeTerminal::wezterm).write(fullScheme(), light, ColorScheme::Appearance::dark);
    // luac -p only parses, so the wezterm module that the file requires need not be installed.
    auto result = run({"/usr/bin/luac", "-p", config.string()}, home);
    EXPECT_TRUE(result.succeeded()) << result.stderrData << qtest::readFile(config);

    // A Lua return must be the last statement of its block, so the colours have to go in before
    // it. The table is named c here and a comment follows the return, so neither a fixed variable
    // name nor a bare "return" line can be assumed.
    qtest::writeFile(config, "local wezterm = require 'wezterm'\nlocal c = {}\nc.font_size = 12\nreturn c -- end\n");
    native(NativeTerminal::wezterm).write(fullScheme(), std::nullopt, ColorScheme::Appearance::dark);
    result = run({"/usr/bin/luac", "-p", config.string()}, home);
    EXPECT_TRUE(result.succeeded()) << result.stderrData << qtest::readFile(config);
    EXPECT_THAT(qtest::readFile(config), HasSubstr("c.color_scheme = 'quillfen'\n-- <<< quillfen colors <<<\nreturn c"));
}

TEST_F(RealProgramsTest, TomlFilesParse) {
    const fs::path config = home.config() / "alacritty/alacritty.toml";
    // TOML forbids defining a table twice. The import has to join the [general] table that is
    // already here, or the parser below refuses the file.
    qtest::writeFile(config, "[general]\nlive_config_reload = true\n\n[window]\nopacity = 0.9\n");
    native(NativeTerminal::alacritty).write(fullScheme(), std::nullopt, ColorScheme::Appearance::dark);
    native(NativeTerminal::wezterm).write(fullScheme(), std::nullopt, ColorScheme::Appearance::dark);
    // Follows the first import of the alacritty config to reach the colour file, which proves that
    // the written path leads to a readable file. tomllib accepts only files opened in binary mode.
    const std::string probe =
        "import sys, tomllib\n"
        "load = lambda p: tomllib.load(open(p, 'rb'))\n"
        "a = load(sys.argv[1]); c = load(a['general']['import'][0]); w = load(sys.argv[2])\n"
        "print(a['general']['live_config_reload'], a['window']['opacity'], c['colors']['primary']['background'],"
        " c['colors']['bright']['white'], c['colors']['cursor']['text'], c['colors']['selection']['text'])\n"
        "print(w['colors']['foreground'], w['colors']['cursor_border'], w['colors']['ansi'][1], len(w['colors']['brights']))\n";
    auto result = run({"/usr/bin/python3", "-c", probe, config.string(),
                       (home.config() / "wezterm/colors/quillfen.toml").string()},
                      home);
    ASSERT_TRUE(result.succeeded()) << result.stderrData;
    EXPECT_EQ(result.stdoutData, "True 0.9 #101820 #1f2e3d #000001 #ffeedd\n#e0e0e0 #c0ffee #111213 8\n");
}

TEST_F(RealProgramsTest, ApplyThenRemoveGivesEveryTextBack) {
    struct Case {
        NativeTerminal terminal;
        fs::path file;
        std::string text;
    };
    // The texts differ in what makes an exact undo hard: the kitty one has no final newline, the
    // wezterm one ends in a return statement, and the alacritty one already has the [general]
    // table.
    const Case cases[] = {
        {NativeTerminal::ghostty, home.config() / "ghostty/config", "font-size = 12\n"},
        {NativeTerminal::kitty, home.config() / "kitty/kitty.conf", "# mine\nfont_size 11"},
        {NativeTerminal::wezterm, home.config() / "wezterm/wezterm.lua", "local c = {}\nreturn c\n"},
        {NativeTerminal::alacritty, home.config() / "alacritty/alacritty.toml", "[general]\nlive_config_reload = true\n"},
    };
    for (const auto& c : cases) {
        qtest::writeFile(c.file, c.text);
        native(c.terminal).write(fullScheme(), plainScheme(), ColorScheme::Appearance::light);
        // Without this check a write() that did nothing would pass the comparison after remove().
        EXPECT_NE(qtest::readFile(c.file), c.text);
        EXPECT_TRUE(native(c.terminal).remove());
        EXPECT_EQ(qtest::readFile(c.file), c.text);
        // The separate colour files must go too, not just the lines added to the user's config.
        for (const auto& file : native(c.terminal).colorFiles()) {
            EXPECT_FALSE(fs::exists(file)) << file;
        }
    }
}

TEST(KittyReload, SignalsOnlyTheUsersKittysThatReadTheWrittenFile) {
    // A folder everyone may use, for the process of another user.
    char pattern[] = "/tmp/quillfen-kitty-XXXXXX";
    // mkdtemp fills in the X characters in place, so the pattern is a writable array and is read
    // as the path only after the call.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    ::chmod(dir.c_str(), 0777);
    const fs::path fake = dir / "kitty", home = dir / "home", elsewhere = dir / "elsewhere";
    // Bash runs a trap only once the current foreground command ends, but a signal interrupts wait
    // at once. The sleep therefore runs in the background, and the marker appears without a delay
    // of up to a second.
    qtest::writeFile(fake, "#!/bin/bash\ntrap 'echo got >\"$MARK\"; exit 0' USR1\nwhile :; do sleep 1 & wait $!; done\n");
    ::chmod(fake.c_str(), 0755);
    const fs::path config = home / ".config/kitty/kitty.conf";

    struct Kitty {
        std::string name;
        std::vector<std::string> prefix;
        std::vector<std::string> options;
        fs::path home;
        // Whether the reload is expected to reach this process.
        bool signalled;
    };
    // setpriv replaces itself with the program it is given, so the pid stays the same and the
    // process ends up named "kitty" like the others.
    const std::vector<std::string> anotherUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    // The written file is the one below `home`. A process counts as reading it through its HOME or
    // by naming it with --config in either spelling, even when its HOME is elsewhere. A process
    // with the right HOME does not count if its options choose another file or NONE.
    std::vector<Kitty> kittys = {
        {"reads-it", {}, {}, home, true},
        {"names-it", {}, {"--config", config.string()}, elsewhere, true},
        {"names-it-inline", {}, {"--config=" + config.string()}, elsewhere, true},
        {"other-home", {}, {}, elsewhere, false},
        {"no-config", {}, {"--config", "NONE"}, home, false},
        {"another-config", {}, {"-c", (elsewhere / "kitty.conf").string()}, home, false},
    };
    // Only root can start a process under another user id, so this case is left out for ordinary
    // users.
    if (::getuid() == 0) {
        kittys.push_back({"another-user", anotherUser, {}, home, false});
    }
    std::vector<std::unique_ptr<qtest::Process>> running;
    for (const auto& kitty : kittys) {
        qtest::Process::Options options;
        options.argv = kitty.prefix;
        options.argv.push_back(fake.string());
        options.argv.insert(options.argv.end(), kitty.options.begin(), kitty.options.end());
        // Kitty looks in these two folders ahead of HOME/.config, so a value taken over from the
        // session would change which file a process reads.
        options.environment = {{"HOME", kitty.home.string()}, {"MARK", (dir / kitty.name).string()},
                               {"XDG_CONFIG_HOME", std::nullopt}, {"KITTY_CONFIG_DIRECTORY", std::nullopt}};
        running.push_back(std::make_unique<qtest::Process>(options));
    }
    // All must be running as "kitty" before the signal goes out.
    auto named = [](pid_t pid) {
        std::string comm;
        try {
            comm = qtest::readFile("/proc/" + std::to_string(pid) + "/comm");
        } catch (...) {
        }
        return comm == "kitty\n";
    };
    ASSERT_TRUE(qtest::waitUntil([&] {
        return std::all_of(running.begin(), running.end(), [&](const auto& process) { return named(process->pid()); });
    }));

    const quillfen::platform::UserPaths paths({{"HOME", home.string()}});
    // The other terminals are reloaded first, so a signal from one of them to a kitty that should
    // be left alone shows up in the checks below.
    for (NativeTerminal terminal : nativeterminal::allCases()) {
        if (terminal != NativeTerminal::kitty) {
            NativeColors(terminal, paths).reload();
        }
    }
    NativeColors(NativeTerminal::kitty, paths).reload();
    // The expected markers are awaited first. When the absence of the others is checked, the
    // reload has already had its visible effect.
    for (size_t i = 0; i < kittys.size(); ++i) {
        if (kittys[i].signalled) {
            EXPECT_TRUE(qtest::waitUntil([&] { return fs::exists(dir / kittys[i].name); })) << kittys[i].name;
        }
    }
    for (size_t i = 0; i < kittys.size(); ++i) {
        if (!kittys[i].signalled) {
            EXPECT_FALSE(fs::exists(dir / kittys[i].name)) << kittys[i].name;
            // The script traps only USR1, so SIGTERM kills it. One that had handled USR1 would
            // have exited with 0 instead, so the termination signal shows it was still running,
            // and the second look catches a marker written in between.
            running[i]->signal(SIGTERM);
            EXPECT_EQ(running[i]->finish().termSignal, SIGTERM) << kittys[i].name;
            EXPECT_FALSE(fs::exists(dir / kittys[i].name)) << kittys[i].name;
        }
    }
    fs::remove_all(dir);
}
