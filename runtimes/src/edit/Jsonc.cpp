/*
 * Parses JSON with comments into a tree of views over the source text, edits objects in that tree
 * and prints it again. White space, comments and commas are kept beside the values they surround,
 * so a tree without edits prints as the text it came from. Edits rework the commas and trivia
 * around one member and mark the enclosing objects and arrays; printing copies untouched members
 * whole and puts the others together from their parts. The views point into a TextStore, which
 * also receives the text that edits make, so it has to live as long as the tree.
 */
#include "runtimes/src/edit/Jsonc.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/Utf8.hpp"
#include "runtimes/toml/ShownText.hpp"
#include "runtimes/toml/Gathered.hpp"
#include "runtimes/toml/TextPosition.hpp"

namespace quillfen::runtimes::jsonc {

namespace {

// Deep enough for any configuration file, shallow enough for the stack.
constexpr int kMaxDepth = 400;

// Bytes of an unquoted member name. A digit may come first, and bytes from 0x80 up let UTF-8
// letters through without decoding them. A hyphen ends the name, so `my-key: 1` fails with
// "expected ':'".
bool isIdentifierByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c >= 0x80;
}

bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Recursive descent with pos_ as the reading place. A reading method starts at pos_ and leaves it
// just after what it took; the trivia behind a value is left to the caller, because only the
// caller knows which member or element it belongs to.
class Parser : edit::TextCursor<SyntaxError> {
public:
    // Names with escapes are decoded into `store`, which holds `text`.
    explicit Parser(std::string_view text, edit::TextStore* store = nullptr, Build build = Build::whole)
        : TextCursor(text), store_(store), build_(build) {}

    // Text of nothing but trivia is accepted: all of it goes to `leading` and `root` stays unset.
    Document document() {
        Document doc;
        doc.leading = trivia();
        if (pos_ < text_.size()) {
            doc.root = value(0);
            doc.trailing = trivia();
            if (pos_ < text_.size()) {
                fail("unexpected text after the value");
            }
        }
        return doc;
    }

    // A whole quoted string token, decoded.
    std::string decodedString() { return string(); }

