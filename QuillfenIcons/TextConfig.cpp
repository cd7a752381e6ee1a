/*
 * Finds and replaces single settings in Hyper's JavaScript and Tabby's YAML, and converts font
 * lists between text and family names. It works on text passed in and returned, without parsing
 * the whole file or touching the disk, so what surrounds a setting is carried over. Reading and
 * writing share one finder per format, match for Hyper and terminalLine for Tabby, so a new value
 * lands where the old one was read. For lists the path is parseFontList, an insertion at
 * insertionPosition, then formatFontList.
 */
#include "QuillfenIcons/TextConfig.hpp"

#include "QuillfenIcons/IconsError.hpp"
#include "QuillfenIcons/NerdFonts.hpp"
#include "platform/Strings.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace quillfen::icons {

namespace {

using platform::joined;
using platform::trimBlanks;

// Spelled out instead of calling std::isspace, so the locale has no say and a negative char is no
// problem.
bool isRegexSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// ASCII word characters, and every byte of a non-ASCII character (letters, mostly).
bool isWordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// Counts spaces and stops at a tab, as YAML doesn't allow tabs for indentation. A line that starts
// with a tab therefore counts as not indented.
std::string leadingSpaces(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && line[n] == ' ') {
        ++n;
    }
    return std::string(line.substr(0, n));
}

// from must not be empty, or the search would match forever.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Steps over the inserted text, so turning ' into '' doesn't find its own output again.
        at += to.size();
    }
    return text;
}

} // namespace

// ---- Hyper ----

namespace HyperConfig {

namespace {
// The literal after "key" at `at`, or none: blanks, a colon, blanks, a quote, content
// of escaped characters or characters that are neither the quote nor a backslash, the
// same quote. A backslash before a line break escapes nothing, as "." stops there.
std::optional<Match> literalAfter(std::string_view text, size_t at) {
    size_t i = at;
    while (i < text.size() && isRegexSpace(text[i])) {
        ++i;
    }
    if (i >= text.size() || text[i] != ':') {
        return std::nullopt;
    }
    ++i;
    while (i < text.size() && isRegexSpace(text[i])) {
        ++i;
    }
    if (i >= text.size() || (text[i] != '\'' && text[i] != '"' && text[i] != '`')) {
        return std::nullopt;
    }
    // begin to end takes in the quotes, contentBegin to contentEnd the text between them. For
    // "fontFamily: 'Menlo'" with at = 10, begin is 12, contentBegin 13, contentEnd 18 and end 19.
    Match match{.begin = i, .contentBegin = i + 1, .quote = text[i]};
    for (size_t k = i + 1; k < text.size();) {
        if (text[k] == '\\') {
            if (k + 1 >= text.size() || text[k + 1] == '\n' || text[k + 1] == '\r') {
                return std::nullopt;
            }
            // The escaped character is passed over with its backslash, so an escaped quote doesn't
            // end the literal.
            k += 2;
        } else if (text[k] == match.quote) {
            match.contentEnd = k;
            match.end = k + 1;
            return match;
        } else {
            ++k;
        }
    }
    return std::nullopt;
}
// Whether `at` lies in a // or /* */ comment of the JavaScript text: comments are not
// settings. Strings are skipped whole, so a "//" inside one starts nothing.
bool isInComment(std::string_view text, size_t at) {
    // The scan starts at the top of the text each time, because whether a slash opens a comment
    // depends on the strings and comments before it.
    size_t i = 0;
    while (i < at) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            const size_t end = text.find('\n', i);
            if (end == std::string_view::npos || end >= at) {
                return true;
            }
            i = end + 1;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            // end + 2 is the first position after the closing marks, so at may equal it and still
            // lie outside the comment.
            if (end == std::string_view::npos || end + 2 > at) {
                return true;
            }
            i = end + 2;
        } else if (c == '\'' || c == '"' || c == '`') {
            ++i;
            while (i < text.size() && text[i] != c) {
                // A backslash takes the next character with it, so an escaped quote doesn't close
                // the string. When at lies inside a string, i moves past it and the answer is
                // false.
                i += text[i] == '\\' ? 2 : 1;
            }
            ++i;
        } else {
            ++i;
        }
    }
    return false;
}

} // namespace

