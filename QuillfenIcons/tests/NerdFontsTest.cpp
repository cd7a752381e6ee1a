/*
 * Checks which fonts and terminals the icon code recognises, first on names alone and then against
 * real font files. The name tests pass literal strings and lists to NerdFonts and IconTerminal, so
 * they do not depend on what the machine has installed. The InstalledFonts tests share one suite
 * setup that builds small fonts in a temporary folder and points fontconfig at it; this has to
 * happen before the process first asks fontconfig for anything. Fonts in "installed" are visible
 * by family name, while those in "loose" can be reached only by path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "QuillfenIcons/IconTerminal.hpp"
#include "QuillfenIcons/NerdFonts.hpp"
#include "platform/Fonts/FontManager.hpp"
#include "platform/Subprocess.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::icons;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

// fontconfig keeps the fonts registered for the process in structures it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

TEST(IconTerminal, TableAndLookups) {
    const auto& all = IconTerminal::all();
    // The size is asserted, not just expected, because front() and back() below need a table that
    // is not empty.
    ASSERT_EQ(all.size(), 15u);
    EXPECT_EQ(all.front().id, "ghostty");
    EXPECT_EQ(all.back().id, "tabby");
    for (const auto& row : all) {
        EXPECT_EQ(row.bundleIDs.size(), 1u) << row.id;
        // Every row is a program of this system, found by its process name.
        EXPECT_FALSE(row.programNames().empty()) << row.id;
    }
    // The macOS-only terminals are not offered.
    for (const char* gone : {"terminal", "iterm2", "kaku", "cmux"}) {
        EXPECT_FALSE(IconTerminal::withID(gone)) << gone;
    }
    EXPECT_FALSE(IconTerminal::withBundleID("com.apple.Terminal"));
    EXPECT_EQ(IconTerminal::withBundleID("net.kovidgoyal.kitty")->name, "kitty");
    // Bundle identifiers are compared with their case, so "KITTY" finds nothing, while the lookups
    // by id below ignore case but do not trim a leading space.
    EXPECT_FALSE(IconTerminal::withBundleID("net.kovidgoyal.KITTY"));
    EXPECT_FALSE(IconTerminal::withBundleID(""));
    EXPECT_FALSE(IconTerminal::withBundleID(std::nullopt));
    EXPECT_EQ(IconTerminal::withID("Ghostty")->name, "Ghostty");
    EXPECT_FALSE(IconTerminal::withID(" Ghostty"));
    EXPECT_EQ(IconTerminal::withID("VSCODE-INSIDERS")->kind, IconTerminal::Kind(kind::Editor{"Code - Insiders"}));
}

TEST(NerdFontNames, VariantsBasesAndKeys) {
    // The three answers are independent of each other. "FooNFM" counts as a Mono variant but keeps
    // its full name as base and is no Nerd name, because no space precedes the suffix; "FiraCode
    // NFM" has the space and loses just the final M. "Iosevka Mono" is Mono without being a Nerd
    // Font, so its base stays whole.
    const std::vector<std::tuple<std::string, std::string, bool, bool>> cases = {
        // family, base family, Mono variant, Nerd name
        {"JetBrainsMono Nerd Font Mono", "JetBrainsMono Nerd Font", true, true},
        {"FiraCode NFM", "FiraCode NF", true, true},
        {"FooNFM", "FooNFM", true, false},
        {"Foo NF", "Foo NF", false, true},
        {"Hack Nerd Font Propo", "Hack Nerd Font Propo", false, true},
        {"Hack Nerd Font", "Hack Nerd Font", false, true},
        {"hack nerd font", "hack nerd font", false, true},
        {"Hack NFP", "Hack NFP", false, false},
        {"Iosevka Mono", "Iosevka Mono", true, false},
    };
    for (const auto& [family, base, mono, nerd] : cases) {
        SCOPED_TRACE(family);
        EXPECT_EQ(NerdFonts::baseFamily(family), base);
        EXPECT_EQ(NerdFonts::isMonoVariant(family), mono);
        EXPECT_EQ(NerdFonts::hasNerdName(family), nerd);
    }
    EXPECT_EQ(NerdFonts::matchKey("JetBrains Mono"), "jetbrainsmono");
    // Separators go, digits stay, and lowercasing reaches beyond ASCII: U+00C9 becomes U+00E9.
    EXPECT_EQ(NerdFonts::matchKey("Fira-Code 2 \u00C9t\u00E9"), "firacode2\u00E9t\u00E9");
    EXPECT_EQ(NerdFonts::matchKey(" - . "), "");
    // A Mono variant comes first whatever its letter, so "Zed Mono" precedes "Alpha". Otherwise
    // names are compared without case: by bytes "Beta" (66) would come before "alpha" (97).
    EXPECT_TRUE(NerdFonts::monoFirstOrder("Zed Mono", "Alpha"));
    EXPECT_TRUE(NerdFonts::monoFirstOrder("alpha", "Beta"));
    EXPECT_FALSE(NerdFonts::monoFirstOrder("Beta", "alpha"));
}

TEST(NerdFontNames, ChoicesAmongFamilies) {
    // The plain and Propo Meslo families stand before the Mono one, so taking the first match
    // instead of the best one would fail here.
    const std::vector<std::string> families = {"MesloLGM Nerd Font", "MesloLGM Nerd Font Propo",
                                               "MesloLGM Nerd Font Mono", "Symbols Nerd Font Mono",
                                               "Hack Nerd Font Mono", "Hack Nerd Font"};
    // Menlo has no Nerd family of its own name; the Meslo design stands in for it, here and in
    // releaseFont below.
    EXPECT_EQ(NerdFonts::nerdFamily("Menlo", families), "MesloLGM Nerd Font Mono");
    EXPECT_EQ(NerdFonts::nerdFamily("Hack", families), "Hack Nerd Font Mono");
    EXPECT_EQ(NerdFonts::nerdFamily("Hack", {"Hack Nerd Font", "Hack Regular"}), "Hack Nerd Font");
    // A name made of separators has nothing left to match with, and must find no family rather
    // than the first one.
    EXPECT_EQ(NerdFonts::nerdFamily(" -- ", families), std::nullopt);
    // Without a wanted family the symbols font wins, although a Mono family stands earlier in the
    // list.
    EXPECT_EQ(NerdFonts::preferredFamily(families, std::nullopt), "Symbols Nerd Font Mono");
    // A wanted family that is present is kept even if it is not Mono, and comes back in the list's
    // spelling. If it is missing, the choice falls to a Mono family, then to the first one.
    EXPECT_EQ(NerdFonts::preferredFamily(families, "hack nerd font"), "Hack Nerd Font");
    EXPECT_EQ(NerdFonts::preferredFamily({"A Nerd Font", "B Nerd Font Mono"}, "missing"), "B Nerd Font Mono");
    EXPECT_EQ(NerdFonts::preferredFamily({"A Nerd Font", "B Nerd Font"}, std::nullopt), "A Nerd Font");
    EXPECT_EQ(NerdFonts::preferredFamily({}, "Hack Nerd Font"), std::nullopt);
    EXPECT_EQ(NerdFonts::firstMonoFamily(families), "MesloLGM Nerd Font Mono");
    // The symbols font is passed over despite its Mono name, and "Hack NF" is not Mono, so nothing
    // is left.
    EXPECT_EQ(NerdFonts::firstMonoFamily({"Symbols Nerd Font Mono", "Hack NF"}), std::nullopt);
    EXPECT_EQ(NerdFonts::releaseFont("Menlo", {"FiraCode", "Meslo"}), "Meslo");
    EXPECT_EQ(NerdFonts::releaseFont("Fira Code", {"FiraCode"}), "FiraCode");
    EXPECT_EQ(NerdFonts::releaseFont("Courier", {"FiraCode"}), std::nullopt);
}

// Fonts made with fontTools, seen through a private fontconfig configuration that knows
// only them. fontconfig reads its configuration once per process, so the suite makes
// them once.
class InstalledFonts : public ::testing::Test {
protected:
    // Static because the suite's setup and teardown are static and the tests share the one folder.
    static inline fs::path folder;

    // One font file to make: its name within the target folder, family, PostScript name, whether
    // it is monospaced, and the code points asked for.
    struct Spec {
        std::string file;
        std::string family;
        std::string ps;
        bool mono;
        std::vector<char32_t> codepoints;
    };

    // Sends the specs as a JSON array to the script's standard input. A failed assertion leaves
    // just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    static void makeFonts(const fs::path& dir, const std::vector<Spec>& specs) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& s : specs) {
            std::vector<uint32_t> cps(s.codepoints.begin(), s.codepoints.end());
            list.push_back({{"file", (dir / s.file).string()}, {"family", s.family}, {"ps", s.ps}, {"mono", s.mono},
                            {"codepoints", cps}});
        }
        quillfen::platform::SubprocessOptions options;
        options.argv = {"/usr/bin/python3", std::string(QUILLFEN_FIXTURES) + "/make_fonts.py"};
        options.input = list.dump();
        auto result = quillfen::platform::Subprocess::run(options);
        ASSERT_TRUE(result.succeeded()) << result.stderrData;
    }

    static void SetUpTestSuite() {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/quillfen-fonts-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        fs::create_directories(folder / "installed");
        fs::create_directories(folder / "loose");
        // A family needs both of these symbols to count; "Broken" below gets just the first.
        const std::vector<char32_t> both = {0xF054, 0xE0B0};
        ASSERT_NO_FATAL_FAILURE(
            makeFonts(folder / "installed",
                      {{"HackMono.ttf", "Hack Nerd Font Mono", "HackNerdFontMono-Regular", true, both},
                       {"Hack.ttf", "Hack Nerd Font", "HackNerdFont-Regular", true, both},
                       {"HackNFM.ttf", "Hack NFM", "HackNFM-Regular", true, both},
                       {"Broken.ttf", "Broken Nerd Font Mono", "BrokenNerdFontMono-Regular", true, {0xF054}},
                       {"Wide.ttf", "Wide Nerd Font", "WideNerdFont-Regular", false, both},
                       {"Symbols.ttf", "Symbols Nerd Font Mono", "SymbolsNerdFontMono-Regular", true, both},
                       {"Propo.ttf", "FiraCode Nerd Font Propo", "FiraCodeNerdFontPropo-Regular", true, both},
                       {"Plain.ttf", "Plain Mono", "PlainMono-Regular", true, both}}));
        // Two faces share one family name, which lets the file reading test show that a family is
        // listed once.
        ASSERT_NO_FATAL_FAILURE(
            makeFonts(folder / "loose", {{"PlainA.ttf", "Loose Sans", "LooseSans-Regular", false, {}},
                                         {"PlainB.ttf", "Loose Sans", "LooseSans-Bold", false, {}}}));
        qtest::writeFile(folder / "loose/notes.ttf", "not a font");
        // The cache directory lies in the temporary folder too, so the user's own font cache is
        // left alone and teardown removes everything together.
        qtest::writeFile(folder / "fonts.conf",
                         "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                         "  <dir>" + (folder / "installed").string() + "</dir>\n"
                         "  <cachedir>" + (folder / "cache").string() + "</cachedir>\n</fontconfig>\n");
        ::setenv("FONTCONFIG_FILE", (folder / "fonts.conf").c_str(), 1);
    }

    static void TearDownTestSuite() {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

TEST_F(InstalledFonts, NerdFamiliesAreThoseWithBothSymbolsMonoFirst) {
    // The Mono names come first, then the rest, both groups in alphabetical order. "Broken" lacks
    // 0xE0B0 and "Plain Mono" has no Nerd name, so both are left out; "Wide" stays, since this
    // list does not ask for monospacing.
    EXPECT_EQ(NerdFonts::installedFamilies(),
              (std::vector<std::string>{"Hack Nerd Font Mono", "Hack NFM", "Symbols Nerd Font Mono",
                                        "FiraCode Nerd Font Propo", "Hack Nerd Font", "Wide Nerd Font"}));
}

TEST_F(InstalledFonts, TerminalFamiliesAreMonospacedOnePerDesign) {
    // "Hack Nerd Font" shares its base with the Mono family and gives way to it. "Hack NFM" has
    // the base "Hack NF", so it counts as another design. The symbols and Propo families are
    // dropped although their files are made monospaced.
    EXPECT_EQ(NerdFonts::terminalFamilies(), (std::vector<std::string>{"Hack Nerd Font Mono", "Hack NFM"}));
    EXPECT_EQ(NerdFonts::terminalFamilies({"Hack Nerd Font", "Hack Nerd Font Mono"}),
              std::vector<std::string>{"Hack Nerd Font Mono"});
    // The Mono family wins in either order of the input.
    EXPECT_EQ(NerdFonts::terminalFamilies({"Hack Nerd Font Mono", "Hack Nerd Font"}),
              std::vector<std::string>{"Hack Nerd Font Mono"});
    EXPECT_EQ(NerdFonts::terminalFamilies({"Wide Nerd Font", "Symbols Nerd Font Mono", "FiraCode Nerd Font Propo"}),
              std::vector<std::string>{});
}

TEST_F(InstalledFonts, SubstitutesAndMissingGlyphsAreRefused) {
    EXPECT_TRUE(NerdFonts::isUsableFamily("Hack Nerd Font Mono"));
    // fontconfig answers an unknown name with its closest font, so the family it returns has to be
    // compared with the one asked for, case included.
    EXPECT_FALSE(NerdFonts::isUsableFamily("Missing Nerd Font"));
    EXPECT_FALSE(NerdFonts::isUsableFamily("hack nerd font mono"));
    EXPECT_FALSE(NerdFonts::isUsableFamily("Broken Nerd Font Mono"));
    EXPECT_FALSE(NerdFonts::isUsableFamily("Loose Sans"));
}

// Only the fixture fonts are installed here: none has U+276F.
TEST_F(InstalledFonts, AGlyphIsThereWhenSomeInstalledFontHasIt) {
    EXPECT_TRUE(quillfen::platform::FontManager::anyFontHas(0xF054));
    EXPECT_TRUE(quillfen::platform::FontManager::anyFontHas(0xE0B0));
    // No spec lists 'A', so a font's code points are not limited to those in its spec.
    EXPECT_TRUE(quillfen::platform::FontManager::anyFontHas(U'A'));
    EXPECT_FALSE(quillfen::platform::FontManager::anyFontHas(0x276F));
    // The direct neighbour of 0xF054 is absent, which shows that single code points are looked up
    // and not ranges.
    EXPECT_FALSE(quillfen::platform::FontManager::anyFontHas(0xF055));
}

TEST_F(InstalledFonts, PostScriptNamesBothWays) {
    EXPECT_EQ(NerdFonts::postScriptName("Hack Nerd Font Mono"), "HackNerdFontMono-Regular");
    EXPECT_EQ(NerdFonts::family("HackNerdFontMono-Regular"), "Hack Nerd Font Mono");
    EXPECT_EQ(NerdFonts::family("hacknerdfontmono-regular"), std::nullopt);
    EXPECT_EQ(NerdFonts::family("Nowhere-Regular"), std::nullopt);
    // A family that is not installed gets the name of the font put in its place.
    std::string substitute = NerdFonts::postScriptName("Missing Family");
    EXPECT_FALSE(substitute.empty());
    // Which font fontconfig substitutes is left open; the test asks just that the name leads back
    // to an installed family.
    EXPECT_TRUE(NerdFonts::family(substitute).has_value());
}

TEST_F(InstalledFonts, FamiliesAreReadFromFiles) {
    // Families come in the order of the files, with duplicates merged and the file that is no font
    // skipped. A path that does not exist is skipped in the same way.
    EXPECT_EQ(NerdFonts::families({folder / "loose/PlainA.ttf", folder / "loose/notes.ttf", folder / "loose/PlainB.ttf",
                                   folder / "installed/Wide.ttf"}),
              (std::vector<std::string>{"Loose Sans", "Wide Nerd Font"}));
    EXPECT_EQ(NerdFonts::families({folder / "loose/missing.ttf"}), std::vector<std::string>{});
}

} // namespace
