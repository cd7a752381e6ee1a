#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The small colour values that the settings core, the popup, the prompt and the colour
// schemes share; they build on this one.
namespace quillfen::color {

// A component meant in 0...1 as a byte: clamped, NaN as 0, halves rounded away from zero.
std::uint8_t componentByte(double component);

// A colour of four components meant in 0...1; nothing enforces the range.
struct RGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // Blanks at both ends ignored, one "#" optional, then exactly six hex digits.
    static std::optional<RGBA> fromHex(std::string_view text, double alpha);
    static RGBA fromRGBValue(std::uint32_t value, double alpha);
    // 0xRRGGBB, each component clamped to 0...1 and rounded halves away from zero.
    std::uint32_t rgbValue() const;
    // "#RRGGBB" in capitals, no alpha.
    std::string hex() const;

    bool operator==(const RGBA&) const = default;
};

// A 24-bit colour.
struct RGB {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    // Exactly "#" and six hex digits in either case.
    static std::optional<RGB> fromHex(std::string_view text);
    // "#rrggbb" in lower case.
    std::string hex() const;
    bool isDark() const;

    bool operator==(const RGB&) const = default;
};

// Conversions between the two: bytes divided by 255 with alpha 1, and back clamped
// and rounded.
RGBA toRGBA(const RGB& rgb);
RGB toRGB(const RGBA& rgba);

// A prompt colour: a name ("default", "black"..."white"), an ANSI index, or "#rrggbb".
struct ThemeColor {
    struct Named {
        std::string name;
        bool operator==(const Named&) const = default;
    };
    struct Indexed {
        std::uint8_t index = 0;
        bool operator==(const Indexed&) const = default;
    };
    struct Rgb {
        std::string text;
        bool operator==(const Rgb&) const = default;
    };
    std::variant<Named, Indexed, Rgb> value;

    static std::optional<ThemeColor> parse(std::string_view text);
    bool operator==(const ThemeColor&) const = default;
};

} // namespace quillfen::color
