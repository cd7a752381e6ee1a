#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuillfenColors/ColorScheme.hpp"

namespace quillfen::terminalpane {

// The Colors tab's scheme gallery: which tiles it shows, how many per row, and which
// rows stay when it is folded. Worked out again from the look on every redraw.

enum class SchemeFilter { all, dark, light };
std::string_view rawValue(SchemeFilter filter);
std::optional<SchemeFilter> schemeFilterFromRaw(std::string_view raw);

// Background, foreground and the sixteen ANSI colours; name, appearance, cursor,
// selection and syntax colours do not count.
bool sameColors(const colors::ColorScheme& a, const colors::ColorScheme& b);

struct SchemeItem {
    // "yours", or "preset:" and the library id.
    std::string id;
    std::string title;
    std::optional<std::string> symbol;
    std::string spokenTitle;
    colors::ColorScheme scheme;
    bool isSelected = false;
    // None for the custom colours.
    std::optional<std::string> preset;
};

using Presets = std::vector<std::pair<std::string, colors::ColorScheme>>;

// The custom colours first unless a library scheme has the same colours, then the
// library schemes that pass the filter and the search, in library order.
std::vector<SchemeItem> galleryItems(const colors::ColorScheme& custom, const Presets& presets,
                                     std::string_view query, SchemeFilter filter);
// At least 150 points a column with 14 between them; one before the first measurement.
int galleryColumns(double width);
// Only the unfiltered, unsearched gallery with more tiles than columns folds.
bool galleryCanFold(std::string_view query, SchemeFilter filter, std::size_t items, int columns);
// The rows shown (indexes of rows of `columns` tiles): all, or folded the one holding
// the first selected tile (the first row when none is selected).
std::vector<std::size_t> shownRows(const std::vector<SchemeItem>& items, int columns, bool folded);

namespace ColorsTabText {
std::string searchPrompt(std::size_t schemes);
std::string foldButton(bool folded, std::size_t items);
std::string noMatch(std::string_view query);
// "Black" … "White", then "Bright black" … "Bright white".
std::string ansiLabel(int index);
} // namespace ColorsTabText

} // namespace quillfen::terminalpane
