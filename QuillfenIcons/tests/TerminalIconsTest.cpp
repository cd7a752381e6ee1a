/*
 * Tests how terminals are given icons and a chosen font by editing their own configuration files,
 * and how those edits are undone. The text tests work on strings, while the IconsHome tests run
 * whole operations in a temporary home. A setting is addressed by a SettingPlace (store, file,
 * key); applying a change and recording it in the state file lets a later turnOff, revert or
 * setFont compare the current value with the one written and put the old one back. Helper objects
 * are built anew from the fixture, so what carries over between them lies in the files, the
 * running set and the shared clock.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "QuillfenIcons/IconsError.hpp"
#include "QuillfenIcons/TerminalFont.hpp"
#include "QuillfenIcons/TerminalIcons.hpp"
#include "QuillfenIcons/TextConfig.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenSettings/SettingsCatalog.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "testing/ManualClock.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::icons;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using nlohmann::json;
using Store = SettingPlace::Store;

namespace {

// Turns a throw into its message so that tests can compare exact wording. A body that does not
// throw yields "(no error)", which then shows up as a readable mismatch.
std::string errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

class IconsHome : public ::testing::Test {
protected:
    qtest::TempHome home;
    // Ids of the terminals that isRunning reports as open; tests change it between calls.
    std::set<std::string> running;
    // Shared with the objects under test, so a test can work out the same backup date they use.
    std::shared_ptr<qtest::ManualClock> clock = std::make_shared<qtest::ManualClock>();

    // The isRunning callback captures the fixture and reads the set at the time of the call, so an
    // object made earlier sees later changes. Without the helper, edits of JSONC files are
    // refused.
    OtherSettings settings(bool withHelper = true) {
        return OtherSettings{
            .paths = home.paths(),
            .helper = withHelper ? std::optional(FontHelper(fs::path(QUILLFEN_BIN_DIR) / "quillfen-runtimes", home.paths()))
                                 : std::nullopt,
            .isRunning = [this](const IconTerminal& t) { return running.contains(t.id); },
            .installedFonts = [] { return std::vector<std::string>{"Symbols Nerd Font Mono"}; },
            .clock = clock,
        };
    }
    TerminalIcons icons(bool withHelper = true) { return {settings(withHelper)}; }
    TerminalFont font() { return {settings()}; }
    // Dereferences the lookup directly, so the id has to be one of the table's rows.
    static IconTerminal terminal(const std::string& id) { return *IconTerminal::withID(id); }
};

TEST(SettingPlaceJSON, RoundTripsAndRefusesOtherShapes) {
    const SettingPlace place{.store = Store::markedBlock, .location = "/h/.config/kitty/kitty.conf", .key = "kitty"};
    const json encoded = place;
    // Exactly three fields are written, and the store goes out as its name, not as a number.
    EXPECT_EQ(encoded.size(), 3u);
    EXPECT_EQ(encoded["store"], "markedBlock");
    EXPECT_EQ(encoded.get<SettingPlace>(), place);
    // An unknown store name and a location of the wrong type both throw instead of giving a
    // half-filled place.
    EXPECT_ANY_THROW((json{{"store", "plist"}, {"location", "x"}, {"key", "k"}}.get<SettingPlace>()));
    EXPECT_ANY_THROW((json{{"store", "toml"}, {"location", 1}, {"key", "k"}}.get<SettingPlace>()));

    EXPECT_EQ(settingValueJSON(true), json(true));
    // The string "true" and the boolean true stay different values; numbers and null are no
    // setting value at all.
    EXPECT_EQ(settingValue(json("true")), SettingValue(std::string("true")));
    EXPECT_EQ(settingValue(json(true)), SettingValue(true));
    EXPECT_FALSE(settingValue(json(1)));
    EXPECT_FALSE(settingValue(json(nullptr)));
}

TEST_F(IconsHome, ConfigurationFilesAreFoundInOrder) {
    const auto xdgToml = home.config() / "alacritty/alacritty.toml";
    // With no file present the XDG path is still returned, as the place where a new file would go.
    EXPECT_EQ(icons().alacrittyConfig(), xdgToml);
    qtest::writeFile(home.home() / ".alacritty.yml", "");
    // A YAML file alone is an error instead of being ignored, since a new TOML file beside it
    // would leave the user's settings behind. As soon as a TOML file exists, the YAML one no
    // longer matters.
    EXPECT_EQ(errorOf([&] { icons().alacrittyConfig(); }),
              "~/.alacritty.yml: only alacritty.toml can be changed (`alacritty migrate` converts it)");
    qtest::writeFile(home.home() / ".alacritty.toml", "");
    EXPECT_EQ(icons().alacrittyConfig(), home.home() / ".alacritty.toml");
    qtest::writeFile(xdgToml, "");
    // When both TOML files exist, the XDG one wins over the one directly in the home folder.
    EXPECT_EQ(icons().alacrittyConfig(), xdgToml);

    // Unlike Alacritty, Hyper has no default path: without a file there is nothing to return. With
    // two files, the one under the configuration folder wins.
    EXPECT_FALSE(icons().hyperConfig());
    qtest::writeFile(home.home() / ".hyper.js", "");
    qtest::writeFile(home.config() / "Hyper/.hyper.js", "");
    EXPECT_EQ(icons().hyperConfig(), home.config() / "Hyper/.hyper.js");
}

TEST(HyperConfigText, FindsReadsAndWritesTheLiteral) {
    const std::string text = "module.exports = {\n  config: {\n    fontFamily: \"Menlo, \\\"Fira Code\\\"\",\n  },\n};\n";
    auto found = HyperConfig::match("fontFamily", text);
    ASSERT_TRUE(found);
    // The match gives offsets of the text between the quotes, still escaped, so it has to be
    // unescaped before it is compared.
    EXPECT_EQ(HyperConfig::unescape(text.substr(found->contentBegin, found->contentEnd - found->contentBegin)),
              "Menlo, \"Fira Code\"");
    const auto written = HyperConfig::setting("fontFamily", "Menlo, 'Symbols Nerd Font Mono'", text);
    // The literal is rewritten with single quotes although the old one had double quotes, so
    // single quotes inside the value are escaped.
    EXPECT_NE(written.find("fontFamily: 'Menlo, \\'Symbols Nerd Font Mono\\'',\n"), std::string::npos) << written;

    struct Case {
        std::string text;
        std::optional<std::string> content; // the literal found, as written
    };
    const std::vector<Case> cases = {
        {"\"fontFamily\": 'Menlo'", std::nullopt}, // a quoted key is not found
        {"myfontFamily: 'Menlo'", std::nullopt},   // no word boundary
        {"fontFamily: `A\\`B`", "A\\`B"},           // backquotes and an escaped quote
        {"fontFamily: 'open", std::nullopt},       // never closed
        // Comments are not settings.
        {"// fontFamily: 'x'\nfontFamily: 'y'", "y"},
        {"  // fontFamily: 'Old Font',\n  fontFamily: 'Menlo, monospace',", "Menlo, monospace"},
        {"/* fontFamily: 'x',\n fontFamily: 'z' */ fontFamily: 'y'", "y"},
        {"a: 1, // fontFamily: 'x'", std::nullopt},
        {"url: 'http://host', fontFamily: 'y'", "y"}, // a "//" in a string starts no comment
    };
    for (const auto& c : cases) {
        const auto found = HyperConfig::match("fontFamily", c.text);
        // Asserted so that the content is compared only when a match was both expected and found.
        ASSERT_EQ(found.has_value(), c.content.has_value()) << c.text;
        if (found) {
            EXPECT_EQ(c.text.substr(found->contentBegin, found->contentEnd - found->contentBegin), *c.content) << c.text;
        }
    }
    // A quoted key counts as absent, and a missing key is reported instead of being added, because
    // inserting into a script needs a place the code can't be sure of.
    EXPECT_EQ(errorOf([] { HyperConfig::setting("fontFamily", "x", "\"fontFamily\": 'Menlo'"); }),
              "no fontFamily in .hyper.js; add one to its config");
    // A doubled backslash becomes one, and a lone backslash at the end is dropped.
    EXPECT_EQ(HyperConfig::unescape("a\\\\b\\"), "a\\b");
}

