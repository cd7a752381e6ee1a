/*
 * Checks the settings entries of the terminal tab title by reading, changing and resetting a
 * TabTitleDesign through the entries' fields. The fixture builds the entries for the text parts
 * text-1 and text-2, and the tests look one up by key and apply it to a design they own. Entries
 * and designs are independent, so an entry can name a part that its design lacks, and several
 * checks rest on that. The last test sends a changed design through the store on disk and reads it
 * back with the same fields.
 */
#include "QuillfenLook/TabTitleSettings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "QuillfenShellScripts/TabTitleStore.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen;
using settings::Setting;
using shell::TabTitleDesign;
namespace qtest = quillfen::testing;
namespace entries = look::TabTitleSettings;

namespace {

class TabTitleSettingsTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    settings::SettingsContext context{.defaults = platform::Defaults("dev.quillfen.Quillfen", home.root() / "defaults"),
                                      .paths = home.paths(),
                                      .cli = std::nullopt};
    // The ids given here decide which text part entries exist, whatever parts a design holds. With
    // TabTitleDesign::standard(), which has no text parts, the text-1 and text-2 entries therefore
    // point at parts that are absent.
    std::vector<Setting> all = entries::tabTitleSettings({"text-1", "text-2"});

    // A linear search by full key. A key without an entry throws, so a mistyped key ends the test
    // with its name instead of dereferencing a null pointer.
    const settings::Field<TabTitleDesign>& field(const std::string& key) const {
        for (const auto& s : all) {
            if (s.info.key == key) {
                return *s.storage.field<TabTitleDesign>();
            }
        }
        throw std::runtime_error("no entry " + key);
    }
    // The outcome of a set on a copy, which replaces the design only when it worked.
    std::string set(TabTitleDesign& design, const std::string& key, const std::string& text) const {
        // The result is text, so a table can hold successes and failures alike: "ok: " with the
        // value read back, "value: " with what was expected of a bad value, or "refused: " with
        // the message of another settings error. Reading back through get shows the normal form,
        // so setting "yes" gives "ok: on".
        TabTitleDesign copy = design;
        try {
            field(key).set(copy, text, context);
        } catch (const settings::ValueError& error) {
            // A field must leave its argument untouched when it throws; dropping the copy alone
            // would hide a half-made change. This is EXPECT because ASSERT cannot be used in a
            // function that returns a string.
            EXPECT_EQ(copy, design) << key << " changed the design on failure";
            return "value: " + error.expected();
        } catch (const settings::SettingsError& error) {
            EXPECT_EQ(copy, design) << key << " changed the design on failure";
            return "refused: " + error.message();
        }
        design = copy;
        return "ok: " + field(key).get(design);
    }
    // The new parts must be numbered text-1 and text-2, in this order, to match the ids in `all`.
    // They stand at the end, after host.
    static TabTitleDesign withTexts() {
        TabTitleDesign design = TabTitleDesign::standard();
        design.addTextPart("one");
        design.addTextPart("two");
        return design;
    }
};

