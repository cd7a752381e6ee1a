/*
 * Exercises the colour store against a throwaway home folder: what a selection looks like as JSON,
 * which files applying it writes, and what turning colours off takes away. A selection names a
 * scheme, perhaps a second one for a light desktop, and the terminals whose own configuration
 * should carry the colours. The tests hand it to apply and then read back colors.json, the zsh
 * script and the terminal configurations. The last test goes one layer up, to the actions that put
 * a change into words and report which terminals it touched.
 */
#include "QuillfenColors/ColorActions.hpp"
#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenColors/tests/ColorTestSupport.hpp"
#include "testing/TempHome.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

using namespace quillfen::colors;
using namespace quillfen::colors::test;
namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Gives each test its own home folder, so files written by one test can't reach another.
class StoreTest : public ::testing::Test {
protected:
    // Makes a new store for each call, so a later call can't lean on anything the earlier object
    // held; what it finds must come from the files.
    ColorStore store() const { return ColorStore(home.paths(), sourceResources()); }
    fs::path cfg() const { return home.config() / "quillfen"; }
    // Reads the stamp that apply and turnOff leave beside the shell script. A missing file reads
    // as an empty string, so a non-empty result means that a stamp was written.
    std::string generation() const {
        std::error_code ec;
        return fs::exists(cfg() / "shell/generation", ec) ? qtest::readFile(cfg() / "shell/generation") : "";
    }

    qtest::TempHome home;
};

} // namespace

