// The rules that find an old manager's lines in a shell start-up file, turn them off
// with the off marker and back on. Pure text work: no shell is run, no file touched.
#include <fmt/ranges.h>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenMigration/MigrationText.hpp"
#include "QuillfenMigration/RuntimeMigration.hpp"
#include "platform/Strings.hpp"

namespace quillfen::migration {

namespace {

using MigrationText::isSpace;
using MigrationText::splitWords;
using MigrationText::trimBlanks;

// Matching here is done on lower-cased copies, so "$NVM_DIR" and "$nvm_dir" compare alike; what
// gets reported or written back keeps its own case.
std::string lower(std::string_view text) { return MigrationText::lowerAscii(text); }

// What one command means for the chosen managers: action sets up or runs one of them, test only
// asks about one, keyword is bare shell syntax, and other is anything else. A single other keeps
// the whole line on.
enum class Verdict { action, test, keyword, other };

// The underscore is deliberately not a word character here: it lets "nvm" match inside "nvm_dir",
// while "nvmx" stays a different word.
bool isWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

template <size_t N>
bool oneOf(std::string_view word, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// These can stand before a command in the same segment. They are dropped so that "if [ -d x ]" is
// judged by its "[".
constexpr std::array<std::string_view, 7> leadingKeywords{"if", "elif", "then", "do", "else", "{", "!"};
constexpr std::array<std::string_view, 3> closingWords{"fi", "done", "}"};
// A line whose last word is one of these is incomplete, so it can't be turned off without breaking
// the lines after it.
constexpr std::array<std::string_view, 4> lastWordsContinuing{"then", "do", "else", "in"};
constexpr std::array<std::string_view, 3> testCommands{"[", "[[", "test"};
constexpr std::array<std::string_view, 4> lookupCommands{"command", "type", "which", "hash"};
// The last entry is the dot command written with a backslash, which keeps the shell from replacing
// it with an alias.
constexpr std::array<std::string_view, 3> readCommands{"source", ".", "\\."};
// Written in lower case because onlyManagerPieces lowers each piece before it looks here; an
// upper-case entry would never match.
constexpr std::array<std::string_view, 2> pathPassed{"$path", "${path}"};
constexpr std::array<std::string_view, 4> fpathPassed{"$fpath", "${fpath}", "$fpath[@]", "${fpath[@]}"};

// One analysed line.
struct ShellLine {
    // The line as it stands, without a trailing carriage return; this is what the reports show.
    std::string text;
    // The line without its comment and outer blanks. Empty means blank or comment only, and the
    // passes treat such lines as having no effect.
    std::string code;
    // The commands of the code, split at ";", "&&" and "||" outside quotes and parentheses. A
    // single "|" or "&" does not split, so a pipeline is judged as one command.
    std::vector<std::string> segments;
    bool continues = false;
    // Here-documents the line opens: their end words, and whether leading tabs are cut.
    std::vector<std::pair<std::string, bool>> heredocs;
};

// The word after "<<" or "<<-": its quotes and backslashes taken out.
std::string heredocWord(std::string_view line, size_t& i) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    std::string word;
    // The word ends at a blank or a shell operator, and i is left on that character so the caller
    // knows how much was consumed.
    while (i < line.size() && !isSpace(line[i]) && line[i] != ';' && line[i] != '&' && line[i] != '|' &&
           line[i] != '<' && line[i] != '>' && line[i] != ')') {
        char c = line[i];
        if (c == '\'' || c == '"') {
            size_t close = line.find(c, i + 1);
            // With no closing quote on this line, the rest of the line becomes the word. For a
            // closed one such as 'EOF' the word is EOF, the form that heredocBodies compares with
            // the end line.
            if (close == std::string_view::npos) {
                word.append(line.substr(i + 1));
                i = line.size();
                break;
            }
            word.append(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[i + 1];
            i += 2;
        } else {
            word += c;
            ++i;
        }
    }
    return word;
}

// Walks one line a character at a time: which quotes, command substitutions and
// parentheses are open, where a comment starts and where one command gives way to the next.
struct LineScan {
    std::string_view line;
    size_t i = 0;
    std::string segment;
    // The open quotes and parentheses, innermost last.
    std::vector<char> open;
    std::vector<std::string> segments;
    std::vector<std::pair<std::string, bool>> heredocs;

    // Copies the next n characters into the command being read.
    bool take(size_t n) {
        // substr stops at the end of the line, so a lone trailing backslash can ask for two
        // characters. The index then passes the end, which the loop in run treats as finished. The
        // result is true so that callers can return it directly.
        segment.append(line.substr(i, n));
        i += n;
        return true;
    }

    // One command ends: it is kept when it holds more than blanks.
    void endSegment() {
        std::string_view trimmed = trimBlanks(segment);
        if (!trimmed.empty()) {
            segments.emplace_back(trimmed);
        }
        segment.clear();
    }

    // A quote, an escape, a command substitution or a parenthesis, or any character inside
    // quotes: false for anything else.
    bool quoted(char c) {
        // Must come before the backslash check: inside single quotes a backslash is an ordinary
        // character, and only another single quote closes them.
        if (!open.empty() && open.back() == '\'') {
            if (c == '\'') {
                open.pop_back();
            }
            return take(1);
        }
        // The escaped character is taken along with the backslash, so \" neither opens nor closes
        // a quote and \; does not end a command.
        if (c == '\\') {
            return take(2);
        }
        if (c == '"' && !open.empty() && open.back() == '"') {
            open.pop_back();
            return take(1);
        }
        // Checked before the plain double-quote case because a substitution is live inside double
        // quotes. In "$(rbenv init -)" the stack grows to quote, parenthesis, then shrinks back,
        // and the inner text gets its own quoting.
        if (c == '$' && i + 1 < line.size() && line[i + 1] == '(') {
            open.push_back('(');
            return take(2);
        }
        if (!open.empty() && open.back() == '"') {
            return take(1);
        }
        if (c == '\'' || c == '"' || c == '(') {
            open.push_back(c);
            return take(1);
        }
        // An unmatched ")", as in a case pattern, is copied and leaves the stack alone.
        if (c == ')') {
            if (!open.empty() && open.back() == '(') {
                open.pop_back();
            }
            return take(1);
        }
        return false;
    }

    // A here-document: its body lines are data, never commands of their own.
    bool heredoc(char c) {
        if (c != '<' || line.substr(i, 2) != "<<" || line.substr(i, 3) == "<<<") {
            return false;
        }
        size_t j = i + 2;
        bool stripTabs = j < line.size() && line[j] == '-';
        if (stripTabs) {
            ++j;
        }
        // The word is read through j, so the operator and its word are then copied in one step.
        // Quotes around the word therefore never reach the stack of open quotes.
        std::string word = heredocWord(line, j);
        if (!word.empty()) {
            heredocs.emplace_back(word, stripTabs);
        }
        return take(j - i);
    }

    bool commentStarts(char c) const {
        // A "#" begins a comment only at the start of a word; in "a#b" it is part of the word.
        return c == '#' &&
               (i == 0 || isSpace(line[i - 1]) || line[i - 1] == ';' || line[i - 1] == '&' || line[i - 1] == '|');
    }

    // ";", "&&" and "||" end a command.
    bool separator(char c) {
        if (c == ';') {
            endSegment();
            ++i;
            return true;
        }
        if ((c == '&' || c == '|') && i + 1 < line.size() && line[i + 1] == c) {
            endSegment();
            i += 2;
            return true;
        }
        return false;
    }

    // Reads the commands up to a comment or the end; returns where the code ends.
    size_t run() {
        while (i < line.size()) {
            char c = line[i];
            // Quotes are tried first, so "<<" inside a string opens no here-document.
            if (quoted(c) || heredoc(c)) {
                continue;
            }
            // Inside parentheses nothing separates commands or starts a comment: "$(a; b)" stays
            // within one segment.
            if (!open.empty()) {
                take(1);
                continue;
            }
            if (commentStarts(c)) {
                endSegment();
                return i;
            }
            if (!separator(c)) {
                take(1);
            }
        }
        endSegment();
        return line.size();
    }
};

// Whether the command goes on in the next line: a quote or parenthesis left open, a
// trailing operator or keyword, or a here-document whose body follows.
bool continuesOnNextLine(const std::string& code, bool leftOpen, bool opensHeredoc) {
    // The code has already lost its comment and trailing blanks, so the real last character is
    // tested. Testing for one "|" covers both a pipe and "||".
    bool endsContinuing = code.ends_with("\\") || code.ends_with("&&") || code.ends_with("|") ||
                          code.ends_with("{") || code.ends_with("(");
    auto words = splitWords(code);
    bool lastWord = !words.empty() && oneOf(words.back(), lastWordsContinuing);
    // Counting a here-document as a continuation keeps its opening line from ever being turned
    // off, which would leave the body behind to run as commands.
    return leftOpen || endsContinuing || lastWord || opensHeredoc;
}

// Each line is scanned from a clean state; what an earlier line left open reaches the callers only
// through continues. The carriage return goes first, or it would stick to the last word and hide a
// closing "fi".
ShellLine analyse(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    LineScan scan{.line = line};
    const size_t codeEnd = scan.run();
    ShellLine out;
    out.text = std::string(line);
    out.segments = std::move(scan.segments);
    out.heredocs = std::move(scan.heredocs);
    out.code = std::string(trimBlanks(line.substr(0, codeEnd)));
    out.continues = !out.code.empty() && continuesOnNextLine(out.code, !scan.open.empty(), !out.heredocs.empty());
    return out;
}

// Splits a command into words and drops the keywords before it. A segment of keywords alone, such
// as "then", gives an empty list, which callers must check before they use the first word.
std::vector<std::string> commandWords(std::string_view segment) {
    auto words = splitWords(segment);
    size_t drop = 0;
    while (drop < words.size() && oneOf(words[drop], leadingKeywords)) {
        ++drop;
    }
    words.erase(words.begin(), words.begin() + static_cast<long>(drop));
    return words;
}

bool containsWord(std::string_view text, std::string_view word) {
    if (word.empty()) {
        return false;
    }
    size_t from = 0;
    while (true) {
        size_t at = text.find(word, from);
        if (at == std::string_view::npos) {
            return false;
        }
        // A boundary is required only where the searched word itself begins or ends with a word
        // character. "bun" is found in "~/.bun/bin" but not in "bundle"; after a miss the search
        // moves on by one character.
        bool beforeOk = !isWordChar(word.front()) || at == 0 || !isWordChar(text[at - 1]);
        size_t end = at + word.size();
        bool afterOk = !isWordChar(word.back()) || end >= text.size() || !isWordChar(text[end]);
        if (beforeOk && afterOk) {
            return true;
        }
        from = at + 1;
    }
}

// The comparison is case-sensitive, so callers pass text that is already lower-cased.
bool mentions(std::string_view text, const ManagerSet& managers) {
    return std::any_of(managers.begin(), managers.end(),
                       [&](LegacyManager m) { return containsWord(text, Legacy::rawValue(m)); });
}

// Reduces a word to the bare program: quotes go, then the folder part, then the case.
// "$HOME/.rbenv/bin/rbenv", with or without quotes, gives rbenv.
std::string commandName(std::string_view word) {
    std::string plain;
    for (char c : word) {
        if (c != '"' && c != '\'') {
            plain += c;
        }
    }
    size_t slash = plain.rfind('/');
    if (slash != std::string::npos) {
        plain = plain.substr(slash + 1);
    }
    return lower(plain);
}

// Gives the first program run by a value that is one whole command substitution, in either the
// "$(...)" or the backquote form, with optional outer quotes. "$(rbenv init -)" gives rbenv; text
// around the substitution or an empty one gives nothing.
std::optional<std::string> substitutedCommand(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    if (text.size() > 1 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
        text = text.substr(1, text.size() - 2);
    }
    std::string_view inside;
    if (text.size() >= 3 && text.starts_with("$(") && text.ends_with(")")) {
        inside = text.substr(2, text.size() - 3);
    } else if (text.size() > 1 && text.front() == '`' && text.back() == '`') {
        inside = text.substr(1, text.size() - 2);
    } else {
        return std::nullopt;
    }
    auto words = commandWords(inside);
    if (words.empty()) {
        return std::nullopt;
    }
    return commandName(words[0]);
}

std::set<std::string> commandSet(const ManagerSet& managers) {
    std::set<std::string> out;
    for (LegacyManager m : managers) {
        out.emplace(Legacy::command(m));
    }
    return out;
}

std::vector<std::string> pathPieces(std::string_view value) {
    std::vector<std::string> out;
    std::string piece;
    // Colons within braces or parentheses do not split, so "${PATH:+:$PATH}" stays one piece.
    int depth = 0;
    for (char c : value) {
        if (c == '"' || c == '\'') {
            continue;
        }
        if (c == '{' || c == '(') {
            ++depth;
        } else if (c == '}' || c == ')') {
            depth = std::max(0, depth - 1);
        } else if (c == ':' && depth == 0) {
            out.push_back(piece);
            piece.clear();
            continue;
        }
        piece += c;
    }
    out.push_back(piece);
    for (auto& p : out) {
        // Trailing slashes are cut so that "$PATH/" compares like "$PATH"; a lone "/" is left
        // whole.
        while (p.size() > 1 && p.back() == '/') {
            p.pop_back();
        }
    }
    return out;
}

template <size_t N>
bool onlyManagerPieces(const std::vector<std::string>& pieces, const ManagerSet& managers,
                       const std::array<std::string_view, N>& ignoring) {
    // At least one piece must name a manager. Without this count, PATH=$PATH would pass although
    // it holds nothing of theirs.
    bool counted = false;
    for (const auto& piece : pieces) {
        std::string l = lower(piece);
        if (oneOf(l, ignoring)) {
            continue;
        }
        if (!mentions(l, managers)) {
            return false;
        }
        counted = true;
    }
    return counted;
}

// Also filters out text that is no plain assignment: for "alias x=1" the part before the "=" is
// "alias x", and the blank rejects it.
bool validName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return isWordChar(c) || c == '_'; });
}

