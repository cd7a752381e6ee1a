/*
 * Turns a tree of command nodes into the text a command-line tool shows: full help pages, short
 * usage lines, the answer to a wrong call, and a closing list for an external command. Each page
 * is built as lines by synopsis, describe, table and wrap, which work from the node's data and a
 * width passed down by the caller. Path lookups start at the root, so the printed command always
 * begins with the root's own name. The functions return strings and write nothing; terminalWidth
 * alone asks the terminal for its size. Lengths are counted in characters rather than bytes, so
 * that columns line up for non-ASCII text.
 */
#include "cli-commands/CommandHelp.hpp"

#include "platform/Desktop/Text.hpp"
#include "platform/Strings.hpp"

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

namespace quillfen::cli::CommandHelp {

namespace {

std::string spaces(size_t n) { return std::string(n, ' '); }

// The words a user types to reach a node: root "quillfen" and path {"theme", "set"} give "quillfen
// theme set". The path is not checked against the tree here.
std::string commandLine(const CommandNode& root, const std::vector<std::string>& path) {
    std::vector<std::string> words{root.name};
    words.insert(words.end(), path.begin(), path.end());
    return platform::joined(words, " ");
}

// The node at the path, or the root with an empty path when a word is unknown.
std::pair<const CommandNode*, std::vector<std::string>> nodeOrRoot(const CommandNode& root,
                                                                  const std::vector<std::string>& path) {
    if (const CommandNode* node = root.node(path)) {
        return {node, path};
    }
    // The path is dropped together with the node, so that the unknown word appears neither in the
    // synopsis nor in the continuation indent computed from the path. The pointer is never null,
    // and here it refers to the caller's root, which must outlive the result.
    return {&root, {}};
}

// Values replace the argument's name only when they are the whole permitted set and number at most
// five; a longer list would swamp the usage line. Both placeholder and synopsis follow this test,
// so they agree on the form.
bool spellsOutValues(const CommandArgument& argument) {
    return argument.onlySuggestions && !argument.suggestions.empty() && argument.suggestions.size() <= 5;
}

std::string valuesJoined(const CommandArgument& argument, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < argument.suggestions.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += argument.suggestions[i].value;
    }
    return out;
}

void appendBlock(std::vector<std::vector<std::string>>& blocks, std::vector<std::string> lines) {
    blocks.push_back(std::move(lines));
}

} // namespace

int clampWidth(int columns) {
    // An unknown width, given as zero or less, becomes 80 rather than the lower bound of 40. Known
    // widths are held to 40 to 100: 30 gives 40 and 200 gives 100.
    if (columns <= 0) {
        return 80;
    }
    return std::clamp(columns, 40, 100);
}

int terminalWidth() {
    struct winsize size {};
    // The call fails when standard output is not a terminal, for example a pipe or a file, and 80
    // is used then. A terminal that reports zero columns gets 80 too, through clampWidth.
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        return 80;
    }
    return clampWidth(size.ws_col);
}

size_t textLength(std::string_view text) {
    // Plain ASCII without a CR LF pair has one character per byte.
    bool ascii = true;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A CR LF pair is one grapheme but two bytes, so it needs the full count even though both
        // bytes are ASCII. A lone CR or LF does not.
        if (c >= 0x80 || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        return text.size();
    }
    return platform::graphemeCount(text);
}

