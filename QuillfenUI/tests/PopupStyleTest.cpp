/*
 * Checks PopupStyle as stored JSON, as the target of presets and as the source of the popup's
 * sizes and colours. Text or JSON that is not an object reads as nothing, while an unusable field
 * falls back without spoiling the others, and an encoded style decodes to an equal one. The preset
 * tests apply one preset after another to see which fields are overwritten and which survive. The
 * metric tests start from the default style, 13 points and 440 wide, and change the width or the
 * switches to cross a boundary.
 */
#include "QuillfenUI/PopupStyle.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillfen::ui {
namespace {

using nlohmann::json;
using color::RGBA;

// Reads a value that is expected to be an object. A failed read is recorded and the default style
// returned, so the caller's checks still run; ASSERT_TRUE could not be used here, because it needs
// a function returning void.
PopupStyle read(const json& value) {
    auto style = PopupStyle::fromJson(value);
    EXPECT_TRUE(style) << value.dump();
    return style.value_or(PopupStyle{});
}

// Finds a preset by its exact name, case included. An unknown name throws, so a misspelt one fails
// the test instead of comparing against some other preset. The result refers into the list that
// all() gives and is not a copy.
const PopupPreset& preset(std::string_view name) {
    for (const auto& p : PopupPreset::all()) {
        if (p.name == name) {
            return p;
        }
    }
    throw std::out_of_range(std::string(name));
}

TEST(PopupStyle, AnEmptyObjectReadsAsTheDefaultStyle) { EXPECT_EQ(read(json::object()), PopupStyle{}); }

TEST(PopupStyle, NumbersAreClampedOnRead) {
    struct Case {
        const char* name;
        json value;
        double fontSize, width, opacity, radius;
        int rows;
    };
    // The case names follow the font size, not the other numbers: "above" also holds a width of
    // 100, which rises to 320, and "inside" an opacity of 2, which drops to 1. The row count 12.0
    // is accepted as 12 because it is whole.
    const Case cases[] = {
        {"above", {{"fontSize", 40}, {"width", 100}, {"maxVisibleRows", 1}}, 24, 320, 0.95, 8, 3},
        {"below", {{"fontSize", 2}, {"width", 5000}, {"maxVisibleRows", 99}, {"backgroundOpacity", 0.1}, {"cornerRadius", -3}},
         10, 1000, 0.3, 0, 20},
        {"inside", {{"fontSize", 15.5}, {"width", 500}, {"maxVisibleRows", 12.0}, {"backgroundOpacity", 2}, {"cornerRadius", 40}},
         15.5, 500, 1, 16, 12},
        // A row count that is not a whole number is the wrong type: the default.
        {"fractional rows", {{"maxVisibleRows", 8.5}}, 13, 440, 0.95, 8, 8},
    };
    for (const auto& c : cases) {
        auto style = read(c.value);
        EXPECT_EQ(style.fontSize, c.fontSize) << c.name;
        EXPECT_EQ(style.width, c.width) << c.name;
        EXPECT_EQ(style.backgroundOpacity, c.opacity) << c.name;
        EXPECT_EQ(style.cornerRadius, c.radius) << c.name;
        EXPECT_EQ(style.maxVisibleRows, c.rows) << c.name;
    }
    // Compares the whole style, to show that clamping three fields left the rest at their
    // defaults.
    PopupStyle expected;
    expected.fontSize = 24;
    expected.width = 320;
    expected.maxVisibleRows = 3;
    EXPECT_EQ(read(cases[0].value), expected);
}

TEST(PopupStyle, ABadKeyFallsBackOnItsOwn) {
    // Unknown names and wrong types sit beside good values here, and the good ones, such as
    // showHints and learnsFrom, must still be read. In the command list a single element that is
    // not a string, the 3, empties the list, vim included.
    auto style = read({{"theme", "sepia"}, {"boldMatches", "no"}, {"showHints", false}, {"background", 3},
                       {"learnsFrom", "picks"}, {"descriptionAlignment", "trailing"}, {"fontFamily", 12},
                       {"commandsWithoutPopup", {"vim", 3}}, {"unknown", true}});
    EXPECT_EQ(style.theme, PopupStyle::Theme::system);
    EXPECT_TRUE(style.boldMatches);
    EXPECT_FALSE(style.showHints);
    EXPECT_EQ(style.background, PopupStyle::Background::vibrant);
    EXPECT_EQ(style.learnsFrom, completion::UsageLearning::picks);
    EXPECT_EQ(style.descriptionAlignment, PopupStyle::DescriptionAlignment::trailing);
    EXPECT_FALSE(style.fontFamily);
    EXPECT_TRUE(style.commandsWithoutPopup.empty());
    EXPECT_EQ(read({{"commandsWithoutPopup", {"vim", "less"}}}).commandsWithoutPopup,
              (std::vector<std::string>{"vim", "less"}));
}

TEST(PopupStyle, AColourWithoutAlphaFallsBack) {
    json noAlpha = {{"red", 1}, {"green", 0}, {"blue", 0}};
    json full = {{"red", 1}, {"green", 0}, {"blue", 0}, {"alpha", 0.5}};
    // The fallback depends on the field: textColor is optional and becomes unset, while
    // backgroundColor must hold a value and returns to its default. A null reads as unset too.
    auto style = read({{"textColor", noAlpha}, {"backgroundColor", noAlpha}, {"matchColor", full},
                       {"gradientColor", full}, {"selectionColor", nullptr}});
    EXPECT_FALSE(style.textColor);
    EXPECT_EQ(style.backgroundColor, PopupStyle{}.backgroundColor);
    EXPECT_EQ(style.matchColor, (RGBA{1, 0, 0, 0.5}));
    EXPECT_EQ(style.gradientColor, (RGBA{1, 0, 0, 0.5}));
    EXPECT_FALSE(style.selectionColor);
}

// Icons are all or nothing, unlike the other fields: an unreadable entry empties the map, but the
// width beside it is still read.
TEST(PopupStyle, OneBadIconOverrideDropsTheWholeMap) {
    json star = {{"glyph", {{"symbol", {{"_0", "star"}}}}}};
    auto good = read({{"icons", {{"option", star}}}, {"width", 500}});
    ASSERT_EQ(good.icons.size(), 1u);
    EXPECT_EQ(good.icons.at(IconKind::option).glyph, KindIcon::Glyph(KindIcon::Symbol{"star"}));

    // The maps fail by an unknown kind, a glyph with two forms at once, a colour lacking channels
    // and an entry that is not an object. The first one also holds the same readable star as
    // above, which is dropped with the rest.
    const std::vector<json> badMaps = {
        json::parse(R"({"option": {"glyph": {"symbol": {"_0": "star"}}}, "widget": {}})"),
        json::parse(R"({"option": {}, "file": {"glyph": {"symbol": {"_0": "a"}, "text": {"_0": "b"}}}})"),
        json::parse(R"({"option": {}, "file": {"color": {"red": 1}}})"),
        json::parse(R"({"option": "star"})"),
    };
    for (const auto& icons : badMaps) {
        auto style = read({{"icons", icons}, {"width", 500}});
        EXPECT_TRUE(style.icons.empty()) << icons.dump();
        EXPECT_EQ(style.width, 500) << icons.dump();
    }
}

// An empty object is a valid style with defaults throughout. An array, a bare string and text that
// is cut off give no style at all.
TEST(PopupStyle, OnlyAnObjectReads) {
    EXPECT_FALSE(PopupStyle::decode("[]"));
    EXPECT_FALSE(PopupStyle::decode("\"style\""));
    EXPECT_FALSE(PopupStyle::decode("{\"width\": "));
    EXPECT_TRUE(PopupStyle::decode("{}"));
}

TEST(PopupStyle, TheDefaultStyleIsWrittenWithTwentyKeys) {
    auto text = PopupStyle{}.encode();
    auto written = json::parse(text);
    EXPECT_EQ(written.size(), 20u);
    // Unset optional fields are left out instead of being written as null. The icon map is written
    // even when empty.
    for (const char* absent : {"fontFamily", "textColor", "matchColor", "descriptionColor", "selectionColor"}) {
        EXPECT_FALSE(written.contains(absent)) << absent;
    }
    EXPECT_EQ(written["theme"], "system");
    EXPECT_EQ(written["learnsFrom"], "runs");
    EXPECT_EQ(written["icons"], json::object());
    // The library compares JSON numbers by value, so the integer 1 here equals an alpha written as
    // 1.0.
    EXPECT_EQ(written["backgroundColor"], (json{{"red", 0.11}, {"green", 0.11}, {"blue", 0.13}, {"alpha", 1}}));
    // No default value contains a space, so one found here could only come from formatting.
    EXPECT_EQ(text.find(' '), std::string::npos) << "compact";
}

TEST(PopupStyle, AWrittenStyleReadsBackEqual) {
    PopupStyle style;
    style.theme = PopupStyle::Theme::dark;
    style.fontFamily = "Iosevka";
    style.fontSize = 15;
    style.textColor = RGBA{0.1, 0.2, 0.3, 0.4};
    style.selectionColor = RGBA{1, 1, 1, 0.16};
    style.background = PopupStyle::Background::gradient;
    style.maxVisibleRows = 12;
    style.showDetails = false;
    // The three overrides cover a glyph with a colour, a glyph alone and a colour alone. A missing
    // half has to come back as unset for the styles to compare equal.
    style.icons[IconKind::script] = KindIcon{KindIcon::Text{"▶x"}, RGBA{0, 1, 0, 1}};
    style.icons[IconKind::file] = KindIcon{KindIcon::Image{"0F1E2D3C-0000-4000-8000-000000000000.png"}, std::nullopt};
    style.icons[IconKind::folder] = KindIcon{std::nullopt, RGBA{0.5, 0.5, 0.5, 1}};
    style.commandsWithoutPopup = {"vim", "ssh"};
    style.completesCommandNames = false;
    style.learnsFrom = completion::UsageLearning::off;
    EXPECT_EQ(PopupStyle::decode(style.encode()), style);
    auto written = json::parse(style.encode());
    EXPECT_EQ(written["icons"]["script"], (json{{"glyph", {{"text", {{"_0", "▶x"}}}}},
                                                {"color", {{"red", 0}, {"green", 1}, {"blue", 0}, {"alpha", 1}}}}));
    EXPECT_FALSE(written["icons"]["file"].contains("color"));
}

TEST(PopupPreset, TheTwelvePresetsInOrder) {
    std::vector<std::string> names;
    for (const auto& p : PopupPreset::all()) {
        names.push_back(p.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"System", "Rose", "Rose Dark", "Aurora", "Lagoon", "Graphite", "Nord",
                                                "Dracula", "Catppuccin", "Tokyo Night", "Solarized Light",
                                                "GitHub Light"}));
    // Joins the hex digits, which leave alpha out, with the alpha as std::to_string prints it, in
    // six decimals: 0.12 becomes 0.120000. An unset colour gives a dash.
    auto hex = [](const std::optional<RGBA>& c) { return c ? c->hex() + "/" + std::to_string(c->alpha) : "-"; };
    // Columns are background, background end, text, match, description and selection. Only Aurora
    // and Lagoon have a background end.
    const std::pair<const char*, std::vector<std::string>> table[] = {
        {"System", {"-", "-", "-", "-", "-", "-"}},
        {"Rose", {"#FBFAFD/1.000000", "-", "#1D1D1F/1.000000", "#C93452/1.000000", "#5D5D65/1.000000", "#C93452/0.120000"}},
        {"Rose Dark", {"#16141D/1.000000", "-", "#F3F1F7/1.000000", "#FF718B/1.000000", "#B5B0C0/1.000000", "#FF718B/0.180000"}},
        {"Aurora", {"#2A1B8A/1.000000", "#7B2C9E/1.000000", "#FFFFFF/1.000000", "#FF7AD9/1.000000", "#FFFFFF/0.620000", "#FFFFFF/0.160000"}},
        {"Lagoon", {"#0E5A6B/1.000000", "#1E3A8A/1.000000", "#FFFFFF/1.000000", "#5EEAD4/1.000000", "#FFFFFF/0.620000", "#FFFFFF/0.160000"}},
        {"Graphite", {"#1C1C1E/1.000000", "-", "#F2F2F7/1.000000", "#0A84FF/1.000000", "#8E8E93/1.000000", "#0A84FF/0.320000"}},
        {"Nord", {"#2E3440/1.000000", "-", "#ECEFF4/1.000000", "#88C0D0/1.000000", "#7B88A1/1.000000", "#434C5E/1.000000"}},
        {"Dracula", {"#282A36/1.000000", "-", "#F8F8F2/1.000000", "#FF79C6/1.000000", "#6272A4/1.000000", "#44475A/1.000000"}},
        {"Catppuccin", {"#1E1E2E/1.000000", "-", "#CDD6F4/1.000000", "#CBA6F7/1.000000", "#7F849C/1.000000", "#313244/1.000000"}},
        {"Tokyo Night", {"#1A1B26/1.000000", "-", "#C0CAF5/1.000000", "#7AA2F7/1.000000", "#565F89/1.000000", "#283457/1.000000"}},
        {"Solarized Light", {"#FDF6E3/1.000000", "-", "#586E75/1.000000", "#268BD2/1.000000", "#93A1A1/1.000000", "#EEE8D5/1.000000"}},
        {"GitHub Light", {"#FFFFFF/1.000000", "-", "#1F2328/1.000000", "#0969DA/1.000000", "#656D76/1.000000", "#DDF4FF/1.000000"}},
    };
    for (const auto& [name, colours] : table) {
        const auto& p = preset(name);
        EXPECT_EQ((std::vector<std::string>{hex(p.background), hex(p.backgroundEnd), hex(p.text), hex(p.match),
                                            hex(p.description), hex(p.selection)}),
                  colours)
            << name;
    }
    EXPECT_EQ(preset("Rose").theme, PopupStyle::Theme::light);
    EXPECT_EQ(preset("Nord").theme, PopupStyle::Theme::dark);
    EXPECT_EQ(preset("System").theme, PopupStyle::Theme::system);
    // Channels are stored as fractions of 255: 0x2E is 46, so red is 46 / 255, about 0.18.
    EXPECT_EQ(preset("Nord").background->red, 0x2E / 255.0);
}

