/*
 * Checks the parser, printer and editor for JSON with comments by comparing whole texts. Text goes
 * through jsonc::parse into a tree, jsonc::print turns the tree back into text, and jsonc::toJson
 * reads its values as plain JSON. The edit tests take the root object from edit::rootObject,
 * change it with appendMember, removeMember or replaceValue, and print the document that still
 * owns it. That root is a reference into the document, so the document has to outlive it. Expected
 * strings are exact, so a space, comma or line ending that moves fails a test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "runtimes/src/edit/EditCommands.hpp"
#include "runtimes/src/edit/Jsonc.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
namespace fs = std::filesystem;

namespace {

// The accepted grammar shows in the cases: text with no value, unquoted and single-quoted names,
// trailing commas, missing commas, and hex, signed or bare-dot numbers. Each has to come back
// unchanged, so the tree must keep spelling as well as value: 0x1F may not turn into 31, nor 5.
// into 5.0.
TEST(Jsonc, PrintGivesTheInputBack) {
    const char* cases[] = {
        "",
        "   \n// only a comment\n/* and a block */\n",
        "{}",
        "{\"a\":1}",
        "\n{\n  // line comment\n  \"a\": 1, /* block */ \"b\" : [1, 2,],\n}\n\n",
        "{unquoted: 1, $dollar_1: 2}",
        "{'single': 'quoted \\' \"'}",
        "{\"hex\": 0x1F, \"plus\": +1, \"lead\": .5, \"trail\": 5., \"inf\": -Infinity, \"nan\": NaN}",
        "{\"missing\": 1\n \"commas\": 2}",
        "{\"e\": 1e10, \"E\": -2.5E-3, \"u\": \"\\u00e9\\ud83d\\ude00\", \"t\": true, \"f\": false, \"n\": null}",
        "[1, [2, {\"x\": []}], ]",
        "{\r\n  \"crlf\": 1\r\n}\r\n",
        "\"just a string\"",
        "{\"a\" /* between */ : /* and */ 1 /* before comma */ , }",
    };
    for (const char* text : cases) {
        EXPECT_EQ(jsonc::print(jsonc::parse(text)), text);
    }
    // The iterator stays in this one folder, so a fixture in a subfolder is not read. It throws
    // when the folder is missing, which fails the test instead of passing with no files.
    for (const auto& entry : fs::directory_iterator(std::string(QUILLFEN_FIXTURES) + "/edit")) {
        if (entry.path().extension() == ".jsonc") {
            std::string text = quillfen::testing::readFile(entry.path());
            EXPECT_EQ(jsonc::print(jsonc::parse(text)), text) << entry.path();
        }
    }
}

TEST(Jsonc, ValuesReadAsPlainJson) {
    struct Case {
        const char* text;
        const char* json;
    } cases[] = {
        {"0x1F", "31"},
        {"-0x10", "-16"},
        {"+1", "1"},
        {".5", "0.5"},
        {"5.", "5.0"},
        {"5.e1", "50.0"},
        {"'it\\'s'", "\"it's\""},
        {"\"\\ud83d\\ude00\"", "\"\xF0\x9F\x98\x80\""},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"{b: 1, /* c */ a: [true, null,],}", "{\"a\":[true,null],\"b\":1}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonc::toJson(jsonc::parseValue(c.text)).dump(), c.json) << c.text;
    }
    // These have no plain JSON number: 1e999 is beyond a double, and the hex value is 2^64, one
    // more than an unsigned 64-bit integer holds. Parsing and conversion share the expectation, so
    // a throw from either satisfies it.
    for (const char* text : {"Infinity", "-Infinity", "NaN", "1e999", "0x10000000000000000"}) {
        EXPECT_THROW(jsonc::toJson(jsonc::parseValue(text)), jsonc::SyntaxError) << text;
    }
}