// Breaks text greedily at spaces, keeping its own newlines. Runs of spaces shrink to one and
// leading spaces go. With width 7, "one two three" gives "one two" (3 + 1 + 3 = 7 fits) and
// "three" (7 + 1 + 5 = 13 does not). The optional first width serves callers that put a prefix
// before the first line.
std::vector<std::string> wrap(std::string_view text, int width, std::optional<int> firstWidth) {
    // Negative widths are raised to zero before the cast, since they would otherwise become huge
    // unsigned limits and nothing would wrap.
    const size_t first = static_cast<size_t>(std::max(firstWidth.value_or(width), 0));
    const size_t rest = static_cast<size_t>(std::max(width, 0));
    std::vector<std::string> out;
    size_t lineStart = 0;
    while (true) {
        size_t lineEnd = text.find('\n', lineStart);
        std::string_view line = text.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                                          : lineEnd - lineStart);
        std::string current;
        size_t currentLength = 0;
        size_t pos = 0;
        while (pos < line.size()) {
            if (line[pos] == ' ') {
                ++pos;
                continue;
            }
            size_t end = line.find(' ', pos);
            if (end == std::string_view::npos) {
                end = line.size();
            }
            std::string_view word = line.substr(pos, end - pos);
            pos = end;
            size_t wordLength = textLength(word);
            // The first width holds until one line has been stored, so it covers only the first
            // line of the whole result, not the first line after each newline.
            size_t limit = out.empty() ? first : rest;
            // The first word of a line is taken without checking the limit. A word longer than the
            // limit therefore stands on its own line, uncut and over the width.
            if (current.empty()) {
                current = word;
                currentLength = wordLength;
            } else if (currentLength + 1 + wordLength <= limit) {
                current += ' ';
                current += word;
                currentLength += 1 + wordLength;
            } else {
                out.push_back(std::move(current));
                current = word;
                currentLength = wordLength;
            }
        }
        // Stored even when empty, which keeps blank lines and means the result has at least one
        // line for any input, empty text included. The table function reads the first line without
        // a check and depends on this.
        out.push_back(std::move(current));
        if (lineEnd == std::string_view::npos) {
            break;
        }
        lineStart = lineEnd + 1;
    }
    return out;
}

std::string placeholder(const CommandArgument& argument) {
    if (spellsOutValues(argument)) {
        return valuesJoined(argument, "|");
    }
    return "<" + argument.name + ">";
}

// Builds the one-line usage form. Arguments take precedence over subcommands: a node with both
// shows its arguments, and subcommands appear as a "<command>" token only when there are neither
// arguments nor options.
std::string synopsis(const std::string& rootName, const std::vector<std::string>& path, const CommandNode& node) {
    std::vector<std::string> tokens{rootName};
    tokens.insert(tokens.end(), path.begin(), path.end());
    if (!node.arguments.empty()) {
        for (const auto& argument : node.arguments) {
            std::string token = spellsOutValues(argument) ? valuesJoined(argument, "|") : "<" + argument.name + ">";
            if (argument.variadic) {
                token += "\u2026";
            }
            if (argument.optional) {
                token = "[" + token + "]";
            }
            tokens.push_back(std::move(token));
        }
    } else if (!node.subcommands.empty() && node.options.empty()) {
        tokens.push_back(node.runsAlone ? "[<command>]" : "<command>");
        return platform::joined(tokens, " ");
    }
    for (size_t i = 0; i < node.options.size(); ++i) {
        const CommandOption& option = node.options[i];
        // The conditional yields a string of its own in both cases, and binding it to a const
        // reference keeps it alive for the rest of the loop body.
        const std::string& first = option.names.empty() ? std::string() : option.names.front();
        // A flag directly followed by its negation is merged: "--color" then "--no-color" becomes
        // "[--color|--no-color]", and the extra increment skips the second. The two must be
        // neighbours in this order, the long form must be the first flag's first name, and the
        // negation must have no other name.
        if (option.isFlag() && first.starts_with("--") && i + 1 < node.options.size()) {
            const CommandOption& next = node.options[i + 1];
            if (next.names.size() == 1 && next.names[0] == "--no-" + first.substr(2)) {
                tokens.push_back("[" + first + "|" + next.names[0] + "]");
                ++i;
                continue;
            }
        }
        if (option.value) {
            tokens.push_back("[" + first + " " + placeholder(*option.value) + "]");
        } else {
            tokens.push_back("[" + first + "]");
        }
    }
    return platform::joined(tokens, " ");
}

