/*
 * Checks the popup's model and the small value helpers around it. The model tests count how often
 * its two signals fire, which must happen only when a list or selection differs from the one held.
 * The rest cover pure functions: the footer's position, the split of a name into matched and
 * unmatched runs, part kinds as text, and the behaviour bits of panels.
 */
#include "QuillfenUI/PopupModel.hpp"
#include "QuillfenUI/WindowTraits.hpp"

#include <gtest/gtest.h>

namespace quillfen::ui {
namespace {

// Fields other than the id and name keep their defaults, so two calls with the same arguments give
// equal suggestions.
completion::Suggestion named(std::int64_t id, std::string name) {
    completion::Suggestion s;
    s.id = id;
    s.displayName = std::move(name);
    return s;
}

TEST(PopupModel, TellsObserversOnlyOfRealChanges) {
    PopupModel model;
    int lists = 0;
    int selections = 0;
    model.suggestionsChanged.connect([&] { ++lists; });
    model.selectedChanged.connect([&] { ++selections; });
    // A new model already has an empty list and selection 0, so neither call is a change.
    model.setSuggestions({});
    model.setSelected(0);
    EXPECT_EQ(lists, 0);
    EXPECT_EQ(selections, 0);

    model.setSuggestions({named(0, "a"), named(1, "b")});
    model.setSuggestions({named(0, "a"), named(1, "b")});
    EXPECT_EQ(lists, 1);
    // This is a copy; editing it leaves the model's own list alone until it is set again.
    auto changed = model.suggestions();
    changed[1].highlights = {0};
    model.setSuggestions(changed);
    EXPECT_EQ(lists, 2) << "lists compare element by element, every field";
    model.setSelected(1);
    model.setSelected(1);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(model.selected(), 1);
}

TEST(PopupModel, FooterPositionCountsFromTheSelectedId) {
    std::vector<completion::Suggestion> list;
    for (int i = 0; i < 12; ++i) {
        list.push_back(named(100 + i, "s"));
    }
    // Ids start at 100, so id 104 is at index 4 and shows as position 5. The argument is an id,
    // not an index.
    EXPECT_EQ(footerPosition(list, 104), 5);
    EXPECT_EQ(footerPosition(list, 4), 1) << "no suggestion has that id";
    // An empty list falls back to position 1 as well.
    EXPECT_EQ(footerPosition({}, 0), 1);
    EXPECT_EQ(selectedIndex(list, 111), 11u);
    // Unlike the footer, the index has no fallback: an unknown id gives nothing.
    EXPECT_FALSE(selectedIndex(list, 0));
}

TEST(NameRuns, SplitAtMatchedCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> highlights;
        std::vector<NameRun> runs;
    };
    // Offsets count whole characters. In the fourth case the accented e is character 0, x is 1 and
    // the last letter is 2, so offsets 1 and 2 join into one run although they span three bytes.
    const Case cases[] = {
        {"first and third, past the end ignored", "abc", {0, 2, 40}, {{"a", true}, {"b", false}, {"c", true}}},
        {"neighbours join", "abcd", {1, 2}, {{"a", false}, {"bc", true}, {"d", false}}},
        {"nothing matched", "ls", {}, {{"ls", false}}},
        {"characters, not bytes", "e\xCC\x81x\xC3\xA9", {1, 2}, {{"e\xCC\x81", false}, {"x\xC3\xA9", true}}},
        {"negative offsets ignored", "ab", {-1}, {{"ab", false}}},
        {"empty name", "", {0}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nameRuns(c.text, c.highlights), c.runs) << c.name;
    }
}

TEST(PopupPart, KindsRoundTripAndPartsCompareByPayload) {
    for (auto kind : {PopupPart::Kind::icon, PopupPart::Kind::name, PopupPart::Kind::description,
                      PopupPart::Kind::background, PopupPart::Kind::selection, PopupPart::Kind::details,
                      PopupPart::Kind::footer}) {
        // Goes to text and back, so a kind missing from either direction shows here.
        EXPECT_EQ(popupPartKindFrom(rawValue(kind)), kind);
    }
    EXPECT_FALSE(popupPartKindFrom("grip"));
    PopupPart a{PopupPart::Kind::name, std::nullopt, 3};
    PopupPart b{PopupPart::Kind::name, std::nullopt, 4};
    PopupPart c{PopupPart::Kind::icon, IconKind::command, 3};
    PopupPart d{PopupPart::Kind::icon, IconKind::option, 3};
    // These differ in the last number alone, and the next pair in the icon kind alone.
    EXPECT_NE(a, b);
    EXPECT_NE(c, d);
    EXPECT_EQ(c, (PopupPart{PopupPart::Kind::icon, IconKind::command, 3}));
}

TEST(WindowTraits, PanelsAddTheirOwnBehaviour) {
    auto popup = WindowTraits::panel(WindowTraits::floating, WindowTraits::canJoinAllSpaces);
    // 1 for joining all spaces plus 8, 64 and 256 from every panel makes 329, which is 0x149.
    EXPECT_EQ(popup.collectionBehavior, 0x149u);
    EXPECT_EQ(popup.level, WindowTraits::floating);
    auto status = WindowTraits::panel(WindowTraits::popUpMenu, WindowTraits::moveToActiveSpace);
    // The same 328 with 2 instead of 1.
    EXPECT_EQ(status.collectionBehavior, 0x14Au);
    EXPECT_EQ(status.level, WindowTraits::popUpMenu);
}

} // namespace
} // namespace quillfen::ui
