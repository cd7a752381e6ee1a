/*
 * Checks the record of installed fonts, the copying of font files, the cached release and the
 * choice of faces and archives. The record tests go from JSON text to entries and back, then to
 * the folders the record and the fonts live in. Tests that touch the disk work inside a temporary
 * home, so they do not depend on the user's own fonts. Copying and the record belong together:
 * copyFaces uses the record to tell its own files from the user's, and updates it when the copy
 * succeeds.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "runtimes/src/fonts/FontCommands.hpp"
#include "runtimes/src/fonts/FontRecords.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::testkit;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

namespace {

TEST(FontRecord, ReadsWhatItMayAndRefusesTheRest) {
    struct Case {
        std::string text;
        std::string error; // "" when it reads
        fonts::InstalledFonts expected = {};
    };
    const fonts::Entry hack{.release = "v1", .files = {"/f/a.ttf"}};
    // Unknown fields are skipped at every level shown, and a missing "fonts" gives an empty
    // record. A font named twice keeps its last entry, but a repeated "files" or "fonts" field is
    // an error. Text after the first JSON value is a syntax error.
    const std::vector<Case> cases = {
        {"{}", ""},
        {R"({"other": 1})", ""},
        {R"({"fonts": {"Hack": {"release": "v1", "files": ["/f/a.ttf"], "extra": true}}, "x": [1]})", "", {{"Hack", hack}}},
        {R"({"fonts": {"Hack": {"release": "v0", "files": []}, "Hack": {"release": "v1", "files": ["/f/a.ttf"]}}})", "",
         {{"Hack", hack}}},
        {R"({"fonts": {"Hack": {"release": "v1"}}})", "missing field `files`"},
        {R"({"fonts": {"Hack": {"release": "v1", "files": [], "files": []}}})", "duplicate field `files`"},
        {R"({"fonts": {}, "fonts": {}})", "duplicate field `fonts`"},
        {R"({"fonts": {"Hack": {"release": 1, "files": []}}})", "invalid type for `release`: expected a string"},
        {R"({"fonts": {}} {"fonts": {}})", "syntax error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fonts::InstalledFonts got;
        std::string error = failure([&] { got = fonts::parseInstalled(c.text); });
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(got, c.expected);
        } else {
            // Only a part of the message is looked for. If the text is read after all, error is ""
            // and the search fails, so a wrongly accepted case is still caught.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(FontRecord, WritesTheFixedLayoutAndRefusesPathsThatAreNotUtf8) {
    // Given out of order on purpose: the output is sorted by byte, which puts "A" before "b".
    fonts::InstalledFonts record{{"b", {.release = "v2", .files = {"/x/b.ttf", "/x/c.otf"}}},
                                 {"A", {.release = "v1", .files = {}}}};
    EXPECT_EQ(fonts::serializeInstalled(record),
              "{\n  \"fonts\": {\n    \"A\": {\n      \"release\": \"v1\",\n      \"files\": []\n    },\n"
              "    \"b\": {\n      \"release\": \"v2\",\n      \"files\": [\n        \"/x/b.ttf\",\n"
              "        \"/x/c.otf\"\n      ]\n    }\n  }\n}");
    EXPECT_EQ(fonts::serializeInstalled({}), "{\n  \"fonts\": {}\n}");
    // The byte 0xff cannot occur in UTF-8, so this path has no faithful JSON form. It is refused
    // rather than written in a changed form that would no longer name the file.
    record["b"].files.push_back(fs::path("/x/\xff.ttf"));
    EXPECT_EQ(failure([&] { fonts::serializeInstalled(record); }), "path contains invalid UTF-8 characters");

    qtest::TempHome home;
    fs::path path = home.data() / "quillfen/fonts.json";
    qtest::writeFile(path, R"({"fonts": {"a": {"release": "v1"}}})");
    // Errors from a file on disk carry its path in front of the parser's message.
    EXPECT_EQ(failure([&] { fonts::readInstalled(path); }), "reading " + path.string() + ": missing field `files`");
    // A missing file is an empty record and not an error, as before the first font is installed.
    EXPECT_EQ(fonts::readInstalled(home.data() / "missing.json"), fonts::InstalledFonts{});
}

TEST(FontRecord, PlacesLiveBesideTheDataFolderAndTheFontsFolderFollowsItsVariable) {
    qtest::TempHome home;
    // An empty variable counts as unset here, so the defaults under the home folder apply.
    // QUILLFEN_RUNTIMES is set to show that moving the store moves neither the record nor the
    // fonts.
    home.setEnv("XDG_DATA_HOME", "");
    home.setEnv("QUILLFEN_RUNTIMES", (home.root() / "store").string());
    home.setEnv("QUILLFEN_FONTS_DIR", "");
    auto paths = home.paths();
    EXPECT_EQ(fonts::fontsJsonPath(paths), home.home() / ".local/share/quillfen/fonts.json");
    EXPECT_EQ(fonts::fontsDir(paths), home.home() / ".local/share/fonts");
    home.setEnv("QUILLFEN_FONTS_DIR", "/elsewhere/fonts");
    // The paths are taken afresh, since the earlier object was built before the variable changed.
    EXPECT_EQ(fonts::fontsDir(home.paths()), fs::path("/elsewhere/fonts"));
}

// A path qualifies when its parent is the fonts folder exactly as written and its last part is a
// real name. The ".." and "." cases matter most, because they sit directly inside the folder by
// their text but name the folder's parent or the folder itself.
TEST(FontRecord, OnlyEntriesDirectlyInsideTheFontsFolderAreRemovable) {
    const fs::path folder = "/home/u/.local/share/fonts";
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/home/u/.local/share/fonts/Hack.ttf", true},
        {"/home/u/.local/share/fonts/sub/Hack.ttf", false},
        {"/home/u/.local/share/fonts/../Hack.ttf", false},
        {"/home/u/.local/share/fonts/..", false},
        {"/home/u/.local/share/fonts/.", false},
        {"/home/u/.local/share/fonts/", false},
        {"/home/u/.bashrc", false},
        {"fonts/Hack.ttf", false},
    };
    for (const auto& [path, removable] : cases) {
        EXPECT_EQ(fonts::isRemovable(path, folder), removable) << path;
    }
}

TEST(FontRecord, CopiesIntoTheResolvedFolderAndSkipsTheUsersFiles) {
    qtest::TempHome home;
    fs::path real = home.root() / "real-fonts";
    fs::create_directories(real / "sub");
    // The copy goes to link/sub, but the paths returned and recorded must be the resolved ones
    // under real-fonts.
    fs::create_directory_symlink(real, home.root() / "link");
    qtest::writeFile(home.root() / "src/a.ttf", "a");
    qtest::writeFile(home.root() / "src/b.ttf", "b");
    // This file is not in the record, so it counts as the user's: it keeps its content, and b.ttf
    // is neither returned nor recorded.
    qtest::writeFile(real / "sub/b.ttf", "users");
    // An unusual mode, so that the check below shows it was carried over from the source and not
    // set by default.
    fs::permissions(home.root() / "src/a.ttf", fs::perms(0640));

    fonts::InstalledFonts record;
    auto written = fonts::copyFaces(record, "F", "v1", {home.root() / "src/a.ttf", home.root() / "src/b.ttf"},
                                     home.root() / "link/sub");
    EXPECT_EQ(written, std::vector<fs::path>{real / "sub/a.ttf"});
    EXPECT_EQ(record.at("F").files, written);
    EXPECT_EQ(fs::status(real / "sub/a.ttf").permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(qtest::readFile(real / "sub/b.ttf"), "users");
    // The path "/" has no last part to name the copy after.
    EXPECT_EQ(failure([&] { fonts::copyFaces(record, "G", "v1", {fs::path("/")}, real); }), "a face without a name");
}

TEST(FontRecord, AFailedCopyTakesBackOnlyTheFacesItPlacedNewly) {
    qtest::TempHome home;
    fs::path fonts = home.root() / "fonts";
    qtest::writeFile(home.root() / "src/a.ttf", "a2");
    qtest::writeFile(home.root() / "src/b.ttf", "b");
    qtest::writeFile(fonts / "a.ttf", "a1");
    fonts::InstalledFonts record;
    // Being recorded under F makes a.ttf a file the copy may replace, unlike a file of the user's.
    record["F"] = {.release = "v1", .files = {fonts / "a.ttf"}};

    // The last source does not exist, so the copy fails after the first two faces have been dealt
    // with. The new b.ttf must go again, while a.ttf was there before and must stay, or the v1
    // entry would point to nothing. The test does not ask which content a.ttf holds.
    EXPECT_ANY_THROW(fonts::copyFaces(record, "F", "v2",
                                       {home.root() / "src/a.ttf", home.root() / "src/b.ttf", home.root() / "src/gone.ttf"},
                                       fonts));
    EXPECT_TRUE(fs::exists(fonts / "a.ttf"));
    EXPECT_FALSE(fs::exists(fonts / "b.ttf"));
    EXPECT_EQ(record.at("F").release, "v1");
}

TEST(FontRecord, TheCachedReleaseLastsUnderAnHour) {
    qtest::TempHome home;
    fs::path cache = home.cache() / "release.json";
    auto write = [&](uint64_t at) {
        qtest::writeFile(cache, nlohmann::json{{"fetched_at", at}, {"release", {{"tag_name", "v9"}, {"assets", nlohmann::json::array()}}}}.dump());
    };
    const uint64_t now = 1'000'000;
    // 3599 seconds old is still fresh, and 3600 is already too old.
    write(now - 3599);
    ASSERT_TRUE(fonts::cachedRelease(cache, now));
    EXPECT_EQ(fonts::cachedRelease(cache, now)->tagName, "v9");
    write(now - 3600);
    EXPECT_FALSE(fonts::cachedRelease(cache, now));
    // A stamp 50 seconds ahead of now, as after the clock was set back, counts as fresh.
    write(now + 50);
    EXPECT_TRUE(fonts::cachedRelease(cache, now));
    // A damaged cache gives no release instead of an error.
    qtest::writeFile(cache, "{not json");
    EXPECT_FALSE(fonts::cachedRelease(cache, now));
    // Only one second old, so it is refused for its missing tag_name and not for its age.
    qtest::writeFile(cache, R"({"fetched_at": 999999, "release": {"assets": []}})");
    EXPECT_FALSE(fonts::cachedRelease(cache, now));
}

TEST(FontFaces, MonoFacesWinAndProportionalOnesNeverCount) {
    struct Case {
        std::string name;
        std::vector<std::string> files;
        std::vector<std::string> faces;
    };
    // One mono face that is a font file pushes out the plain ones, but a mono name ending in .txt
    // does not. "Propo" rules a face out even next to "Mono". A file called just ".ttf" has no
    // extension by the rules of std::filesystem. Sorting is by the path's bytes, so "X" comes
    // before "a".
    const std::vector<Case> cases = {
        {"mono preferred",
         {"b/XNerdFont-Regular.ttf", "a/XNerdFontMono-Regular.ttf", "XNerdFontPropo-Regular.ttf", "LICENSE"},
         {"a/XNerdFontMono-Regular.ttf"}},
        {"plain with an upper-case extension", {"XNerdFont-Bold.OTF", "readme.md"}, {"XNerdFont-Bold.OTF"}},
        {"mono only when it is a font file", {"XNerdFontMono-Regular.txt", "XNerdFont-Regular.ttf"}, {"XNerdFont-Regular.ttf"}},
        {"a proportional mono is still proportional", {"XNerdFontMonoPropo-.ttf", "XNerdFont-A.ttf"}, {"XNerdFont-A.ttf"}},
        {"no extension", {".ttf", "NerdFont-"}, {}},
        {"sorted by path", {"z/XNerdFont-A.ttf", "XNerdFont-B.ttf", "a/XNerdFont-C.ttf"},
         {"XNerdFont-B.ttf", "a/XNerdFont-C.ttf", "z/XNerdFont-A.ttf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qtest::TempHome home;
        fs::path root = home.root() / "unpacked";
        fs::create_directories(root);
        for (const auto& file : c.files) {
            qtest::writeFile(root / file, "x");
        }
        // The link has the name of a mono face. If links were followed it would be picked in each
        // case and push out the plain faces.
        fs::create_symlink(root / c.files.front(), root / "LinkNerdFontMono-Regular.ttf");
        std::vector<std::string> got;
        for (const auto& face : fonts::pickFaces(root)) {
            got.push_back(face.lexically_relative(root).string());
        }
        EXPECT_EQ(got, c.faces);
    }
}

TEST(FontArchives, OnlyNamedArchivesAtTheDownloadBaseAreFonts) {
    GhRelease release{.tagName = "v3", .draft = false, .prerelease = false, .publishedAt = std::nullopt, .assets = {}};
    auto asset = [&](std::string name, std::string url = "") {
        if (url.empty()) {
            url = fonts::downloadBase() + "/v3/" + name;
        }
        return GhAsset{.name = name, .browserDownloadUrl = url, .size = 7, .digest = std::nullopt};
    };
    // Hack and Fira alone should remain. The others have an empty name, the wrong extension, a
    // space in the name, a URL outside the download base, or are no archive at all.
    release.assets = {asset("Hack.tar.xz"), asset(".tar.xz"), asset("Hack.zip"), asset("Bad Name.tar.xz"),
                      asset("Moved.tar.xz", "https://example.com/Moved.tar.xz"), asset("SHA-256.txt"),
                      asset("Fira.tar.xz")};
    std::span<const GhAsset> rest(release.assets);
    std::vector<std::string> got;
    // Each call must move rest past the assets it has looked at, or the loop would not end. The
    // span points into release.assets, so that list must stay unchanged meanwhile.
    while (auto next = fonts::nextFontArchive(rest, release)) {
        got.push_back(next->name);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"Hack", "Fira"}));

    // A name has 1 to 100 characters, which the strings of 100 and 101 check on both sides. Dots
    // are fine inside a name but not at its start or in pairs; spaces, slashes and the non-ASCII
    // letter are refused.
    for (const auto& [name, ok] : std::vector<std::pair<std::string, bool>>{
             {"Hack", true}, {std::string(100, 'x'), true}, {"a.b_c-1", true}, {"", false}, {std::string(101, 'x'), false},
             {".Hack", false}, {"a..b", false}, {"a b", false}, {"a/b", false}, {"h\xc3\xa9", false}}) {
        EXPECT_EQ(fonts::isFontName(name), ok) << name;
    }
}

} // namespace