// Returns the first occurrence that starts at a word boundary, lies outside comments and has a
// quoted literal after it. The end of the key needs no check of its own: literalAfter wants blanks
// or a colon next, so a longer name fails there.
std::optional<Match> match(std::string_view key, std::string_view text) {
    if (key.empty()) {
        return std::nullopt;
    }
    for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        const bool before = at > 0 && isWordByte(static_cast<unsigned char>(text[at - 1]));
        // A boundary is where a word byte meets a byte that isn't one, so equal answers mean there
        // is none. The start of the text counts as a non-word byte.
        if (before == isWordByte(static_cast<unsigned char>(key.front()))) {
            continue; // no word boundary before the key
        }
        if (isInComment(text, at)) {
            continue;
        }
        if (auto found = literalAfter(text, at + key.size())) {
            return found;
        }
    }
    return std::nullopt;
}

std::string unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            if (i + 1 < text.size()) {
                out += text[++i];
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string setting(std::string_view key, std::string_view value, std::string_view text) {
    auto found = match(key, text);
    if (!found) {
        throw IconsError("no " + std::string(key) + " in .hyper.js; add one to its config");
    }
    // Backslashes are doubled before quotes are escaped. The other way round, a'b would become
    // a\'b and then a\\'b, where the quote ends the string early.
    const std::string escaped = replaceAll(replaceAll(std::string(value), "\\", "\\\\"), "'", "\\'");
    std::string out(text.substr(0, found->begin));
    // The new literal has single quotes whatever the old one used, which is why begin and end take
    // in the old quotes.
    out += "'" + escaped + "'";
    out += text.substr(found->end);
    return out;
}

} // namespace HyperConfig

// ---- Tabby ----

