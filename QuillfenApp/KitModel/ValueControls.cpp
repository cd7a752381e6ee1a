#include "QuillfenApp/KitModel/ValueControls.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillfen::kit {

double snapped(double written, double step) { return step * std::round(written / step); }

std::string integerText(double value) { return std::to_string(std::llround(value)); }

std::string sliderReadout(double value, double factor, std::string_view unit) {
    std::string text = integerText(value * factor);
    text += ' ';
    text += unit;
    return text;
}

std::string numberFieldHint(ValueRange range) {
    return "Type a number from " + integerText(range.lower) + " to " + integerText(range.upper);
}

std::optional<double> parseTypedNumber(std::string_view typed) {
    std::string kept;
    kept.reserve(typed.size());
    for (char c : typed) {
        if (c == ',') {
            c = '.';
        }
        if ((c >= '0' && c <= '9') || c == '.' || c == '-') {
            kept += c;
        }
    }
    // from_chars reads the C locale's form and no leading "+" or space, which are gone.
    double number = 0;
    const char* end = kept.data() + kept.size();
    const auto [ptr, ec] = std::from_chars(kept.data(), end, number, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

NumberCommit commitNumber(std::string_view typed, double current, ValueRange range) {
    NumberCommit commit;
    if (const auto number = parseTypedNumber(typed)) {
        commit.stored = std::max(range.lower, std::min(range.upper, *number));
    }
    commit.text = integerText(commit.stored.value_or(current));
    return commit;
}

} // namespace quillfen::kit
