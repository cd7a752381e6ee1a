#pragma once
// The median of a benchmark's per-iteration figures: one iteration slowed by the machine
// moves it far less than it moves a mean or the last iteration.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace quillfen::bench {

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) {
        return *middle;
    }
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

} // namespace quillfen::bench
