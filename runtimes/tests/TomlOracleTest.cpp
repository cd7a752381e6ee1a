// toml++ as a second reader: every document of the corpus reads the same through the
// editor's tree as through toml++, and toml++ refuses what the editor refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "runtimes/toml/Toml.hpp"
#include "testing/TempHome.hpp"

namespace fs = std::filesystem;
namespace editor = quillfen::runtimes::toml;

namespace {

// Dates and times read as a marker: both readers keep them, in their own spelling.
nlohmann::json oracleJson(const ::toml::node& node) {
    if (const auto* table = node.as_table()) {
        nlohmann::json object = nlohmann::json::object();
        for (auto&& [key, value] : *table) {
            object[std::string(key.str())] = oracleJson(value);
        }
        return object;
    }
    if (const auto* array = node.as_array()) {
        nlohmann::json list = nlohmann::json::array();
        for (auto&& value : *array) {
            list.push_back(oracleJson(value));
        }
        return list;
    }
    if (const auto* s = node.as_string()) {
        return s->get();
    }
    if (const auto* i = node.as_integer()) {
        return i->get();
    }
    if (const auto* f = node.as_floating_point()) {
        // NaN is unequal even to itself, so infinities and NaN become one marker on both sides.
        // Their sign and kind are therefore not compared.
        return std::isfinite(f->get()) ? nlohmann::json(f->get()) : nlohmann::json("non-finite");
    }
    if (const auto* b = node.as_boolean()) {
        return b->get();
    }
    return "date";
}

// Has to map each kind of value just as oracleJson() does, markers included, since the two results
// are compared with ==.
nlohmann::json editorValueJson(const editor::Value& v) {
    switch (v.kind) {
    case editor::Value::Kind::String: return v.text;
    case editor::Value::Kind::Integer: return v.integer;
    case editor::Value::Kind::Float: return std::isfinite(v.number) ? nlohmann::json(v.number) : nlohmann::json("non-finite");
    case editor::Value::Kind::Boolean: return v.boolean;
    case editor::Value::Kind::Array: {
        // A document's arrays keep their text only.
        const editor::Value read = v.array ? editor::Value() : editor::parseValue(v.token);
        nlohmann::json list = nlohmann::json::array();
        for (const auto& item : (v.array ? v : read).array->items) {
            list.push_back(editorValueJson(item.value));
        }
        return list;
    }
    case editor::Value::Kind::InlineTable: {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& entry : v.table->entries) {
            // Walks a dotted key down from the object and creates levels as needed, so { a.b = 1,
            // a.c = 2 } gives {"a":{"b":1,"c":2}}. Indexing a level that exists returns it, so
            // earlier entries are kept.
            nlohmann::json* at = &object;
            for (const auto& part : entry.key.parts) {
                at = &(*at)[std::string(part.name)];
            }
            *at = editorValueJson(entry.value);
        }
        return object;
    }
    default: return "date";
    }
}

nlohmann::json editorJson(const editor::Node& node) {
    if (node.kind == editor::Node::Kind::Table) {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [name, child] : node.children) {
            object[name] = editorJson(*child);
        }
        return object;
    }
    if (node.kind == editor::Node::Kind::ArrayOfTables) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& element : node.elements) {
            list.push_back(editorJson(*element));
        }
        return list;
    }
    // A node that is neither a table nor an array of tables must have a value, which is
    // dereferenced unchecked.
    return editorValueJson(*node.value);
}

// Covers both steps, as some documents pass parse() and are refused by the table rules in
// buildModel(). The document stays in a local until the conversion of its model is done.
nlohmann::json editorRead(const std::string& text) {
    auto doc = editor::parse(text);
    return editorJson(*editor::buildModel(doc));
}

TEST(TomlOracle, TheCorpusReadsTheSameInBothReaders) {
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(std::string(QUILLFEN_FIXTURES) + "/edit")) {
        if (entry.path().extension() != ".toml") {
            continue;
        }
        ++files;
        std::string text = quillfen::testing::readFile(entry.path());
        EXPECT_EQ(editorRead(text), oracleJson(::toml::parse(text))) << entry.path();
    }
    // Without a lower bound, an empty or misplaced fixture folder would pass with nothing
    // compared.
    EXPECT_GE(files, 4u);
}

TEST(TomlOracle, BothReadersRefuseTheSameDocuments) {
    // The limits lie right at the edge: 9223372036854775808 is one more than a signed 64-bit
    // integer holds, and a multi-line string may end in at most five quotes, two of them content,
    // so six are too many. The later entries are well-formed lines that define a name twice or
    // extend something already closed.
    const char* refused[] = {
        "a = 01", "a = 1__0", "a = 0x", "a = 1.", "a = .1", "a = 9223372036854775808", "a = \"\\x41\"",
        "a = \"\"\"x\"\"\"\"\"\"", "a = 1979-02-30", "a = 24:00:00", "a = { b = 1, }", "a = { b = 1\n}", "a = [1 2]",
        "a = 1\na = 2", "[a]\n[a]", "[a]\nb = 1\n[a.b]", "a = 1\n[a]", "a.b = 1\n[a]", "a = {b = 1}\na.c = 2",
        "a = {b = 1}\n[a.c]", "[[a]]\n[a]", "a = []\n[[a]]", "x = { a = 1, a = 2 }",
    };
    for (const char* text : refused) {
        EXPECT_THROW(editorRead(text), editor::SyntaxError) << text;
        EXPECT_THROW((void)::toml::parse(text), ::toml::parse_error) << text;
    }
    // Near neighbours of the refused ones: a parent table opened after its child, a subtable
    // repeated under a new array element, and a string closed by five apostrophes, which reads as
    // x followed by two of them.
    const char* accepted[] = {
        "[a.b]\nc = 1\n[a]\nd = 2",
        "[[a]]\n[a.b]\nc = 1\n[[a]]\n[a.b]\nc = 2",
        "a.b.c = 1\na.b.d = 2\na.e = 3",
        "s = '''x'''''\nt = \"\"\"\\\n  y\"\"\"\n",
    };
    for (const char* text : accepted) {
        EXPECT_EQ(editorRead(text), oracleJson(::toml::parse(text))) << text;
    }
}

} // namespace
