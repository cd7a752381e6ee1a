#pragma once
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "runtimes/toml/TextStore.hpp"

// A lossless tree of a JSON-with-comments document: every byte of the input lives in
// one token or one run of trivia (white space and comments), so printing the tree gives
// the input back. Accepted beyond JSON: // and /* */ comments, trailing and missing
// commas, unquoted member names, single-quoted strings, hexadecimal numbers, a leading
// "+", leading or trailing decimal points, Infinity and NaN. The tree holds views into one
// copy of the text (its `TextStore`); a member keeps where it was written, so printing
// copies untouched members as they stand and lays out only what an edit changed.
namespace quillfen::runtimes::jsonc {

// A syntax error; what() names the problem with its line and column.
class SyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Object;
struct Array;

struct Value {
    enum class Kind { Null, Boolean, Number, String, Object, Array };
    Kind kind = Kind::Null;
    // The scalar's text as written; for an object or array left unbuilt (a document
    // parsed with Build::topLevel), its whole text, with `object` and `array` null.
    std::string_view token;
    std::unique_ptr<Object> object; // Kind::Object, when built
    std::unique_ptr<Array> array;   // Kind::Array, when built
    // A value parsed on its own (parseValue) keeps its text; it travels with the value.
    std::unique_ptr<edit::TextStore> store;
};

// An object or array, with the one it is nested in.
struct Nested {
    Nested* parent = nullptr;
    bool holdsEdit = false; // an edit was made in it: its members are printed from their parts
};

struct Member {
    std::string_view leading;    // trivia before the name
    std::string_view nameToken;  // the name as written: "a", 'a' or a
    std::string_view name;       // the decoded name
    std::string_view beforeColon;
    std::string_view afterColon;
    Value value;
    std::string_view beforeComma; // trivia between the value and its comma (empty without one)
    bool comma = false;
    // The member's text from its leading trivia to its comma as parsed, printed as it
    // stands while no edit (through the functions below) touched the member or its value.
    std::string_view written;
};

struct Object : Nested {
    std::vector<Member> members;
    std::string_view trailing; // trivia before "}"
    edit::TextStore* store = nullptr; // where the text of edits to it is kept
};

struct Element {
    std::string_view leading;
    Value value;
    std::string_view beforeComma;
    bool comma = false;
};

struct Array : Nested {
    std::vector<Element> elements;
    std::string_view trailing;
};

struct Document {
    std::unique_ptr<edit::TextStore> store;
    std::string_view leading;  // trivia before the root value (all of it when there is none)
    std::optional<Value> root;
    std::string_view trailing; // trivia after the root value
};

// How much of the tree a parse builds. The whole text is checked either way.
enum class Build {
    whole,
    // The root object's members only: the values nested in them keep just their text,
    // which is what an edit of a top-level member needs, without the memory of a tree
    // for every other member of a large file.
    topLevel,
};

Document parse(std::string_view text);
// The same, taking the text over instead of copying it.
Document parse(std::unique_ptr<edit::TextStore> text, Build build = Build::whole);
// One value with no surrounding trivia, for building new members.
Value parseValue(std::string_view text);
std::string print(const Document& document);
std::string print(const Value& value);

// The value as plain JSON; throws SyntaxError when it has no JSON form (Infinity, NaN,
// a number out of range).
nlohmann::json toJson(const Value& value);

// The index of the last member with this decoded name, the one readers see.
std::optional<size_t> findMember(const Object& object, std::string_view name);
// The spaces and tabs that start the member's line; empty when it shares a line.
std::string memberIndent(const Member& member);
// Appends a member, laid out like its neighbours.
void appendMember(Object& object, std::string_view name, Value value);
// Gives a member another value, keeping the text around it.
void replaceValue(Object& object, size_t index, Value value);
// Removes a member and the line it stood on, fixing the comma before it.
void removeMember(Object& object, size_t index);

} // namespace quillfen::runtimes::jsonc
