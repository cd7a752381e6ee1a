#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::shell {

// A block of lines the system owns inside a user's text file, between a start and an
// end marker line. Lines split at a line feed that is not part of a CR LF pair, so a
// CRLF file never shows its markers (the pair is one character to the user's editor).
class MarkedBlock {
public:
    struct Found {
        size_t begin = 0;  // first byte of the start line
        size_t end = 0;    // one past the end line's line feed (or the text's end)
        bool newlineAdded = false;
        // The text ended in a lone CR: the append added a line feed of its own after it,
        // so the CR stays a line of its own, and then the one before the block.
        bool lineFeedAfterCr = false;
    };

    MarkedBlock(std::string_view comment, std::string_view name);

    const std::string& start() const { return start_; }
    const std::string& end() const { return end_; }

    std::optional<Found> find(std::string_view text) const;
    // Replaces the block in place, or inserts it at position (only when there is none),
    // or appends it.
    std::string upsert(std::string_view body, std::string_view text, std::optional<size_t> position = std::nullopt) const;
    std::optional<std::string> remove(std::string_view text) const;
    // The lines between a found block's marker lines, each with its line feed.
    std::string_view body(std::string_view text, const Found& found) const;
    // Takes out every block, first to last; nothing when there is none.
    std::optional<std::string> removeAll(std::string_view text) const;
    // The number (from 1) of the first start line that another start line or the text's
    // end reaches before an end line. Editing around it would take the user's lines
    // between it and the next real block, so callers refuse such a text.
    std::optional<size_t> strayStartLine(std::string_view text) const;

    static constexpr std::string_view newlineAddedMark = " (newline added)";
    static constexpr std::string_view crNewlineAddedMark = " (newline added after a CR)";

private:
    bool isStartLine(std::string_view line) const;

    std::string start_;
    std::string end_;
};

// True when the text's last character is a line feed on its own (not a CR LF pair).
bool endsWithLineFeed(std::string_view text);

// The text's lines split at the same line feeds as the blocks; the last line has none
// (and is empty when the text ends with one).
struct TextLine {
    size_t begin;
    size_t end;       // excluding the line feed
    bool hasLineFeed; // a line feed follows
};
std::vector<TextLine> splitLines(std::string_view text);

} // namespace quillfen::shell
