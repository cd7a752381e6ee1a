/*
 * Tests how scheme documents are read and written, how a palette is brought to 16 entries, and
 * that the built-in schemes load. The reader tests start from a valid document, change it and
 * compare the message of the error thrown, which also pins the order in which faults are reported.
 * The writer tests read the output back and check its keys and layout. The last test goes through
 * the schemes in the source resources.
 */
#include "QuillfenColors/ColorScheme.hpp"
#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenColors/tests/ColorTestSupport.hpp"

#include <functional>
#include <set>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace quillfen::colors;
using namespace quillfen::colors::test;
using nlohmann::json;

namespace {

// Holds the six required keys and no optional ones, so a case that changes one key has one fault.
// The i % 10 keeps each entry at six hex digits: 12 gives "#102032", where a plain 12 would add a
// seventh digit.
json validDocument() {
    json palette = json::array();
    for (int i = 0; i < 16; ++i) {
        palette.push_back("#10203" + std::to_string(i % 10));
    }
    return {{"format", 1},         {"name", "Test"},           {"appearance", "dark"},
            {"background", "#000000"}, {"foreground", "#FFFFFF"}, {"ansi", palette}};
}

// Turns both outcomes into text, so that accepted and refused documents fit in one table. Only
// ColorError is caught; another exception type escapes and fails the test.
std::string messageOf(const std::string& data) {
    try {
        ColorScheme::fromData(data);
    } catch (const ColorError& error) {
        return error.message();
    }
    return "(read)";
}

// The string constructor repeats only a single char, and an emoji takes four bytes in UTF-8.
std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += piece;
    }
    return out;
}

} // namespace

TEST(SchemeReader, NamesTheFirstFault) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        std::string message;
    };
    const std::string colorText = ": expected a color like #1a2b3c";
    // Several cases pin precedence. With format 2 the missing name and the unknown key go
    // unreported, and an empty palette is reported before the unknown "zeta". The 64 emoji take
    // 256 bytes and still pass, so the name limit counts characters, not bytes. In "unknown keys
    // by order" the json object sorts its keys, so "alpha" is written first although it was added
    // last.
    const Case cases[] = {
        {"valid", [](json&) {}, "(read)"},
        {"format 2 beats everything", [](json& d) { d = {{"format", 2}, {"zeta", 1}}; }, "scheme.format: expected 1"},
        {"no format", [](json& d) { d.erase("format"); }, "scheme.format: expected 1"},
        {"format true", [](json& d) { d["format"] = true; }, "scheme.format: expected 1"},
        {"no name", [](json& d) { d.erase("name"); }, "scheme.name: missing, empty or longer than 64 characters"},
        {"empty name", [](json& d) { d["name"] = ""; }, "scheme.name: missing, empty or longer than 64 characters"},
        {"65 characters", [](json& d) { d["name"] = std::string(65, 'x'); },
         "scheme.name: missing, empty or longer than 64 characters"},
        {"64 emoji", [&](json& d) { d["name"] = repeat("\xF0\x9F\x98\x80", 64); }, "(read)"},
        {"tab in name", [](json& d) { d["name"] = "a\tb"; }, "scheme.name: expected text without control characters"},
        {"C1 in name", [](json& d) { d["name"] = "a\xC2\x85"; }, "scheme.name: expected text without control characters"},
        {"number name", [](json& d) { d["name"] = 5; }, "scheme.name: expected text without control characters"},
        {"Dark", [](json& d) { d["appearance"] = "Dark"; }, "scheme.appearance: expected \"dark\" or \"light\""},
        {"no appearance", [](json& d) { d.erase("appearance"); }, "scheme.appearance: expected \"dark\" or \"light\""},
        {"credit number", [](json& d) { d["credit"] = 1; }, "scheme.credit: expected text without control characters"},
        {"no background", [](json& d) { d.erase("background"); }, "scheme.background: missing"},
        {"bad foreground", [&](json& d) { d["foreground"] = "#fff"; }, "scheme.foreground" + colorText},
        {"empty cursor", [&](json& d) { d["cursor"] = ""; }, "scheme.cursor" + colorText},
        {"cursor_text number", [](json& d) { d["cursor_text"] = 3; },
         "scheme.cursor_text: expected text without control characters"},
        {"15 entries", [](json& d) { d["ansi"].erase(0); }, "scheme.ansi: expected 16 colors"},
        {"17 entries", [](json& d) { d["ansi"].push_back("#000000"); }, "scheme.ansi: expected 16 colors"},
        {"number entry", [](json& d) { d["ansi"][4] = 4; }, "scheme.ansi: expected 16 colors"},
        {"short entry", [&](json& d) { d["ansi"][3] = "#fff"; }, "scheme.ansi[3]" + colorText},
        {"syntax array", [](json& d) { d["syntax"] = json::array(); }, "scheme.syntax: expected an object"},
        {"unknown part", [](json& d) { d["syntax"] = {{"comments", "red"}}; },
         "scheme.syntax: unknown part \"comments\""},
        {"long part cut to 40", [](json& d) { d["syntax"] = {{std::string(100, 'k'), "red"}}; },
         "scheme.syntax: unknown part \"" + std::string(40, 'k') + "\""},
        {"first faulty role by key", [](json& d) { d["syntax"] = {{"glob", "x"}, {"comment", "y"}}; },
         "scheme.syntax.comment: expected a color like #1a2b3c or an ANSI color name like bright-black"},
        {"empty syntax", [](json& d) { d["syntax"] = json::object(); }, "(read)"},
        {"unknown keys by order", [](json& d) { d["zeta"] = 1; d["alpha"] = 2; }, "scheme: unknown key \"alpha\""},
        {"other fault first", [](json& d) { d["zeta"] = 1; d["ansi"] = json::array(); }, "scheme.ansi: expected 16 colors"},
        {"array", [](json& d) { d = json::array(); }, "scheme: not a JSON object (or larger than 64 KB)"},
        {"string", [](json& d) { d = "scheme"; }, "scheme: not a JSON object (or larger than 64 KB)"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so that no change carries over into the next one.
        json document = validDocument();
        c.change(document);
        EXPECT_EQ(messageOf(document.dump()), c.message) << c.what;
    }
    // Stands outside the table because the cases there are dumped from json values, which cannot
    // produce malformed text.
    EXPECT_EQ(messageOf("{not json"), "scheme: not a JSON object (or larger than 64 KB)");
}

