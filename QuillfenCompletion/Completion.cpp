/*
 * Turns a chosen suggestion into a change of the shell's line, and quotes words so that the shell
 * reads them back as they were. Completion::edit picks the text to insert: a replacement first,
 * then an insert value, then the matched name, and only the last goes through shellQuoted. The
 * result carries the old halves of the line as the expected state beside the new ones. A separate
 * helper makes control characters visible in text.
 */
#include "QuillfenCompletion/Completion.hpp"

#include "QuillfenCompletion/EngineText.hpp"
#include "platform/Desktop/Text.hpp"
#include "platform/Utf8.hpp"

namespace quillfen::completion {

namespace {

bool isShellSpecial(char c) {
    switch (c) {
    case ' ': case '\t': case '\n': case '\'': case '"': case '\\': case '$': case '`':
    case '&': case '|': case ';': case '<': case '>': case '(': case ')': case '*':
    case '?': case '[': case ']': case '#': case '~': case '!': case '{': case '}':
    case '^':
        return true;
    default:
        return false;
    }
}

bool holdsControl(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        if (platform::isControl(text::nextScalar(s, pos))) {
            return true;
        }
    }
    return false;
}

// Single quotes admit no escape, so an inner quote closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string singleQuoted(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

} // namespace

bool Edit::changesNothing() const {
    // Comparing lengths first spares building two strings that cannot be equal.
    if (newLeft.size() + newRight.size() != expectLeft.size() + expectRight.size()) {
        return false;
    }
    return newLeft + newRight == expectLeft + expectRight;
}

std::string shellQuoted(std::string_view s, std::optional<char> quote) {
    // A backslash before a newline is a line continuation, and controls are unsafe
    // to type bare: only single quotes keep such a word intact.
    if (quote == '\'' || holdsControl(s)) {
        return singleQuoted(s);
    }
    if (quote == '"') {
        // Inside double quotes a backslash before ! would stay in the word, so single quotes take
        // over.
        if (s.find('!') != std::string_view::npos) {
            return singleQuoted(s);
        }
        std::string out = "\"";
        for (char c : s) {
            if (c == '\\' || c == '"' || c == '$' || c == '`') {
                out += '\\';
            }
            out += c;
        }
        out += '"';
        return out;
    }
    std::string out;
    out.reserve(s.size() + 4);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // An equals sign is escaped only at the start or after a colon: a=b stays as it is, while
        // =b becomes \=b.
        if (isShellSpecial(c) || (c == '=' && (i == 0 || s[i - 1] == ':'))) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

Edit Completion::edit(const Suggestion& suggestion) const {
    std::string inserted;
    std::string tail;
    bool endsWord = true;
    if (suggestion.replacement) {
        inserted = suggestion.replacement->text;
        endsWord = suggestion.replacement->endsWord;
    } else if (suggestion.insertValue) {
        const std::string& value = *suggestion.insertValue;
        static constexpr std::string_view marker = "{cursor}";
        auto at = value.find(marker);
        if (at == std::string::npos) {
            inserted = value;
        } else {
            inserted = value.substr(0, at);
            std::string rest = value.substr(at + marker.size());
            // Only the first marker places the cursor; later ones are erased. For
            // a{cursor}b{cursor}c the inserted text is a and the tail is bc.
            for (auto more = rest.find(marker); more != std::string::npos; more = rest.find(marker, more)) {
                rest.erase(more, marker.size());
            }
            tail = std::move(rest);
            endsWord = false;
        }
    } else {
        std::string word = suggestion.insertPrefix + suggestion.matchedName;
        bool isPath = suggestion.kind == SuggestionKind::file || suggestion.kind == SuggestionKind::folder;
        bool tilde = word == "~" || word.starts_with("~/");
        if (!quote && tilde && (!isPath || !suggestion.insertPrefix.empty())) {
            inserted = "~" + shellQuoted(std::string_view(word).substr(1), std::nullopt);
        } else {
            inserted = shellQuoted(word, quote);
        }
        if (suggestion.separator) {
            inserted += *suggestion.separator;
        }
        // A name such as src/ or --color= leaves the word open for more typing.
        endsWord = !suggestion.separator && !endsWith(suggestion.matchedName, "/") &&
                   !endsWith(suggestion.matchedName, "=");
    }
    return Edit{left, right, prefix + inserted, tail + right, endsWord};
}

std::string escapingControlCharacters(std::string_view s) {
    // Read as the engine reads text: each ill-formed byte is a U+FFFD of its own.
    std::string scalars;
    scalars.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        text::appendScalar(scalars, text::nextScalar(s, pos));
    }
    return platform::escapingControlCharacters(scalars);
}

} // namespace quillfen::completion
