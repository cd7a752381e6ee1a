/*
 * Pins down the command tree that CommandTree builds: the order and visibility of commands, their
 * arguments and suggested values, lookup by path, the routes to the helper program, and the
 * settings commands made from a catalogue. Each test builds its own tree and reads it through
 * subcommand, node, resolve or helperRoute; some also render a page through CommandHelp to see the
 * nodes in use. Positions are checked as well as contents, so a command or value inserted in the
 * middle shifts the indices used here.
 */
#include "cli-commands/CommandHelp.hpp"
#include "cli-commands/CommandTree.hpp"

#include <gtest/gtest.h>

using namespace quillfen::cli;

namespace {
std::vector<std::string> names(const std::vector<const CommandNode*>& nodes) {
    std::vector<std::string> out;
    for (const auto* n : nodes) {
        out.push_back(n->name);
    }
    return out;
}
} // namespace

TEST(CommandTree, RootOrderAndHiddenCommands) {
    CommandNode root = CommandTree::root();
    std::vector<std::string> all;
    for (const auto& s : root.subcommands) {
        all.push_back(s.name);
    }
    EXPECT_EQ(all, (std::vector<std::string>{"install", "uninstall", "settings", "theme", "colors", "icons", "runtime",
                                             "xcode", "help", "complete", "preview", "listen", "hook", "dir",
                                             "replace", "spec"}));
    // The seven hidden commands come after the nine visible ones in the tree, and filtering keeps
    // the order of the rest.
    EXPECT_EQ(names(root.visibleSubcommands()),
              (std::vector<std::string>{"install", "uninstall", "settings", "theme", "colors", "icons", "runtime",
                                        "xcode", "help"}));
    ASSERT_TRUE(root.subcommand("replace"));
    EXPECT_TRUE(root.subcommand("replace")->hidden);
    // Being hidden only takes a command out of the lists: asked for by name, it still has a help
    // page.
    std::string page = CommandHelp::helpText(root, {"replace"}, 80);
    // rfind with position 0 can match only at the start, so this is a prefix test. The usage line
    // is wrapped after 69 columns, which is why the last of the five arguments is not in the
    // expected text.
    EXPECT_EQ(page.rfind("Ask a shell to replace its command line\n\nUsage: quillfen replace <pid> <expect-left> "
                         "<expect-right> <new-left>\n",
                         0),
              0u)
        << page;
    // Two separate builds must compare equal, so nothing that varies from call to call may enter
    // the tree.
    EXPECT_EQ(CommandTree::root(), CommandTree::root());
}

TEST(CommandTree, HelpSuggestsTheVisibleCommands) {
    CommandNode root = CommandTree::root();
    const CommandNode* help = root.subcommand("help");
    ASSERT_TRUE(help);
    std::vector<ArgumentValue> expected;
    // The first eight commands are the visible ones without help itself, which stands ninth and is
    // not offered as its own argument.
    for (int i = 0; i < 8; ++i) {
        expected.emplace_back(root.subcommands[i].name, root.subcommands[i].summary);
    }
    EXPECT_EQ(help->arguments.at(0).suggestions, expected);
}

TEST(CommandTree, ShellArguments) {
    CommandNode root = CommandTree::root();
    const auto& install = root.subcommand("install")->arguments.at(0);
    const auto& uninstall = root.subcommand("uninstall")->arguments.at(0);
    const auto& hook = root.subcommand("hook")->arguments.at(0);
    EXPECT_TRUE(install.optional);
    EXPECT_TRUE(uninstall.optional);
    EXPECT_FALSE(hook.optional);
    // The three commands share the same closed list of shells in the same order; they differ in
    // whether the shell may be left out, which hook does not allow.
    for (const auto* a : {&install, &uninstall, &hook}) {
        EXPECT_TRUE(a->onlySuggestions);
        ASSERT_EQ(a->suggestions.size(), 2u);
        EXPECT_EQ(a->suggestions[0].value, "zsh");
        EXPECT_EQ(a->suggestions[1].value, "bash");
    }
    EXPECT_EQ(install.summary, "The shell to set up (zsh when left out)");
    // With the summary evened out, the two arguments must be equal, so the summary is the one
    // compared field in which they differ.
    CommandArgument differs = uninstall;
    differs.summary = install.summary;
    EXPECT_EQ(differs, install);
}