TEST_F(TabTitleSettingsTest, TheGroupWithTwoTextParts) {
    // The rows are in catalogue order, which is part of the check: 4 general entries, 2 for each
    // of the 5 built-in parts and 3 for each of the 2 text parts make 20. Catalogue order puts
    // git-branch before command, while the default title order has command first. The text entries
    // have no default value, because a text part exists only once someone adds it.
    const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> expected = {
        {"terminals.tab-title", "on|off", "off"},
        {"terminals.tab-title.separator", "<text>", " \u2014 "},
        {"terminals.tab-title.folders", "0\u201320", "0"},
        {"terminals.tab-title.order", "<part id>,<part id>,\u2026", "folder,command,git-branch,user,host"},
        {"terminals.tab-title.folder.on", "on|off", "on"},
        {"terminals.tab-title.folder.icon", "<text>", ""},
        {"terminals.tab-title.git-branch.on", "on|off", "off"},
        {"terminals.tab-title.git-branch.icon", "<text>", ""},
        {"terminals.tab-title.command.on", "on|off", "on"},
        {"terminals.tab-title.command.icon", "<text>", ""},
        {"terminals.tab-title.user.on", "on|off", "off"},
        {"terminals.tab-title.user.icon", "<text>", ""},
        {"terminals.tab-title.host.on", "on|off", "off"},
        {"terminals.tab-title.host.icon", "<text>", ""},
        {"terminals.tab-title.text-1.on", "on|off", "on"},
        {"terminals.tab-title.text-1.icon", "<text>", ""},
        {"terminals.tab-title.text-1.text", "<text>", std::nullopt},
        {"terminals.tab-title.text-2.on", "on|off", "on"},
        {"terminals.tab-title.text-2.icon", "<text>", ""},
        {"terminals.tab-title.text-2.text", "<text>", std::nullopt},
    };
    // Fatal, because the loop and the fixed indices below would read past the end of a shorter
    // list.
    ASSERT_EQ(all.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [key, syntax, value] = expected[i];
        EXPECT_EQ(all[i].info.key, key);
        EXPECT_EQ(all[i].info.valueSyntax, syntax) << key;
        EXPECT_EQ(all[i].info.defaultValue, value) << key;
        EXPECT_EQ(all[i].storage.fieldKind(), settings::FieldKind::tabTitle) << key;
        // The advertised default must equal what get reads from the standard design. For text-1
        // and text-2 this also covers the fallbacks "on" and "" for a part that the design lacks.
        if (value) {
            EXPECT_EQ(all[i].storage.field<TabTitleDesign>()->get(TabTitleDesign::standard()), *value) << key;
        }
    }
    // The indices follow the table above: 3 is the order, 8 is command.on, 4 is folder.on, 13 is
    // host.icon, and 16 and 19 are the texts of text-1 and text-2.
    EXPECT_EQ(all[3].info.details, "The parts listed come first, in the order given; the others keep their order "
                                   "after them. Part ids: folder, git-branch, command, user, host, text-<n>.");
    EXPECT_EQ(all[8].info.details, "It shows only while a command runs, and only in zsh (bash shows no command).");
    EXPECT_EQ(all[4].info.details, std::nullopt);
    EXPECT_EQ(all[13].info.summary, "What shows before the computer's name, with a space between");
    EXPECT_EQ(all[16].info.details, "At most 40 characters. Setting it the first time adds the part at the end of the "
                                    "tab title; `quillfen settings reset terminals.tab-title.text-1` removes it.");
    EXPECT_EQ(all[19].info.summary, "What this text part says");

    settings::CatalogSources sources;
    entries::addTo(sources);
    // One text part id adds 3 entries to the 4 general and 10 built-in ones, 17 in all. Only the
    // tab title is registered in these sources, so no other group adds to the count.
    EXPECT_EQ(settings::SettingsCatalog::all({}, {"text-3"}, sources).size(), 4u + 10u + 3u);
    // The pattern describes the entries of a text part without a real id: the placeholder text-<n>
    // stands in the key, and the text entry comes last, as it does for text-1.
    const auto pattern = settings::SettingsCatalog::textPartPattern(settings::TextPartOwner::tabTitle, sources);
    ASSERT_EQ(pattern.size(), 3u);
    EXPECT_EQ(pattern[2].key, "terminals.tab-title.text-<n>.text");
}

TEST_F(TabTitleSettingsTest, ValuesAreCheckedBeforeTheyAreWritten) {
    struct Case {
        std::string key, text, result;
    };
    // Length counts characters as a reader sees them: the family emoji is five code points but one
    // character, so with 39 dots it just fits the limit of 40. The control characters tab and
    // U+0085 are refused, while the invisible U+200B is allowed. Part ids are trimmed and compared
    // without case, so "folder,FOLDER" is a duplicate. Parts not listed follow in their present
    // order: "text-2" alone puts text-2 first and moves nothing else.
    const std::vector<Case> cases = {
        {"terminals.tab-title", "ON", "ok: on"},
        {"terminals.tab-title", "sometimes", "value: on or off"},
        {"terminals.tab-title.separator", "", "ok: "},
        {"terminals.tab-title.separator", std::string(41, '-'), "value: at most 40 characters"},
        {"terminals.tab-title.separator", "a\tb", "value: text without control characters"},
        {"terminals.tab-title.separator", "a\u0085b", "value: text without control characters"},
        {"terminals.tab-title.separator", "a\u200Bb", "ok: a\u200Bb"},
        {"terminals.tab-title.separator", "\U0001F468\u200D\U0001F469\u200D\U0001F467" + std::string(39, '.'),
         "ok: \U0001F468\u200D\U0001F469\u200D\U0001F467" + std::string(39, '.')},
        {"terminals.tab-title.folders", "20", "ok: 20"},
        {"terminals.tab-title.folders", "21", "value: 0\u201320"},
        {"terminals.tab-title.folders", "-1", "value: 0\u201320"},
        {"terminals.tab-title.git-branch.on", "yes", "ok: on"},
        {"terminals.tab-title.host.icon", "", "ok: "},
        {"terminals.tab-title.host.icon", "\U000F0A0D", "ok: \U000F0A0D"},
        {"terminals.tab-title.text-1.text", "Build", "ok: Build"},
        {"terminals.tab-title.text-2.text", std::string(41, 'x'), "value: at most 40 characters"},
        {"terminals.tab-title.order", " Git-Branch , folder ", "ok: git-branch,folder,command,user,host,text-1,text-2"},
        {"terminals.tab-title.order", "", "value: part ids separated by commas: folder,command,git-branch,user,host,"
                                          "text-1,text-2"},
        {"terminals.tab-title.order", ",,", "value: part ids separated by commas: folder,command,git-branch,user,host,"
                                            "text-1,text-2"},
        {"terminals.tab-title.order", "folder,title",
         "value: part ids from folder, command, git-branch, user, host, text-1, text-2"},
        {"terminals.tab-title.order", "folder,FOLDER", "value: each part once (folder is there twice)"},
        {"terminals.tab-title.order", "text-2", "ok: text-2,folder,command,git-branch,user,host,text-1"},
    };
    for (const auto& c : cases) {
        // A fresh design for each case, so an order set by one case cannot change the order
        // expected by the next.
        TabTitleDesign design = withTexts();
        EXPECT_EQ(set(design, c.key, c.text), c.result) << c.key << " " << c.text;
    }
    // The ids offered in the message come from the design being changed, not from the entries:
    // without text parts, text-1 and text-2 drop out of the list although their entries exist.
    TabTitleDesign standard = TabTitleDesign::standard();
    EXPECT_EQ(set(standard, "terminals.tab-title.order", "folder,title"),
              "value: part ids from folder, command, git-branch, user, host");
}

