/*
 * Checks the JSON form of completion specs in both directions. parseSpec() reads a whole text into
 * a tree of Subcommands, while readArg(), readOption() and readSuggestion() read single parts from
 * parsed JSON; encodeSpec() and toJson() write them back. Reading is lenient about details: a
 * wrong value is skipped or gives way to the default. A root that is no object, or nesting beyond
 * maxSpecNesting, makes the whole text unreadable.
 */
#include "QuillfenCompletion/Spec.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace quillfen::completion;
using nlohmann::json;

namespace {

// ASSERT macros cannot be used in a function that returns a value, so a failed read is recorded
// and an empty Subcommand lets the caller go on without touching an empty optional.
Subcommand spec(const char* text) {
    auto s = parseSpec(text);
    EXPECT_TRUE(s.has_value()) << text;
    return s.value_or(Subcommand{});
}

// Like spec(), but for a single argument; the text must be valid JSON, because json::parse throws
// otherwise.
Arg firstArg(const char* argJson) {
    auto a = readArg(json::parse(argJson));
    EXPECT_TRUE(a.has_value());
    return a.value_or(Arg{});
}

} // namespace

TEST(SpecFormat, ListsAreOneOrManyWithUnreadableElementsSkipped) {
    Subcommand s = spec(R"({"name":"x","subcommands":["a","b"],
        "options":{"name":"-v"},
        "args":[{"name":"one"}, 3, "str"],
        "additionalSuggestions":["p","q"]})");
    // Plain strings are no subcommands, so `a` and `b` are skipped, while additionalSuggestions
    // takes strings as names. The single options object counts as a list of one, and of the three
    // args the one object remains.
    EXPECT_TRUE(s.subcommands.empty());
    ASSERT_EQ(s.options.size(), 1u);
    EXPECT_EQ(s.options[0].info.names, std::vector<std::string>{"-v"});
    ASSERT_EQ(s.args.size(), 1u);
    EXPECT_EQ(s.args[0].name, "one");
    ASSERT_EQ(s.additionalSuggestions.size(), 2u);
    EXPECT_EQ(s.additionalSuggestions[1].names, std::vector<std::string>{"q"});

    Arg a = firstArg(R"({"suggestions":["x","y"]})");
    EXPECT_EQ(a.suggestions.size(), 2u);
}

TEST(SpecFormat, SuggestionInfoKeys) {
    struct Case {
        const char* json;
        SuggestionInfo expected;
    };
    // Expected values start from the defaults, so a row spells out just what its JSON should
    // change.
    auto info = [](std::vector<std::string> names) {
        SuggestionInfo i;
        i.names = std::move(names);
        return i;
    };
    // Priorities are clamped to the range 0 to 100: 250 becomes 100 and -3 becomes 0. The text
    // `high` is no number and leaves the default.
    SuggestionInfo p100 = info({"a"});
    p100.priority = 100;
    SuggestionInfo p0 = info({"a"});
    p0.priority = 0;
    // Writing the key is enough to deprecate, be its value an object or even null; false leaves
    // the suggestion as it was.
    SuggestionInfo dep = info({"a"});
    dep.deprecated = true;
    SuggestionInfo typed = info({});
    typed.type = SuggestionKind::folder;
    std::vector<Case> cases = {
        {R"("plain")", info({"plain"})},
        {R"({"name":["a","b"]})", info({"a", "b"})},
        {R"({"name":3})", info({})},
        {R"({"name":"a","priority":250})", p100},
        {R"({"name":"a","priority":-3})", p0},
        {R"({"name":"a","priority":"high"})", info({"a"})},
        {R"({"name":"a","deprecated":{"reason":"old"}})", dep},
        {R"({"name":"a","deprecated":null})", dep},
        {R"({"name":"a","deprecated":false})", info({"a"})},
        {R"({"type":"folder"})", typed},
        {R"({"type":"Folder"})", info({})},
        {R"({"type":"nonsense","hidden":"yes"})", info({})},
    };
    for (const Case& c : cases) {
        auto read = readSuggestion(json::parse(c.json));
        ASSERT_TRUE(read.has_value()) << c.json;
        EXPECT_EQ(*read, c.expected) << c.json;
    }
    // A suggestion is a string or an object; a bare number is refused as a whole.
    EXPECT_FALSE(readSuggestion(json::parse("3")).has_value());
}

