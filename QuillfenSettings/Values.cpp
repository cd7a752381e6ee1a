/*
 * Reads typed setting text into checked values and writes values back as text. Readers refuse bad
 * input by throwing a ValueError whose words say what would have been accepted. Keyword and choice
 * readers compare after lowerCased, so case does not matter there, while blanks around the text
 * are dropped only by the number readers and by the trim function given to listPieces. The order
 * of terminalColorNames is shared state in effect: the ANSI writers index straight into it.
 * Optional colors use an empty value for "system" or "none", and their writers give the same word
 * back.
 */
#include "QuillfenSettings/Values.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <memory>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/Desktop/Text.hpp"

namespace quillfen::settings {

using color::componentByte;
using color::RGB;
using color::RGBA;
using color::ThemeColor;

namespace {

std::string rangeText(std::int64_t minimum, std::int64_t maximum) {
    return fmt::format("{}\u2013{}", minimum, maximum);
}

// Made on first use and kept for the life of the process, so parseNumber can read a point as the
// decimal mark whatever locale the process has set.
locale_t cLocale() {
    static locale_t locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

} // namespace

// Full Unicode lower-casing, as the choice and switch words are compared after it.
std::string lowerCased(std::string_view text) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language. Under Turkish rules
    // "LIGHT" would get a dotless i and no longer equal "light".
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

const std::vector<SettingValueInfo>& onOffValues() {
    static const std::vector<SettingValueInfo> values = {{"on", "Turned on"}, {"off", "Turned off"}};
    return values;
}

// With a trim that drops blanks, "B, ,a" gives "b" and "a": the order stays, the blank piece goes,
// and duplicates are left for partOrder to refuse.
std::vector<std::string> listPieces(std::string_view text, std::string_view (*trim)(std::string_view)) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        std::string piece = lowerCased(
            trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (!piece.empty()) {
            pieces.push_back(std::move(piece));
        }
        if (comma == std::string_view::npos) {
            return pieces;
        }
        // After a trailing comma this equals text.size(), which substr still accepts; the last
        // piece is then empty and dropped.
        start = comma + 1;
    }
}

// With known ids a, b, c the pieces c, a give 2, 0. Ids left out are not an error here, so a
// caller must be ready for fewer indexes than known parts.
std::vector<std::size_t> partOrder(const std::vector<std::string>& pieces, const std::vector<std::string>& known) {
    if (pieces.empty()) {
        throw ValueError(fmt::format("part ids separated by commas: {}", fmt::join(known, ",")));
    }
    std::vector<std::size_t> taken;
    for (const auto& piece : pieces) {
        auto found = std::find(known.begin(), known.end(), piece);
        if (found == known.end()) {
            throw ValueError(fmt::format("part ids from {}", fmt::join(known, ", ")));
        }
        const auto index = static_cast<std::size_t>(found - known.begin());
        if (std::find(taken.begin(), taken.end(), index) != taken.end()) {
            throw ValueError("each part once (" + piece + " is there twice)");
        }
        taken.push_back(index);
    }
    return taken;
}

// The position is the ANSI index: "red" is 1 and "bright-red" is 1 + 8 = 9. ansiColorText and
// ansiColorValues rely on this, so names must not be reordered.
const std::vector<std::string>& terminalColorNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> base = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};
        std::vector<std::string> all = base;
        for (const auto& name : base) {
            all.push_back("bright-" + name);
        }
        return all;
    }();
    return names;
}

// Blanks are not trimmed: "YES" is true, but " yes" is refused.
bool parseBool(std::string_view text) {
    std::string lower = lowerCased(text);
    if (lower == "on" || lower == "true" || lower == "yes" || lower == "1") {
        return true;
    }
    if (lower == "off" || lower == "false" || lower == "no" || lower == "0") {
        return false;
    }
    throw ValueError("on or off");
}

