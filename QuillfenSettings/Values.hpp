#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuillfenSettings/SettingsErrors.hpp"
#include "color-values/ColorValues.hpp"
#include "platform/Strings.hpp"

// The shared readers and writers of setting values: every entry reads, writes and
// refuses the same kind of value with the same words.
namespace quillfen::settings {

struct SettingValueInfo {
    std::string value;
    std::string summary;
    bool operator==(const SettingValueInfo&) const = default;
};

// Full Unicode lower-casing, as typed words are compared after it.
std::string lowerCased(std::string_view text);
using platform::trimBlanks;
// "on" and "off" with their summaries: the values of every on/off entry.
const std::vector<SettingValueInfo>& onOffValues();
// The pieces of a comma-separated list, each trimmed and lower-cased; empty ones dropped.
std::vector<std::string> listPieces(std::string_view text, std::string_view (*trim)(std::string_view));
// An order list's pieces as indexes into the known part ids, in the order given. Throws
// ValueError: no piece, a piece that is no known id, or one named twice (the first
// failing piece decides).
std::vector<std::size_t> partOrder(const std::vector<std::string>& pieces, const std::vector<std::string>& known);

// black...white, then bright-black...bright-white: the ANSI colours 0 to 15.
const std::vector<std::string>& terminalColorNames();

// Readers; each failure is a ValueError.
bool parseBool(std::string_view text);
std::int64_t parseInteger(std::string_view text, std::int64_t minimum, std::int64_t maximum);
double parseNumber(std::string_view text, double minimum, double maximum);
// Whether a checked text may be empty.
enum class EmptyText { allowed, refused };
std::string checkText(std::string_view text, std::size_t maxLength, EmptyText empty);
color::RGBA parseHexColor(std::string_view text);

// Writers.
std::string formatBool(bool value);
std::string formatNumber(double value);
std::string hexColor(double red, double green, double blue, double alpha);
std::string ansiColorText(const std::optional<color::ThemeColor>& color);
// noneSummary: offer "none" last with this summary.
std::vector<SettingValueInfo> ansiColorValues(const std::optional<std::string>& noneSummary);
std::string kebabCased(std::string_view identifier);

// The choice rule: the lower-cased text must equal kebabCased of a case name; the
// index of the first such case, else a ValueError listing every typed form.
std::size_t parseChoiceIndex(std::string_view text, const std::vector<std::string>& caseNames);

template <class Enum>
Enum parseChoice(std::string_view text, const std::vector<std::pair<std::string, Enum>>& cases) {
    std::vector<std::string> names;
    names.reserve(cases.size());
    for (const auto& c : cases) {
        names.push_back(c.first);
    }
    return cases[parseChoiceIndex(text, names)].second;
}

// The value kinds of the catalogue's entries.
inline constexpr std::size_t shortTextMaxLength = 40;

std::string checkShortText(std::string_view text);
// "system" (any case) is none: follow the system.
std::optional<color::RGBA> parseColorOrSystem(std::string_view text);
std::string formatColorOrSystem(const std::optional<color::RGBA>& color);
// "none" (any case) is none.
std::optional<color::ThemeColor> parsePromptColorOrNone(std::string_view text);
color::RGB parseRGBColor(std::string_view text);
std::optional<color::RGB> parseRGBColorOrNone(std::string_view text);
std::string formatRGBColorOrNone(const std::optional<color::RGB>& color);

inline constexpr std::string_view promptColorExpected = "a color: default|black\u2026white|bright-<name>|0\u2013255|#rrggbb|none";

} // namespace quillfen::settings