// Judges one command by its first word, in a fixed order: tests, lookups, file reading, eval, a
// manager's own command, then assignments. Whatever is not recognised falls to other, so an
// unknown command keeps its line on.
Verdict part(std::string_view segment, const ManagerSet& managers) {
    auto words = commandWords(segment);
    if (words.empty() || (words.size() == 1 && oneOf(words[0], closingWords))) {
        return Verdict::keyword;
    }
    const std::string& first = words[0];
    std::vector<std::string> rest(words.begin() + 1, words.end());
    std::string restText = platform::joined(rest, " ");
    auto commands = commandSet(managers);
    if (oneOf(first, testCommands)) {
        return mentions(lower(restText), managers) ? Verdict::test : Verdict::other;
    }
    if (oneOf(first, lookupCommands)) {
        // Options are skipped to reach the name looked up: in "command -v rbenv" that is rbenv.
        auto it = std::find_if(rest.begin(), rest.end(), [](const std::string& w) { return !w.starts_with("-"); });
        if (it == rest.end()) {
            return Verdict::other;
        }
        if (commands.contains(commandName(*it))) {
            return Verdict::test;
        }
        return mentions(lower(*it), managers) ? Verdict::test : Verdict::other;
    }
    if (oneOf(first, readCommands)) {
        return mentions(lower(restText), managers) ? Verdict::action : Verdict::other;
    }
    // Only the program inside the substitution counts. An eval that merely has a manager's name
    // among its arguments is other.
    if (first == "eval") {
        auto command = substitutedCommand(restText);
        return command && commands.contains(*command) ? Verdict::action : Verdict::other;
    }
    // The "=" check matters because commandName keeps what follows the last slash: TOOL=/opt/nvm
    // would otherwise look like a call of nvm.
    if (first.find('=') == std::string::npos && commands.contains(commandName(first))) {
        return Verdict::action;
    }
    std::string assignment = first == "export" ? restText : platform::joined(words, " ");
    size_t eq = assignment.find('=');
    if (eq == std::string::npos) {
        return Verdict::other;
    }
    std::string name = assignment.substr(0, eq);
    std::string value = assignment.substr(eq + 1);
    // An appending assignment, such as fpath+=(...), is judged under the same name as a plain one.
    if (name.ends_with("+")) {
        name.pop_back();
    }
    if (!validName(name)) {
        return Verdict::other;
    }
    // A PATH line counts only when each piece is a manager's or the old PATH. With rbenv chosen,
    // "$HOME/.rbenv/bin:$PATH" is an action, but adding "$HOME/bin" makes it other, since turning
    // it off would lose that folder too.
    if (name == "PATH") {
        return onlyManagerPieces(pathPieces(value), managers, pathPassed) ? Verdict::action : Verdict::other;
    }
    if (name == "fpath") {
        if (value.size() < 2 || value.front() != '(' || value.back() != ')') {
            return Verdict::other;
        }
        std::vector<std::string> pieces;
        for (auto& w : splitWords(std::string_view(value).substr(1, value.size() - 2))) {
            std::string plain;
            for (char c : w) {
                if (c != '"' && c != '\'') {
                    plain += c;
                }
            }
            pieces.push_back(plain);
        }
        return onlyManagerPieces(pieces, managers, fpathPassed) ? Verdict::action : Verdict::other;
    }
    auto owner = Legacy::fromVariable(name);
    return owner && managers.contains(*owner) ? Verdict::action : Verdict::other;
}