// A value written over another keeps the old one's quoting, so writing the old value back
// gives the user's line back; what a quoting can't hold goes between single quotes.
TEST(TabbyConfigText, ReplacedValuesKeepTheirQuoting) {
    // One line before and after writing a value. keptQuoting says whether writing the old value
    // back must give the original line again; it is false where the quoting had to change or there
    // was no old value.
    struct Case {
        const char* line;
        const char* value;
        const char* written;
        bool keptQuoting;
    } cases[] = {
        {"font: Menlo", "Hack Nerd Font Mono", "font: Hack Nerd Font Mono", true},
        {"font:   Menlo", "JetBrainsMono NFM", "font:   JetBrainsMono NFM", true},
        {"font: \"Menlo\"", "Hack Nerd Font Mono", "font: \"Hack Nerd Font Mono\"", true},
        {"font: \"Menlo\"", "Say \"Hi\"", "font: \"Say \\\"Hi\\\"\"", true},
        {"font: \"Menlo\"", "A\\B", "font: 'A\\B'", false},
        {"font: 'Menlo'", "It's", "font: 'It''s'", true},
        {"font: Menlo", "It's", "font: 'It''s'", false},
        {"font: Menlo", "Font: Mono", "font: 'Font: Mono'", false},
        {"font: Menlo", "yes", "font: 'yes'", false},
        {"font: Menlo", "3270 Nerd Font", "font: '3270 Nerd Font'", false},
        {"font: Menlo", "Mono #1", "font: 'Mono #1'", false},
        {"font: null", "Menlo", "font: 'Menlo'", false},
        {"font: ~", "Menlo", "font: 'Menlo'", false},
        {"font:", "Menlo", "font: 'Menlo'", false},
    };
    for (const auto& c : cases) {
        // The fontSize line after the tested one must come through untouched.
        const std::string text = std::string("terminal:\n  ") + c.line + "\n  fontSize: 14\n";
        const std::string written = TabbyConfig::setting("font", c.value, text);
        EXPECT_EQ(written, std::string("terminal:\n  ") + c.written + "\n  fontSize: 14\n") << c.line;
        // Whatever quoting was chosen, reading must give back the exact value. For "It's" the file
        // holds 'It''s' and the reader turns the doubled quote into one.
        EXPECT_EQ(TabbyConfig::value("font", written), c.value) << c.line;
        if (c.keptQuoting) {
            // The undo path: the old value is read from the first text and written into the
            // second. For "font:   Menlo" this also shows that the three spaces survive both
            // writes.
            EXPECT_EQ(TabbyConfig::setting("font", *TabbyConfig::value("font", text), written), text) << c.line;
        }
    }
}

