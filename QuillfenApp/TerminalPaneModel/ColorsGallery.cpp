/*
 * Turns the custom colours, the library schemes, the search text and the filter into gallery
 * tiles, and works out how the tiles fall into rows. The width gives the columns, galleryCanFold
 * uses them with the tile count, and shownRows picks the rows to draw. The same column count has
 * to go to both, or the row indexes will not fit the layout. Nothing is stored between calls;
 * selection is found by comparing colours and not by a remembered id.
 */
#include "QuillfenApp/TerminalPaneModel/ColorsGallery.hpp"

#include <algorithm>
#include <array>

#include "QuillfenIcons/NerdFonts.hpp"

namespace quillfen::terminalpane {

namespace {

// Trims and lowercases the query. Text made of blanks gives an empty key, which passesSearch
// accepts for every scheme.
std::string searchKey(std::string_view query) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto start = query.find_first_not_of(blanks);
    if (start == std::string_view::npos) {
        return {};
    }
    const auto end = query.find_last_not_of(blanks);
    return icons::NerdFonts::lowercased(query.substr(start, end - start + 1));
}

bool passesFilter(const colors::ColorScheme& scheme, SchemeFilter filter) {
    switch (filter) {
    case SchemeFilter::all:
        return true;
    case SchemeFilter::dark:
        return scheme.appearance == colors::ColorScheme::Appearance::dark;
    case SchemeFilter::light:
        return scheme.appearance == colors::ColorScheme::Appearance::light;
    }
    return true;
}

bool passesSearch(const std::string& id, const colors::ColorScheme& scheme, const std::string& key) {
    // A match in either the name or the id is enough, and it may be anywhere inside them.
    return key.empty() || icons::NerdFonts::lowercased(scheme.name).find(key) != std::string::npos ||
           id.find(key) != std::string::npos;
}

} // namespace

std::string_view rawValue(SchemeFilter filter) {
    switch (filter) {
    case SchemeFilter::all:
        return "all";
    case SchemeFilter::dark:
        return "dark";
    case SchemeFilter::light:
        return "light";
    }
    return "all";
}

std::optional<SchemeFilter> schemeFilterFromRaw(std::string_view raw) {
    // Goes through rawValue, so both directions share one set of spellings. The match is exact:
    // "Dark" gives nothing.
    for (SchemeFilter filter : {SchemeFilter::all, SchemeFilter::dark, SchemeFilter::light}) {
        if (rawValue(filter) == raw) {
            return filter;
        }
    }
    return std::nullopt;
}

bool sameColors(const colors::ColorScheme& a, const colors::ColorScheme& b) {
    return a.background == b.background && a.foreground == b.foreground && a.ansi == b.ansi;
}

std::vector<SchemeItem> galleryItems(const colors::ColorScheme& custom, const Presets& presets,
                                     std::string_view query, SchemeFilter filter) {
    std::vector<SchemeItem> items;
    // Compared with the whole library, before filter and search. If the matching scheme is then
    // filtered out, the gallery has no selected tile, but the colours are not mislabelled as
    // "Yours".
    const bool yours = std::none_of(presets.begin(), presets.end(),
                                    [&](const auto& preset) { return sameColors(preset.second, custom); });
    if (yours) {
        // Added ahead of the loop, so neither the search nor the filter hides the custom tile.
        items.push_back({.id = "yours",
                         .title = "Yours",
                         .symbol = "paintbrush.pointed.fill",
                         .spokenTitle = "Your own colors",
                         .scheme = custom,
                         .isSelected = true,
                         .preset = std::nullopt});
    }
    const std::string key = searchKey(query);
    for (const auto& [id, scheme] : presets) {
        if (!passesFilter(scheme, filter) || !passesSearch(id, scheme, key)) {
            continue;
        }
        // The prefix keeps a library id of "yours" from clashing with the custom tile's id.
        // Library schemes with equal colours are both marked selected, which is why shownRows
        // looks for the first one.
        items.push_back({.id = "preset:" + id,
                         .title = scheme.name,
                         .symbol = std::nullopt,
                         .spokenTitle = scheme.name + " colors",
                         .scheme = scheme,
                         .isSelected = !yours && sameColors(scheme, custom),
                         .preset = id});
    }
    return items;
}

int galleryColumns(double width) {
    // n columns need 150n + 14(n - 1) points, hence the extra 14 over 164. A width of 478 gives
    // 492 / 164 = 3 columns, while 477 gives 2. Testing before the cast turns zero and negative
    // widths into one column.
    const double columns = (width + 14) / 164;
    return columns >= 1 ? static_cast<int>(columns) : 1;
}

bool galleryCanFold(std::string_view query, SchemeFilter filter, std::size_t items, int columns) {
    // The bound is applied before the cast, as a negative count would become a huge unsigned
    // number.
    return query.empty() && filter == SchemeFilter::all && items > static_cast<std::size_t>(std::max(columns, 1));
}

std::vector<std::size_t> shownRows(const std::vector<SchemeItem>& items, int columns, bool folded) {
    const std::size_t perRow = static_cast<std::size_t>(std::max(columns, 1));
    // Rounds up so a part-filled last row counts: 7 tiles at 3 per row give 9 / 3 = 3 rows.
    const std::size_t rows = (items.size() + perRow - 1) / perRow;
    if (!folded) {
        std::vector<std::size_t> all(rows);
        for (std::size_t row = 0; row < rows; ++row) {
            all[row] = row;
        }
        return all;
    }
    // No tiles means no rows. Without this check the fallback below would return row 0 of an empty
    // gallery.
    if (rows == 0) {
        return {};
    }
    const auto selected = std::find_if(items.begin(), items.end(), [](const SchemeItem& item) { return item.isSelected; });
    const std::size_t index = selected == items.end() ? 0 : static_cast<std::size_t>(selected - items.begin());
    // Integer division maps a tile to its row: tile 7 at 3 per row is in row 2.
    return {index / perRow};
}

namespace ColorsTabText {

std::string searchPrompt(std::size_t schemes) { return "Search " + std::to_string(schemes) + " schemes"; }

std::string foldButton(bool folded, std::size_t items) {
    return folded ? "Show All (" + std::to_string(items) + ")" : "Show Less";
}

std::string noMatch(std::string_view query) { return "No scheme named like “" + std::string(query) + "”."; }

std::string ansiLabel(int index) {
    static constexpr std::array<std::string_view, 8> names = {"black", "red", "green", "yellow",
                                                              "blue",  "magenta", "cyan", "white"};
    // The second remainder keeps the array index within 0...7 for negative input too, as % keeps
    // the sign in C++. Index 9 gives 1, so "Bright red".
    const std::string name(names[static_cast<std::size_t>(((index % 8) + 8) % 8)]);
    if (index >= 8) {
        return "Bright " + name;
    }
    std::string label = name;
    // Plain ASCII arithmetic, which holds because the names above start with lower-case letters.
    // The label is a copy, so the static table is untouched.
    label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label;
}

} // namespace ColorsTabText

} // namespace quillfen::terminalpane