// Takes one optional sign and then digits only, so "+7" and "007" are 7 while "+-7" fails at the
// second sign. Both bounds are included.
std::int64_t parseInteger(std::string_view text, std::int64_t minimum, std::int64_t maximum) {
    std::string_view t = trimBlanks(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) {
        throw ValueError(rangeText(minimum, maximum));
    }
    // Accumulated as a negative number so that the most negative value fits too.
    std::int64_t value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') {
            throw ValueError(rangeText(minimum, maximum));
        }
        // "42" runs 0, -4, -42. The checked builtins turn a number too long for 64 bits into the
        // range error instead of letting it wrap into a value that might pass.
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, c - '0', &value)) {
            throw ValueError(rangeText(minimum, maximum));
        }
    }
    if (!negative) {
        // 9223372036854775808 without a minus sign fits as a negative, but it has no positive
        // counterpart, so negating it would overflow.
        if (value == INT64_MIN) {
            throw ValueError(rangeText(minimum, maximum));
        }
        value = -value;
    }
    if (value < minimum || value > maximum) {
        throw ValueError(rangeText(minimum, maximum));
    }
    return value;
}

double parseNumber(std::string_view text, double minimum, double maximum) {
    auto fail = [&] { return ValueError(formatNumber(minimum) + "\u2013" + formatNumber(maximum)); };
    std::string t(trimBlanks(text));
    // strtod would skip leading white space of its own; a line break must fail.
    if (t.empty() || std::isspace(static_cast<unsigned char>(t.front()))) {
        throw fail();
    }
    // Decimal only: strtod would also read hexadecimal ("0x10" as 16), inf and nan.
    if (t.find_first_not_of("0123456789.+-eE") != std::string::npos) {
        throw fail();
    }
    char* end = nullptr;
    errno = 0;
    double value = ::strtod_l(t.c_str(), &end, cLocale());
    // The character filter still lets "1-2" and "1e" through; strtod stops after the "1", so end
    // falls short of the text's end. "1e999" is read whole but becomes infinity, which the finite
    // check refuses.
    if (end != t.c_str() + t.size() || !std::isfinite(value) || value < minimum || value > maximum) {
        throw fail();
    }
    return value;
}

// Returns the text unchanged, without trimming. Control characters and encoding are checked before
// the length, so the count below runs on valid UTF-8 only.
std::string checkText(std::string_view text, std::size_t maxLength, EmptyText empty) {
    const bool allowEmpty = empty == EmptyText::allowed;
    // Bytes that are not UTF-8 would make the whole store unreadable.
    if (platform::containsControl(text) || !platform::isValidUtf8(text)) {
        throw ValueError("text without control characters");
    }
    // Counts graphemes, not bytes, so a letter with a combining accent uses up one of the allowed
    // characters.
    std::size_t count = platform::graphemeCount(text);
    if (count <= maxLength) {
        if (count == 0 && !allowEmpty) {
            throw ValueError(fmt::format("1 to {} characters", maxLength));
        }
        return std::string(text);
    }
    if (allowEmpty) {
        throw ValueError(fmt::format("at most {} characters", maxLength));
    }
    throw ValueError(fmt::format("1 to {} characters", maxLength));
}

RGBA parseHexColor(std::string_view text) {
    auto fail = [] { return ValueError("a color like #1a2b3c or #1a2b3c80"); };
    if (text.empty() || text.front() != '#') {
        throw fail();
    }
    std::string_view digits = text.substr(1);
    if (digits.size() != 6 && digits.size() != 8) {
        throw fail();
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0) {
            throw fail();
        }
        // Each digit shifts in four bits, so eight digits exactly fill the 32-bit value with red
        // at the top and alpha at the bottom.
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    if (digits.size() == 6) {
        // Six digits get an opaque alpha, which puts both forms in one layout: #1a2b3c becomes
        // 0x1a2b3cff, and red is then 0x1a / 255, about 0.102.
        value = value << 8 | 0xFF;
    }
    return RGBA{(value >> 24 & 0xFF) / 255.0, (value >> 16 & 0xFF) / 255.0, (value >> 8 & 0xFF) / 255.0,
                (value & 0xFF) / 255.0};
}

std::string formatBool(bool value) { return value ? "on" : "off"; }

std::string formatNumber(double value) {
    // Whole numbers are written in plain digits: 100000 would otherwise take its shorter form
    // "1e+05". The limit of 1e15 keeps the cast well inside long long and the value exact.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        return fmt::format("{}", static_cast<long long>(value));
    }
    // Shortest text that reads back as the same number, fixed or scientific.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string hexColor(double red, double green, double blue, double alpha) {
    std::string out = fmt::format("#{:02x}{:02x}{:02x}", componentByte(red), componentByte(green), componentByte(blue));
    std::uint8_t a = componentByte(alpha);
    // Compares the converted byte, not the double, so an alpha that converts to 255 counts as
    // opaque and gets the six-digit form; parseHexColor reads that back with full alpha.
    if (a != 255) {
        out += fmt::format("{:02x}", a);
    }
    return out;
}

