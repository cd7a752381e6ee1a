#include "QuillfenApp/KitModel/PageTabs.hpp"

#include <gtest/gtest.h>

using namespace quillfen::kit;

TEST(PageTabLabel, TitleAndCount) {
    struct Row {
        const char* title;
        std::optional<long long> count;
        const char* label;
    };
    const Row rows[] = {
        {"Apps", std::nullopt, "Apps"},
        {"Apps", 3, "Apps, 3"},
        {"Apps", 0, "Apps, 0"},
        {"Other Managers", 12, "Other Managers, 12"},
        {"", 1, ", 1"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(tabAccessibilityLabel(r.title, r.count), r.label) << r.title;
    }
}

TEST(PageTabShortcut, DigitsOneToNine) {
    EXPECT_EQ(tabShortcut(1), "Ctrl+Alt+1");
    EXPECT_EQ(tabShortcut(2), "Ctrl+Alt+2");
    EXPECT_EQ(tabShortcut(9), "Ctrl+Alt+9");
    EXPECT_EQ(tabShortcut(10), std::nullopt);
    EXPECT_EQ(tabShortcut(0), std::nullopt);
}