TEST(SpecFormat, OptionRepeatAndSeparators) {
    // value() throws if the option was refused, which fails the test at that point.
    auto opt = [](const char* text) { return readOption(json::parse(text)).value(); };
    EXPECT_EQ(opt(R"({"isRepeatable":3})").isRepeatable, Option::Repeatable(Option::UpTo{3}));
    EXPECT_EQ(opt(R"({"isRepeatable":true})").isRepeatable, Option::Repeatable(Option::Unlimited{}));
    // A limit must be a whole number above zero. Zero, a negative number, a fraction, a number
    // written as text and a missing key all fall back to Once.
    for (const char* once : {R"({"isRepeatable":0})", R"({"isRepeatable":false})", R"({"isRepeatable":2.5})",
                             R"({"isRepeatable":-1})", R"({"isRepeatable":"3"})", R"({})"}) {
        EXPECT_EQ(opt(once).isRepeatable, Option::Repeatable(Option::Once{})) << once;
    }
    // Text is taken as the separator itself, and true stands for `=`. A false requiresSeparator
    // does not cancel requiresEquals, which still gives `=`.
    EXPECT_EQ(opt(R"({"requiresSeparator":":"})").requiredSeparator, ":");
    EXPECT_EQ(opt(R"({"requiresSeparator":true})").requiredSeparator, "=");
    EXPECT_EQ(opt(R"({"requiresSeparator":false,"requiresEquals":true})").requiredSeparator, "=");
    EXPECT_EQ(opt(R"({})").requiredSeparator, std::nullopt);
    EXPECT_EQ(opt(R"({"exclusiveOn":"-a"})").exclusiveOn, std::vector<std::string>{"-a"});
    // Unlike a suggestion, an option cannot be written as a bare string.
    EXPECT_FALSE(readOption(json::parse(R"("-v")")).has_value());
}

TEST(SpecFormat, EnumerationsAreCaseSensitive) {
    Subcommand s = spec(R"({"filterStrategy":"Prefix","args":{"filterStrategy":"prefix",
        "generators":[{"native":"GitBranches"},{"native":"gitTags"},{"script":["git","branch"]}]}})");
    // A value in the wrong case is dropped by itself: `Prefix` leaves the strategy unset, and
    // `GitBranches` vanishes while gitTags next to it stays. The script entry adds neither a
    // native generator nor paths.
    EXPECT_EQ(s.filterStrategy, std::nullopt);
    ASSERT_EQ(s.args.size(), 1u);
    EXPECT_EQ(s.args[0].filterStrategy, FilterStrategy::prefix);
    EXPECT_EQ(s.args[0].generators, std::vector<NativeGenerator>{NativeGenerator::gitTags});
    EXPECT_EQ(s.args[0].paths, std::nullopt);
}

