/*
 * Turns TOML text into a Document that keeps its layout, prints that document back, builds a tree
 * of tables and values over it, and edits it in place. The parser cuts the text into sections,
 * lines and pairs that are views into the document's TextStore, and the model builder then walks
 * them in order, making nodes that point back at them and refusing duplicate or clashing
 * definitions, which the parser does not look for. Printing takes the `written` view of a line or
 * header and rebuilds from the parts when that view is empty, so an edit has to clear `written` on
 * what it changes. Edits start from a node, whose section and line indexes and line pointers go
 * stale once lines or sections are inserted or erased: build the model anew before the next such
 * edit.
 */
#include "runtimes/toml/Toml.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <set>
#include <tuple>

#include "platform/Utf8.hpp"
#include "runtimes/toml/Gathered.hpp"
#include "runtimes/toml/TextPosition.hpp"
#include "runtimes/toml/ShownText.hpp"
#include "platform/Strings.hpp"

namespace quillfen::runtimes::toml {

namespace {

// Arrays and inline tables nest at most this deep, and a key has at most this many parts.
constexpr int kMaxDepth = static_cast<int>(kMaxKeyParts);
// The tree of tables and values: a key of the most parts over a value nested the deepest.
// Every walk over the tree recurses, so a limit keeps the stack small.
constexpr size_t kMaxNesting = 2 * kMaxKeyParts;

using platform::isDigit;
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isOctDigit(char c) { return c >= '0' && c <= '7'; }
bool isBinDigit(char c) { return c == '0' || c == '1'; }
bool isBareKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '-';
}
// The characters an unquoted value may be made of; `_` and `-` come in through isBareKeyChar().
// The set is wider than what a number or date allows: value() gathers with it and classify()
// judges the whole token.
bool isTokenChar(char c) { return isBareKeyChar(c) || c == '+' || c == '.' || c == ':'; }
// Control characters other than tab may not appear in comments and strings.
bool isForbiddenControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// Digits with single underscores between them; the digits alone in `out`.
bool digitRun(std::string_view s, bool (*digit)(char), std::string& out) {
    // A digit at both ends keeps s[i - 1] and s[i + 1] below in range, since an underscore can
    // then stand neither first nor last.
    if (s.empty() || !digit(s.front()) || !digit(s.back())) {
        return false;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_') {
            // `1_000` gives "1000", while `1__0` stops here because the neighbour of an underscore
            // is not a digit.
            if (!digit(s[i + 1]) || !digit(s[i - 1])) {
                return false;
            }
        } else if (!digit(s[i])) {
            return false;
        } else {
            // Appended, not assigned: decimal() gathers sign, whole part and fraction in one
            // string through several calls. After a false result `out` may hold the digits read so
            // far.
            out += s[i];
        }
    }
    return true;
}

bool twoDigits(std::string_view s, size_t at, int& value) {
    // The length is checked before the characters, so a caller may ask at a place beyond the end
    // and just get false; `value` is then left as it was.
    if (at + 2 > s.size() || !isDigit(s[at]) || !isDigit(s[at + 1])) {
        return false;
    }
    value = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return true;
}

// Exactly YYYY-MM-DD. 2024-02-29 passes with a limit of 28 + 1; 2023-02-29 fails at 28, and so
// does 1900-02-29, as 1900 divides by 100 but not by 400.
bool validDate(std::string_view s) {
    // The exact length is tested first, which makes the fixed indexes below valid.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') {
        return false;
    }
    for (size_t i : {0, 1, 2, 3}) {
        if (!isDigit(s[i])) {
            return false;
        }
    }
    int year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
    int month = 0;
    int day = 0;
    if (!twoDigits(s, 5, month) || !twoDigits(s, 8, day) || month < 1 || month > 12 || day < 1) {
        return false;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int limit = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= limit;
}

// HH:MM:SS with an optional fraction; `length` gets how much of s it used.
bool validTime(std::string_view s, size_t& length) {
    int h = 0;
    int m = 0;
    int sec = 0;
    // Second 60 is let through for leap seconds. The length test comes first so that s[2] and s[5]
    // exist.
    if (s.size() < 8 || !twoDigits(s, 0, h) || s[2] != ':' || !twoDigits(s, 3, m) || s[5] != ':' ||
        !twoDigits(s, 6, sec) || h > 23 || m > 59 || sec > 60) {
        return false;
    }
    // For `07:32:00.5Z` this starts at 8 and ends at 10, leaving "Z" for the caller to check as an
    // offset or refuse.
    length = 8;
    if (length < s.size() && s[length] == '.') {
        size_t digits = 0;
        ++length;
        while (length < s.size() && isDigit(s[length])) {
            ++length;
            ++digits;
        }
        // A dot with no digit after it is refused, not left over for the caller.
        if (digits == 0) {
            return false;
        }
    }
    return true;
}

// `Z`, or a sign and HH:MM filling the view to its end: `+05:30` passes, while `+5:30` and
// `+05:30x` fail on length.
bool validOffset(std::string_view s) {
    if (s == "Z" || s == "z") {
        return true;
    }
    int h = 0;
    int m = 0;
    return s.size() == 6 && (s[0] == '+' || s[0] == '-') && twoDigits(s, 1, h) && s[3] == ':' && twoDigits(s, 4, m) &&
           h <= 23 && m <= 59;
}

// A recursive descent reader over one position. Its reading methods start at `pos_` and leave it
// just after what they took, so the text between a saved start and `pos_` is what was read. fail()
// and failAt() do not return: the methods that call them rely on it and have no error results.
class Parser : edit::TextCursor<SyntaxError> {
public:
    // Strings with escapes are decoded into `store`, which holds `text`. Without
    // `keepItems`, arrays are checked but keep no items (see Value::array).
    Parser(std::string_view text, edit::TextStore& store, bool keepItems)
        : TextCursor(text), store_(store), keepItems_(keepItems) {}

    // The line vectors are sized from a look ahead before they fill: growing them one line
    // at a time moved every line of a large file several times.
    Document document() {
        Document doc;
        doc.sections.reserve(headersAhead(0));
        doc.root.reserve(linesBeforeHeader(0));
        std::vector<Line>* current = &doc.root;
        // Comment lines right above a header describe it: they go with it.
        std::vector<Line> leading;
        // A turn reads a header line or one other line, which may span several text lines when its
        // value does. It moves forward or throws, because newline() refuses leftover text.
        while (!atEnd()) {
            const size_t lineStart = pos_;
            std::string_view indent = spaces();
            if (peek() == '[') {
                Section section;
                // header() reads through the line break, so the view taken next covers the whole
                // line with its indentation.
                section.header = header(indent);
                section.header.written = text_.substr(lineStart, pos_ - lineStart);
                section.lines.reserve(linesBeforeHeader(pos_));
                section.leading = std::move(leading);
                // A moved-from vector has no promised content, so it is emptied before the next
                // run of comments is gathered.
                leading.clear();
                doc.sections.push_back(std::move(section));
                // Points into `doc.sections`; it is set again right after the push that could have
                // moved the sections.
                current = &doc.sections.back().lines;
                continue;
            }
            // With `# a` directly above `[t]` the comment goes to `leading`; with a blank line
            // between them the run ends at that blank line, and the comment stays with the lines
            // before. The reference is used in this turn alone, before the vector can grow again.
            Line& line = (peek() == '#' && commentAboveHeader(lineStart, leading) ? leading : *current).emplace_back();
            // Tested after the indentation is read, so a line of nothing but blanks counts as
            // trivia too.
            const bool trivia = atEnd() || peek() == '#' || peek() == '\n' || peek() == '\r';
            if (!trivia) {
                // The line holds a pointer to the pair, so `doc.pairs` must not move its elements
                // when it grows.
                line.pair = &doc.pairs.emplace_back(keyValue(indent));
            }
            line.comment = comment();
            // comment() began after the indentation. Without a pair there is no key to carry that
            // white space, so the comment view is widened to the start of the line and a rebuilt
            // line loses nothing.
            if (trivia) {
                line.comment = text_.substr(lineStart, pos_ - lineStart);
            }
            line.newline = newline();
            line.written = text_.substr(lineStart, pos_ - lineStart);
        }
        return doc;
    }

    // Reads another value on its own from `text`, which the caller keeps alive.
    Value single(std::string_view text) {
        // Moving the text and the position is enough to use one parser for many values; strings it
        // decodes keep going into the same store.
        text_ = text;
        pos_ = 0;
        return single();
    }

    // The text has to be the value and nothing else. `1 ` is refused for the blank after it, and `
    // 1` because value() does not skip leading white space.
    Value single() {
        Value v = value(0);
        if (!atEnd()) {
            fail("unexpected text after the value");
        }
        return v;
    }

private:
    // Where the line after the one holding `from` starts, or npos.
    size_t nextLine(size_t from) const {
        // The result may equal the text's size when the last line ends with a break, so callers
        // test for that as well as for npos.
        size_t nl = text_.find('\n', from);
        return nl == std::string_view::npos ? nl : nl + 1;
    }

