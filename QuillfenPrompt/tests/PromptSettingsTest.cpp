/*
 * Checks the prompt's settings entries: what they list about themselves, how typed text is parsed,
 * stored and read back, and what is refused. Design and part entries are fields that get, set and
 * reset a PromptDesign in memory, while theme entries are actions that run on a SettingsContext
 * and the files under its paths. Both fixtures look an entry up by key, run its setter through one
 * helper and compare a single string that carries either the result or the error. Within a test,
 * steps often build on the design or the selection file left by the step before, so their order
 * matters.
 */
#include "QuillfenPrompt/PromptSettings.hpp"

#include "testing/TempHome.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillfen::prompt {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using settings::Setting;
using Kind = PromptDesign::Block::Kind;

// What a set did: "ok" and the value read back, or the error's text with its kind.
std::string outcome(const std::function<void()>& action, const std::function<std::string()>& read) {
    // Handlers are tried from top to bottom, so the broadest one stays last. An unknown theme id,
    // for example, lands there and comes back with the "error: " prefix.
    try {
        action();
    } catch (const settings::ValueError& error) {
        return "value: " + error.expected();
    } catch (const settings::SettingsError& error) {
        return "refused: " + error.message();
    } catch (const std::exception& error) {
        return std::string("error: ") + error.what();
    }
    // The read runs after the try block, once the action has returned normally. An exception
    // thrown by the read itself is not turned into text and fails the test.
    return "ok: " + read();
}

// The texts are the ids of the text parts to list entries for. Listing an id does not put such a
// part into any design, which is how a test can reach an entry whose part is absent.
std::vector<Setting> catalogue(const std::vector<std::string>& texts = {}) {
    settings::CatalogSources sources;
    PromptSettings::addTo(sources, platform::UserPaths::current());
    return settings::SettingsCatalog::promptSettings(texts, sources);
}

// Returns a reference into the given vector, so the vector must outlive it. A missing key throws
// with its name, so the failing test says which entry was not there.
const Setting& find(const std::vector<Setting>& all, const std::string& key) {
    for (const auto& s : all) {
        if (s.info.key == key) {
            return s;
        }
    }
    throw std::runtime_error("no entry " + key);
}

// Holds the entries for the whole prompt plus two text parts, and runs them on designs that the
// tests own. The home is declared before the context because the context's initializers call it,
// and members are initialized in declaration order.
class PromptDesignEntriesTest : public ::testing::Test {
protected:
    std::vector<Setting> all = catalogue({"text-1", "text-2"});
    qtest::TempHome home;
    settings::SettingsContext context{.defaults = platform::Defaults("dev.quillfen.Quillfen", home.root() / "defaults"),
                                      .paths = home.paths(),
                                      .cli = std::nullopt};

    // The key must belong to an entry stored as a PromptDesign field, since the result is
    // dereferenced without a check. The theme keys are actions and go through the other fixture.
    const settings::Field<PromptDesign>& field(const std::string& key) {
        return *find(all, key).storage.field<PromptDesign>();
    }
    std::string get(const PromptDesign& design, const std::string& key) { return field(key).get(design); }
    // Sets on a copy; the design changes only when the set worked.
    std::string set(PromptDesign& design, const std::string& key, const std::string& text) {
        PromptDesign copy = design;
        // The value is read back from the copy just set, so the result shows the entry's own
        // spelling and not the typed one: "12H" gives "ok: 12h".
        std::string result = outcome([&] { field(key).set(copy, text, context); }, [&] { return get(copy, key); });
        if (result.starts_with("ok")) {
            design = copy;
        } else {
            // The copy is what the failed set worked on, so comparing it catches a setter that
            // stored part of its change before it threw.
            EXPECT_EQ(copy, design) << key << " " << text << " changed the design on failure";
        }
        return result;
    }
};

