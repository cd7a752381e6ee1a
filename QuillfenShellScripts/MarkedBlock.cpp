#include "QuillfenShellScripts/MarkedBlock.hpp"

namespace quillfen::shell {

namespace {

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
    return line.starts_with(start_) &&
           (line.size() == start_.size() || line.substr(start_.size()) == newlineAddedMark);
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
                return Found{lines[i].begin, stop, line != start_};
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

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
        std::string block = start_ + (found->newlineAdded ? std::string(newlineAddedMark) : "") + "\n" + fullBody + end_ + "\n";
        result.replace(found->begin, found->end - found->begin, block);
        return result;
    }
    std::string block = start_ + "\n" + fullBody + end_ + "\n";
    if (position) {
        result.insert(std::min(*position, result.size()), block);
        return result;
    }
    if (!text.empty() && !endsWithLineFeed(text)) {
        // A line feed right after a lone CR would pair with it and glue the start line to
        // the last line, so the block could never be found again; close that line first.
        if (text.back() == '\r') {
            result += '\n';
        }
        result += "\n" + start_ + std::string(newlineAddedMark) + "\n" + fullBody + end_ + "\n";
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
    }
    std::string result(text);
    result.erase(begin, found->end - begin);
    return result;
}

} // namespace quillfen::shell