TEST(PopupPreset, SystemClearsTheColoursAndKeepsTheBackgroundValues) {
    PopupStyle style;
    style.apply(preset("Dracula"));
    // Set by hand after the preset, so finding 0.5 later proves that applying System leaves the
    // opacity alone.
    style.backgroundOpacity = 0.5;
    auto before = style;
    style.apply(preset("System"));
    EXPECT_EQ(style.theme, PopupStyle::Theme::system);
    EXPECT_EQ(style.background, PopupStyle::Background::vibrant);
    EXPECT_FALSE(style.textColor || style.matchColor || style.descriptionColor || style.selectionColor);
    EXPECT_EQ(style.backgroundColor, before.backgroundColor);
    EXPECT_EQ(style.gradientColor, before.gradientColor);
    EXPECT_EQ(style.backgroundOpacity, 0.5);
    // The background colour is still Dracula's at this point, so matching System must not depend
    // on the values that System leaves in place.
    EXPECT_TRUE(style.matches(preset("System")));
    EXPECT_FALSE(style.matches(preset("Dracula")));
}

TEST(PopupPreset, AGradientThenASolidPresetKeepsTheGradientEnd) {
    PopupStyle style;
    style.apply(preset("Aurora"));
    EXPECT_EQ(style.background, PopupStyle::Background::gradient);
    EXPECT_EQ(style.backgroundColor.hex(), "#2A1B8A");
    EXPECT_EQ(style.gradientColor.hex(), "#7B2C9E");
    EXPECT_EQ(style.backgroundOpacity, 0.97);
    EXPECT_TRUE(style.matches(preset("Aurora")));
    // Nord has no background end, so the gradient colour keeps Aurora's value. It still counts as
    // a match, since a solid preset says nothing about that colour.
    style.apply(preset("Nord"));
    EXPECT_EQ(style.background, PopupStyle::Background::solid);
    EXPECT_EQ(style.backgroundColor.hex(), "#2E3440");
    EXPECT_EQ(style.gradientColor.hex(), "#7B2C9E");
    EXPECT_TRUE(style.matches(preset("Nord")));
}

