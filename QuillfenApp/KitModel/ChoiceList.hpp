#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenApp/KitModel/Choice.hpp"

namespace quillfen::kit {

// The query as entries are matched against it: spaces and tabs off both ends, lower-cased
// by the locale-independent mapping, in canonical composition.
std::string choiceQueryKey(std::string_view query);

// The four keys a choice list handles.
enum class ChoiceKey { up, down, enter, escape };

// A choice list's state and keyboard rules, apart from any view: the highlight, the
// position reached by the arrow keys, the search, and the promise to its owner that a
// list leaving in preview mode without a committed choice restores exactly once.
class ChoiceListState {
public:
    struct Actions {
        // The owner puts back what it had before the list previewed anything.
        std::function<void()> restore;
        // The owner dismisses the list.
        std::function<void()> close;
    };

    ChoiceListState(std::vector<ChoiceItem> items, bool previews, Actions actions);

    // New entries for a list already shown (its owner's value moved, say): the search,
    // highlight, keyboard position and commitment stay.
    void setItems(std::vector<ChoiceItem> items);
    void setPreviews(bool previews) { previews_ = previews; }
    // The list is shown: highlight the chosen entry, else the first.
    void show();
    void setQuery(std::string query);
    // Whether the key was handled.
    bool handle(ChoiceKey key);
    // The pointer entered an entry's row.
    void hover(std::string_view id);
    // A click on an entry's row.
    void click(std::string_view id);
    // The list went away, for whatever reason; only the first call counts.
    void goAway();

    // Positions in items() of the entries passing the query, in order; computed afresh.
    std::vector<size_t> filtered() const;
    const std::vector<ChoiceItem>& items() const { return items_; }
    bool previews() const { return previews_; }
    const std::string& query() const { return query_; }
    const std::optional<std::string>& highlighted() const { return highlighted_; }
    const std::optional<std::string>& keyed() const { return keyed_; }
    bool committed() const { return committed_; }
    // More than ten entries (before filtering) sit in a scroll view.
    bool scrolls() const { return items_.size() > 10; }
    // The note under a search that matches nothing, quoting the query as typed.
    std::string emptyNote() const;

private:
    bool moveHighlight(ChoiceKey key);
    void commit(const ChoiceItem& item);
    const ChoiceItem* find(std::string_view id) const;

    std::vector<ChoiceItem> items_;
    // Each entry's title and aside as the query key is made, once per list.
    std::vector<std::string> titleKeys_;
    std::vector<std::optional<std::string>> asideKeys_;
    bool previews_;
    Actions actions_;
    std::string query_;
    std::optional<std::string> highlighted_;
    std::optional<std::string> keyed_;
    bool committed_ = false;
    bool gone_ = false;
};

} // namespace quillfen::kit
