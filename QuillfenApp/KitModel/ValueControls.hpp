#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quillfen::kit {

// The closed range a value control edits.
struct ValueRange {
    double lower = 0;
    double upper = 1;
};

// A value a slider writes, snapped to whole multiples of step counted from zero (not from
// the range's lower bound), halves away from zero. step > 0.
double snapped(double written, double step);

// The integer nearest to value, halves away from zero, in decimal: how fields, read-outs
// and hints show a number.
std::string integerText(double value);

// The slider's read-out: value × factor as an integer, a space and the unit.
std::string sliderReadout(double value, double factor, std::string_view unit);

// The number field's tooltip.
std::string numberFieldHint(ValueRange range);

// Typed text as a number: "," reads as ".", every character but digits, "." and "-" is
// dropped, and the rest must be one whole decimal number; nothing when it is not, or when
// it is not finite.
std::optional<double> parseTypedNumber(std::string_view typed);

// What committing a number field does: the value to store (nothing when the text cannot
// be read; clamped into the range otherwise) and the text the field then shows.
struct NumberCommit {
    std::optional<double> stored;
    std::string text;
};
NumberCommit commitNumber(std::string_view typed, double current, ValueRange range);

} // namespace quillfen::kit