    // Accepts no trivia around the value. That suits the token of an unbuilt object or array,
    // which begins and ends exactly at its brackets.
    Value single() {
        Value v = value(0);
        if (pos_ < text_.size()) {
            fail("unexpected text after the value");
        }
        return v;
    }

private:
    // White space and comments.
    std::string_view trivia() {
        size_t start = pos_;
        while (!atEnd()) {
            char c = peek();
            if (isSpaceByte(c)) {
                ++pos_;
            } else if (c == '/' && peek(1) == '/') {
                while (!atEnd() && peek() != '\n') {
                    ++pos_;
                }
            } else if (c == '/' && peek(1) == '*') {
                size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) {
                    fail("unterminated comment");
                }
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return text_.substr(start, pos_ - start);
    }

    // `depth` counts the containers around the value, 0 for the root. `parent` is the object or
    // array directly around it, null for the root; markEdited() climbs along these pointers.
    Value value(int depth, Nested* parent = nullptr) {
        if (depth > kMaxDepth) {
            fail("nested too deeply");
        }
        char c = peek();
        // With Build::topLevel a container below the root keeps only its token, and `object` or
        // `array` stays null. printValue() and toJson() recognise an unbuilt value by that null.
        // skipValue() still checks the syntax, so malformed nested text is refused in this build
        // too.
        if (build_ == Build::topLevel && depth >= 1 && (c == '{' || c == '[')) {
            Value v;
            v.kind = c == '{' ? Value::Kind::Object : Value::Kind::Array;
            const size_t start = pos_;
            skipValue(depth);
            v.token = text_.substr(start, pos_ - start);
            return v;
        }
        if (c == '{') {
            return object(depth, parent);
        }
        if (c == '[') {
            return array(depth, parent);
        }
        if (c == '"' || c == '\'') {
            Value v;
            v.kind = Value::Kind::String;
            size_t start = pos_;
            // Called for its checks and for moving pos_. The token keeps its quotes and escapes,
            // and toJson() decodes it when the text is wanted.
            stringView(false);
            v.token = text_.substr(start, pos_ - start);
            return v;
        }
        return scalar();
    }

    Value object(int depth, Nested* parent) {
        Value v;
        v.kind = Value::Kind::Object;
        // The object lives on the heap, so its address stays the same while `v` is moved about.
        // The parent pointers of the values inside rely on that.
        v.object = std::make_unique<Object>();
        v.object->parent = parent;
        v.object->store = store_;
        // A settings file has about a member a line at the top: reserved so, a large
        // file's members are not moved again and again as the vector grows.
        auto& members = depth == 0 ? v.object->members : gatheredMembers_.start(static_cast<size_t>(depth));
        if (depth == 0) {
            members.reserve(static_cast<size_t>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(pos_), text_.end(), '\n')) + 1);
        }
        ++pos_; // {
        std::string_view pending = trivia();
        while (true) {
            if (atEnd()) {
                fail("expected '}'");
            }
            if (peek() == '}') {
                ++pos_;
                // `pending` is the trivia after the last member, behind its comma if it has one,
                // or everything between the braces of an empty object.
                v.object->trailing = std::move(pending);
                if (depth > 0) {
                    gatheredMembers_.finish(members, v.object->members);
                }
                return v;
            }
            Member m;
            m.leading = pending;
            // `pending` is a view into text_ even when it is empty, so its address gives the
            // offset at which this member's run of text begins.
            const size_t begin = static_cast<size_t>(pending.data() - text_.data());
            memberName(m);
            m.beforeColon = trivia();
            if (peek() != ':') {
                fail("expected ':'");
            }
            ++pos_;
            m.afterColon = trivia();
            if (atEnd() || peek() == '}' || peek() == ',') {
                fail("expected a value");
            }
            m.value = value(depth + 1, v.object.get());
            size_t end = pos_;
            // Trivia after the value belongs to this member only when a comma follows it;
            // otherwise it leads the next member or becomes the object's trailing trivia. The
            // comma is not required: `{"a": 1 "b": 2}` parses, with `comma` false on both members.
            std::string_view after = trivia();
            if (peek() == ',') {
                ++pos_;
                end = pos_;
                m.beforeComma = after;
                m.comma = true;
                pending = trivia();
            } else {
                pending = after;
            }
            m.written = text_.substr(begin, end - begin);
            members.push_back(std::move(m));
        }
    }

    // The same scheme as object(), except that elements carry no `written` run, so printValue()
    // goes through a built array element by element.
    Value array(int depth, Nested* parent) {
        Value v;
        v.kind = Value::Kind::Array;
        v.array = std::make_unique<Array>();
        v.array->parent = parent;
        ++pos_; // [
        std::string_view pending = trivia();
        auto& elements = gatheredElements_.start(static_cast<size_t>(depth));
        while (true) {
            if (atEnd()) {
                fail("expected ']'");
            }
            if (peek() == ']') {
                ++pos_;
                v.array->trailing = std::move(pending);
                gatheredElements_.finish(elements, v.array->elements);
                return v;
            }
            // Refuses `[,]` and `[1,,2]`. A comma after the last element is accepted, because the
            // closing bracket is looked for first.
            if (peek() == ',') {
                fail("expected a value");
            }
            Element e;
            e.leading = pending;
            e.value = value(depth + 1, v.array.get());
            std::string_view after = trivia();
            if (peek() == ',') {
                ++pos_;
                e.beforeComma = after;
                e.comma = true;
                pending = trivia();
            } else {
                pending = after;
            }
            elements.push_back(std::move(e));
        }
    }

