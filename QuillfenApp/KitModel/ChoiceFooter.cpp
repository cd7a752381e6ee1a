#include "QuillfenApp/KitModel/ChoiceFooter.hpp"

#include <algorithm>
#include <numeric>

namespace quillfen::kit {

std::array<KeyHintPlace, 3> choiceFooterLayout(double width, const std::array<KeyHintWidths, 3>& hints,
                                               const ChoiceFooterMetrics& metrics) {
    std::array<double, 3> least{};
    std::array<double, 3> full{};
    for (size_t i = 0; i < hints.size(); ++i) {
        full[i] = hints[i].keys + hints[i].caption;
        least[i] = hints[i].keys + std::min(hints[i].caption, hints[i].least);
    }
    // Three gaps: hint, hint, space, hint.
    const double row = width - 2 * metrics.padding - 3 * metrics.spacing - metrics.leastSpace;
    double extra = row - std::accumulate(least.begin(), least.end(), 0.0);

    std::array<size_t, 3> order{0, 1, 2};
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return full[a] - least[a] < full[b] - least[b]; });
    std::array<double, 3> taken = least;
    for (size_t n = 0; n < order.size(); ++n) {
        const size_t i = order[n];
        const double share = std::max(0.0, extra) / static_cast<double>(order.size() - n);
        const double grow = std::min(full[i] - least[i], share);
        taken[i] += grow;
        extra -= grow;
    }

    auto place = [&](size_t i, double x) { return KeyHintPlace{.x = x, .caption = taken[i] - hints[i].keys}; };
    const double second = metrics.padding + taken[0] + metrics.spacing;
    return {place(0, metrics.padding), place(1, second), place(2, width - metrics.padding - taken[2])};
}

double choiceFooterWidth(const std::array<KeyHintWidths, 3>& hints, const ChoiceFooterMetrics& metrics) {
    double width = 2 * metrics.padding + 3 * metrics.spacing + metrics.leastSpace;
    for (const auto& hint : hints) {
        width += hint.keys + hint.caption;
    }
    return width;
}

} // namespace quillfen::kit
