#include "QuillfenApp/KitModel/FailureNote.hpp"

#include "platform/Desktop/Text.hpp"

namespace quillfen::kit {

FailureNoteLayout failureNoteLayout(std::string_view details, bool collapsed, bool expanded, bool canRetry) {
    FailureNoteLayout layout;
    layout.foldable = collapsed || details.find('\n') != std::string_view::npos ||
                      platform::graphemeCount(details) > failureDetailFoldLength;
    layout.showsDetail = !details.empty() && (expanded || !collapsed);
    layout.detailLines = expanded ? 0 : 2;
    if (canRetry) {
        layout.actions.emplace_back("Try Again");
    }
    if (layout.foldable && !details.empty()) {
        layout.foldTitle = expanded ? "Hide Details" : "Details";
        layout.actions.push_back(layout.foldTitle);
    }
    layout.actions.emplace_back("Copy Details");
    layout.actions.emplace_back("Report\u2026");
    return layout;
}

} // namespace quillfen::kit
