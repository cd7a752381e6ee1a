/*
 * Checks ThemeStore end to end in a temporary home: selecting a theme, writing the compiled
 * prompts, editing .zshrc, and undoing all of it. A call to set records the choice in theme.json
 * and writes the shell files, and reapply later rebuilds them from that record. The tests read the
 * resulting files instead of asking the store, so file names, markers and messages are part of
 * what is fixed here.
 */
#include "QuillfenPrompt/ThemeStore.hpp"

#include "testing/TempHome.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillfen::prompt {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using ::testing::HasSubstr;
using ::testing::Not;

// A .zshrc that holds this block counts as one with the integration installed. The store may add
// its own first block only then.
const std::string mainBlock = "# >>> quillfen >>>\nsource quillfen.zsh\n# <<< quillfen <<<\n";

class ThemeStoreTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    // Built from the paths of home, which therefore has to be declared first.
    ThemeStore store{home.paths()};
    fs::path shellFolder = home.config() / "quillfen/shell";
    fs::path selectionFile = home.config() / "quillfen/theme.json";

    nlohmann::json selection() { return nlohmann::json::parse(qtest::readFile(selectionFile)); }
    bool exists(const std::string& name) { return fs::exists(shellFolder / name); }
    // Looks for the backups by the start of their name, since the rest is not fixed. The order of
    // a directory listing is unspecified, so use an index only after checking that there is a
    // single result.
    std::vector<fs::path> backups() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(home.home())) {
            if (entry.path().filename().string().starts_with(".zshrc.quillfen-backup-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    // Gives the text of whatever standard exception the action throws, or "done" if it returns. It
    // catches more than ThemeError, so failures from other parts of the store can be compared as
    // well.
    std::string messageOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "done";
    }
};

TEST_F(ThemeStoreTest, EveryBuiltInThemeReadsAndCompilesAtEveryLevel) {
    const auto entries = ThemeStore::builtInEntries();
    // Without this, an empty list would let the loop below pass with nothing checked.
    ASSERT_GE(entries.size(), 5u);
    for (const auto& entry : entries) {
        // Has to be an ASSERT, because the item is dereferenced right after. An entry without an
        // item may carry the reason in problem, which is printed here.
        ASSERT_TRUE(entry.item) << entry.id << ": " << entry.problem.value_or("");
        for (GlyphLevel level : glyphlevel::allCases) {
            EXPECT_NO_THROW(ThemeCompiler::zsh(*entry.item, level, Transient::on)) << entry.id;
            EXPECT_NO_THROW(ThemeCompiler::bash(*entry.item, level)) << entry.id;
        }
        EXPECT_EQ(Theme::parse(entry.item->jsonData()), *entry.item) << entry.id;
    }
}

// Automatic writes three levels side by side: nerd in prompt, unicode in prompt.plain and ascii in
// prompt.ascii, each for zsh and bash. A fixed choice writes a single level.
TEST_F(ThemeStoreTest, SetKeepsStoredFlagsAndAutoWritesThePlainTwins) {
    store.set("lean", GlyphChoice::automatic);
    // Nothing was stored before and no flags were passed, so both are recorded as false.
    EXPECT_EQ(selection(), nlohmann::json::parse(
                               R"({"glyphs":"auto","instant":false,"theme":"lean","transient":false})"));
    // Parsing hides layout and key order, so this looks at the raw text too.
    EXPECT_THAT(qtest::readFile(selectionFile), HasSubstr("\"glyphs\" : \"auto\",\n  \"instant\""));
    for (const char* name : {"prompt.zsh", "prompt.bash", "prompt.plain.zsh", "prompt.plain.bash", "prompt.ascii.zsh",
                             "prompt.ascii.bash", "generation"}) {
        EXPECT_TRUE(exists(name)) << name;
    }
    EXPECT_THAT(qtest::readFile(shellFolder / "prompt.zsh"), HasSubstr("(glyphs: nerd)"));
    EXPECT_THAT(qtest::readFile(shellFolder / "prompt.plain.bash"), HasSubstr("(glyphs: unicode), for bash"));
    // Lean's prompt sign is a symbol at unicode and a letter at ascii.
    EXPECT_THAT(qtest::readFile(shellFolder / "prompt.plain.zsh"), HasSubstr("\u276F"));
    EXPECT_THAT(qtest::readFile(shellFolder / "prompt.ascii.zsh"), HasSubstr("(glyphs: ascii)"));
    EXPECT_THAT(qtest::readFile(shellFolder / "prompt.ascii.zsh"), Not(HasSubstr("\u276F")));
    EXPECT_THAT(qtest::readFile(shellFolder / "prompt.ascii.bash"), HasSubstr("(glyphs: ascii), for bash"));
    // Owner read and write only. The mask keeps the nine permission bits and leaves special bits
    // out of the comparison.
    EXPECT_EQ(fs::status(shellFolder / "prompt.zsh").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Turns both flags on so that the next call, which passes neither, shows that they are taken
    // from the stored selection. That call also moves from automatic to a fixed level, where the
    // plain and ascii files have to disappear.
    store.set("pure", GlyphChoice::automatic, true, true);
    store.set("lean", GlyphChoice::unicode);
    EXPECT_EQ(selection()["transient"], true);
    EXPECT_EQ(selection()["instant"], true);
    for (const char* name : {"prompt.plain.zsh", "prompt.plain.bash", "prompt.ascii.zsh", "prompt.ascii.bash"}) {
        EXPECT_FALSE(exists(name)) << name;
    }
    EXPECT_THAT(qtest::readFile(shellFolder / "prompt.zsh"), HasSubstr("(glyphs: unicode)"));
    EXPECT_THAT(qtest::readFile(shellFolder / "prompt.zsh"), HasSubstr("  t+="));

    // Passes transient alone. A flag that is left out differs from one given as false: transient
    // turns off and instant stays on.
    store.set("classic", GlyphChoice::nerd, false);
    EXPECT_EQ(selection()["transient"], false);
    EXPECT_EQ(selection()["instant"], true);
    EXPECT_THAT(qtest::readFile(shellFolder / "prompt.bash"), HasSubstr("(glyphs: nerd), for bash"));
    EXPECT_FALSE(exists("prompt.plain.zsh"));
}

TEST_F(ThemeStoreTest, PathReferencesAreStoredAbsoluteAndUserThemesShadowBuiltIns) {
    qtest::writeFile(home.root() / "work/mine.json", R"({"format":1,"name":"Mine","prompt":[["mine> "]]})");
    // The reference below is relative, so it needs a known working directory.
    fs::current_path(home.root() / "work");
    EXPECT_EQ(store.set("./mine.json", GlyphChoice::ascii).name, "Mine");
    // Stored as an absolute path, so that a later reapply finds the file from whichever directory
    // it is run.
    EXPECT_EQ(selection()["theme"], (home.root() / "work/mine.json").string());
    EXPECT_EQ(themeSummary(store), "theme: Mine (glyphs: ascii)");

    // Has the same id as a built-in theme. The name that set returns tells which of the two was
    // chosen.
    qtest::writeFile(home.config() / "quillfen/themes/lean.json",
                     R"({"format":1,"name":"My lean","prompt":[["m> "]]})");
    EXPECT_EQ(store.set("lean", GlyphChoice::ascii).name, "My lean");
    // The working directory belongs to the whole process, so the test leaves the temporary folder
    // before the fixture goes away.
    fs::current_path("/");
}

TEST_F(ThemeStoreTest, FailuresLeaveEveryFileAsItWas) {
    store.set("lean", GlyphChoice::unicode);
    const std::string before = qtest::readFile(shellFolder / "prompt.zsh");
    // Well-formed JSON with a value that does not exist. The three calls below fail for different
    // reasons: the content of a theme, a name that is not found, and a text that cannot be a name.
    qtest::writeFile(home.config() / "quillfen/themes/broken.json",
                     R"({"format":1,"name":"B","prompt":[["{nope}"]]})");
    EXPECT_EQ(messageOf([&] { store.set("broken", GlyphChoice::nerd); }), "theme.prompt[0][0].text: unknown value {nope}");
    EXPECT_EQ(messageOf([&] { store.set("absent", GlyphChoice::nerd); }),
              "no theme named absent (see `quillfen theme list`)");
    EXPECT_EQ(messageOf([&] { store.set("a b", GlyphChoice::nerd); }), "not a theme name: a b");
    // Both the compiled prompt and the selection must still belong to lean, so a failed set
    // changes neither.
    EXPECT_EQ(qtest::readFile(shellFolder / "prompt.zsh"), before);
    EXPECT_EQ(selection()["theme"], "lean");
}

TEST_F(ThemeStoreTest, InstantBlockOnlyWhenTheIntegrationIsInstalled) {
    const fs::path zshrc = home.home() / ".zshrc";
    qtest::writeFile(zshrc, "PS1='$ '\n");
    // Instant is on, but .zshrc lacks the main block. The file must stay as it is, and without an
    // edit there is no backup.
    store.set("lean", GlyphChoice::automatic, false, true);
    EXPECT_EQ(qtest::readFile(zshrc), "PS1='$ '\n");
    EXPECT_TRUE(backups().empty());

    qtest::writeFile(zshrc, "PS1='$ '\n" + mainBlock);
    store.set("lean", GlyphChoice::automatic, false, true);
    EXPECT_THAT(qtest::readFile(zshrc), HasSubstr("# >>> quillfen first >>>"));
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(qtest::readFile(backups()[0]), "PS1='$ '\n" + mainBlock);

    // Takes away the compiled prompts and the first block but keeps the selection, which is what
    // lets reapply bring both back below.
    store.removeCompiled();
    EXPECT_THAT(qtest::readFile(zshrc), Not(HasSubstr("quillfen first")));
    EXPECT_FALSE(exists("prompt.zsh"));
    EXPECT_TRUE(fs::exists(selectionFile));
    // Leaves open whether removing the block made a further backup.
    EXPECT_GE(backups().size(), 1u);

    store.reapply();
    EXPECT_TRUE(exists("prompt.zsh"));
    EXPECT_THAT(qtest::readFile(zshrc), HasSubstr("# >>> quillfen first >>>"));

    // Unlike removeCompiled, this also drops the selection, and .zshrc must end up byte for byte
    // as it was before the block was added.
    store.turnOff();
    EXPECT_FALSE(fs::exists(selectionFile));
    for (const char* name : {"prompt.zsh", "prompt.bash", "prompt.plain.zsh", "prompt.plain.bash", "prompt.ascii.zsh",
                             "prompt.ascii.bash"}) {
        EXPECT_FALSE(exists(name)) << name;
    }
    EXPECT_EQ(qtest::readFile(zshrc), "PS1='$ '\n" + mainBlock);
    EXPECT_EQ(themeSummary(store), "no theme in use");
}

TEST_F(ThemeStoreTest, TurnOffAndReapplyWithNothingSelected) {
    // No theme was ever set, so the test creates the folder itself. The generation file must be
    // written there even though there is no prompt to remove.
    fs::create_directories(shellFolder);
    EXPECT_NO_THROW(store.turnOff());
    EXPECT_TRUE(exists("generation"));
    EXPECT_NO_THROW(store.reapply());
    EXPECT_FALSE(exists("prompt.zsh"));
    EXPECT_FALSE(store.customInUse());
}

TEST_F(ThemeStoreTest, SelectionFilesThatDoNotDecodeCountAsNone) {
    // In order: broken JSON, no glyphs, a glyph name in the wrong case, no theme, and a list in
    // place of an object.
    const std::vector<std::string> files{"{", R"({"theme":"lean"})", R"({"theme":"lean","glyphs":"Nerd"})",
                                         R"({"glyphs":"auto"})", "[]"};
    for (const auto& text : files) {
        qtest::writeFile(selectionFile, text);
        EXPECT_FALSE(store.readSelection()) << text;
    }
    // Unknown keys are ignored and missing flags count as false, whereas theme and glyphs are
    // required.
    qtest::writeFile(selectionFile, R"({"theme":"custom","glyphs":"nerd","extra":1})");
    EXPECT_EQ(store.readSelection(), (ThemeSelection{"custom", GlyphChoice::nerd, false, false}));
    EXPECT_TRUE(store.customInUse());
    // There is no custom.json here. The summary falls back to the stored reference, and
    // customInUse looks at the selection alone, but reapply needs the theme and fails.
    EXPECT_EQ(themeSummary(store), "theme: custom (glyphs: nerd)");
    EXPECT_EQ(messageOf([&] { store.reapply(); }), "no theme named custom (see `quillfen theme list`)");
}

TEST_F(ThemeStoreTest, SaveUserThemeChecksNameCompileAndReadBack) {
    Theme theme = Theme::parse(R"({"format":1,"name":"Saved","prompt":[[{"text":"{dir}","fg":"bright-red"}]]})");
    const fs::path file = store.saveUserTheme(theme, "my_theme-2");
    EXPECT_EQ(file, home.config() / "quillfen/themes/my_theme-2.json");
    EXPECT_EQ(Theme::parse(qtest::readFile(file)), theme);
    EXPECT_EQ(store.set("my_theme-2", GlyphChoice::ascii, true, false), theme);
    EXPECT_EQ(themeSummary(store), "theme: Saved (glyphs: ascii, transient)");

    // The refused name follows this text. Letters means ASCII letters, since the é below is
    // refused, and 64 is the longest name allowed.
    const std::string nameRule = "a theme's file name is made of letters, digits, - and _ (at most 64): ";
    EXPECT_EQ(messageOf([&] { store.saveUserTheme(theme, "a b"); }), nameRule + "a b");
    EXPECT_EQ(messageOf([&] { store.saveUserTheme(theme, std::string(65, 'x')); }), nameRule + std::string(65, 'x'));
    EXPECT_EQ(messageOf([&] { store.saveUserTheme(theme, "caf\u00e9"); }), nameRule + "caf\u00e9");
    // The name has 81 characters, and the message shows only the first 70.
    EXPECT_EQ(messageOf([&] { store.saveUserTheme(theme, std::string(80, 'y') + " "); }), nameRule + std::string(70, 'y'));

    Theme broken = theme;
    // ok is known as a condition for "when" but has no text to show, so it is refused as a value
    // inside a text.
    broken.prompt[0][0].text = Theme::GlyphText::plain("{ok}");
    EXPECT_EQ(messageOf([&] { store.saveUserTheme(broken, "broken"); }), "theme.prompt[0][0].text: unknown value {ok}");
    // A theme built in code past the reader's limits is refused, not stored.
    Theme tooLong = theme;
    // Assigning the field bypasses the reader and its limit of 64, so saving has to notice the
    // extra character.
    tooLong.name = std::string(65, 'n');
    EXPECT_EQ(messageOf([&] { store.saveUserTheme(tooLong, "long"); }),
              "theme.name: missing, empty or longer than 64 characters");
    EXPECT_FALSE(fs::exists(home.config() / "quillfen/themes/long.json"));
    // Text that is not UTF-8 makes no document: an error, never an empty file.
    Theme notText = theme;
    // The byte 0xFF never occurs in UTF-8. jsonData answers with an empty string and does not
    // throw, so saveUserTheme has to turn that into an error before a file is made.
    notText.description = "\xff";
    EXPECT_EQ(notText.jsonData(), "");
    EXPECT_EQ(messageOf([&] { store.saveUserTheme(notText, "bytes"); }),
              "the theme bytes could not be written as a theme document");
    EXPECT_FALSE(fs::exists(home.config() / "quillfen/themes/bytes.json"));
    EXPECT_FALSE(fs::exists(home.config() / "quillfen/themes/broken.json"));
}

} // namespace
} // namespace quillfen::prompt