// Decides how an argument's suggested values are explained. If at least one value has a summary,
// they all become rows for the caller to lay out; otherwise they join the text, as in "Sets the
// mode. Values: on, off.", unless the term already shows them. With no values, or more than 20,
// the summary stands alone.
Description describe(const CommandArgument& argument, const std::string& summary, ValuesShown shown) {
    const size_t n = argument.suggestions.size();
    if (n >= 1 && n <= 20) {
        bool anySummary = std::any_of(argument.suggestions.begin(), argument.suggestions.end(),
                                      [](const ArgumentValue& v) { return v.summary.has_value(); });
        if (anySummary) {
            Description d{summary, {}};
            for (const auto& value : argument.suggestions) {
                d.valueRows.push_back({value.value, value.summary.value_or("")});
            }
            return d;
        }
        if (shown == ValuesShown::inText) {
            std::string text = summary + (summary.ends_with(".") ? " " : ". ") + "Values: " +
                               valuesJoined(argument, ", ") + ".";
            return {text, {}};
        }
    }
    return {summary, {}};
}

// Lays out terms on the left and wrapped summaries in a column on the right. Lines in extra are
// keyed by row index and inserted unchanged after that row, so they must already carry their own
// indent.
std::vector<std::string> table(const std::vector<HelpItem>& items, int width, int indent,
                               const std::map<size_t, std::vector<std::string>>& extra) {
    std::vector<std::string> lines;
    if (items.empty()) {
        return lines;
    }
    size_t longest = 0;
    for (const auto& item : items) {
        longest = std::max(longest, textLength(item.term));
    }
    const int available = width - indent;
    // The term column takes at most a third of the room, so one long term cannot squeeze the
    // summaries. At width 80 and indent 2 the cap is 78 / 3 = 26; if the longest term has 10
    // characters, summaries start at 2 + 10 + 2 = 14 and get 66 columns.
    const size_t cap = available > 35 ? static_cast<size_t>(available / 3) : 12;
    const size_t column = std::min(longest, cap);
    const size_t start = static_cast<size_t>(indent) + column + 2;
    const int summaryWidth = std::max(width - static_cast<int>(start), 20);
    for (size_t row = 0; row < items.size(); ++row) {
        const HelpItem& item = items[row];
        std::vector<std::string> summary = wrap(item.summary, summaryWidth);
        size_t termLength = textLength(item.term);
        // A term wider than the column takes a line of its own, and its summary begins below at
        // the common column.
        if (termLength > column) {
            lines.push_back(spaces(indent) + item.term);
            for (const auto& line : summary) {
                lines.push_back(spaces(start) + line);
            }
        } else {
            // The term is no longer than the column here, so the unsigned subtraction leaves at
            // least the two spaces of the gap.
            lines.push_back(spaces(indent) + item.term + spaces(start - indent - termLength) + summary[0]);
            for (size_t i = 1; i < summary.size(); ++i) {
                lines.push_back(spaces(start) + summary[i]);
            }
        }
        if (auto it = extra.find(row); it != extra.end()) {
            lines.insert(lines.end(), it->second.begin(), it->second.end());
        }
    }
    return lines;
}

