/*
 * Checks the one-line text TextPresenter makes of a popup, and when show() and hide() send lines
 * to the callback given to its constructor. content() builds popups of numbered rows for both
 * tests.
 */
#include "QuillfenAutocomplete/TextPresenter.hpp"

#include <gtest/gtest.h>

using namespace quillfen::autocomplete;

namespace {

PopupContent content(std::size_t rows, std::size_t selected) {
    PopupContent c;
    c.pid = 77;
    c.selected = selected;
    for (std::size_t i = 0; i < rows; ++i) {
        quillfen::completion::Suggestion s;
        s.id = static_cast<std::int64_t>(i);
        s.displayName = "s" + std::to_string(i);
        c.suggestions.push_back(s);
    }
    return c;
}

TEST(TextPresenter, PopupLines) {
    struct Case {
        const char* name;
        PopupContent content;
        std::string line;
    };
    // An escape byte in a name must come out as visible text, or printing it would recolour the
    // terminal.
    PopupContent escaped = content(1, 0);
    escaped.suggestions[0].displayName = "a\x1b[31mb";
    // At most eight rows are printed: ten give s0 to s7 and 10 - 8 = 2 as "(+2)", while exactly
    // eight get no such ending.
    const Case cases[] = {
        {"ten rows", content(10, 0), "[77] popup: > s0 |   s1 |   s2 |   s3 |   s4 |   s5 |   s6 |   s7 (+2)"},
        {"exactly eight", content(8, 1), "[77] popup:   s0 | > s1 |   s2 |   s3 |   s4 |   s5 |   s6 |   s7"},
        {"control characters", escaped, "[77] popup: > a\\u{1B}[31mb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextPresenter::popupLine(c.content), c.line);
    }
}

TEST(TextPresenter, ShowIsPlacedAtOnceAndHidePrintsOnlyAfterAShow) {
    std::vector<std::string> lines;
    TextPresenter presenter([&](const std::string& line) { lines.push_back(line); });
    presenter.hide();
    EXPECT_TRUE(lines.empty());
    std::optional<bool> placed;
    presenter.show(content(1, 0), [&](bool p) { placed = p; });
    EXPECT_EQ(placed, true);
    presenter.hide();
    // The second hide has nothing left to hide and adds no line.
    presenter.hide();
    EXPECT_EQ(lines, (std::vector<std::string>{"[77] popup: > s0", "popup hidden"}));
}

} // namespace