    // The checks of value(), object() and array() in the same order, with nothing kept.
    void skipValue(int depth) {
        // The depth goes on from the skipped value's real place in the document, so the nesting
        // limit is reached at the same bracket in both builds.
        if (depth > kMaxDepth) {
            fail("nested too deeply");
        }
        char c = peek();
        if (c == '{') {
            skipObject(depth);
        } else if (c == '[') {
            skipArray(depth);
        } else if (c == '"' || c == '\'') {
            stringView(false);
        } else {
            scalar();
        }
    }

    void skipObject(int depth) {
        ++pos_; // {
        trivia();
        while (true) {
            if (atEnd()) {
                fail("expected '}'");
            }
            if (peek() == '}') {
                ++pos_;
                return;
            }
            const char c = peek();
            if (c == '"' || c == '\'') {
                stringView(false);
            } else if (isIdentifierByte(static_cast<unsigned char>(c))) {
                while (!atEnd() && isIdentifierByte(static_cast<unsigned char>(peek()))) {
                    ++pos_;
                }
            } else {
                fail("expected a member name");
            }
            trivia();
            if (peek() != ':') {
                fail("expected ':'");
            }
            ++pos_;
            trivia();
            if (atEnd() || peek() == '}' || peek() == ',') {
                fail("expected a value");
            }
            skipValue(depth + 1);
            trivia();
            if (peek() == ',') {
                ++pos_;
                trivia();
            }
        }
    }

    void skipArray(int depth) {
        ++pos_; // [
        trivia();
        while (true) {
            if (atEnd()) {
                fail("expected ']'");
            }
            if (peek() == ']') {
                ++pos_;
                return;
            }
            if (peek() == ',') {
                fail("expected a value");
            }
            skipValue(depth + 1);
            trivia();
            if (peek() == ',') {
                ++pos_;
                trivia();
            }
        }
    }

    // Sets two forms of the name: `nameToken` is the text as written, quotes included, for
    // printing; `name` is the decoded text that findMember() compares. A name without escapes
    // needs no copy, as both are views into the source.
    void memberName(Member& m) {
        size_t start = pos_;
        char c = peek();
        if (c == '"' || c == '\'') {
            m.name = stringView(true);
        } else if (isIdentifierByte(static_cast<unsigned char>(c))) {
            while (!atEnd() && isIdentifierByte(static_cast<unsigned char>(peek()))) {
                ++pos_;
            }
            m.name = text_.substr(start, pos_ - start);
        } else {
            fail("expected a member name");
        }
        m.nameToken = text_.substr(start, pos_ - start);
    }

    // A quoted string's decoded text: the text between the quotes when it has no escapes,
    // else, with `decode`, decoded into the store.
    std::string_view stringView(bool decode) {
        const char quote = peek();
        // Looks ahead without moving pos_. If the scan meets an escape, a control character or the
        // end of the text before the closing quote, string() starts again from the opening quote
        // and either decodes the text or reports the error at its own position.
        size_t end = pos_ + 1;
        while (end < text_.size() && text_[end] != quote && text_[end] != '\\' &&
               !(static_cast<unsigned char>(text_[end]) < 0x20 && text_[end] != '\t')) {
            ++end;
        }
        if (end < text_.size() && text_[end] == quote) {
            std::string_view inside = text_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
            return inside;
        }
        std::string decoded = string();
        return decode && store_ != nullptr ? store_->keep(std::move(decoded)) : std::string_view();
    }

    uint32_t hex4() {
        uint32_t cp = 0;
        for (int k = 0; k < 4; ++k) {
            char h = peek();
            int d = (h >= '0' && h <= '9')   ? h - '0'
                    : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                    : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                             : -1;
            if (d < 0) {
                fail("expected four hexadecimal digits");
            }
            cp = cp * 16 + static_cast<uint32_t>(d);
            ++pos_;
        }
        return cp;
    }