TEST(CommandTree, FlagsAndExternal) {
    CommandNode root = CommandTree::root();
    std::vector<std::string> alone;
    // A std::function, because the lambda has to call itself through the captured variable. It
    // notes a node before its children, so the paths come out in tree order, and the root has the
    // empty path.
    std::function<void(const CommandNode&, std::string)> walk = [&](const CommandNode& n, std::string path) {
        if (n.runsAlone) {
            alone.push_back(path);
        }
        for (const auto& s : n.subcommands) {
            walk(s, path + "/" + s.name);
        }
    };
    walk(root, "");
    EXPECT_EQ(alone, (std::vector<std::string>{"", "/settings", "/icons", "/icons/font"}));
    // An empty list and no list mean different things: runtime is handed over with no words put in
    // front, xcode with the word "xcode" in front, and migrate has no value because the tool
    // handles it itself.
    EXPECT_EQ(root.subcommand("runtime")->external, std::vector<std::string>{});
    EXPECT_EQ(root.subcommand("xcode")->external, std::vector<std::string>{"xcode"});
    EXPECT_FALSE(root.node({"runtime", "migrate"})->external);
    const auto& replace = root.subcommand("replace")->arguments;
    ASSERT_EQ(replace.size(), 5u);
    for (const auto& a : replace) {
        EXPECT_FALSE(a.optional);
        EXPECT_TRUE(a.suggestions.empty());
    }
}

TEST(CommandTree, ManagerSuggestions) {
    CommandNode root = CommandTree::root();
    const auto& s = root.node({"runtime", "migrate"})->arguments.at(0).suggestions;
    // The size is asserted first because the fixed indices below, up to 15, would otherwise read
    // past the end.
    ASSERT_EQ(s.size(), 16u);
    EXPECT_EQ(s[0], ArgumentValue("nvm", "nvm: node"));
    EXPECT_EQ(s[10], ArgumentValue("sdkman", "SDKMAN!: java"));
    EXPECT_EQ(s[11], ArgumentValue("asdf", "asdf: every language Quillfen has"));
    EXPECT_EQ(s[15], ArgumentValue("xcodes", "Xcodes: xcode"));
    const std::vector<std::string> everyButXcode{"node",   "go",     "java",   "python", "ruby",   "bun",  "deno",
                                                 "zig",    "erlang", "elixir", "gleam",  "dotnet", "dart", "julia"};
    // The 14 tools are compared in order. For a manager that covers them all, the suggestion says
    // "every language" instead of naming each; xcode is not among them, though the summary of
    // runtime does end with it.
    EXPECT_EQ(legacyManagers()[11].tools, everyButXcode);
    EXPECT_EQ(legacyManagers()[12].tools, everyButXcode);
    EXPECT_EQ(root.subcommand("runtime")->summary,
              "Language versions: node, go, java, python, ruby, bun, deno, zig, erlang, elixir, gleam, dotnet, dart, "
              "julia, xcode");
}

TEST(CommandTree, ThemeColorsIconsShapes) {
    CommandNode root = CommandTree::root();
    // Setting a theme needs a name, while a preview can do without; its argument completes file
    // paths.
    EXPECT_FALSE(root.node({"theme", "set"})->arguments[0].optional);
    EXPECT_TRUE(root.node({"theme", "preview"})->arguments[0].optional);
    EXPECT_EQ(root.node({"theme", "preview"})->arguments[0].template_, Template::filepaths);
    const auto& native = root.node({"colors", "native"})->arguments;
    EXPECT_EQ(native[0].suggestions, std::vector<ArgumentValue>{ArgumentValue("off")});
    EXPECT_EQ(native[1].suggestions.back().value, "all");
    EXPECT_EQ(native[1].suggestions.size(), 5u);
    const auto& terminal = root.node({"icons", "font", "off"})->arguments.at(0);
    ASSERT_EQ(terminal.suggestions.size(), 15u);
    EXPECT_EQ(terminal.suggestions[6], ArgumentValue("vscode-insiders", "VS Code Insiders"));
    // The terminals of macOS alone are no choice on Linux.
    for (const auto& suggestion : terminal.suggestions) {
        for (const char* gone : {"terminal", "iterm2", "kaku", "cmux"}) {
            EXPECT_NE(suggestion.value, gone);
        }
    }
    // Both commands must offer the same terminal argument, so a change to one has to reach the
    // other.
    EXPECT_EQ(terminal, root.node({"icons", "on"})->arguments.at(0));
    const auto& family = root.node({"icons", "font"})->arguments.at(0);
    EXPECT_TRUE(family.optional && family.variadic);
}

TEST(CommandTree, Resolve) {
    CommandNode root = CommandTree::root();
    // Resolving stops at the first unknown word and does not skip it: "set" exists under colors
    // but is not reached behind "nosuch". Surplus words are dropped, and case matters.
    EXPECT_EQ(root.resolve({"colors", "nosuch", "set"}), std::vector<std::string>{"colors"});
    EXPECT_EQ(root.resolve({"colors", "set", "x"}), (std::vector<std::string>{"colors", "set"}));
    EXPECT_TRUE(root.resolve({"Install"}).empty());
    // Unlike resolve, node wants the whole path to be known and returns null for a partial match.
    EXPECT_EQ(root.node({"colors", "nosuch"}), nullptr);
}

