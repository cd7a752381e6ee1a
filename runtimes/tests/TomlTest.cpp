/*
 * Tests the TOML reader and writer from text to edit. parse() keeps the text so that print() can
 * give it back unchanged, buildModel() turns the document into a tree of named nodes and applies
 * the table rules, and tomlItemToJson() makes that tree easy to compare. Edits take a node of the
 * model but change the document, after which the next edit needs a new model.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "runtimes/src/edit/EditCommands.hpp"
#include "runtimes/toml/Toml.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> corpus() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(std::string(QUILLFEN_FIXTURES) + "/edit")) {
        if (entry.path().extension() == ".toml") {
            files.push_back(entry.path());
        }
    }
    return files;
}

// Refusals can come from the parser or from the model, and callers that expect a SyntaxError from
// read() accept either.
nlohmann::json read(const std::string& text) {
    auto doc = toml::parse(text);
    auto model = toml::buildModel(doc);
    return tomlcfg::tomlItemToJson(*model);
}

TEST(Toml, PrintGivesTheInputBack) {
    // Spacing, comments, quoting style, CRLF and a missing last newline must all survive, so the
    // comparison is on exact text.
    const char* cases[] = {
        "",
        "\n\n",
        "# only a comment",
        "a = 1",
        "a=1\n",
        "  a  =  1  #  c  \n",
        "a . \"b\" . 'c' = 1\n",
        "s = \"\"\"\r\nx\\\r\n  y\"\"\"\r\n",
        "arr = [\n  1,\n  # c\n  [2, 3] , \n]\n",
        "t = { a = 1 , b.c = [ ] }\n",
        "[ a . b ]\n[[ c ]]  # c\n",
        "\t[a]\n\tk = 1\n",
    };
    for (const char* text : cases) {
        EXPECT_EQ(toml::print(toml::parse(text)), text);
    }
    auto files = corpus();
    EXPECT_GE(files.size(), 4u);
    for (const auto& file : files) {
        std::string text = quillfen::testing::readFile(file);
        auto doc = toml::parse(text);
        // The model is built between parsing and printing, so the next check also shows that
        // building it leaves the document's text alone.
        EXPECT_NO_THROW(toml::buildModel(doc)) << file;
        EXPECT_EQ(toml::print(doc), text) << file;
    }
}

// A model built for one key reads only the inline tables a walk along it enters (with what
// is in them); the others, and arrays, are read from their text and still checked.
TEST(Toml, AFocusedModelReadsOnlyTheInlineTablesOnItsWay) {
    const std::string text = "a = { b = { c = 1 }, d = { e = 2 } }\nf = { g = 3 }\nl = [{ h = 4 }, [5]]\n";
    // The walk enters a and then b. Since a is read together with what is in it, d gets its
    // children too, while f and l stay closed.
    const std::vector<std::string> focus{"a", "b", "c"};
    auto doc = toml::parse(text);
    auto model = toml::buildModel(doc, &focus);
    const toml::Node* a = model->children.at("a");
    EXPECT_EQ(a->children.size(), 2u);
    EXPECT_EQ(a->children.at("b")->children.count("c"), 1u);
    EXPECT_EQ(a->children.at("d")->children.count("e"), 1u); // read with a
    EXPECT_TRUE(model->children.at("f")->children.empty());
    EXPECT_TRUE(model->children.at("l")->elements.empty());
    // The JSON is still complete: converting a node that was left closed reads its text, so a
    // focused model loses speed for some values but no content.
    EXPECT_EQ(tomlcfg::tomlItemToJson(*model),
              nlohmann::json::parse(R"({"a":{"b":{"c":1},"d":{"e":2}},"f":{"g":3},"l":[{"h":4},[5]]})"));
    EXPECT_EQ(toml::print(doc), text);
    // These errors sit in values off the focus path. parse() accepts them outside the
    // EXPECT_THROW, so it is buildModel() that must check what it doesn't open, even inside nested
    // arrays and under another table.
    for (const char* bad : {"f = { g = 1, g = 2 }\n", "l = [[{ h = 1, h.i = 2 }]]\n", "[t]\nf = { g.h = 1, g = 2 }\n"}) {
        auto badDoc = toml::parse(bad);
        EXPECT_THROW(toml::buildModel(badDoc, &focus), toml::SyntaxError) << bad;
    }
}

TEST(Toml, ValuesReadAsJson) {
    auto json = read(quillfen::testing::readFile(std::string(QUILLFEN_FIXTURES) + "/edit/features.toml"));
    EXPECT_EQ(json["title"], "TOML Example");
    EXPECT_EQ(json["quoted key"], "literal \\no escape");
    EXPECT_EQ(json[""], "empty literal key");
    EXPECT_EQ(json["site"]["google.com"], true);
    EXPECT_EQ(json["fruit"]["color"], "red");
    EXPECT_EQ(json["strings"]["basic"], "tab\there \"quoted\" \\ \u00E9 \U0001F600");
    EXPECT_EQ(json["strings"]["multi"], "Roses are red\nViolets are blue");
    EXPECT_EQ(json["strings"]["trimmed"], "The quick brown fox jumps over the lazy dog.");
    EXPECT_EQ(json["strings"]["quotes"], "Here are two quotation marks: \"\". Simple enough.\"");
    EXPECT_EQ(json["strings"]["apos"], "Here are fifteen apostrophes: '''''''''''''''");
    // The base of an integer isn't kept: hex, octal and binary spellings come out as plain
    // numbers, so 0xD6 is 214.
    EXPECT_EQ(json["numbers"]["hex"], 0xDEADBEEF);
    EXPECT_EQ(json["numbers"]["oct"], 0755);
    EXPECT_EQ(json["numbers"]["bin"], 0xD6);
    // The magnitude of INT64_MIN is one more than the largest positive value, so a reader that
    // parsed the digits first and negated them afterwards would overflow.
    EXPECT_EQ(json["numbers"]["min"], INT64_MIN);
    EXPECT_EQ(json["numbers"]["flt7"], 224617.445991228);
    // JSON has no infinity or NaN, so they become null.
    EXPECT_EQ(json["numbers"]["ninf"], nullptr);
    EXPECT_EQ(json["numbers"]["pnan"], nullptr);
    EXPECT_EQ(json["dates"]["odt4"], "1979-05-27 07:32:00z");
    EXPECT_EQ(json["dates"]["lt2"], "00:32:00.999999");
    // nlohmann::json sorts object keys, so the texts compared through dump() are in alphabetical
    // order and not in the order of the file.
    EXPECT_EQ(json["arrays"]["mixed"].dump(), R"([0.1,"x","1979-05-27",{"x":1}])");
    EXPECT_EQ(json["arrays"]["multi"].dump(), "[1,2,3]");
    EXPECT_EQ(json["j"]["ʞ"]["l"]["key"], "deep");
    EXPECT_EQ(json["x"].dump(), R"({"direct":1,"y":{"z":{"w":{}}}})");
    EXPECT_EQ(json["inline"]["animal"].dump(), R"({"type":{"name":"pug"}})");
    EXPECT_EQ(json["products"].dump(), R"([{"name":"Hammer","sku":738594937},{},{"name":"Nail"}])");
    EXPECT_EQ(json["fruits"].dump(),
              R"([{"name":"apple","physical":{"color":"red"},"varieties":[{"name":"red delicious"},{"name":"granny smith"}]},{"name":"banana"}])");
}

TEST(Toml, RefusesWhatTomlRefuses) {
    const char* cases[] = {
        // syntax
        "a = 01", "a = 1__0", "a = _1", "a = 0x", "a = 0xG", "a = +0x1", "a = 1.", "a = .1", "a = 1e", "a = 1.e2",
        "a = 9223372036854775808", "a = 0x8000000000000000", "a = \"\\x41\"", "a = \"\\uD800\"", "a = \"open",
        "a = 'open", "a = \"\"\"x\"\"\"\"\"\"", "a = 1979-02-30", "a = 1979-13-01", "a = 24:00:00", "a = 07:60:00",
        "a = 07:32", "a = 1979-05-27T07:32:00+25:00", "a = 1979-05-27X07:32:00", "a = { b = 1, }",
        "a = { b = 1\n}", "a = [1 2]", "a = [1,,2]", "= 1", "a = 1 b = 2", "a", "a =", "[a", "[[a]", "[a]]x",
        "a.=1", "a = 1\rb = 2", "# bell \x07", "a = \"nul \x01\"", "a = tru", "a = \"\"\"\\ x\"\"\"",
        // table rules
        "a = 1\na = 2", "[a]\n[a]", "[a]\nb = 1\n[a.b]", "a = 1\n[a]", "a.b = 1\n[a]", "[a.b.c]\nz = 9\n[a]\nb.c.t = 1",
        "a = {b = 1}\na.c = 2", "a = {b = 1}\n[a.c]", "[[a]]\n[a]", "a = []\n[[a]]", "[a]\n[[a]]", "x = { a = 1, a = 2 }",
        "x = { a = { b = 1 }, a.c = 2 }", "[a]\nb.c = 1\n[a.b]", "a.b = 1\na.b.c = 2", "a.b = 1\na = 2",
    };
    for (const char* text : cases) {
        // Goes through read() and not parse(), because the cases under the table rules are sound
        // line by line and fail when the tree is built.
        EXPECT_THROW(read(text), toml::SyntaxError) << text;
    }
}

// A table that a header merely implied can still be opened or extended: [a.b.c] implies a and b,
// so [a] with b.d = 1 is fine. What a header defined itself, like c there, can't be extended by a
// dotted key, which is why b.c.t = 1 is among the refused cases.
TEST(Toml, AcceptsTheTableRulesEdges) {
    struct Case {
        const char* text;
        const char* json;
    } cases[] = {
        {"[a.b]\nc = 1\n[a]\nd = 2", R"({"a":{"b":{"c":1},"d":2}})"},
        {"[a.b.c]\n[a]\nb.d = 1", R"({"a":{"b":{"c":{},"d":1}}})"},
        {"a.b = 1\n[a.c]\nd = 2", R"({"a":{"b":1,"c":{"d":2}}})"},
        {"[[a]]\n[a.b]\nc = 1\n[[a]]\n[a.b]\nc = 2", R"({"a":[{"b":{"c":1}},{"b":{"c":2}}]})"},
        {"a.b.c = 1\na.b.d = 2\na.e = 3", R"({"a":{"b":{"c":1,"d":2},"e":3}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.text).dump(), c.json) << c.text;
    }
}

TEST(Toml, SyntaxErrorsNameLineAndColumn) {
    try {
        toml::parse("a = 1\nb = [1 2]\n");
        // Reached when nothing was thrown, which would otherwise let the test pass without
        // checking the message.
        ADD_FAILURE();
    } catch (const toml::SyntaxError& e) {
        // Columns count from 1: in b = [1 2] the 2 that stands where a comma should be is the
        // eighth character.
        EXPECT_EQ(std::string(e.what()), "expected ',' or ']' at line 2, column 8");
    }
    try {
        read("[a]\nx = 1\n[b]\n[a]\n");
        ADD_FAILURE();
    } catch (const toml::SyntaxError& e) {
        // Table rules are checked on the tree, and this message names the table instead of a line.
        EXPECT_EQ(std::string(e.what()), "table is defined twice under [a]");
    }
    // The brackets balance, so depth is the one thing to object to: 300 levels are refused instead
    // of being followed down by recursion.
    EXPECT_THROW(toml::parse("a = " + std::string(300, '[') + std::string(300, ']')), toml::SyntaxError);
}

TEST(Toml, NewValuesFromJson) {
    struct Case {
        const char* json;
        const char* toml;
    } cases[] = {
        {"1", "1"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"18446744073709551615", "1.8446744073709552e+19"},
        {"1.0", "1.0"},
        {"0.1", "0.1"},
        {"1e100", "1e+100"},
        {"\"a\\\"b\\u0001é\"", "\"a\\\"b\\u0001é\""},
        {"[1, \"x\", [true]]", "[1, \"x\", [true]]"},
        {R"({"b": 1, "a b": {"c": []}})", "{ \"a b\" = { c = [] }, b = 1 }"},
        {"{}", "{}"},
    };
    for (const auto& c : cases) {
        // 18446744073709551615 doesn't fit a signed 64-bit integer and is written as a float. 1.0
        // keeps its point, so it reads back as a float and not as an integer. Object keys come out
        // sorted, and one with a space is quoted.
        EXPECT_EQ(toml::print(tomlcfg::jsonToToml(nlohmann::json::parse(c.json))), c.toml) << c.json;
    }
    // A null is refused at the top, in an array and deep in an object, so a value can't be written
    // with a part missing.
    for (const char* json : {"null", "[1, null]", R"({"a": {"b": null}})"}) {
        try {
            tomlcfg::jsonToToml(nlohmann::json::parse(json));
            ADD_FAILURE() << json;
        } catch (const Error& e) {
            EXPECT_EQ(e.longText(), "TOML has no null");
        }
    }
}

// A key keeps one part in place and the others on the heap: copies and moves keep their
// parts apart, and printing shows every part whichever way it is held.
TEST(Toml, KeysKeepTheirPartsApartWhenCopiedAndGrown) {
    auto doc = toml::parse("a . \"b\" = 1\nc = 2\n");
    toml::Key two = doc.root[0].pair->key;
    toml::Key one = doc.root[1].pair->key;
    toml::Key grown = one;
    // Grows a key from one part to three by way of a copy, so that one must still print as c
    // afterwards.
    grown.parts.push_back(two.parts[1]);
    grown.parts.push_back(two.parts[0]);
    EXPECT_EQ(toml::printKey(one), "c ");
    // Spaces belong to the part they were written around: c and b bring theirs along, a had none
    // in front, and the dots are put in by the printer. Hence the uneven spacing.
    EXPECT_EQ(toml::printKey(grown), "c . \"b\" .a ");
    EXPECT_EQ(toml::printKey(two), "a . \"b\" ");
    toml::Key copied = grown;
    // Changes the first part of the copy, which would show in grown if the two shared it.
    copied.parts.front().before = "  ";
    EXPECT_EQ(toml::printKey(grown), "c . \"b\" .a ");
    EXPECT_EQ(toml::printKey(copied), "  c . \"b\" .a ");
    toml::Key moved = std::move(copied);
    EXPECT_EQ(toml::printKey(moved), "  c . \"b\" .a ");
    EXPECT_TRUE(copied.parts.empty()); // NOLINT(bugprone-use-after-move): a moved key is empty
    // A key that was moved from can be assigned again, and the next line puts a one-part key over
    // one with three, whose extra parts must go.
    copied = one;
    moved = copied;
    EXPECT_EQ(toml::printKey(moved), "c ");
    EXPECT_EQ(moved.parts.size(), 1u);
    grown.parts.assign(two.parts.begin(), two.parts.end());
    EXPECT_EQ(toml::printKey(grown), "a . \"b\" ");
    // The keys were taken from the document by value, so none of the changes above may show in it.
    EXPECT_EQ(toml::print(doc), "a . \"b\" = 1\nc = 2\n");
}

// A file of thousands of tables fills more than the model's first blocks of memory: it
// prints back as written, its tables are found by name, and an edit of a table at its
// end, one in the middle and a new table land where they belong.
TEST(Toml, ALargeFileIsReadAndEditedWhole) {
    std::string text = "top = 0\n";
    constexpr int kTables = 2000;
    for (int i = 0; i < kTables; ++i) {
        // Doubled braces are fmt's escape for a single one, so table 5 gets in = { a = 5 }.
        text += fmt::format("\n# table {0}\n[t{0}]\nname = \"v{0}\"\nin = {{ a = {0} }}\nd.e = {0}\n", i);
    }
    auto doc = toml::parse(text);
    ASSERT_EQ(toml::print(doc), text);
    const std::vector<std::string> focus{"t1999", "name"};
    // Runs the same lookups on a full and on a focused model: the focus limits which inline tables
    // are opened, not which tables can be found.
    for (const auto* f : {static_cast<const std::vector<std::string>*>(nullptr), &focus}) {
        auto model = toml::buildModel(doc, f);
        // The extra child is the key top.
        EXPECT_EQ(model->children.size(), static_cast<size_t>(kTables) + 1);
        for (int i : {0, 15, 16, 999, kTables - 1}) {
            const toml::Node* table = model->children.find(fmt::format("t{}", i));
            ASSERT_NE(table, nullptr) << i;
            // The three are name, in and d, since d.e makes a table d that holds e.
            EXPECT_EQ(table->children.size(), 3u);
            EXPECT_EQ(table->children.at("d")->children.at("e")->value->integer, i);
        }
    }
    // A model is stale after an edit: each edit has one of its own.
    toml::replaceValue(*toml::buildModel(doc, &focus)->children.at("t1999")->children.at("name"),
                       toml::parseValue("\"last\""));
    // The entry goes after the last one of t1000, before the blank line and the comment that lead
    // to t1001.
    toml::insertEntry(doc, *toml::buildModel(doc)->children.at("t1000"), {"added"}, toml::parseValue("1"));
    // With the root as the starting point and no table called new, the path of two names makes a
    // [new] table at the end of the file with k in it.
    toml::insertEntry(doc, *toml::buildModel(doc), {"new", "k"}, toml::parseValue("2"));
    const std::string edited = toml::print(doc);
    // Written as views, the file is the few runs of text around the edits.
    const auto runs = toml::printRuns(doc);
    // Three edits split the text in a few places, so the count must stay small however many tables
    // there are. One run for each table would already give 2000.
    EXPECT_LT(runs.size(), 64u);
    std::string joined;
    for (std::string_view run : runs) {
        joined += run;
    }
    EXPECT_EQ(joined, edited);
    std::string expected = text;
    // 14 is the length of name = "v1999". The search text below ends in a newline, so it matches
    // the line of table 1000 and no longer number.
    expected.replace(expected.rfind("name = \"v1999\""), 14, "name = \"last\"");
    const std::string t1000 = "d.e = 1000\n";
    expected.insert(expected.find(t1000) + t1000.size(), "added = 1\n");
    expected += "\n[new]\nk = 2\n";
    EXPECT_EQ(edited, expected);
    // Reads the printed text afresh, which shows that the edits hold in the file itself and that a
    // table nobody touched, t1234, kept its value.
    auto again = toml::parse(edited);
    auto json = tomlcfg::tomlItemToJson(*toml::buildModel(again));
    EXPECT_EQ(json["t1999"]["name"], "last");
    EXPECT_EQ(json["t1000"]["added"], 1);
    EXPECT_EQ(json["new"]["k"], 2);
    EXPECT_EQ(json["t1234"]["in"]["a"], 1234);
}

} // namespace