TEST_F(PromptDesignEntriesTest, DesignEntriesInOrderWithTheStandardDefaults) {
    // Each row holds the key, the value syntax and the default, in the order in which the entries
    // must be listed.
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"prompt.lines", "1\u20133", "2"},
        {"prompt.blank-line-before", "on|off", "on"},
        {"prompt.look", "text|blocks", "text"},
        {"prompt.edge", "flat|arrow|round|slant", "flat"},
        {"prompt.folders", "0\u201320", "3"},
        {"prompt.from-repository", "on|off", "on"},
        {"prompt.duration-from", "0\u201386400", "2"},
        {"prompt.clock", "24h|12h", "24h"},
        {"prompt.clock-seconds", "on|off", "on"},
        {"prompt.order", "<part id>,<part id>,\u2026",
         "user,host,folder,git-branch,git-state,git-status,language,venv,duration,time,status,jobs"},
        {"prompt.symbol", "<text>", "\u276F"},
        {"prompt.symbol.stand-in", "<text>", "\u276F"},
        {"prompt.symbol.color", "default|black\u2026white|bright-<name>|0\u2013255|#rrggbb|none", "green"},
        {"prompt.symbol.error-color", "default|black\u2026white|bright-<name>|0\u2013255|#rrggbb|none", "red"},
        {"prompt.symbol.bold", "on|off", "on"},
    };
    const auto design = PromptSettings::designSettings();
    // A fatal check, because the loop below indexes the entries by the table's positions.
    ASSERT_EQ(design.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [key, syntax, value] = expected[i];
        EXPECT_EQ(design[i].info.key, key);
        EXPECT_EQ(design[i].info.valueSyntax, syntax) << key;
        EXPECT_EQ(design[i].info.defaultValue, value) << key;
        EXPECT_EQ(design[i].storage.fieldKind(), settings::FieldKind::design) << key;
        // Nothing stored reads as the default.
        EXPECT_EQ(design[i].storage.field<PromptDesign>()->get(PromptDesign::defaultDesign()), value) << key;
    }
    EXPECT_EQ(find(all, "prompt.order").info.details,
              "Parts are shown in this order at each place (a line, or the right end). The parts listed come first, "
              "in the order given; the others keep their order after them. Part ids: user, host, folder, git-branch, "
              "git-state, git-status, language, venv, duration, time, status, jobs, text-<n>.");
    const auto& colorValues = find(all, "prompt.symbol.color").info.values;
    // The 18 values are default, eight plain names, eight bright names and none. Counting from 0,
    // the plain names take 1 to 8, so bright-black is at 9 and none comes last, at 17.
    ASSERT_EQ(colorValues.size(), 18u);
    EXPECT_EQ(colorValues.back(), (settings::SettingValueInfo{"none", "The terminal's text color"}));
    EXPECT_EQ(colorValues[9], (settings::SettingValueInfo{"bright-black", "The terminal's bright black"}));
}

TEST_F(PromptDesignEntriesTest, DesignValuesSetClampAndRefuse) {
    struct Case {
        std::string key, text, result;
    };
    // Limits are inclusive and input beyond them is refused, not clamped: 86400 seconds is stored
    // and 86401 is not. Spaces around a number and the case of a word are ignored. A color number
    // may come back as a name: 9 reads as bright-red, but 3 stays 3.
    const std::vector<Case> cases = {
        {"prompt.lines", "4", "value: 1\u20133"},
        {"prompt.lines", " 3 ", "ok: 3"},
        {"prompt.folders", " 5 ", "ok: 5"},
        {"prompt.folders", "21", "value: 0\u201320"},
        {"prompt.folders", "0", "ok: 0"},
        {"prompt.duration-from", "86400", "ok: 86400"},
        {"prompt.duration-from", "86401", "value: 0\u201386400"},
        {"prompt.clock", "12H", "ok: 12h"},
        {"prompt.clock", "12", "value: 24h or 12h"},
        {"prompt.look", "Blocks", "ok: blocks"},
        {"prompt.look", "block", "value: text, blocks"},
        {"prompt.edge", "dots", "value: flat, arrow, round, slant"},
        {"prompt.blank-line-before", "No", "ok: off"},
        {"prompt.clock-seconds", "maybe", "value: on or off"},
        {"prompt.symbol", std::string(13, 'x'), "value: at most 12 characters"},
        {"prompt.symbol", "a\tb", "value: text without control characters"},
        {"prompt.symbol.color", "NONE", "ok: none"},
        {"prompt.symbol.color", "9", "ok: bright-red"},
        {"prompt.symbol.color", "bright-red", "ok: bright-red"},
        {"prompt.symbol.color", "3", "ok: 3"},
        {"prompt.symbol.color", "#A0B0C0", "ok: #a0b0c0"},
        {"prompt.symbol.color", "Default", "ok: default"},
        {"prompt.symbol.error-color", "pink", std::string("value: ") + std::string(settings::promptColorExpected)},
        {"prompt.symbol.bold", "0", "ok: off"},
    };
    for (const auto& c : cases) {
        // A fresh design for each case, so no result depends on a value stored by an earlier row.
        PromptDesign design = PromptDesign::defaultDesign();
        EXPECT_EQ(set(design, c.key, c.text), c.result) << c.key << " " << c.text;
    }
}