// True when no command is other and at least one is an action. "[ -s "$NVM_DIR/nvm.sh" ] && .
// "$NVM_DIR/nvm.sh"" gives test and action, so it passes for nvm; a test alone, or a line with no
// commands, does not.
bool servesOnly(const std::vector<std::string>& segments, const ManagerSet& managers) {
    bool action = false;
    for (const auto& segment : segments) {
        Verdict v = part(segment, managers);
        if (v == Verdict::other) {
            return false;
        }
        action = action || v == Verdict::action;
    }
    return action;
}

// Collects the programs a command visibly involves: its first word, the name a lookup asks for and
// the program inside an eval. This finds managers whose command differs from their name, which a
// text search would miss.
std::vector<std::string> invokedCommands(std::string_view segment) {
    auto words = commandWords(segment);
    std::vector<std::string> out;
    if (words.empty()) {
        return out;
    }
    if (words[0].find('=') == std::string::npos) {
        out.push_back(commandName(words[0]));
    }
    if (oneOf(words[0], lookupCommands)) {
        auto it = std::find_if(words.begin() + 1, words.end(), [](const std::string& w) { return !w.starts_with("-"); });
        if (it != words.end()) {
            out.push_back(commandName(*it));
        }
    }
    if (words[0] == "eval") {
        if (auto command = substitutedCommand(platform::joined(std::span(words).subspan(1), " "))) {
            out.push_back(*command);
        }
    }
    return out;
}