// Unknown keys are ignored and a null light scheme counts as absent, but a missing scheme, a wrong
// type or an unknown terminal rejects the whole selection rather than dropping the one bad value.
TEST(ColorSelectionJson, ReadsWhatItMayAndRefusesTheRest) {
    struct Case {
        const char* json;
        std::optional<ColorSelection> expected;
    };
    const Case cases[] = {
        {R"({"scheme":"nord"})", ColorSelection{.scheme = "nord"}},
        {R"({"scheme":"nord","light":null,"native":["kitty","ghostty"],"lists":true,"other":1})",
         ColorSelection{.scheme = "nord", .native = {NativeTerminal::kitty, NativeTerminal::ghostty}, .lists = true}},
        {R"({"scheme":"a","light":"b","syntax":true})", ColorSelection{.scheme = "a", .light = "b", .syntax = true}},
        {R"({"scheme":"nord","native":["iterm2"]})", std::nullopt},
        {R"({"native":[]})", std::nullopt},
        {R"({"scheme":3})", std::nullopt},
        {R"({"scheme":"nord","lists":"yes"})", std::nullopt},
        {R"(["nord"])", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<ColorSelection> read;
        try {
            // Both the parse and the conversion can throw, and either leaves `read` empty. The
            // refused cases are therefore well-formed JSON, so that it is the conversion that
            // turns them down.
            read = nlohmann::json::parse(c.json).get<ColorSelection>();
        } catch (const std::exception&) {
        }
        EXPECT_EQ(read, c.expected) << c.json;
    }
    ColorSelection selection{.scheme = "nord", .light = "one-light"};
    EXPECT_EQ(selection.schemeName(ColorScheme::Appearance::light), "one-light");
    EXPECT_EQ(selection.schemeName(ColorScheme::Appearance::dark), "nord");
    // Without a light scheme the main one serves both appearances, so light now gives nord as
    // well.
    selection.light.reset();
    EXPECT_EQ(selection.schemeName(ColorScheme::Appearance::light), "nord");
}

TEST_F(StoreTest, ApplyWritesTheFilesAndTheLightSchemeFollowsTheAppearance) {
    ColorSelection selection{.scheme = "nord", .light = "solarized-light", .lists = true};
    // No terminal is listed in `native`, which is why `lines` comes back empty: it holds one
    // message per terminal written.
    auto applied = store().apply(selection, ColorScheme::Appearance::dark);
    EXPECT_EQ(applied.scheme.name, "Nord");
    EXPECT_TRUE(applied.lines.empty());
    const std::string script = qtest::readFile(cfg() / "shell/colors.zsh");
    // The two flags follow `lists` and `syntax` of the selection, here true and false.
    EXPECT_EQ(script, store().load("nord").zshScript(true, false));
    // Comparing parsed values leaves key order and spacing free. The defaults must still be
    // spelled out in the file: an empty `native` and a false `syntax`.
    EXPECT_EQ(nlohmann::json::parse(qtest::readFile(cfg() / "colors.json")),
              nlohmann::json::parse(R"({"scheme":"nord","light":"solarized-light","native":[],"lists":true,
                                        "syntax":false})"));
    struct stat info {};
    ASSERT_EQ(::stat((cfg() / "colors.json").c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(generation().empty());

    // The same selection with the other appearance swaps the script to the light scheme's colours.
    applied = store().apply(selection, ColorScheme::Appearance::light);
    EXPECT_EQ(applied.scheme.name, "Solarized Light");
    EXPECT_EQ(qtest::readFile(cfg() / "shell/colors.zsh"), store().load("solarized-light").zshScript(true, false));
}

TEST_F(StoreTest, AMissingLightSchemeChangesNothing) {
    store().apply({.scheme = "nord"}, ColorScheme::Appearance::dark);
    const std::string before = qtest::readFile(cfg() / "colors.json");
    qtest::writeFile(home.config() / "kitty/kitty.conf", "font_size 9\n");
    try {
        // The desktop is dark, so no-such would not be used now, yet it must still be looked up
        // before the first write. Otherwise colors.json would already say dracula and kitty.conf
        // would hold a block when the error comes.
        store().apply({.scheme = "dracula", .light = "no-such", .native = {NativeTerminal::kitty}},
                      ColorScheme::Appearance::dark);
        ADD_FAILURE();
    } catch (const ColorError& error) {
        EXPECT_EQ(error.message(), "no color scheme named no-such (see `quillfen colors list`)");
    }
    EXPECT_EQ(qtest::readFile(cfg() / "colors.json"), before);
    EXPECT_EQ(qtest::readFile(home.config() / "kitty/kitty.conf"), "font_size 9\n");
}

TEST_F(StoreTest, NativeListWritesAndCleansInTerminalOrder) {
    qtest::writeFile(home.config() / "kitty/kitty.conf", "font_size 9\n");
    // kitty is listed twice and ahead of ghostty. The result has one line for each terminal,
    // ghostty first, so neither the order nor the repeats of the list matter.
    auto applied = store().apply({.scheme = "nord", .native = {NativeTerminal::kitty, NativeTerminal::ghostty,
                                                               NativeTerminal::kitty}},
                                 ColorScheme::Appearance::dark);
    EXPECT_EQ(applied.lines.size(), 2u);
    EXPECT_THAT(applied.lines[0], ::testing::StartsWith("ghostty: open windows change"));
    EXPECT_EQ(applied.lines[1], "kitty: kitty reloads its config when it gets SIGUSR1; new kitty processes have the colors");
    EXPECT_TRUE(fs::exists(home.config() / "ghostty/themes/quillfen"));

    // Applying the same selection again leaves the same texts.
    const std::string kitty = qtest::readFile(home.config() / "kitty/kitty.conf");
    store().apply({.scheme = "nord", .native = {NativeTerminal::kitty, NativeTerminal::ghostty}},
                  ColorScheme::Appearance::dark);
    EXPECT_EQ(qtest::readFile(home.config() / "kitty/kitty.conf"), kitty);

    // An empty list takes every block out again.
    EXPECT_TRUE(store().apply({.scheme = "nord"}, ColorScheme::Appearance::dark).lines.empty());
    // kitty.conf had a line of its own and returns to exactly that, while the ghostty config held
    // nothing but the block and is deleted.
    EXPECT_EQ(qtest::readFile(home.config() / "kitty/kitty.conf"), "font_size 9\n");
    EXPECT_FALSE(fs::exists(home.config() / "ghostty/config"));
    EXPECT_FALSE(fs::exists(home.config() / "ghostty/themes/quillfen"));
}

TEST_F(StoreTest, TurnOffDeletesTheSelectionAndRenewsTheStamp) {
    fs::create_directories(cfg() / "shell");
    // Nothing has been applied yet, and a stamp is written all the same.
    store().turnOff();
    const std::string first = generation();
    EXPECT_FALSE(first.empty());
    store().apply({.scheme = "nord", .native = {NativeTerminal::alacritty}}, ColorScheme::Appearance::dark);
    store().saveCustom(plainScheme());
    store().turnOff();
    EXPECT_FALSE(fs::exists(cfg() / "colors.json"));
    EXPECT_FALSE(fs::exists(cfg() / "shell/colors.zsh"));
    EXPECT_FALSE(fs::exists(home.config() / "alacritty/alacritty.toml"));
    // The custom scheme is the user's own work and not part of the selection, so it outlives
    // turning off.
    EXPECT_TRUE(fs::exists(cfg() / "colors/custom.json"));
    EXPECT_FALSE(store().readSelection());
}

TEST_F(StoreTest, SaveCustomNamesItAndTakesTheAppearanceFromTheBackground) {
    struct Case {
        const char* background;
        ColorScheme::Appearance appearance;
    };
    // The two greys sit on either side of the limit: a channel value of 128 (#808080) counts as
    // light, 127 (#7f7f7f) as dark. plainScheme says dark both times, so the first case shows that
    // the given appearance is replaced.
    for (const Case& c : {Case{"#808080", ColorScheme::Appearance::light}, Case{"#7f7f7f", ColorScheme::Appearance::dark}}) {
        ColorScheme scheme = plainScheme("Mine");
        scheme.background = hex(c.background);
        auto saved = store().saveCustom(scheme);
        EXPECT_EQ(saved.name, "Custom");
        EXPECT_EQ(saved.appearance, c.appearance) << c.background;
        EXPECT_EQ(store().load("custom"), saved);
    }
    ColorScheme bad = plainScheme("x");
    // A line break in the credit makes saveCustom throw.
    bad.credit = "line\nbreak";
    EXPECT_THROW(store().saveCustom(bad), ColorError);
}

TEST_F(StoreTest, ActionsWordTheChange) {
    quillfen::settings::SettingsContext context{quillfen::platform::Defaults("test-domain", home.root() / "d"),
                                                home.paths(), std::nullopt, ColorScheme::Appearance::light};
    ColorSelection previous{.scheme = "nord", .native = {NativeTerminal::kitty}};
    // The light desktop picks One Light for the first line. `previous` is passed in and was not
    // stored, so kitty can reach the result through this argument alone.
    auto result = applyColors({.scheme = "nord", .light = "one-light", .native = {NativeTerminal::wezterm},
                               .lists = true, .syntax = true},
                              previous, context);
    ASSERT_EQ(result.lines.size(), 3u);
    EXPECT_EQ(result.lines[0], "colors: One Light (the desktop is light now; the Quillfen app follows the switch)");
    EXPECT_EQ(result.lines[1], "  also: file lists, command-line highlighting");
    EXPECT_EQ(result.lines[2], "  wezterm: WezTerm reloads its config by itself");
    EXPECT_TRUE(result.shells);
    // Both the terminals left behind and the new ones are reported: kitty from `previous` joined
    // with wezterm from the new selection.
    EXPECT_EQ(result.native, (std::set<NativeTerminal>{NativeTerminal::kitty, NativeTerminal::wezterm}));

    auto off = turnOffColors(context);
    EXPECT_EQ(off.lines, std::vector<std::string>{"every terminal shows its own colors again"});
    // Here the terminals come from the stored selection, which names wezterm alone. That selection
    // is then gone, so a second call has none to report.
    EXPECT_EQ(off.native, std::set<NativeTerminal>{NativeTerminal::wezterm});
    EXPECT_TRUE(turnOffColors(context).native.empty());
}