TEST_F(TabTitleSettingsTest, ResetsAndMissingParts) {
    TabTitleDesign design = withTexts();
    set(design, "terminals.tab-title.order", "text-2,host,text-1,user");
    set(design, "terminals.tab-title.separator", "|");
    set(design, "terminals.tab-title.folder.on", "off");
    set(design, "terminals.tab-title.command.icon", ">");
    for (const char* key : {"terminals.tab-title.order", "terminals.tab-title.separator",
                            "terminals.tab-title.folder.on", "terminals.tab-title.command.icon"}) {
        // The order is reset first, while the design still holds the other changes, so each reset
        // has to touch its own value alone.
        field(key).reset(design);
    }
    // Resetting the order returns the built-in parts to their standard places and puts the text
    // parts after them in their current relative order. Text-2 was moved ahead of text-1 above, so
    // it stays ahead.
    EXPECT_EQ(entries::orderText(design.parts), "folder,command,git-branch,user,host,text-2,text-1");
    EXPECT_EQ(design.separator, " \u2014 ");
    EXPECT_EQ(field("terminals.tab-title.folder.on").get(design), "on");
    EXPECT_EQ(field("terminals.tab-title.command.icon").get(design), "");
    // The text has no reset function, as there is no default to go back to. Callers must test for
    // it before calling.
    EXPECT_FALSE(field("terminals.tab-title.text-1.text").reset);

    TabTitleDesign lacking = TabTitleDesign::standard();
    // A design can lack even a built-in part; the entries for host still exist and must cope with
    // that.
    std::erase_if(lacking.parts, [](const auto& p) { return p.id == "host"; });
    const TabTitleDesign before = lacking;
    EXPECT_EQ(set(lacking, "terminals.tab-title.host.on", "on"), "refused: the tab title has no part host");
    EXPECT_EQ(set(lacking, "terminals.tab-title.host.icon", "x"), "refused: the tab title has no part host");
    // The value is checked before the part is looked up, so a bad value is reported as such even
    // when the part is missing.
    EXPECT_EQ(set(lacking, "terminals.tab-title.host.on", "perhaps"), "value: on or off");
    // The field on its own does not add a missing text part; it refuses, as it does for host.
    EXPECT_EQ(set(lacking, "terminals.tab-title.text-1.text", "x"), "refused: the tab title has no part text-1");
    // Reading never fails for a missing part: get falls back to "text" for the text and "on" for
    // the switch.
    EXPECT_EQ(field("terminals.tab-title.text-1.text").get(lacking), "text");
    EXPECT_EQ(field("terminals.tab-title.text-1.on").get(lacking), "on");
    // Unlike set, reset accepts a missing part and does nothing, neither throwing nor adding host
    // back.
    field("terminals.tab-title.host.on").reset(lacking);
    field("terminals.tab-title.host.icon").reset(lacking);
    EXPECT_EQ(lacking, before);
}

TEST_F(TabTitleSettingsTest, ADesignChangedThroughTheEntriesSavesAndLoadsBack) {
    shell::TabTitleStore store(home.paths());
    // Nothing is stored in the temporary home yet, so load gives the standard design.
    TabTitleDesign design = store.load();
    EXPECT_EQ(design, TabTitleDesign::standard());
    set(design, "terminals.tab-title", "on");
    set(design, "terminals.tab-title.git-branch.on", "on");
    set(design, "terminals.tab-title.order", "git-branch");
    set(design, "terminals.tab-title.git-branch.icon", "\u2387");
    store.save(design);
    const TabTitleDesign loaded = store.load();
    // The results of the sets above are not looked at; a failed one would show here, since it
    // leaves the design as it was. Listing only git-branch moves it to the front, and the saved
    // order must keep the unlisted parts too.
    EXPECT_EQ(field("terminals.tab-title.order").get(loaded), "git-branch,folder,command,user,host");
    EXPECT_EQ(field("terminals.tab-title.git-branch.icon").get(loaded), "\u2387");
    EXPECT_EQ(field("terminals.tab-title").get(loaded), "on");
}

} // namespace