// A wider net than servesOnly: one mention in the code is enough. Lines that belong but fail
// servesOnly are the ones reported as kept.
bool belongs(const ShellLine& line, const ManagerSet& managers) {
    if (mentions(lower(line.code), managers)) {
        return true;
    }
    auto commands = commandSet(managers);
    for (const auto& segment : line.segments) {
        for (const auto& command : invokedCommands(segment)) {
            if (commands.contains(command)) {
                return true;
            }
        }
    }
    return false;
}

// Returns the index of the line closing a group that opens at the given line and serves only these
// managers, or nothing. The group is turned off whole or not at all, since losing just one end
// would break the file's syntax.
std::optional<size_t> block(size_t at, const std::vector<ShellLine>& lines, const std::vector<bool>& inHeredoc,
                            const ManagerSet& managers) {
    const ShellLine& open = lines[at];
    std::string closing;
    if (open.code == "{") {
        // An if line qualifies only in the form "if test; then" on one line: two segments, the
        // first a test for a chosen manager.
        closing = "}";
    } else if (open.segments.size() == 2 && open.segments[1] == "then" && open.segments[0].starts_with("if ") &&
               part(open.segments[0], managers) == Verdict::test) {
        closing = "fi";
    } else {
        return std::nullopt;
    }
    size_t inner = 0;
    for (size_t i = at + 1; i < lines.size(); ++i) {
        if (inHeredoc[i]) {
            return std::nullopt;
        }
        const ShellLine& line = lines[i];
        if (line.code.empty()) {
            continue;
        }
        if (line.code == closing) {
            // A group without a single working line is not taken.
            return inner > 0 ? std::optional<size_t>(i) : std::nullopt;
        }
        // A nested if, an else or a split command ends the attempt here, so the first matching
        // closing line always belongs to this opening.
        if (line.continues || !servesOnly(line.segments, managers)) {
            return std::nullopt;
        }
        ++inner;
    }
    return std::nullopt;
}