TEST_F(PromptDesignEntriesTest, LinesShowClampedAndTheSymbolDropsItsStandIn) {
    PromptDesign design = PromptDesign::defaultDesign();
    // Assigning the member directly bypasses the entry's range check, which is the way to get a
    // stored value outside 1 to 3. Reading must then clamp it: 0 shows as 1 and 7 as 3.
    design.lines = 0;
    EXPECT_EQ(get(design, "prompt.lines"), "1");
    design.lines = 7;
    EXPECT_EQ(get(design, "prompt.lines"), "3");

    EXPECT_EQ(set(design, "prompt.symbol.stand-in", ">>"), "ok: >>");
    EXPECT_EQ(design.symbol.standIn, ">>");
    EXPECT_EQ(set(design, "prompt.symbol", "\u276F"), "ok: \u276F");
    EXPECT_EQ(design.symbol.standIn, std::nullopt);
    for (const std::string standIn : {"\u276F", ""}) {
        design.symbol.standIn = "$";
        EXPECT_EQ(set(design, "prompt.symbol.stand-in", standIn), "ok: \u276F");
        EXPECT_EQ(design.symbol.standIn, std::nullopt);
    }
    EXPECT_EQ(set(design, "prompt.symbol", ""), "ok: ");
    EXPECT_EQ(design.symbol.standIn, std::nullopt);

    design.symbol.text = "$";
    design.symbol.standIn = "%";
    field("prompt.symbol").reset(design);
    EXPECT_EQ(design.symbol.text, "\u276F");
    EXPECT_EQ(design.symbol.standIn, std::nullopt);
    // This reset empties the color member. The entry's reset on the next line is a different
    // operation, after which the color reads as the default green.
    design.symbol.color.reset();
    field("prompt.symbol.color").reset(design);
    EXPECT_EQ(get(design, "prompt.symbol.color"), "green");
}

