/*
 * Builds a completion spec from a program's plain-text help. HelpText::spec calls parse, which
 * walks the lines once with at most one row pending: deeper lines may extend that row, and flush
 * files it as an option entry or a command row. ManPageParser turns the entries into options,
 * while command rows go through subcommands, which picks names and descriptions out of each head.
 * Text rows count as commands only under an unindented commands heading, so that test steers
 * everything after it.
 */
#include "QuillfenCompletion/HelpText.hpp"

#include <algorithm>
#include <set>

#include "QuillfenCompletion/TextUtil.hpp"
#include "platform/Desktop/Text.hpp"
#include "platform/Strings.hpp"

namespace quillfen::completion {

namespace {

constexpr int kMaxRowIndent = 12;
constexpr std::size_t kMaxHeading = 48;
constexpr std::size_t kMaxCommandName = 64;
constexpr std::size_t kMaxSubcommands = 200;

// One help row while it is being gathered. column is where the description starts, counted from
// the line's left edge; it stays unset when the first line had no gap of two spaces, and body then
// comes from deeper lines alone.
struct Row {
    int indent = 0;
    bool isCommand = false;
    std::string head;
    std::optional<int> column;
    std::vector<std::string> body;
};

struct Columns {
    std::string head;
    std::string body;
    int position;
};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }

// "^--?[A-Za-z0-9?]": one or two dashes, then a letter, a digit or "?".
bool isOptionLine(std::string_view trimmed) {
    std::size_t i = 0;
    if (trimmed.empty() || trimmed[0] != '-') {
        return false;
    }
    i = (trimmed.size() > 1 && trimmed[1] == '-') ? 2 : 1;
    if (i >= trimmed.size()) {
        return false;
    }
    char c = trimmed[i];
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '?';
}

// Splits at the first run of two or more spaces, so single spaces stay inside the head. position
// counts graphemes from the trimmed start up to the body: "-v  Print more" gives head "-v" and
// position 4. Counting bytes would shift the column for a head with non-ASCII text.
std::optional<Columns> splitColumns(std::string_view trimmed) {
    std::size_t gap = trimmed.find("  ");
    if (gap == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t after = gap;
    while (after < trimmed.size() && trimmed[after] == ' ') {
        ++after;
    }
    std::string_view body = detail::trimBlanks(trimmed.substr(after));
    if (body.empty()) {
        return std::nullopt;
    }
    return Columns{std::string(trimmed.substr(0, gap)), std::string(body),
                   static_cast<int>(platform::graphemeCount(trimmed.substr(0, after)))};
}

// Accepts a short line with a mark among its words, unless it opens with a cancel word: "Available
// Commands:" passes, "Usage: tool command" does not.
bool isCommandsHeading(std::string_view line) {
    if (platform::graphemeCount(line) > kMaxHeading || line.find_first_of(".'<") != std::string_view::npos) {
        return false;
    }
    std::string lowered = detail::lowerAscii(line);
    std::vector<std::string> words;
    std::string word;
    for (char c : lowered) {
        if (isAsciiLetter(c) || c == '-' || static_cast<unsigned char>(c) >= 0x80) {
            word.push_back(c);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    static const std::set<std::string> marks = {"commands", "subcommands", "command", "subcommand"};
    static const std::set<std::string> cancels = {"usage", "use", "run", "see"};
    bool marked = std::any_of(words.begin(), words.end(), [](const std::string& w) { return marks.count(w) > 0; });
    // marked has to be tested first: it proves that words is not empty, which front() needs.
    return marked && !cancels.count(words.front());
}

bool isCommandName(std::string_view word) {
    if (word.empty() || word.size() > kMaxCommandName) {
        return false;
    }
    auto alnum = [](char c) { return isAsciiLetter(c) || isAsciiDigit(c); };
    if (!alnum(word.front()) || !alnum(word.back())) {
        return false;
    }
    // A capital followed by a lowercase letter reads like the start of a sentence, so "Print" is
    // refused while "README" passes.
    if (word.size() >= 2 && isAsciiUpper(word[0]) && word[1] >= 'a' && word[1] <= 'z') {
        return false;
    }
    return std::all_of(word.begin(), word.end(),
                       [&](char c) { return alnum(c) || c == '-' || c == '_' || c == '.' || c == ':'; });
}

bool isPlaceholderWord(std::string_view w) {
    if (w.starts_with('[') || w.starts_with('<') || w.starts_with('{') || w.starts_with("...")) {
        return true;
    }
    if (w.size() < 2) {
        return false;
    }
    bool letter = false;
    for (char c : w) {
        if (isAsciiUpper(c)) {
            letter = true;
        } else if (!isAsciiDigit(c) && c != '_' && c != '-' && c != '.') {
            return false;
        }
    }
    return letter;
}

std::optional<Subcommand> subcommand(const std::string& head, const std::string& body, bool hasColumn,
                                     const std::string& skip) {
    std::vector<std::string_view> pieces = detail::splitOn(head, " ");
    std::vector<std::string> words(pieces.begin(), pieces.end());
    // The prefix goes only when another word follows: with skip "git", "git add" becomes "add",
    // but a lone "git" stays a name.
    if (words.size() >= 2 && words.front() == skip) {
        words.erase(words.begin());
    }
    if (words.empty()) {
        return std::nullopt;
    }
    const std::string first = words.front();
    std::vector<std::string> names;
    for (std::string_view piece : detail::splitOn(first, "|,")) {
        if (isCommandName(piece)) {
            names.emplace_back(piece);
        }
    }
    if (names.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] != "|" && words[i] != ",") {
            rest.push_back(words[i]);
        }
    }
    // A trailing comma announces another alias: "install, i, add" yields install, then i, whose
    // comma keeps the loop going, then add, whose missing comma ends it.
    if (first.ends_with(',')) {
        while (!rest.empty()) {
            // Copied because t views it and its last character is tested after the element has
            // been erased.
            std::string w = rest.front();
            std::string_view t = w;
            while (t.starts_with(',')) {
                t.remove_prefix(1);
            }
            while (t.ends_with(',')) {
                t.remove_suffix(1);
            }
            if (!isCommandName(t)) {
                break;
            }
            names.emplace_back(t);
            rest.erase(rest.begin());
            if (!w.ends_with(',')) {
                break;
            }
        }
    }
    while (!rest.empty() && isPlaceholderWord(rest.front())) {
        rest.erase(rest.begin());
    }
    std::optional<std::string> description;
    // With a column gap, words left in the head mean it held more than names and arguments, so no
    // description is set. Without a gap those words open the description: "build Compile sources"
    // gives "Compile sources".
    if (hasColumn) {
        if (rest.empty()) {
            description = ManPageParser::cleanDescription(body);
        }
    } else {
        description = ManPageParser::cleanDescription(platform::joined(rest, " ") + " " + body);
    }
    Subcommand s;
    s.info.names = std::move(names);
    s.info.description = std::move(description);
    return s;
}

std::vector<Subcommand> subcommands(const std::vector<Row>& rows, const std::string& program) {
    std::string skip = program;
    // When two or more rows all contain a space and share their first word, as in "tool add" and
    // "tool rm", that word replaces the program name as the prefix to drop. A single row could not
    // show that its first word is shared.
    if (rows.size() >= 2) {
        bool allSpaced = std::all_of(rows.begin(), rows.end(), [](const Row& r) { return r.head.find(' ') != std::string::npos; });
        std::string firstWord = rows.front().head.substr(0, rows.front().head.find(' '));
        bool same = std::all_of(rows.begin(), rows.end(),
                                [&](const Row& r) { return r.head.substr(0, r.head.find(' ')) == firstWord; });
        if (allSpaced && same) {
            skip = firstWord;
        }
    }
    std::vector<Subcommand> out;
    std::set<std::string> taken;
    for (const Row& row : rows) {
        if (out.size() >= kMaxSubcommands) {
            break;
        }
        std::optional<Subcommand> s = subcommand(row.head, platform::joined(row.body, " "), row.column.has_value(), skip);
        if (!s) {
            continue;
        }
        std::vector<std::string> names;
        // A name belongs to the first row that gives it. Later rows lose names already taken and
        // are dropped when none remain.
        for (const std::string& n : s->info.names) {
            if (!taken.count(n)) {
                names.push_back(n);
            }
        }
        if (names.empty()) {
            continue;
        }
        taken.insert(names.begin(), names.end());
        Subcommand kept;
        kept.info.names = std::move(names);
        kept.info.description = s->info.description;
        out.push_back(std::move(kept));
    }
    return out;
}

} // namespace

std::pair<std::vector<ManPageParser::Entry>, std::vector<Subcommand>> HelpText::parse(std::string_view help,
                                                                                    const std::string& command) {
    std::string text;
    for (char c : help) {
        if (c == '\t') {
            text += "    ";
        } else {
            text.push_back(c);
        }
    }
    std::vector<ManPageParser::Entry> entries;
    std::vector<Row> commandRows;
    std::optional<Row> pending;
    bool inCommands = false;
    bool skipping = false;
    int skipLimit = 0;

    // Files the pending row by kind and empties the slot. It has to run before another row is
    // stored there, or the earlier one is lost.
    auto flush = [&] {
        if (!pending) {
            return;
        }
        if (pending->isCommand) {
            commandRows.push_back(std::move(*pending));
        } else {
            entries.push_back(ManPageParser::Entry{pending->head, platform::joined(pending->body, " "), pending->column.has_value()});
        }
        pending.reset();
    };

    for (std::string_view line : detail::splitLines(text, true)) {
        int indent = 0;
        while (static_cast<std::size_t>(indent) < line.size() && line[indent] == ' ') {
            ++indent;
        }
        std::string trimmed(detail::trimBlanks(line.substr(static_cast<std::size_t>(indent))));
        if (trimmed.empty()) {
            flush();
            continue;
        }
        // Lines nested under a bare command are dropped until one returns to that command's indent
        // or further left; that line is then handled normally. Blank lines do not end the
        // skipping.
        if (skipping) {
            if (indent > skipLimit) {
                continue;
            }
            skipping = false;
        }
        bool optionLine = isOptionLine(trimmed);
        if (pending && indent > pending->indent) {
            std::optional<Columns> columns = splitColumns(trimmed);
            bool startsRow = false;
            // A bare command followed by a deeper line with columns is the parent of a nested
            // list, such as "remote" at indent 2 and "add  Add one" at 4. The parent is kept
            // without a description and its children are skipped. skipLimit is taken before flush,
            // which clears pending.
            if (pending->isCommand && !pending->column && pending->body.empty() && columns) {
                skipLimit = pending->indent;
                flush();
                skipping = true;
                continue;
            } else if (!optionLine) {
                pending->body.push_back(trimmed);
            } else if (pending->column) {
                // An option left of the description column starts a row; at or past it, it is
                // wrapped text beginning with a dash. After "-v  Print more" at indent 2 the
                // column is 6, so "--quiet" starts a row at indent 4 and joins the description at
                // 6.
                if (indent < *pending->column) {
                    startsRow = true;
                } else {
                    pending->body.push_back(trimmed);
                }
            } else if (columns) {
                startsRow = true;
            } else {
                pending->body.push_back(trimmed);
            }
            if (!startsRow) {
                continue;
            }
        }
        flush();
        // Unindented text that is not an option is judged as a heading, so one that fails the test
        // also closes an open commands section.
        if (indent == 0 && !optionLine) {
            inCommands = isCommandsHeading(trimmed);
            continue;
        }
        if (indent > kMaxRowIndent) {
            continue;
        }
        if (!optionLine && !(inCommands && (isAsciiLetter(trimmed[0]) || isAsciiDigit(trimmed[0])))) {
            continue;
        }
        Row row;
        row.indent = indent;
        row.isCommand = !optionLine;
        if (std::optional<Columns> columns = splitColumns(trimmed)) {
            row.head = columns->head;
            row.column = indent + columns->position;
            row.body.push_back(columns->body);
        } else {
            row.head = trimmed;
        }
        pending = std::move(row);
    }
    flush();
    return {std::move(entries), subcommands(commandRows, command)};
}

std::optional<Subcommand> HelpText::spec(const std::string& command, std::string_view help) {
    auto [entries, subs] = parse(help, command);
    std::vector<Option> options = ManPageParser::options(entries);
    if (options.empty() && subs.empty()) {
        return std::nullopt;
    }
    Subcommand root;
    root.info.names = {command};
    root.options = std::move(options);
    // File arguments are offered only when no subcommands were found. The test must come before
    // subs is moved from below.
    if (subs.empty()) {
        root.args.push_back(ManPageParser::fileArguments());
    }
    root.subcommands = std::move(subs);
    return root;
}

} // namespace quillfen::completion
