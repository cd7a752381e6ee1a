/*
 * Checks how ShellRequest turns typed text into a question for the shell and ranks what comes
 * back. make() either refuses or returns a request holding the line to ask with, the query to
 * match and the prefix. suggestions() then filters, orders and limits the shell's items by that
 * query and wraps them in a Completion. The store used here knows git alone, because a command
 * that has a spec is refused unless the request is forced.
 */
#include "QuillfenCompletion/ShellRequest.hpp"

#include <gtest/gtest.h>

#include "testing/TempHome.hpp"

using namespace quillfen::completion;
using quillfen::protocol::ShellCompletionItem;
using quillfen::testing::TempHome;
using quillfen::testing::writeFile;

namespace {

// The order of the members matters: dir is built from home, so home must be declared first. The
// files are written before the store is opened because SpecStore reads its index in the
// constructor and throws without one.
struct Store {
    TempHome home;
    std::filesystem::path dir = home.root() / "specs";
    std::unique_ptr<SpecStore> store;
    Store() {
        writeFile(dir / "index.json", R"({"completions":["git"]})");
        writeFile(dir / "git.json", R"({"name":"git"})");
        store = std::make_unique<SpecStore>(dir);
    }
};

// Gives defaults to the arguments that rarely change. The order differs from make(): force comes
// before skip and aliases here, and after them there.
std::optional<ShellRequest> request(const SpecStore& store, const std::string& left, const std::string& right = "",
                                    bool force = false, std::set<std::string> skip = {},
                                    std::map<std::string, std::string> aliases = {}) {
    return ShellRequest::make(left, right, skip, aliases, force, store);
}

std::vector<std::string> displays(const Completion& c) {
    std::vector<std::string> out;
    for (const auto& s : c.suggestions) {
        out.push_back(s.displayName);
    }
    return out;
}

} // namespace

TEST(ShellRequest, LinesQueriesAndPrefixes) {
    Store s;
    struct Case {
        const char* left;
        const char* line;
        const char* query;
        const char* prefix;
    };
    std::vector<Case> cases = {
        {"ls ~/Doc", "ls ~/", "Doc", "ls "},
        {"cd .conf", "cd .", ".conf", "cd "},
        {"mytool --am", "mytool -", "--am", "mytool "},
        {"mytool --level=hi", "mytool --level=", "hi", "mytool "},
        {"mytool a\\ b/c", "mytool a\\ b/", "c", "mytool "},
        {"mytool ", "mytool ", "", "mytool "},
    };
    for (const Case& c : cases) {
        auto r = request(*s.store, c.left);
        ASSERT_TRUE(r.has_value()) << c.left;
        EXPECT_EQ(r->line, c.line) << c.left;
        EXPECT_EQ(r->query, c.query) << c.left;
        EXPECT_EQ(r->prefix, c.prefix) << c.left;
        EXPECT_EQ(r->command, std::string(c.left).substr(0, std::string(c.left).find(' ')));
        EXPECT_FALSE(r->exact);
        // exactly() puts the full typed text back as the line and keeps the query as it was.
        ShellRequest e = r->exactly();
        EXPECT_EQ(e.line, c.left);
        EXPECT_TRUE(e.exact);
        EXPECT_EQ(e.query, r->query);
    }
}

TEST(ShellRequest, WhenTheShellIsNotAsked) {
    Store s;
    // Text on the right may not continue the word: `o` refuses the request, while a space or a
    // no-break space (C2 A0 in UTF-8) lets it through. The byte FF cannot occur in UTF-8 and
    // refuses too, even with a space after it.
    EXPECT_FALSE(request(*s.store, "ls fo", "o").has_value());
    EXPECT_TRUE(request(*s.store, "ls fo", " x").has_value());
    EXPECT_TRUE(request(*s.store, "ls fo", "\xc2\xa0x").has_value());
    EXPECT_FALSE(request(*s.store, "ls fo", "\xff ").has_value());
    // An open quote, a redirect target and a command name that is still being typed are each
    // refused.
    EXPECT_FALSE(request(*s.store, "ls \"fo").has_value());
    EXPECT_FALSE(request(*s.store, "ls >fo").has_value());
    EXPECT_FALSE(request(*s.store, "ls").has_value());
    // The skip set wins over force, which is true here.
    EXPECT_FALSE(request(*s.store, "ls x", "", true, {"ls"}).has_value());
    // git has a spec, so the shell is not asked, whether git is typed plainly, by path or through
    // an alias. The alias text `git -C x` counts by its command word.
    EXPECT_FALSE(request(*s.store, "git ch").has_value());
    EXPECT_FALSE(request(*s.store, "/usr/bin/git ch").has_value());
    EXPECT_FALSE(request(*s.store, "g ch", "", false, {}, {{"g", "git -C x"}}).has_value());
    // Force overrides the spec, and the same text that was refused above now gives a request.
    auto forced = request(*s.store, "git ch", "", true);
    ASSERT_TRUE(forced.has_value());
    EXPECT_EQ(forced->command, "git");
}

