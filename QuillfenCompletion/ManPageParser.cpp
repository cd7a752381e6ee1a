/*
 * Turns the HTML of a manual page into completion options. The text passes through three stages:
 * entries matches four tag patterns and sorts the hits by position, parseTerm splits each hit into
 * option names, one argument and leftover prose, and options merges the results and has
 * cleanDescription shorten the prose. plainText sits under the first stage and removes tags and
 * character references, so the later stages see plain words. The only state kept between calls is
 * the set of compiled patterns, built on first use and read-only afterwards.
 */
#include "QuillfenCompletion/ManPageParser.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <set>

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "QuillfenCompletion/TextUtil.hpp"
#include "platform/Desktop/Text.hpp"

namespace quillfen::completion {

namespace {

// ICU match steps allowed per pattern over one page (on the order of milliseconds);
// a page that needs more gives no entries.
constexpr int32_t kRegexTimeLimit = 1500;
// Counts the options built, including ones that a later entry replaces, so it bounds the work as
// well as the result.
constexpr std::size_t kMaxOptions = 500;
// Measured in grapheme clusters, not bytes, and includes the ellipsis that marks a cut.
constexpr std::size_t kDescriptionLimit = 160;

// The four entry patterns. Loops that can only stop where the next token begins are
// possessive: the same matches, without a backtracking stack that grows with the page.
constexpr std::array<const char*, 4> kPatterns = {
    R"(<dt\b[^>]*+>((?:(?!</dt>).)*+)</dt>\s*+<dd\b[^>]*+>((?:(?!</dd>).)*+))",
    R"(<li\b[^>]*+>((?:(?!</li>).)*+)</li>)",
    R"(<p\b[^>]*+>((?:(?!</p>).)*+)</p>\s*+<div class="Bd-indent"[^>]*+>((?:(?!</div>).)*+)</div>)",
    R"(<p\b[^>]*+>\s*((?:<code class="Fl">[^<]*+</code>(?:\s|,|\||\[|\]|&#x00A0;|<var class="Ar">[^<]*+</var>)*)+)((?:(?!</p>).)*+)</p>)",
};

// Never destroyed: a worker may still be reading a page when the process exits (the X
// server gone, the toolkit calls exit()), and exit() destroys statics under it.
const std::array<std::unique_ptr<icu::RegexPattern>, 4>& patterns() {
    // A function-local static is initialised once even when several threads arrive together, so no
    // further lock is needed here.
    static const auto* const compiled = new std::array<std::unique_ptr<icu::RegexPattern>, 4>([] {
        std::array<std::unique_ptr<icu::RegexPattern>, 4> out;
        for (std::size_t i = 0; i < kPatterns.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            // DOTALL lets "." cross line ends, which matters because a term or its description may
            // be spread over several lines.
            out[i].reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(kPatterns[i]),
                                                    UREGEX_CASE_INSENSITIVE | UREGEX_DOTALL, parseError, status));
            if (U_FAILURE(status)) {
                std::abort(); // a fixed pattern that does not compile is a programming error
            }
        }
        return out;
    }());
    return *compiled;
}

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// One code point and the half-open byte range it came from, so that callers can classify the
// character yet copy its original bytes.
struct Scalar {
    UChar32 c;
    std::size_t begin;
    std::size_t end;
};

std::vector<Scalar> scalars(std::string_view s) {
    std::vector<Scalar> out;
    int32_t i = 0;
    auto n = static_cast<int32_t>(s.size());
    while (i < n) {
        int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
        // U8_NEXT gives a negative value for an ill-formed sequence. It is classified as U+FFFD,
        // while the range still covers the bytes actually read.
        out.push_back(Scalar{c < 0 ? 0xFFFD : c, static_cast<std::size_t>(start), static_cast<std::size_t>(i)});
    }
    return out;
}

// A value that has no UTF-8 form appends nothing.
void appendScalar(std::string& out, UChar32 c) {
    char buffer[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, c, error);
    if (!error) {
        out.append(buffer, static_cast<std::size_t>(length));
    }
}

