/*
 * Checks the text given for a byte count against a table that sits on the rounding and unit edges.
 */
#include "platform/ByteCount.hpp"

#include <gtest/gtest.h>

using quillfen::platform::formatByteCount;

TEST(ByteCount, DecimalUnitsTable) {
    struct Case {
        long long bytes;
        const char* text;
    };
    // 999499 rounds to 999 kB, but 999500 would round to 1000 kB and so becomes 1.0 MB.
    const Case cases[] = {
        {0, "0 bytes"},         {1, "1 byte"},           {999, "999 bytes"},     {1000, "1 kB"},
        {1499, "1 kB"},         {999499, "999 kB"},      {999500, "1.0 MB"},     {1234567, "1.2 MB"},
        {209715200, "209.7 MB"}, {1234567890, "1.23 GB"}, {-2000, "-2 kB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatByteCount(c.bytes), c.text) << c.bytes;
    }
}