std::string helpText(const CommandNode& root, const std::vector<std::string>& requestedPath, int width) {
    auto [nodePtr, path] = nodeOrRoot(root, requestedPath);
    const CommandNode& node = *nodePtr;
    const std::string cmd = commandLine(root, path);
    std::vector<std::vector<std::string>> blocks;

    appendBlock(blocks, wrap(node.summary, width));

    {
        std::string s = synopsis(root.name, path, node);
        // Continuation lines align under the first token after the command. For "quillfen theme"
        // (14 characters) at width 80, p is 7 + 14 = 21 and the indent 22. When that would pass
        // half the width, a fixed 11 is used instead. The 7 is the length of "Usage: ".
        int p = 7 + static_cast<int>(textLength(cmd));
        int indent = p + 1 > width / 2 ? 11 : p + 1;
        auto wrapped = wrap(s, std::max(width - indent, 20), std::max(width - 7, 20));
        std::vector<std::string> lines;
        for (size_t i = 0; i < wrapped.size(); ++i) {
            lines.push_back(i == 0 ? "Usage: " + wrapped[i] : spaces(indent) + wrapped[i]);
        }
        appendBlock(blocks, std::move(lines));
    }

    for (const auto& paragraph : node.details) {
        appendBlock(blocks, wrap(paragraph, width));
    }

    const auto visible = node.visibleSubcommands();
    if (node.listsSubcommands && !visible.empty()) {
        std::vector<HelpItem> items;
        for (const CommandNode* sub : visible) {
            items.push_back({sub->name, sub->summary});
        }
        std::vector<std::string> lines{"Commands:"};
        auto rows = table(items, width, 2);
        lines.insert(lines.end(), rows.begin(), rows.end());
        appendBlock(blocks, std::move(lines));
    }

    for (const auto& section : node.sections) {
        std::vector<std::string> lines{section.title + ":"};
        auto rows = table(section.items, width, 2);
        lines.insert(lines.end(), rows.begin(), rows.end());
        appendBlock(blocks, std::move(lines));
    }

    if (!node.arguments.empty()) {
        std::vector<HelpItem> items;
        std::map<size_t, std::vector<std::string>> extra;
        for (size_t i = 0; i < node.arguments.size(); ++i) {
            const auto& argument = node.arguments[i];
            Description d = describe(argument, argument.summary, ValuesShown::inText);
            // The term is always the bare name here, even where the synopsis spells the values
            // out, so the values are asked for in the text.
            items.push_back({"<" + argument.name + ">", d.text});
            if (!d.valueRows.empty()) {
                // The index matches the table row because each argument adds exactly one item. The
                // indent of 6 sets the values under their argument's indent of 2.
                extra[i] = table(d.valueRows, width, 6);
            }
        }
        std::vector<std::string> lines{"Arguments:"};
        auto rows = table(items, width, 2, extra);
        lines.insert(lines.end(), rows.begin(), rows.end());
        appendBlock(blocks, std::move(lines));
    }

    if (!node.options.empty()) {
        std::vector<HelpItem> items;
        std::map<size_t, std::vector<std::string>> extra;
        for (size_t i = 0; i < node.options.size(); ++i) {
            const auto& option = node.options[i];
            std::string term = platform::joined(option.names, ", ");
            if (!option.value) {
                // This path also adds one item before continuing, which keeps item positions equal
                // to option indexes, as the keys of extra require.
                items.push_back({term, option.summary});
                continue;
            }
            std::string shown = placeholder(*option.value);
            term += " " + shown;
            // A leading "<" means the placeholder fell back to the name, so the text must list the
            // values. Otherwise the term already reads like "--mode on|off" and repeating them
            // would be noise.
            const ValuesShown where = shown.starts_with("<") ? ValuesShown::inText : ValuesShown::inTerm;
            Description d = describe(*option.value, option.summary, where);
            items.push_back({term, d.text});
            if (!d.valueRows.empty()) {
                extra[i] = table(d.valueRows, width, 6);
            }
        }
        std::vector<std::string> lines{"Options:"};
        auto rows = table(items, width, 2, extra);
        lines.insert(lines.end(), rows.begin(), rows.end());
        appendBlock(blocks, std::move(lines));
    }

    if (!node.examples.empty()) {
        std::vector<std::string> lines{"Examples:"};
        for (const auto& example : node.examples) {
            std::string command = example.command;
            // Examples are written for "quillfen"; under another root name that first word, 8
            // characters long, is replaced. Requiring the whole word or a following space leaves a
            // command such as "quillfen-runtimes" untouched.
            if (root.name != "quillfen" && (command == "quillfen" || command.starts_with("quillfen "))) {
                command = root.name + command.substr(8);
            }
            auto wrapped = wrap(command, std::max(width - 6, 20), std::max(width - 2, 20));
            for (size_t i = 0; i < wrapped.size(); ++i) {
                lines.push_back(spaces(i == 0 ? 2 : 6) + wrapped[i]);
            }
            for (const auto& line : wrap(example.summary, width - 6)) {
                lines.push_back(spaces(6) + line);
            }
        }
        appendBlock(blocks, std::move(lines));
    }

    std::optional<std::string> footer;
    // An external node gets its own footer whether or not it has visible subcommands, so this test
    // must come before the general one.
    if (node.external) {
        footer = "`" + cmd + " --help` lists its commands (they are quillfen-runtimes').";
    } else if (node.listsSubcommands && !visible.empty()) {
        if (!path.empty()) {
            footer = "Run `" + cmd + " <command> --help` for a command's help.";
        } else {
            footer = "Run `" + root.name + " help <command>` or `" + root.name + " <command> --help` for a command's help.";
        }
    }
    if (footer) {
        appendBlock(blocks, wrap(*footer, width));
    }

    std::string out;
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (b > 0) {
            out += "\n\n";
        }
        out += platform::joined(blocks[b], "\n");
    }
    out += "\n";
    return out;
}