// Treats chars as a set of single bytes, not as a prefix. The result is a view into s, so it lives
// only as long as the text behind s.
std::string_view trimChars(std::string_view s, std::string_view chars) {
    while (!s.empty() && chars.find(s.front()) != std::string_view::npos) {
        s.remove_prefix(1);
    }
    while (!s.empty() && chars.find(s.back()) != std::string_view::npos) {
        s.remove_suffix(1);
    }
    return s;
}

// The whole text must be digits of the radix after at most one leading plus. Empty text, a foreign
// character or a value above 32 bits gives nullopt.
std::optional<std::uint32_t> parseNumber(std::string_view digits, int radix) {
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (radix == 16 && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (radix == 16 && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        if (d >= radix) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        // Checked after each digit, so the 64-bit value cannot wrap: before the next step it is at
        // most 0xFFFFFFFF, and one more digit still fits.
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

// Runs each pattern over the whole page, so the hits come grouped by pattern and need sorting
// afterwards. One paragraph can match both the third and the fourth pattern and then gives two
// entries; options drops the names it has already seen.
std::vector<ManPageParser::Entry> ManPageParser::entries(std::string_view html) {
    struct Found {
        int32_t start;
        Entry entry;
    };
    std::vector<Found> found;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(html.data(), static_cast<int32_t>(html.size())));
    const auto& compiled = patterns();
    for (std::size_t p = 0; p < compiled.size(); ++p) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(compiled[p]->matcher(text, status));
        if (U_FAILURE(status)) {
            return {};
        }
        matcher->setTimeLimit(kRegexTimeLimit, status);
        while (matcher->find(status)) {
            if (U_FAILURE(status)) {
                break;
            }
            auto group = [&](int32_t g) {
                // start is negative for a group that took no part in the match; such a group reads
                // as empty text.
                if (g > matcher->groupCount() || matcher->start(g, status) < 0) {
                    return std::string();
                }
                return plainText(toUtf8(matcher->group(g, status)));
            };
            Entry e;
            e.term = group(1);
            // The list item pattern has a single group, with names and description in the same
            // text, so parseTerm must find where the prose begins. The other patterns capture the
            // description apart, and their term can be read as names and arguments throughout.
            if (p == 1) {
                e.termOnly = false;
            } else {
                e.body = group(2);
                e.termOnly = true;
            }
            found.push_back(Found{matcher->start(status), std::move(e)});
        }
        if (U_FAILURE(status)) {
            // Out of time (or of regex stack): the page gives nothing rather than part of itself.
            return {};
        }
    }
    // Stable, so two hits at the same position keep the pattern order: the paragraph with an
    // indented block comes before the same paragraph read alone, and its names are taken first.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.start < b.start; });
    std::vector<Entry> out;
    out.reserve(found.size());
    for (Found& f : found) {
        out.push_back(std::move(f.entry));
    }
    return out;
}

// Takes the name without "&" and ";". An unknown name comes back with both restored, so "copy"
// gives "&copy;" and no text is lost.
std::string ManPageParser::decodeEntity(std::string_view name) {
    std::string unchanged = "&" + std::string(name) + ";";
    if (name == "amp") {
        return "&";
    }
    if (name == "lt") {
        return "<";
    }
    if (name == "gt") {
        return ">";
    }
    if (name == "quot") {
        return "\"";
    }
    if (name == "apos") {
        return "'";
    }
    if (name == "nbsp") {
        return " ";
    }
    std::optional<std::uint32_t> code;
    // "#x" has to be tested before "#", since "#x41" starts with both and the decimal branch would
    // refuse the "x".
    if (name.starts_with("#x")) {
        code = parseNumber(name.substr(2), 16);
    } else if (name.starts_with("#")) {
        code = parseNumber(name.substr(1), 10);
    } else {
        return unchanged;
    }
    if (!code) {
        return unchanged;
    }
    // Values outside Unicode, surrogates and control characters vanish. A line feed is let
    // through, and plainText later turns it into a space.
    if (*code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF) || (*code < 32 && *code != 10)) {
        return "";
    }
    std::string out;
    appendScalar(out, static_cast<UChar32>(*code));
    return out;
}

