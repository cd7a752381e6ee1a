#include "QuillfenColors/ColorScheme.hpp"
#include "QuillfenColors/tests/ColorTestSupport.hpp"

#include <gtest/gtest.h>

using namespace quillfen::colors;
using namespace quillfen::colors::test;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Red and green first, then black; white text on black.
ColorScheme tinyScheme(const std::string& name) {
    return ColorScheme::make(name, ColorScheme::Appearance::dark, hex("#000000"), hex("#ffffff"),
                             {hex("#ff0000"), hex("#00ff00")});
}

size_t count(const std::string& text, char c) { return static_cast<size_t>(std::count(text.begin(), text.end(), c)); }

} // namespace

TEST(TerminalEscapes, PaletteThenSpecialColoursOnlyWhenSet) {
    const std::string plain = plainScheme().terminalEscapes();
    EXPECT_EQ(count(plain, '\x1b'), 18u);
    EXPECT_EQ(count(plain, '\a'), 18u);
    const std::string first = "\x1b]4;0;rgb:ff/00/00\a";
    EXPECT_EQ(tinyScheme("t").terminalEscapes().substr(0, first.size()), first);

    ColorScheme onlyCursorText = plainScheme();
    onlyCursorText.cursorText = hex("#123456");
    EXPECT_EQ(onlyCursorText.terminalEscapes(), plain);

    const std::string full = fullScheme().terminalEscapes();
    EXPECT_EQ(full, plain + "\x1b]12;rgb:c0/ff/ee\a\x1b]17;rgb:33/44/55\a\x1b]19;rgb:ff/ee/dd\a");
    const std::string last = "\x1b]10;rgb:e0/e0/e0\a\x1b]11;rgb:10/18/20\a";
    EXPECT_EQ(plain.substr(plain.size() - last.size()), last);
}

TEST(TerminalEscapes, ResetIsFixed) {
    EXPECT_EQ(ColorScheme::resetEscapes(), "\x1b]104\a\x1b]110\a\x1b]111\a\x1b]112\a\x1b]117\a\x1b]119\a");
    EXPECT_EQ(&ColorScheme::resetEscapes(), &ColorScheme::resetEscapes());
}

TEST(HighlightStyles, DefaultsGiveTheTwentyTwoPairs) {
    const Pairs expected = {
        {"@suggestion", "fg=8"},
        {"alias", "fg=2"},
        {"arg0", "fg=2"},
        {"autodirectory", "fg=2,underline"},
        {"back-dollar-quoted-argument", "fg=6"},
        {"back-double-quoted-argument", "fg=6"},
        {"builtin", "fg=2"},
        {"command", "fg=2"},
        {"comment", "fg=8"},
        {"dollar-double-quoted-argument", "fg=6"},
        {"dollar-quoted-argument", "fg=3"},
        {"double-quoted-argument", "fg=3"},
        {"function", "fg=2"},
        {"global-alias", "fg=2"},
        {"globbing", "fg=4"},
        {"hashed-command", "fg=2"},
        {"history-expansion", "fg=4"},
        {"precommand", "fg=2,underline"},
        {"reserved-word", "fg=3"},
        {"single-quoted-argument", "fg=3"},
        {"suffix-alias", "fg=2"},
        {"unknown-token", "fg=1,bold"},
    };
    EXPECT_EQ(plainScheme().highlightStyles(), expected);
}