// A node that only groups subcommands gives one synopsis per visible subcommand, preceded by its
// own if it also runs alone. Any other node gives a single synopsis.
std::vector<std::string> usageLines(const CommandNode& root, const std::vector<std::string>& requestedPath, int width) {
    auto [nodePtr, path] = nodeOrRoot(root, requestedPath);
    const CommandNode& node = *nodePtr;
    struct Entry {
        std::string synopsis;
        std::vector<std::string> path;
    };
    std::vector<Entry> entries;
    if (!node.subcommands.empty() && node.arguments.empty() && node.options.empty() && node.listsSubcommands) {
        if (node.runsAlone) {
            entries.push_back({synopsis(root.name, path, node), path});
        }
        for (const CommandNode* sub : node.visibleSubcommands()) {
            auto subPath = path;
            subPath.push_back(sub->name);
            entries.push_back({synopsis(root.name, subPath, *sub), subPath});
        }
    } else {
        entries.push_back({synopsis(root.name, path, node), path});
    }
    std::vector<std::string> lines;
    for (const auto& entry : entries) {
        // Seven columns are kept free for the "usage: " prefix that usageError adds. The
        // continuation indent follows the command's length but stops at 30, so a deep path still
        // leaves room for its tokens.
        int indent = std::min(static_cast<int>(textLength(commandLine(root, entry.path))) + 1, 30);
        auto wrapped = wrap(entry.synopsis, std::max(width - 7 - indent, 20), std::max(width - 7, 20));
        for (size_t i = 0; i < wrapped.size(); ++i) {
            lines.push_back(i == 0 ? wrapped[i] : spaces(indent) + wrapped[i]);
        }
    }
    return lines;
}

std::string usageError(const CommandNode& root, const std::vector<std::string>& path,
                       const std::optional<std::string>& message, int width) {
    std::vector<std::string> lines;
    if (message) {
        lines.push_back(*message);
    }
    auto usage = usageLines(root, path, width);
    for (size_t i = 0; i < usage.size(); ++i) {
        // Only the very first line carries the prefix; the rest get 7 spaces, so several synopses
        // line up beneath each other.
        lines.push_back((i == 0 ? "usage: " : spaces(7)) + usage[i]);
    }
    std::vector<std::string> see{root.name};
    see.insert(see.end(), path.begin(), path.end());
    see.push_back("--help");
    lines.push_back("see " + platform::joined(see, " "));
    return platform::joined(lines, "\n");
}

// Unlike the other entry points, an unknown path gives no text here instead of falling back to the
// root, and so does a node without visible subcommands.
std::optional<std::string> externalFooter(const CommandNode& root, const std::vector<std::string>& path, int width) {
    const CommandNode* node = root.node(path);
    if (!node) {
        return std::nullopt;
    }
    auto visible = node->visibleSubcommands();
    if (visible.empty()) {
        return std::nullopt;
    }
    std::vector<HelpItem> items;
    for (const CommandNode* sub : visible) {
        items.push_back({sub->name, sub->summary});
    }
    // The empty first entry becomes a leading newline once joined, which separates this section
    // from output printed before it.
    std::vector<std::string> lines{"", "Commands of " + node->name + " itself:"};
    auto rows = table(items, width, 2);
    lines.insert(lines.end(), rows.begin(), rows.end());
    lines.push_back("");
    auto hint = wrap("Run `" + commandLine(root, path) + " <command> --help` for their help.", width);
    lines.insert(lines.end(), hint.begin(), hint.end());
    return platform::joined(lines, "\n") + "\n";
}

} // namespace quillfen::cli::CommandHelp