    // Reads a quoted string and returns its decoded text.
    std::string string() {
        char quote = peek();
        size_t start = pos_;
        ++pos_;
        std::string out;
        while (true) {
            if (atEnd()) {
                // Reported at the opening quote, since the end of the text would not tell which
                // string was left open.
                failAt("unterminated string", start);
            }
            char c = peek();
            if (c == quote) {
                ++pos_;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                fail("control character in a string");
            }
            if (c != '\\') {
                out += c;
                ++pos_;
                continue;
            }
            ++pos_;
            char e = peek();
            ++pos_;
            switch (e) {
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp = hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
                    size_t save = pos_;
                    pos_ += 2;
                    uint32_t low = hex4();
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        pos_ = save;
                        cp = 0xFFFD;
                    }
                } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                    // A surrogate without its partner has no valid UTF-8 form, so the replacement
                    // character stands in for it.
                    cp = 0xFFFD;
                }
                platform::appendUtf8(out, cp);
                break;
            }
            // Steps back so that the error points at the character after the backslash.
            default: pos_ -= 1; fail("unknown escape in a string");
            }
        }
    }

    // Takes everything up to a byte that can begin or end something else, then judges the whole
    // token. The slash is among those bytes so that in `1// one` the number ends before the
    // comment.
    Value scalar() {
        size_t start = pos_;
        while (!atEnd()) {
            char c = peek();
            if (isSpaceByte(c) || c == ',' || c == ':' || c == ']' || c == '}' || c == '/' || c == '[' || c == '{' ||
                c == '"' || c == '\'') {
                break;
            }
            ++pos_;
        }
        std::string_view token = text_.substr(start, pos_ - start);
        Value v;
        v.token = token;
        if (token == "true" || token == "false") {
            v.kind = Value::Kind::Boolean;
        } else if (token == "null") {
            v.kind = Value::Kind::Null;
        } else if (isNumber(token)) {
            v.kind = Value::Kind::Number;
        } else {
            failAt(token.empty() ? "expected a value" : "not a value", start);
        }
        return v;
    }

    // Accepts more than strict JSON: `+1`, `.5`, `5.`, `007`, `0x1F` and a signed Infinity all
    // pass. At least one digit is needed, so `.` alone fails, as does an exponent without digits
    // such as `1e`.
    static bool isNumber(std::string_view t) {
        if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
            t.remove_prefix(1);
        }
        if (t == "Infinity" || t == "NaN") {
            return true;
        }
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            for (char c : t.substr(2)) {
                if (!std::isxdigit(static_cast<unsigned char>(c))) {
                    return false;
                }
            }
            return true;
        }
        size_t i = 0;
        size_t digits = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            ++i;
            ++digits;
        }
        if (i < t.size() && t[i] == '.') {
            ++i;
            while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
                ++i;
                ++digits;
            }
        }
        if (digits == 0) {
            return false;
        }
        if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
            ++i;
            if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
                ++i;
            }
            size_t expDigits = 0;
            while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
                ++i;
                ++expDigits;
            }
            if (expDigits == 0) {
                return false;
            }
        }
        // Anything left over, as in `12ab`, makes the token no number.
        return i == t.size();
    }

    edit::TextStore* store_;
    Build build_;
    // One slot for each depth from 0 to 400: value() lets depth 400 through and refuses 401, hence
    // the added one.
    edit::Gathered<Member> gatheredMembers_{static_cast<size_t>(kMaxDepth) + 1};
    edit::Gathered<Element> gatheredElements_{static_cast<size_t>(kMaxDepth) + 1};
};

// Whether an edit was made inside the value.
bool holdsEdit(const Value& v) {
    return (v.object != nullptr && v.object->holdsEdit) || (v.array != nullptr && v.array->holdsEdit);
}

// Marks an edited object and every value around it, so that printing goes down to it.
void markEdited(Object& object) {
    // The climb stops at the first container already marked. That is enough because marks are set
    // all the way up to the root, so whatever surrounds a marked container is marked as well.
    for (Nested* n = &object; n != nullptr && !n->holdsEdit; n = n->parent) {
        n->holdsEdit = true;
    }
}

