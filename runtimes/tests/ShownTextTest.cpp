/*
 * Pins the clip limit: 100 characters stay whole, while 5000 become the first 100 plus an
 * ellipsis.
 */
#include <gtest/gtest.h>

#include "runtimes/toml/ShownText.hpp"

using namespace quillfen::runtimes;

namespace {

TEST(ShownText, ClipShowsAHundredCharacters) {
    EXPECT_EQ(utf8::clip(std::string(5000, 'x')), std::string(100, 'x') + "\u2026");
    EXPECT_EQ(utf8::clip(std::string(100, 'x')), std::string(100, 'x'));
}

} // namespace