TEST(HighlightStyles, SchemeColoursWinAndAddOperator) {
    const Pairs styles = fullScheme().highlightStyles();
    EXPECT_EQ(styles.size(), 24u);
    auto value = [&](const std::string& key) {
        for (const auto& [k, v] : styles) {
            if (k == key) {
                return v;
            }
        }
        return std::string("(none)");
    };
    EXPECT_EQ(value("commandseparator"), "fg=15");
    EXPECT_EQ(value("redirection"), "fg=15");
    for (const char* key : {"command", "builtin", "function", "alias", "suffix-alias", "global-alias",
                            "hashed-command", "arg0"}) {
        EXPECT_EQ(value(key), "fg=#1a2b3c") << key;
    }
    EXPECT_EQ(value("precommand"), "fg=#1a2b3c,underline");
    EXPECT_EQ(value("autodirectory"), "fg=#1a2b3c,underline");
    EXPECT_EQ(value("single-hyphen-option"), "(none)");
    EXPECT_TRUE(std::is_sorted(styles.begin(), styles.end()));
}

TEST(ColorFile, IsExactWithBothSwitches) {
    const std::string escapes =
        "\\e]4;0;rgb:ff/00/00\\a\\e]4;1;rgb:00/ff/00\\a\\e]4;2;rgb:00/00/00\\a\\e]4;3;rgb:00/00/00\\a\\e]4;4;rgb:00/"
        "00/00\\a\\e]4;5;rgb:00/00/00\\a\\e]4;6;rgb:00/00/00\\a\\e]4;7;rgb:00/00/00\\a\\e]4;8;rgb:00/00/00\\a\\e]4;9;"
        "rgb:00/00/00\\a\\e]4;10;rgb:00/00/00\\a\\e]4;11;rgb:00/00/00\\a\\e]4;12;rgb:00/00/00\\a\\e]4;13;rgb:00/00/"
        "00\\a\\e]4;14;rgb:00/00/00\\a\\e]4;15;rgb:00/00/00\\a\\e]10;rgb:ff/ff/ff\\a\\e]11;rgb:00/00/00\\a";
    const std::string expected =
        "# Compiled by Quillfen from the color scheme \"Tiny \"One\"\".\n"
        "# Do not edit: `quillfen colors set` writes this file again. `quillfen colors off` removes it.\n"
        "_quillfen_colors_api=1\n"
        "_quillfen_colors_set=$'" +
        escapes +
        "'\n"
        "_quillfen_colors_ls='di=1;34:ln=36:so=35:pi=33:ex=32:bd=1;33:cd=1;33:su=37;41:sg=30;43:tw=30;42:ow=34;42'\n"
        "_quillfen_colors_lsbsd='ExgxfxdxcxDxDxhbadacec'\n"
        "_quillfen_colors_syntax=(@suggestion 'fg=8' alias 'fg=2' arg0 'fg=2' autodirectory 'fg=2,underline' "
        "back-dollar-quoted-argument 'fg=6' back-double-quoted-argument 'fg=6' builtin 'fg=2' command 'fg=2' comment "
        "'fg=8' dollar-double-quoted-argument 'fg=6' dollar-quoted-argument 'fg=3' double-quoted-argument 'fg=3' "
        "function 'fg=2' global-alias 'fg=2' globbing 'fg=4' hashed-command 'fg=2' history-expansion 'fg=4' "
        "precommand 'fg=2,underline' reserved-word 'fg=3' single-quoted-argument 'fg=3' suffix-alias 'fg=2' "
        "unknown-token 'fg=1,bold')\n";
    // Control characters leave the name; nothing else changes in it.
    EXPECT_EQ(tinyScheme("Tiny \"One\"\n\t\x7f\xC2\x9B").zshScript(true, true), expected);
}

TEST(ColorFile, SwitchesOffGiveTheFirstFourLines) {
    const std::string text = tinyScheme("t").zshScript(false, false);
    EXPECT_EQ(count(text, '\n'), 4u);
    EXPECT_EQ(text.find("_quillfen_colors_ls"), std::string::npos);
    EXPECT_EQ(text.find("_quillfen_colors_syntax"), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\a'), std::string::npos);
    EXPECT_EQ(count(tinyScheme("t").zshScript(true, false), '\n'), 6u);
    EXPECT_EQ(count(tinyScheme("t").zshScript(false, true), '\n'), 5u);
}