TEST(PromptPartEntriesTest, OnePartsElevenRows) {
    const auto entries = PromptSettings::partSettings("time", Kind::time);
    const std::string colorSyntax = "default|black\u2026white|bright-<name>|0\u2013255|#rrggbb|none";
    // Each row holds the key, the summary, the value syntax and the default. These eleven rows are
    // common to the kinds of part; rows for one kind follow them.
    const std::vector<std::tuple<std::string, std::string, std::string, std::optional<std::string>>> expected = {
        {"prompt.time.on", "Whether the prompt shows the time", "on|off", "off"},
        {"prompt.time.place", "Where the time shows: on the left of line 1, 2 or 3, or at the right end",
         "1|2|3|right", "1"},
        {"prompt.time.color", "The time's color: its text in the text look, its background in the blocks look",
         colorSyntax, "8"},
        {"prompt.time.text-color", "The color of the time's text on its background, in the blocks look", colorSyntax,
         "none"},
        {"prompt.time.bold", "The time in bold", "on|off", "off"},
        {"prompt.time.italic", "The time in italics", "on|off", "off"},
        {"prompt.time.underline", "The time underlined", "on|off", "off"},
        {"prompt.time.word-before", "A word before the time in the terminal's own color, like \"on\" (text look only)",
         "<text>", "at"},
        {"prompt.time.word-after", "A word after the time in the terminal's own color, like \"in\" (text look only)",
         "<text>", ""},
        {"prompt.time.prefix", "Text right before the time in its color: an icon, a bracket", "<text>", ""},
        {"prompt.time.suffix", "Text right after the time in its color: an icon, a bracket", "<text>", ""},
    };
    ASSERT_EQ(entries.size(), expected.size());
    // A block built from its kind alone carries that kind's standard values, so it can supply the
    // expected default for the word before the time.
    const PromptDesign::Block standard(Kind::time);
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [key, summary, syntax, value] = expected[i];
        EXPECT_EQ(entries[i].info.key, key);
        EXPECT_EQ(entries[i].info.summary, summary) << key;
        EXPECT_EQ(entries[i].info.valueSyntax, syntax) << key;
        // Rows 2 and 7 take their expected default from the standard design and the standard block
        // instead of the table's last column.
        if (i == 2) {
            // The colour default is the standard part's own, written as the entries write colours.
            EXPECT_EQ(entries[i].info.defaultValue,
                      entries[i].storage.field<PromptDesign>()->get(PromptDesign::defaultDesign()));
        } else if (i == 7) {
            EXPECT_EQ(entries[i].info.defaultValue, standard.wordBefore);
        } else {
            EXPECT_EQ(entries[i].info.defaultValue, value) << key;
        }
    }
    EXPECT_EQ(entries[7].info.details, "At most 40 characters; empty for none.");
    // The value none has its own description in each color row: black for text on a background,
    // the terminal's text color for the part itself.
    EXPECT_EQ(entries[3].info.values.back(), (settings::SettingValueInfo{"none", "Black"}));
    EXPECT_EQ(entries[2].info.values.back().summary, "The terminal's text color (blue in the blocks look)");

    // The part's id is written in camel case, but keys use the hyphenated form: gitBranch becomes
    // prompt.git-branch. The details must name the sibling key in that form too.
    const auto branch = PromptSettings::partSettings("gitBranch", Kind::gitBranch);
    EXPECT_THAT(branch[2].info.summary, ::testing::StartsWith("The git branch's color"));
    EXPECT_THAT(*branch[2].info.details, ::testing::HasSubstr("prompt.git-branch.text-color"));
}

TEST(PromptPartEntriesTest, KindsAddTheirOwnRows) {
    auto keys = [](const std::vector<Setting>& entries) {
        std::vector<std::string> out;
        for (const auto& s : entries) {
            out.push_back(s.info.key);
        }
        return out;
    };
    const auto language = PromptSettings::partSettings("language", Kind::language);
    // Rows 0 to 10 are the common ones, so a kind's own rows start at index 11. Language adds two
    // and reaches 13, while a text part adds one and reaches 12.
    ASSERT_EQ(language.size(), 13u);
    EXPECT_EQ(language[11].info.key, "prompt.language.icons");
    EXPECT_EQ(language[11].info.valueSyntax, "off|emoji|nerd");
    EXPECT_EQ(language[12].info.key, "prompt.language.languages");
    EXPECT_EQ(language[12].info.details, "Comma-separated, from node, python, rust, go, ruby, swift, java, php, deno, "
                                         "bun; none shows no language.");
    EXPECT_EQ(language[12].info.defaultValue, "node,python,rust,go,ruby,swift,java,php,deno,bun");

    const auto text = PromptSettings::partSettings("text-2", Kind::text);
    ASSERT_EQ(text.size(), 12u);
    EXPECT_EQ(text.back().info.key, "prompt.text-2.text");
    // A text part's text has neither a default nor a reset function, because there is no standard
    // text to return to. Code that resets entries in a loop must allow for the empty function.
    EXPECT_EQ(text.back().info.defaultValue, std::nullopt);
    EXPECT_FALSE(text.back().storage.field<PromptDesign>()->reset);
    EXPECT_EQ(text.back().info.details,
              "At most 200 characters. Setting it the first time adds the part at the end of the prompt's first "
              "line; `quillfen settings reset prompt.text-2` removes it.");
    EXPECT_EQ(text[0].info.summary, "Whether the prompt shows this text part");

    EXPECT_EQ(PromptSettings::partSettings("user", Kind::user).back().info.summary,
              "Shows the user name only in an SSH session or as root");
    EXPECT_EQ(PromptSettings::partSettings("host", Kind::host).back().info.summary,
              "Shows the computer's name only in an SSH session");
    // Counted over the whole catalogue without text parts, so the check fails if a kind besides
    // user and host gains this row.
    size_t onlyRemote = 0;
    for (const auto& key : keys(catalogue())) {
        onlyRemote += key.ends_with(".only-remote");
    }
    EXPECT_EQ(onlyRemote, 2u);

    // The pattern the settings list shows for text parts.
    settings::CatalogSources sources;
    PromptSettings::addTo(sources, platform::UserPaths::current());
    const auto pattern = settings::SettingsCatalog::textPartPattern(settings::TextPartOwner::prompt, sources);
    // The pattern has the same 12 rows as a real text part, with <n> in place of the number.
    ASSERT_EQ(pattern.size(), 12u);
    EXPECT_EQ(pattern.front().key, "prompt.text-<n>.on");
}