TEST(SpecFormat, PathsFoldFromTemplatesAndGenerators) {
    // Templates are merged to the widest filter, so filepaths together with folders admits all
    // files.
    EXPECT_EQ(firstArg(R"({"template":["filepaths","folders"]})").paths, PathFilter::allFiles());
    EXPECT_EQ(firstArg(R"({"template":"folders"})").paths, PathFilter::foldersOnly());
    // `history` and `help` say nothing about paths: next to folders they change nothing, and alone
    // they leave paths unset.
    EXPECT_EQ(firstArg(R"({"template":["folders","history"]})").paths, PathFilter::foldersOnly());
    EXPECT_EQ(firstArg(R"({"template":"help"})").paths, std::nullopt);

    Arg both = firstArg(R"({"generators":[{"paths":{"extensions":["json"]}},{"paths":{"names":"Makefile"}}]})");
    // Restrictions from separate generators are gathered into one filter that holds both the
    // extension and the name.
    EXPECT_EQ(both.paths, (PathFilter{true, {"json"}, {"Makefile"}}));
    Arg widened = firstArg(
        R"({"template":"filepaths","generators":[{"paths":{"extensions":["json"]}},{"paths":{"names":"Makefile"}}]})");
    // The filepaths template already admits everything, so the restrictions of the generators drop
    // out instead of narrowing it.
    EXPECT_EQ(widened.paths, PathFilter::allFiles());
    Arg foldersThenRestricted = firstArg(R"({"template":"folders","generators":{"paths":{"extensions":"md"}}})");
    // A folders template does not hold back a generator that asks for files: the result is the md
    // filter.
    EXPECT_EQ(foldersThenRestricted.paths, (PathFilter{true, {"md"}, {}}));
    Arg genTemplate = firstArg(R"({"generators":{"template":"folders","native":"gitBranches"}})");
    EXPECT_EQ(genTemplate.paths, PathFilter::foldersOnly());
    EXPECT_EQ(genTemplate.generators, std::vector<NativeGenerator>{NativeGenerator::gitBranches});
    // This flag is true when the key is absent, so the writer needs to mention it only when it is
    // false.
    EXPECT_TRUE(firstArg("{}").optionsCanBreakVariadicArg);
}

TEST(SpecFormat, PathFilterAccepts) {
    // Extensions and names are compared with case. The file name `json` is refused because it has
    // no dot and so no extension.
    PathFilter json{true, {"json"}, {}};
    EXPECT_TRUE(json.accepts("a.json"));
    EXPECT_FALSE(json.accepts("a.JSON"));
    EXPECT_FALSE(json.accepts("json"));
    EXPECT_TRUE(PathFilter::allFiles().accepts("anything"));
    EXPECT_FALSE(PathFilter::foldersOnly().accepts("a.json"));
    EXPECT_TRUE((PathFilter{true, {}, {"Makefile"}}).accepts("Makefile"));
    EXPECT_FALSE((PathFilter{true, {}, {"Makefile"}}).accepts("makefile"));
}

TEST(SpecFormat, OffersCompletions) {
    // Something must be able to supply values: a native generator the reader knows, a loadSpec
    // given as text, or isCommand. The native value `shell`, an object as loadSpec and a mere
    // argument name do not count.
    EXPECT_FALSE(spec(R"({"name":"a","args":{"generators":{"native":"shell"}}})").offersCompletions());
    EXPECT_TRUE(spec(R"({"name":"a","args":{"generators":{"native":"gitBranches"}}})").offersCompletions());
    EXPECT_TRUE(spec(R"({"name":"a","loadSpec":"b"})").offersCompletions());
    EXPECT_FALSE(spec(R"({"name":"a","loadSpec":{"fn":1}})").offersCompletions());
    EXPECT_TRUE(spec(R"({"name":"a","args":{"isCommand":true}})").offersCompletions());
    EXPECT_FALSE(spec(R"({"name":"a","args":{"name":"x"}})").offersCompletions());
}

TEST(SpecFormat, RootMustBeAnObject) {
    EXPECT_FALSE(parseSpec("[1]").has_value());
    EXPECT_FALSE(parseSpec("not json").has_value());
    // No key is required, not even name.
    EXPECT_TRUE(parseSpec("{}").has_value());
}

