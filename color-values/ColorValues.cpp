/*
 * Converts colour values between text, packed 24-bit integers, bytes and fractional components.
 * Both hex readers pass through one six-digit parser and differ only in what they accept around
 * the digits, while conversions from fractions to bytes share one rounding rule. Theme colours are
 * parsed separately into a name, an index or hex text. Malformed text gives an empty optional, and
 * the functions share no mutable state.
 */
#include "color-values/ColorValues.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

namespace quillfen::color {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::uint32_t> sixHexDigits(std::string_view text) {
    if (text.size() != 6) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        int d = hexDigit(c);
        if (d < 0) {
            return std::nullopt;
        }
        // Each digit shifts the earlier ones up four bits, so six digits fill at most 24 bits and
        // cannot overflow.
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return value;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::uint8_t componentByte(double component) {
    // NaN is replaced first because clamp would pass it through, and converting NaN to an integer
    // is undefined.
    double clamped = std::isnan(component) ? 0.0 : std::clamp(component, 0.0, 1.0);
    return static_cast<std::uint8_t>(std::round(clamped * 255.0));
}

std::optional<RGBA> RGBA::fromHex(std::string_view text, double alpha) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    // Only one "#" is dropped, so "##1a2b3c" still has seven characters and fails the length
    // check.
    if (!text.empty() && text.front() == '#') {
        text.remove_prefix(1);
    }
    auto value = sixHexDigits(text);
    if (!value) {
        return std::nullopt;
    }
    return fromRGBValue(*value, alpha);
}

RGBA RGBA::fromRGBValue(std::uint32_t value, double alpha) {
    return RGBA{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, alpha};
}

std::uint32_t RGBA::rgbValue() const {
    return std::uint32_t{componentByte(red)} << 16 | std::uint32_t{componentByte(green)} << 8 | componentByte(blue);
}

std::string RGBA::hex() const { return fmt::format("#{:06X}", rgbValue()); }

std::optional<RGB> RGB::fromHex(std::string_view text) {
    if (text.size() != 7 || text.front() != '#') {
        return std::nullopt;
    }
    auto value = sixHexDigits(text.substr(1));
    if (!value) {
        return std::nullopt;
    }
    // Each cast keeps the low eight bits: 0x1A2B3C >> 8 is 0x1A2B, which becomes 0x2B.
    return RGB{static_cast<std::uint8_t>(*value >> 16), static_cast<std::uint8_t>(*value >> 8),
               static_cast<std::uint8_t>(*value)};
}

std::string RGB::hex() const { return fmt::format("#{:02x}{:02x}{:02x}", red, green, blue); }

// The weights total 1000 but the shift divides by 1024, so grey 127 gives 124 (dark) and grey 128
// gives 125 (not dark).
bool RGB::isDark() const { return ((299 * red + 587 * green + 114 * blue) >> 10) < 125; }

RGBA toRGBA(const RGB& rgb) { return RGBA{rgb.red / 255.0, rgb.green / 255.0, rgb.blue / 255.0, 1.0}; }

RGB toRGB(const RGBA& rgba) {
    return RGB{componentByte(rgba.red), componentByte(rgba.green), componentByte(rgba.blue)};
}

// Letter case is folded before matching, so the stored name or hex text is lower case. "red" stays
// a name and "1" an index, so the two compare unequal.
std::optional<ThemeColor> ThemeColor::parse(std::string_view text) {
    static constexpr std::array<std::string_view, 8> names = {"black", "red",     "green", "yellow",
                                                              "blue",  "magenta", "cyan",  "white"};
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (lower == "default") {
        return ThemeColor{Named{lower}};
    }
    for (auto name : names) {
        if (lower == name) {
            return ThemeColor{Named{lower}};
        }
    }
    constexpr std::string_view bright = "bright-";
    if (lower.starts_with(bright)) {
        std::string_view rest = std::string_view(lower).substr(bright.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (rest == names[i]) {
                // The order of names fixes the index: "bright-red" is 8 + 1 = 9. "bright-default"
                // matches nothing here and ends up refused.
                return ThemeColor{Indexed{static_cast<std::uint8_t>(8 + i)}};
            }
        }
    }
    {
        std::string_view digits = lower;
        if (!digits.empty() && digits.front() == '+') {
            digits.remove_prefix(1);
        }
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            unsigned value = 0;
            for (char c : digits) {
                value = value * 10 + static_cast<unsigned>(c - '0');
                // Checking after every digit refuses 256 and up before a long run of digits could
                // overflow; leading zeros and one "+" are accepted.
                if (value > 255) {
                    return std::nullopt;
                }
            }
            return ThemeColor{Indexed{static_cast<std::uint8_t>(value)}};
        }
    }
    if (lower.size() == 7 && lower.front() == '#' && sixHexDigits(std::string_view(lower).substr(1))) {
        return ThemeColor{Rgb{lower}};
    }
    return std::nullopt;
}

} // namespace quillfen::color
