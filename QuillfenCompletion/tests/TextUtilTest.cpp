/*
 * Runs splitOn over a table of cases: each character of the second argument separates on its own,
 * separators in a row or at either end give no empty pieces, and an empty set leaves the text
 * whole.
 */
#include "QuillfenCompletion/TextUtil.hpp"

#include <gtest/gtest.h>

namespace quillfen::completion::detail {
namespace {

TEST(SplitOn, Table) {
    struct Case {
        std::string_view text;
        std::string_view separators;
        std::vector<std::string_view> expected;
    };
    const std::vector<Case> cases = {
        {"", " ", {}},
        {"   ", " ", {}},
        {"one", " ", {"one"}},
        {"  a  b c ", " ", {"a", "b", "c"}},
        {"a\tb \t c", " \t", {"a", "b", "c"}},
        {"a\tb", " ", {"a\tb"}},
        {"rm|remove,,del", "|,", {"rm", "remove", "del"}},
        {"caf\xc3\xa9 x", " ", {"caf\xc3\xa9", "x"}},
        {"a b", "", {"a b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitOn(c.text, c.separators), c.expected) << c.text;
    }
}

} // namespace
} // namespace quillfen::completion::detail
