#pragma once
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// A lossless tree of a JSON-with-comments document: every byte of the input lives in
// one token or one run of trivia (white space and comments), so printing the tree gives
// the input back. Accepted beyond JSON: // and /* */ comments, trailing and missing
// commas, unquoted member names, single-quoted strings, hexadecimal numbers, a leading
// "+", leading or trailing decimal points, Infinity and NaN.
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
    std::string token;              // the scalar's text as written
    std::unique_ptr<Object> object; // Kind::Object
    std::unique_ptr<Array> array;   // Kind::Array
};

struct Member {
    std::string leading;    // trivia before the name
    std::string nameToken;  // the name as written: "a", 'a' or a
    std::string name;       // the decoded name
    std::string beforeColon;
    std::string afterColon;
    Value value;
    std::string beforeComma; // trivia between the value and its comma (empty without one)
    bool comma = false;
};

struct Object {
    std::vector<Member> members;
    std::string trailing; // trivia before "}"
};

struct Element {
    std::string leading;
    Value value;
    std::string beforeComma;
    bool comma = false;
};

struct Array {
    std::vector<Element> elements;
    std::string trailing;
};

struct Document {
    std::string leading;        // trivia before the root value (all of it when there is none)
    std::optional<Value> root;
    std::string trailing;       // trivia after the root value
    size_t parsedSize = 0;      // the parsed text's length: what printing it back reserves
};

Document parse(std::string_view text);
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
// Removes a member and the line it stood on, fixing the comma before it.
void removeMember(Object& object, size_t index);

} // namespace quillfen::runtimes::jsonc