// A value placed into an object: edits in it later reach the object's members.
void adopt(Object& object, Value& value) {
    // The pointer is set on the heap object rather than on `value`, so it stays right when the
    // caller moves `value` into a member.
    if (value.object != nullptr) {
        value.object->parent = &object;
    } else if (value.array != nullptr) {
        value.array->parent = &object;
    }
}

void printValue(edit::RunWriter& out, const Value& v) {
    if ((v.kind == Value::Kind::Object && !v.object) || (v.kind == Value::Kind::Array && !v.array)) {
        out += v.token; // left unbuilt, so as written
        return;
    }
    switch (v.kind) {
    case Value::Kind::Object:
        out += '{';
        for (const auto& m : v.object->members) {
            // A filled `written` is not enough to copy the member: an edit deeper down leaves the
            // runs of the members around it in place, although they now hold old text. holdsEdit()
            // catches that case.
            if (!m.written.empty() && !holdsEdit(m.value)) {
                out += m.written;
                continue;
            }
            out += m.leading;
            out += m.nameToken;
            out += m.beforeColon;
            out += ':';
            out += m.afterColon;
            printValue(out, m.value);
            if (m.comma) {
                out += m.beforeComma;
                out += ',';
            }
        }
        out += v.object->trailing;
        out += '}';
        break;
    case Value::Kind::Array:
        out += '[';
        for (const auto& e : v.array->elements) {
            out += e.leading;
            printValue(out, e.value);
            if (e.comma) {
                out += e.beforeComma;
                out += ',';
            }
        }
        out += v.array->trailing;
        out += ']';
        break;
    default: out += v.token;
    }
}

// Integers become int64 if they fit, then uint64, then double: 18446744073709551615 stays exact,
// while 18446744073709551616 turns into a double. Infinity and NaN pass the parser but throw here.
nlohmann::json numberToJson(std::string_view token) {
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        // The sign comes off first because from_chars accepts no plus sign; a minus is put back in
        // front of decimal digits below.
        token.remove_prefix(1);
    }
    if (token == "Infinity" || token == "NaN") {
        throw SyntaxError(fmt::format("{} has no JSON form", utf8::clip(token)));
    }
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        uint64_t u = 0;
        auto [end, ec] = std::from_chars(token.data() + 2, token.data() + token.size(), u, 16);
        if (ec != std::errc() || end != token.data() + token.size()) {
            throw SyntaxError(fmt::format("{} is out of range", utf8::clip(token)));
        }
        if (!negative) {
            return u;
        }
        // A negative number may have a magnitude of up to 2^63: `-0x8000000000000000` gives
        // INT64_MIN. The negation below is done unsigned, where wrapping is defined, and cast
        // afterwards.
        if (u > static_cast<uint64_t>(INT64_MAX) + 1) {
            throw SyntaxError(fmt::format("-{} is out of range", utf8::clip(token)));
        }
        return static_cast<int64_t>(0 - u);
    }
    std::string digits = negative ? "-" : "";
    bool isFloat = token.find_first_of(".eE") != std::string_view::npos;
    if (!isFloat) {
        digits += token;
        int64_t i = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
        if (ec == std::errc() && end == digits.data() + digits.size()) {
            return i;
        }
        // from_chars takes no minus sign for an unsigned type, so a number below INT64_MIN fails
        // here too and goes on to the double.
        uint64_t u = 0;
        auto [uend, uec] = std::from_chars(digits.data(), digits.data() + digits.size(), u);
        if (uec == std::errc() && uend == digits.data() + digits.size()) {
            return u;
        }
    } else {
        // Leading and trailing decimal points are written out in full for the reader.
        for (size_t i = 0; i < token.size(); ++i) {
            char c = token[i];
            // `-.5` becomes `-0.5`, since its sign is already off the token and the point stands
            // at index 0; `5.e3` becomes `5.0e3`.
            if (c == '.' && (i == 0)) {
                digits += '0';
            }
            digits += c;
            if (c == '.' && (i + 1 == token.size() || token[i + 1] == 'e' || token[i + 1] == 'E')) {
                digits += '0';
            }
        }
    }
    // Reached by fractions, exponents and integers too large for 64 bits. A value beyond double,
    // such as `1e999`, ends in the range error.
    double d = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        throw SyntaxError(fmt::format("{} is out of range", utf8::clip(token)));
    }
    return d;
}

