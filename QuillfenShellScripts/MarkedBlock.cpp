/*
 * Maintains a block of lines between two marker lines inside a larger text, leaving the rest as it
 * was. Adding, replacing, removing and reading the block all start from the byte offsets that find
 * returns, which hold only for the very text it searched. The start line can carry a mark
 * recording line feeds added in front of the block, and removal reads it to undo them. Edits
 * return a new string.
 */
#include "QuillfenShellScripts/MarkedBlock.hpp"

namespace quillfen::shell {

namespace {

// A line feed after a carriage return does not end a line, so "a\r\nb" is one line and a marker
// line ending in CR LF is not recognised.
bool isLineFeedAt(std::string_view text, size_t i) {
    return text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
}

} // namespace

std::vector<TextLine> splitLines(std::string_view text) {
    std::vector<TextLine> lines;
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isLineFeedAt(text, i)) {
            lines.push_back({begin, i, true});
            begin = i + 1;
        }
    }
    // The last line is added even when empty: "a\n" gives the ranges 0 to 1 and 2 to 2, and empty
    // text gives one empty line.
    lines.push_back({begin, text.size(), false});
    return lines;
}

bool endsWithLineFeed(std::string_view text) {
    return !text.empty() && isLineFeedAt(text, text.size() - 1);
}

MarkedBlock::MarkedBlock(std::string_view comment, std::string_view name)
    : start_(std::string(comment) + " >>> " + std::string(name) + " >>>"),
      end_(std::string(comment) + " <<< " + std::string(name) + " <<<") {}

bool MarkedBlock::isStartLine(std::string_view line) const {
    if (!line.starts_with(start_)) {
        return false;
    }
    // Only the two known marks may follow the start text; even a trailing space makes it an
    // ordinary line.
    const std::string_view mark = line.substr(start_.size());
    return mark.empty() || mark == newlineAddedMark || mark == crNewlineAddedMark;
}

std::optional<MarkedBlock::Found> MarkedBlock::find(std::string_view text) const {
    auto lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
        if (!isStartLine(line)) {
            continue;
        }
        for (size_t j = i + 1; j < lines.size(); ++j) {
            std::string_view candidate = text.substr(lines[j].begin, lines[j].end - lines[j].begin);
            if (candidate == end_) {
                size_t stop = lines[j].hasLineFeed ? lines[j].end + 1 : lines[j].end;
                const std::string_view mark = line.substr(start_.size());
                return Found{lines[i].begin, stop, !mark.empty(), mark == crNewlineAddedMark};
            }
        }
        // No later start line can do better, because an end line after it would already have
        // matched this one.
        return std::nullopt;
    }
    return std::nullopt;
}

// The result counts from 1 and names the earlier of two unclosed starts: starts at indexes 2 and 5
// with no end between them give 3.
std::optional<size_t> MarkedBlock::strayStartLine(std::string_view text) const {
    std::optional<size_t> open;
    const auto lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
        if (isStartLine(line)) {
            if (open) {
                return *open + 1;
            }
            open = i;
        } else if (line == end_) {
            open.reset();
        }
    }
    return open ? std::optional<size_t>(*open + 1) : std::nullopt;
}

std::string MarkedBlock::upsert(std::string_view body, std::string_view text, std::optional<size_t> position) const {
    std::string fullBody(body);
    if (!endsWithLineFeed(fullBody)) {
        fullBody += '\n';
    }
    std::string result(text);
    if (auto found = find(text)) {
        // The old mark is kept because the line feeds it records still stand before the block;
        // without it a later removal would leave them behind.
        const std::string_view mark = found->lineFeedAfterCr ? crNewlineAddedMark
                                      : found->newlineAdded   ? newlineAddedMark
                                                              : std::string_view();
        std::string block = start_ + std::string(mark) + "\n" + fullBody + end_ + "\n";
        result.replace(found->begin, found->end - found->begin, block);
        return result;
    }
    std::string block = start_ + "\n" + fullBody + end_ + "\n";
    // The block goes in without an extra line feed, so the position should be the start of a line.
    // A position past the end is cut to the end.
    if (position) {
        result.insert(std::min(*position, result.size()), block);
        return result;
    }
    if (!text.empty() && !endsWithLineFeed(text)) {
        // A line feed right after a lone CR would pair with it and glue the start line to
        // the last line, so the block could never be found again; close that line first,
        // and say so in the mark so that the removal takes both line feeds back.
        const bool loneCr = text.back() == '\r';
        if (loneCr) {
            result += '\n';
        }
        result += "\n" + start_ + std::string(loneCr ? crNewlineAddedMark : newlineAddedMark) + "\n" + fullBody +
                  end_ + "\n";
    } else {
        result += block;
    }
    return result;
}

std::optional<std::string> MarkedBlock::remove(std::string_view text) const {
    auto found = find(text);
    if (!found) {
        return std::nullopt;
    }
    size_t begin = found->begin;
    // The line feed an append added goes with the block, restoring the file exactly.
    if (found->newlineAdded && begin > 0 && isLineFeedAt(text, begin - 1)) {
        --begin;
        // The line feed that closed a lone CR goes too.
        if (found->lineFeedAfterCr && begin >= 2 && text.substr(begin - 2, 2) == "\r\n") {
            --begin;
        }
    }
    std::string result(text);
    result.erase(begin, found->end - begin);
    return result;
}

// The result is a view into text and includes the body's last line feed. If no line feed follows
// the start, npos + 1 wraps to 0, which the test below catches.
std::string_view MarkedBlock::body(std::string_view text, const Found& found) const {
    const size_t startLineEnd = text.find('\n', found.begin) + 1;
    const bool endLineHasLineFeed = found.end > 0 && text[found.end - 1] == '\n';
    const size_t endLineBegin = found.end - end_.size() - (endLineHasLineFeed ? 1 : 0);
    if (startLineEnd == 0 || endLineBegin < startLineEnd) {
        return {};
    }
    return text.substr(startLineEnd, endLineBegin - startLineEnd);
}

// Each pass searches afresh because a removal shifts the offsets. The result is empty only if the
// first search finds no complete block.
std::optional<std::string> MarkedBlock::removeAll(std::string_view text) const {
    std::optional<std::string> result = remove(text);
    // Each pass takes out at least the two marker lines, so the loop ends.
    while (result) {
        std::optional<std::string> next = remove(*result);
        if (!next) {
            break;
        }
        result = std::move(next);
    }
    return result;
}

} // namespace quillfen::shell