// Works in two passes: a small state machine drops tags and decodes references, then white space
// is collapsed. Decoded text is not scanned again, so "&lt;b&gt;" stays as the visible text "<b>"
// and "&amp;lt;" becomes "&lt;".
std::string ManPageParser::plainText(std::string_view html) {
    enum class State { text, tag, reference } state = State::text;
    std::string out;
    std::string name;
    std::size_t nameLength = 0;
    for (const Scalar& s : scalars(html)) {
        std::string_view ch = html.substr(s.begin, s.end - s.begin);
        switch (state) {
        case State::text:
            if (s.c == '<') {
                state = State::tag;
            } else if (s.c == '&') {
                state = State::reference;
                name.clear();
                nameLength = 0;
            } else {
                out.append(ch);
            }
            break;
        case State::tag:
            if (s.c == '>') {
                state = State::text;
            }
            break;
        case State::reference:
            if (s.c == ';') {
                out += decodeEntity(name);
                state = State::text;
            } else if (nameLength < 10) {
                name.append(ch);
                ++nameLength;
            } else {
                // Ten characters without a ";" were collected and this is the eleventh, so the "&"
                // is taken as ordinary text and everything gathered so far is put back.
                out += "&" + name;
                out.append(ch);
                state = State::text;
            }
            break;
        }
    }
    // Text that ends inside a reference keeps what was gathered; text that ends inside a tag loses
    // the unfinished tag.
    if (state == State::reference) {
        out += "&" + name;
    }
    // Collapse every run of white space to one space, trimmed.
    std::string collapsed;
    bool pendingSpace = false;
    for (const Scalar& s : scalars(out)) {
        if (u_isUWhiteSpace(s.c)) {
            // The space is written only when a visible character follows, and not before the first
            // one, so neither end gets one: "  a \n b " gives "a b".
            pendingSpace = !collapsed.empty();
            continue;
        }
        if (pendingSpace) {
            collapsed.push_back(' ');
            pendingSpace = false;
        }
        collapsed.append(out, s.begin, s.end - s.begin);
    }
    return collapsed;
}

// Accepts at most two dashes, then an ASCII letter or digit, then letters, digits and "_.+-". So
// "-v" and "--no-color" pass, while "--", "---x" and "-?" do not. A name without dashes passes
// too; parseTerm checks for the dash before it calls addName.
bool ManPageParser::isOptionName(std::string_view name) {
    std::size_t dashes = 0;
    while (dashes < name.size() && name[dashes] == '-') {
        ++dashes;
    }
    if (dashes > 2 || dashes == name.size()) {
        return false;
    }
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!alnum(name[dashes])) {
        return false;
    }
    for (std::size_t i = dashes; i < name.size(); ++i) {
        char c = name[i];
        if (!alnum(c) && c != '_' && c != '.' && c != '+' && c != '-') {
            return false;
        }
    }
    return true;
}

// Decides whether a word after an option name is its argument. Without force it must open with a
// bracket or be written in capitals with at least one letter: "FILE" and "N1" qualify, "File" and
// "42" do not.
bool ManPageParser::isPlaceholder(std::string_view word, bool force) {
    if (force) {
        return true;
    }
    if (!word.empty() && (word.front() == '[' || word.front() == '<' || word.front() == '{')) {
        return true;
    }
    bool letter = false;
    for (const Scalar& s : scalars(word)) {
        if (u_isalpha(s.c)) {
            if (!u_isUUppercase(s.c)) {
                return false;
            }
            letter = true;
        } else if (!u_isdigit(s.c) && s.c != '_' && s.c != '-') {
            return false;
        }
    }
    return letter;
}