TEST_F(PromptDesignEntriesTest, PlacesOnLinesAndAtTheRightEnd) {
    PromptDesign design = PromptDesign::defaultDesign();
    EXPECT_EQ(set(design, "prompt.folder.place", "RIGHT"), "ok: right");
    EXPECT_TRUE(design.block("folder")->isRight);
    // Spaces are accepted around a line number but not around the word: " 2 " works and " right"
    // is refused. The error names the line range alone, although right is also a valid place.
    for (const std::string bad : {"0", "4", " right"}) {
        EXPECT_EQ(set(design, "prompt.folder.place", bad), "value: 1\u20133") << bad;
    }
    // Choosing a line must also clear the flag for the right end, or the part would stay there.
    EXPECT_EQ(set(design, "prompt.folder.place", " 2 "), "ok: 2");
    EXPECT_FALSE(design.block("folder")->isRight);

    // The chosen line is stored in full and clamped when read. With one line in use, place 3 is
    // stored as 3 but reads as 1; once the prompt has three lines again, it reads as 3.
    design.lines = 1;
    EXPECT_EQ(set(design, "prompt.time.place", "3"), "ok: 1");
    EXPECT_EQ(design.block("time")->line, 3);
    EXPECT_EQ(set(design, "prompt.lines", "3"), "ok: 3");
    EXPECT_EQ(get(design, "prompt.time.place"), "3");

    // Moves the part to the right end first, so the reset has to undo both the flag and the line.
    design.setPlace(PromptDesign::Place::rightEnd(), "time");
    field("prompt.time.place").reset(design);
    EXPECT_FALSE(design.block("time")->isRight);
    EXPECT_EQ(design.block("time")->line, 1);
}

