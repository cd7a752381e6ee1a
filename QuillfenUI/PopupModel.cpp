/*
 * Holds the popup's rows and selection, and turns them into what the views print, such as the
 * footer position and the runs of matched letters. Both setters compare, then store, then notify,
 * so a listener that reads the model sees the new value. Rows and selection are set separately, so
 * the selected id may match no row; the lookups allow for that.
 */
#include "QuillfenUI/PopupModel.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "platform/Desktop/Text.hpp"

namespace quillfen::ui {

void PopupModel::setSuggestions(std::vector<completion::Suggestion> suggestions) {
    if (suggestions == suggestions_) {
        return;
    }
    suggestions_ = std::move(suggestions);
    suggestionsChanged.notify();
}

void PopupModel::setSelected(std::int64_t selected) {
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    selectedChanged.notify();
}

std::optional<size_t> selectedIndex(const std::vector<completion::Suggestion>& suggestions, std::int64_t selected) {
    auto it = std::find_if(suggestions.begin(), suggestions.end(),
                           [&](const completion::Suggestion& s) { return s.id == selected; });
    if (it == suggestions.end()) {
        return std::nullopt;
    }
    return static_cast<size_t>(it - suggestions.begin());
}

int footerPosition(const std::vector<completion::Suggestion>& suggestions, std::int64_t selected) {
    auto index = selectedIndex(suggestions, selected);
    return index ? static_cast<int>(*index) + 1 : 1;
}

std::vector<NameRun> nameRuns(std::string_view name, const std::vector<int>& highlights) {
    // The set drops repeated offsets and makes their order irrelevant. For "push" with offsets 0
    // and 1 the runs are "pu" matched and "sh" unmatched.
    std::set<int> marked(highlights.begin(), highlights.end());
    std::vector<NameRun> runs;
    int index = 0;
    for (auto& character : platform::graphemes(name)) {
        bool matched = marked.contains(index++);
        if (runs.empty() || runs.back().matched != matched) {
            runs.push_back({std::move(character), matched});
        } else {
            runs.back().text += character;
        }
    }
    return runs;
}

namespace {
// The order must follow PopupPart::Kind, since the two functions below convert between position
// and enumerator by a cast.
constexpr std::array<std::string_view, 7> partKinds{"icon",      "name",    "description", "background",
                                                    "selection", "details", "footer"};
} // namespace

std::string_view rawValue(PopupPart::Kind kind) { return partKinds[static_cast<size_t>(kind)]; }

std::optional<PopupPart::Kind> popupPartKindFrom(std::string_view raw) {
    for (size_t i = 0; i < partKinds.size(); ++i) {
        if (partKinds[i] == raw) {
            return static_cast<PopupPart::Kind>(i);
        }
    }
    return std::nullopt;
}

} // namespace quillfen::ui
