/*
 * Feeds words one at a time to Walker and checks where it then stands: the path, the pending
 * option, the options used, the uses to be learned and the candidates offered. The specs come from
 * a shared fixture store, from JSON parsed in place, or from two generated specs that load each
 * other. The last tests cover path candidates, whose records are made from a folder listing, may
 * be shared through HeldPathRecords, and must outlive the candidates that point into them.
 */
#include <gtest/gtest.h>

#include "QuillfenCompletion/tests/EngineFixture.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::completion {
namespace {

using testsupport::walk;

class WalkerTest : public ::testing::Test {
protected:
    std::shared_ptr<SpecStore> store = testsupport::fixtureStore();
    std::set<std::string> skipping;

    // Expects each word to be accepted, so tests of a refused word call consume directly for that
    // word.
    Walker fed(std::initializer_list<std::string> words, const std::string& command = "tool") {
        Walker w = walk(*store, skipping, command);
        for (const auto& word : words) {
            EXPECT_TRUE(w.consume(word)) << word;
        }
        return w;
    }
    // Joins the option's first name and the index of the value it waits for: "--pair#1" has its
    // first value and wants the second. An empty string means that no option is waiting.
    static std::string pending(const Walker& w) {
        return w.pendingOption ? w.pendingOption->info.names.front() + "#" + std::to_string(w.pendingIndex) : "";
    }
    // Copies the names out, because info points at records that the list may own and many callers
    // pass a temporary list.
    static std::vector<std::string> offered(const std::vector<Candidate>& list) {
        std::vector<std::string> out;
        for (const auto& c : list) {
            out.push_back(c.info->names.front());
        }
        return out;
    }
    static std::vector<std::string> offered(const Candidates& list) { return offered(list.items); }
    std::vector<std::string> optionNames(const Walker& w) { return offered(w.optionCandidates()); }
};

TEST_F(WalkerTest, RunsOfOneLetterOptions) {
    // The option -b takes a value, so the rest of the word, "c", fills it and nothing is pending.
    // In "-ab" nothing is left for it, so it waits for the next word, and that word does not count
    // as positional.
    auto w = fed({"-abc"});
    EXPECT_EQ(pending(w), "");
    EXPECT_EQ(w.usedOptions.count("-a"), 1u);
    EXPECT_EQ(w.usedOptions.count("-b"), 1u);
    auto v = fed({"-ab"});
    EXPECT_EQ(pending(v), "-b#0");
    EXPECT_TRUE(v.consume("value"));
    EXPECT_EQ(pending(v), "");
    EXPECT_FALSE(v.sawPositional);
    // An unknown letter stops the run.
    auto u = fed({"-aza"});
    // The second "a" comes after the unknown "z" and is not counted, so the count is 1 and not 2.
    EXPECT_EQ(u.usedOptions.at("-a"), 1);
}

TEST_F(WalkerTest, InlineValuesAndSeparators) {
    EXPECT_EQ(pending(fed({"--name=value"})), "");
    // The joined text fills only the first of two values, so the option goes on waiting for the
    // second.
    EXPECT_EQ(pending(fed({"--pair=one"})), "--pair#1");
    // This option accepts its value only when joined by the separator. Written alone it leaves
    // nothing pending, and the next word is positional.
    auto sep = fed({"--sep"});
    EXPECT_EQ(pending(sep), "");
    EXPECT_TRUE(sep.consume("word"));
    EXPECT_TRUE(sep.sawPositional);
}

TEST_F(WalkerTest, SeparatorsNamedByTheSpec) {
    auto spec = parseSpec(R"({"name": "kv", "parserDirectives": {"optionArgSeparators": [":"]},
        "options": [{"name": "--pair", "args": [{"name": "a"}, {"name": "b"}]}]})");
    ASSERT_TRUE(spec);
    // The walker is given this spec directly, as the store is not where it comes from.
    auto shared = std::make_shared<const Subcommand>(std::move(*spec));
    Walker colon(*store, skipping, "kv", shared);
    EXPECT_EQ(colon.optionArgSeparators(), std::vector<std::string>{":"});
    EXPECT_TRUE(colon.consume("--pair:one"));
    EXPECT_EQ(pending(colon), "--pair#1");
    // "=" no longer joins a value once the spec names its own separators.
    Walker equals(*store, skipping, "kv", shared);
    // The word is accepted but matches no option, so --pair does not start waiting for its second
    // value.
    EXPECT_TRUE(equals.consume("--pair=one"));
    EXPECT_EQ(pending(equals), "");
    EXPECT_EQ(walk(*store, skipping, "tool").optionArgSeparators(), std::vector<std::string>{"="});
}