TEST(ShellRequest, RankingTheShellsAnswer) {
    Store s;
    auto r = request(*s.store, "mytool co");
    ASSERT_TRUE(r.has_value());
    // xcom holds `co` in the middle of a word and is refused, while in git-commit the match begins
    // right after a dash and counts.
    std::vector<ShellCompletionItem> items = {
        {"files", "xcom", "xcom", "", false},        // no match
        {"commands", "git-commit", "git-commit", "commit it", false}, // fuzzy
        {"options", "--co", "", "", false},          // empty display: never shown
        {"commands", "co", "co", "", false},         // prefix
        {"commands", "Copy", "Copy", "", false},     // case-insensitive prefix
        {"other", "co", "co again", "", false},      // same insert as an earlier item
        {"directories", "config/", "config/", "", true},
    };
    Completion ranked = r->suggestions(items, false, 200);
    // Prefixes in the typed case come first, then the prefix that matches when case is ignored,
    // then the match inside the name.
    EXPECT_EQ(displays(ranked), (std::vector<std::string>{"co", "config/", "Copy", "git-commit"}));
    EXPECT_EQ(ranked.suggestions[0].kind, SuggestionKind::subcommand);
    EXPECT_EQ(ranked.suggestions[1].kind, SuggestionKind::folder);
    EXPECT_EQ(ranked.suggestions[1].replacement, (Replacement{"config/", false}));
    EXPECT_EQ(ranked.suggestions[3].description, "commit it");
    // Highlights are positions in the display name: in git-commit the c is at 4 and the o at 5.
    EXPECT_EQ(ranked.suggestions[3].highlights, (std::vector<int>{4, 5}));
    // The id follows the ranking: Copy is third in the result, so it has 2, although its index in
    // items is 4.
    EXPECT_EQ(ranked.suggestions[2].id, 2);
    EXPECT_EQ(ranked.suggestions[0].replacement, (Replacement{"co", true}));
    EXPECT_EQ(ranked.query, "co");
    EXPECT_EQ(ranked.prefix, "mytool ");
    EXPECT_FALSE(ranked.asksShell);
    EXPECT_EQ(ranked.quote, std::nullopt);

    // With the second argument true the query is not applied: the shell's order stays and xcom
    // returns without highlights. The item with an empty display and the repeated insert text are
    // still left out.
    Completion all = r->suggestions(items, true, 200);
    EXPECT_EQ(displays(all), (std::vector<std::string>{"xcom", "git-commit", "co", "Copy", "config/"}));
    EXPECT_TRUE(all.suggestions[0].highlights.empty());
    // The last argument is the greatest number of suggestions, and 0 gives an empty list.
    EXPECT_TRUE(r->suggestions(items, false, 0).suggestions.empty());
    EXPECT_EQ(r->suggestions(items, false, 2).suggestions.size(), 2u);

    // The earlier item with an insert text wins even when it does not match.
    std::vector<ShellCompletionItem> shadowed = {{"x", "same", "zzz", "", false}, {"x", "same", "co", "", false}};
    // The first item claims the insert text `same` and then fails to match `co`, so the second,
    // which would match, is already gone as a repeat.
    EXPECT_TRUE(r->suggestions(shadowed, false, 10).suggestions.empty());
}

TEST(ShellRequest, Kinds) {
    Store s;
    auto r = request(*s.store, "t ");
    struct Case {
        ShellCompletionItem item;
        SuggestionKind kind;
    };
    // For all-files the directory flag decides between folder and file; the slash in `d/` does
    // not. A leading dash makes an option even under the tag values. Tags are compared with case,
    // so `Options` falls through to arg.
    std::vector<Case> cases = {
        {{"all-files", "d/", "d/", "", true}, SuggestionKind::folder},
        {{"all-files", "d/", "d/", "", false}, SuggestionKind::file},
        {{"local-directories", "x", "x", "", false}, SuggestionKind::file},
        {{"options", "x", "x", "", false}, SuggestionKind::option},
        {{"values", "-x", "-x", "", false}, SuggestionKind::option},
        {{"commands", "x", "x", "", false}, SuggestionKind::subcommand},
        {{"values", "x", "x", "", false}, SuggestionKind::arg},
        {{"Options", "x", "x", "", false}, SuggestionKind::arg},
    };
    for (const Case& c : cases) {
        auto done = r->suggestions({c.item}, true, 5);
        // Stops the test if the list is empty, since the next line reads its first element.
        ASSERT_EQ(done.suggestions.size(), 1u);
        EXPECT_EQ(done.suggestions[0].kind, c.kind) << c.item.tag << " " << c.item.display;
    }
}