// Text, match and description colours that a preset lacks are replaced by desktop colours, but a
// missing background stays empty. Colours that the preset does have are passed through.
TEST(PopupPreset, SwatchFallsBackToTheDesktopColours) {
    auto system = preset("System").swatch();
    EXPECT_FALSE(system.background);
    EXPECT_EQ(system.text, ColorChoice::of(SystemColor::primaryLabel));
    EXPECT_EQ(system.match, ColorChoice::of(SystemColor::accent));
    EXPECT_EQ(system.description, ColorChoice::of(SystemColor::secondaryLabel));
    auto aurora = preset("Aurora").swatch();
    EXPECT_EQ(aurora.background, preset("Aurora").background);
    EXPECT_EQ(aurora.backgroundEnd, preset("Aurora").backgroundEnd);
    EXPECT_EQ(aurora.description, ColorChoice::of(*preset("Aurora").description));
}

TEST(PopupStyleMetrics, TheDefaultStyleAtThirteenPoints) {
    PopupStyle style;
    EXPECT_EQ(style.rowHeight(), 24);
    EXPECT_EQ(style.iconSize(), 18);
    EXPECT_EQ(style.nameInset(), 36);
    EXPECT_EQ(style.detailsHeight(), 62);
    EXPECT_EQ(style.footerHeight(), 23);
    // Twenty entries are capped at the 8 visible rows: 192 + 8 + 62 + 23 = 285. With no entries
    // the fixed 8, the details and the footer remain, 93 in total.
    EXPECT_EQ(style.panelSize(20), (Size{440, 24 * 8 + 8 + 62 + 23}));
    EXPECT_EQ(style.panelSize(0), (Size{440, 8 + 62 + 23}));
    EXPECT_EQ(style.visibleRows(3), 3);
    EXPECT_TRUE(style.showsDescriptions());
    EXPECT_FALSE(style.detailsBeside());

    style.showIcons = false;
    style.showHints = false;
    style.showDetails = false;
    EXPECT_EQ(style.nameInset(), 12);
    EXPECT_EQ(style.iconSize(), 0);
    // With details and hints off, neither the 62 nor the 23 is added, so two rows need 48 + 8 =
    // 56.
    EXPECT_EQ(style.panelSize(2), (Size{440, 24 * 2 + 8}));
}