namespace TabbyConfig {

std::vector<std::string> lines(std::string_view text) {
    const auto pieces = platform::splitLines(text);
    return {pieces.begin(), pieces.end()};
}

// The first line with content under "terminal:" sets the section's indentation, and keys at that
// depth alone count. With "  profile:", "    font: A" and "  font: B" below it, the key font skips
// A, four spaces deep, and finds B.
std::optional<KeyLine> terminalLine(std::string_view key, const std::vector<std::string>& lines) {
    size_t section = 0;
    for (; section < lines.size(); ++section) {
        // Top level: nothing, not even a tab, before the key (as the writer below finds it).
        if (lines[section].starts_with("terminal:") && trimBlanks(lines[section]) == "terminal:") {
            break;
        }
    }
    std::optional<std::string> indentation;
    // The colon is part of the search, so font doesn't match a line for fontSize.
    const std::string keyColon = std::string(key) + ":";
    // Without a section the index starts past the end, so the loop doesn't run and the result is
    // none.
    for (size_t i = section + 1; i < lines.size(); ++i) {
        const auto trimmed = trimBlanks(lines[i]);
        // Blank lines and comments are skipped before the indentation is looked at, so a comment
        // at the left edge doesn't end the section.
        if (trimmed.empty() || trimmed.starts_with('#')) {
            continue;
        }
        const std::string indent = leadingSpaces(lines[i]);
        // A line with content and no indentation starts the next top-level key, so the section
        // ends here.
        if (indent.empty()) {
            return std::nullopt;
        }
        if (!indentation) {
            indentation = indent;
        }
        if (indent == *indentation && trimmed.starts_with(keyColon)) {
            return KeyLine{.index = i, .line = lines[i], .indentation = indent};
        }
    }
    return std::nullopt;
}

std::optional<std::string> unquote(std::string_view text) {
    const auto trimmed = trimBlanks(text);
    // Tested before the quotes come off: a bare null means no value, while 'null' in quotes is the
    // text null.
    if (trimmed.empty() || trimmed == "null" || trimmed == "~") {
        return std::nullopt;
    }
    // A lone quote character is its own first and last character; this keeps it from being taken
    // for a quoted pair.
    if (trimmed.size() < 2) {
        return std::string(trimmed);
    }
    const char first = trimmed.front();
    if ((first == '\'' || first == '"') && trimmed.back() == first) {
        const std::string inner(trimmed.substr(1, trimmed.size() - 2));
        // Each quoting has its own escape: 'A''B' gives A'B, and "A\"B" gives A"B.
        return first == '\'' ? replaceAll(inner, "''", "'") : replaceAll(inner, "\\\"", "\"");
    }
    return std::string(trimmed);
}

std::optional<std::string> value(std::string_view key, std::string_view text) {
    auto found = terminalLine(key, lines(text));
    if (!found) {
        return std::nullopt;
    }
    std::string_view rest = found->line;
    rest.remove_prefix(found->indentation.size());
    // Drops the key and its colon. From "  font: Menlo" the indentation takes 2 characters and
    // this 5, leaving " Menlo" for unquote to trim.
    rest.remove_prefix(std::min(rest.size(), key.size() + 1));
    return unquote(rest);
}

namespace {

// Inside YAML's single quotes a backslash is plain text and the quote alone needs an escape, by
// doubling it. That makes this the form that can hold what the others can't.
std::string singleQuoted(std::string_view value) { return "'" + replaceAll(std::string(value), "'", "''") + "'"; }

// A value YAML reads as this very text without quotes: words of ASCII letters, digits and
// a few marks, starting with a letter, and none of the words YAML reads as a flag or null.
bool isPlainScalar(std::string_view value) {
    // The empty test has to come first, since front and back need a character. A trailing space is
    // refused because YAML drops it from an unquoted value.
    if (value.empty() || !std::isalpha(static_cast<unsigned char>(value.front())) || value.back() == ' ') {
        return false;
    }
    const bool marks = std::all_of(value.begin(), value.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_' || c == '.';
    });
    if (!marks) {
        return false;
    }
    // Compared in lower case, so On or NULL is refused as well.
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::array<std::string_view, 11> words = {"y",   "n",    "yes",   "no",   "on",  "off",
                                                               "true", "false", "null", "nan", "inf"};
    return std::find(words.begin(), words.end(), lower) == words.end();
}

// The key line with a new value in the quoting its old value had, so that writing the old
// value back gives the line back as the user wrote it. A form that can't hold the value, and
// a line without a value, take single quotes.
std::string replacedLine(const KeyLine& found, std::string_view key, const std::string& value) {
    std::string_view rest = found.line;
    rest.remove_prefix(std::min(rest.size(), found.indentation.size() + key.size() + 1));
    const size_t start = std::min(rest.find_first_not_of(" \t"), rest.size());
    // Keeps the indentation, the key and the blanks after the colon as they were. A line that ends
    // at the colon gets one space, which YAML needs before a value.
    const std::string head = found.line.substr(0, found.line.size() - rest.size()) +
                             std::string(start == 0 ? std::string_view(" ") : rest.substr(0, start));
    const std::string_view old = trimBlanks(rest);
    // In double quotes a backslash starts an escape, and unquote undoes \" alone there, so a value
    // with a backslash goes into single quotes instead.
    if (old.starts_with('"') && value.find('\\') == std::string::npos) {
        return head + "\"" + replaceAll(value, "\"", "\\\"") + "\"";
    }
    if (!old.empty() && old != "null" && old != "~" && old.front() != '\'' && old.front() != '"' &&
        isPlainScalar(value)) {
        return head + value;
    }
    return head + singleQuoted(value);
}

} // namespace

// No value means removing the key: its line is erased, or the text comes back unchanged when there
// is no such line. A value replaces the key's line, goes in as a new line under "terminal:", or
// brings a new section at the end.
std::string setting(std::string_view key, const std::optional<std::string>& value, std::string_view text) {
    auto all = lines(text);
    std::string entry;
    if (value) {
        entry = std::string(key) + ": " + singleQuoted(*value);
    }
    if (auto found = terminalLine(key, all)) {
        if (value) {
            all[found->index] = replacedLine(*found, key, *value);
        } else {
            all.erase(all.begin() + static_cast<std::ptrdiff_t>(found->index));
        }
        return joined(all, "\n");
    }
    if (!value) {
        return std::string(text);
    }
    for (size_t i = 0; i < all.size(); ++i) {
        if (!all[i].starts_with("terminal:")) {
            continue;
        }
        // A section written on the same line as its key can't take an indented line below it, so
        // this stops before the text is changed.
        if (trimBlanks(all[i]) != "terminal:") {
            throw IconsError("Tabby's config.yaml writes terminal on one line; change " + std::string(key) +
                             " in Tabby's settings");
        }
        // Keys of one section must line up, so the first indented line below lends its
        // indentation; two spaces serve when there is none.
        std::string indentation = "  ";
        for (size_t k = i + 1; k < all.size(); ++k) {
            if (!trimBlanks(all[k]).empty() && all[k].starts_with(' ')) {
                indentation = leadingSpaces(all[k]);
                break;
            }
        }
        // As the first line of the section, the new entry also sets the indentation that
        // terminalLine goes by, so it is found again.
        all.insert(all.begin() + static_cast<std::ptrdiff_t>(i + 1), indentation + entry);
        return joined(all, "\n");
    }
    // An empty last piece stands for a final line break. It is dropped so that no blank line comes
    // before the new section, and the empty piece added below puts the break back at the end.
    if (!all.empty() && all.back().empty()) {
        all.pop_back();
    }
    all.insert(all.end(), {"terminal:", "  " + entry, ""});
    return joined(all, "\n");
}

} // namespace TabbyConfig