    // The search stops at a line break, since that is not among the skipped characters, so a blank
    // line does not borrow the bracket of the line after it.
    bool headerAt(size_t line) const {
        size_t at = text_.find_first_not_of(" \t", line);
        return at != std::string_view::npos && text_[at] == '[';
    }

    bool commentAt(size_t line) const {
        size_t at = text_.find_first_not_of(" \t", line);
        return at != std::string_view::npos && text_[at] == '#';
    }

    // Lines from `from` up to the next line that starts with "[", but for the comment lines
    // right above it, which go with that header: a guess (a multi-line string may hold
    // such lines), good for reserving.
    size_t linesBeforeHeader(size_t from) const {
        size_t n = 0;
        size_t comments = 0;
        for (size_t line = from; line != std::string_view::npos && line < text_.size(); line = nextLine(line)) {
            if (line != from && headerAt(line)) {
                return n - comments;
            }
            ++n;
            // Any other line resets the count, so just the run touching the header is taken off.
            // For `a = 1`, `# c`, `[t]` the result is 2 - 1 = 1.
            comments = commentAt(line) ? comments + 1 : 0;
        }
        return n;
    }

    // Whether the comment line at `line` is one of a run right above a header; at the run's
    // first line, `leading` is sized for it. Each run is looked over once.
    bool commentAboveHeader(size_t line, std::vector<Line>& leading) {
        // Lines before `runEnd_` were judged together with the first line of their run, so the
        // answer is repeated. Looking again at each one would make a long run cost the square of
        // its length.
        if (line < runEnd_) {
            return runAboveHeader_;
        }
        size_t lines = 0;
        size_t next = line;
        while (next < text_.size() && commentAt(next)) {
            ++lines;
            next = nextLine(next);
        }
        // This is npos when the run reaches a last line without a break; the test below then says
        // that no header follows.
        runEnd_ = next;
        runAboveHeader_ = next < text_.size() && headerAt(next);
        if (runAboveHeader_) {
            leading.reserve(lines);
        }
        return runAboveHeader_;
    }

    // Counts at least as many as there are headers, because a line inside a multi-line string or
    // array can also start with a bracket. That makes it large enough for reserving the sections.
    size_t headersAhead(size_t from) const {
        size_t n = 0;
        for (size_t line = from; line != std::string_view::npos && line < text_.size(); line = nextLine(line)) {
            n += headerAt(line) ? 1 : 0;
        }
        return n;
    }

    bool startsWith(std::string_view s) const { return text_.substr(pos_).substr(0, s.size()) == s; }

    std::string_view spaces() {
        size_t start = pos_;
        while (peek() == ' ' || peek() == '\t') {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    // White space and an optional comment, up to the line break.
    std::string_view comment() {
        // Without a `#` the result is just the white space, which may be empty. It still has to be
        // kept for printing.
        size_t start = pos_;
        spaces();
        if (peek() == '#') {
            // A carriage return ends the comment when a line feed follows it; alone it reaches the
            // control character test and is refused.
            while (!atEnd() && peek() != '\n' && !(peek() == '\r' && peek(1) == '\n')) {
                if (isForbiddenControl(static_cast<unsigned char>(peek()))) {
                    fail("control character in a comment");
                }
                ++pos_;
            }
        }
        return text_.substr(start, pos_ - start);
    }

    std::string_view newline() {
        size_t start = pos_;
        // The last line may lack a break. The empty view records that, and Ending::missing() finds
        // it later when a line is added after it.
        if (atEnd()) {
            return {};
        }
        if (peek() == '\n') {
            ++pos_;
            return text_.substr(start, 1);
        }
        if (peek() == '\r' && peek(1) == '\n') {
            pos_ += 2;
            return text_.substr(start, 2);
        }
        fail("expected the end of the line");
    }

    // The indentation is kept apart from the key; the white space after the bracket becomes the
    // `before` of the first key part, so that printKeyTo() writes it back inside the brackets.
    Header header(std::string_view indent) {
        Header h;
        h.indent = indent;
        ++pos_;
        // The second bracket has to follow at once: in `[ [a]]` a blank comes first, and key()
        // then refuses the inner bracket.
        if (peek() == '[') {
            ++pos_;
            h.arrayOfTables = true;
        }
        h.key = key(spaces());
        if (peek() != ']' || (h.arrayOfTables && peek(1) != ']')) {
            fail(h.arrayOfTables ? "expected ']]'" : "expected ']'");
        }
        pos_ += h.arrayOfTables ? 2 : 1;
        h.comment = comment();
        h.newline = newline();
        return h;
    }

    KeyValue keyValue(std::string_view indent) {
        KeyValue kv;
        // The line's indentation becomes the `before` of the first key part. Edits copy it from
        // there to line up a new pair with its neighbours.
        kv.key = key(indent);
        if (peek() != '=') {
            fail("expected '=' after a key");
        }
        ++pos_;
        // spaces() does not cross a line break, so a value has to start on the line of its key.
        kv.afterEquals = spaces();
        kv.value = value(0);
        return kv;
    }

    // Splits a dotted key so that parts joined with dots give the text back. `a . "b"` becomes
    // token `a` with a blank after it, and token `"b"` with a blank before it and the name b.
    // Names are compared, tokens are printed.
    Key key(std::string_view before) {
        Key k;
        while (true) {
            KeyPart part;
            part.before = before;
            size_t start = pos_;
            char c = peek();
            // Three quotes would open a multi-line string, which cannot be a key. Two quotes alone
            // pass as the empty key.
            if (c == '"' && !startsWith("\"\"\"")) {
                part.name = basicString();
            } else if (c == '\'' && !startsWith("'''")) {
                part.name = literalString();
            } else if (isBareKeyChar(c)) {
                while (isBareKeyChar(peek())) {
                    ++pos_;
                }
                part.name = text_.substr(start, pos_ - start);
            } else {
                fail("expected a key");
            }
            part.token = text_.substr(start, pos_ - start);
            part.after = spaces();
            // Checked before the push, so a key holds kMaxKeyParts parts at the most, and the
            // error points at the first part too many.
            if (k.parts.size() == kMaxKeyParts) {
                failAt("nested too deeply", start);
            }
            k.parts.push_back(std::move(part));
            if (peek() != '.') {
                return k;
            }
            ++pos_;
            before = spaces();
        }
    }

    Value value(int depth) {
        // Values of a line come in at depth 0 and items one deeper, so kMaxDepth itself is still
        // allowed. The gathering buffers at the end of the class are sized for kMaxDepth + 1
        // levels for this reason.
        if (depth > kMaxDepth) {
            fail("nested too deeply");
        }
        size_t start = pos_;
        Value v;
        char c = peek();
        if (c == '"' || c == '\'') {
            v.kind = Value::Kind::String;
            if (c == '"') {
                // A multi-line string is decoded and stored in any case; a one-line string can
                // often stay a view into the source.
                v.text = startsWith("\"\"\"") ? store_.keep(multiLineString('"')) : basicString();
            } else {
                v.text = startsWith("'''") ? store_.keep(multiLineString('\'')) : literalString();
            }
            v.token = text_.substr(start, pos_ - start);
            return v;
        }
        if (c == '[' || c == '{') {
            Value v = c == '[' ? array(depth) : inlineTable(depth);
            // The token spans from the opening to the closing bracket. When items are not kept it
            // is the sole record of the content: printing writes it and the model builder parses
            // it again.
            v.token = text_.substr(start, pos_ - start);
            return v;
        }
        // Taking the longest stretch first makes `1.2.3` one bad token with an error at its start,
        // not a number with stray text behind it.
        while (isTokenChar(peek())) {
            ++pos_;
        }
        // A date and a time may be separated by one space.
        if (pos_ - start == 10 && peek() == ' ' && isDigit(peek(1)) && isDigit(peek(2)) && peek(3) == ':' &&
            validDate(text_.substr(start, 10))) {
            // The blank becomes part of the token, so dateTime() finds it at index 10, where a `T`
            // may stand as well.
            ++pos_;
            while (isTokenChar(peek())) {
                ++pos_;
            }
        }
        v.token = text_.substr(start, pos_ - start);
        if (v.token.empty()) {
            fail("expected a value");
        }
        classify(v, start);
        return v;
    }

    // Tells the kinds apart by their first characters and then has one method check the rest. Once
    // a shape is recognised there is no way back: four digits and a dash have to be a date, or the
    // error says so.
    void classify(Value& v, size_t start) {
        std::string_view t = v.token;
        if (t == "true" || t == "false") {
            v.kind = Value::Kind::Boolean;
            v.boolean = t == "true";
            return;
        }
        std::string_view unsigned_ = t;
        bool negative = false;
        // The sign is split off for inf, nan and decimal numbers. The tests for dates, times and
        // prefixed integers look at the token with its sign, so `+0x10` matches none of them and
        // is refused by decimal().
        if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
            negative = t[0] == '-';
            unsigned_ = t.substr(1);
        }
        if (unsigned_ == "inf" || unsigned_ == "nan") {
            v.kind = Value::Kind::Float;
            v.number = unsigned_ == "inf" ? HUGE_VAL : std::nan("");
            if (negative) {
                v.number = -v.number;
            }
            return;
        }
        if (t.size() >= 5 && isDigit(t[0]) && isDigit(t[1]) && isDigit(t[2]) && isDigit(t[3]) && t[4] == '-') {
            dateTime(v, start);
            return;
        }
        if (t.size() >= 3 && isDigit(t[0]) && isDigit(t[1]) && t[2] == ':') {
            size_t used = 0;
            // The time has to use up the token, which refuses an offset without a date, as in
            // `07:32:00Z`.
            if (!validTime(t, used) || used != t.size()) {
                failAt("not a valid time", start);
            }
            v.kind = Value::Kind::LocalTime;
            return;
        }
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o' || t[1] == 'b')) {
            radixInteger(v, start);
            return;
        }
        decimal(v, start, negative, unsigned_);
    }

