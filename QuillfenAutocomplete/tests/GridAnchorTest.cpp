/*
 * Checks how a GridAnchor turns the cursor position a shell once reported, and the text left of it
 * at that time, into a cell for the text there now, and how many cells displayWidth() counts for a
 * string. Both tests walk a table and name the failing row through SCOPED_TRACE.
 */
#include "QuillfenAutocomplete/GridAnchor.hpp"

#include <gtest/gtest.h>

using namespace quillfen::autocomplete;
using quillfen::protocol::GridReport;
using quillfen::protocol::GridSize;

namespace {

GridAnchor anchor(std::int64_t row, std::int64_t column, std::string left, std::int64_t lines = 24,
                  std::int64_t columns = 80) {
    return GridAnchor{.report = GridReport{.seq = 1, .row = row, .column = column,
                                           .size = GridSize{.lines = lines, .columns = columns}},
                      .left = std::move(left)};
}

TEST(GridAnchor, CursorCells) {
    struct Case {
        const char* name;
        GridAnchor anchor;
        std::string left;
        std::optional<std::pair<std::int64_t, std::int64_t>> cell;
    };
    // Reports count rows and columns from 1, cells from 0. In "typed on" column 3 is index 2, two
    // more characters make 4, and row 5 is index 4. From column 80 of 80 one character gives index
    // 80, which wraps to column 0 of the next row; on the last line the row stays at 23.
    const Case cases[] = {
        {"typed on", anchor(5, 3, "ab"), "ab -", std::pair{4, 4}},
        {"wraps at the edge", anchor(1, 80, ""), "x", std::pair{1, 0}},
        {"stays on the last line", anchor(24, 80, "", 24, 80), "xyz", std::pair{23, 2}},
        {"deleted past the report", anchor(1, 2, "abc"), "", std::nullopt},
        {"a line feed typed", anchor(5, 3, "ab"), "ab\nc", std::nullopt},
        {"same number of lines", anchor(5, 3, "a\nb"), "a\nbc", std::pair{4, 3}},
        {"row 0", anchor(0, 3, "ab"), "ab", std::nullopt},
        {"column 0", anchor(5, 0, "ab"), "ab", std::nullopt},
        {"no columns", anchor(5, 3, "ab", 24, 0), "ab", std::nullopt},
        {"wide characters", anchor(1, 1, ""), "\xE4\xB8\xAD\xE6\x96\x87", std::pair{0, 4}},
        {"overflowing size", anchor(INT64_MAX, 3, "", 24, INT64_MAX), "a", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cursor = c.anchor.cursor(c.left);
        // Stops the test on a mismatch, so c.cell holds a value whenever cursor does below.
        ASSERT_EQ(cursor.has_value(), c.cell.has_value());
        if (cursor) {
            EXPECT_EQ(cursor->row, c.cell->first);
            EXPECT_EQ(cursor->column, c.cell->second);
            EXPECT_EQ(cursor->size, c.anchor.report.size);
        }
    }
}

TEST(GridAnchor, DisplayWidths) {
    struct Case {
        const char* name;
        std::string text;
        std::int64_t width;
    };
    // U+303E and U+303F are neighbours with different widths and pin the edge of a wide range. A
    // tab counts two cells, not a jump to a tab stop.
    const Case cases[] = {
        {"latin letter", "a", 1},
        {"letter with combining accent", "e\xCC\x81", 1},
        {"lone combining mark", "\xCC\x81", 0},
        {"CJK ideograph", "\xE4\xB8\xAD", 2},
        {"emoji presentation", "\xF0\x9F\x98\x80", 2},
        {"tab", "\t", 2},
        {"delete", "\x7F", 2},
        {"zero-width joiner", "\xE2\x80\x8D", 0},
        {"U+303F is narrow", "\xE3\x80\xBF", 1},
        {"U+303E is wide", "\xE3\x80\xBE", 2},
        {"fullwidth A", "\xEF\xBC\xA1", 2},
        {"mixed", "ls \xE4\xB8\xAD", 5},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(displayWidth(c.text), c.width);
    }
}

} // namespace