TEST_F(PromptDesignEntriesTest, LanguagesIconsAndTexts) {
    PromptDesign design = PromptDesign::defaultDesign();
    // The reply follows the standard order, not the typed one, and empty items are skipped. The
    // design stores the languages that are hidden, so naming 3 of the 10 leaves 7 in the set.
    EXPECT_EQ(set(design, "prompt.language.languages", "Python, node,,ruby"), "ok: node,python,ruby");
    EXPECT_EQ(design.block("language")->hiddenLanguages.size(), 7u);
    EXPECT_EQ(set(design, "prompt.language.languages", "NoNe"), "ok: none");
    // A list with nothing but separators is an error and does not count as none; hiding all
    // languages takes the explicit word.
    EXPECT_EQ(set(design, "prompt.language.languages", ", ,"),
              "value: languages separated by commas (node,python,rust,go,ruby,swift,java,php,deno,bun) or none");
    EXPECT_EQ(set(design, "prompt.language.languages", "perl"),
              "value: node, python, rust, go, ruby, swift, java, php, deno, bun");
    // No hidden languages means that all are shown, so the reset empties the set.
    field("prompt.language.languages").reset(design);
    EXPECT_TRUE(design.block("language")->hiddenLanguages.empty());
    EXPECT_EQ(set(design, "prompt.language.icons", "NERD"), "ok: nerd");
    EXPECT_EQ(set(design, "prompt.language.icons", "svg"), "value: off, emoji, nerd");

    // The first text block added gets the id text-1, which makes the text-1 entries usable on this
    // design.
    design.addTextBlock("hi");
    EXPECT_EQ(set(design, "prompt.text-1.text", std::string(200, 'a')), "ok: " + std::string(200, 'a'));
    // Empty text is a valid value: the part stays in the design with nothing in it.
    EXPECT_EQ(set(design, "prompt.text-1.text", ""), "ok: ");
    EXPECT_EQ(set(design, "prompt.text-1.text", std::string(201, 'a')), "value: at most 200 characters");
    EXPECT_EQ(set(design, "prompt.text-1.text", "a\x01"), "value: text without control characters");
    EXPECT_EQ(set(design, "prompt.text-1.word-before", std::string(41, 'w')), "value: at most 40 characters");
    // One family emoji made of three emoji and two zero-width joiners. The joiners are invisible
    // but are not control characters, so the check has to let them through unchanged.
    EXPECT_EQ(set(design, "prompt.text-1.prefix", "\U0001F468\u200D\U0001F469\u200D\U0001F467"),
              "ok: \U0001F468\u200D\U0001F469\u200D\U0001F467");
    // The catalogue lists text-2 but this design has just text-1, so the entry is found and its
    // setter refuses.
    EXPECT_EQ(set(design, "prompt.text-2.text", "x"), "refused: the prompt has no part text-2");
}

TEST_F(PromptDesignEntriesTest, APartTheDesignLacks) {
    PromptDesign design = PromptDesign::defaultDesign();
    // Takes out a standard part, to show how its entries behave on a design without it.
    std::erase_if(design.blocks, [](const auto& b) { return b.id == "venv"; });
    const PromptDesign before = design;
    EXPECT_EQ(set(design, "prompt.venv.bold", "on"), "refused: the prompt has no part venv");
    EXPECT_EQ(set(design, "prompt.venv.place", "2"), "refused: the prompt has no part venv");
    // The value is checked before the part is looked up. A bad place or color is therefore
    // reported as a value error, while a valid one is refused because the part is missing.
    EXPECT_EQ(set(design, "prompt.venv.place", "9"), "value: 1\u20133");
    EXPECT_EQ(set(design, "prompt.venv.prefix", "("), "refused: the prompt has no part venv");
    EXPECT_EQ(set(design, "prompt.venv.color", "pink"),
              std::string("value: ") + std::string(settings::promptColorExpected));
    // Reading still works without the part: the value comes from the standard block of that kind.
    EXPECT_EQ(get(design, "prompt.venv.bold"), settings::formatBool(PromptDesign::Block(Kind::venv).bold));
    EXPECT_EQ(get(design, "prompt.venv.place"), "1");
    // Resetting a missing part's rows must do nothing. In particular, it must not add the part
    // back to the design.
    for (const auto& s : PromptSettings::partSettings("venv", Kind::venv)) {
        s.storage.field<PromptDesign>()->reset(design);
    }
    EXPECT_EQ(design, before);
}

