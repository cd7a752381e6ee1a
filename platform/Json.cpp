/*
 * Writes JSON values as text in a fixed layout and parses text with a nesting limit. Both public
 * writers run the recursive write, which checks strings and keys for UTF-8 and formats numbers
 * itself. Parsing scans the brackets before the library builds a tree, then turns its parse errors
 * into a line and column. nestedDeeperThan applies the same depth count to a value already in
 * memory.
 */
#include "platform/Json.hpp"
#include "platform/Utf8.hpp"

#include <cmath>
#include <fmt/format.h>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillfen::platform {
namespace {

// Escapes quotes, backslashes and control characters, so byte 0x1F becomes a six-character escape
// ending in 001f. Bytes from 0x80 up are copied as they are; the loop variable is unsigned because
// as negative chars they would pass the test for less than 0x20.
void appendString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                out += fmt::format("\\u{:04x}", c);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

// JSON is UTF-8: a document written with other bytes would not read back.
void appendDocumentString(std::string& out, std::string_view text) {
    if (!isValidUtf8(text)) {
        throw std::invalid_argument("text that is not UTF-8 has no JSON form");
    }
    appendString(out, text);
}

void appendNumber(std::string& out, const nlohmann::json& value) {
    // Must be tested first: is_number_integer is also true for unsigned values, and one above the
    // int64_t maximum would come out negative.
    if (value.is_number_unsigned()) {
        out += std::to_string(value.get<uint64_t>());
    } else if (value.is_number_integer()) {
        out += std::to_string(value.get<int64_t>());
    } else {
        double d = value.get<double>();
        if (!std::isfinite(d)) {
            out += "null"; // JSON has no spelling for these
        } else if (d == std::trunc(d) && std::fabs(d) < 1e15) {
            // Whole values below 1e15 get no fraction or exponent: 3.0 is written as 3 and reads
            // back as an integer. Doubles of that size hold whole numbers exactly.
            out += fmt::format("{:.0f}", d);
        } else {
            // The shortest text that reads back as the same double, so 0.1 stays 0.1.
            out += fmt::format("{}", d);
        }
    }
}

// depth is the level of the value itself: its members are indented one level more and its closing
// bracket returns to depth. In pretty form, an array inside a top-level object is written at depth
// 1, with its elements indented by four spaces and its closing bracket by two. Empty containers
// return early and stay on one line.
void write(std::string& out, const nlohmann::json& value, bool pretty, int depth) {
    auto newline = [&](int level) {
        if (pretty) {
            out.push_back('\n');
            out.append(static_cast<size_t>(level) * 2, ' ');
        }
    };
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out.push_back('{');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) { // std::map keeps byte order
            if (!first) {
                out.push_back(',');
            }
            first = false;
            newline(depth + 1);
            appendDocumentString(out, it.key());
            out += pretty ? " : " : ":";
            write(out, it.value(), pretty, depth + 1);
        }
        newline(depth);
        out.push_back('}');
        return;
    }
    case nlohmann::json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& element : value) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            newline(depth + 1);
            write(out, element, pretty, depth + 1);
        }
        newline(depth);
        out.push_back(']');
        return;
    }
    case nlohmann::json::value_t::string:
        appendDocumentString(out, value.get_ref<const std::string&>());
        return;
    case nlohmann::json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        appendNumber(out, value);
        return;
    default:
        // Null ends up here, and so does binary data, which JSON cannot express.
        out += "null";
    }
}

} // namespace

std::string prettyJson(const nlohmann::json& value) {
    std::string out;
    write(out, value, true, 0);
    return out;
}

std::string compactJson(const nlohmann::json& value) {
    std::string out;
    write(out, value, false, 0);
    return out;
}

namespace {

// The deepest nesting of arrays and objects, found without recursion; brackets inside
// strings do not count.
bool nestsWithin(std::string_view text, int maxDepth) {
    // Stops at the first bracket beyond the limit: with maxDepth 2, [[1]] passes and [[[ fails at
    // its third byte. Mismatched brackets are left for the parser to reject.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so an escaped quote does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::string position(std::string_view text, std::size_t byte) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return fmt::format("line {}, column {}", line, column);
}

} // namespace

nlohmann::json parseJson(std::string_view text, int maxDepth) {
    if (!nestsWithin(text, maxDepth)) {
        throw JsonSyntaxError(fmt::format("nested more than {} levels deep", maxDepth));
    }
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        // The byte after the one that failed.
        throw JsonSyntaxError("not valid JSON at " + position(text, error.byte > 0 ? error.byte - 1 : 0));
    }
}

// Unlike the document writers, this does not check for UTF-8: other bytes pass through unchanged
// and nothing is thrown for them.
std::string jsonString(std::string_view text) {
    std::string out;
    appendString(out, text);
    return out;
}

// Walks the tree with its own stack, so deep nesting cannot exhaust the call stack. Each entry
// carries the number of containers around it: with maxDepth 1, [1] passes, while the inner array
// of [[1]] has depth 1 and gives true. Scalars never count, so a lone number passes even with
// maxDepth 0.
bool nestedDeeperThan(const nlohmann::json& value, int maxDepth) {
    std::vector<std::pair<const nlohmann::json*, int>> stack{{&value, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node->is_structured()) {
            continue;
        }
        if (depth >= maxDepth) {
            return true;
        }
        for (const auto& child : *node) {
            stack.emplace_back(&child, depth + 1);
        }
    }
    return false;
}

} // namespace quillfen::platform