    // Peels the token from the front. `1979-05-27T07:32:00-08:00` gives a date of 10 characters, a
    // separator, a time of which validTime() uses 8, and the offset `-08:00`. Where the text ends
    // decides the kind: after the date, after the time, or after the offset.
    void dateTime(Value& v, size_t start) {
        std::string_view t = v.token;
        // A token shorter than 10 characters gives a shorter view here, which validDate() refuses
        // by its length; the later index 10 is thus in range.
        if (!validDate(t.substr(0, 10))) {
            failAt("not a valid date", start);
        }
        if (t.size() == 10) {
            v.kind = Value::Kind::LocalDate;
            return;
        }
        if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') {
            failAt("not a valid date-time", start);
        }
        std::string_view rest = t.substr(11);
        size_t used = 0;
        if (!validTime(rest, used)) {
            failAt("not a valid date-time", start);
        }
        if (used == rest.size()) {
            v.kind = Value::Kind::LocalDateTime;
            return;
        }
        if (!validOffset(rest.substr(used))) {
            failAt("not a valid date-time", start);
        }
        v.kind = Value::Kind::OffsetDateTime;
    }

    void radixInteger(Value& v, size_t start) {
        std::string_view t = v.token;
        std::string digits;
        int base = t[1] == 'x' ? 16 : t[1] == 'o' ? 8 : 2;
        bool (*digit)(char) = base == 16 ? isHexDigit : base == 8 ? isOctDigit : isBinDigit;
        // The two prefix characters are dropped and the digit test fits the base, so `0b12` fails
        // here. An underscore right after the prefix fails too.
        if (!digitRun(t.substr(2), digit, digits)) {
            failAt("not a valid integer", start);
        }
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v.integer, base);
        // from_chars reports a value too large for the integer here; the digits themselves have
        // been checked already.
        if (ec != std::errc() || end != digits.data() + digits.size()) {
            failAt("integer out of range", start);
        }
        v.kind = Value::Kind::Integer;
    }

    // Builds a copy without underscores for the library to convert. `-1_000.5e+3` arrives without
    // its sign, splits into whole `1_000`, fraction `5` and exponent `+3`, and becomes
    // "-1000.5e+3", which is -1000500.
    void decimal(Value& v, size_t start, bool negative, std::string_view t) {
        size_t exp = t.find_first_of("eE");
        std::string_view mantissa = t.substr(0, exp);
        size_t dot = mantissa.find('.');
        std::string_view whole = mantissa.substr(0, dot);
        // A plus sign is left out because from_chars does not accept one.
        std::string clean = negative ? "-" : "";
        // One zero may stand alone or before a dot, as in `0.5`, but `07` is refused. The exponent
        // has no such rule: `1e05` is read.
        if (!digitRun(whole, isDigit, clean) || (whole.size() > 1 && whole[0] == '0')) {
            failAt("not a valid number", start);
        }
        // Neither dot nor exponent means an integer, so `1e3` is a float though its value is
        // whole.
        if (dot == std::string_view::npos && exp == std::string_view::npos) {
            auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), v.integer);
            if (ec != std::errc() || end != clean.data() + clean.size()) {
                failAt("integer out of range", start);
            }
            v.kind = Value::Kind::Integer;
            return;
        }
        if (dot != std::string_view::npos) {
            clean += '.';
            if (!digitRun(mantissa.substr(dot + 1), isDigit, clean)) {
                failAt("not a valid number", start);
            }
        }
        if (exp != std::string_view::npos) {
            std::string_view e = t.substr(exp + 1);
            clean += 'e';
            if (!e.empty() && (e[0] == '+' || e[0] == '-')) {
                clean += e[0];
                e.remove_prefix(1);
            }
            if (!digitRun(e, isDigit, clean)) {
                failAt("not a valid number", start);
            }
        }
        v.kind = Value::Kind::Float;
        // A number beyond the range of a double becomes infinity here, not an error.
        v.number = std::strtod(clean.c_str(), nullptr);
    }

    uint32_t hexDigits(int count) {
        uint32_t cp = 0;
        for (int k = 0; k < count; ++k) {
            char h = peek();
            if (!isHexDigit(h)) {
                fail("expected hexadecimal digits");
            }
            // Setting bit 0x20 turns an upper-case letter into its lower-case one: `C` becomes
            // `c`, which is 10 + 2 = 12. Callers ask for 4 or 8 digits, and 8 just fill the 32
            // bits.
            cp = cp * 16 + static_cast<uint32_t>(isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
            ++pos_;
        }
        // Surrogates and numbers past the last code point have no UTF-8 form, so they must not
        // reach appendUtf8().
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            fail("escape is not a Unicode scalar value");
        }
        return cp;
    }

    // Starts at the backslash and appends what the escape stands for. A line-ending backslash is
    // not handled here; multiLineString() takes care of it before calling.
    void escape(std::string& out) {
        ++pos_; // backslash
        char e = peek();
        ++pos_;
        switch (e) {
        case 'b': out += '\b'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'f': out += '\f'; break;
        case 'r': out += '\r'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'u': platform::appendUtf8(out, hexDigits(4)); break;
        case 'U': platform::appendUtf8(out, hexDigits(8)); break;
        // Steps back so that the error points at the character after the backslash.
        default: pos_ -= 1; fail("unknown escape in a string");
        }
    }

    // A one-line string's text: what stands between the quotes when it has no escapes,
    // else decoded into the store. Anything unusual takes the decoding path, which says
    // what is wrong.
    std::string_view basicString() { return plainString('"') ? lastPlain_ : store_.keep(decodeBasic()); }
    // A backslash is ordinary text in a literal string, yet it ends the quick scan too. `'a\b'` is
    // therefore copied by decodeLiteral(), with the backslash kept.
    std::string_view literalString() { return plainString('\'') ? lastPlain_ : store_.keep(decodeLiteral()); }

    // On success `lastPlain_` holds the text between the quotes and the position is past the
    // closing one. On failure the position has not moved, so the decoding method can start again
    // at the opening quote.
    bool plainString(char quote) {
        size_t end = pos_ + 1;
        // Line breaks are forbidden controls as well, so the scan cannot run on into the next
        // line.
        while (end < text_.size() && text_[end] != quote && text_[end] != '\\' &&
               !isForbiddenControl(static_cast<unsigned char>(text_[end]))) {
            ++end;
        }
        if (end >= text_.size() || text_[end] != quote) {
            return false;
        }
        lastPlain_ = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        return true;
    }

    std::string decodeBasic() {
        size_t start = pos_;
        ++pos_;
        std::string out;
        while (true) {
            if (atEnd() || peek() == '\n' || peek() == '\r') {
                // Reported at the opening quote, since the place where the line ends says little
                // about which string was left open.
                failAt("unterminated string", start);
            }
            char c = peek();
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c == '\\') {
                escape(out);
            } else if (isForbiddenControl(static_cast<unsigned char>(c))) {
                fail("control character in a string");
            } else {
                out += c;
                ++pos_;
            }
        }
    }

    std::string decodeLiteral() {
        size_t start = pos_;
        ++pos_;
        std::string out;
        while (true) {
            if (atEnd() || peek() == '\n' || peek() == '\r') {
                failAt("unterminated string", start);
            }
            char c = peek();
            ++pos_;
            if (c == '\'') {
                return out;
            }
            if (isForbiddenControl(static_cast<unsigned char>(c))) {
                // The position is already past the character; stepping back puts the error on it.
                --pos_;
                fail("control character in a string");
            }
            out += c;
        }
    }

    // Like newline(), but answers false where there is no break. A lone carriage return is left in
    // place for the caller's own checks to refuse.
    bool lineBreak() {
        if (peek() == '\n') {
            ++pos_;
            return true;
        }
        if (peek() == '\r' && peek(1) == '\n') {
            pos_ += 2;
            return true;
        }
        return false;
    }

    // """...""" or '''...''': a line break right after the opening is dropped; up to two
    // quotes may stand right before the closing ones.
    std::string multiLineString(char quote) {
        size_t start = pos_;
        pos_ += 3;
        std::string out;
        // The result is ignored: a break right after the opening quotes is skipped if there is
        // one.
        lineBreak();
        while (true) {
            if (atEnd()) {
                failAt("unterminated string", start);
            }
            char c = peek();
            if (c == quote && peek(1) == quote && peek(2) == quote) {
                // Counts the whole run of quotes, because the closing three are the last of it. In
                // `"""a""""` the run is 4, so one quote belongs to the text. Five leave two, and
                // six or more are refused.
                size_t run = 3;
                while (peek(run) == quote) {
                    ++run;
                }
                if (run > 5) {
                    fail("too many quotes at the end of a string");
                }
                out.append(run - 3, quote);
                pos_ += run;
                return out;
            }
            if (lineBreak()) {
                // A break is stored as one line feed even when the source has a carriage return
                // before it; the token still holds the original bytes.
                out += '\n';
                continue;
            }
            if (c == '\\' && quote == '"') {
                // Blanks may stand between the backslash and the break, so the position is saved
                // until it is known whether a break follows.
                size_t save = pos_;
                ++pos_;
                while (peek() == ' ' || peek() == '\t') {
                    ++pos_;
                }
                if (lineBreak()) {
                    // A line-ending backslash trims the white space and line breaks after it.
                    while (peek() == ' ' || peek() == '\t' || lineBreak()) {
                        // The loop's condition may itself have consumed a line break, so the blank
                        // is tested again before it is stepped over.
                        if (peek() == ' ' || peek() == '\t') {
                            ++pos_;
                        }
                    }
                    continue;
                }
                // No break followed, so this is an ordinary escape and is read again from the
                // backslash. A backslash before a plain blank then fails as an unknown escape.
                pos_ = save;
                escape(out);
                continue;
            }
            if (isForbiddenControl(static_cast<unsigned char>(c))) {
                fail("control character in a string");
            }
            out += c;
            ++pos_;
        }
    }

    // White space, line breaks and comments inside an array.
    std::string_view arrayTrivia() {
        size_t start = pos_;
        while (true) {
            // After the blanks and an optional comment the loop goes on just when a line break
            // follows; otherwise the next item, comma or bracket has been reached.
            spaces();
            if (peek() == '#') {
                comment();
            }
            if (!lineBreak()) {
                break;
            }
        }
        return text_.substr(start, pos_ - start);
    }

    // `pending` is the trivia whose owner is not known yet: it becomes the `leading` of the next
    // item or the `trailing` of the array. In `[1, 2 ]` the blank after the comma goes to item 2
    // and the blank after 2 to the array. A last comma is allowed, because the closing bracket is
    // tested before an item is read.
    Value array(int depth) {
        Value v;
        v.kind = Value::Kind::Array;
        ++pos_;
        std::string_view pending = arrayTrivia();
        // The buffer is chosen by depth because a nested array is read while the items of the
        // outer one are still being gathered.
        auto& items = gatheredItems_.start(static_cast<size_t>(depth));
        while (true) {
            if (peek() == ']') {
                ++pos_;
                if (keepItems_) {
                    v.array = std::make_unique<Array>();
                    v.array->trailing = pending;
                    gatheredItems_.finish(items, v.array->items);
                }
                return v;
            }
            if (atEnd()) {
                fail("expected ']'");
            }
            ArrayItem item;
            item.leading = pending;
            item.value = value(depth + 1);
            std::string_view after = arrayTrivia();
            if (peek() == ',') {
                ++pos_;
                item.beforeComma = after;
                item.comma = true;
                pending = arrayTrivia();
            } else if (peek() == ']') {
                // Not consumed here: the next turn of the loop closes the array in one place for
                // both an empty and a filled one.
                pending = after;
            } else {
                fail("expected ',' or ']'");
            }
            // Without `keepItems_` the item has still been read in full, so its errors are found,
            // and it is then dropped.
            if (keepItems_) {
                items.push_back(std::move(item));
            }
        }
    }

    // Uses spaces() between the entries where an array takes line breaks and comments, so a table
    // may span lines just inside a nested array or multi-line string. After a comma a key must
    // follow: `{a = 1,}` fails in key().
    Value inlineTable(int depth) {
        Value v;
        v.kind = Value::Kind::InlineTable;
        ++pos_;
        std::string_view before = spaces();
        // The empty table is settled first, because the blanks read so far then belong to the
        // table and not to a first key.
        if (peek() == '}') {
            ++pos_;
            if (keepItems_) {
                v.table = std::make_unique<InlineTable>();
                v.table->trailing = before;
            }
            return v;
        }
        auto& entries = gatheredEntries_.start(static_cast<size_t>(depth));
        while (true) {
            InlineEntry entry;
            entry.key = key(before);
            if (peek() != '=') {
                fail("expected '=' after a key");
            }
            ++pos_;
            entry.afterEquals = spaces();
            entry.value = value(depth + 1);
            // These blanks go to `beforeComma` or, before the closing brace, to the table's
            // `trailing`.
            std::string_view after = spaces();
            if (peek() == ',') {
                ++pos_;
                entry.beforeComma = after;
                entry.comma = true;
                before = spaces();
                if (keepItems_) {
                    entries.push_back(std::move(entry));
                }
                continue;
            }
            if (peek() != '}') {
                fail("expected ',' or '}'");
            }
            ++pos_;
            if (keepItems_) {
                v.table = std::make_unique<InlineTable>();
                v.table->trailing = after;
                entries.push_back(std::move(entry));
                gatheredEntries_.finish(entries, v.table->entries);
            }
            return v;
        }
    }

    edit::TextStore& store_;
    bool keepItems_;
    // Set by plainString() when it returns true and read at once by its two callers; the next
    // string replaces it.
    std::string_view lastPlain_;
    size_t runEnd_ = 0; // the end of the last run of comment lines looked over
    // The answer for the lines before `runEnd_`, so the two are set together.
    bool runAboveHeader_ = false;
    edit::Gathered<ArrayItem> gatheredItems_{static_cast<size_t>(kMaxDepth) + 1};
    edit::Gathered<InlineEntry> gatheredEntries_{static_cast<size_t>(kMaxDepth) + 1};
};

