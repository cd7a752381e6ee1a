/*
 * Checks how a bundle is found from the path of an executable and how values are read from its
 * Info.plist. Two tests write a small bundle under a temporary home, so the exact plist text is
 * known. The third takes the bundle that the build left in QUILLFEN_BIN_DIR and looks at what was
 * written there.
 */
#include "platform/Bundle.hpp"

#include <gtest/gtest.h>

#include "testing/TempHome.hpp"

namespace platform = quillfen::platform;
namespace qtest = quillfen::testing;

TEST(Bundle, FoundFromAnExecutableInsideMacOS) {
    qtest::TempHome home;
    auto contents = home.root() / "Quillfen.app/Contents";
    qtest::writeFile(contents / "Info.plist",
                       "<dict>\n  <key>CFBundleIdentifier</key>\n  <string>dev.quillfen.Quillfen.staging</string>\n"
                       "  <key>QuillfenFlavour</key>\n  <string>staging</string>\n</dict>\n");
    // An empty file will do: the lookup needs no real program at this path.
    qtest::writeFile(contents / "MacOS/quillfen", "");
    auto bundle = platform::Bundle::containing(contents / "MacOS/quillfen");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->identifier(), "dev.quillfen.Quillfen.staging");
    EXPECT_EQ(bundle->flavour(), "staging");
    // The plist above has no version entry, which gives empty text and not a failure.
    EXPECT_EQ(bundle->version(), "");
    // Neither this program nor the specs folder was created: both calls give a path inside the
    // bundle whether or not something is there.
    EXPECT_EQ(bundle->executable("quillfen-runtimes"), contents / "MacOS/quillfen-runtimes");
    EXPECT_EQ(bundle->resource("specs"), contents / "Resources/specs");
    EXPECT_FALSE(platform::Bundle::containing(home.root() / "bin/quillfen"));
}

TEST(Bundle, AnInfoValueIsOnlyItsKeysOwnText) {
    qtest::TempHome home;
    auto contents = home.root() / "Quillfen.app/Contents";
    // After several keys the next string element belongs to something else. A search that simply
    // ran on to it would give "Quillfen" for LSBackgroundOnly and "public.text" for Count.
    qtest::writeFile(contents / "Info.plist",
                     "<dict>\n  <key>LSBackgroundOnly</key>\n  <true/>\n  <key>CFBundleName</key>\n  <string>Quillfen</string>\n"
                     "  <key>Hidden</key><false/><key>Count</key><integer>3</integer>\n"
                     "  <key>Types</key>\n  <array>\n    <string>public.text</string>\n  </array>\n"
                     "  <key>Empty</key><string></string><key>Unclosed</key>\n  <string>no end\n</dict>\n");
    const platform::Bundle bundle(contents);
    struct Case {
        const char* key;
        const char* value;
    };
    for (const auto& c : std::vector<Case>{{"CFBundleName", "Quillfen"},
                                           {"LSBackgroundOnly", ""},
                                           {"Hidden", ""},
                                           {"Count", ""},
                                           {"Types", ""},
                                           {"Empty", ""},
                                           {"Unclosed", ""},
                                           {"Missing", ""}}) {
        EXPECT_EQ(bundle.infoValue(c.key), c.value) << c.key;
    }
}

TEST(Bundle, TheBuildWritesTheInfoOfItsFlavour) {
    auto bundle = platform::Bundle::containing(std::filesystem::path(QUILLFEN_BIN_DIR) / "quillfen");
    ASSERT_TRUE(bundle);
    // Either flavour may have been built, so both identifiers pass.
    EXPECT_TRUE(bundle->identifier() == "dev.quillfen.Quillfen" || bundle->identifier() == "dev.quillfen.Quillfen.staging");
    EXPECT_FALSE(bundle->version().empty());
    // The tests themselves do not run from the bundle.
    EXPECT_FALSE(platform::Bundle::main());
}
