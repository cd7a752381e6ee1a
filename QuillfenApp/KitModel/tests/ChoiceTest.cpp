#include "QuillfenApp/KitModel/Choice.hpp"

#include <gtest/gtest.h>

using namespace quillfen::kit;

namespace {

RGBA rgb(double red, double green, double blue, double alpha = 1) {
    return RGBA{.red = red, .green = green, .blue = blue, .alpha = alpha};
}

std::string describeInt(const int& value) { return std::to_string(value); }

} // namespace

TEST(ChoiceMarks, EqualOnlyInTheSameCaseWithEqualPayloads) {
    struct Case {
        const char* name;
        ChoiceMark a;
        ChoiceMark b;
        bool equal;
    };
    const Case cases[] = {
        {"same symbol", ChoiceMark::symbol("checkmark"), ChoiceMark::symbol("checkmark"), true},
        {"other symbol", ChoiceMark::symbol("checkmark"), ChoiceMark::symbol("xmark"), false},
        {"symbol names compare as text", ChoiceMark::symbol("Checkmark"), ChoiceMark::symbol("checkmark"), false},
        {"equal dots", ChoiceMark::dot(rgb(1, 0, 0)), ChoiceMark::dot(rgb(1, 0, 0)), true},
        {"dots of other colours", ChoiceMark::dot(rgb(1, 0, 0)), ChoiceMark::dot(rgb(1, 0, 0.01)), false},
        {"dots of other opacity", ChoiceMark::dot(rgb(1, 0, 0)), ChoiceMark::dot(rgb(1, 0, 0, 0)), false},
        {"a symbol never equals a dot", ChoiceMark::symbol("circle.fill"), ChoiceMark::dot(rgb(0, 0, 0)), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        EXPECT_EQ(c.b == c.a, c.equal) << c.name;
    }
}

TEST(ChoiceSections, HeadersAndSeparatorsFollowRunsOfSections) {
    using Section = std::optional<std::string>;
    struct Case {
        const char* name;
        std::vector<Section> sections;
        std::vector<SectionBreak> breaks;
    };
    const SectionBreak none{};
    const SectionBreak header{.separator = false, .header = true};
    const SectionBreak rule{.separator = true, .header = false};
    const SectionBreak both{.separator = true, .header = true};
    const Case cases[] = {
        {"A, A, B, none, A", {"A", "A", "B", std::nullopt, "A"}, {header, none, both, rule, both}},
        {"no sections at all", {std::nullopt, std::nullopt}, {none, none}},
        {"a section after entries without", {std::nullopt, "A", "A"}, {none, both, none}},
        {"an empty name is a section", {"", ""}, {header, none}},
    };
    for (const auto& c : cases) {
        std::vector<SectionBreak> breaks;
        for (size_t i = 0; i < c.sections.size(); ++i) {
            breaks.push_back(sectionBreak(i == 0 ? nullptr : &c.sections[i - 1], c.sections[i]));
        }
        EXPECT_EQ(breaks, c.breaks) << c.name;
    }
}

TEST(ChoiceMenuItems, OnePerChoiceCopiedAndChosenByEquality) {
    const std::vector<Choice<int>> choices{
        {.value = 1, .title = "One", .aside = "first", .mark = ChoiceMark::symbol("1.circle"), .section = "Odd"},
        {.value = 2, .title = "Two", .detail = "the second", .font = ChoiceFont{.family = "Mono", .pointSize = 12}},
        {.value = 3, .title = "Three"},
    };
    int selection = 2;
    const auto items = menuItems<int>(choices, selection, describeInt, [&](const int& v) { selection = v; });
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, "1");
    EXPECT_EQ(items[0].title, "One");
    EXPECT_EQ(items[0].aside, "first");
    EXPECT_EQ(items[0].mark, ChoiceMark::symbol("1.circle"));
    EXPECT_EQ(items[0].section, "Odd");
    EXPECT_EQ(items[1].detail, "the second");
    EXPECT_EQ(items[1].font, (ChoiceFont{.family = "Mono", .pointSize = 12}));
    EXPECT_FALSE(items[2].font);
    EXPECT_EQ((std::vector<bool>{items[0].isChosen, items[1].isChosen, items[2].isChosen}),
              (std::vector<bool>{false, true, false}));
    for (const auto& item : items) {
        EXPECT_FALSE(item.isAction) << item.id;
    }
    items[2].choose();
    EXPECT_EQ(selection, 3);
    items[0].choose();
    EXPECT_EQ(selection, 1);
    EXPECT_EQ(currentChoice<int>(choices, 3), &choices[2]);
}

TEST(ChoiceMenuItems, EqualValuesAreAllCheckedAndTheFirstIsCurrent) {
    const std::vector<Choice<int>> choices{{.value = 5, .title = "Five"}, {.value = 7, .title = "Seven"},
                                           {.value = 5, .title = "Also five"}};
    const auto items = menuItems<int>(choices, 5, describeInt, [](const int&) {});
    EXPECT_TRUE(items[0].isChosen);
    EXPECT_FALSE(items[1].isChosen);
    EXPECT_TRUE(items[2].isChosen);
    // Equal descriptions give equal ids: the list cannot tell those entries apart.
    EXPECT_EQ(items[0].id, items[2].id);
    EXPECT_EQ(currentChoice<int>(choices, 5), &choices[0]);
}

TEST(ChoiceMenuItems, ASelectionNoChoiceHoldsChecksNothing) {
    const std::vector<Choice<std::string>> choices{{.value = "light", .title = "Light"},
                                                   {.value = "dark", .title = "Dark"}};
    const auto items =
        menuItems<std::string>(choices, "sepia", [](const std::string& v) { return v; }, [](const std::string&) {});
    EXPECT_FALSE(items[0].isChosen);
    EXPECT_FALSE(items[1].isChosen);
    EXPECT_EQ(items[1].id, "dark");
    EXPECT_EQ(currentChoice<std::string>(choices, "sepia"), nullptr);
}
