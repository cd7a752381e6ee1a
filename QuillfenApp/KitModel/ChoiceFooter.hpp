#pragma once
#include <array>

namespace quillfen::kit {

// A choice list's footer over measured widths, in points: two key hints from the leading
// edge, a flexible space, a third hint at the trailing edge. When the row is too narrow
// for all three, captions give way as a stack of views shares out a row: each hint in
// turn, the least flexible first, is offered an equal part of what is left over the
// least every part needs, and takes up to its full width; the space takes the rest.
// A caption so cut ends in an ellipsis.
struct KeyHintWidths {
    double keys = 0;     // the key caps with the gaps beside them: never cut
    double caption = 0;  // the caption in full
    double least = 0;    // the caption cut to its ellipsis alone
};

struct KeyHintPlace {
    double x = 0;
    double caption = 0;  // the width the caption gets
    bool operator==(const KeyHintPlace&) const = default;
};

struct ChoiceFooterMetrics {
    double padding = 12;  // left and right
    double spacing = 12;  // between the hints and the space
    double leastSpace = 8;
};

std::array<KeyHintPlace, 3> choiceFooterLayout(double width, const std::array<KeyHintWidths, 3>& hints,
                                               const ChoiceFooterMetrics& metrics = {});

// The narrowest footer that shows every caption whole.
double choiceFooterWidth(const std::array<KeyHintWidths, 3>& hints, const ChoiceFooterMetrics& metrics = {});

} // namespace quillfen::kit
