/*
 * Checks the popup's entries in the settings catalogue, through which text typed by a user reads
 * and changes a PopupStyle. The fixture builds the entries for a temporary home, finds one by its
 * key and turns the outcome of a set into a short string, so the tests can be tables of key, text
 * and result. The first test pins the catalogue itself: order, wording and defaults. The others
 * cover parsing and refusal, font names, resets, and icon overrides, whose glyph and colour are
 * two entries sharing one object.
 */
#include "QuillfenUI/PopupSettingEntries.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "QuillfenUI/PopupSettings.hpp"
#include "platform/Fonts/FontManager.hpp"
#include "testing/TempHome.hpp"

// fontconfig keeps its configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace quillfen::ui {
namespace {

namespace qtest = quillfen::testing;
namespace entries = PopupSettingEntries;
using settings::Setting;

class PopupSettingEntriesTest : public ::testing::Test {
protected:
    // Must stay the first member: the context and the entries below are built from its paths, and
    // members are initialised in the order they are declared.
    qtest::TempHome home;
    settings::SettingsContext context{.defaults = platform::Defaults("dev.quillfen.Quillfen", home.root() / "defaults"),
                                      .paths = home.paths(),
                                      .cli = std::nullopt};
    // Kept as a member because field() returns references into it.
    std::vector<Setting> all = entries::popupSettings(home.paths());

