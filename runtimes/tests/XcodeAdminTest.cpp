/*
 * Checks the local handling of Xcode: quoting words for a shell, writing the first-launch script,
 * finding an installed version, reading lists of simulator runtimes and choosing a free name in
 * the trash. The inputs are literals, a fixture file or small directory trees built under a
 * temporary home, so no real Xcode is needed. The runtime test is a chain: parsed runtimes and
 * build matches go into one call that also marks the runtimes, and the JSON document is made from
 * the marked list.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "runtimes/src/xcode/Admin.hpp"
#include "runtimes/src/xcode/platforms/Platforms.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::xcode;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using json = nlohmann::json;

namespace {

// Single quotes keep a shell from interpreting anything inside a word. A quote within the word has
// to close the string, add an escaped quote and open it again, so it's becomes 'it'\''s'. An empty
// word still needs '' or it would vanish from the command.
TEST(XcodeAdmin, ShellWordsQuoteEveryWord) {
    EXPECT_EQ(shellWords({"/usr/bin/xcode-select", "-s", "/Applications/X.app/Contents/Developer"}),
              "'/usr/bin/xcode-select' '-s' '/Applications/X.app/Contents/Developer'");
    EXPECT_EQ(shellWords({"it's"}), "'it'\\''s'");
    EXPECT_EQ(shellWords({""}), "''");
    // Control characters are refused rather than quoted, and the message shows them escaped. The
    // last word holds the UTF-8 bytes C2 85, one code point U+0085, so the check has to decode
    // characters and not just look for bytes below 0x20.
    struct Case {
        std::string word;
        const char* shown;
    } refused[] = {
        {"/a\nb", R"("/a\nb")"},
        {"/a\tb", R"("/a\tb")"},
        {std::string("/a\x7f"), R"("/a\u{7f}")"},
        {"/a\xC2\x85", R"("/a\u{85}")"},
    };
    for (const auto& c : refused) {
        // The bad word comes second, which shows that words after the first are checked too.
        EXPECT_EQ(testkit::failure([&] { shellWords({"ok", c.word}); }),
                  std::string("refusing a path with control characters: ") + c.shown);
    }
}

TEST(XcodeAdmin, FirstLaunchScriptGolden) {
    // Binary mode keeps the fixture's bytes as they are, since the script is compared in full.
    // QUILLFEN_FIXTURES has to be defined by the build as the fixture directory.
    std::ifstream in(std::string(QUILLFEN_FIXTURES) + "/xcode-first-launch.sh", std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    // The space and the quote in this path make the script depend on the same quoting as above.
    EXPECT_EQ(firstLaunchScript("/Applications/Xcode-16.2.0 it's.app"), golden.str());
    EXPECT_NE(testkit::failure([] { firstLaunchScript("/Applications/X\n.app"); }), "");
}

// Lays out a store the way findInstalled() reads it: one directory per version, holding a link to
// an app that lives outside the store and a manifest.
class XcodeInstalled : public ::testing::Test {
protected:
    qtest::TempHome home;
    fs::path root = home.root() / "store";
    fs::path apps = home.root() / "Applications";

    // Records one version in the store. With withApp false the link is still made but points at
    // nothing, as when a user has deleted the app by hand.
    void record(const std::string& version, bool withApp = true) {
        fs::path app = apps / ("Xcode-" + version + ".app");
        if (withApp) fs::create_directories(app / "Contents" / "Developer");
        fs::create_directories(root / "xcode" / version);
        fs::create_symlink(app, root / "xcode" / version / "Xcode.app");
        qtest::writeFile(root / "xcode" / version / ".quillfen-install.json",
                         store::Manifest{.tool = "xcode", .version = version}.serialize());
    }
};

TEST_F(XcodeInstalled, FindInstalledPicksTheNewestMatch) {
    EXPECT_EQ(testkit::failure([&] { findInstalled(root, "16"); }), "Xcode 16 is not installed (installed: none)");
    record("16.1.0");
    record("16.2.0");
    record("16.2.0-beta.1");
    // Three records match "16"; the release 16.2.0 beats both 16.1.0 and its own beta.
    auto [v, app] = findInstalled(root, "16");
    EXPECT_EQ(v, "16.2.0");
    // The app comes back with links resolved, so the expected path is made canonical as well; the
    // temporary directory may itself lie behind a link.
    EXPECT_EQ(app, fs::canonical(apps / "Xcode-16.2.0.app"));
    // A product name in front and a spelled-out "beta" are understood, and asking for the beta
    // reaches it although the release is newer.
    EXPECT_EQ(findInstalled(root, "Xcode 16.2 beta").first, "16.2.0-beta.1");
    // The installed versions are listed oldest first, with a beta ahead of its release.
    EXPECT_EQ(testkit::failure([&] { findInstalled(root, "17"); }),
              "Xcode 17 is not installed (installed: 16.1.0, 16.2.0-beta.1, 16.2.0)");
    EXPECT_EQ(testkit::failure([&] { findInstalled(root, "not a version!"); }), "\"not a version!\" is not a version");
    // The record exists but its app does not, so the error names the broken link instead of saying
    // that the version is not installed. rfind() with position 0 tests only whether the text
    // starts this way.
    record("15.4.0", false);
    EXPECT_EQ(testkit::failure([&] { findInstalled(root, "15"); })
                  .rfind("the app of Xcode 15.4.0 is gone (" + (root / "xcode/15.4.0/Xcode.app").string() +
                             "): install it again: ",
                         0),
              0u);
}

// Units are powers of 1000, so 3.4 GB is 3400000000 bytes. The number and the unit need a space
// between them, and "gb" is refused while both kB and KB pass. Fractions of a byte are lost
// (0.0000004 MB is 0.4 bytes, read as 0), and a value too large for 64 bits becomes UINT64_MAX
// instead of wrapping.
TEST(XcodePlatforms, ParseSizes) {
    struct Case {
        const char* text;
        std::optional<uint64_t> bytes;
    } cases[] = {
        {"3.4 GB", 3400000000ull}, {"7.5 GB", 7500000000ull}, {"12 B", 12}, {"12 bytes", 12},
        {"1.5 kB", 1500},          {"1.5 KB", 1500},          {" 2 MB ", 2000000}, {"1 TB", 1000000000000ull},
        {"0.0000004 MB", 0},       {"3.4GB", std::nullopt},   {"3.4 gb", std::nullopt}, {"-1 GB", std::nullopt},
        {"inf GB", std::nullopt},  {"nan GB", std::nullopt},  {"x GB", std::nullopt},   {"1e30 TB", UINT64_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platforms::parseSize(c.text), c.bytes) << c.text;
    }
}

TEST(XcodePlatforms, RuntimesMatchesAndDownloadable) {
    // Odd entries are kept with what can be read. "D" is a bare number and still gives a runtime
    // with an empty name; "A" has no platformIdentifier, so its name comes from runtimeIdentifier,
    // while "yes" counts as not deletable and -1 as no size.
    auto list = platforms::runtimesFromList(R"({
      "B": {"platformIdentifier": "com.apple.platform.iphonesimulator", "version": "18.2", "build": "22C150",
            "state": "Ready", "deletable": true, "sizeBytes": 8000000000},
      "A": {"runtimeIdentifier": "com.apple.CoreSimulator.SimRuntime.iOS-17-5", "version": "17.5", "build": "21F79",
            "state": "Ready", "deletable": "yes", "sizeBytes": -1},
      "C": {"platformIdentifier": "com.apple.platform.watchsimulator", "version": "11.2", "build": "22S99",
            "state": "Deleting"},
      "D": 5
    })");
    ASSERT_EQ(list.size(), 4u);
    // The order does not follow the keys: the empty name comes first, then iOS 17.5, iOS 18.2 and
    // watchOS.
    EXPECT_EQ(list[0].id, "D");
    EXPECT_EQ(list[0].name, "");
    EXPECT_EQ(list[1].id, "A");
    EXPECT_EQ(list[1].name, "iOS");
    EXPECT_FALSE(list[1].deletable);
    EXPECT_FALSE(list[1].size);
    EXPECT_EQ(list[2].id, "B");
    EXPECT_EQ(list[2].size, 8000000000ull);
    EXPECT_EQ(list[3].name, "watchOS");

    // A chosen build wins over the default one, and the default is used when none was chosen. The
    // entry whose chosen build is a number is dropped although it has a default, as are the one
    // without a build and the one naming a simulator platform.
    auto matches = platforms::runtimeMatches(json::parse(R"({
      "a": {"platform": "com.apple.platform.iphoneos", "chosenRuntimeBuild": "22C150", "defaultBuild": "x"},
      "b": {"platform": "com.apple.platform.watchos", "defaultBuild": "22S99"},
      "c": {"platform": "com.apple.platform.appletvos", "chosenRuntimeBuild": 5, "defaultBuild": "y"},
      "d": {"platform": "com.apple.platform.xros"},
      "e": {"platform": "com.apple.platform.iphonesimulator", "defaultBuild": "z"}
    })"));
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].build, "22C150");
    EXPECT_EQ(matches[1].platform, "watchOS");
    // This call also sets forXcode in the list it is given, so it has to run before
    // platformsDocument(). Build 22C150 is installed, which leaves iOS out of the names and marks
    // list[2]; 21F79 matches nothing.
    auto names = platforms::downloadable(matches, list);
    EXPECT_EQ(names, std::vector<std::string>{"watchOS"}); // the watchOS runtime is being deleted
    EXPECT_TRUE(list[2].forXcode);
    EXPECT_FALSE(list[1].forXcode);
    EXPECT_EQ(platforms::platformsDocument(names, {list[2]}),
              R"({"downloadable":["watchOS"],"installed":[{"build":"22C150","deletable":true,"forXcode":true,)"
              R"("id":"B","name":"iOS","sizeBytes":8000000000,"state":"Ready","version":"18.2"}]})");
    EXPECT_EQ(testkit::failure([] { platforms::runtimesFromList("[]"); }).rfind("reading simctl's runtime list: ", 0), 0u);
}

} // namespace

#include "runtimes/src/xcode/Uninstall.hpp"

namespace {

// The number goes before the last extension and starts at 2, counting up until a name is free:
// with "Xcode-16.2.app" and "Xcode-16.2 2.app" present, the third is "Xcode-16.2 3.app". The
// leading dot of ".hidden" does not begin an extension, so the number goes at the end.
TEST(XcodeTrash, NumberedNames) {
    qtest::TempHome home;
    fs::path trash = home.root() / "Trash";
    fs::create_directories(trash);
    struct Case {
        std::vector<std::string> present;
        std::string name;
        std::string chosen;
    } cases[] = {
        {{}, "Xcode-16.2.app", "Xcode-16.2.app"},
        {{"Xcode-16.2.app"}, "Xcode-16.2.app", "Xcode-16.2 2.app"},
        {{"Xcode-16.2.app", "Xcode-16.2 2.app"}, "Xcode-16.2.app", "Xcode-16.2 3.app"},
        {{".hidden"}, ".hidden", ".hidden 2"},
        {{"plain"}, "plain", "plain 2"},
    };
    for (const auto& c : cases) {
        // Names left by the previous case would shift the numbers, so each case starts from an
        // empty trash.
        fs::remove_all(trash);
        fs::create_directories(trash);
        for (const auto& p : c.present) fs::create_directories(trash / p);
        EXPECT_EQ(xcode::trashName(trash, c.name), c.chosen) << c.name;
    }
    // A dangling link takes its name too.
    fs::remove_all(trash);
    fs::create_directories(trash);
    // fs::exists() follows links and would report this name as free, so the lookup has to see the
    // link itself.
    fs::create_symlink(trash / "nowhere", trash / "X.app");
    EXPECT_EQ(xcode::trashName(trash, "X.app"), "X 2.app");
}

} // namespace
