/*
 * Runs the testbed executable's `font` commands as child processes against a loopback HTTPS server
 * and checks exit codes, output, placed files and the JSON record. The fixture gives each test a
 * fresh home and publishes a small release; a test may then change `archives`, `tag` or
 * `checksums`, which reaches the server only through another `publish()`. The program caches the
 * release answer, so a test that republishes after a command has run must also run `font list
 * --refresh` or delete the cache before installing.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <unistd.h>

#include "runtimes/tests/ArchiveKit.hpp"
#include "runtimes/tests/e2e/Program.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::testkit;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using nlohmann::json;

namespace {

std::string testbedPath() { return std::string(QUILLFEN_BIN_DIR) + "/quillfen-runtimes-testbed"; }

// Path without host, so the same constant serves the reply in `publish()` and counts its requests;
// a count of 1 after several commands shows that the cache answered the later ones.
const std::string kLatest = "/repos/ryanoasis/nerd-fonts/releases/latest";

// A folder that does not exist gives the same empty set as an empty one, so "nothing was
// installed" can be checked whether or not the program created the folder. The set also makes
// comparisons independent of directory iteration order.
std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            out.insert(entry.path().filename().string());
        }
    }
    return out;
}

// A Nerd Fonts release on the loopback server: font archives, SHA-256.txt and the
// latest-release answer of the REST API.
class Fonts : public ::testing::Test {
protected:
    // Declaration order matters: members are initialised top to bottom, `ca` writes below
    // `home.root()`, `server` takes `ca`, and the paths below read `home`.
    qtest::TempHome home;
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    fs::path fontsDir = home.data() / "fonts";
    // The program's own account of each installed font: its release and the full paths of the
    // files it placed.
    fs::path record = home.data() / "quillfen/fonts.json";

    struct Published {
        std::string name;
        std::string bytes;
        std::string sha;
        // Kept apart from `sha` so that a test can make the API's digest and SHA-256.txt disagree;
        // without a value the asset carries no digest field.
        std::optional<std::string> digest;
    };
    // Tests index into this: after `SetUp()` 0 is Hack and 1 is NerdFontsSymbolsOnly. Replacing an
    // archive changes the order, see `addArchive()`.
    std::vector<Published> archives;
    std::string tag = "v3.4.0";
    // Three states: no value makes `publish()` build the list from `archives`, an empty string
    // leaves the asset out of the release, and other text is served as it is.
    std::optional<std::string> checksums; // SHA-256.txt; none: not listed

    void SetUp() override {
        json config = {{"base", server.base()}, {"ca_file", ca.caFile().string()}, {"pause_ms", 1}};
        qtest::writeFile(home.root() / "testbed.json", config.dump());
        home.setEnv("QUILLFEN_TESTBED_CONFIG", (home.root() / "testbed.json").string());
        // These two get no value so that settings in the shell running the tests cannot leak in;
        // the tests expect the fonts in `fontsDir`.
        home.setEnv("QUILLFEN_FONTS_DIR", std::nullopt);
        home.setEnv("GITHUB_TOKEN", std::nullopt);
        fs::create_directories(home.tmp());
        // Only the two Mono faces are expected to be installed; the plain and Propo faces, the
        // folder entry and the README are there to be passed over.
        addArchive("Hack", {{'d', "fonts/"},
                            {'f', "fonts/HackNerdFont-Regular.ttf", "hack regular"},
                            {'f', "fonts/HackNerdFontMono-Regular.ttf", "hack mono"},
                            {'f', "fonts/HackNerdFontMono-Bold.ttf", "hack mono bold"},
                            {'f', "fonts/HackNerdFontPropo-Regular.ttf", "hack propo"},
                            {'f', "README.md", "read me"}});
        // The face has no Mono in its name and an upper-case extension, yet it must be installed,
        // as the JSON install test checks.
        addArchive("NerdFontsSymbolsOnly", {{'f', "SymbolsNerdFont-Regular.TTF", "symbols"},
                                            {'f', "LICENSE", "mit"}});
        publish();
    }

    // Absolute address for the release answer; `target()` is the same path without the host, for
    // registering the reply. The two must stay in step, and both read `tag` at the time of the
    // call.
    std::string url(const std::string& file) const {
        return server.base() + "/download/ryanoasis/nerd-fonts/releases/download/" + tag + "/" + file;
    }
    std::string target(const std::string& file) const {
        return "/download/ryanoasis/nerd-fonts/releases/download/" + tag + "/" + file;
    }

    // Writes a real archive, reads its bytes back and derives a matching checksum and digest, so a
    // new archive verifies unless a test alters it. An entry of the same name is dropped and the
    // new one appended: adding Hack again to {Hack, NerdFontsSymbolsOnly} gives
    // {NerdFontsSymbolsOnly, Hack}.
    void addArchive(const std::string& name, const std::vector<E>& entries) {
        fs::path file = home.root() / (name + ".tar.xz");
        writeArchive(file, entries, ArchiveFormat::tar_xz);
        std::string bytes = qtest::readFile(file);
        std::erase_if(archives, [&](const Published& p) { return p.name == name; });
        archives.push_back({name, bytes, sha256Hex(bytes), "sha256:" + sha256Hex(bytes)});
    }

    // Serves the release as it stands; the checksum list lists every archive unless set.
    void publish(std::vector<json> extraAssets = {}) {
        json assets = json::array();
        std::string list;
        for (const auto& a : archives) {
            json asset = {{"name", a.name + ".tar.xz"}, {"browser_download_url", url(a.name + ".tar.xz")},
                          {"size", a.bytes.size()}};
            if (a.digest) {
                asset["digest"] = *a.digest;
            }
            assets.push_back(asset);
            server.serve(target(a.name + ".tar.xz"), qtest::Reply::ok(a.bytes));
            // The layout `sha256sum` prints: hash, two spaces, file name.
            list += a.sha + "  " + a.name + ".tar.xz\n";
        }
        // Extras are only listed; no reply is registered for their download addresses.
        for (auto& extra : extraAssets) {
            assets.push_back(extra);
        }
        // True with no value (generated list) and with non-empty text; only an explicitly empty
        // string skips the asset.
        if (!checksums || !checksums->empty()) {
            assets.push_back({{"name", "SHA-256.txt"}, {"browser_download_url", url("SHA-256.txt")}, {"size", 1}});
            server.serve(target("SHA-256.txt"), qtest::Reply::ok(checksums.value_or(list)));
        }
        server.serve(kLatest, qtest::Reply::ok(json{{"tag_name", tag}, {"assets", assets}}.dump()));
    }

    // Blocks until the program exits, so a test that must act while it runs uses `Child` directly.
    Outcome testbed(std::vector<std::string> args) {
        args.insert(args.begin(), testbedPath());
        Child child(args);
        return child.finish();
    }

    // Compares whole sets rather than sizes, so a failure prints the names left behind.
    void expectNoTemporaryFolder() { EXPECT_EQ(names(home.tmp()), std::set<std::string>{}); }
};

TEST_F(Fonts, InstallPlacesTheMonoFacesAndRecordsThem) {
    auto result = testbed({"font", "install", "Hack"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Hack installed: 2 files in " + fontsDir.string() + "\n");
    EXPECT_EQ(result.err, "font Hack: downloading " + url("Hack.tar.xz") + "\nfont Hack: unpacking\n");
    EXPECT_EQ(names(fontsDir), (std::set<std::string>{"HackNerdFontMono-Bold.ttf", "HackNerdFontMono-Regular.ttf"}));
    EXPECT_EQ(qtest::readFile(fontsDir / "HackNerdFontMono-Regular.ttf"), "hack mono");
    const std::string bold = (fontsDir / "HackNerdFontMono-Bold.ttf").string();
    const std::string regular = (fontsDir / "HackNerdFontMono-Regular.ttf").string();
    // Spelled out as text because the layout is part of the check: `release` stands before
    // `files`, while dumping a plain `json` object would sort the keys.
    EXPECT_EQ(qtest::readFile(record), "{\n  \"fonts\": {\n    \"Hack\": {\n      \"release\": \"v3.4.0\",\n"
                                       "      \"files\": [\n        \"" +
                                           bold + "\",\n        \"" + regular + "\"\n      ]\n    }\n  }\n}");
    expectNoTemporaryFolder();

    auto installed = testbed({"font", "installed"});
    EXPECT_EQ(installed.out, "Hack v3.4.0 (2 files)\n");
    auto installedJson = testbed({"--json", "font", "installed"});
    // Keys come in alphabetical order here, unlike in the record.
    EXPECT_EQ(installedJson.out, "{\"fonts\":[{\"files\":[\"" + bold + "\",\"" + regular +
                                     "\"],\"name\":\"Hack\",\"release\":\"v3.4.0\"}]}\n");

    auto list = testbed({"font", "list"});
    // Sizes are bytes divided by 1048576 with one decimal, so an archive below about 52,000 bytes
    // shows as 0.0 MiB.
    EXPECT_EQ(list.out, fmt::format("Hack  {:.1f} MiB (installed)\nNerdFontsSymbolsOnly  {:.1f} MiB\n",
                                    archives[0].bytes.size() / 1048576.0, archives[1].bytes.size() / 1048576.0));
    auto listJson = testbed({"--json", "font", "list"});
    EXPECT_EQ(listJson.out, fmt::format("{{\"fonts\":[{{\"installed\":true,\"name\":\"Hack\",\"size\":{}}},"
                                        "{{\"installed\":false,\"name\":\"NerdFontsSymbolsOnly\",\"size\":{}}}],"
                                        "\"release\":\"v3.4.0\"}}\n",
                                        archives[0].bytes.size(), archives[1].bytes.size()));
    // Install, list and list again all took the release from the hour-old cache.
    EXPECT_EQ(server.count(kLatest), 1u);
}

// No font name is given, so the install falls back to NerdFontsSymbolsOnly.
TEST_F(Fonts, JsonInstallReportsEventsAndTheDefaultFont) {
    auto result = testbed({"--json", "font", "install"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<json> lines;
    std::istringstream in(result.out);
    // Each output line must be a complete JSON document; `json::parse` throws on anything else and
    // fails the test.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(json::parse(line));
    }
    // Downloading, at least one progress event, unpacking and the final result. The number of
    // progress events is open, so the last two lines are addressed from the end; the assertion
    // also keeps those indexes in range.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), (json{{"event", "step"}, {"step", "downloading"}, {"tool", "font"},
                                   {"version", "NerdFontsSymbolsOnly"}}));
    EXPECT_EQ(lines[1]["event"], "progress");
    EXPECT_EQ(lines[lines.size() - 2], (json{{"event", "step"}, {"step", "unpacking"}, {"tool", "font"},
                                             {"version", "NerdFontsSymbolsOnly"}}));
    EXPECT_EQ(lines.back(), (json{{"event", "font-installed"},
                                  {"files", {(fontsDir / "SymbolsNerdFont-Regular.TTF").string()}},
                                  {"name", "NerdFontsSymbolsOnly"},
                                  {"release", "v3.4.0"}}));
}

TEST_F(Fonts, SecondInstallReplacesItsOwnFilesAndUninstallRemovesThem) {
    ASSERT_EQ(testbed({"font", "install", "Hack"}).exitCode, 0);
    std::string first = qtest::readFile(record);
    auto again = testbed({"font", "install", "Hack"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "Hack installed: 2 files in " + fontsDir.string() + "\n");
    // The files from the first install count as the program's own and are replaced, so the record
    // comes out byte for byte the same.
    EXPECT_EQ(qtest::readFile(record), first);
    EXPECT_EQ(server.count(kLatest), 1u);

    auto removed = testbed({"font", "uninstall", "Hack"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(removed.out, "Hack removed: 2 files\n");
    EXPECT_EQ(names(fontsDir), std::set<std::string>{});
    // Removing the last font leaves a record with an empty object instead of deleting the file.
    EXPECT_EQ(qtest::readFile(record), "{\n  \"fonts\": {}\n}");

    std::string before = qtest::readFile(record);
    // The font is no longer in the record, so this fails. With `--json` the error appears twice,
    // as an event on stdout and as plain text on stderr.
    auto unknown = testbed({"--json", "font", "uninstall", "Hack"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.out, "{\"event\":\"error\",\"message\":\"Hack is not a font Quillfen installed\"}\n");
    EXPECT_EQ(unknown.err, "quillfen-runtimes: Hack is not a font Quillfen installed\n");
    EXPECT_EQ(qtest::readFile(record), before);
}

TEST_F(Fonts, FilesOfTheUserAndOfOtherFontsCollide) {
    // The user's own file of a face's name is left alone and not recorded.
    qtest::writeFile(fontsDir / "HackNerdFontMono-Bold.ttf", "the user's");
    auto result = testbed({"--json", "font", "install", "Hack"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(qtest::readFile(fontsDir / "HackNerdFontMono-Bold.ttf"), "the user's");
    const std::string regular = (fontsDir / "HackNerdFontMono-Regular.ttf").string();
    auto installed = json::parse(testbed({"--json", "font", "installed"}).out);
    // Only the face the program placed is recorded; the user's Bold file stays out of the list
    // that uninstall works from.
    EXPECT_EQ(installed["fonts"][0]["files"], json::array({regular}));

    // Another font with a face of the same name takes over the file this program placed.
    addArchive("HackTwin", {{'f', "HackNerdFontMono-Regular.ttf", "twin mono"}});
    publish();
    // The cached release predates HackTwin; without the refresh the install would not find the
    // font.
    ASSERT_EQ(testbed({"font", "list", "--refresh"}).exitCode, 0);
    auto twin = testbed({"font", "install", "HackTwin"});
    ASSERT_EQ(twin.exitCode, 0) << twin.err;
    EXPECT_EQ(twin.out, "HackTwin installed: 1 files in " + fontsDir.string() + "\n");
    EXPECT_EQ(qtest::readFile(regular), "twin mono");

    // Every face taken by the user: the font is recorded with no files.
    fs::remove(regular);
    qtest::writeFile(regular, "the user's again");
    // With the record gone, nothing marks this path as placed by the program, so the file has to
    // count as the user's.
    fs::remove(record);
    auto none = testbed({"font", "install", "HackTwin"});
    ASSERT_EQ(none.exitCode, 0) << none.err;
    // Having nothing to place is still a success with exit code 0.
    EXPECT_EQ(none.out, "HackTwin installed: 0 files in " + fontsDir.string() + "\n");
    EXPECT_EQ(testbed({"font", "installed"}).out, "HackTwin v3.4.0 (0 files)\n");
}

TEST_F(Fonts, ReinstallFromANewReleaseRemovesFacesItNoLongerHas) {
    ASSERT_EQ(testbed({"font", "install", "Hack"}).exitCode, 0);
    tag = "v3.5.0";
    // The new release has no Bold face, so the reinstall must delete the one recorded for v3.4.0.
    addArchive("Hack", {{'f', "HackNerdFontMono-Regular.ttf", "hack mono 3.5"}});
    publish();
    auto result = testbed({"font", "list", "--refresh"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto again = testbed({"font", "install", "Hack"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(names(fontsDir), std::set<std::string>{"HackNerdFontMono-Regular.ttf"});
    EXPECT_EQ(qtest::readFile(fontsDir / "HackNerdFontMono-Regular.ttf"), "hack mono 3.5");
    EXPECT_EQ(testbed({"font", "installed"}).out, "Hack v3.5.0 (1 files)\n");
}

TEST_F(Fonts, ARecordNamingFilesElsewhereNeverRemovesThem) {
    ASSERT_EQ(testbed({"font", "install", "Hack"}).exitCode, 0);
    const fs::path victim = home.home() / "notes.txt";
    // Begins with the fonts folder as text but resolves to `keep.ttf` one level up, so a plain
    // prefix comparison would wrongly accept it.
    const fs::path sneaky = fontsDir / ".." / "keep.ttf";
    qtest::writeFile(victim, "mine");
    qtest::writeFile(home.data() / "keep.ttf", "mine too");
    json doc = json::parse(qtest::readFile(record));
    doc["fonts"]["Hack"]["files"].push_back(victim.string());
    doc["fonts"]["Hack"]["files"].push_back(sneaky.string());
    qtest::writeFile(record, doc.dump());

    // A reinstall drops the stale entries without touching them.
    tag = "v3.5.0";
    addArchive("Hack", {{'f', "HackNerdFontMono-Regular.ttf", "hack mono 3.5"}});
    publish();
    ASSERT_EQ(testbed({"font", "list", "--refresh"}).exitCode, 0);
    ASSERT_EQ(testbed({"font", "install", "Hack"}).exitCode, 0);
    EXPECT_EQ(qtest::readFile(victim), "mine");
    EXPECT_EQ(qtest::readFile(home.data() / "keep.ttf"), "mine too");

    // The reinstall rewrote the record, so the foreign path is planted again to put uninstall to
    // the same test.
    doc = json::parse(qtest::readFile(record));
    doc["fonts"]["Hack"]["files"].push_back(victim.string());
    qtest::writeFile(record, doc.dump());
    auto removed = testbed({"--json", "font", "uninstall", "Hack"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(qtest::readFile(victim), "mine");
    // Takes the last event of the output. Searching for the last brace works because that event
    // holds no nested object.
    auto last = json::parse(removed.out.substr(removed.out.rfind('{')));
    EXPECT_EQ(last["files"], json::array({(fontsDir / "HackNerdFontMono-Regular.ttf").string()}));
}

TEST_F(Fonts, ASecondInstallWaitsForTheFontsLock) {
    // `O_CREAT` makes the lock file but not its folder, and the lock must be held before the child
    // starts.
    fs::create_directories(record.parent_path());
    // `O_CLOEXEC` keeps the descriptor out of the child. An inherited copy would share the
    // `flock`, and closing it here would then not release the lock.
    int fd = ::open((record.parent_path() / "fonts.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    Child child({testbedPath(), "font", "install", "Hack"});
    // Once this message is out the child is blocked on the lock, so the checks below do not race
    // with it.
    ASSERT_TRUE(child.waitFor(2, "waiting for another quillfen-runtimes working on fonts\u2026\n"));
    // It downloaded and verified, but places nothing while the lock is held.
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(names(fontsDir), std::set<std::string>{});
    ::close(fd);
    // The close above released the lock, which lets the child go on to place its files.
    auto result = child.finish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(names(fontsDir).size(), 2u);
    EXPECT_TRUE(fs::exists(record));
}

TEST_F(Fonts, RefusedDownloadsLeaveNothing) {
    struct Case {
        std::string name;
        // Runs after the archives are rebuilt and before `publish()`, so the lambdas see the
        // current hashes.
        std::function<void()> arrange;
        // `{sha}` stands for the real hash of `archives[0]`, filled in later because the archive
        // is rebuilt for each case.
        std::string error;
    };
    const std::string zeros(64, '0');
    // In the first case the digest still matches, and in the second the checksum list does, so
    // either one disagreeing is enough to refuse. The digest of 64 `A` is expected back as `a`,
    // since the program reports it in lower case.
    const std::vector<Case> cases = {
        {"checksum list disagrees",
         [&] { checksums = zeros + "  Hack.tar.xz\n"; },
         "the download does not match its checksum from SHA-256.txt (expected " + zeros + ", got {sha})"},
        {"GitHub's digest disagrees",
         [&] { archives[0].digest = "sha256:" + std::string(64, 'A'); },
         "the download does not match its checksum from GitHub's digest (expected " + std::string(64, 'a') +
             ", got {sha})"},
        {"digest of another kind",
         [&] { archives[0].digest = "sha512:abc"; },
         "GitHub lists an unknown digest \"sha512:abc\""},
        {"no checksum list", [&] { checksums = ""; }, "Nerd Fonts v3.4.0 has no SHA-256.txt; refusing to install it"},
        {"not in the checksum list",
         [&] { checksums = archives[1].sha + "  NerdFontsSymbolsOnly.tar.xz\n"; },
         "Hack.tar.xz is not listed in the published checksums"},
        {"no faces",
         [&] {
             addArchive("Hack", {{'f', "README.md", "no fonts here"}, {'f', "HackNerdFontPropo-Regular.ttf", "p"}});
             // `addArchive()` put the new Hack last; the rotation turns {NerdFontsSymbolsOnly,
             // Hack} back into {Hack, NerdFontsSymbolsOnly}, keeping Hack at index 0.
             std::rotate(archives.begin(), archives.end() - 1, archives.end());
         },
         "Hack.tar.xz holds no Nerd Font faces"},
        {"no such font", [] {}, "Nerd Fonts v3.4.0 has no font \"Fira\" (see `font list`)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all the cases in this loop, so what the previous one changed is
        // undone first.
        checksums.reset();
        archives.clear();
        addArchive("Hack", {{'f', "HackNerdFontMono-Regular.ttf", "hack mono"}});
        addArchive("NerdFontsSymbolsOnly", {{'f', "SymbolsNerdFont-Regular.ttf", "symbols"}});
        c.arrange();
        publish();
        // Otherwise the child would use the release cached during the previous case.
        fs::remove_all(home.cache() / "quillfen");
        auto result = testbed({"font", "install", c.name == "no such font" ? "Fira" : "Hack"});
        std::string error = c.error;
        if (auto at = error.find("{sha}"); at != std::string::npos) {
            error.replace(at, 5, archives[0].sha);
        }
        EXPECT_EQ(result.exitCode, 1);
        // Cuts off the progress lines printed before the error. If the prefix does not occur,
        // `substr` throws and the test fails.
        EXPECT_EQ(result.err.substr(result.err.rfind("quillfen-runtimes: ")), "quillfen-runtimes: " + error + "\n");
        EXPECT_FALSE(fs::exists(record));
        EXPECT_EQ(names(fontsDir), std::set<std::string>{});
        expectNoTemporaryFolder();
    }
}

TEST_F(Fonts, NamesAreCheckedBeforeAnyRequest) {
    // Empty, leading dot, double dot, space, slash, and one character over the limit of 100.
    for (const std::string& name : std::vector<std::string>{"", ".hidden", "a..b", "a b", "a/b", std::string(101, 'a')}) {
        SCOPED_TRACE(name);
        auto result = testbed({"font", "install", name});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "quillfen-runtimes: \"" + name + "\" is not a Nerd Fonts name\n");
    }
    // Has to come before the next command: a name of exactly 100 characters passes the check, and
    // looking it up does contact the server.
    EXPECT_EQ(server.requests().size(), 0u);
    auto longest = testbed({"font", "install", std::string(100, 'a')});
    EXPECT_EQ(longest.err, "quillfen-runtimes: Nerd Fonts v3.4.0 has no font \"" + std::string(100, 'a') +
                               "\" (see `font list`)\n");
}

TEST_F(Fonts, ListLeavesOutAssetsOfOtherAddressesAndKinds) {
    // In turn: an address outside the release's download path, an empty font name, another archive
    // kind, and one valid extra that must stay listed.
    publish({json{{"name", "Evil.tar.xz"}, {"browser_download_url", server.base() + "/elsewhere/Evil.tar.xz"},
                  {"size", 5}},
             json{{"name", ".tar.xz"}, {"browser_download_url", url(".tar.xz")}, {"size", 5}},
             json{{"name", "Other.zip"}, {"browser_download_url", url("Other.zip")}, {"size", 5}},
             json{{"name", "aLower.tar.xz"}, {"browser_download_url", url("aLower.tar.xz")}, {"size", 5}}});
    auto result = testbed({"--json", "font", "list"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> listed;
    const json answer = json::parse(result.out);
    for (const auto& font : answer["fonts"]) {
        listed.push_back(font["name"]);
    }
    // Upper-case names come before `aLower`; an order that ignored case would put it first.
    EXPECT_EQ(listed, (std::vector<std::string>{"Hack", "NerdFontsSymbolsOnly", "aLower"}));
    // An asset left out of the list cannot be installed by name either.
    auto evil = testbed({"font", "install", "Evil"});
    EXPECT_EQ(evil.err, "quillfen-runtimes: Nerd Fonts v3.4.0 has no font \"Evil\" (see `font list`)\n");
}

} // namespace