    // Finds an entry by its full key. The reference stays good as long as the list is not changed,
    // which no test does.
    const settings::Field<PopupStyle>& field(const std::string& key) const {
        for (const auto& s : all) {
            if (s.info.key == key) {
                return *s.storage.field<PopupStyle>();
            }
        }
        // A mistyped key throws and so fails the test at once, rather than going on with a wrong
        // entry.
        throw std::runtime_error("no entry " + key);
    }
    // The outcome of a set on a copy, which replaces the style only when it worked.
    std::string set(PopupStyle& style, const std::string& key, const std::string& text) const {
        // The entry works on a copy, so that a refused value can be compared with the style as it
        // was.
        PopupStyle copy = style;
        try {
            field(key).set(copy, text, context);
        } catch (const settings::ValueError& error) {
            // A setter has to refuse before it writes anything; a half-made change shows up here.
            EXPECT_EQ(copy, style) << key << " changed the style on failure";
            // The prefix tells the two errors apart: "value" for text that does not fit the
            // entry's syntax, "refused" for the other settings errors, such as a picture file that
            // is missing.
            return "value: " + error.expected();
        } catch (const settings::SettingsError& error) {
            EXPECT_EQ(copy, style) << key << " changed the style on failure";
            return "refused: " + error.message();
        }
        style = copy;
        // Reads the value back through the entry instead of echoing the text, so the result shows
        // the stored form: "DARK" comes back as "dark".
        return "ok: " + field(key).get(style);
    }
};

TEST_F(PopupSettingEntriesTest, ThirtyEightRowsInCatalogueOrder) {
    struct Row {
        std::string key, summary, syntax, value;
    };
    const std::string colorOrSystem = "#rrggbb[aa]|system";
    const std::string onOff = "on|off";
    // The order counts: rows are compared by position, and the checks after the loop use fixed
    // indexes. A new entry in the middle shifts those after it, so indexes such as 13 for the
    // width and 26 for the option icon must move too.
    std::vector<Row> expected = {
        {"popup.theme", "Whether the popup is light or dark, or follows the desktop", "system|light|dark", "system"},
        {"popup.font", "The font of suggestion names", "<font family>|system", "system"},
        {"popup.font-size", "The size of the popup's text, in points; rows grow with it", "10\u201324", "13"},
        {"popup.bold-matches", "The letters you typed show in bold in each suggestion", onOff, "on"},
        {"popup.text-color", "The color of suggestion names", colorOrSystem, "system"},
        {"popup.match-color", "The color of the letters you typed, in each suggestion", colorOrSystem, "system"},
        {"popup.description-color", "The color of the descriptions and of plain icons", colorOrSystem, "system"},
        {"popup.selection-color", "The highlight behind the selected suggestion", colorOrSystem, "system"},
        {"popup.background", "What is behind the list: blurred like a menu, one color, or a gradient",
         "vibrant|solid|gradient", "vibrant"},
        {"popup.background-color",
         "The background with popup.background solid, and where the gradient starts (top left)", "#rrggbb[aa]",
         "#1c1c21"},
        {"popup.gradient-color", "Where the gradient background ends (bottom right)", "#rrggbb[aa]", "#6b2b9e"},
        {"popup.background-opacity", "How opaque the solid or gradient background is (1 is fully opaque)",
         "0.3\u20131", "0.95"},
        {"popup.corner-radius", "How round the popup's corners are, in points", "0\u201316", "8"},
        {"popup.width", "The popup's width, in points", "320\u20131000", "440"},
        {"popup.rows", "How many suggestions show before the list scrolls", "3\u201320", "8"},
        {"popup.descriptions", "Each suggestion's description, in its row", onOff, "on"},
        {"popup.description-alignment", "Where descriptions go in a row", "column|trailing", "column"},
        {"popup.icons", "An icon before each suggestion that shows its kind (command, option, file, \u2026)", onOff,
         "on"},
        {"popup.colorful-icons", "Icons on a badge tinted by kind, rather than plain", onOff, "on"},
        {"popup.details", "The selected suggestion's kind and full description, under or beside the list", onOff,
         "on"},
        {"popup.hints", "A footer with the position in the list and the keys to use", onOff, "on"},
        {"popup.off-for", "Commands the popup never opens for, also after sudo (comma-separated)",
         "<command>,<command>,\u2026|none", "none"},
        {"popup.command-names",
         "The popup also suggests the command itself as you type it: commands on your PATH, aliases, functions and "
         "builtins",
         onOff, "on"},
        {"popup.learn", "What ranks the commands, subcommands and options you use higher", "runs|picks|off", "runs"},
    };
    // In catalogue order, following the 24 rows above. The second text is what the summary shows
    // in brackets.
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"command", "commands and subcommands"}, {"option", "flags, like --help"},
        {"value", "values to fill in"},         {"script", "package.json scripts and make targets"},
        {"file", "files"},                      {"folder", "folders"},
        {"other", "everything else"}};
    // Two rows for each of the seven kinds, glyph then colour: 24 + 14 = 38. The command pair
    // takes indexes 24 and 25, so the option icon is at 26.
    for (const auto& [kind, description] : kinds) {
        expected.push_back({"popup.icon." + kind, "The icon of " + kind + " suggestions (" + description + ")",
                            "symbol:<SF Symbol>|text:<1\u20132 characters>|image:<path>|default", "default"});
        expected.push_back({"popup.icon." + kind + ".color", "The color of the icon of " + kind + " suggestions",
                            "#rrggbb[aa]|default", "default"});
    }
    // Stops the test here on a wrong count, because the loop indexes this list by the expected
    // rows.
    ASSERT_EQ(all.size(), 38u);
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& info = all[i].info;
        EXPECT_EQ(info.key, expected[i].key);
        EXPECT_EQ(info.summary, expected[i].summary) << info.key;
        EXPECT_EQ(info.valueSyntax, expected[i].syntax) << info.key;
        EXPECT_EQ(info.defaultValue, expected[i].value) << info.key;
        EXPECT_FALSE(info.readOnly);
        EXPECT_EQ(all[i].storage.fieldKind(), settings::FieldKind::popup) << info.key;
        // The entry must have a reset function; the reset test calls it on every entry without
        // looking.
        ASSERT_TRUE(all[i].storage.field<PopupStyle>()->reset) << info.key;
        // The default named in the catalogue is a text of its own, so it is checked against the
        // style that loading an empty store really gives.
        EXPECT_EQ(all[i].storage.field<PopupStyle>()->get(PopupSettings::load(context.defaults)), expected[i].value)
            << info.key << " with nothing stored";
    }
    EXPECT_EQ(all[1].info.details, "A font family as fc-list names it (\"JetBrains Mono\"); system is the desktop's monospaced font.");
    EXPECT_EQ(all[13].info.details, "Narrower than 380 the rows show names only and the details carry the "
                                    "description; from 680 the details sit beside the list.");
    // An entry without further details has none at all, not an empty text.
    EXPECT_EQ(all[3].info.details, std::nullopt);
    EXPECT_EQ(all[23].info.details,
              "Only names Quillfen knows are kept (commands, and subcommands and options from specs), never arguments "
              "such as files, branches or hosts, in ~/.local/share/quillfen/usage.json. off deletes that file.");
    EXPECT_EQ(all[8].info.values[2],
              (settings::SettingValueInfo{"gradient", "popup.background-color fading into popup.gradient-color"}));
    // Joined from the function that names the drawn symbols, so adding a symbol does not break
    // this test as long as the help text lists them in the same order.
    std::string symbolNames;
    for (std::string_view name : drawnSymbolNames()) {
        symbolNames += (symbolNames.empty() ? "" : ", ") + std::string(name);
    }
    EXPECT_EQ(all[26].info.details,
              "symbol: a symbol the popup draws, by name (listed below); text: an emoji or up to two characters; "
              "image: a picture file, copied in as a small PNG; default: the SF Symbol flag.\n\nSymbols: " +
                  symbolNames + ".");
    // The separators on both sides make this match a whole name, and one that is neither first nor
    // last.
    EXPECT_NE(symbolNames.find(", testtube.2, "), std::string::npos);
    EXPECT_EQ(all[26].info.values.front(), (settings::SettingValueInfo{"default", "The SF Symbol flag"}));

    // The entries must also reach the full catalogue through addTo. With nothing else given to it,
    // the catalogue holds these 38 and no more.
    settings::CatalogSources sources;
    entries::addTo(sources, home.paths());
    EXPECT_EQ(settings::SettingsCatalog::all({}, {}, sources).size(), 38u);
}

