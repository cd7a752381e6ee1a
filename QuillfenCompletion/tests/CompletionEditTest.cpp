/*
 * Checks how a chosen suggestion becomes an edit of the command line. The helpers build a bare
 * suggestion and a completed line, and the line's edit method joins the kept prefix, the quoted
 * name and the text right of the cursor. The tests cover shell quoting, open quotes, tildes,
 * cursor markers and whether the word is finished. The last three look at comparing edits,
 * comparing suggestions and making control characters visible.
 */
#include <gtest/gtest.h>

#include "QuillfenCompletion/Completion.hpp"

namespace quillfen::completion {
namespace {

// The name is copied into displayName before it is moved into matchedName; the other order would
// leave displayName without its text.
Suggestion row(std::string name, SuggestionKind kind = SuggestionKind::arg) {
    Suggestion s;
    s.kind = kind;
    s.displayName = name;
    s.matchedName = std::move(name);
    return s;
}

// prefix is the part of left that stays, and the rest of left is the word to replace. Note that
// right comes last here.
Completion line(std::string left, std::string prefix, std::optional<char> quote = std::nullopt, std::string right = "") {
    Completion c;
    c.left = std::move(left);
    c.right = std::move(right);
    c.prefix = std::move(prefix);
    c.quote = quote;
    return c;
}

TEST(ShellQuoted, Table) {
    struct Case {
        std::string text;
        std::optional<char> quote;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt, ""},
        {"plain", std::nullopt, "plain"},
        {"my file.txt", std::nullopt, "my\\ file.txt"},
        {"my file.txt", '\'', "'my file.txt'"},
        {"it's", '\'', "'it'\\''s'"},
        {"$HOME", '"', "\"\\$HOME\""},
        {"a\"b\\c`d", '"', "\"a\\\"b\\\\c\\`d\""},
        {"hi!", '"', "'hi!'"},
        {"=foo", std::nullopt, "\\=foo"},
        {"a:=b", std::nullopt, "a:\\=b"},
        {"a=b", std::nullopt, "a=b"},
        {"a&b|c;d<e>f(g)h*i?j[k]l#m~n!o{p}q^r", std::nullopt,
         "a\\&b\\|c\\;d\\<e\\>f\\(g\\)h\\*i\\?j\\[k\\]l\\#m\\~n\\!o\\{p\\}q\\^r"},
        // A backslash before a newline would continue the line and lose it.
        {"two\nlines", std::nullopt, "'two\nlines'"},
        {"tab\there", std::nullopt, "'tab\there'"},
        {"two\nlines", '"', "'two\nlines'"},
        {"esc\x1b", std::nullopt, "'esc\x1b'"},
        {"caf\xc3\xa9", std::nullopt, "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shellQuoted(c.text, c.quote), c.expected) << c.text;
    }
}

TEST(CompletionEdit, QuotesTheWordForTheOpenQuote) {
    auto file = row("my file.txt", SuggestionKind::file);
    Edit bare = line("cat my\\ fi", "cat ").edit(file);
    EXPECT_EQ(bare.newLeft, "cat my\\ file.txt");
    EXPECT_EQ(bare.newRight, "");
    EXPECT_TRUE(bare.endsWord);
    // expectLeft repeats the left side the edit was worked out from.
    EXPECT_EQ(bare.expectLeft, "cat my\\ fi");

    Edit quoted = line("cat 'my fi", "cat ", '\'').edit(file);
    EXPECT_EQ(quoted.newLeft, "cat 'my file.txt'");
}

TEST(CompletionEdit, TildeStaysBareExceptForALocalFileNamedTilde) {
    auto folder = row("Documents/", SuggestionKind::folder);
    // The ~/ in front has to stay unquoted, or the shell would not expand it to the home folder.
    folder.insertPrefix = "~/";
    Edit edit = line("ls ~/Do", "ls ").edit(folder);
    EXPECT_EQ(edit.newLeft, "ls ~/Documents/");
    EXPECT_FALSE(edit.endsWord);

    // The tilde stays bare also when it is part of the name, while the space behind it is still
    // escaped.
    auto home = row("~/My Files/", SuggestionKind::arg);
    EXPECT_EQ(line("ls ~", "ls ").edit(home).newLeft, "ls ~/My\\ Files/");

    // Only the kind tells this row apart: a file really named ~ needs the backslash, or the shell
    // would put the home folder in its place.
    auto localTilde = row("~", SuggestionKind::file);
    EXPECT_EQ(line("ls ~", "ls ").edit(localTilde).newLeft, "ls \\~");
    // Inside an open quote the tilde is quoted like the rest.
    EXPECT_EQ(line("ls '~/Do", "ls ", '\'').edit(folder).newLeft, "ls '~/Documents/'");
}

TEST(CompletionEdit, SeparatorsAndWordEnds) {
    auto option = row("--output", SuggestionKind::option);
    // The separator is added to the name and a value has to follow, so the word is not finished.
    option.separator = "=";
    Edit withSeparator = line("curl --ou", "curl ").edit(option);
    EXPECT_EQ(withSeparator.newLeft, "curl --output=");
    EXPECT_FALSE(withSeparator.endsWord);

    auto plain = row("--verbose", SuggestionKind::option);
    EXPECT_TRUE(line("curl --ve", "curl ").edit(plain).endsWord);
    // A name that ends in = leaves the word open even without a separator, just as a folder does.
    EXPECT_FALSE(line("x ", "x ").edit(row("key=")).endsWord);
    EXPECT_FALSE(line("x ", "x ").edit(row("dir/", SuggestionKind::folder)).endsWord);
}

TEST(CompletionEdit, InsertValueWithCursorMarker) {
    auto commit = row("commit", SuggestionKind::subcommand);
    // The first marker splits the text: what stands before it ends the left side, and the rest
    // goes in front of " --amend". The second marker is removed without effect.
    commit.insertValue = "commit -m '{cursor}'{cursor}";
    Edit edit = line("git co", "git ", std::nullopt, " --amend").edit(commit);
    EXPECT_EQ(edit.newLeft, "git commit -m '");
    EXPECT_EQ(edit.newRight, "' --amend");
    EXPECT_FALSE(edit.endsWord);

    auto noMarker = row("x");
    // An insertValue is shell text and goes in as it stands; quoting would stop $(x) from running.
    // Without a marker the word counts as finished.
    noMarker.insertValue = "$(x)";
    Edit raw = line("a x", "a ").edit(noMarker);
    EXPECT_EQ(raw.newLeft, "a $(x)");
    EXPECT_TRUE(raw.endsWord);
}

TEST(CompletionEdit, ReplacementIsInsertedUnquoted) {
    auto shell = row("a b");
    // The replacement takes the place of the whole word, the opening quote included, and brings
    // its own flag for the word end.
    shell.replacement = Replacement{"a\\ b/", false};
    Edit edit = line("ls \"a", "ls ", '"').edit(shell);
    EXPECT_EQ(edit.newLeft, "ls a\\ b/");
    EXPECT_FALSE(edit.endsWord);
}

TEST(EditChangesNothing, ComparesTheJoinedLine) {
    // Both pairs join to abc, so moving only the cursor counts as no change, and the endsWord flag
    // plays no part either.
    EXPECT_TRUE((Edit{"ab", "c", "a", "bc", true}.changesNothing()));
    EXPECT_TRUE((Edit{"ab", "c", "ab", "c", false}.changesNothing()));
    EXPECT_FALSE((Edit{"ab", "c", "abc", "d", true}.changesNothing()));
}

TEST(SuggestionEquality, EveryFieldCounts) {
    auto a = row("x");
    auto b = a;
    EXPECT_EQ(a, b);
    b.id = 1;
    EXPECT_NE(a, b);
    b = a;
    // An empty context is a value of its own and differs from the context that row leaves unset.
    b.usageContext = "";
    EXPECT_NE(a, b);
}

TEST(EscapingControlCharacters, Table) {
    EXPECT_EQ(escapingControlCharacters(""), "");
    EXPECT_EQ(escapingControlCharacters("a\tb"), "a\\u{9}b");
    EXPECT_EQ(escapingControlCharacters("\x1b[0m"), "\\u{1B}[0m");
    EXPECT_EQ(escapingControlCharacters("\x7f"), "\\u{7F}");
    // These two bytes are the single control character U+0085. The no-break space below also
    // starts with \xc2 but is no control character and stays.
    EXPECT_EQ(escapingControlCharacters("\xc2\x85"), "\\u{85}");
    EXPECT_EQ(escapingControlCharacters("\xc2\xa0 caf\xc3\xa9 \xe2\x9c\x93"), "\xc2\xa0 caf\xc3\xa9 \xe2\x9c\x93");
    // Each ill-formed byte is a U+FFFD of its own.
    EXPECT_EQ(escapingControlCharacters("a\xe2\x9c\x01\xff"), "a\xef\xbf\xbd\xef\xbf\xbd\\u{1}\xef\xbf\xbd");
}

} // namespace
} // namespace quillfen::completion
