/*
 * Formats a byte count by dividing by 1000 until the value suits its unit.
 */
#include "platform/ByteCount.hpp"

#include <cmath>

#include <fmt/format.h>

namespace quillfen::platform {

std::string formatByteCount(long long bytes) {
    long long magnitude = bytes < 0 ? -bytes : bytes;
    if (magnitude < 1000) {
        return fmt::format("{} {}", bytes, magnitude == 1 ? "byte" : "bytes");
    }
    static constexpr const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    static constexpr int decimals[] = {0, 1, 2, 2, 2, 2};
    // 1234567 becomes 1234.567 kB, then 1.234567 MB, printed with one decimal as "1.2 MB". The
    // sign is kept, so the loop compares the absolute value.
    double value = static_cast<double>(bytes) / 1000.0;
    int unit = 0;
    // 999.5 kB would print as "1000 kB": it is the next unit's 1.0.
    while (std::fabs(value) >= 999.5 && unit < 5) {
        value /= 1000.0;
        ++unit;
    }
    return fmt::format("{:.{}f} {}", value, decimals[unit], units[unit]);
}

} // namespace quillfen::platform