TEST_F(PopupSettingEntriesTest, ValuesParseClampAndReadBack) {
    struct Case {
        std::string key, text, result;
    };
    // Colours need the hash and six or eight digits; the short three-digit form and colour names
    // are refused with this text.
    const std::string hexExpected = "value: a color like #1a2b3c or #1a2b3c80";
    // Choices and the word "system" ignore case, but "none" does not: "NONE" is stored as a
    // command of that name. Numbers may have blanks around them or a plus sign, and 13.0 reads
    // back as 13. Those out of range are refused, not moved to the nearest limit, and so is "nan",
    // which fails any comparison with a limit. In the command list both commas and blanks separate
    // names and a repeated name is dropped, so "ls, cat ls" gives "ls,cat".
    const std::vector<Case> cases = {
        {"popup.theme", "DARK", "ok: dark"},
        {"popup.theme", "dusk", "value: system, light, dark"},
        {"popup.background", "Gradient", "ok: gradient"},
        {"popup.description-alignment", "right", "value: column, trailing"},
        {"popup.learn", "off", "ok: off"},
        {"popup.learn", "never", "value: runs, picks, off"},
        {"popup.font-size", "9", "value: 10\u201324"},
        {"popup.font-size", " 12.5 ", "ok: 12.5"},
        {"popup.font-size", "13.0", "ok: 13"},
        {"popup.rows", "8.5", "value: 3\u201320"},
        {"popup.rows", "+5", "ok: 5"},
        {"popup.background-opacity", "0.3", "ok: 0.3"},
        {"popup.background-opacity", "1", "ok: 1"},
        {"popup.background-opacity", "0.29", "value: 0.3\u20131"},
        {"popup.background-opacity", "nan", "value: 0.3\u20131"},
        {"popup.corner-radius", "16", "ok: 16"},
        {"popup.width", "1001", "value: 320\u20131000"},
        {"popup.bold-matches", "no", "ok: off"},
        {"popup.hints", "maybe", "value: on or off"},
        {"popup.text-color", "SYSTEM", "ok: system"},
        {"popup.text-color", "#1A2B3C", "ok: #1a2b3c"},
        {"popup.text-color", "#1a2b3c80", "ok: #1a2b3c80"},
        {"popup.text-color", "#fff", hexExpected},
        {"popup.text-color", "1a2b3c", hexExpected},
        {"popup.background-color", "system", hexExpected},
        {"popup.gradient-color", "#00FF00", "ok: #00ff00"},
        {"popup.off-for", "ls, cat ls", "ok: ls,cat"},
        {"popup.off-for", "none", "ok: none"},
        {"popup.off-for", "", "ok: none"},
        {"popup.off-for", "NONE", "ok: NONE"},
        {"popup.off-for", std::string(65, 'c'), "value: command names separated by commas (ls,cat), or none"},
        {"popup.off-for", "ls,\x7f", "value: command names separated by commas (ls,cat), or none"},
        {"popup.font", "System", "ok: system"},
        {"popup.font", "No Such Family Anywhere", "value: an installed font family (as fc-list names it) or system"},
        {"popup.icon.command.color", "#102030", "ok: #102030"},
        {"popup.icon.command.color", "blue", hexExpected},
        {"popup.icon.file", "Symbol:doc",
         "value: symbol:<SF Symbol name>, text:<1\u20132 characters>, image:<path> or default"},
    };
    for (const auto& c : cases) {
        // A fresh style for each case, so none depends on the one before.
        PopupStyle style;
        // Neither this nor the command list below is the default, so results such as "system" and
        // "none" prove that the old value was really cleared.
        style.fontFamily = "Somewhere Mono";
        style.commandsWithoutPopup = {"git"};
        EXPECT_EQ(set(style, c.key, c.text), c.result) << c.key << " " << c.text;
    }

    std::string many;
    // Runs up to and including 100, which makes 101 names, one over the limit.
    for (int i = 0; i <= 100; ++i) {
        many += "c" + std::to_string(i) + ",";
    }
    PopupStyle style;
    EXPECT_EQ(set(style, "popup.off-for", many), "value: at most 100 commands");
    // Cuts the text just before c100, leaving c0 to c99 with a comma at the end. That makes
    // exactly 100, so the trailing comma adds no empty name.
    EXPECT_EQ(entries::parseCommandList(many.substr(0, many.rfind(",c100,") + 1)).size(), 100u);
}