TEST(TabbyConfigText, KeyLinesInTheTerminalSection) {
    const std::string text = "terminal:\n  # colours\n  fontSize: 14\n  font: \"Menlo\"\n";
    EXPECT_EQ(TabbyConfig::value("font", text), "Menlo");
    EXPECT_EQ(TabbyConfig::setting("font", "Fira Code", text),
              "terminal:\n  # colours\n  fontSize: 14\n  font: \"Fira Code\"\n");
    // Writing no value takes the whole line out and leaves the rest of the section, comment
    // included.
    EXPECT_EQ(TabbyConfig::setting("font", std::nullopt, text), "terminal:\n  # colours\n  fontSize: 14\n");
    // A font key nested deeper, here under profile, is not the terminal's own font.
    EXPECT_FALSE(TabbyConfig::value("font", "terminal:\n  profile:\n    font: X\n  other: 1\n"));
    // Without a terminal section, one is added at the end of the file.
    EXPECT_EQ(TabbyConfig::setting("font", "Fira Code", "hotkeys: {}\n"),
              "hotkeys: {}\nterminal:\n  font: 'Fira Code'\n");
    // A new key goes in directly under "terminal:" with the indentation the section already uses,
    // four spaces here, because YAML needs the keys of one mapping to line up.
    EXPECT_EQ(TabbyConfig::setting("fallbackFont", "A", "terminal:\n    font: x\n"),
              "terminal:\n    fallbackFont: 'A'\n    font: x\n");
    // The editor works line by line, so a section written in braces can't take a new value.
    // Removing a value from it changes nothing and raises no error.
    EXPECT_EQ(errorOf([] { TabbyConfig::setting("font", "x", "terminal: {font: Menlo}\n"); }),
              "Tabby's config.yaml writes terminal on one line; change font in Tabby's settings");
    EXPECT_EQ(TabbyConfig::setting("font", std::nullopt, "terminal: {font: Menlo}\n"), "terminal: {font: Menlo}\n");
    EXPECT_FALSE(TabbyConfig::value("font", "terminal:\nfont: x\n")); // the section ended
    // A tab-indented "terminal:" is no top-level section: the value goes into a new one
    // and reads back from there.
    const std::string tabbed = TabbyConfig::setting("font", "Fira Code", "a:\n\tterminal:\n");
    EXPECT_EQ(tabbed, "a:\n\tterminal:\nterminal:\n  font: 'Fira Code'\n");
    EXPECT_EQ(TabbyConfig::value("font", tabbed), "Fira Code");
    // Null, a tilde and an empty text mean no value. A comment after a plain value is kept as part
    // of it, and a single quote mark alone is text, not an opened string.
    const std::vector<std::pair<std::string, std::optional<std::string>>> values = {
        {"null", std::nullopt}, {"~", std::nullopt}, {"", std::nullopt}, {"'It''s'", "It's"},
        {"\"a\\\"b\"", "a\"b"}, {"x # note", "x # note"}, {"'", "'"}};
    for (const auto& [raw, expected] : values) {
        EXPECT_EQ(TabbyConfig::unquote(raw), expected) << raw;
    }
}

TEST(FontLists, ParseFormatInsert) {
    // Empty entries vanish and the quotes around a name are stripped.
    EXPECT_EQ(parseFontList("Menlo,, 'Fira Code' ,monospace"),
              (std::vector<std::string>{"Menlo", "Fira Code", "monospace"}));
    // Quotes are stripped only as a matching pair: 'x" keeps both marks, '' is empty and dropped,
    // and the lone ' remains as a name.
    EXPECT_EQ(parseFontList("\"JetBrains Mono\", 'x\", '', '"),
              (std::vector<std::string>{"JetBrains Mono", "'x\"", "'"}));
    // Names with a space or a dot are quoted, while a hyphen can stand bare.
    EXPECT_EQ(formatFontList({"Fira Code", "JetBrainsMono-NF", "monospace", "Nerd.Font"}),
              "'Fira Code', JetBrainsMono-NF, monospace, 'Nerd.Font'");
    std::vector<std::string> list = {"Fira Code", "Monospace"};
    // A new family goes before the generic monospace, matched without case, so that the generic
    // name stays last: position 1 of 2. Without a generic name it goes to the end, position 2.
    EXPECT_EQ(insertionPosition(list), 1u);
    EXPECT_EQ(insertionPosition({"Fira Code", "Menlo"}), 2u);
    EXPECT_TRUE(containsFamily("symbols nerd font mono", {"Symbols Nerd Font Mono"}));
    // The chosen font goes to the front and the one given before it, "A", is removed, so repeated
    // choices do not pile up.
    EXPECT_EQ(TerminalFont::fontList({"A", "Menlo", "monospace"}, "B", "A"),
              (std::vector<std::string>{"B", "Menlo", "monospace"}));
    // "b" is the same family as "B" without case, so it is moved to the front and not listed
    // twice.
    EXPECT_EQ(TerminalFont::fontList({"Menlo", "b"}, "B", std::nullopt), (std::vector<std::string>{"B", "Menlo"}));
}

