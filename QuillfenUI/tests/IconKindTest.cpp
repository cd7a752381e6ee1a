/*
 * Checks the icon kinds, their JSON form and the way a popup style applies a user's icon
 * overrides. The first tests take the free functions alone: the kind of a suggestion, typed text
 * cut to a glyph, and glyphs read from JSON. The later ones put overrides into a PopupStyle and
 * read back the glyph and colour it settles on, or change them through editIcon, which also
 * removes an override that has become empty.
 */
#include "QuillfenUI/IconKind.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "QuillfenUI/PopupStyle.hpp"

namespace quillfen::ui {
namespace {

using completion::SuggestionKind;
using nlohmann::json;
using color::RGBA;

TEST(IconKind, SuggestionKindsMapToIconKinds) {
    const std::pair<SuggestionKind, IconKind> table[] = {
        {SuggestionKind::subcommand, IconKind::command}, {SuggestionKind::option, IconKind::option},
        {SuggestionKind::arg, IconKind::value},          {SuggestionKind::auto_, IconKind::value},
        {SuggestionKind::special, IconKind::other},      {SuggestionKind::shortcut, IconKind::other},
        {SuggestionKind::mixin, IconKind::other},        {SuggestionKind::file, IconKind::file},
        {SuggestionKind::folder, IconKind::folder},      {SuggestionKind::script, IconKind::script},
    };
    for (const auto& [from, to] : table) {
        // The kind's number goes into the message, since a failure inside the loop would not tell
        // which row it was.
        EXPECT_EQ(iconKind(from), to) << static_cast<int>(from);
    }
    EXPECT_EQ(title(*iconKindFrom("other")), "Suggestion");
    EXPECT_EQ(symbolName(IconKind::value), "square.dashed");
    EXPECT_EQ(defaultColor(IconKind::folder), SystemColor::mint);
    // Names are matched with their case: "other" is found, "Other" is not.
    EXPECT_FALSE(iconKindFrom("Other"));
    EXPECT_EQ(allIconKinds().size(), 7u);
}

TEST(IconKind, TypedTextKeepsTwoCharacters) {
    EXPECT_EQ(KindIcon::typedText("  abc \n"), KindIcon::Glyph(KindIcon::Text{"ab"}));
    EXPECT_EQ(KindIcon::typedText("x"), KindIcon::Glyph(KindIcon::Text{"x"}));
    // The no-break space in front is trimmed like a plain blank. The letter e with its combining
    // accent counts as one character and the four-byte emoji as the second, so the exclamation
    // mark is dropped.
    EXPECT_EQ(KindIcon::typedText("\xC2\xA0" "e\xCC\x81\xF0\x9F\x91\x8D!\t"),
              KindIcon::Glyph(KindIcon::Text{"e\xCC\x81\xF0\x9F\x91\x8D"}));
    // Text of blanks alone, the wide U+3000 among them, gives no glyph rather than an empty one.
    EXPECT_FALSE(KindIcon::typedText(" \t\n\u3000"));
}

TEST(IconKind, GlyphObjectsHoldExactlyOneKnownKey) {
    // The unknown key "size" is not counted, so one known key remains and the object is accepted.
    EXPECT_EQ(glyphFromJson(json::parse(R"({"symbol": {"_0": "star"}, "size": 3})")),
              KindIcon::Glyph(KindIcon::Symbol{"star"}));
    EXPECT_EQ(glyphFromJson(json::parse(R"({"image": {"_0": "A.png"}})")), KindIcon::Glyph(KindIcon::Image{"A.png"}));
    // Two known keys and none at all fail with the same message.
    for (const char* bad : {R"({"symbol": {"_0": "a"}, "text": {"_0": "b"}})", R"({})"}) {
        try {
            glyphFromJson(json::parse(bad));
            // Reached only when nothing was thrown; without it an accepted bad object would pass
            // unnoticed.
            ADD_FAILURE() << bad;
        } catch (const IconDecodingError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
        }
    }
    EXPECT_THROW(glyphFromJson(json::parse(R"({"text": {"_0": 3}})")), IconDecodingError);
    // The payload must be an object with "_0", so a bare string is refused.
    EXPECT_THROW(glyphFromJson(json::parse(R"({"text": "ab"})")), IconDecodingError);
}

TEST(IconKind, OverridesRoundTrip) {
    auto text = R"({"glyph": {"symbol": {"_0": "star"}}, "color": {"red": 1, "green": 0.5, "blue": 0, "alpha": 1}})";
    KindIcon icon = kindIconFromJson(json::parse(text));
    EXPECT_EQ(icon, (KindIcon{KindIcon::Symbol{"star"}, RGBA{1, 0.5, 0, 1}}));
    EXPECT_EQ(toJson(icon), json::parse(text));
    // Unset parts are left out instead of being written as null.
    EXPECT_EQ(toJson(KindIcon{}), json::object());
    EXPECT_EQ(kindIconFromJson(json::parse(R"({"other": 1})")), KindIcon{});
}

TEST(IconKind, StyleGlyphsAndColoursFollowTheRules) {
    PopupStyle style;
    // An override may set one half: here the colour is chosen and the glyph stays the kind's own,
    // "flag".
    style.icons[IconKind::option] = KindIcon{std::nullopt, RGBA{1, 0, 0, 1}};
    style.icons[IconKind::file] = KindIcon{KindIcon::Text{"F"}, std::nullopt};
    EXPECT_EQ(style.glyph(IconKind::option), KindIcon::Glyph(KindIcon::Symbol{"flag"}));
    EXPECT_EQ(style.iconColor(IconKind::option), ColorChoice::of(RGBA{1, 0, 0, 1}));
    EXPECT_EQ(style.glyph(IconKind::file), KindIcon::Glyph(KindIcon::Text{"F"}));
    EXPECT_EQ(style.iconColor(IconKind::file), ColorChoice::of(SystemColor::teal));
    style.colorfulIcons = false;
    // Plain icons drop the kind's teal and take the description colour, which is the secondary
    // label until one is set.
    EXPECT_EQ(style.iconColor(IconKind::file), ColorChoice::of(SystemColor::secondaryLabel));
    style.descriptionColor = RGBA{0, 0, 1, 0.5};
    EXPECT_EQ(style.iconColor(IconKind::file), ColorChoice::of(RGBA{0, 0, 1, 0.5}));
    // A colour chosen for the kind still wins with colourful icons off.
    EXPECT_EQ(style.iconColor(IconKind::option), ColorChoice::of(RGBA{1, 0, 0, 1}));
}

TEST(IconKind, AnEmptiedOverrideLeavesTheMap) {
    PopupStyle style;
    style.editIcon(IconKind::script, [](KindIcon& icon) { icon.glyph = KindIcon::Image{"A.png"}; });
    style.editIcon(IconKind::file, [](KindIcon& icon) { icon.glyph = KindIcon::Image{"B.png"}; });
    // Any colour that is set counts, so this override now has two parts and both must be reset
    // before it can go.
    style.editIcon(IconKind::script, [](KindIcon& icon) { icon.color = RGBA{}; });
    EXPECT_EQ(style.imageNames(), (std::set<std::string>{"A.png", "B.png"}));
    style.editIcon(IconKind::script, [](KindIcon& icon) {
        icon.glyph.reset();
        icon.color.reset();
    });
    // Editing a kind with no override, and setting nothing, must not leave an empty entry behind.
    style.editIcon(IconKind::value, [](KindIcon&) {});
    EXPECT_EQ(style.icons.size(), 1u);
    EXPECT_FALSE(json::parse(style.encode())["icons"].contains("script"));
    EXPECT_EQ(style.imageNames(), (std::set<std::string>{"B.png"}));
}

} // namespace
} // namespace quillfen::ui