TEST(SchemeReader, SizeLimitIsTestedBeforeParsing) {
    std::string document = validDocument().dump();
    // Pads with spaces just before the closing brace, where JSON allows them, so the content stays
    // the same while the length reaches the limit exactly.
    document.insert(document.size() - 1, std::string(ColorScheme::maxDocumentBytes - document.size(), ' '));
    ASSERT_EQ(document.size(), 65'536u);
    EXPECT_EQ(messageOf(document), "(read)");
    // One more space after the opening brace is still valid JSON, so only the length of 65,537
    // bytes can cause the refusal.
    document.insert(1, " ");
    EXPECT_EQ(messageOf(document), "scheme: not a JSON object (or larger than 64 KB)");
}

TEST(SchemeWriter, RoundTripsAndWritesOnlyWhatIsSet) {
    // The plain scheme covers absent optional parts, the full one covers parts that are set.
    for (const ColorScheme& scheme : {plainScheme(), fullScheme()}) {
        EXPECT_EQ(ColorScheme::fromData(scheme.jsonData()), scheme) << scheme.name;
    }
    std::vector<std::string> keys;
    const json written = json::parse(plainScheme().jsonData());
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    // The parsed object lists its keys alphabetically, whatever order the writer used, so this
    // checks which keys exist and not their order. Unset parts such as the cursor or syntax must
    // not appear, not even as null.
    EXPECT_EQ(keys, (std::vector<std::string>{"ansi", "appearance", "background", "foreground", "format", "name"}));
    // Upper-case digits read and come back lower case.
    json document = validDocument();
    document["background"] = "#FFAA00";
    EXPECT_EQ(json::parse(ColorScheme::fromData(document.dump()).jsonData())["background"], "#ffaa00");
    // Searches the raw text because parsing would lose the layout: the spaces around the colon,
    // the indent of four, and command before operator. It also shows that a fixed colour is
    // written as hex and a palette entry by name.
    EXPECT_NE(fullScheme().jsonData().find("\"syntax\" : {\n    \"command\" : \"#1a2b3c\",\n    \"operator\" : "
                                           "\"bright-white\""),
              std::string::npos)
        << fullScheme().jsonData();
}

TEST(SchemeWriter, MakeFillsOrCutsThePalette) {
    const RGB black{};
    // None, too few, exactly enough and too many. With 3 given, entries 0 to 2 keep their colour
    // and 3 to 15 become black; with 20 the last four are dropped.
    for (size_t given : {0u, 3u, 16u, 20u}) {
        std::vector<RGB> palette(given, RGB{1, 2, 3});
        auto scheme = ColorScheme::make("x", ColorScheme::Appearance::light, black, black, palette);
        // Stops the test here on a wrong size, because the loop below indexes 16 entries.
        ASSERT_EQ(scheme.ansi.size(), 16u);
        for (size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(scheme.ansi[i], (i < given ? RGB{1, 2, 3} : black)) << given << " " << i;
        }
        EXPECT_TRUE(scheme.credit.empty());
        EXPECT_FALSE(scheme.cursor);
    }
}

TEST(BuiltInSchemes, EveryOneReadsAndBothAppearancesAreThere) {
    auto entries = quillfen::shell::ConfigLibrary<ColorScheme, ColorSelection>::builtInEntries(
        ColorStore::kind(sourceResources()));
    // A lower bound, so adding a scheme does not break the test, while an empty or wrong resource
    // folder does not pass unnoticed.
    ASSERT_GE(entries.size(), 10u);
    std::set<ColorScheme::Appearance> appearances;
    std::set<std::string> ids;
    for (const auto& entry : entries) {
        // Must be an ASSERT, since the lines below dereference the item. On failure it prints the
        // id and the problem recorded for the entry.
        ASSERT_TRUE(entry.item) << entry.id << ": " << entry.problem.value_or("");
        appearances.insert(entry.item->appearance);
        ids.insert(entry.id);
        // A light scheme has a light background, a dark one a dark background.
        EXPECT_EQ(entry.item->background.isDark(), entry.item->appearance == ColorScheme::Appearance::dark) << entry.id;
    }
    // The set drops duplicates, so a size of 2 means that at least one dark and one light scheme
    // were found.
    EXPECT_EQ(appearances.size(), 2u);
    // The fallback of the Settings scheme and the names the help texts use.
    for (const char* id : {"one-dark", "nord", "tokyo-night", "dracula", "solarized-light"}) {
        EXPECT_TRUE(ids.contains(id)) << id;
    }
}