TEST_F(IconsHome, FontBlocksInTheTerminalsOwnFiles) {
    const auto ghostty = home.config() / "ghostty/config";
    qtest::writeFile(ghostty, "font-size = 13");
    const SettingPlace place{.store = Store::markedBlock, .location = ghostty.string(), .key = "ghostty"};
    const auto body = font().fontBlock("Fira \"Code\"", NativeTerminal::ghostty, ghostty);
    // Ghostty collects font-family lines into a list, so the empty value comes first to clear
    // families set earlier in the file.
    EXPECT_EQ(body, "font-family = \"\"\nfont-family = \"Fira \\\"Code\\\"\"");
    icons().apply(SettingValue(body), place);
    // Applied twice on purpose: the existing block must be replaced. The check below finds the
    // first and the last opening marker at the same position, so there is one block.
    icons().apply(SettingValue(body), place);
    const auto text = qtest::readFile(ghostty);
    EXPECT_EQ(text.find("# >>> quillfen font"), text.rfind("# >>> quillfen font"));
    EXPECT_TRUE(text.ends_with("font-family = \"Fira \\\"Code\\\"\"\n# <<< quillfen font <<<\n")) << text;
    // Reading gives the body without its marker lines, so it can be compared with what was
    // written.
    EXPECT_EQ(icons().value(place), SettingValue(body));

    const auto wezterm = home.config() / "wezterm/wezterm.lua";
    const SettingPlace wez{.store = Store::markedBlock, .location = wezterm.string(), .key = "wezterm"};
    EXPECT_FALSE(icons().value(wez));
    const auto wezBody = font().fontBlock("It's", NativeTerminal::wezterm, wezterm);
    EXPECT_EQ(wezBody, "config.font = require('wezterm').font('It\\'s')");
    icons().apply(SettingValue(wezBody), wez);
    const auto lua = qtest::readFile(wezterm);
    // Lua allows nothing after a return in the same block, so the font lines have to stand before
    // it in the file that was created.
    EXPECT_LT(lua.find("-- >>> quillfen font >>>"), lua.find("return config")) << lua;
    icons().apply(std::nullopt, wez);
    // A file that was created just to hold the block goes away with it.
    EXPECT_FALSE(fs::exists(wezterm));

    const auto kitty = home.config() / "kitty/kitty.conf";
    const SettingPlace kit{.store = Store::markedBlock, .location = kitty.string(), .key = "kitty"};
    icons().apply(SettingValue("font_family A"), kit);
    icons().apply(std::nullopt, kit);
    EXPECT_FALSE(fs::exists(kitty));
    qtest::writeFile(kitty, "font_size 12\n");
    icons().apply(SettingValue("font_family A"), kit);
    icons().apply(std::nullopt, kit);
    // A file the user already had stays, with its exact former bytes.
    EXPECT_EQ(qtest::readFile(kitty), "font_size 12\n");

    // For a marked block the key names the terminal whose comment style and syntax apply. An
    // unknown one is an error when writing but simply no value when reading.
    EXPECT_EQ(errorOf([&] { icons().apply(SettingValue("x"), {Store::markedBlock, kitty.string(), "iterm2"}); }),
              "not a terminal with a config file: iterm2");
    EXPECT_FALSE(icons().value({Store::markedBlock, kitty.string(), "iterm2"}));
    // A line break in the name would end the font line and turn the rest into a setting of its
    // own. The message shows the break as \n, so it stays on one line.
    EXPECT_EQ(errorOf([&] { font().fontBlock("A\nshell /bin/sh", NativeTerminal::kitty, kitty); }),
              "a font family can't hold control characters: A\\nshell /bin/sh");
}

TEST_F(IconsHome, ReadingAndApplyingByStore) {
    const auto hyper = home.home() / ".hyper.js";
    // A missing Hyper file is a read error, not an empty value, and the message shortens the home
    // folder to ~.
    EXPECT_EQ(errorOf([&] { icons().value({Store::hyper, hyper.string(), "fontFamily"}); }),
              "could not read ~/.hyper.js");
    qtest::writeFile(hyper, "fontFamily: 'Menlo',\n");
    ::chmod(hyper.c_str(), 0640);
    // Taking the key out is refused before the file is written, which the unchanged text below
    // confirms.
    EXPECT_EQ(errorOf([&] { icons().apply(std::nullopt, {Store::hyper, hyper.string(), "fontFamily"}); }),
              "~/.hyper.js: fontFamily can only be changed, not taken out");
    EXPECT_EQ(qtest::readFile(hyper), "fontFamily: 'Menlo',\n");
    icons().apply(SettingValue("Menlo, X"), {Store::hyper, hyper.string(), "fontFamily"});
    struct stat info {};
    ::stat(hyper.c_str(), &info);
    // Rewriting the file must keep the user's permission bits; 0640 was set above.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // The backup is stamped with the date of the clock given, not the machine's.
    EXPECT_EQ(qtest::readFile(hyper.string() + ".quillfen-backup-" +
                              quillfen::shell::UserFile::backupStamp(clock->date())),
              "fontFamily: 'Menlo',\n");

    const auto tabby = home.config() / "tabby/config.yaml";
    qtest::writeFile(tabby, "terminal:\n  font: Menlo\n");
    // Tabby fonts are strings, so a boolean counts as no value here and the line is removed.
    icons().apply(SettingValue(true), {Store::tabby, tabby.string(), "font"});
    EXPECT_EQ(qtest::readFile(tabby), "terminal:\n");

    const auto toml = home.config() / "alacritty/alacritty.toml";
    qtest::writeFile(toml, "[font]\nsize = 14\nbold = true\n");
    // A setting value is a string or a boolean; the number 14 therefore reads as no value, while
    // the boolean beside it is returned.
    EXPECT_FALSE(icons().value({Store::toml, toml.string(), "font.size"}));
    EXPECT_EQ(icons().value({Store::toml, toml.string(), "font.bold"}), SettingValue(true));
    // Both removing and writing a JSONC key need the helper, so both fail in the same way without
    // it.
    for (const auto& value : {std::optional<SettingValue>(), std::optional<SettingValue>("x")}) {
        EXPECT_EQ(errorOf([&] { icons(false).apply(value, {Store::jsonc, "/nowhere.json", "k"}); }),
                  "Part of Quillfen is missing. Install Quillfen again.");
    }
    // A carriage return is refused like a newline, here when a value is applied and not when a
    // block is built.
    EXPECT_EQ(errorOf([&] { icons().apply(SettingValue("A\rB"), {Store::tabby, tabby.string(), "font"}); }),
              "a font family can't hold control characters: A\\rB");
}