TEST(PopupStyleMetrics, WidthBoundaries) {
    PopupStyle style;
    style.width = 700;
    EXPECT_TRUE(style.detailsBeside());
    // At 700 the details stand beside the list and the two widths share the total: 420 + 280. The
    // details then add no height below the list, hence the 0.
    EXPECT_EQ(style.listWidth(), 420);
    EXPECT_EQ(style.detailsWidth(), 280);
    EXPECT_EQ(style.detailsHeight(), 0);
    // Beside the list the pane needs e + 3f + 16 = 78 at least; 3 rows are 80.
    EXPECT_EQ(style.panelSize(1).height, 78 + 23);
    EXPECT_EQ(style.panelSize(3).height, 80 + 23);

    style.width = 679;
    EXPECT_FALSE(style.detailsBeside());
    EXPECT_EQ(style.listWidth(), 679);
    // 380 is the smallest whole width that shows descriptions; one less hides them and makes the
    // popup narrow.
    style.width = 380;
    EXPECT_TRUE(style.showsDescriptions());
    EXPECT_FALSE(style.isNarrow());
    style.width = 379;
    EXPECT_FALSE(style.showsDescriptions());
    EXPECT_TRUE(style.isNarrow());
}

TEST(PopupStyleMetrics, NameColumnIsTheWidestNameCapped) {
    PopupStyle style;
    std::vector<bool> boldSeen;
    // Stands in for real text measuring at 7.3 per byte and notes which weight was asked for.
    auto measure = [&](std::string_view text, bool bold) {
        boldSeen.push_back(bold);
        return text.size() * 7.3;
    };
    // The 2 is a fixed extra on top of the widest name, so an empty list still gets it.
    EXPECT_EQ(style.nameColumnWidth({}, measure), 2);
    EXPECT_EQ(style.nameColumnWidth({"ab", "abcd"}, measure), 32); // ceil(29.2 + 2)
    // Cap: round((440 - 8 - 16 - 24) * 0.55) = 216.
    EXPECT_EQ(style.nameColumnWidth({std::string(100, 'x')}, measure), 216);
    // Names are measured in bold while boldMatches is on, as it is by default, so the first entry
    // seen is true and the latest, after this line, is false.
    style.boldMatches = false;
    style.nameColumnWidth({"a"}, measure);
    EXPECT_EQ(boldSeen.back(), false);
    EXPECT_EQ(boldSeen.front(), true);
}