void printValue(edit::RunWriter& out, const Value& v);

// The reverse of Parser::key(). It writes the token, with its quotes and escapes as they were, and
// not the decoded name.
void printKeyTo(edit::RunWriter& out, const Key& key) {
    for (size_t i = 0; i < key.parts.size(); ++i) {
        if (i > 0) {
            out += '.';
        }
        out += key.parts[i].before;
        out += key.parts[i].token;
        out += key.parts[i].after;
    }
}

void printValue(edit::RunWriter& out, const Value& v) {
    switch (v.kind) {
    case Value::Kind::Array:
        // A value read without its items has just its token to print.
        if (!v.array) {
            out += v.token;
            break;
        }
        // With items at hand they are printed in place of the token, which an edit inside the
        // value does not update.
        out += '[';
        for (const auto& item : v.array->items) {
            out += item.leading;
            printValue(out, item.value);
            // The comma is a flag of the item before it, so a last comma comes back where it was,
            // and none appears where none stood.
            if (item.comma) {
                out += item.beforeComma;
                out += ',';
            }
        }
        out += v.array->trailing;
        out += ']';
        break;
    case Value::Kind::InlineTable:
        if (!v.table) {
            out += v.token;
            break;
        }
        out += '{';
        for (const auto& entry : v.table->entries) {
            printKeyTo(out, entry.key);
            out += '=';
            out += entry.afterEquals;
            printValue(out, entry.value);
            if (entry.comma) {
                out += entry.beforeComma;
                out += ',';
            }
        }
        out += v.table->trailing;
        out += '}';
        break;
    default: out += v.token;
    }
}

void printLines(edit::RunWriter& out, const std::vector<Line>& lines) {
    for (const auto& line : lines) {
        // The whole line with its indentation and break, as parsed. Any change to its parts stays
        // invisible until this view is cleared.
        if (!line.written.empty()) {
            out += line.written;
            continue;
        }
        if (line.pair) {
            printKeyTo(out, line.pair->key);
            out += '=';
            out += line.pair->afterEquals;
            printValue(out, line.pair->value);
        }
        // For a line without a pair this is the full text before the break. For a pair it is the
        // white space and comment after the value.
        out += line.comment;
        out += line.newline;
    }
}

// ---- The logical view ----

} // namespace

// A large file's model is mostly nodes: they stay two cache lines each.
static_assert(sizeof(void*) != 8 || sizeof(Node) <= 128);

