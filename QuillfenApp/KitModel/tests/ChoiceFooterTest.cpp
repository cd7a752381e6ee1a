#include "QuillfenApp/KitModel/ChoiceFooter.hpp"

#include <gtest/gtest.h>

using namespace quillfen::kit;

namespace {

// Preview mode's hints as measured in the kit: "↑" "↓" then "preview", "↵" then
// "apply", "esc" then "restore"; the keys include the gaps and the caption's lead.
constexpr std::array<KeyHintWidths, 3> previewHints{{{42, 41, 11}, {22, 28, 11}, {30, 38, 11}}};

struct FooterCase {
    const char* name;
    double width;
    std::array<KeyHintWidths, 3> hints;
    std::array<KeyHintPlace, 3> places;
};

} // namespace

TEST(ChoiceFooterLayout, Places) {
    const FooterCase cases[] = {
        {"room for all: the third at the trailing edge", 320, previewHints, {{{12, 41}, {107, 28}, {240, 38}}}},
        {"exactly the room for all", 269, previewHints, {{{12, 41}, {107, 28}, {189, 38}}}},
        // The least flexible caption ("apply") is offered its share first and takes it
        // all; what is left is shared out to "restore", then "preview".
        {"one point short cuts the most flexible", 268, previewHints, {{{12, 40}, {106, 28}, {188, 38}}}},
        {"240 points", 240, previewHints, {{{12, 26}, {92, 26}, {172, 26}}}},
        // 35 points over the least, a third to each.
        {"230 points", 230, previewHints,
         {{{12, 11 + 35.0 / 3}, {12 + 53 + 35.0 / 3 + 12, 11 + 35.0 / 3}, {230 - 12 - 41 - 35.0 / 3, 11 + 35.0 / 3}}}},
        {"too narrow: captions down to their ellipsis, keys whole", 150, previewHints,
         {{{12, 11}, {77, 11}, {97, 11}}}},
        {"a caption shorter than an ellipsis is never widened", 100, {{{10, 5, 11}, {10, 5, 11}, {10, 5, 11}}},
         {{{12, 5}, {39, 5}, {73, 5}}}},
        {"a short caption stays whole and leaves its share to the others", 158,
         {{{10, 60, 10}, {10, 40, 10}, {10, 12, 10}}}, {{{12, 24}, {58, 24}, {124, 12}}}},
    };
    for (const auto& c : cases) {
        const auto places = choiceFooterLayout(c.width, c.hints);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(places[i].x, c.places[i].x) << c.name << ", hint " << i;
            EXPECT_DOUBLE_EQ(places[i].caption, c.places[i].caption) << c.name << ", hint " << i;
        }
    }
}

// At any width with room for the least of each, the hints keep their gaps and the space
// its least, and the third ends at the trailing padding.
TEST(ChoiceFooterLayout, NothingOverlapsAtAnyWidthWithRoom) {
    for (double width = 195; width <= 400; width += 0.5) {
        const auto places = choiceFooterLayout(width, previewHints);
        double end[3];
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_GE(places[i].caption, previewHints[i].least) << width;
            EXPECT_LE(places[i].caption, previewHints[i].caption) << width;
            end[i] = places[i].x + previewHints[i].keys + places[i].caption;
        }
        EXPECT_DOUBLE_EQ(places[0].x, 12) << width;
        EXPECT_DOUBLE_EQ(places[1].x, end[0] + 12) << width;
        EXPECT_GE(places[2].x - end[1], 12 + 8 + 12 - 1e-9) << width;
        EXPECT_DOUBLE_EQ(end[2], width - 12) << width;
    }
}
