#pragma once
#include <compare>
#include <cstddef>
#include <ctime>
#include <optional>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "QuillfenPrompt/Theme.hpp"

namespace quillfen::prompt {

// What a theme looks like without a shell: its conditions and values evaluated against
// sample values, as lines of styled runs that remember the segment they came from.
// Pure but for the clock of the time value; never fails.
namespace ThemePreview {

struct Source {
    struct List {
        enum class Case : std::uint8_t { prompt, rightFirstLine, right };
        Case kind = Case::prompt;
        int line = 0; // prompt only, from 0

        static List prompt(int line) { return {Case::prompt, line}; }
        static List rightFirstLine() { return {Case::rightFirstLine, 0}; }
        static List right() { return {Case::right, 0}; }
        bool operator==(const List& other) const {
            return kind == other.kind && (kind != Case::prompt || line == other.line);
        }
        std::strong_ordering operator<=>(const List& other) const {
            if (kind != other.kind) {
                return kind <=> other.kind;
            }
            return kind == Case::prompt ? line <=> other.line : std::strong_ordering::equal;
        }
    };
    List list;
    int index = 0; // of the top-level segment in that list

    bool operator==(const Source&) const = default;
    std::strong_ordering operator<=>(const Source&) const = default;
};

struct Run {
    std::string text;
    Theme::Style style;
    std::optional<Source> source; // none for separators and the spacer
    bool operator==(const Run&) const = default;
};

struct Line {
    std::vector<Run> left;
    std::vector<Run> right;
    bool operator==(const Line&) const = default;
};

struct Sample {
    int status = 0;
    bool ssh = false;
    bool root = false;
    std::map<ThemeVariable, std::string> values;
    std::string directory = "~/Projects/shop/src/cart";
    std::string repository = "~/Projects/shop";
    long long seconds = 0;

    // The standard sample: a clean-ish repository after a command that worked.
    static Sample standard();
    // The standard sample after a command that failed, with a job running.
    static Sample failed();
    bool operator==(const Sample&) const = default;
};

// `now` is the moment the time value shows, in the local time zone; the clock's when absent.
std::vector<Line> render(const Theme& theme, GlyphLevel glyphs, const Sample& sample,
                         std::optional<std::time_t> now = std::nullopt);
// One list of runs per line: the right part moved to the right edge, or dropped.
std::vector<std::vector<Run>> lines(const Theme& theme, GlyphLevel glyphs, const Sample& sample, int width,
                                    std::optional<std::time_t> now = std::nullopt);
// Those lines with SGR escapes, joined by line feeds; when the last line has its right
// part, the cursor then goes back to the end of its left part, where a command is typed.
std::string terminalText(const Theme& theme, GlyphLevel glyphs, const Sample& sample, int width,
                         std::optional<std::time_t> now = std::nullopt);

} // namespace ThemePreview

} // namespace quillfen::prompt