// The nodes of one model.
class NodeArena : public edit::Arena<Node> {
public:
    // Nodes refer to one another by plain pointers, so a node's address has to hold while the
    // arena grows.
    Node* make() { return &emplace_back(); }
};

// The node is not deleted by itself: the root lies in the arena, which frees the root along with
// the rest.
void FreeModel::operator()(Node*) const { delete arena; }

namespace {

// Reads the document once, in order: the root's lines, then each header followed by its own lines.
// The order matters, because a dotted key, a header or an array element is allowed or refused by
// what came before it. The document is not const since nodes point at its lines and values, and
// valueNode() may fill in an inline table's entries.
class ModelBuilder {
public:
    ModelBuilder(Document& doc, const std::vector<std::string>* focus) : doc_(doc), focus_(focus) {}

    Model build() {
        auto arena = std::make_unique<NodeArena>();
        arena_ = arena.get();
        Node* top = arena_->make();
        // Ownership passes to the model before anything is read, so an exception from below frees
        // the arena through it.
        Model root(top, FreeModel{arena.release()});
        root->origin = Node::Origin::Root;
        // -1 means the lines before the first header, as in linesOf().
        root->section = -1;
        root->explicitlyDefined = true;
        pairs(doc_.root, -1, *root);
        for (size_t i = 0; i < doc_.sections.size(); ++i) {
            // Tables made by dotted keys stay open to further dotted keys of the same section and
            // are closed when the next header starts. `a.b = 1` and `a.c = 2` may thus stand
            // together, while a later `[a]` is refused as a second definition.
            for (Node* n : pending_) {
                n->explicitlyDefined = true;
                n->pendingDefined = false;
            }
            pending_.clear();
            Node& table = header(static_cast<int>(i), *root);
            pairs(doc_.sections[i].lines, static_cast<int>(i), table);
        }
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& what, int section) const {
        // The tree has no offsets; name the header the problem is under.
        std::string where =
            section < 0 ? "at the top of the document"
                        : fmt::format("under [{}]", utf8::clip(printKey(doc_.sections[static_cast<size_t>(section)].header.key)));
        throw SyntaxError(fmt::format("{} {}", what, where));
    }

    // A new node under `parent`, refused when the tree would grow deeper than its limit.
    Node* node(Node* parent, std::string_view name, int section) const {
        if (parent->level + 1 > kMaxNesting) {
            fail("nested too deeply", section);
        }
        // The node knows its parent, but the parent does not know it yet: callers link it, and
        // nodes made for a check stay unlinked.
        Node* n = arena_->make();
        n->parent = parent;
        n->level = parent->level + 1;
        n->name = name;
        return n;
    }

    Node* newTable(Node* parent, std::string_view name, Node::Origin origin, int section) const {
        Node* n = node(parent, name, section);
        n->origin = origin;
        return n;
    }

    // The node points at the document's own value, so replaceValue() can write through it. `line`
    // is the line that holds the value even when it sits inside an inline table, since that line's
    // text has to be rebuilt after a change.
    Node* valueNode(Value& v, Node* parent, std::string_view name, OptionalPlace place, Line* line, int section) {
        Node* n = node(parent, name, section);
        n->value = &v;
        n->place = place;
        n->line = line;
        n->explicitlyDefined = true;
        if (v.kind == Value::Kind::InlineTable) {
            n->kind = Node::Kind::Table;
            n->origin = Node::Origin::Inline;
            // entered() reads the name and parent, which node() has already set.
            if (!v.table && entered(*n)) {
                // The value in the document is replaced by one that has entries and its own store.
                // Edits below this table need those entries in the document, not in a copy.
                v = parseValue(v.token);
            }
            if (v.table) {
                entries(*v.table, n, line, section);
            } else {
                // Checked as nodes that are dropped again: only a walk to a key below
                // reads the entries of a document's inline table.
                Value read = readAgain(v.token);
                // Taken after this node was made, so shrinking drops the nodes of its entries and
                // keeps the node itself.
                const size_t mark = arena_->size();
                entries(*read.table, n, line, section);
                arena_->shrink(mark);
                // The child list still points at the dropped nodes and has to be emptied.
                n->children.clear();
            }
        } else {
            n->kind = Node::Kind::Value;
            n->origin = Node::Origin::Inline;
            if (v.kind == Value::Kind::Array) {
                checkItems(v, n, line, section);
            }
        }
        return n;
    }

    // Adds the entries as children, with tables between for dotted keys. `{a.b = 1, a.c = 2}`
    // makes table `a` at the first entry, with depth 1 in that entry's key, then finds it again at
    // the second and sets its last entry to 1.
    void entries(InlineTable& table, Node* n, Line* line, int section) {
        for (size_t i = 0; i < table.entries.size(); ++i) {
            auto& entry = table.entries[i];
            Node* cur = n;
            const auto& parts = entry.key.parts;
            for (size_t k = 0; k + 1 < parts.size(); ++k) {
                Node* next = cur->children.find(parts[k].name);
                if (next == nullptr) {
                    next = newTable(cur, parts[k].name, Node::Origin::Dotted, section);
                    next->dotted = std::make_unique<DottedKeys>(
                        DottedKeys{.inlineTable = &table, .depth = k + 1, .prefixKey = &entry.key});
                    next->line = line;
                    cur->children.add(next);
                } else if (next->origin != Node::Origin::Dotted) {
                    fail(fmt::format("{} is already a value in an inline table", utf8::clip(parts[k].name)),
                         section);
                }
                next->dotted->lastLine = i;
                cur = next;
            }
            std::string_view stem = parts.back().name;
            if (cur->children.find(stem) != nullptr) {
                fail(fmt::format("duplicate key {} in an inline table", utf8::clip(stem)), section);
            }
            // Section -2 marks a place inside an inline table, where `entry` is the index that
            // counts. removeItem() sorts such places behind the lines of sections.
            cur->children.add(valueNode(entry.value, cur, stem,
                                        Place{.section = -2, .line = 0, .entry = static_cast<uint32_t>(i), .inlineTable = &table},
                                        line, section));
        }
    }

    // Whether a walk along the focus keys may enter the node: its names are the first of
    // them (every node when there is no focus).
    bool entered(const Node& n) const {
        if (focus_ == nullptr) {
            return true;
        }
        size_t depth = 0;
        for (const Node* p = &n; p->parent != nullptr; p = p->parent) {
            ++depth;
        }
        // A node as deep as the whole focus is the target itself, whose entries need not be read.
        // With the focus `a`, `b` the node at depth 1 may be entered and the one at depth 2 may
        // not.
        if (depth >= focus_->size()) {
            return false;
        }
        // Compares from the deepest name up to the root, so the index counts down.
        for (const Node* p = &n; p->parent != nullptr; p = p->parent) {
            if (p->name != (*focus_)[--depth]) {
                return false;
            }
        }
        return true;
    }

    // An array's items may break a rule only with an inline table in them or when they
    // would reach the depth limit: then they are read again and checked as nodes, which
    // are dropped after (a model reads the items from the value).
    void checkItems(Value& v, Node* n, Line* line, int section) {
        // A brace inside a string also leads to the check below, which costs time but changes no
        // result.
        if (v.token.find('{') == std::string_view::npos && n->level + static_cast<size_t>(kMaxDepth) + 1 <= kMaxNesting) {
            return;
        }
        Value read = v.array ? Value() : readAgain(v.token);
        Value* items = v.array ? &v : &read;
        const size_t mark = arena_->size();
        for (auto& item : items->array->items) {
            // The array's node serves as parent just to give the items their level; they are not
            // added to it. Arrays and tables inside the items are checked through the same call.
            valueNode(item.value, n, n->name, std::nullopt, line, section);
        }
        arena_->shrink(mark);
    }

    // The items of a document's value read again for a check, as views into the document's
    // text, by one parser for the whole model: a parse of its own for each inline table
    // copied the text and set up a parser and a store every time.
    Value readAgain(std::string_view token) {
        // Made at the first need, so a document without such values pays nothing. It keeps items,
        // so values nested inside come with theirs and are not read yet again.
        if (!reader_) {
            scratch_ = std::make_unique<edit::TextStore>(std::string());
            reader_ = std::make_unique<Parser>(std::string_view(), *scratch_, true);
        }
        return reader_->single(token);
    }

