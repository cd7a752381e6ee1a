#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenCompletion/Completion.hpp"
#include "QuillfenUI/ChangeSignal.hpp"
#include "QuillfenUI/IconKind.hpp"

namespace quillfen::ui {

// What the popup's views show: the rows and the id of the selected one. Assigning an
// equal value tells no one, so a repeated show does not rebuild the views.
class PopupModel {
public:
    const std::vector<completion::Suggestion>& suggestions() const { return suggestions_; }
    std::int64_t selected() const { return selected_; }

    void setSuggestions(std::vector<completion::Suggestion> suggestions);
    void setSelected(std::int64_t selected);

    ChangeSignal<> suggestionsChanged;
    ChangeSignal<> selectedChanged;

private:
    std::vector<completion::Suggestion> suggestions_;
    std::int64_t selected_ = 0;
};

// The index of the suggestion whose id is selected, if any.
std::optional<size_t> selectedIndex(const std::vector<completion::Suggestion>& suggestions, std::int64_t selected);
// "5 of 12" counts from 1; a missing selection counts as the first.
int footerPosition(const std::vector<completion::Suggestion>& suggestions, std::int64_t selected);

// A piece of a name drawn in one style: the matched characters apart from the rest.
struct NameRun {
    std::string text;
    bool matched = false;
    bool operator==(const NameRun&) const = default;
};
// Splits a name at its highlighted characters (grapheme offsets); offsets past the end
// are ignored.
std::vector<NameRun> nameRuns(std::string_view name, const std::vector<int>& highlights);

// The parts of the popup a host may wrap (the settings window makes them clickable).
struct PopupPart {
    enum class Kind { icon, name, description, background, selection, details, footer };
    Kind kind = Kind::background;
    // Set for icon only.
    std::optional<IconKind> icon;
    // The suggestion's id, for icon, name and description.
    std::optional<std::int64_t> row;

    bool operator==(const PopupPart&) const = default;
    auto operator<=>(const PopupPart&) const = default;
};
std::string_view rawValue(PopupPart::Kind kind);
std::optional<PopupPart::Kind> popupPartKindFrom(std::string_view raw);

// The actions of the popup's context menu.
enum class PopupMenuAction { toggleDetails, toggleHints, toggleDescriptions, resetSize, openSettings };

} // namespace quillfen::ui