// Marks the body lines of here-documents opened by live lines (turned-off lines hold no
// live code, so they open none).
std::vector<bool> heredocBodies(const std::vector<std::string_view>& raw) {
    // The line with the end word is marked as well, since it is no command either. A here-document
    // that is never closed marks everything to the end of the text.
    std::vector<bool> body(raw.size(), false);
    std::vector<std::pair<std::string, bool>> pending;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (!pending.empty()) {
            body[i] = true;
            std::string_view line = raw[i];
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            if (pending.front().second) {
                while (!line.empty() && line.front() == '\t') {
                    line.remove_prefix(1);
                }
            }
            // Several here-documents on one line are closed in the order they were opened, so only
            // the first pending word is compared.
            if (line == pending.front().first) {
                pending.erase(pending.begin());
            }
            continue;
        }
        // A cheap check that spares most lines the full scan.
        if (raw[i].find("<<") != std::string_view::npos) {
            pending = analyse(raw[i]).heredocs;
        }
    }
    return body;
}

ManagerSet allManagers() { return ManagerSet(Legacy::allCases().begin(), Legacy::allCases().end()); }

} // namespace

LineChange RuntimeMigration::turnOff(std::string_view text, const ManagerSet& given) {
    ManagerSet managers;
    for (LegacyManager m : given) {
        // Installers are left out, so their lines are neither turned off nor reported; if nothing
        // else was chosen, the text comes back with no changes listed.
        if (!Legacy::isInstaller(m)) {
            managers.insert(m);
        }
    }
    auto raw = platform::splitLines(text);
    auto inHeredoc = heredocBodies(raw);
    std::vector<ShellLine> lines;
    lines.reserve(raw.size());
    for (auto line : raw) {
        lines.push_back(analyse(line));
    }
    std::vector<bool> off(raw.size(), false);
    LineChange result;
    if (!managers.empty()) {
        bool previousContinues = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            const ShellLine& line = lines[i];
            if (inHeredoc[i]) {
                // Text handed to a command: never edited, shown when it names a manager.
                if (belongs(line, managers)) {
                    result.kept.push_back({static_cast<int>(i + 1), line.text});
                }
                previousContinues = false;
                continue;
            }
            // Blank and comment lines change no state. Lines turned off earlier start with "#" and
            // land here too, so a second run does not mark them twice.
            if (line.code.empty()) {
                continue;
            }
            // A group is looked for only at the start of a command, because an opening line that
            // completes the previous one can't be removed alone.
            if (!previousContinues) {
                if (auto end = block(i, lines, inHeredoc, managers)) {
                    for (size_t j = i; j <= *end; ++j) {
                        // Comments inside the group stay as they are, so only lines with code
                        // carry the marker and show up in the report.
                        if (!lines[j].code.empty()) {
                            off[j] = true;
                            result.changed.push_back({static_cast<int>(j + 1), lines[j].text});
                        }
                    }
                    i = *end;
                    previousContinues = false;
                    continue;
                }
            }
            bool turned = false;
            if (belongs(line, managers)) {
                // Both neighbours matter: after "foo && \", a line with "nvm use 18" is the second
                // half of one command, and turning it off would change what foo is joined to.
                if (!line.continues && !previousContinues && servesOnly(line.segments, managers)) {
                    off[i] = true;
                    turned = true;
                    result.changed.push_back({static_cast<int>(i + 1), line.text});
                } else {
                    result.kept.push_back({static_cast<int>(i + 1), line.text});
                }
            }
            previousContinues = turned ? false : line.continues;
        }
    }
    std::vector<std::string> out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        // Built from the raw line, not from the analysed text, so a carriage return survives. The
        // marker only goes in front, which lets turnOn restore the line by cutting it off.
        out.push_back(off[i] ? std::string(offMarker) + std::string(raw[i]) : std::string(raw[i]));
    }
    result.text = platform::joined(out, "\n");
    return result;
}

