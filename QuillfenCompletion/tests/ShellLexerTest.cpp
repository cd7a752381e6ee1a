/*
 * Pins how ShellLexer cuts a shell line into commands and words. context() is checked for the
 * command at the end of the text: its finished words come back as tokens, and the word still being
 * typed as current, with its start, its open quote and whether it is a redirect target. commands()
 * is checked over a whole line. Both drop assignments that lead a command, and isAssignment() is
 * tested for the word shape that counts as one.
 */
#include "QuillfenCompletion/ShellLexer.hpp"

#include <gtest/gtest.h>

using namespace quillfen::completion;

namespace {

// Keeps the unquoted values alone, so the tables can list words without offsets and quote states.
std::vector<std::string> values(const std::vector<ShellToken>& tokens) {
    std::vector<std::string> out;
    for (const ShellToken& t : tokens) {
        out.push_back(t.value);
    }
    return out;
}

} // namespace

TEST(ShellLexer, CommandContextTable) {
    struct Case {
        std::string text;
        // Finished words of the command that reaches the end of the text. Earlier commands,
        // leading assignments and redirect targets are left out, so `ls | grep fo` gives grep
        // alone.
        std::vector<std::string> tokens;
        std::string current;
        // Counted in the raw text, quotes included: in `git commit -m "add tests` the opening
        // quote sits at 14, so the word starts there, not at 15. An empty word starts at the end
        // of the text, as `ls ` shows with 3.
        std::size_t rawStart;
        std::optional<char> openQuote;
        bool redirect;
    };
    // Inside double quotes a backslash goes away before a quote, `$` or another backslash, but
    // stays before x. At the end of the text it is dropped from a bare word (`ch\` gives ch) and
    // kept inside an open double quote.
    std::vector<Case> cases = {
        {"git commit -m \"add tests", {"git", "commit", "-m"}, "add tests", 14, '"', false},
        {"FOO=1 BAR=2 make inst", {"make"}, "inst", 17, std::nullopt, false},
        {"FOO=1 BAR=2 ", {}, "", 12, std::nullopt, false},
        {"ls | grep fo", {"grep"}, "fo", 10, std::nullopt, false},
        {"echo $(git ch", {"git"}, "ch", 11, std::nullopt, false},
        {"cat >out", {"cat"}, "out", 5, std::nullopt, true},
        {"cat > ", {"cat"}, "", 6, std::nullopt, true},
        {"cat >> f", {"cat"}, "f", 7, std::nullopt, true},
        {"cmd 2>/dev/null arg ", {"cmd", "arg"}, "", 20, std::nullopt, false},
        {"echo 'a\\b' ", {"echo", "a\\b"}, "", 11, std::nullopt, false},
        {"echo \"a\\\"b\\$c\\\\d\\x\" ", {"echo", "a\"b$c\\d\\x"}, "", 20, std::nullopt, false},
        {"echo \"ab\\", {"echo"}, "ab\\", 5, '"', false},
        {"echo a\\ b", {"echo"}, "a b", 5, std::nullopt, false},
        {"echo a\\\nb", {"echo"}, "ab", 5, std::nullopt, false},
        {"ls ", {"ls"}, "", 3, std::nullopt, false},
        {"a; b && c || d ", {"d"}, "", 15, std::nullopt, false},
        {"x `y z", {"y"}, "z", 5, std::nullopt, false},
        {"(cd x", {"cd"}, "x", 4, std::nullopt, false},
        {"", {}, "", 0, std::nullopt, false},
        {"git ch\\", {"git"}, "ch", 4, std::nullopt, false},
        {"git 'it''s'", {"git"}, "its", 4, std::nullopt, false},
    };
    for (const Case& c : cases) {
        CommandContext ctx = ShellLexer::context(c.text);
        EXPECT_EQ(values(ctx.tokens), c.tokens) << c.text;
        EXPECT_EQ(ctx.current.value, c.current) << c.text;
        EXPECT_EQ(ctx.current.rawStart, c.rawStart) << c.text;
        EXPECT_EQ(ctx.current.openQuote, c.openQuote) << c.text;
        EXPECT_EQ(ctx.currentIsRedirectTarget, c.redirect) << c.text;
        for (const ShellToken& t : ctx.tokens) {
            EXPECT_EQ(t.openQuote, std::nullopt) << c.text;
        }
    }
}

TEST(ShellLexer, TokensKeepTheirRawStart) {
    // The dropped `x=1` still counts towards the offsets, so git starts at 4. The quoted word
    // starts at its quote, 9, and `\c` at its backslash, 15.
    CommandContext ctx = ShellLexer::context("x=1 git  'a b' \\c d");
    ASSERT_EQ(ctx.tokens.size(), 3u);
    EXPECT_EQ(ctx.tokens[0].rawStart, 4u);
    EXPECT_EQ(ctx.tokens[1].rawStart, 9u);
    EXPECT_EQ(ctx.tokens[1].value, "a b");
    EXPECT_EQ(ctx.tokens[2].rawStart, 15u);
    EXPECT_EQ(ctx.tokens[2].value, "c");
    EXPECT_EQ(ctx.current.rawStart, 18u);
}

TEST(ShellLexer, CommandsOfALine) {
    struct Case {
        std::string line;
        std::vector<std::vector<std::string>> commands;
    };
    // A substitution is a command of its own, listed after the words before it. A command made of
    // assignments alone leaves no entry, and a word whose quote is still open is left out.
    std::vector<Case> cases = {
        {"cd x && FOO=1 make test; echo \"a|b\"", {{"cd", "x"}, {"make", "test"}, {"echo", "a|b"}}},
        {"git commit -m \"unfinished", {{"git", "commit", "-m"}}},
        {"A=1; B=2", {}},
        {"ls $(pwd) | wc -l", {{"ls"}, {"pwd"}, {"wc", "-l"}}},
        {"cat <in >out 2>&1 x", {{"cat"}, {"1", "x"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> got;
        for (const auto& command : ShellLexer::commands(c.line)) {
            EXPECT_FALSE(command.empty());
            got.push_back(values(command));
        }
        EXPECT_EQ(got, c.commands) << c.line;
    }
}

// The name before the first `=` must start with an ASCII letter or underscore; digits may follow.
// `a9=b=c` passes because the second `=` belongs to the value.
TEST(ShellLexer, Assignments) {
    auto a = [](const char* v) { return ShellLexer::isAssignment(ShellToken{v, 0, std::nullopt}); };
    EXPECT_TRUE(a("FOO=1"));
    EXPECT_TRUE(a("_x="));
    EXPECT_TRUE(a("a9=b=c"));
    EXPECT_FALSE(a("1A=b"));
    EXPECT_FALSE(a("=x"));
    EXPECT_FALSE(a("a-b=c"));
    EXPECT_FALSE(a("\xC3\xA9t\xC3\xA9=1"));
    EXPECT_FALSE(a("plain"));
}