    // Walks or makes the tables a dotted key runs through, then adds the value under its last
    // part. Comment and blank lines have no pair and are passed over, but they count in the line
    // index `j`.
    void pairs(std::vector<Line>& lines, int section, Node& table) {
        for (size_t j = 0; j < lines.size(); ++j) {
            if (!lines[j].pair) {
                continue;
            }
            auto& kv = *lines[j].pair;
            const auto& parts = kv.key.parts;
            Node* cur = &table;
            for (size_t k = 0; k + 1 < parts.size(); ++k) {
                Node* next = cur->children.find(parts[k].name);
                if (next == nullptr) {
                    next = newTable(cur, parts[k].name, Node::Origin::Implicit, section);
                    cur->children.add(next);
                }
                Node& child = *next;
                if (child.kind != Node::Kind::Table || child.isInline()) {
                    fail(fmt::format("{} is not a table", utf8::clip(parts[k].name)), section);
                }
                // A dotted key may not reach into a table that a header has defined: after
                // `[a.b]`, the lines `[a]` and `b.c = 1` are refused here.
                if (child.explicitlyDefined) {
                    fail(fmt::format("table {} is already defined", utf8::clip(parts[k].name)), section);
                }
                // The flag keeps a table from being listed again for every key that passes through
                // it.
                if (!child.pendingDefined) {
                    child.pendingDefined = true;
                    pending_.push_back(&child);
                }
                // Also reached by a table that a header path made in passing: once dotted keys
                // fill it, it remembers their section, so that an edit adds the next key beside
                // them.
                if (child.origin != Node::Origin::Dotted || child.dotted->section != section) {
                    child.origin = Node::Origin::Dotted;
                    // `depth` says how many parts of `prefixKey` name this table. For `a.b.c = 1`
                    // it is 1 for `a` and 2 for `b`.
                    child.dotted = std::make_unique<DottedKeys>(
                        DottedKeys{.section = section, .depth = k + 1, .prefixKey = &kv.key});
                }
                // Moves on to the latest line that uses the table; insertEntry() puts a new key
                // right after it.
                child.dotted->lastLine = j;
                cur = &child;
            }
            std::string_view stem = parts.back().name;
            // Finds tables as well as values, so `a.b = 1` followed by `a = 2` is refused.
            if (cur->children.find(stem) != nullptr) {
                fail(fmt::format("duplicate key {}", utf8::clip(stem)), section);
            }
            cur->children.add(valueNode(kv.value, cur, stem, Place{.section = section, .line = static_cast<uint32_t>(j)},
                                        &lines[j], section));
        }
    }

    // Finds or makes the table that a header opens and returns it for the lines that follow.
    Node& header(int index, Node& root) {
        const Header& h = doc_.sections[static_cast<size_t>(index)].header;
        const auto& parts = h.key.parts;
        Node* cur = &root;
        for (size_t k = 0; k + 1 < parts.size(); ++k) {
            Node* next = cur->children.find(parts[k].name);
            if (next == nullptr) {
                // Tables named on the way are implicit, which lets a later header define them
                // once: `[a.b]` and then `[a]` is allowed.
                next = newTable(cur, parts[k].name, Node::Origin::Implicit, index);
                cur->children.add(next);
            }
            Node& child = *next;
            if (child.kind == Node::Kind::ArrayOfTables) {
                // The path goes on in the latest element, so `[a.b]` after two `[[a]]` belongs to
                // the second. The list is not empty, since it gets an element in the same call
                // that makes it.
                cur = child.elements.back();
            } else if (child.kind == Node::Kind::Table && !child.isInline()) {
                cur = &child;
            } else {
                fail(fmt::format("{} is not a table", utf8::clip(parts[k].name)), index);
            }
        }
        std::string_view name = parts.back().name;
        Node* existing = cur->children.find(name);
        if (!h.arrayOfTables) {
            if (existing == nullptr) {
                existing = newTable(cur, name, Node::Origin::Implicit, index);
                // An implicit table is taken over. One defined by a header, or by dotted keys of
                // an earlier section, is already marked and refused.
                cur->children.add(existing);
            } else if (existing->kind != Node::Kind::Table || existing->isInline() || existing->explicitlyDefined) {
                fail("table is defined twice", index);
            }
            Node& t = *existing;
            t.origin = Node::Origin::Header;
            t.explicitlyDefined = true;
            t.section = index;
            return t;
        }
        if (existing == nullptr) {
            existing = node(cur, name, index);
            existing->kind = Node::Kind::ArrayOfTables;
            existing->explicitlyDefined = true;
            cur->children.add(existing);
        } else if (existing->kind != Node::Kind::ArrayOfTables) {
            fail("an array of tables would replace a table or value", index);
        }
        Node& list = *existing;
        // The element hangs below the list and repeats its name; pathOf() leaves out this second
        // mention.
        Node* element = newTable(&list, name, Node::Origin::Header, index);
        element->explicitlyDefined = true;
        element->section = index;
        list.elements.push_back(element);
        return *element;
    }

    Document& doc_;
    // Null means no focus, and then inline tables are all read into nodes.
    const std::vector<std::string>* focus_;
    // Owned by the model that build() returns, not by the builder.
    NodeArena* arena_ = nullptr;
    // Tables filled by dotted keys of the section being read, closed at the next header.
    std::vector<Node*> pending_;
    std::unique_ptr<edit::TextStore> scratch_; // what readAgain decodes
    std::unique_ptr<Parser> reader_;
};

// ---- Edits ----

std::string_view newlineOf(const Document& doc) {
    // The first line break found decides for added lines, so a file with carriage returns keeps
    // using them. A text without a break gets a plain line feed.
    for (const auto& line : doc.root) {
        if (!line.newline.empty()) {
            return line.newline;
        }
    }
    for (const auto& s : doc.sections) {
        if (!s.header.newline.empty()) {
            return s.header.newline;
        }
    }
    return "\n";
}

std::vector<Line>& linesOf(Document& doc, int section) {
    return section < 0 ? doc.root : doc.sections[static_cast<size_t>(section)].lines;
}

KeyPart newPart(Document& doc, std::string_view name) {
    // Key parts are views, so both the quoted form and the plain name are put into the document's
    // store, which lives as long as the parts. The name passed in may be a temporary.
    return KeyPart{.before = "", .token = doc.store->keep(formatKey(name)), .name = doc.store->keep(std::string(name)), .after = ""};
}

// Gives `key = value`. `written` stays empty, which makes printLines() build the line from its
// parts.
Line newPair(Document& doc, Key key, Value value, std::string_view newline) {
    key.parts.back().after = " ";
    Line line;
    line.pair = &doc.pairs.emplace_back(KeyValue{.key = std::move(key), .afterEquals = " ", .value = std::move(value)});
    line.newline = newline;
    return line;
}

// The line break at the end of a line or header; changing it leaves the text as written behind.
struct Ending {
    std::string_view* newline = nullptr;
    std::string_view* written = nullptr;