TEST_F(WalkerTest, PosixNoncompliantFlags) {
    // The loaded spec turns off the splitting of letters: "-xy" is one option by that full name,
    // and "-yx", which names none, must not be taken apart into -y and -x.
    auto w = fed({"loaded", "-xy"});
    EXPECT_EQ(w.usedOptions.count("-xy"), 1u);
    EXPECT_EQ(w.usedOptions.count("-x"), 0u);
    auto v = fed({"loaded", "-yx"});
    EXPECT_TRUE(v.usedOptions.empty());
}

TEST_F(WalkerTest, PendingArguments) {
    // An optional value gives way to a word that is itself an option: -v is counted as used, under
    // --verbose too.
    auto optional = fed({"--opt", "-v"});
    EXPECT_EQ(pending(optional), "");
    EXPECT_EQ(optional.usedOptions.at("--verbose"), 1);
    // A required value takes the next word whatever it looks like, so here -v is a value, and so
    // is "--" below, which therefore does not end the options.
    auto required = fed({"--req", "-v"});
    EXPECT_EQ(pending(required), "");
    EXPECT_EQ(required.usedOptions.count("-v"), 0u);
    auto dashes = fed({"--req", "--"});
    EXPECT_FALSE(dashes.endOfOptions);
    // A repeating value stays at index 0 however many words it takes, until an option such as -a
    // ends it.
    auto many = fed({"--many", "a", "b"});
    EXPECT_EQ(pending(many), "--many#0");
    EXPECT_TRUE(many.consume("-a"));
    EXPECT_EQ(pending(many), "");
    EXPECT_EQ(many.usedOptions.at("-a"), 1);
}

TEST_F(WalkerTest, EndOfOptions) {
    auto w = fed({"--", "-v"});
    EXPECT_TRUE(w.endOfOptions);
    EXPECT_TRUE(w.sawPositional);
    EXPECT_TRUE(w.usedOptions.empty());
    // After "--" words no longer count as options, but a subcommand name is still entered.
    auto v = fed({"--", "remote"});
    EXPECT_EQ(v.path, "tool remote");
}

TEST_F(WalkerTest, PositionalWordsAndSubcommands) {
    // The index stops at 1, just past the single argument, however many words follow, and
    // currentArg is then null.
    auto w = fed({"file", "extra", "more"});
    EXPECT_EQ(w.argIndex, 1u);
    EXPECT_EQ(w.currentArg(), nullptr);
    // Once "x" has counted as positional, "remote" is not entered as a subcommand.
    auto bare = fed({"bare", "x", "remote"});
    EXPECT_EQ(bare.path, "tool bare");
    EXPECT_TRUE(bare.sawPositional);
    // The path and the uses carry the full name "remote" even though "rem" was typed. The
    // positional "origin" moves on to the argument "url" but is not recorded as a use.
    auto sub = fed({"rem", "add", "origin"});
    EXPECT_EQ(sub.path, "tool remote add");
    EXPECT_EQ(sub.currentArg()->name, "url");
    EXPECT_EQ(sub.uses, (std::vector<Use>{{"tool", "remote"}, {"tool remote", "add"}}));
}

TEST_F(WalkerTest, CommandArgumentsAndScripts) {
    // The argument of exec is itself a command, so the path starts over at "git". Its use is
    // recorded under the empty context, as if it had been typed first on the line.
    auto w = fed({"exec", "git", "checkout"});
    EXPECT_EQ(w.path, "git checkout");
    EXPECT_EQ(w.uses, (std::vector<Use>{{"tool", "exec"}, {"", "git"}, {"git", "checkout"}}));
    Walker unknown = walk(*store, skipping, "tool");
    ASSERT_TRUE(unknown.consume("exec"));
    // consume returns false where the walk cannot go on: for a command without a spec, for one in
    // the skipping set, and for the word after "run".
    EXPECT_FALSE(unknown.consume("nosuchcommand"));
    skipping.insert("git");
    Walker skipped = walk(*store, skipping, "tool");
    ASSERT_TRUE(skipped.consume("exec"));
    EXPECT_FALSE(skipped.consume("git"));
    Walker script = walk(*store, skipping, "tool");
    ASSERT_TRUE(script.consume("run"));
    EXPECT_FALSE(script.consume("dev"));
}