std::string ansiColorText(const std::optional<ThemeColor>& color) {
    if (!color) {
        return "none";
    }
    if (auto* named = std::get_if<ThemeColor::Named>(&color->value)) {
        return named->name;
    }
    if (auto* indexed = std::get_if<ThemeColor::Indexed>(&color->value)) {
        // Index 9 is written as "bright-red", while 1 and 200 stay numbers. The upper bound also
        // keeps the lookup within the sixteen names.
        if (indexed->index >= 8 && indexed->index <= 15) {
            return terminalColorNames()[indexed->index];
        }
        return std::to_string(indexed->index);
    }
    return std::get<ThemeColor::Rgb>(color->value).text;
}

std::vector<SettingValueInfo> ansiColorValues(const std::optional<std::string>& noneSummary) {
    std::vector<SettingValueInfo> values;
    values.push_back({"default", "The terminal's text color"});
    const auto& names = terminalColorNames();
    for (std::size_t i = 0; i < 8; ++i) {
        values.push_back({names[i], "The terminal's " + names[i]});
    }
    for (std::size_t i = 0; i < 8; ++i) {
        // The summary takes the base name, so "bright-red" is described as "The terminal's bright
        // red", without the hyphen.
        values.push_back({names[i + 8], "The terminal's bright " + names[i]});
    }
    if (noneSummary) {
        values.push_back({"none", *noneSummary});
    }
    return values;
}

// "brightRed" becomes "bright-red". A leading capital gets no hyphen, each later one does, so
// "appURL" would become "app-u-r-l". Only ASCII capitals are changed.
std::string kebabCased(std::string_view identifier) {
    std::string out;
    out.reserve(identifier.size() + 4);
    for (std::size_t i = 0; i < identifier.size(); ++i) {
        char c = identifier[i];
        if (c >= 'A' && c <= 'Z') {
            if (i != 0) {
                out += '-';
            }
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

// For a case named darkBlue, "DARK-BLUE" matches but "darkblue" does not. The expected list grows
// during the search, so it is complete once the loop ends without a match.
std::size_t parseChoiceIndex(std::string_view text, const std::vector<std::string>& caseNames) {
    std::string lower = lowerCased(text);
    std::string expected;
    for (std::size_t i = 0; i < caseNames.size(); ++i) {
        std::string form = kebabCased(caseNames[i]);
        if (form == lower) {
            return i;
        }
        if (i != 0) {
            expected += ", ";
        }
        expected += form;
    }
    throw ValueError(expected);
}

std::string checkShortText(std::string_view text) { return checkText(text, shortTextMaxLength, EmptyText::allowed); }

std::optional<RGBA> parseColorOrSystem(std::string_view text) {
    if (lowerCased(text) == "system") {
        return std::nullopt;
    }
    return parseHexColor(text);
}

std::string formatColorOrSystem(const std::optional<RGBA>& color) {
    return color ? hexColor(color->red, color->green, color->blue, color->alpha) : "system";
}

std::optional<ThemeColor> parsePromptColorOrNone(std::string_view text) {
    // Tested before the parser, because an empty result from ThemeColor::parse means a failure
    // here, while "none" is a valid choice that also returns empty.
    if (lowerCased(text) == "none") {
        return std::nullopt;
    }
    if (auto color = ThemeColor::parse(text)) {
        return color;
    }
    throw ValueError(std::string(promptColorExpected));
}

RGB parseRGBColor(std::string_view text) {
    if (auto color = RGB::fromHex(text)) {
        return *color;
    }
    throw ValueError("a color like #1a2b3c");
}

std::optional<RGB> parseRGBColorOrNone(std::string_view text) {
    // As in parsePromptColorOrNone, the word is handled first so that an empty result from fromHex
    // can only mean bad input.
    if (lowerCased(text) == "none") {
        return std::nullopt;
    }
    if (auto color = RGB::fromHex(text)) {
        return color;
    }
    throw ValueError("a color like #1a2b3c or none");
}

std::string formatRGBColorOrNone(const std::optional<RGB>& color) { return color ? color->hex() : "none"; }

} // namespace quillfen::settings
