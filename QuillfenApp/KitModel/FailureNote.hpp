#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::kit {

// What a failure note shows for a report's cleaned details, as decided on every redraw.
struct FailureNoteLayout {
    // The detail folds when the caller asks, or when it is long or has several lines.
    bool foldable = false;
    bool showsDetail = false;
    // Lines of the detail shown; 0: all of them.
    int detailLines = 0;
    // The fold button's title; empty: no fold button.
    std::string foldTitle;
    // The action row's titles, in order.
    std::vector<std::string> actions;
    bool operator==(const FailureNoteLayout&) const = default;
};

// Details longer than this many characters fold.
inline constexpr std::size_t failureDetailFoldLength = 140;

FailureNoteLayout failureNoteLayout(std::string_view details, bool collapsed, bool expanded, bool canRetry);

} // namespace quillfen::kit