TEST(CommandTree, HelperRoutes) {
    CommandNode root = CommandTree::runtimesCommands();
    root.name = "qf";
    struct Case {
        std::vector<std::string> words;
        std::optional<HelperRoute> route;
    };
    // The route holds the name the helper shows for itself and the words passed on. Only the word
    // straight after runtime can keep a call in the tool: "runtime migrate" has no route, while
    // "runtime list migrate" goes to the helper with both words. For xcode the word itself is
    // passed along, so the shown name is just "qf".
    std::vector<Case> cases{
        {{"runtime"}, HelperRoute{"qf runtime", {}}},
        {{"runtime", "install", "node", "22"}, HelperRoute{"qf runtime", {"install", "node", "22"}}},
        {{"runtime", "list", "--json"}, HelperRoute{"qf runtime", {"list", "--json"}}},
        {{"runtime", "list", "migrate"}, HelperRoute{"qf runtime", {"list", "migrate"}}},
        {{"xcode"}, HelperRoute{"qf", {"xcode"}}},
        {{"xcode", "select", "16.2"}, HelperRoute{"qf", {"xcode", "select", "16.2"}}},
        {{"runtime", "migrate"}, std::nullopt},
        {{}, std::nullopt},
        {{"colors"}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The message names the first word, and the check guards the row that has none.
        EXPECT_EQ(root.helperRoute(c.words), c.route) << (c.words.empty() ? "" : c.words[0]);
    }
}

TEST(SettingsNodes, BuiltFromTheCatalogue) {
    SettingsCatalogView catalog;
    catalog.groups = {{"popup", "The popup."}};
    // The blank line in the long text separates two paragraphs, which become two entries in the
    // node's details.
    SettingInfo withValues{"popup.theme", "The theme", std::string("First.\n\nSecond."), "system, light or dark",
                           {{"system", ""}, {"light", ""}, {"dark", ""}}, std::string("system"), false};
    // Its default is present but empty, so the details below end without a default sentence. One
    // value has a summary, which makes the page list the values in rows.
    SettingInfo described{"popup.size", "Size", std::nullopt, "small or big", {{"small", "Small"}, {"big", ""}},
                          std::string(""), false};
    SettingInfo readOnly{"app.version", "Version", std::nullopt, "text", {}, std::nullopt, true};
    catalog.infos = {withValues, described, readOnly};
    catalog.textPartPatterns = {{"prompt.text-<n>.text", "Your text", std::nullopt, "text", {}, std::nullopt, false}};
    CommandNode root = CommandTree::root(catalog);
    const CommandNode* set = root.node({"settings", "set"});
    ASSERT_TRUE(set);
    // The read-only setting gets no command under set, but get still suggests it, giving 3. The
    // text part pattern appears in neither.
    EXPECT_EQ(names(set->visibleSubcommands()), (std::vector<std::string>{"popup.theme", "popup.size"}));
    EXPECT_EQ(root.node({"settings", "get"})->arguments[0].suggestions.size(), 3u);

    const CommandNode* theme = root.node({"settings", "set", "popup.theme"});
    EXPECT_EQ(theme->details, (std::vector<std::string>{"First.", "Second.",
                                                        "Values: system, light or dark. Default: system."}));
    std::string page = CommandHelp::helpText(root, {"settings", "set", "popup.theme"}, 80);
    EXPECT_NE(page.find("Usage: quillfen settings set popup.theme <value>\n"), std::string::npos) << page;
    EXPECT_NE(page.find("<value>  The new value: system, light or dark. Values: system, light, dark.\n"),
              std::string::npos)
        << page;
    const CommandNode* size = root.node({"settings", "set", "popup.size"});
    EXPECT_EQ(size->details, std::vector<std::string>{"Values: small or big."});
    page = CommandHelp::helpText(root, {"settings", "set", "popup.size"}, 80);
    // The row of "big" is padded to the summary column although its summary is empty, so the
    // trailing spaces belong to the expected text.
    EXPECT_NE(page.find("      small  Small\n      big    \n"), std::string::npos) << page;

    page = CommandHelp::helpText(root, {"settings", "set"}, 80);
    // With a subcommand for each writable setting, the page still shows a generic key and value
    // and has no command list; the patterns get a section of their own.
    EXPECT_NE(page.find("Usage: quillfen settings set <key> <value>\n"), std::string::npos) << page;
    EXPECT_EQ(page.find("Commands:"), std::string::npos);
    EXPECT_NE(page.find("Text parts:\n  prompt.text-<n>.text  Your text\n"), std::string::npos) << page;
    EXPECT_EQ(CommandHelp::usageLines(root, {"settings"}, 80).at(0), "quillfen settings [<command>]");
}