LineChange RuntimeMigration::turnOn(std::string_view text, const ManagerSet& managers) {
    const ManagerSet everyone = allManagers();
    // Both sets are ordered the same way, as std::includes requires. The flag decides only about
    // turned-off lines that no manager's name can settle.
    const bool all = std::includes(managers.begin(), managers.end(), everyone.begin(), everyone.end());
    auto raw = platform::splitLines(text);
    auto inHeredoc = heredocBodies(raw);
    // A here-document line that happens to begin with the marker is data and is not touched.
    auto isOff = [&](size_t i) { return !inHeredoc[i] && raw[i].starts_with(offMarker); };
    auto restOf = [&](size_t i) { return analyse(raw[i].substr(offMarker.size())); };

    enum class State { none, on, off };
    // What happened to the latest turned-off line of the current run. Lines such as "fi" or "}"
    // name no manager and take their answer from it.
    State state = State::none;
    LineChange result;
    std::vector<std::string> out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (isOff(i)) {
            ShellLine rest = restOf(i);
            bool on = false;
            if (belongs(rest, everyone)) {
                // A line naming a known manager is decided by its own name, whatever happened to
                // the line before it.
                on = belongs(rest, managers);
            } else if (state != State::none && rest.code != "{") {
                on = state == State::on;
            } else {
                // An opening "{", or a line with no turned-off line before it: it follows the
                // next turned-off line that names a manager, so a group is never left half on.
                std::optional<bool> ahead;
                // Take a turned-off nvm line followed by a "{", an rbenv line and a "}", with only
                // rbenv given. The nvm line stays off, the "{" looks ahead and comes on, and the
                // "}" follows the rbenv line. Without looking ahead, the "{" would stay off with
                // nvm and leave an unmatched "}".
                for (size_t j = i + 1; j < raw.size() && !ahead; ++j) {
                    if (isOff(j)) {
                        ShellLine next = restOf(j);
                        if (belongs(next, everyone)) {
                            ahead = belongs(next, managers);
                        }
                    } else if (!analyse(raw[j]).code.empty()) {
                        // Live code ends the run, so a name beyond it says nothing about this
                        // line; blanks and plain comments are passed over.
                        break;
                    }
                }
                // With no name ahead, a "{" follows the line before it, and a line with nothing
                // before it comes on only when all managers were given.
                on = ahead.value_or(state == State::none ? all : state == State::on);
            }
            state = on ? State::on : State::off;
            if (on) {
                result.changed.push_back({static_cast<int>(i + 1), rest.text});
                out.emplace_back(raw[i].substr(offMarker.size()));
            } else {
                out.emplace_back(raw[i]);
            }
            continue;
        }
        // Live code separates one run of turned-off lines from the next, so a later "fi" can't
        // inherit an answer from an unrelated group.
        if (!inHeredoc[i] && !analyse(raw[i]).code.empty()) {
            state = State::none;
        }
        out.emplace_back(raw[i]);
    }
    result.text = platform::joined(out, "\n");
    return result;
}

} // namespace quillfen::migration