TEST(PromptOrderTest, MovesNamedPartsFirst) {
    struct Case {
        std::string text, result;
    };
    const std::string standardIDs =
        "user,host,folder,git-branch,git-state,git-status,language,venv,duration,time,status,jobs";
    // The result is the new order or the error's text. Ids are matched without regard to case, but
    // gitBranch is refused because the hyphenated form is required. Unknown ids are reported
    // before repeated ones: "host,bogus,host" gets the list of ids, not a complaint about host.
    // The lists in the errors include the design's own text parts.
    const std::vector<Case> cases = {
        {"git-branch, USER",
         "git-branch,user,host,folder,git-state,git-status,language,venv,duration,time,status,jobs,text-1,text-2"},
        {",, ,", "part ids separated by commas: " + standardIDs + ",text-1,text-2"},
        {"gitBranch", "part ids from user, host, folder, git-branch, git-state, git-status, language, venv, duration, "
                      "time, status, jobs, text-1, text-2"},
        {"branch", "part ids from user, host, folder, git-branch, git-state, git-status, language, venv, duration, "
                   "time, status, jobs, text-1, text-2"},
        {"time,time", "each part once (time is there twice)"},
        {"host,bogus,host", "part ids from user, host, folder, git-branch, git-state, git-status, language, venv, "
                            "duration, time, status, jobs, text-1, text-2"},
        {"text-2", "text-2," + standardIDs + ",text-1"},
        {standardIDs + ",text-1,text-2", standardIDs + ",text-1,text-2"},
    };
    for (const auto& c : cases) {
        PromptDesign design = PromptDesign::defaultDesign();
        design.addTextBlock("one");
        design.addTextBlock("two");
        const PromptDesign before = design;
        try {
            PromptSettings::setPartOrder(c.text, design);
            // Also catches a bad list that is wrongly accepted, since an order never equals the
            // error text the table expects.
            EXPECT_EQ(PromptSettings::partOrderText(design), c.result) << c.text;
        } catch (const settings::ValueError& error) {
            EXPECT_EQ(error.expected(), c.result) << c.text;
            // A refused list must leave the order as it was, with no part already moved.
            EXPECT_EQ(design, before) << c.text;
        }
    }

    PromptDesign moved = PromptDesign::defaultDesign();
    moved.addTextBlock("one");
    moved.addTextBlock("two");
    // The set gives text-2, jobs, time, the other standard parts and then text-1. The reset puts
    // the standard parts first in their standard order and keeps the text parts behind them in
    // their current order, so text-2 stays ahead of text-1.
    PromptSettings::setPartOrder("text-2,jobs,time", moved);
    PromptSettings::resetPartOrder(moved);
    EXPECT_EQ(PromptSettings::partOrderText(moved), standardIDs + ",text-2,text-1");

    PromptDesign lacking = PromptDesign::defaultDesign();
    std::erase_if(lacking.blocks, [](const auto& b) { return b.id == "venv"; });
    // Moves jobs to the front before the snapshot is taken, so that a reset which did reorder the
    // parts would show up as a difference.
    PromptSettings::setPartOrder("jobs", lacking);
    const PromptDesign kept = lacking;
    EXPECT_THROW(PromptSettings::setPartOrder("venv", lacking), settings::ValueError);
    // On a design that lacks a standard part, the reset leaves the order alone: jobs stays in
    // front.
    PromptSettings::resetPartOrder(lacking);
    EXPECT_EQ(lacking, kept);
}

// Runs the theme entries against a temporary home. The home comes before the context, the entries
// and the file path because all three are built from it.
class PromptThemeEntriesTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    settings::SettingsContext context{.defaults = platform::Defaults("dev.quillfen.Quillfen", home.root() / "defaults"),
                                      .paths = home.paths(),
                                      .cli = std::nullopt};
    std::vector<Setting> all = PromptSettings::themeSettings(home.paths());
    fs::path selectionFile = home.config() / "quillfen/theme.json";

    const settings::Action& action(const std::string& key) { return *find(all, key).storage.action(); }
    std::string get(const std::string& key) { return action(key).get(context); }
    // On success the result holds the lines the action reports, joined without a separator, and
    // not the value read back; tests call get for that. Each successful set must also flag the
    // shells.
    std::string set(const std::string& key, const std::string& text) {
        std::string lines;
        std::string result = outcome(
            [&] {
                auto done = action(key).set(context, text);
                EXPECT_TRUE(done.shells) << key;
                for (const auto& line : done.lines) {
                    lines += line;
                }
            },
            [&] { return lines; });
        return result;
    }
    nlohmann::json selection() { return nlohmann::json::parse(qtest::readFile(selectionFile)); }
};