// The end of the first line of trivia (just after its line feed, outside comments), or npos.
size_t firstLineEnd(std::string_view trivia) {
    size_t i = 0;
    while (i < trivia.size()) {
        if (trivia[i] == '\n') {
            return i + 1;
        }
        // A block comment is passed over whole, so a line feed inside it does not count as the end
        // of the line.
        if (trivia.compare(i, 2, "/*") == 0) {
            size_t end = trivia.find("*/", i + 2);
            i = end == std::string_view::npos ? trivia.size() : end + 2;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

// The spaces and tabs after the last line feed, when that is all there is after it.
std::optional<std::string> indentOf(std::string_view trivia) {
    size_t nl = trivia.rfind('\n');
    if (nl == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view tail = trivia.substr(nl + 1);
    if (tail.find_first_not_of(" \t") != std::string_view::npos) {
        return std::nullopt;
    }
    // An empty result still means that the item starts its own line, at column zero; only nullopt
    // says that it does not.
    return std::string(tail);
}

// Repeats the line break found at the place of the edit, so that a line added to a CRLF file ends
// like its neighbours.
std::string_view lineBreakOf(std::string_view head) {
    return head.size() >= 2 && head.substr(head.size() - 2) == "\r\n" ? "\r\n" : "\n";
}

std::string_view stripTrailingSpaces(std::string_view s) {
    size_t end = s.find_last_not_of(" \t");
    return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

std::string_view stripLeadingSpaces(std::string_view s) {
    size_t start = s.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view() : s.substr(start);
}

} // namespace

Document parse(std::string_view text) { return parse(std::make_unique<edit::TextStore>(std::string(text))); }

// The tree's views point into the TextStore object itself. Moving the unique_ptr into `doc` leaves
// that object where it is, so the views stay valid.
Document parse(std::unique_ptr<edit::TextStore> text, Build build) {
    Document doc = Parser(text->source(), text.get(), build).document();
    doc.store = std::move(text);
    return doc;
}

Value parseValue(std::string_view text) {
    auto store = std::make_unique<edit::TextStore>(std::string(text));
    Value value = Parser(store->source(), store.get()).single();
    // The value carries its own text, so it can be moved into an object of another document
    // without its views losing what they point to.
    value.store = std::move(store);
    return value;
}

std::string print(const Value& value) {
    std::string out;
    edit::RunWriter writer(out);
    printValue(writer, value);
    writer.flush();
    return out;
}

std::string print(const Document& document) {
    std::string out;
    out.reserve((document.store ? document.store->source().size() : 0) + 256);
    edit::RunWriter writer(out);
    writer += document.leading;
    if (document.root) {
        printValue(writer, *document.root);
    }
    writer += document.trailing;
    writer.flush();
    return out;
}

nlohmann::json toJson(const Value& value) {
    if ((value.kind == Value::Kind::Object && !value.object) || (value.kind == Value::Kind::Array && !value.array)) {
        // An unbuilt value is parsed from its token now. The temporary tree may go at the end of
        // the statement, because the JSON result holds its own strings.
        return toJson(parseValue(value.token));
    }
    switch (value.kind) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Boolean: return value.token == "true";
    case Value::Kind::Number: return numberToJson(value.token);
    case Value::Kind::String: return Parser(value.token).decodedString();
    case Value::Kind::Object: {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& m : value.object->members) {
            // With a repeated name the later member overwrites the earlier one, which agrees with
            // the member findMember() picks.
            object[std::string(m.name)] = toJson(m.value);
        }
        return object;
    }
    case Value::Kind::Array: {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& e : value.array->elements) {
            array.push_back(toJson(e.value));
        }
        return array;
    }
    }
    return nullptr;
}

std::optional<size_t> findMember(const Object& object, std::string_view name) {
    // Goes from the back so that the last of several members with the same name is found, the one
    // whose value toJson() reports.
    for (size_t i = object.members.size(); i-- > 0;) {
        if (object.members[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

// Empty as well when the member does not start its own line, as in `{"a": 1}`, or when a comment
// stands before it on that line.
std::string memberIndent(const Member& member) { return indentOf(member.leading).value_or(""); }

// Does not look for an existing member of that name; a caller that wants to replace one asks
// findMember() first. `object.store` must be set, as it is for objects the parser builds. The new
// member's `written` stays empty, so it is printed from its parts.
void appendMember(Object& object, std::string_view name, Value value) {
    edit::TextStore& store = *object.store;
    markEdited(object);
    adopt(object, value);
    Member m;
    // dump() adds the quotes and escapes. Its arguments keep non-ASCII letters as they are and put
    // U+FFFD in place of invalid UTF-8, where the default would throw.
    m.nameToken = store.keep(nlohmann::json(std::string(name)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    m.name = store.keep(std::string(name));
    m.afterColon = " ";
    m.value = std::move(value);

    std::string_view trailing = object.trailing;
    size_t lineEnd = firstLineEnd(trailing);
    if (object.members.empty() && lineEnd == std::string::npos && print(m.value).find('\n') == std::string::npos) {
        // An object written on one line, as "{}", keeps a one-line member on that line, so
        // that taking the member out again gives the same text back.
        if (trailing.find_first_not_of(" \t") == std::string::npos) {
            // The space serves on both sides: `{ }` becomes `{ "a": 1 }`. A block comment between
            // the braces stays in `trailing` instead and ends up behind the member.
            m.leading = trailing;
        }
        object.members.push_back(std::move(m));
        return;
    }
    if (object.members.empty()) {
        std::string head(lineEnd == std::string::npos ? trailing : trailing.substr(0, lineEnd));
        std::string_view rest = lineEnd == std::string::npos ? std::string_view() : trailing.substr(lineEnd);
        if (head.find_first_not_of(" \t") == std::string::npos) {
            head.clear();
        }
        std::string_view lineBreak = lineEnd == std::string::npos ? "\n" : lineBreakOf(head);
        std::string closingIndent = indentOf(trailing).value_or("");
        std::string leading = head;
        if (head.empty() || head.back() != '\n') {
            leading += lineBreak;
        }
        // The member goes two spaces deeper than the closing brace. For `{ // note`, a line feed
        // and `}`, the head ` // note` stays on the brace's line, the member follows on a line of
        // its own, and the brace gets a fresh line break before it.
        leading += closingIndent + "  ";
        m.leading = store.keep(std::move(leading));
        object.trailing = store.keep(std::string(lineBreak) + std::string(rest));
        object.members.push_back(std::move(m));
        return;
    }

    Member& last = object.members.back();
    // The last member is about to get a comma that its `written` run may lack, so it has to be
    // printed from its parts.
    last.written = {};
    // The spacing around the colon is taken from the neighbour: after `"a" : 1` comes `"b" : 2`.
    m.beforeColon = last.beforeColon;
    m.afterColon = last.afterColon;
    std::optional<std::string> indent = indentOf(last.leading);
    // A file that ends its members with a comma keeps doing so.
    m.comma = last.comma;
    last.comma = true;
    if (lineEnd == std::string::npos) {
        // The closing brace shares the last member's line.
        if (indent) {
            m.leading = store.keep("\n" + *indent);
        } else {
            // `{ "a": 1 }` becomes `{ "a": 1, "b": 2 }`, while `{"a": 1}` becomes `{"a": 1,"b":
            // 2}`.
            m.leading = last.leading.empty() ? "" : " ";
        }
    } else {
        // The rest of the last member's line stays with that member. With `"a": 1 // one` last,
        // the head ` // one` and its line feed go into the new member's leading trivia, so the
        // output reads `"a": 1, // one` with the new member on the next line.
        std::string_view head = trailing.substr(0, lineEnd);
        std::string_view rest = trailing.substr(lineEnd);
        m.leading = store.keep(std::string(head) + indent.value_or(indentOf(trailing).value_or("") + "  "));
        object.trailing = store.keep(std::string(lineBreakOf(head)) + std::string(rest));
    }
    // This may move the vector's contents, so `last` must not be used from here on.
    object.members.push_back(std::move(m));
}

// `index` is not checked and must be that of an existing member. Name, trivia and comma stay;
// `written` is cleared because it still holds the old value's text.
void replaceValue(Object& object, size_t index, Value value) {
    markEdited(object);
    adopt(object, value);
    Member& member = object.members[index];
    member.value = std::move(value);
    member.written = {};
}

// Joins the trivia before the member to the trivia after it, so that comments on neighbouring
// lines survive. `index` must be that of an existing member.
void removeMember(Object& object, size_t index) {
    edit::TextStore& store = *object.store;
    markEdited(object);
    auto& members = object.members;
    bool isLast = index + 1 == members.size();
    Member removed = std::move(members[index]);
    // The trivia behind the member lives in the next member's `leading` or, after the last member,
    // in the object's `trailing`. The reference lets both cases share the code below.
    std::string_view& next = isLast ? object.trailing : members[index + 1].leading;
    if (!isLast) {
        // The neighbour's run begins with the leading trivia that is about to change.
        members[index + 1].written = {};
    }

    std::string_view before = stripTrailingSpaces(removed.leading);
    bool ownLine = !before.empty() && before.back() == '\n';
    size_t lineEnd = firstLineEnd(next);
    std::string joined;
    if (ownLine && lineEnd != std::string::npos) {
        // The member's line goes, with a comment that followed it on that line.
        joined = std::string(before) + std::string(next.substr(lineEnd));
    } else {
        std::string_view rest = stripLeadingSpaces(next);
        if (!rest.empty() && (rest[0] == '\n' || rest[0] == '\r')) {
            // The member ended its line but did not start it: removing `"b"` from `{"a": 1, "b":
            // 2` with the brace on the next line also drops the space before it, so no blank is
            // left at the line's end.
            joined = std::string(before) + std::string(rest);
        } else {
            // Within a line the removed member's leading space is the one kept: `{ "a": 1, "b": 2
            // }` without `"a"` is `{ "b": 2 }`.
            joined = std::string(removed.leading) + std::string(rest);
        }
    }
    if (joined.empty() && !isLast && index > 0 && !members[index - 1].comma) {
        // Without a comma between them the two neighbours must not run together into one token.
        joined = " ";
    }
    next = store.keep(std::move(joined));
    if (isLast && !removed.comma && index > 0 && members[index - 1].comma) {
        // Strict readers refuse a comma before the closing brace; trivia before it stays.
        Member& previous = members[index - 1];
        previous.comma = false;
        previous.written = {};
        // `next` is `object.trailing` in this case, so this adds to the text joined above and has
        // to come after it. A comment that stood before the dropped comma is kept this way.
        object.trailing = store.keep(std::string(previous.beforeComma) + std::string(object.trailing));
        previous.beforeComma = {};
    }
    // Erased last, because `next` and the index arithmetic above refer to the positions before the
    // members move up.
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(index));
}

} // namespace quillfen::runtimes::jsonc