// An icons.json an older Quillfen wrote may hold records of the macOS-only terminals it
// listed (their profiles in preference files no Linux terminal reads): they are dropped,
// and everything else in the file is kept and still undone.
TEST_F(IconsHome, RecordsOfTheRemovedTerminalsAreDroppedAndTheRestKept) {
    // The local name hides the fixture's method, hence the call through this.
    const auto icons = this->icons();
    const auto tabby = home.config() / "tabby/config.yaml";
    qtest::writeFile(tabby, "terminal:\n  fallbackFont: Symbols Nerd Font Mono\n");
    // There is no "previous" here, meaning the key was absent before, so undoing the change
    // removes the line.
    const json tabbyChange = {{"place", {{"store", "tabby"}, {"location", tabby.string()}, {"key", "fallbackFont"}}},
                              {"wrote", "Symbols Nerd Font Mono"}};
    const json iTerm2Change = {{"place", {{"store", "iterm2Profile"}, {"location", "GUID"}, {"key", "Normal Font"}}},
                               {"previous", "Menlo-Regular 12"},
                               {"wrote", "SymbolsNFM 12"}};
    const json terminalChange = {{"place", {{"store", "terminalProfile"}, {"location", "Basic"}, {"key", "Font"}}},
                                 {"wrote", "SymbolsNFM 11"}};
    // The records are mixed on purpose: under fontChanges, "iterm2" holds one record of a removed
    // store and one of a store still known.
    qtest::writeFile(icons.stateFile(),
                     json{{"off", {"iterm2", "kitty"}},
                          {"changes", {{"iterm2", {iTerm2Change}}, {"tabby", {tabbyChange}}}},
                          {"font", "Hack Nerd Font Mono"},
                          {"fontChanges", {{"terminal", {terminalChange}}, {"iterm2", {iTerm2Change, tabbyChange}}}}}
                         .dump());
    const auto state = icons.loadState();
    EXPECT_EQ(state.off, (std::set<std::string>{"iterm2", "kitty"}));
    EXPECT_EQ(state.font, "Hack Nerd Font Mono");
    ASSERT_EQ(state.changes.at("tabby").size(), 1u);
    EXPECT_EQ(state.changes.at("tabby")[0].place, (SettingPlace{Store::tabby, tabby.string(), "fallbackFont"}));
    // The terminal's entry stays as an empty list; what is dropped is the record, not the key.
    EXPECT_TRUE(state.changes.at("iterm2").empty());
    EXPECT_TRUE(state.fontChanges.at("terminal").empty());
    // Records are judged by their store and not by the terminal they are filed under, so the Tabby
    // record survives here.
    EXPECT_EQ(state.fontChanges.at("iterm2").size(), 1u) << "a record of a kept store stays";
    // An id without a row in the table is left out even though it still has a record, and empty
    // lists do not count as changes.
    EXPECT_EQ(icons.changedTerminals(), std::vector<IconTerminal>{terminal("tabby")});
    EXPECT_FALSE(IconTerminal::withID("iterm2"));
    EXPECT_FALSE(IconTerminal::withID("terminal"));

    // The kept record is still undone, and the file written back holds no profile store.
    EXPECT_EQ(icons.revert(terminal("tabby"), ChangeKind::icons),
              std::vector<std::string>{"Tabby: its icons as before"});
    EXPECT_EQ(qtest::readFile(tabby), "terminal:\n");
    const auto saved = qtest::readFile(icons.stateFile());
    // Both dropped store names contain "Profile", so one search covers them.
    EXPECT_EQ(saved.find("Profile"), std::string::npos) << saved;
    EXPECT_EQ(json::parse(saved)["font"], "Hack Nerd Font Mono");
}