TEST(SpecFormat, WritingIsCompactAndReadsBackEqual) {
    SuggestionInfo plain;
    plain.names = {"a"};
    // A suggestion with nothing but one name is written as a plain string; setting a priority
    // turns it into an object.
    EXPECT_EQ(toJson(plain), json("a"));
    plain.priority = 60;
    // The JSON library compares numbers by value, so 60 and 60.0 would be equal here.
    EXPECT_EQ(toJson(plain), json::parse(R"({"name":"a","priority":60.0})"));

    const char* rich = R"({"name":["git","g"],"description":"VCS","priority":70,
        "parserDirectives":{"flagsArePosixNoncompliant":true,"optionArgSeparators":"="},
        "subcommands":[{"name":"checkout","deprecated":{},"args":{"name":"branch","isOptional":true,
            "generators":[{"native":"gitBranches"},{"paths":{"extensions":"txt"}}],"optionsCanBreakVariadicArg":false}}],
        "options":[{"name":"-C","isPersistent":true,"isRepeatable":2,"requiresEquals":true,"exclusiveOn":["-x"],
            "args":{"template":"folders"}},{"name":"--all","isRepeatable":true}],
        "args":[{"template":"filepaths","isVariadic":true,"isDangerous":true,"filterStrategy":"fuzzy","isCommand":true}],
        "additionalSuggestions":[{"name":"x","type":"special","hidden":true,"isDangerous":true,"insertValue":"y","displayName":"X"}],
        "loadSpec":"other","filterStrategy":"prefix"})";
    Subcommand s = spec(rich);
    std::string written = encodeSpec(s);
    EXPECT_EQ(written.find('\n'), std::string::npos);
    auto again = parseSpec(written);
    ASSERT_TRUE(again.has_value());
    // The trees are compared, not the texts, because short forms such as a single object for args
    // come back as lists.
    EXPECT_EQ(*again, s);
    json w = json::parse(written);
    EXPECT_EQ(w["args"][0]["template"], "filepaths");
    // The source says requiresEquals; both spellings are read into one field, and it is written as
    // requiresSeparator.
    EXPECT_EQ(w["options"][0]["requiresSeparator"], "=");
    EXPECT_EQ(w["options"][1]["isRepeatable"], true);
    // The paths generator now comes first, although gitBranches preceded it in the source, and the
    // single extension `txt` has become a list.
    EXPECT_EQ(w["subcommands"][0]["args"][0]["generators"][0], json::parse(R"({"paths":{"extensions":["txt"]}})"));
    EXPECT_EQ(w["subcommands"][0]["args"][0]["optionsCanBreakVariadicArg"], false);
    // The default, true, is left out of the written text.
    EXPECT_FALSE(w["args"][0].contains("optionsCanBreakVariadicArg"));
}

namespace {

// A root with `depth` subcommands nested one inside the other, the innermost named "leaf".
std::string nestedSubcommands(std::size_t depth) {
    std::string text;
    // One level takes 29 characters, 27 to open and 2 to close, and the leaf takes 15, so the text
    // is built without growing the string again.
    text.reserve(depth * 29 + 16);
    for (std::size_t i = 0; i < depth; ++i) {
        text += R"({"name":"x","subcommands":[)";
    }
    text += R"({"name":"leaf"})";
    for (std::size_t i = 0; i < depth; ++i) {
        text += "]}";
    }
    return text;
}

} // namespace

TEST(SpecFormat, NestingBeyondTheLimitIsUnreadable) {
    struct Case {
        const char* name;
        std::size_t depth;
        bool readable;
    };
    // The limit itself is still allowed. One level more refuses the whole text rather than
    // returning a tree cut short.
    const Case cases[] = {
        {"at the limit", maxSpecNesting, true},
        {"one level more", maxSpecNesting + 1, false},
        {"ten thousand levels", 10000, false},
    };
    for (const Case& c : cases) {
        auto read = parseSpec(nestedSubcommands(c.depth));
        ASSERT_EQ(read.has_value(), c.readable) << c.name;
        if (!read) {
            continue;
        }
        // Points into read, which must outlive the walk. It takes depth steps down from the root
        // to reach the leaf.
        const Subcommand* node = &*read;
        for (std::size_t level = 0; level < c.depth; ++level) {
            // Must be an ASSERT, since front() on an empty list is undefined.
            ASSERT_EQ(node->subcommands.size(), 1u) << c.name << " at " << level;
            node = &node->subcommands.front();
        }
        EXPECT_EQ(node->info.names, std::vector<std::string>{"leaf"}) << c.name;
    }
}