TEST_F(WalkerTest, LoadSpecKeepsTheSubcommandsOwnInfo) {
    auto w = fed({"loaded"});
    // The node joins two sources: the description is the subcommand's own, while options and
    // directives come from the loaded spec. The join must not write into the store's copy, which
    // other walks share.
    EXPECT_EQ(w.node->info.description, "mine");
    EXPECT_EQ(optionNames(w).front(), "--from-other");
    EXPECT_TRUE(w.directives.flagsArePosixNoncompliant);
    // The store's shared copy keeps its own info.
    EXPECT_EQ(store->spec("other")->info.description, "theirs");
}

TEST_F(WalkerTest, PersistentOptionsAreInheritedUnlessShadowed) {
    auto w = fed({"remote"});
    auto names = optionNames(w);
    EXPECT_EQ(names, (std::vector<std::string>{"--verbose", "--global"}));
    EXPECT_EQ(w.option("--global")->info.names.front(), "--global");
    // One level deeper --global is still offered, but the --verbose of remote is not carried down.
    auto add = fed({"remote", "add"});
    EXPECT_EQ(optionNames(add), (std::vector<std::string>{"--global"}));
}

TEST_F(WalkerTest, RepeatRulesAndExclusions) {
    auto once = fed({"-a"});
    auto names = optionNames(once);
    EXPECT_EQ(std::count(names.begin(), names.end(), "-a"), 0);
    // A use is counted under every name of the option, so -v and --verbose share one limit: after
    // one use it is still offered, after one of each it is not.
    auto v1 = fed({"-v"});
    EXPECT_EQ(v1.usedOptions.at("-v"), 1);
    EXPECT_EQ(v1.usedOptions.at("--verbose"), 1);
    auto n1 = optionNames(v1);
    EXPECT_EQ(std::count(n1.begin(), n1.end(), "-v"), 1);
    auto n2 = optionNames(fed({"-v", "--verbose"}));
    EXPECT_EQ(std::count(n2.begin(), n2.end(), "-v"), 0);
    // Using --yaml rules out --json, yet --yaml itself is still offered.
    auto yaml = optionNames(fed({"--yaml"}));
    EXPECT_EQ(std::count(yaml.begin(), yaml.end(), "--json"), 0);
    EXPECT_EQ(std::count(yaml.begin(), yaml.end(), "--yaml"), 1);
}

TEST_F(WalkerTest, CandidateSources) {
    GeneratorContext context;
    auto root = fed({});
    // An empty word gets everything, subcommands first and options last. A word starting with
    // another character gets no options, while "-" brings them back unless "--" came before.
    Candidates list = root.candidates("", context);
    const auto& all = list.items;
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().info->names.front(), "remote");
    EXPECT_EQ(all.front().kind, SuggestionKind::subcommand);
    EXPECT_EQ(all.front().order, 1);
    EXPECT_EQ(all.front().usageContext, "tool");
    EXPECT_EQ(all.back().kind, SuggestionKind::option);
    EXPECT_EQ(all.back().order, 3);
    auto plain = offered(root.candidates("x", context));
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "-a"), 0);
    auto dash = offered(root.candidates("-", context));
    EXPECT_EQ(std::count(dash.begin(), dash.end(), "-a"), 1);
    auto afterDashes = offered(fed({"--"}).candidates("-", context));
    EXPECT_EQ(std::count(afterDashes.begin(), afterDashes.end(), "-a"), 0);
    // A positional word closes the choice of subcommands.
    auto afterWord = offered(fed({"word"}).candidates("", context));
    EXPECT_EQ(std::count(afterWord.begin(), afterWord.end(), "remote"), 0);
    // Both walkers are temporaries that live to the end of this statement, so the option found in
    // one is still valid while the other builds the candidate.
    auto sep = fed({}).optionCandidate(*fed({}).option("--sep"));
    ASSERT_TRUE(sep);
    EXPECT_EQ(sep->separator, "=");
}