// Takes a font that is really installed, so the test does not depend on which ones the machine
// has.
TEST_F(PopupSettingEntriesTest, AFamilyIsStoredAsTheFontManagerNamesIt) {
    const auto families = platform::FontManager::availableFamilyNames();
    // Has to stop the test, as front() must not be called on an empty list.
    ASSERT_FALSE(families.empty()) << "the tests need one installed font";
    std::string typed;
    for (char c : families.front()) {
        // Swaps the case of ASCII letters and leaves other bytes alone, so a family name in UTF-8
        // stays valid.
        typed += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
    PopupStyle style;
    // Blanks are trimmed and the name is found whatever its case, but the style gets the installed
    // spelling, not the typed one.
    EXPECT_EQ(set(style, "popup.font", " " + typed + " "), "ok: " + families.front());
    EXPECT_EQ(style.fontFamily, families.front());
    field("popup.font").reset(style);
    // The desktop's own font is stored as no family, not as the word "system".
    EXPECT_EQ(style.fontFamily, std::nullopt);
}

TEST_F(PopupSettingEntriesTest, ResetsPutTheDefaultStyleBack) {
    PopupStyle style;
    // A mix of kinds of value: choices, numbers, colours, a list, a switch, and both halves of one
    // icon override.
    const std::vector<std::pair<std::string, std::string>> changes = {
        {"popup.theme", "dark"},          {"popup.font-size", "20"},       {"popup.text-color", "#010203"},
        {"popup.background-color", "#ffffff"}, {"popup.rows", "3"},     {"popup.off-for", "ls"},
        {"popup.learn", "picks"},         {"popup.icon.option", "text:!"}, {"popup.icon.option.color", "#aabbcc"},
        {"popup.descriptions", "off"}};
    for (const auto& [key, text] : changes) {
        // The exact results are checked elsewhere; here it matters that the change was taken, or
        // the resets would have nothing to undo.
        EXPECT_THAT(set(style, key, text), ::testing::StartsWith("ok")) << key;
    }
    // Makes sure the comparison at the end can fail.
    EXPECT_NE(style, PopupStyle{});
    for (const auto& s : all) {
        s.storage.field<PopupStyle>()->reset(style);
    }
    // The icons must match as well: once its glyph and colour are reset, the option override has
    // to be gone from the map, because an empty one left there would make the styles differ.
    EXPECT_EQ(style, PopupStyle{});
}

TEST_F(PopupSettingEntriesTest, IconOverridesComeAndGo) {
    PopupStyle style;
    EXPECT_EQ(field("popup.icon.file").get(style), "default");
    EXPECT_EQ(field("popup.icon.file.color").get(style), "default");
    // The limit counts characters as a reader sees them, so the family of three joined emoji is
    // one. Symbol names keep their case: "star" is known and "Star" is not. The tilde stands for
    // the temporary home, and a missing picture is reported with its full path.
    const std::vector<std::pair<std::string, std::string>> glyphs = {
        {"text:ab", "ok: text:ab"},
        {"text:abc", "value: 1 to 2 characters"},
        {"text:", "value: 1 to 2 characters"},
        {"text: ", "value: text: and 1\u20132 characters"},
        {"text:\U0001F468\u200D\U0001F469\u200D\U0001F467", "ok: text:\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {"text:a\x01", "value: text without control characters"},
        {"symbol:", "value: symbol: and a symbol the popup draws (quillfen settings set popup.icon.file --help lists them)"},
        {"symbol:no.such.symbol", "value: symbol: and a symbol the popup draws (quillfen settings set popup.icon.file --help lists them)"},
        {"symbol:Star", "value: symbol: and a symbol the popup draws (quillfen settings set popup.icon.file --help lists them)"},
        {"symbol:star", "ok: symbol:star"},
        // Symbols the popup takes from the app's catalogue rather than painting them itself.
        {"symbol:cpu", "ok: symbol:cpu"},
        {"symbol:wrench.and.screwdriver.fill", "ok: symbol:wrench.and.screwdriver.fill"},
        {"image:~/missing.png", "refused: no file at " + (home.home() / "missing.png").string()},
    };
    for (const auto& [text, result] : glyphs) {
        // Separate from the outer style, which must still have no overrides when the steps below
        // begin.
        PopupStyle fresh;
        EXPECT_EQ(set(fresh, "popup.icon.file", text), result) << text;
    }

    EXPECT_EQ(set(style, "popup.icon.file", "text:x"), "ok: text:x");
    EXPECT_EQ(set(style, "popup.icon.file.color", "#112233"), "ok: #112233");
    // Clears the glyph only. The word is taken in any case, like "DEFAULT" for the colour below.
    EXPECT_EQ(set(style, "popup.icon.file", "Default"), "ok: default");
    // The colour set before still needs the entry, so it may go only when both halves are empty.
    ASSERT_TRUE(style.icons.contains(IconKind::file)) << "the colour keeps the override";
    EXPECT_EQ(set(style, "popup.icon.file.color", "DEFAULT"), "ok: default");
    EXPECT_FALSE(style.icons.contains(IconKind::file)) << "an empty override goes away";

    // The same steps the other way round: here the colour goes first and the glyph keeps the
    // override alive.
    EXPECT_EQ(set(style, "popup.icon.command", "text:>"), "ok: text:>");
    EXPECT_EQ(set(style, "popup.icon.command.color", "#aabbcc"), "ok: #aabbcc");
    EXPECT_EQ(set(style, "popup.icon.command.color", "default"), "ok: default");
    EXPECT_EQ(field("popup.icon.command").get(style), "text:>") << "only the colour went";
    // The glyph is the last half left, so a reset, just like setting "default", removes the whole
    // override and leaves the map empty.
    field("popup.icon.command").reset(style);
    EXPECT_TRUE(style.icons.empty());
}

} // namespace
} // namespace quillfen::ui