// Splits one word into a name and an attached value. "--color[=WHEN]" gives the name "--color" and
// the optional argument "WHEN" with separator "=", while "-I<dir>" gives "-I" and "dir" with no
// separator. Returns false and leaves the term untouched when the name part is not an option name.
bool ManPageParser::addName(std::string_view word, Term& term) {
    if (word.ends_with("...")) {
        word.remove_suffix(3);
    }
    std::string_view name = word;
    std::optional<std::string_view> attached;
    bool optional = false;
    std::optional<std::string> separator;
    // Must come before the plain "=" test, which would cut "--color[=WHEN]" into the invalid name
    // "--color[".
    if (std::size_t p = word.find("[="); p != std::string_view::npos) {
        name = word.substr(0, p);
        std::string_view rest = word.substr(p + 2);
        attached = rest.substr(0, rest.find(']'));
        optional = true;
        separator = "=";
    } else if (std::size_t e = word.find('='); e != std::string_view::npos) {
        name = word.substr(0, e);
        attached = word.substr(e + 1);
        separator = "=";
    } else if (std::size_t b = word.find_first_of("[<"); b != std::string_view::npos && b >= 2) {
        // At least two characters stand before the bracket, enough for a dash and a letter.
        name = word.substr(0, b);
        std::string_view rest = word.substr(b + 1);
        attached = rest.substr(0, rest.find_first_of("]>"));
        optional = word[b] == '[';
    }
    if (!isOptionName(name)) {
        return false;
    }
    term.names.emplace_back(name);
    // The first argument found wins. In "-o FILE, --output=FILE" it comes from the word after
    // "-o", so the "=" of the second name is not recorded as separator.
    if (attached && !term.argument) {
        std::string_view trimmed = trimChars(*attached, "[]<>{}");
        if (!trimmed.empty()) {
            term.argument = std::string(trimmed);
            term.optionalArgument = optional;
            term.separator = separator;
        }
    }
    return true;
}

// Reads words from the left while they fit a term and puts the remainder in rest. With termOnly
// false, "-o FILE Write output" gives the name "-o", the argument "FILE" and the rest "Write
// output", because "Write" has small letters. Gives nullopt when no name was found.
std::optional<ManPageParser::Term> ManPageParser::parseTerm(std::string_view input, bool termOnly) {
    std::string text;
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Opens up "-a,-b" into "-a, -b", so that splitting on spaces sees two names.
        if (input[i] == ',' && i + 1 < input.size() && input[i + 1] == '-') {
            text += ", ";
        } else {
            text.push_back(input[i]);
        }
    }
    std::vector<std::string_view> words = detail::splitOn(text, " ");
    Term term;
    std::size_t consumed = 0;
    for (; consumed < words.size(); ++consumed) {
        std::string_view word = words[consumed];
        // Noted before the punctuation is stripped, because a colon ends the term: in "-v: FILE
        // list" the word "FILE" belongs to the description.
        bool endsColon = word.ends_with(':');
        while (!word.empty() && (word.back() == ',' || word.back() == ':' || word.back() == ';')) {
            word.remove_suffix(1);
        }
        if (word.starts_with('-')) {
            if (!addName(word, term)) {
                break;
            }
        } else if (term.names.empty()) {
            // A term has to begin with an option name, so ordinary text stops here and the entry
            // is refused.
            break;
        } else if (word == "|" || word == "or") {
            // a separator between alternative names
        } else if (isPlaceholder(word, termOnly)) {
            // Later placeholders are still consumed but not kept: with termOnly, "-s key value"
            // yields the argument "key" and "value" appears nowhere.
            if (!term.argument) {
                std::string_view trimmed = trimChars(word, "[]<>{}.");
                if (!trimmed.empty()) {
                    term.argument = std::string(trimmed);
                    term.optionalArgument = word.starts_with('[');
                }
            }
        } else {
            break;
        }
        if (endsColon) {
            // The break skips the loop's own increment, and without this step the word with the
            // colon would be repeated in rest.
            ++consumed;
            break;
        }
    }
    if (term.names.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = consumed; i < words.size(); ++i) {
        if (!term.rest.empty()) {
            term.rest.push_back(' ');
        }
        term.rest.append(words[i]);
    }
    return term;
}