// Two specs whose subcommands load each other: "ping pong ping pong …" enters one of them
// at every word. Each has many options, so a walk that copied a spec per word would hold
// hundreds of megabytes by the end of a long line.
class LoadSpecCycleTest : public ::testing::Test {
protected:
    // Must be declared before folder, whose initializer calls it; members are initialized in order
    // of declaration.
    testing::TempHome home;
    std::filesystem::path folder = home.tmp() / "specs";
    std::shared_ptr<SpecStore> store;
    std::set<std::string> skipping;

    // Writes both specs and the index before the store is opened on the folder. Each spec has 2000
    // options and one subcommand, which loads the other spec.
    void SetUp() override {
        for (const auto& [name, other] : {std::pair{"ping", "pong"}, std::pair{"pong", "ping"}}) {
            std::string options;
            for (int i = 0; i < 2000; ++i) {
                options += std::string(i ? "," : "") + R"({"name":"--)" + name + "-option-" + std::to_string(i) +
                           R"(","description":"an option that only makes the spec large"})";
            }
            testing::writeFile(folder / (std::string(name) + ".json"),
                               std::string(R"({"name":")") + name + R"(","options":[)" + options +
                                   R"(],"subcommands":[{"name":")" + other + R"(","description":"on to )" + other +
                                   R"(","loadSpec":")" + other + R"("}]})");
        }
        testing::writeFile(folder / "index.json", R"({"completions":["ping","pong"]})");
        store = std::make_shared<SpecStore>(folder);
    }
};

TEST_F(LoadSpecCycleTest, ALoadedSpecEnteredAgainIsTheSameNode) {
    // The walk begins at the ping spec itself, whereas the ping entered through pong carries the
    // subcommand's description. That is why the nodes to compare are taken after the first entry
    // of each.
    Walker w = walk(*store, skipping, "ping");
    ASSERT_TRUE(w.consume("pong"));
    const Subcommand* pong = w.node;
    EXPECT_EQ(pong->info.description, "on to pong"); // the subcommand's info, the spec's contents
    EXPECT_EQ(pong->options.size(), 2000u);
    ASSERT_TRUE(w.consume("ping"));
    const Subcommand* ping = w.node;
    EXPECT_EQ(ping->info.description, "on to ping");
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(w.consume("pong"));
        // Compares addresses, not contents: an equal copy made on each entry would fail here.
        EXPECT_EQ(w.node, pong) << round;
        ASSERT_TRUE(w.consume("ping"));
        EXPECT_EQ(w.node, ping) << round;
    }
    EXPECT_EQ(w.path, "ping pong ping pong ping pong ping pong ping");
}

TEST_F(LoadSpecCycleTest, ALineOf800WordsThroughTheCycleCompletes) {
    const CompletionEngine engine(store, nullptr, 200, home.paths());
    // Builds 801 finished words ending in "ping", then the unfinished "po", which can only be
    // completed from the node the whole walk arrives at.
    std::string line = "ping";
    for (int i = 0; i < 400; ++i) {
        line += " pong ping";
    }
    line += " po";
    const auto completion = engine.complete({.left = line, .workingFolder = [] { return std::optional<std::string>(); }});
    ASSERT_TRUE(completion);
    ASSERT_FALSE(completion->suggestions.empty());
    EXPECT_EQ(completion->suggestions.front().displayName, "pong");
}

Candidates pathCandidates(const PathFilter& filter, const std::string& insertPrefix,
                          const std::vector<FolderListing::Entry>& entries) {
    Candidates list;
    // The records are put in a shared vector that the list holds on to, since the candidates point
    // into it after this function returns.
    appendPathCandidates(list, std::make_shared<const std::vector<SuggestionInfo>>(pathInfos(filter, entries)), insertPrefix);
    return list;
}

