/*
 * Prints popups as text and answers each placement inside show itself, so none is pending when
 * hide comes.
 */
#include "QuillfenAutocomplete/TextPresenter.hpp"

#include <fmt/format.h>

namespace quillfen::autocomplete {

std::string TextPresenter::popupLine(const PopupContent& content) {
    std::string line = fmt::format("[{}] popup: ", content.pid);
    const std::size_t rows = std::min(content.suggestions.size(), maxRows);
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0) {
            line += " | ";
        }
        // With selected at 8 or more, no printed row gets the marker.
        line += i == content.selected ? "> " : "  ";
        line += completion::escapingControlCharacters(content.suggestions[i].displayName);
    }
    // Ten suggestions give eight rows and " (+2)".
    if (content.suggestions.size() > maxRows) {
        line += fmt::format(" (+{})", content.suggestions.size() - maxRows);
    }
    return line;
}

void TextPresenter::show(const PopupContent& content, Placed placed) {
    print_(popupLine(content));
    // Set before placed runs, so a hide called from that callback still prints its line.
    shown_ = true;
    placed(true);
}

void TextPresenter::hide() {
    if (shown_) {
        print_("popup hidden");
    }
    shown_ = false;
}

} // namespace quillfen::autocomplete