TEST_F(PromptThemeEntriesTest, NoThemeReadsTheDefaultsAndRefusesChoices) {
    std::vector<std::string> keys;
    for (const auto& s : all) {
        keys.push_back(s.info.key);
        EXPECT_EQ(get(s.info.key), s.info.defaultValue) << s.info.key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"prompt.theme", "prompt.glyphs", "prompt.transient", "prompt.instant"}));
    const auto& values = find(all, "prompt.theme").info.values;
    // A fatal check that guards the three indexed reads below: off, custom, then the store's
    // themes starting with its first.
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values[0].value, "off");
    EXPECT_EQ(values[1].value, "custom");
    EXPECT_EQ(values[2].value, ThemeStore(home.paths()).entries().front().id);

    // The missing theme is reported before the value is looked at: "on" is no valid glyphs value,
    // yet the refusal is about the theme. Part entries check in the opposite order.
    for (const char* key : {"prompt.transient", "prompt.glyphs", "prompt.instant"}) {
        EXPECT_EQ(set(key, "on"), "refused: no prompt theme in use: set prompt.theme first") << key;
    }
    // Neither reading defaults nor a refused choice may create the selection file.
    EXPECT_FALSE(fs::exists(selectionFile));
}

TEST_F(PromptThemeEntriesTest, ThemesKeepTheirChoicesAndOffTurnsThemOff) {
    // From here each step works on the selection left by the one before, so moving a step changes
    // the expected text of those after it.
    EXPECT_EQ(set("prompt.theme", "lean"), "ok: theme: " + ThemeStore(home.paths()).load("lean").name +
                                               " (glyphs: auto)");
    EXPECT_EQ(set("prompt.glyphs", "NERD"), "ok: theme: " + ThemeStore(home.paths()).load("lean").name +
                                                " (glyphs: nerd)");
    EXPECT_EQ(set("prompt.glyphs", "emoji"), "value: auto, ascii, unicode, nerd");
    EXPECT_EQ(set("prompt.transient", "yes"), "ok: theme: " + ThemeStore(home.paths()).load("lean").name +
                                                  " (glyphs: nerd, transient)");
    EXPECT_EQ(set("prompt.instant", "banana"), "value: on or off");
    set("prompt.instant", "on");
    // Switching themes replaces just the theme: the glyphs, transient and instant choices made
    // under lean carry over to pure.
    EXPECT_EQ(set("prompt.theme", "pure"),
              "ok: theme: " + ThemeStore(home.paths()).load("pure").name +
                  " (glyphs: nerd, transient, first prompt early)");
    EXPECT_EQ(set("prompt.theme", "CUSTOM"), "ok: theme: " + PromptDesign::defaultDesign().compile().theme.name +
                                                 " (glyphs: nerd, transient, first prompt early)");
    EXPECT_EQ(get("prompt.theme"), "custom");
    // Choosing custom writes the design to a file of its own, next to the selection.
    EXPECT_TRUE(fs::exists(home.config() / "quillfen/prompt-design.json"));

    // Ids are passed on as typed.
    EXPECT_EQ(set("prompt.theme", "Lean"), "error: no theme named Lean (see `quillfen theme list`)");
    // The failed switch must leave the earlier selection in force.
    EXPECT_EQ(get("prompt.theme"), "custom");
    EXPECT_EQ(set("prompt.theme", "oFf"), "ok: the prompt is drawn by your shell setup again");
    // Turning the theme off deletes the selection file, and the choices kept in it go too: glyphs
    // was nerd and reads as auto again.
    EXPECT_FALSE(fs::exists(selectionFile));
    EXPECT_EQ(get("prompt.glyphs"), "auto");
}

TEST_F(PromptThemeEntriesTest, ThemeFilesAreStoredByTheirAbsolutePath) {
    qtest::writeFile(home.home() / "themes/mine.json", R"({"format":1,"name":"Mine","prompt":[["mine> "]]})");
    // The leading ~ is expanded before the path is stored, so reading the entry gives the absolute
    // path. The name in the reply comes from the theme file.
    EXPECT_EQ(set("prompt.theme", "~/themes/mine.json"), "ok: theme: Mine (glyphs: auto)");
    EXPECT_EQ(get("prompt.theme"), (home.home() / "themes/mine.json").string());
    // The file is deleted while its theme is still selected, because turning the theme off has to
    // work even when the selected theme can no longer be loaded.
    fs::remove(home.home() / "themes/mine.json");
    EXPECT_EQ(PromptSettings::setPromptTheme("off", context).lines.size(), 1u);
}

} // namespace
} // namespace quillfen::prompt