TEST_F(IconsHome, StateFileRecordsAndTakesOverTheOlderLayout) {
    const auto icons = this->icons();
    // The older layout kept one record for each editor under "editors". The one for vscode is
    // converted, while cursor already has an entry under "changes", and that entry wins even
    // though it is empty.
    qtest::writeFile(icons.stateFile(), R"({"editors": {"vscode": {"file": "/s.json", "wrote": "A, B", "family": "B"},
        "cursor": {"file": "/c.json", "wrote": "x", "family": "x"}}, "changes": {"cursor": []}})");
    auto state = icons.loadState();
    ASSERT_EQ(state.changes["vscode"].size(), 1u);
    EXPECT_EQ(state.changes["vscode"][0].place,
              (SettingPlace{Store::jsonc, "/s.json", "terminal.integrated.fontFamily"}));
    // The older records held no former value, so none may be made up.
    EXPECT_FALSE(state.changes["vscode"][0].previous);
    EXPECT_TRUE(state.changes["cursor"].empty());
    icons.saveState(state);
    auto saved = json::parse(qtest::readFile(icons.stateFile()));
    // Saving writes the newer layout, and leaves out the font fields when nothing is in them.
    EXPECT_FALSE(saved.contains("editors"));
    EXPECT_FALSE(saved.contains("font"));
    EXPECT_FALSE(saved.contains("fontChanges"));

    icons.saveState({});
    // The exact text is compared: sorted keys, a space before the colon and no newline at the end.
    EXPECT_EQ(qtest::readFile(icons.stateFile()), "{\n  \"changes\" : {},\n  \"off\" : []\n}");

    qtest::writeFile(icons.stateFile(), R"({"off": ["kitty"], "changes": {"hyper": [{"place":
        {"store": "hyper", "location": "/h", "key": "fontFamily"}}]}})");
    // One record without "wrote" makes the whole state count as unreadable. Even the valid "off"
    // list is given up, and loading returns an empty state instead of throwing.
    EXPECT_EQ(icons.loadState(), TerminalIcons::State{});

    const auto tabby = home.config() / "tabby/config.yaml";
    qtest::writeFile(tabby, "terminal:\n  font: Menlo\n");
    const SettingPlace place{Store::tabby, tabby.string(), "font"};
    icons.applyAndRecord(SettingValue("A"), place, terminal("tabby"), "A", ChangeKind::icons);
    // A second write to the same place must update the first record. The former value stays
    // "Menlo" and not "A", so undoing leads back to the user's own setting, and the added family
    // survives although none is passed this time.
    icons.applyAndRecord(SettingValue("B"), place, terminal("tabby"), std::nullopt, ChangeKind::icons);
    icons.applyAndRecord(SettingValue("B"), {Store::tabby, tabby.string(), "fallbackFont"}, terminal("tabby"),
                         std::nullopt, ChangeKind::font);
    state = icons.loadState();
    ASSERT_EQ(state.changes["tabby"].size(), 1u);
    EXPECT_EQ(state.changes["tabby"][0].previous, SettingValue("Menlo"));
    EXPECT_EQ(state.changes["tabby"][0].wrote, SettingValue("B"));
    EXPECT_EQ(state.changes["tabby"][0].addedFamily, "A");
    // Icon changes and font changes are recorded apart so that either can be undone alone; the
    // terminal is still listed once below.
    EXPECT_EQ(state.fontChanges["tabby"].size(), 1u);
    EXPECT_EQ(icons.changedTerminals(), std::vector<IconTerminal>{terminal("tabby")});
}

TEST_F(IconsHome, EditorIconsOnAndOffRestoreTheFileByteForByte) {
    const auto settings = home.config() / "Code/User/settings.json";
    // The comments before and inside the object would be lost if the file were parsed and written
    // out again.
    const std::string original = "// my settings\n{\n  \"editor.fontSize\": 13 // big\n}\n";
    qtest::writeFile(settings, original);
    const auto icons = this->icons();
    const auto vscode = terminal("vscode");
    const std::vector<std::string> families = {"Symbols Nerd Font Mono"};
    // No family is installed in this call, so the report says that the symbols font would be
    // installed first.
    EXPECT_EQ(icons.report(vscode, {}).detail, "Standard symbols: its terminal font has no icons. Turning on adds "
                                               "Symbols Nerd Font Mono (installed first) to it");
    const auto on = icons.turnOn(vscode, families, {});
    EXPECT_EQ(on.lines, std::vector<std::string>{"VS Code: icons from Symbols Nerd Font Mono now"});
    // The file had no font setting, so the editor's default list is the starting point and the
    // icon family is put in before monospace.
    EXPECT_EQ(icons.value({Store::jsonc, settings.string(), "terminal.integrated.fontFamily"}),
              SettingValue("Menlo, Monaco, 'Courier New', 'Symbols Nerd Font Mono', monospace"));
    EXPECT_EQ(icons.report(vscode, families).detail, "Icons: Quillfen added Symbols Nerd Font Mono to its terminal font");
    EXPECT_EQ(icons.turnOff(vscode, families), std::vector<std::string>{"VS Code: its icons as before"});
    // The value was still the one written, so the key is removed again and the comments and
    // spacing come back exactly.
    EXPECT_EQ(qtest::readFile(settings), original);

    // A family of the user's own added since: only the icon family is taken out.
    icons.turnOn(vscode, families, {});
    // Stands in for an edit by the user: the value no longer equals the recorded one, so putting
    // the old value back would lose their font.
    icons.apply(SettingValue("Menlo, 'Symbols Nerd Font Mono', Hack Nerd Font"),
                {Store::jsonc, settings.string(), "terminal.integrated.fontFamily"});
    // Hack Nerd Font still supplies icons after the symbols family is gone, so the terminal is
    // also marked as off; that is the second line.
    EXPECT_EQ(icons.turnOff(vscode, {"Symbols Nerd Font Mono", "Hack Nerd Font"}),
              (std::vector<std::string>{"VS Code: Symbols Nerd Font Mono taken out",
                                        "VS Code: standard symbols from now on"}));
    // The list is formatted again when it is written, which puts quotes around Hack Nerd Font.
    EXPECT_EQ(icons.value({Store::jsonc, settings.string(), "terminal.integrated.fontFamily"}),
              SettingValue("Menlo, 'Hack Nerd Font'"));
    EXPECT_EQ(icons.turnOff(vscode, families), std::vector<std::string>{"VS Code shows standard symbols already"});
    // Hack Nerd Font already has the icons, so turning on just lifts the off mark and adds
    // nothing.
    EXPECT_EQ(icons.turnOn(vscode, {"Symbols Nerd Font Mono", "Hack Nerd Font"}, {}).lines,
              std::vector<std::string>{"VS Code: icons again"});
}