    // Points at fields of a line or header, so the result must be used before the vector that
    // holds it changes.
    template <typename LineOrHeader> static Ending of(LineOrHeader& l) { return {&l.newline, &l.written}; }
    explicit operator bool() const { return newline != nullptr; }
    // False when there is no line at all: at the start of an empty document nothing needs a break.
    bool missing() const { return newline != nullptr && newline->empty(); }
    // Clearing `written` is what makes the new break show, for the old text would be printed
    // without it.
    void set(std::string_view nl) const {
        *newline = nl;
        *written = {};
    }
};

// Inserts a line at `at`, moving a missing final line break onto the line before it.
void insertLine(Document& doc, int section, size_t at, Line line, Ending previous) {
    auto& lines = linesOf(doc, section);
    // Done before the insert, which may move the lines and leave `previous` pointing nowhere. For
    // `a = 1` without a final break, adding `b = 2` hands the break to `a` and leaves the new last
    // line without one.
    if (previous.missing()) {
        previous.set(line.newline);
        line.newline = {};
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

// The line break that ends what is printed before section `index` (none for an empty start).
Ending newlineBefore(Document& doc, size_t index) {
    if (index > 0) {
        // A section without lines ends with its header, so the header's break is the one to look
        // at.
        auto& s = doc.sections[index - 1];
        return s.lines.empty() ? Ending::of(s.header) : Ending::of(s.lines.back());
    }
    return doc.root.empty() ? Ending() : Ending::of(doc.root.back());
}

bool blankBefore(Document& doc, size_t index) {
    const Line* last = nullptr;
    if (index > 0) {
        auto& s = doc.sections[index - 1];
        if (s.lines.empty()) {
            return false;
        }
        last = &s.lines.back();
    } else if (!doc.root.empty()) {
        last = &doc.root.back();
    } else {
        // Nothing stands before it, so no blank line is called for.
        return true;
    }
    // For a line without a pair, `comment` holds everything before the break, so a line of blanks
    // is not empty in this sense.
    return !last->pair && last->comment.empty();
}

// Sets the spacing so that adding `b = 2` to `{ a = 1 }` gives `{ a = 1, b = 2 }`, and adding it
// to `{}` gives `{ b = 2 }`: a blank goes before the brace if none was there.
void appendInline(InlineTable& table, InlineEntry entry) {
    entry.key.parts.front().before = " ";
    entry.key.parts.back().after = " ";
    entry.afterEquals = " ";
    if (table.entries.empty()) {
        if (table.trailing.empty()) {
            table.trailing = " ";
        }
    } else {
        table.entries.back().comma = true;
    }
    table.entries.push_back(std::move(entry));
}

void removeInline(InlineTable& table, size_t index) {
    auto& entries = table.entries;
    bool isLast = index + 1 == entries.size();
    if (!isLast) {
        // The next entry takes over the blanks of the removed one: `{a = 1, b = 2}` becomes `{b =
        // 2}`, without a blank after the brace.
        entries[index + 1].key.parts.front().before = entries[index].key.parts.front().before;
    } else if (index > 0) {
        // The entry before becomes the last and must lose its comma, as the parser refuses one
        // before the closing brace.
        entries[index - 1].comma = false;
        entries[index - 1].beforeComma = {};
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    if (entries.empty()) {
        table.trailing = {};
    }
}

// The key parts that name a dotted table where it was made.
Key prefixOf(const Node& table) {
    Key key;
    const DottedKeys& dotted = *table.dotted;
    // Copies the parts with the spelling and blanks of the first key that made the table; for
    // `a.b.c` and depth 2 the result is `a.b`.
    key.parts.assign(dotted.prefixKey->parts.begin(), dotted.prefixKey->parts.begin() + static_cast<std::ptrdiff_t>(dotted.depth));
    return key;
}

// The header path of a table that has none of its own (names up from the root).
Key pathOf(Document& doc, const Node& table) {
    std::vector<std::string_view> names;
    // Stops at the root, which has no parent and no name in the path. The names come out deepest
    // first and are turned round below.
    for (const Node* n = &table; n->parent != nullptr; n = n->parent) {
        if (n->parent->kind == Node::Kind::ArrayOfTables) {
            continue; // an element shares its array's name
        }
        names.push_back(n->name);
    }
    Key key;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        key.parts.push_back(newPart(doc, *it));
    }
    return key;
}

// The header sections and the written values of everything under a node (values inside
// a written value are part of it), with the lines that hold those in inline tables.
void collectUnder(const Node& n, std::vector<int>& sections, std::vector<Place>& places, std::vector<Line*>& inlineLines) {
    // Only written values have a place; a dotted table has none and is covered through its
    // children.
    if (n.place) {
        places.push_back(*n.place);
        if (n.place->inlineTable != nullptr && n.line != nullptr) {
            inlineLines.push_back(n.line);
        }
        return;
    }
    // A table opened by a header stands for its whole section. Its pairs are collected as well,
    // and removeItem() skips those.
    if (n.section >= 0) {
        sections.push_back(n.section);
    }
    for (const auto& [name, child] : n.children) {
        collectUnder(*child, sections, places, inlineLines);
    }
    for (const auto& element : n.elements) {
        collectUnder(*element, sections, places, inlineLines);
    }
}

// Adds a section with a header and one pair at `at`.
void insertSection(Document& doc, size_t at, Key headerKey, Line pair, bool beforeAnother) {
    std::string_view nl = newlineOf(doc);
    Section s;
    // Without a final break the new header would land on the end of the last line.
    if (Ending previous = newlineBefore(doc, at); previous.missing()) {
        previous.set(nl);
    }
    if (!blankBefore(doc, at)) {
        Line blank;
        blank.newline = nl;
        // The blank line belongs to the new section's leading lines, so removing the section takes
        // it along.
        s.leading.push_back(std::move(blank));
    }
    s.header.key = std::move(headerKey);
    s.header.newline = nl;
    // Replaces whatever break the caller gave the pair with the one the document uses.
    pair.newline = nl;
    s.lines.push_back(std::move(pair));
    // Keeps a blank line between the new pair and the header that comes next.
    if (beforeAnother) {
        Line blank;
        blank.newline = nl;
        s.lines.push_back(std::move(blank));
    }
    doc.sections.insert(doc.sections.begin() + static_cast<std::ptrdiff_t>(at), std::move(s));
}

// Adds a pair to a section's own lines: after its last pair, else first after the header
// (at the end of the root's comments for the root).
void insertIntoSection(Document& doc, int section, Key key, Value value) {
    std::string_view nl = newlineOf(doc);
    auto& lines = linesOf(doc, section);
    std::optional<size_t> lastPair;
    for (size_t j = 0; j < lines.size(); ++j) {
        if (lines[j].pair) {
            lastPair = j;
        }
    }
    if (lastPair) {
        // Copies the indentation of the pair above, which is held in its first key part.
        key.parts.front().before = lines[*lastPair].pair->key.parts.front().before;
        Line line = newPair(doc, std::move(key), std::move(value), nl);
        insertLine(doc, section, *lastPair + 1, std::move(line), Ending::of(lines[*lastPair]));
        return;
    }
    Line line = newPair(doc, std::move(key), std::move(value), nl);
    if (section >= 0) {
        // With no pair to follow, the line goes directly below the header, before any comments
        // there; the header may be the one that lacks a break.
        insertLine(doc, section, 0, std::move(line), Ending::of(doc.sections[static_cast<size_t>(section)].header));
        return;
    }
    Ending previous = lines.empty() ? Ending() : Ending::of(lines.back());
    bool sectionsFollow = !doc.sections.empty();
    insertLine(doc, section, lines.size(), std::move(line), previous);
    // Without this line the new pair would stand right against the first header.
    if (sectionsFollow) {
        Line blank;
        blank.newline = nl;
        doc.root.push_back(std::move(blank));
    }
}

} // namespace

Document parse(std::string_view text) { return parse(std::make_unique<edit::TextStore>(std::string(text))); }

Document parse(std::unique_ptr<edit::TextStore> text) {
    // Items are not kept: arrays and inline tables hold just their token until buildModel() needs
    // more, which saves memory on large files.
    Document doc = Parser(text->source(), *text, false).document();
    // Moves the pointer and not the store, so the views the parser took stay valid.
    doc.store = std::move(text);
    return doc;
}

Value parseValue(std::string_view text) {
    auto store = std::make_unique<edit::TextStore>(std::string(text));
    Value value = Parser(store->source(), *store, true).single();
    // The value carries its own text, so it stays readable after `text` is gone and wherever it is
    // moved.
    value.store = std::move(store);
    return value;
}

namespace {

void printDocument(edit::RunWriter& out, const Document& document) {
    printLines(out, document.root);
    for (const auto& s : document.sections) {
        printLines(out, s.leading);
        if (!s.header.written.empty()) {
            out += s.header.written;
        } else {
            out += s.header.indent;
            out += s.header.arrayOfTables ? "[[" : "[";
            printKeyTo(out, s.header.key);
            out += s.header.arrayOfTables ? "]]" : "]";
            out += s.header.comment;
            out += s.header.newline;
        }
        printLines(out, s.lines);
    }
    // The last run is still inside the writer. Its destructor would write it too, but that may
    // come after the caller's `return` has taken the result.
    out.flush();
}

} // namespace

std::string print(const Document& document) {
    std::string text;
    text.reserve((document.store ? document.store->source().size() : 0) + 256);
    edit::RunWriter out(text);
    printDocument(out, document);
    return text;
}

// The runs are views into the texts that the document holds, so it has to stay alive and in place
// until they are written out.
std::vector<std::string_view> printRuns(const Document& document) {
    std::vector<std::string_view> runs;
    edit::RunWriter out(runs);
    printDocument(out, document);
    return runs;
}

std::string print(const Value& value) {
    std::string text;
    edit::RunWriter out(text);
    printValue(out, value);
    out.flush();
    return text;
}

// Includes the blanks around the parts, as they stand in the text.
std::string printKey(const Key& key) {
    std::string text;
    edit::RunWriter out(text);
    printKeyTo(out, key);
    out.flush();
    return text;
}

std::string formatKey(std::string_view name) {
    // An empty name cannot be bare. Quoting matters for a name like `a.b`, which would otherwise
    // be read as two parts.
    bool bare = !name.empty();
    for (char c : name) {
        bare = bare && isBareKeyChar(c);
    }
    return bare ? std::string(name) : quoteBasic(name);
}

std::string quoteBasic(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (b < 0x20 || b == 0x7F) {
                out += fmt::format("\\u{:04X}", b);
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

Children::iterator::iterator(Node* node) {
    if (node != nullptr) {
        current_ = {node->name, node};
    }
}

Children::iterator& Children::iterator::operator++() {
    // Needs a current child: stepping on from the end would follow a null pointer. The empty pair
    // set after the last child is what an iterator made from null holds.
    Node* next = current_.second->nextSibling;
    current_ = next != nullptr ? value_type{next->name, next} : value_type{};
    return *this;
}

namespace {

// A table gets an index by name once it has this many children.
constexpr uint32_t kIndexFrom = 16;

// The mask stands in for a remainder, which works because buildIndex() makes the number of slots a
// power of two.
size_t slotOf(std::string_view name, size_t mask) { return std::hash<std::string_view>()(name) & mask; }

} // namespace

Node* Children::find(std::string_view name) const {
    if (index_) {
        const auto& slots = index_->slots;
        const size_t mask = slots.size() - 1;
        // Starts at the name's own slot and goes on, wrapping round, until the name or an empty
        // slot turns up. At least half of the slots are empty, so the loop ends.
        for (size_t at = slotOf(name, mask); slots[at] != nullptr; at = (at + 1) & mask) {
            if (slots[at]->name == name) {
                return slots[at];
            }
        }
        return nullptr;
    }
    for (Node* n = first_; n != nullptr; n = n->nextSibling) {
        if (n->name == name) {
            return n;
        }
    }
    return nullptr;
}

Node* Children::at(std::string_view name) const {
    Node* n = find(name);
    if (n == nullptr) {
        throw std::out_of_range("no such child");
    }
    return n;
}

size_t Children::size() const {
    if (index_) {
        return index_->size;
    }
    size_t n = 0;
    for (Node* c = first_; c != nullptr; c = c->nextSibling) {
        ++n;
    }
    return n;
}

// Appends, so that children are walked in the order they were added. It does not look for a child
// of the same name: callers use find() first.
void Children::add(Node* child) {
    child->nextSibling = nullptr;
    (last_ != nullptr ? last_->nextSibling : first_) = child;
    last_ = child;
    if (index_) {
        ++index_->size;
        // An index built for 16 children has 64 slots and serves up to 32. The 33rd would need 66,
        // so it is built again with bit_ceil(132) = 256.
        if (index_->slots.size() >= 2 * static_cast<size_t>(index_->size)) {
            indexChild(child);
        } else {
            buildIndex(index_->size);
        }
        return;
    }
    // Without an index there are fewer than kIndexFrom, all looked at by the find before.
    uint32_t n = 0;
    for (Node* c = first_; c != nullptr; c = c->nextSibling) {
        ++n;
    }
    // The new child is linked already, so buildIndex() finds it on its walk through the list.
    if (n >= kIndexFrom) {
        index_ = std::make_unique<Index>();
        buildIndex(n);
    }
}

// Half full at most, so that a search ends soon at an empty slot.
void Children::buildIndex(uint32_t size) {
    index_->size = size;
    // Also wipes the old slots, which is needed because a name's slot changes with the size.
    index_->slots.assign(std::bit_ceil(4 * static_cast<size_t>(size)), nullptr);
    for (Node* n = first_; n != nullptr; n = n->nextSibling) {
        indexChild(n);
    }
}

void Children::indexChild(Node* child) {
    auto& slots = index_->slots;
    const size_t mask = slots.size() - 1;
    size_t at = slotOf(child->name, mask);
    // Takes the first free slot from the name's own one onward, the same path find() follows.
    while (slots[at] != nullptr) {
        at = (at + 1) & mask;
    }
    slots[at] = child;
}

// The document has to outlive the model and stay where it is, since nodes point at its lines and
// values. It may also be changed: inline tables on the way to the focus get their entries filled
// in.
Model buildModel(Document& document, const std::vector<std::string>* focus) {
    return ModelBuilder(document, focus).build();
}

// The key, the comment and the break of the line stay as they are. Clearing `written` makes the
// line print from its parts, also when the value sits deep inside an inline table on that line.
void replaceValue(Node& valueNode, Value value) {
    *valueNode.value = std::move(value);
    if (valueNode.line != nullptr) {
        valueNode.line->written = {};
    }
}

// Adds a value under `table` at the path `pieces`, which must not be empty. How the table was
// written decides the form: an entry in an inline table, another dotted key, a line in its
// section, or a new section with a header.
void insertEntry(Document& doc, Node& table, const std::vector<std::string>& pieces, Value value) {
    InlineTable* dottedInline = table.dotted ? table.dotted->inlineTable : nullptr;
    if (table.isInline() || dottedInline != nullptr) {
        // Inside an inline table the new tables are inline tables too.
        std::string text = print(value);
        // Wraps from the innermost name outward and leaves the first for the entry's key. For x,
        // y, z and the value 1 the text becomes `{ z = 1 }` and then `{ y = { z = 1 } }`.
        for (size_t k = pieces.size(); k-- > 1;) {
            text = fmt::format("{{ {} = {} }}", formatKey(pieces[k]), text);
        }
        InlineEntry entry;
        // A table made by dotted keys inside an inline table has no braces of its own, so the new
        // key repeats its path: adding `c` to `a` in `{a.b = 1}` adds `a.c`.
        if (!table.isInline()) {
            entry.key = prefixOf(table);
            entry.key.parts.back().after = {};
        }
        entry.key.parts.push_back(newPart(doc, pieces.front()));
        entry.value = parseValue(text);
        if (table.line != nullptr) {
            table.line->written = {};
        }
        // Needs the entries to be present in the document, so the model must have been built
        // without a focus or with one that leads below this table.
        appendInline(table.isInline() ? *table.value->table : *dottedInline, std::move(entry));
        return;
    }
    if (table.origin == Node::Origin::Dotted) {
        // A table made by dotted keys grows by another dotted key beside them.
        const DottedKeys& dotted = *table.dotted;
        auto& lines = linesOf(doc, dotted.section);
        Key key = prefixOf(table);
        key.parts.front().before = lines[dotted.lastLine].pair->key.parts.front().before;
        // Further names become parts of the same key: `b` and `c` under `a` give `a.b.c = value`.
        for (const auto& piece : pieces) {
            key.parts.push_back(newPart(doc, piece));
        }
        Line line = newPair(doc, std::move(key), std::move(value), newlineOf(doc));
        insertLine(doc, dotted.section, dotted.lastLine + 1, std::move(line), Ending::of(lines[dotted.lastLine]));
        return;
    }
    std::vector<std::string> tables(pieces.begin(), pieces.end() - 1);
    Key last;
    last.parts.push_back(newPart(doc, pieces.back()));
    // A plain key goes straight into the lines of the root or of the header. An implicit table has
    // no lines of its own and falls through to get a section.
    if (tables.empty() && table.origin != Node::Origin::Implicit) {
        insertIntoSection(doc, table.section, std::move(last), std::move(value));
        return;
    }
    Line pair = newPair(doc, std::move(last), std::move(value), "\n");
    // Reuses the header as it was spelled where there is one, and makes the path from names where
    // there is none. The root adds nothing.
    Key headerKey = table.origin == Node::Origin::Root ? Key{}
                    : table.section >= 0 ? doc.sections[static_cast<size_t>(table.section)].header.key
                                         : pathOf(doc, table);
    if (!headerKey.parts.empty()) {
        headerKey.parts.front().before = {};
        headerKey.parts.back().after = {};
    }
    for (const auto& name : tables) {
        headerKey.parts.push_back(newPart(doc, name));
    }
    std::vector<int> sections;
    std::vector<Place> places;
    std::vector<Line*> inlineLines;
    collectUnder(table, sections, places, inlineLines);
    if (tables.empty()) {
        // An implicit table gets its own header, above its sub-tables.
        size_t at = sections.empty() ? doc.sections.size() : static_cast<size_t>(*std::min_element(sections.begin(), sections.end()));
        insertSection(doc, at, std::move(headerKey), std::move(pair), at < doc.sections.size());
        return;
    }
    // Goes after the last section under the table, so that its sub-tables stay together. With
    // `[a]`, `[a.b]`, `[c]`, a new `[a.d]` gets index 1 + 1 = 2, before `[c]`. Tables at the root
    // go to the end.
    size_t at = table.origin == Node::Origin::Root || sections.empty()
                    ? doc.sections.size()
                    : static_cast<size_t>(*std::max_element(sections.begin(), sections.end())) + 1;
    insertSection(doc, at, std::move(headerKey), std::move(pair), at < doc.sections.size());
}

// Removes everything written for the node: the entries, the lines and the whole sections with
// their leading comments. Nodes of the current model must not be used afterwards.
void removeItem(Document& doc, Node& item) {
    std::vector<int> sections;
    std::vector<Place> places;
    std::vector<Line*> inlineLines;
    collectUnder(item, sections, places, inlineLines);
    // Marked before any line is taken out, while the pointers still hold.
    for (Line* line : inlineLines) {
        line->written = {};
    }
    // Kept in order, so that the loop at the end can go from the last section to the first.
    std::set<int> gone(sections.begin(), sections.end());
    // Later places first, so that the indexes of earlier ones stay right.
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        return std::tie(a.section, a.line, a.entry) > std::tie(b.section, b.line, b.entry);
    });
    for (const auto& place : places) {
        if (place.inlineTable != nullptr) {
            // The line around it stays; its `written` was cleared above, so it prints without the
            // entry.
            removeInline(*place.inlineTable, place.entry);
        } else if (gone.count(place.section) == 0) {
            auto& lines = linesOf(doc, place.section);
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(place.line));
        }
    }
    // Backwards, because erasing a section shifts the indexes of those after it.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
        doc.sections.erase(doc.sections.begin() + *it);
    }
}

} // namespace quillfen::runtimes::toml
