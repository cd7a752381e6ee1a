#pragma once
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "QuillfenApp/KitModel/AppTheme.hpp"

namespace quillfen::kit {

// The mark in front of an entry's title: a symbol by name or a colour dot. Equal when
// the same case with equal payloads.
struct ChoiceMark {
    struct Symbol {
        std::string name;
        bool operator==(const Symbol&) const = default;
    };
    struct Dot {
        RGBA color;
        bool operator==(const Dot&) const = default;
    };
    std::variant<Symbol, Dot> mark;

    static ChoiceMark symbol(std::string name) { return {Symbol{std::move(name)}}; }
    static ChoiceMark dot(RGBA color) { return {Dot{color}}; }
    bool operator==(const ChoiceMark&) const = default;
};

// A title font other than the kit's 13-point medium: a family (empty: the system's),
// a size in points and a weight on the 100-900 scale.
struct ChoiceFont {
    std::string family;
    double pointSize = 13;
    int weight = 500;
    bool operator==(const ChoiceFont&) const = default;
};

// One entry of a choice control, ready to show.
struct ChoiceItem {
    // Distinct within one list: highlight, keyboard position and scrolling go by it.
    std::string id;
    std::string title;
    std::optional<std::string> aside;
    std::optional<std::string> detail;
    std::optional<ChoiceMark> mark;
    std::optional<ChoiceFont> font;
    std::optional<std::string> section;
    bool isChosen = false;
    // A command, not a value: the keyboard never previews it.
    bool isAction = false;
    std::function<void()> choose;
};

// An entry tied to a value of the caller's type; the menu gives it an id, a chosen state
// and an action.
template <class Value>
struct Choice {
    Value value;
    std::string title;
    std::optional<std::string> aside;
    std::optional<std::string> detail;
    std::optional<ChoiceMark> mark;
    std::optional<ChoiceFont> font;
    std::optional<std::string> section;
};

// What comes before an entry of a shown list: a rule when its section differs from the
// previous entry's (absent and present differ, two absent do not), a header when it has
// a section and is first or follows another section.
struct SectionBreak {
    bool separator = false;
    bool header = false;
    bool operator==(const SectionBreak&) const = default;
};
SectionBreak sectionBreak(const std::optional<std::string>* previous, const std::optional<std::string>& section);

// The first choice whose value equals the selection; none when no choice does.
template <class Value>
const Choice<Value>* currentChoice(std::span<const Choice<Value>> choices, const Value& selection) {
    for (const auto& choice : choices) {
        if (choice.value == selection) {
            return &choice;
        }
    }
    return nullptr;
}

// The menu's entries: one per choice, its id the value's description, chosen when the
// value equals the selection, choosing it sets the value.
template <class Value>
std::vector<ChoiceItem> menuItems(std::span<const Choice<Value>> choices, const Value& selection,
                                  const std::function<std::string(const Value&)>& describe,
                                  const std::function<void(const Value&)>& select) {
    std::vector<ChoiceItem> items;
    items.reserve(choices.size());
    for (const auto& choice : choices) {
        items.push_back(ChoiceItem{
            .id = describe(choice.value),
            .title = choice.title,
            .aside = choice.aside,
            .detail = choice.detail,
            .mark = choice.mark,
            .font = choice.font,
            .section = choice.section,
            .isChosen = choice.value == selection,
            .isAction = false,
            .choose = [select, value = choice.value] { select(value); },
        });
    }
    return items;
}

} // namespace quillfen::kit