TEST_F(IconsHome, HyperAndTabbyOnAndOff) {
    const auto hyper = home.home() / ".hyper.js";
    qtest::writeFile(hyper, "module.exports = { config: { fontFamily: 'Menlo, monospace', } };\n");
    const auto icons = this->icons();
    const std::vector<std::string> families = {"Symbols Nerd Font Mono"};
    EXPECT_EQ(icons.turnOn(terminal("hyper"), families, {}).lines,
              std::vector<std::string>{"Hyper: icons from Symbols Nerd Font Mono now"});
    EXPECT_EQ(icons.value({Store::hyper, hyper.string(), "fontFamily"}),
              SettingValue("Menlo, 'Symbols Nerd Font Mono', monospace"));
    EXPECT_EQ(icons.loadState().changes["hyper"][0].addedFamily, "Symbols Nerd Font Mono");
    // Repeating the call must not add the family a second time.
    EXPECT_EQ(icons.turnOn(terminal("hyper"), families, {}).lines,
              std::vector<std::string>{"Hyper shows icons already"});

    const auto tabby = home.config() / "tabby/config.yaml";
    qtest::writeFile(tabby, "terminal:\n  font: Menlo\n");
    // Tabby writes its settings back when it quits, which would overwrite an edit made meanwhile.
    // The report warns about this, and turnOn refuses.
    running.insert("tabby");
    EXPECT_EQ(icons.report(terminal("tabby"), families).detail,
              "Standard symbols: its fonts have no icons. Turning on adds Symbols Nerd Font Mono for them. Quit "
              "Tabby first.");
    EXPECT_EQ(errorOf([&] { icons.turnOn(terminal("tabby"), families, {}); }),
              "quit Tabby first: it writes its settings back when it quits");
    // The same icons object sees Tabby as closed now, because the callback reads the set anew.
    running.clear();
    icons.turnOn(terminal("tabby"), families, {});
    // This replaces the value written by turnOn, so there is nothing left that belongs to the
    // recorded change.
    icons.apply(SettingValue("Other"), {Store::tabby, tabby.string(), "fallbackFont"});
    EXPECT_EQ(icons.turnOff(terminal("tabby"), {}),
              std::vector<std::string>{"Tabby: its icons changed since, so left as it is"});
    // The record is dropped although the file was left alone, so a later turnOff does not try
    // again.
    EXPECT_FALSE(icons.loadState().changes.contains("tabby"));
}

TEST_F(IconsHome, ChosenFontIsGivenAndTakenBack) {
    const auto kittyConf = home.config() / "kitty/kitty.conf";
    qtest::writeFile(kittyConf, "font_size 12\n");
    const auto settings = home.config() / "Code/User/settings.json";
    const std::string original = "{\n  // keep\n  \"terminal.integrated.fontFamily\": \"A, monospace\"\n}\n";
    qtest::writeFile(settings, original);
    auto font = this->font();
    // The fixture offers just the symbols font, which is no text font, so this test supplies two
    // real families.
    font.installedFonts = [] { return std::vector<std::string>{"Hack Nerd Font Mono", "Iosevka Nerd Font Mono"}; };
    EXPECT_EQ(errorOf([&] { font.applyChosenFont(terminal("kitty")); }),
              "choose a terminal font first (quillfen icons font <family>)");
    // The message repeats the name as typed, while the choice is stored in the spelling of the
    // installed family.
    EXPECT_EQ(font.setFont("hack nerd font mono").lines, std::vector<std::string>{"terminal font: hack nerd font mono"});
    EXPECT_EQ(font.chosenFont(), "Hack Nerd Font Mono");
    EXPECT_EQ(font.applyChosenFont(terminal("kitty")),
              std::vector<std::string>{"kitty: draws with Hack Nerd Font Mono now (kitty loads its config again)"});
    font.applyChosenFont(terminal("vscode"));
    EXPECT_EQ(font.fontReport(terminal("vscode")).detail, "Draws with Hack Nerd Font Mono");
    // A new choice is passed on to the terminals that already had the old one, here kitty and VS
    // Code, and not to others.
    EXPECT_EQ(font.setFont("Iosevka Nerd Font Mono").lines,
              (std::vector<std::string>{"terminal font: Iosevka Nerd Font Mono",
                                        "kitty: draws with Iosevka Nerd Font Mono now (kitty loads its config again)",
                                        "VS Code: draws with Iosevka Nerd Font Mono now"}));
    // The Hack family written before is replaced, not pushed down the list: the user's "A,
    // monospace" follows directly.
    EXPECT_EQ(font.value({Store::jsonc, settings.string(), "terminal.integrated.fontFamily"}),
              SettingValue("'Iosevka Nerd Font Mono', A, monospace"));
    // Clearing the choice undoes the font in both terminals, back to what stood there before the
    // first choice and not to the one in between.
    EXPECT_EQ(font.setFont(std::nullopt).lines,
              (std::vector<std::string>{"no terminal font", "kitty: its font as before", "VS Code: its font as before"}));
    EXPECT_EQ(qtest::readFile(kittyConf), "font_size 12\n");
    EXPECT_EQ(qtest::readFile(settings), original);
    // Writing to a terminal whose configuration is not known is an error, but the report on it
    // still answers.
    EXPECT_EQ(errorOf([&] { font.applyFont("Rio", terminal("rio")); }), "Rio's config is not known");
    EXPECT_EQ(font.fontReport(terminal("rio")).detail, "Uses its own font. Choose a font to use it here");
}