TEST(Jsonc, SyntaxErrorsNameLineAndColumn) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected ':' at line 3, column 7"},
        {"{\"a\": }", "expected a value at line 1, column 7"},
        {"{\"a\": tru}", "not a value at line 1, column 7"},
        {"/* open", "unterminated comment at line 1, column 1"},
        {"{\"a\": \"x", "unterminated string at line 1, column 7"},
        {"{} {}", "unexpected text after the value at line 1, column 4"},
        {"[1,,2]", "expected a value at line 1, column 4"},
        {"{\"é\": 1 x", "expected ':' at line 1, column 10"},
    };
    for (const auto& c : cases) {
        // The message is compared too, which EXPECT_THROW can't do. Text that parses without an
        // error has to be reported by hand, or the case would pass silently.
        try {
            jsonc::parse(c.text);
            ADD_FAILURE() << c.text;
        } catch (const jsonc::SyntaxError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
    // The brackets balance, so the only thing to refuse is the depth of 1000 nested arrays.
    EXPECT_THROW(jsonc::parse(std::string(1000, '[') + std::string(1000, ']')), jsonc::SyntaxError);
}

// A document built to its top level only checks the nested values as the whole build does,
// prints them as written and reads them the same.
TEST(Jsonc, TopLevelBuildChecksAndReadsNestedValuesAsTheWholeBuild) {
    const char* cases[] = {
        "{\"a\": {\"b\": [1, {c: 'x'}, ], /* note */ \"d\": {}}, \"e\": [[], [0x1F, .5]]}",
        "{\"a\": {\"b\" 1}}",
        "{\"a\": [1,,2]}",
        "{\"a\": {\"b\": tru}}",
        "{\"a\": [\"open]}",
        "{\"a\": {\"b\": 1 /* open}}",
        "{\"a\": {\"b\": [}}",
        "{\"a\": {\"b\": 1}",
        "{\"a\": {\"b\": }}",
        "{\"a\": {\"b\": 1\n \"c\": 2}}",
        "{\"a\": {\"\\u00e9\": 1, \"\\q\": 2}}",
        "{\"a\": {@: 1}}",
        "[{\"a\": 1}, [2]]",
    };
    for (const char* text : cases) {
        // Either build ends as one string, the printed text or the error message. One comparison
        // then covers both outcomes: a top-level build that accepts what the whole build refuses,
        // or that names another place, gives a different string.
        std::string whole;
        std::string top;
        try {
            whole = jsonc::print(jsonc::parse(text));
        } catch (const jsonc::SyntaxError& e) {
            whole = std::string("error: ") + e.what();
        }
        try {
            auto doc = jsonc::parse(std::make_unique<edit::TextStore>(std::string(text)), jsonc::Build::topLevel);
            top = jsonc::print(doc);
            auto full = jsonc::parse(text);
            // The last case has an array at its root and so no object; for it only the printed
            // text is compared.
            if (doc.root && doc.root->object) {
                // An assertion and not an expectation, because the loop below indexes both member
                // lists by the first one's size.
                ASSERT_EQ(doc.root->object->members.size(), full.root->object->members.size()) << text;
                for (size_t i = 0; i < doc.root->object->members.size(); ++i) {
                    EXPECT_EQ(jsonc::toJson(doc.root->object->members[i].value),
                              jsonc::toJson(full.root->object->members[i].value))
                        << text;
                }
            }
        } catch (const jsonc::SyntaxError& e) {
            top = std::string("error: ") + e.what();
        }
        EXPECT_EQ(top, whole) << text;
    }
    // Edits beside unbuilt values: a neighbour's value printed from its parts is its text.
    const std::string text = "{\n  \"a\": {\"x\": [1, 2]},\n  \"b\": 1,\n  \"c\": [{\"y\": null}]\n}\n";
    // Both builds have to print the same result, so an edit may not depend on whether the
    // neighbouring values were built.
    for (const auto build : {jsonc::Build::whole, jsonc::Build::topLevel}) {
        auto doc = jsonc::parse(std::make_unique<edit::TextStore>(text), build);
        auto& root = edit::rootObject(doc, "f");
        jsonc::removeMember(root, 1);
        // Removing index 1 left index 0 in place, so this still reaches "a". The second argument
        // is the indent of the line the value starts on: the closing brace comes out at two spaces
        // and "z" at four.
        jsonc::replaceValue(root, 0, edit::jsonToJsonc(nlohmann::json{{"z", 2}}, "  "));
        EXPECT_EQ(jsonc::print(doc), "{\n  \"a\": {\n    \"z\": 2\n  },\n  \"c\": [{\"y\": null}]\n}\n");
    }
}

// Parses, appends one member to the root object and prints. Text without a value works as well:
// rootObject supplies an object, which is how an empty text becomes a braced one in the cases
// below.
std::string appended(const std::string& text, const std::string& name, const nlohmann::json& value) {
    auto doc = jsonc::parse(text);
    auto& root = edit::rootObject(doc, "f");
    jsonc::appendMember(root, name, edit::jsonToJsonc(value));
    return jsonc::print(doc);
}

TEST(Jsonc, AppendedMembersFollowTheirNeighbours) {
    // The new member copies the spacing around its neighbour: {"a":1} gets no spaces, { "a": 1 }
    // gets one before the name and one after the colon. It ends in a comma only when the member
    // before it already had one. When a comma has to be added it goes right behind the old value,
    // so a comment on that line stays after it. Lines holding only a comment stay below the new
    // member, and CRLF files get CRLF.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{}", "{\"k\": 1}"},
        {"{ }", "{ \"k\": 1 }"},
        {"{\n}", "{\n  \"k\": 1\n}"},
        {"", "{\n  \"k\": 1\n}\n"},
        {"// only\n", "// only\n{\n  \"k\": 1\n}\n"},
        {"/* only */", "/* only */\n{\n  \"k\": 1\n}\n"},
        {"{ // note\n}\n", "{ // note\n  \"k\": 1\n}\n"},
        {"{\"a\":1}", "{\"a\":1,\"k\":1}"},
        {"{ \"a\": 1 }", "{ \"a\": 1, \"k\": 1 }"},
        {"{\n  \"a\": 1\n}\n", "{\n  \"a\": 1,\n  \"k\": 1\n}\n"},
        {"{\n\t\"a\": 1, // about a\n}", "{\n\t\"a\": 1, // about a\n\t\"k\": 1,\n}"},
        {"{\n  \"a\": 1 // about a\n}", "{\n  \"a\": 1, // about a\n  \"k\": 1\n}"},
        {"{\n  \"a\": 1,\n  // \"old\": 2\n}", "{\n  \"a\": 1,\n  \"k\": 1,\n  // \"old\": 2\n}"},
        {"{\r\n  \"a\": 1\r\n}\r\n", "{\r\n  \"a\": 1,\r\n  \"k\": 1\r\n}\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appended(c.text, "k", 1), c.expected) << c.text;
    }
}

TEST(Jsonc, RemovedMembersTakeTheirLine) {
    // A member on its own line goes with that line, including the comment behind it; a comment on
    // the line above stays. Removing the last member also drops the comma before it, unless the
    // object had a trailing comma, which is then kept. Comments between the neighbour's value and
    // its comma survive. In the last case a space is put between 0x1 and "c", which would
    // otherwise touch.
    struct Case {
        const char* text;
        const char* name;
        const char* expected;
    } cases[] = {
        {"{\n  \"a\": 1, // about a\n  \"b\": 2, // about b\n  \"c\": 3\n}",
         "b", "{\n  \"a\": 1, // about a\n  \"c\": 3\n}"},
        {"{\n  \"a\": 1,\n  \"b\": 2\n}", "b", "{\n  \"a\": 1\n}"},
        {"{\n  \"a\": 1,\n  \"b\": 2,\n}", "b", "{\n  \"a\": 1,\n}"},
        {"{\n  // above a\n  \"a\": 1,\n  \"b\": 2\n}", "a", "{\n  // above a\n  \"b\": 2\n}"},
        {"{ \"a\": 1, \"b\": 2 }", "a", "{ \"b\": 2 }"},
        {"{ \"a\": 1, \"b\": 2 }", "b", "{ \"a\": 1 }"},
        {"{\"a\": 1 /* kept */, \"b\": 2}", "b", "{\"a\": 1 /* kept */ }"},
        {"{\"a\": 1}", "a", "{}"},
        {"{a:0x1\"b\":2\"c\":3}", "b", "{a:0x1 \"c\":3}"},
    };
    for (const auto& c : cases) {
        auto doc = jsonc::parse(c.text);
        auto& root = edit::rootObject(doc, "f");
        // findMember gives an optional position, and removeMember works by position. The
        // dereference needs the name to be present, as it is in each case.
        jsonc::removeMember(root, *jsonc::findMember(root, c.name));
        EXPECT_EQ(jsonc::print(doc), c.expected) << c.text;
    }
}

// Setting a new member and taking it out again, as the icon feature does when it puts a
// settings file back, gives the text back byte for byte.
TEST(Jsonc, RemovingAnAppendedMemberGivesTheTextBack) {
    const char* cases[] = {
        "{}",
        "{ }",
        "{\n}\n",
        "{/* c */}",
        "{ // note\n}\n",
        "{\"a\":1}",
        "{\"a\": 1,}",
        "{ \"a\": 1 }",
        "{\n  \"a\": 1\n}\n",
        "{\n  \"a\": 1,\n}\n",
        "{\n\t\"a\": 1, // about a\n}",
        "{\n  \"a\": 1 // about a\n}",
        "{\n  \"a\": 1,\n  // \"old\": 2\n}",
        "{\r\n  \"a\": 1,\r\n}\r\n",
        "  {\n    \"a\": 1\n  }",
        "// mine\n{\n  /* size */ \"editor.fontSize\": 13,\n  \"x\": [1, 2] // end\n}\n",
    };
    for (const char* text : cases) {
        auto doc = jsonc::parse(text);
        auto& root = edit::rootObject(doc, "f");
        const size_t before = root.members.size();
        jsonc::appendMember(root, "k", edit::jsonToJsonc("Hack Nerd Font Mono"));
        const std::string set = jsonc::print(doc);
        // Without this an append that did nothing would pass the comparison at the end.
        ASSERT_NE(set, text);
        // The printed text is parsed afresh, so the value is read from what a file would hold and
        // not from the edited tree.
        EXPECT_EQ(jsonc::toJson(*jsonc::parse(set).root)["k"], "Hack Nerd Font Mono") << set;
        // The removal runs on the same tree the append changed, so it has to undo the comma and
        // spacing the append added. In {"a":1} the added comma must go; in {"a": 1,} the one
        // already there must stay.
        jsonc::removeMember(root, *jsonc::findMember(root, "k"));
        EXPECT_EQ(root.members.size(), before);
        EXPECT_EQ(jsonc::print(doc), text) << set;
    }
}

// Members are printed as they were written until an edit touches them; an edit deep
// inside a member's value (an object in an array in an object) shows all the same.
TEST(Jsonc, EditsInsideNestedValuesArePrinted) {
    const std::string text = "{\n  \"a\": {\"list\": [{\"x\": 1}, 2]}, // a\n  \"b\": {\"c\": {}},\n  \"z\": 0\n}\n";
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*edit)(jsonc::Object& root);
        const char* expected;
    } cases[] = {
        {"append in an object in an array",
         [](jsonc::Object& root) {
             // The path runs from "a" to its object, to "list", to the first array element and its
             // object. Nothing stands before "x" there, so nothing is put between the comma and
             // "y", while the space after the colon is copied.
             jsonc::appendMember(*root.members[0].value.object->members[0].value.array->elements[0].value.object, "y",
                                 jsonc::parseValue("2"));
         },
         "{\n  \"a\": {\"list\": [{\"x\": 1,\"y\": 2}, 2]}, // a\n  \"b\": {\"c\": {}},\n  \"z\": 0\n}\n"},
        {"remove in an object",
         [](jsonc::Object& root) { jsonc::removeMember(*root.members[0].value.object, 0); },
         "{\n  \"a\": {}, // a\n  \"b\": {\"c\": {}},\n  \"z\": 0\n}\n"},
        {"replace in an object",
         [](jsonc::Object& root) { jsonc::replaceValue(*root.members[1].value.object, 0, jsonc::parseValue("[true]")); },
         "{\n  \"a\": {\"list\": [{\"x\": 1}, 2]}, // a\n  \"b\": {\"c\": [true]},\n  \"z\": 0\n}\n"},
        {"append in an appended value",
         [](jsonc::Object& root) {
             jsonc::appendMember(root, "n", jsonc::parseValue("{\"p\": {}}"));
             // The append above puts "n" last, so back() finds it. Its value came from a separate
             // parseValue call, and an edit inside it has to show just like one in the original
             // text.
             jsonc::appendMember(*root.members.back().value.object->members[0].value.object, "q", jsonc::parseValue("1"));
         },
         "{\n  \"a\": {\"list\": [{\"x\": 1}, 2]}, // a\n  \"b\": {\"c\": {}},\n  \"z\": 0,\n  \"n\": {\"p\": {\"q\": 1}}\n}\n"},
    };
    for (const auto& c : cases) {
        auto doc = jsonc::parse(text);
        c.edit(edit::rootObject(doc, "f"));
        EXPECT_EQ(jsonc::print(doc), c.expected) << c.what;
    }
}

TEST(Jsonc, NewValuesAreTheJsonWritersForm) {
    // The indent argument is that of the surrounding line: the first brace gets none, members sit
    // at 2 + 2 = 4 spaces and array elements at 6. Names come sorted and 1.0 stays a double, as
    // nlohmann keeps them.
    EXPECT_EQ(jsonc::print(edit::jsonToJsonc(nlohmann::json::parse(R"({"b": 1, "a": [1.0, 0.1, 1e100]})"), "  ")),
              "{\n    \"a\": [\n      1.0,\n      0.1,\n      1e+100\n    ],\n    \"b\": 1\n  }");
    EXPECT_EQ(jsonc::print(edit::jsonToJsonc(nlohmann::json::parse("[]"))), "[]");
    EXPECT_EQ(jsonc::print(edit::jsonToJsonc(nlohmann::json::parse("\"a/\\u0001\""))), "\"a/\\u0001\"");
}

} // namespace