TEST(PathCandidates, FiltersAndPriorities) {
    std::vector<FolderListing::Entry> entries = {{"a.json", false}, {"a.txt", false}, {"dir", true}, {"Makefile", false}, {"json", false}};
    // "a.json" passes by extension and "Makefile" by name, both with priority 76. The folder
    // passes although the filter does not mention it, at 50, so that the user can go on into it.
    // The file called "json" has no extension and is dropped with "a.txt".
    Candidates list = pathCandidates(PathFilter{.extensions = {"json"}, .names = {"Makefile"}}, "src/", entries);
    const auto& filtered = list.items;
    ASSERT_EQ(filtered.size(), 3u);
    EXPECT_EQ(filtered[0].info->names.front(), "a.json");
    EXPECT_EQ(filtered[0].info->priority, 76);
    EXPECT_EQ(filtered[0].kind, SuggestionKind::file);
    EXPECT_EQ(filtered[0].insertPrefix, "src/");
    EXPECT_EQ(filtered[1].info->names.front(), "dir/");
    EXPECT_EQ(filtered[1].info->priority, 50);
    EXPECT_EQ(filtered[1].kind, SuggestionKind::folder);
    EXPECT_EQ(filtered[2].info->names.front(), "Makefile");
    EXPECT_EQ(pathCandidates(PathFilter::allFiles(), "", entries).items.size(), 5u);
    auto folders = pathCandidates(PathFilter::foldersOnly(), "", entries);
    ASSERT_EQ(folders.items.size(), 1u);
    EXPECT_EQ(folders.items[0].info->type, SuggestionKind::folder);
}

std::vector<std::string> firstNames(const std::vector<SuggestionInfo>& records) {
    std::vector<std::string> names;
    for (const auto& record : records) {
        names.push_back(record.names.front());
    }
    return names;
}

TEST(HeldPathRecords, MadeOnceForEachListingAndFilterAndTheLastTwoKept) {
    // Each call gives a new pointer, and records are held by that pointer rather than by the
    // entries behind it.
    const auto listing = [](std::vector<FolderListing::Entry> entries) {
        return std::make_shared<const std::vector<FolderListing::Entry>>(std::move(entries));
    };
    const HeldListings::Entries a = listing({{"a.txt", false}, {"src", true}});
    const HeldListings::Entries b = listing({{"b.txt", false}});
    HeldPathRecords held;
    const auto all = held.records(a, PathFilter::allFiles());
    const auto folders = held.records(a, PathFilter::foldersOnly());
    EXPECT_EQ(firstNames(*all), (std::vector<std::string>{"a.txt", "src/"}));
    EXPECT_EQ(firstNames(*folders), (std::vector<std::string>{"src/"}));
    // Getting the same pointer back shows that nothing was made again. Asking also marks this pair
    // as the one used last, which leaves the folders' pair as the next to go.
    EXPECT_EQ(held.records(a, PathFilter::allFiles()), all);
    // A third pair lets go of the one used longest ago: the folders' records.
    const auto other = held.records(b, PathFilter::allFiles());
    EXPECT_EQ(firstNames(*other), (std::vector<std::string>{"b.txt"}));
    EXPECT_EQ(held.records(a, PathFilter::allFiles()), all);
    // The test still holds the old folders' records, so the new ones cannot land at the same
    // address and look unchanged by chance.
    const auto again = held.records(a, PathFilter::foldersOnly());
    EXPECT_NE(again, folders);
    EXPECT_EQ(*again, *folders);
    // A listing read again is another listing, even with the same entries.
    EXPECT_NE(held.records(listing(*a), PathFilter::allFiles()), all);
    // Records go with their listing.
    std::weak_ptr<const std::vector<SuggestionInfo>> gone;
    {
        const auto brief = listing({{"d.txt", false}});
        gone = held.records(brief, PathFilter::allFiles());
        EXPECT_FALSE(gone.expired());
    }
    // The pair for "d.txt" was the last one used, so the limit of two would have kept it; it goes
    // because its listing no longer exists.
    held.records(b, PathFilter::allFiles());
    EXPECT_TRUE(gone.expired());

    // The candidates hold the records they point into, after the holder and the listing
    // are gone.
    Candidates list;
    // keep stores the records in the list and returns them in their place there, so info points at
    // something the list owns. Appending more records below must not move them.
    list.items.push_back(Candidate{.info = &list.keep({SuggestionInfo{.names = {"--all"}}}).front(), .kind = SuggestionKind::option});
    {
        HeldPathRecords brief;
        appendPathCandidates(list, brief.records(listing({{"c.txt", false}}), PathFilter::allFiles()), "x/");
    }
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[0].info->names.front(), "--all");
    EXPECT_EQ(list.items[1].info->names.front(), "c.txt");
    EXPECT_EQ(list.items[1].insertPrefix, "x/");
}

} // namespace
} // namespace quillfen::completion