TEST(PopupStyleColors, ResolvedColoursFallBackToTheDesktop) {
    PopupStyle style;
    EXPECT_EQ(style.resolvedTextColor(), ColorChoice::of(SystemColor::primaryLabel));
    EXPECT_EQ(style.resolvedMatchColor(), ColorChoice::of(SystemColor::accent));
    EXPECT_EQ(style.resolvedDescriptionColor(), ColorChoice::of(SystemColor::secondaryLabel));
    // An unset selection is the accent colour at 0.35. A colour that is set keeps its own alpha,
    // 0.2 below, in place of that figure.
    EXPECT_EQ(style.resolvedSelectionColor(), ColorChoice::of(SystemColor::accent, 0.35));
    style.selectionColor = RGBA{1, 0, 0, 0.2};
    EXPECT_EQ(style.resolvedSelectionColor(), ColorChoice::of(RGBA{1, 0, 0, 0.2}));
}

// The stored list holds what the command line would have taken: names it accepts, each
// once, at most its cap, however many a hand-made store holds.
TEST(PopupStyle, TheCommandListIsReadWithTheCommandLinesCaps) {
    // Holds a name with a control character, one of 65 characters, a repeated git and one of
    // exactly 64, the longest accepted. Refused names are skipped one by one, unlike an element of
    // the wrong type, which empties the list.
    json names = json::array({"git", "bad\x1b[31m", std::string(65, 'x'), "git", std::string(64, 'y')});
    for (int i = 0; i < 200000; ++i) {
        names.push_back("cmd" + std::to_string(i));
    }
    const auto kept = read({{"commandsWithoutPopup", names}}).commandsWithoutPopup;
    ASSERT_EQ(kept.size(), PopupStyle::commandListMaxCount);
    EXPECT_EQ(PopupStyle::commandListMaxCount, 100u);
    EXPECT_EQ(kept[0], "git");
    EXPECT_EQ(kept[1], std::string(64, 'y'));
    EXPECT_EQ(kept[2], "cmd0");
    // git and the 64-character name take two of the 100 places, leaving 98 for cmd0 to cmd97.
    EXPECT_EQ(kept.back(), "cmd97");
}

TEST(PopupStyle, ADeeplyNestedStoredValueReadsAsNothing) {
    // The brackets balance, so it is the depth that gets the text refused. The whole text reads as
    // nothing, where an ordinary bad icon map would cost only the icons.
    const std::string deep = "{\"icons\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_EQ(PopupStyle::decode(deep), std::nullopt);
}

} // namespace
} // namespace quillfen::ui