// ---- font lists ----

std::string unquoteFamily(std::string_view piece) {
    auto trimmed = trimBlanks(piece);
    // The size test keeps a lone quote character from counting as both ends of a pair.
    if (trimmed.size() > 1 && (trimmed.front() == '\'' || trimmed.front() == '"') &&
        trimmed.back() == trimmed.front()) {
        trimmed = trimmed.substr(1, trimmed.size() - 2);
    }
    return std::string(trimmed);
}

// Empty pieces are dropped: "Menlo, 'Hack Nerd Font', , monospace" gives Menlo, Hack Nerd Font and
// monospace.
std::vector<std::string> parseFontList(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // start may equal the size, which is the empty piece after a trailing comma. The step after
    // the last piece sets it to size + 1 and ends the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            comma = text.size();
        }
        auto family = unquoteFamily(text.substr(start, comma - start));
        if (!family.empty()) {
            out.push_back(std::move(family));
        }
        start = comma + 1;
    }
    return out;
}

// Families made of letters, numbers and hyphens stay bare and others get single quotes, so
// {"Menlo", "Hack Nerd Font"} gives "Menlo, 'Hack Nerd Font'".
std::string formatFontList(const std::vector<std::string>& families) {
    std::string out;
    for (const auto& family : families) {
        bool bare = !family.empty();
        for (int32_t i = 0; bare && i < static_cast<int32_t>(family.size());) {
            UChar32 c;
            // Reads a whole character and moves i past it, so letters outside ASCII can stay bare
            // too. Malformed UTF-8 gives a negative c, which is no letter or number, so the name
            // is quoted.
            U8_NEXT(family.data(), i, static_cast<int32_t>(family.size()), c);
            const auto type = u_charType(c);
            const bool number = type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
            bare = c == '-' || u_isalpha(c) || number;
        }
        if (!out.empty()) {
            out += ", ";
        }
        out += bare ? family : "'" + family + "'";
    }
    return out;
}

bool equalFamilies(std::string_view a, std::string_view b) {
    return NerdFonts::lowercased(a) == NerdFonts::lowercased(b);
}

bool containsFamily(std::string_view family, const std::vector<std::string>& families) {
    for (const auto& entry : families) {
        if (equalFamilies(family, entry)) {
            return true;
        }
    }
    return false;
}

// The whole name has to match, without regard to case: Monospace is generic, DejaVu Sans Mono
// isn't.
bool isGenericFamily(std::string_view family) {
    static constexpr std::array<std::string_view, 5> generic = {"monospace", "serif", "sans-serif", "ui-monospace",
                                                                "system-ui"};
    const auto lower = NerdFonts::lowercased(family);
    return std::find(generic.begin(), generic.end(), lower) != generic.end();
}

// Gives the index of the first generic family, or the size when there is none, so the result is a
// valid place to insert even for an empty list. {"Menlo", "monospace"} gives 1, {"Menlo", "Hack"}
// gives 2.
size_t insertionPosition(const std::vector<std::string>& families) {
    for (size_t i = 0; i < families.size(); ++i) {
        if (isGenericFamily(families[i])) {
            return i;
        }
    }
    return families.size();
}

} // namespace quillfen::icons