// Strips leading punctuation, keeps the first sentence and shortens it to the limit. Gives nullopt
// when nothing is left.
std::optional<std::string> ManPageParser::cleanDescription(std::string_view input) {
    std::string_view text = trimChars(input, " \t");
    while (true) {
        if (text.empty()) {
            return std::nullopt;
        }
        // Repeats until a real character leads, so ": - Print" loses both marks. The en and em
        // dash take three bytes each in UTF-8.
        std::size_t drop = 0;
        if (text.front() == ':' || text.front() == '-') {
            drop = 1;
        } else if (text.starts_with("\xE2\x80\x93") || text.starts_with("\xE2\x80\x94")) {
            drop = 3;
        } else {
            break;
        }
        text.remove_prefix(drop);
        while (text.starts_with(' ')) {
            text.remove_prefix(1);
        }
    }
    std::string result(text);
    for (std::size_t dot = result.find('.'); dot != std::string::npos; dot = result.find('.', dot + 1)) {
        // A full stop ends the sentence only before a space and then a capital or a digit. "Use
        // e.g. foo. Then bar." is therefore cut to "Use e.g. foo."
        if (dot + 2 < result.size() && result[dot + 1] == ' ') {
            // Four bytes hold any one UTF-8 character; only the first scalar is looked at, so a
            // later one cut short does no harm.
            std::vector<Scalar> next = scalars(std::string_view(result).substr(dot + 2, 4));
            if (!next.empty() && (u_isUUppercase(next[0].c) || u_isdigit(next[0].c))) {
                result.resize(dot + 1);
                break;
            }
        }
    }
    if (platform::graphemeCount(result) <= kDescriptionLimit) {
        return result;
    }
    // Leaves one cluster for the ellipsis, then goes back to the last space to avoid ending inside
    // a word. Text without a space is cut at 159 clusters.
    std::string cut = platform::graphemePrefix(result, kDescriptionLimit - 1);
    if (std::size_t space = cut.rfind(' '); space != std::string::npos) {
        cut.resize(space);
    }
    return cut + "\xE2\x80\xA6";
}

// Builds options in page order while keeping every name unique across the result. An entry may
// replace earlier options, lose names already in use, or be skipped when no name remains.
std::vector<Option> ManPageParser::options(const std::vector<Entry>& entries) {
    std::vector<Option> out;
    std::size_t made = 0;
    for (const Entry& entry : entries) {
        if (made >= kMaxOptions) {
            break;
        }
        std::optional<Term> term = parseTerm(entry.term, entry.termOnly);
        if (!term) {
            continue;
        }
        std::set<std::string> termNames(term->names.begin(), term->names.end());
        // Drops an earlier option whose names are a strict subset of the new ones: "-o" gives way
        // to "-o, --output". This must run before the check for taken names, or "-o" would be
        // removed from the fuller entry. The sets supply the sorted ranges std::includes requires.
        std::erase_if(out, [&](const Option& o) {
            std::set<std::string> own(o.info.names.begin(), o.info.names.end());
            return own.size() < termNames.size() && std::includes(termNames.begin(), termNames.end(), own.begin(), own.end());
        });
        std::vector<std::string> names;
        for (const std::string& n : term->names) {
            // With "-a, --all" already present, a new "-a, --almost" keeps only "--almost".
            bool taken = std::any_of(out.begin(), out.end(), [&](const Option& o) {
                return std::find(o.info.names.begin(), o.info.names.end(), n) != o.info.names.end();
            });
            if (!taken) {
                names.push_back(n);
            }
        }
        if (names.empty()) {
            continue;
        }
        Option option;
        if (term->argument) {
            Arg arg;
            arg.name = term->argument;
            arg.isOptional = term->optionalArgument;
            std::string lowered = detail::lowerAscii(*term->argument);
            // Tested first, so a name such as "DIRPATH", which contains both "dir" and "path",
            // offers folders only.
            if (lowered.find("dir") != std::string::npos) {
                arg.paths = PathFilter::foldersOnly();
            } else if (lowered.find("file") != std::string::npos || lowered.find("path") != std::string::npos) {
                arg.paths = PathFilter::allFiles();
            }
            option.args.push_back(std::move(arg));
            option.requiredSeparator = term->separator;
        }
        option.info.names = std::move(names);
        // Either part may be empty: a list item has its prose in rest and no body.
        // cleanDescription trims the joining space.
        option.info.description = cleanDescription(term->rest + " " + entry.body);
        out.push_back(std::move(option));
        ++made;
    }
    return out;
}

Arg ManPageParser::fileArguments() {
    Arg file;
    file.name = "file";
    file.paths = PathFilter::allFiles();
    file.isOptional = true;
    file.isVariadic = true;
    return file;
}

} // namespace quillfen::completion