// Process trees written as /proc would show them: "pid (name) state parent group session".
TEST_F(IconsHome, TerminalAmongTheAncestorsUpToTheSessionLeadersParent) {
    struct Process {
        int pid;
        std::string name;
        int parent;
        int session;
    };
    // In the tmux tree the leader's parent is the tmux server, so kitty above it is not reported.
    // In the fifth tree 200 leads its own session, so the search ends at 150, short of kitty. The
    // sixth has a process that is its own parent and must not loop, and in the last the parent's
    // entry is absent. The name "x) (y" shows that the fields have to be read from the last
    // closing bracket.
    struct Case {
        std::vector<Process> tree;
        std::optional<std::string> found;
    } cases[] = {
        {{{200, "quillfen", 100, 100}, {100, "zsh", 50, 100}, {50, "kitty", 1, 1}}, "kitty"},
        {{{200, "quillfen", 120, 100}, {120, "bash", 100, 100}, {100, "zsh", 50, 100}, {50, "wezterm-gui", 1, 1}},
         "wezterm"},
        {{{200, "quillfen", 100, 100}, {100, "zsh", 50, 100}, {50, "tmux: server", 40, 50}, {40, "kitty", 1, 1}},
         std::nullopt},
        {{{200, "quillfen", 100, 100}, {100, "x) (y", 60, 100}, {60, "code", 1, 1}}, "vscode"},
        {{{200, "quillfen", 150, 200}, {150, "sh", 140, 140}, {140, "kitty", 1, 1}}, std::nullopt},
        {{{200, "quillfen", 100, 100}, {100, "sh", 100, 7}}, std::nullopt},
        {{{200, "quillfen", 100, 100}}, std::nullopt},
    };
    int index = 0;
    for (const auto& c : cases) {
        // A folder of its own for each tree, so that process numbers used again do not find
        // entries of an earlier case.
        const fs::path proc = home.root() / ("proc" + std::to_string(index++));
        for (const auto& p : c.tree) {
            // The group field is filled with the process's own number; the search depends on the
            // parent and the session.
            qtest::writeFile(proc / std::to_string(p.pid) / "stat",
                             std::to_string(p.pid) + " (" + p.name + ") S " + std::to_string(p.parent) + " " +
                                 std::to_string(p.pid) + " " + std::to_string(p.session) + " 34816 0 0\n");
        }
        const auto found = IconTerminal::amongAncestors(200, proc.string());
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.found) << proc;
    }
    // The program name is matched without case. tmux sets this variable too, but it is no terminal
    // of the table.
    EXPECT_EQ(IconTerminal::withTermProgram("WezTerm")->id, "wezterm");
    EXPECT_EQ(IconTerminal::withTermProgram("alacritty")->id, "alacritty");
    // The macOS-only terminals are no rows.
    EXPECT_FALSE(IconTerminal::withTermProgram("Apple_Terminal"));
    EXPECT_FALSE(IconTerminal::withTermProgram("iTerm.app"));
    EXPECT_FALSE(IconTerminal::withTermProgram("iterm2"));
    EXPECT_FALSE(IconTerminal::withTermProgram("tmux"));
    EXPECT_FALSE(IconTerminal::withTermProgram(std::nullopt));
}

TEST_F(IconsHome, IconTerminalsFileListsTheReadyTerminals) {
    const auto icons = this->icons();
    // One terminal is ready and one could merely be turned on, so the file must name kitty and
    // leave out Hyper.
    const std::vector<TerminalIcons::Report> reports = {
        {.terminal = terminal("kitty"), .status = TerminalIcons::Status::ready},
        {.terminal = terminal("hyper"), .status = TerminalIcons::Status::canTurnOn}};
    EXPECT_TRUE(icons.writeIconTerminals(reports));
    // A ready terminal is written in three forms, by bundle identifier, process name and terminal
    // program, so a reader can recognise it by whichever it knows.
    EXPECT_EQ(qtest::readFile(icons.iconTerminalsFile()), "net.kovidgoyal.kitty\nprocess:kitty\nterm-program:kitty\n");
    // The result says whether the file changed: the same reports again give false, while an empty
    // list changes it once more.
    EXPECT_FALSE(icons.writeIconTerminals(reports));
    EXPECT_TRUE(icons.writeIconTerminals({}));
    // kitty counts as having icons even when no family is installed.
    EXPECT_EQ(icons.report(terminal("kitty"), {}).detail, "Icons: built into kitty");
}

} // namespace
