/*
 * Runs the store of installed tool versions against real folders under a temporary home, so links,
 * locks, pipes and file modes are checked as the system sees them. The usual path is a fake
 * install into a tool's folder, then a call to the store, then a look at the links, folders and
 * manifests it left. Names such as "22" or "latest" are relative symlinks beside the version
 * folders, worked out from the folder names, the manifests' aliases and an optional pin. Refusals
 * arrive as thrown errors and are compared by their text. Clock tests pass in a manual clock, so
 * no result depends on the real date.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/InstallCommands.hpp"
#include "runtimes/src/Pins.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/tests/FakeInstall.hpp"
#include "testing/ManualClock.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
namespace fs = std::filesystem;
using quillfen::testing::readFile;
using quillfen::testing::TempHome;
using quillfen::testing::writeFile;

namespace {

// An empty result means nothing was thrown, so comparing with "" asserts success and EXPECT_NE
// with "" asserts a refusal of some kind. Exceptions of types not derived from Error pass through
// and fail the test by themselves.
std::string failure(const std::function<void()>& f) {
    try {
        f();
        return "";
    } catch (const Error& e) {
        return e.longText();
    }
}

// Each test gets its own home and store path. The store folder is not created here, so a test can
// also check what happens before anything is installed.
class Store : public ::testing::Test {
protected:
    // Must stay above root, whose initializer calls home.root(): members are initialized in the
    // order they are declared.
    TempHome home;
    fs::path root = home.root() / "store";

    std::string link(const std::string& tool, const std::string& name) {
        std::error_code ec;
        auto target = fs::read_symlink(root / tool / name, ec);
        return ec ? "<none>" : target.string();
    }
};

// The override wins over the XDG folder, which wins over the default below HOME. The paths are
// asked for again after each setEnv so that every check sees the new values.
TEST_F(Store, RootAndXdgFolders) {
    home.setEnv("QUILLFEN_RUNTIMES", std::nullopt);
    EXPECT_EQ(store::root(testkit::userPaths()), home.data() / "quillfen" / "runtimes");
    home.setEnv("QUILLFEN_RUNTIMES", "/somewhere/store");
    EXPECT_EQ(store::root(testkit::userPaths()), fs::path("/somewhere/store"));
    // Set but empty counts as unset for both variables, so the answer falls through to the default
    // under HOME.
    home.setEnv("QUILLFEN_RUNTIMES", "");
    home.setEnv("XDG_DATA_HOME", "");
    EXPECT_EQ(store::root(testkit::userPaths()), home.home() / ".local/share" / "quillfen" / "runtimes");
    // A single byte FF is neither valid UTF-8 nor an absolute path, so the default is used.
    home.setEnv("XDG_CACHE_HOME", "\xFF");
    EXPECT_EQ(store::xdgDir(testkit::userPaths(), quillfen::platform::XdgBase::cache), home.home() / ".cache");
    // An empty HOME still gives an answer, here a relative one. That differs from HOME being
    // unset, which is an error.
    home.setEnv("HOME", "");
    EXPECT_EQ(store::xdgDir(testkit::userPaths(), quillfen::platform::XdgBase::cache), fs::path(".cache"));
}

// The installer finds the folders the app finds: a relative XDG value would move with
// the current folder, so it counts as unset there too.
TEST_F(Store, RelativeXdgValuesAreIgnoredAsTheAppIgnoresThem) {
    home.setEnv("QUILLFEN_RUNTIMES", std::nullopt);
    home.setEnv("XDG_DATA_HOME", "data");
    home.setEnv("XDG_CACHE_HOME", "cache");
    home.setEnv("XDG_CONFIG_HOME", "config");
    const auto paths = testkit::userPaths();
    EXPECT_EQ(store::root(paths), home.home() / ".local/share/quillfen/runtimes");
    // The line above fixes the literal path; this one compares with the path object's own
    // accessor, so the test also fails if the two ways of finding the folder drift apart.
    EXPECT_EQ(store::root(paths), paths.xdgData() / "quillfen" / "runtimes");
    EXPECT_EQ(store::xdgDir(paths, quillfen::platform::XdgBase::cache), home.home() / ".cache");
    EXPECT_EQ(pins::globalPinsPath(paths), paths.configDirectory() / "tool-versions");
}

TEST_F(Store, MissingHomeIsAnErrorNotAnExit) {
    home.setEnv("QUILLFEN_RUNTIMES", std::nullopt);
    home.setEnv("XDG_DATA_HOME", std::nullopt);
    home.setEnv("XDG_CACHE_HOME", std::nullopt);
    home.setEnv("HOME", std::nullopt);
    EXPECT_EQ(failure([] { store::root(testkit::userPaths()); }), "HOME is not set");
    EXPECT_EQ(failure([] { store::xdgDir(testkit::userPaths(), quillfen::platform::XdgBase::cache); }),
              "HOME is not set");
    // HOME is needed just for the default, so with the override set the same call succeeds while
    // HOME is still missing.
    home.setEnv("QUILLFEN_RUNTIMES", "/somewhere/store");
    EXPECT_EQ(store::root(testkit::userPaths()), fs::path("/somewhere/store"));
}

TEST_F(Store, ManifestRoundTripAndLayout) {
    // The exact text is compared, which fixes field order, two-space indent and the absence of a
    // final newline.
    store::Manifest m{"node", "22.11.0", {"lts-jod"}, "https://x/y", "ab", {"one", "two"}, 42};
    EXPECT_EQ(m.serialize(), "{\n  \"tool\": \"node\",\n  \"version\": \"22.11.0\",\n  \"aliases\": [\n    \"lts-jod\"\n"
                             "  ],\n  \"url\": \"https://x/y\",\n  \"sha256\": \"ab\",\n  \"verified\": [\n    \"one\",\n"
                             "    \"two\"\n  ],\n  \"installed_at\": 42\n}");
    EXPECT_EQ(store::Manifest::parse(m.serialize()), m);
    // The two empty lists are treated differently: aliases are left out, while verified is written
    // as []. Reading must turn the absent field back into an empty list for the round trip to
    // hold.
    store::Manifest bare{"go", "1.22.0", {}, "u", "s", {}, 0};
    EXPECT_EQ(bare.serialize().find("aliases"), std::string::npos);
    EXPECT_NE(bare.serialize().find("\"verified\": []"), std::string::npos);
    EXPECT_EQ(store::Manifest::parse(bare.serialize()), bare);
}

TEST_F(Store, ManifestReaderRefusals) {
    // Kept without its braces so that each case can append a field or trailing text before closing
    // the object.
    const std::string base = R"("tool":"node","version":"1","url":"u","sha256":"s","verified":[],"installed_at":1)";
    // Accepted: space around the object, an unknown field, and no aliases.
    EXPECT_EQ(store::Manifest::parse(" {" + base + ",\"extra\":true} \n").aliases.size(), 0u);
    EXPECT_EQ(failure([&] { store::Manifest::parse("{" + base + ",\"tool\":\"go\"}"); }), "duplicate field `tool`");
    EXPECT_EQ(failure([] { store::Manifest::parse(R"({"tool":"node"})"); }), "missing field `version`");
    EXPECT_NE(failure([&] { store::Manifest::parse("{" + base + "} x"); }), "");
    // The value is missing on the second line of the input, so the message has to count lines from
    // 1.
    EXPECT_NE(failure([] { store::Manifest::parse("{\n  \"tool\": }"); }).find("line 2"), std::string::npos);
    // All fields are present here and the negative time is the sole reason for refusal.
    EXPECT_NE(failure([] {
                  store::Manifest::parse(R"({"tool":"node","version":"1","url":"u","sha256":"s","verified":[],"installed_at":-1})");
              }),
              "");
}

TEST_F(Store, InstalledVersionsAndLinks) {
    EXPECT_TRUE(store::installedVersions(root, "node").empty());
    testkit::fakeInstall(root, "node", "22.11.0", {"lts-jod"});
    testkit::fakeInstall(root, "node", "22.1.0");
    testkit::fakeInstall(root, "node", "24.0.0-rc.1");
    fs::create_directories(root / "node" / "23.0.0"); // no manifest
    // 23.0.0 is left out because a folder counts as installed here only with a manifest; the
    // pre-release is listed like the others.
    EXPECT_EQ(store::installedVersions(root, "node"), (std::vector<std::string>{"22.1.0", "22.11.0", "24.0.0-rc.1"}));
    // Two versions start with 22 and the newer one gets the link. Targets are relative, so they
    // stay valid if the store folder is moved or reached by another path.
    EXPECT_EQ(link("node", "22"), "./22.11.0");
    EXPECT_EQ(link("node", "latest"), "./22.11.0");
    EXPECT_EQ(link("node", "22.1"), "./22.1.0");
    EXPECT_EQ(link("node", "22.11"), "./22.11.0");
    EXPECT_EQ(link("node", "lts-jod"), "./22.11.0");
    // 24.0.0-rc.1 is the greatest version, yet a pre-release gives neither a prefix link nor
    // latest.
    EXPECT_EQ(link("node", "24"), "<none>");
    EXPECT_EQ(link("node", "23"), "<none>");
    EXPECT_EQ(link("node", "default"), "<none>");
    EXPECT_TRUE(fs::is_regular_file(root / "node" / ".lock"));
    EXPECT_EQ(store::resolveInstalled(root, "node", "22"), fs::canonical(root / "node" / "22.11.0"));
    EXPECT_EQ(store::resolveInstalled(root, "node", "23.0.0"), std::nullopt);
    // This path would reach a real install if it were simply joined to the tool's folder, so it is
    // the name that gets refused.
    EXPECT_EQ(store::resolveInstalled(root, "node", "../node/22"), std::nullopt);
    // Reached through a link to the store, the answer names the folder itself.
    const fs::path linked = root.parent_path() / "store-link";
    fs::create_directory_symlink(root, linked);
    EXPECT_EQ(store::resolveInstalled(linked, "node", "22"), fs::canonical(root / "node" / "22.11.0"));
    EXPECT_EQ(store::resolveInstalled(linked, "node", "23.0.0"), std::nullopt);
    // A version that is a file, not a folder, is not installed.
    std::ofstream(root / "node" / "25.0.0") << "";
    EXPECT_EQ(store::resolveInstalled(root, "node", "25.0.0"), std::nullopt);
}

TEST_F(Store, RelinkDefaultAndForeignEntries) {
    testkit::fakeInstall(root, "node", "22.1.0");
    testkit::fakeInstall(root, "node", "22.11.0");
    testkit::fakeInstall(root, "python", "3.12.1+20240107");
    EXPECT_EQ(link("python", "3"), "./3.12.1+20240107");
    EXPECT_EQ(link("python", "3.12.1"), "./3.12.1+20240107");

    // Prepares one entry of each kind that relink must judge: a wanted name pointing elsewhere, a
    // foreign link under an unwanted name, a real file under a wanted name, and a leftover
    // temporary link.
    fs::remove(root / "node" / "22");
    fs::create_directory_symlink("/opt/node", root / "node" / "22");
    fs::create_directory_symlink("/opt/node", root / "node" / "custom");
    fs::remove(root / "node" / "latest");
    writeFile(root / "node" / "latest", "a real file");
    fs::create_symlink("./gone", root / "node" / ".link-x-1");
    store::relink(root, "node", std::string("22"));
    EXPECT_EQ(link("node", "default"), "./22.11.0");
    EXPECT_EQ(link("node", "22"), "./22.11.0");     // a wanted name is put back
    EXPECT_EQ(link("node", "custom"), "/opt/node"); // a foreign link stays
    EXPECT_EQ(readFile(root / "node" / "latest"), "a real file");
    EXPECT_EQ(link("node", ".link-x-1"), "<none>"); // leftover swept

    // The default link from the step above exists at this point, so this checks that it is taken
    // away, not merely left unmade. The unmatched pin 99 below does the same.
    store::relink(root, "node", std::string("system"));
    EXPECT_EQ(link("node", "default"), "<none>");
    // A pin matches whole version parts: 22.1 picks 22.1.0 and not 22.11.0, although the text of
    // both begins with it.
    store::relink(root, "node", std::string("22.1"));
    EXPECT_EQ(link("node", "default"), "./22.1.0");
    store::relink(root, "node", std::string("99"));
    EXPECT_EQ(link("node", "default"), "<none>");
}

TEST(UnixNow, ReadsTheClockItIsGiven) {
    quillfen::testing::ManualClock clock;
    {
        // The process's clock is not the one read.
        const quillfen::testing::PinnedClock pinned(clock);
        EXPECT_NE(store::unixNow(quillfen::platform::SteadyClock()), 1'767'225'600u);
    }
    EXPECT_EQ(store::unixNow(clock), 1'767'225'600u);
    // 90 seconds on from the start gives 1'767'225'600 + 90 = 1'767'225'690.
    clock.advance(std::chrono::seconds(90));
    EXPECT_EQ(store::unixNow(clock), 1'767'225'690u);
}

TEST(SweepOldDownloads, JudgesAgeByTheClockItIsGiven) {
    TempHome home;
    const fs::path downloads = home.root() / "downloads";
    fs::create_directories(downloads);
    quillfen::testing::ManualClock clock; // 2026-01-01 00:00 UTC
    // Must equal the manual clock's start, because file times are computed from this value while
    // the sweep judges them by the clock.
    const time_t now = 1'767'225'600;
    struct Case {
        const char* name;
        // Seconds before now; a negative age puts the file's time in the future.
        time_t age;
        bool kept;
    };
    // Exactly 24 hours is already old enough to go, and one hour is not. A time ahead of the clock
    // keeps the file, and a name without the .part- prefix stays even at 48 hours.
    const Case cases[] = {
        {".part-dayold", 24 * 3600, false},
        {".part-hourold", 3600, true},
        {".part-ahead", -3600, true},
        {"other", 48 * 3600, true},
    };
    for (const Case& c : cases) {
        writeFile(downloads / c.name, "partial");
        // Set after the write, since writing stamps the file with the real time. Both access and
        // modification time get the same value.
        const struct timespec times[2] = {{now - c.age, 0}, {now - c.age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (downloads / c.name).c_str(), times, 0), 0) << c.name;
    }
    commands::sweepOldDownloads(downloads, clock);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(downloads / c.name), c.kept) << c.name;
    }
}

// Checks the choice of links as plain data, without touching the disk. A version is cut at each .
// and +, so 3.12.1+20240107 yields 3, 3.12 and 3.12.1; the full version is not a link because its
// folder has that name. Cutting +1 would leave an empty name, which is dropped, so latest alone
// remains.
TEST(WantedLinks, Table) {
    using Links = std::map<std::string, std::string>;
    using store::VersionAliases;
    struct Case {
        const char* name;
        // Each list runs from lowest to highest version, the same order the installed versions are
        // listed in.
        std::vector<VersionAliases> versions;
        // No value means no pin. "system" and a pin that matches nothing also end without a
        // default link.
        std::optional<std::string> pin;
        // The whole map is compared, so an extra link fails a case just as a missing one does.
        Links links;
    } cases[] = {
        {"nothing installed", {}, std::string("22"), {}},
        {"newest wins each prefix",
         {{"22.1.0", {}}, {"22.11.0", {}}},
         std::nullopt,
         {{"22", "22.11.0"}, {"22.1", "22.1.0"}, {"22.11", "22.11.0"}, {"latest", "22.11.0"}}},
        {"build metadata cuts at + too",
         {{"3.12.1+20240107", {}}},
         std::nullopt,
         {{"3", "3.12.1+20240107"}, {"3.12", "3.12.1+20240107"}, {"3.12.1", "3.12.1+20240107"}, {"latest", "3.12.1+20240107"}}},
        {"a leading + makes no empty name", {{"+1", {}}}, std::nullopt, {{"latest", "+1"}}},
        {"pre-releases get only aliases",
         {{"22.11.0", {}}, {"24.0.0-rc.1", {"next"}}},
         std::nullopt,
         {{"22", "22.11.0"}, {"22.11", "22.11.0"}, {"latest", "22.11.0"}, {"next", "24.0.0-rc.1"}}},
        {"invalid aliases skipped", {{"1.0", {"../x", "ok"}}}, std::nullopt, {{"1", "1.0"}, {"latest", "1.0"}, {"ok", "1.0"}}},
        {"default is the greatest match and beats an alias named default",
         {{"22.1.0", {"default"}}, {"22.11.0", {}}, {"23.0.0", {}}},
         std::string("22"),
         {{"22", "22.11.0"}, {"22.1", "22.1.0"}, {"22.11", "22.11.0"}, {"23", "23.0.0"}, {"23.0", "23.0.0"},
          {"default", "22.11.0"}, {"latest", "23.0.0"}}},
        {"a pin matching nothing makes no default", {{"1.0", {}}}, std::string("2"), {{"1", "1.0"}, {"latest", "1.0"}}},
        {"system makes no default", {{"1.0", {}}}, std::string("system"), {{"1", "1.0"}, {"latest", "1.0"}}},
        {"an alias written like a plain version makes no link",
         {{"2.0.0", {"1.0.0", "1", "lts"}}},
         std::nullopt,
         {{"2", "2.0.0"}, {"2.0", "2.0.0"}, {"latest", "2.0.0"}, {"lts", "2.0.0"}}},
        {"names of installed versions are left out",
         {{"22", {}}, {"22.1.0", {"22"}}},
         std::nullopt,
         {{"22.1", "22.1.0"}, {"latest", "22.1.0"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store::wantedLinks(c.versions, c.pin), c.links) << c.name;
    }
}

TEST_F(Store, RepairLocksNeverCreateTheToolFolder) {
    // A false lock reports that there is no tool folder. The next check shows that asking did not
    // create the store either.
    EXPECT_FALSE(store::lockExistingTool(root, "node"));
    EXPECT_FALSE(fs::exists(root));
    fs::create_directories(root / "node");
    // Held in a variable until the test ends; if it were released at once, the tryLockTool below
    // could succeed.
    auto lock = store::lockExistingTool(root, "node");
    EXPECT_TRUE(lock);
    EXPECT_TRUE(fs::is_regular_file(root / "node" / ".lock"));
    EXPECT_FALSE(store::tryLockTool(root, "node"));
}

TEST_F(Store, LockFileMustBeARegularFile) {
    fs::path lock = root / "go" / ".lock";
    fs::create_directories(lock.parent_path());
    // Opening a pipe can wait for a peer at the other end, so the lock calls must come back with
    // an error here and not hang.
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    EXPECT_EQ(failure([&] { store::lockTool(root, "go"); }), lock.string() + " is not a regular file");
    EXPECT_EQ(failure([&] { store::tryLockTool(root, "go"); }), lock.string() + " is not a regular file");
    fs::remove(lock);
    // The link leads to a device outside the store. It has to be refused as a link, without being
    // followed or replaced.
    fs::create_symlink("/dev/zero", lock);
    EXPECT_EQ(failure([&] { store::lockExistingTool(root, "go"); }),
              lock.string() + " is a symlink; not locking through it");
    EXPECT_TRUE(fs::is_symlink(lock));
}

TEST_F(Store, AliasNamedLikeAnInstalledVersionMakesNoLink) {
    testkit::fakeInstall(root, "node", "22");
    // Of the three aliases, 22 is already the name of an installed folder and bad/alias contains a
    // slash, so neither makes a link. With no pin given, default is free to act as an ordinary
    // alias.
    testkit::fakeInstall(root, "node", "22.1.0", {"22", "default", "bad/alias"});
    EXPECT_TRUE(fs::is_directory(root / "node" / "22"));
    EXPECT_FALSE(fs::is_symlink(root / "node" / "22"));
    EXPECT_EQ(link("node", "default"), "./22.1.0");
    store::relink(root, "node", std::string("22"));
    EXPECT_EQ(link("node", "default"), "./22.1.0"); // 22.1.0 is the greatest match of 22
}

TEST_F(Store, ManifestReadsAreCappedAndNeverBlock) {
    fs::path folder = testkit::fakeInstall(root, "node", "22.11.0", {"lts-jod"});
    fs::path manifest = folder / std::string(store::kManifestName);
    const std::string reading = "reading " + manifest.string() + ": ";
    // A sparse 3 GB manifest costs no disk, and must cost no memory either.
    fs::resize_file(manifest, 3ull << 30);
    EXPECT_EQ(failure([&] { store::readManifest(root, "node", "22.11.0"); }), reading + "the file is larger than 1 MiB");
    // An unreadable manifest does not stop relinking: latest and the prefixes come from the folder
    // name, and just the aliases need the file's content.
    store::relink(root, "node", std::nullopt); // loses only the aliases
    EXPECT_EQ(link("node", "lts-jod"), "<none>");
    EXPECT_EQ(link("node", "latest"), "./22.11.0");

    // Exactly at the limit still reads; one byte more does not.
    std::string text = store::Manifest{"node", "22.11.0", {"lts-jod"}, "u", "s", {}, 1}.serialize();
    // Trailing spaces are valid after the object, so padding changes the size and nothing else.
    writeFile(manifest, text + std::string(store::kManifestLimit - text.size(), ' '));
    EXPECT_EQ(store::readManifest(root, "node", "22.11.0").aliases, std::vector<std::string>{"lts-jod"});
    writeFile(manifest, text + std::string(store::kManifestLimit + 1 - text.size(), ' '));
    EXPECT_EQ(failure([&] { store::readManifest(root, "node", "22.11.0"); }), reading + "the file is larger than 1 MiB");

    fs::remove(manifest);
    // A plain open for reading would wait here until some writer appeared.
    ASSERT_EQ(::mkfifo(manifest.c_str(), 0600), 0);
    EXPECT_EQ(failure([&] { store::readManifest(root, "node", "22.11.0"); }), reading + "not a regular file");
}

TEST_F(Store, CommitRefusesExistingEntries) {
    testkit::fakeInstall(root, "node", "20.0.0");
    fs::path staging = root / "node" / ".tmp-abcdef";
    // Made again before each attempt, because a refused commit also removes the staging folder, as
    // the check after each one shows.
    fs::create_directories(staging);
    store::Manifest m{"node", "20.0.0", {}, "u", "s", {}, 1};
    EXPECT_EQ(failure([&] { store::commitInstall(root, "node", staging, m); }), "node 20.0.0 is already installed");
    EXPECT_FALSE(fs::exists(staging));

    fs::create_directories(staging);
    // A dangling link still occupies the name. fs::exists follows links and would report it as
    // absent, so the commit has to look at the entry itself.
    fs::create_symlink("./nowhere", root / "node" / "21.0.0");
    m.version = "21.0.0";
    EXPECT_EQ(failure([&] { store::commitInstall(root, "node", staging, m); }), "node 21.0.0 is already installed");
    EXPECT_FALSE(fs::exists(staging));

    fs::create_directories(staging);
    // The version becomes a folder name, and this one would climb out of the tool's folder.
    m.version = "../evil";
    EXPECT_EQ(failure([&] { store::commitInstall(root, "node", staging, m); }),
              "invalid version ../evil: only letters, digits and . _ + - are allowed");
    EXPECT_FALSE(fs::exists(staging));
}

TEST_F(Store, ACommitTakesThePlaceOfTheStoresLinkToAnotherVersion) {
    testkit::fakeInstall(root, "node", "2.0.0");
    ASSERT_EQ(link("node", "2.0"), "./2.0.0");
    // 2.0 is a link made for 2.0.0 at this point, and the new version needs that very name for its
    // folder.
    testkit::fakeInstall(root, "node", "2.0");
    EXPECT_TRUE(fs::is_directory(root / "node" / "2.0"));
    EXPECT_FALSE(fs::is_symlink(root / "node" / "2.0"));
    // Shows that the name now leads to the new install's manifest and not to that of 2.0.0.
    EXPECT_EQ(store::readManifest(root, "node", "2.0").version, "2.0");
    // With both installed, 2.0.0 ranks above 2.0 and keeps the shorter prefix.
    EXPECT_EQ(link("node", "2"), "./2.0.0");
}

TEST_F(Store, UninstallRules) {
    testkit::fakeInstall(root, "node", "22.11.0");
    fs::create_directories(root / "node" / "23.0.0"); // folder without manifest
    EXPECT_EQ(failure([&] { store::uninstall(root, "node", "22"); }), "node 22 is not installed"); // a link
    // A folder without a manifest is not listed as installed, but can still be removed by its
    // exact name, which gives a way to clear a broken install.
    EXPECT_EQ(failure([&] { store::uninstall(root, "node", "23.0.0"); }), "");
    EXPECT_FALSE(fs::exists(root / "node" / "23.0.0"));
    EXPECT_EQ(failure([&] { store::uninstall(root, "node", "22.11.0"); }), "");
    EXPECT_FALSE(fs::exists(root / "node" / "22.11.0"));
    EXPECT_EQ(failure([&] { store::uninstall(root, "node", "22.11.0"); }), "node 22.11.0 is not installed");
    // Removal must leave no .trash- entry behind in the tool's folder.
    for (const auto& entry : fs::directory_iterator(root / "node")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".trash-")) << entry.path();
    }
}

TEST_F(Store, SweepRemovesOnlyLeftoverFolders) {
    fs::create_directories(root / "go" / ".tmp-abc123" / "x");
    fs::create_directories(root / "go" / ".trash-1.22.0-77");
    // Has a leftover's prefix but is a file, so it stays.
    writeFile(root / "go" / ".tmp-file", "");
    // Points at the folder that holds the whole store; a sweep that followed it would delete far
    // more than leftovers.
    fs::create_directory_symlink(home.root(), root / "go" / ".trash-link");
    store::sweepLeftovers(root, "go");
    EXPECT_FALSE(fs::exists(root / "go" / ".tmp-abc123"));
    EXPECT_FALSE(fs::exists(root / "go" / ".trash-1.22.0-77"));
    EXPECT_TRUE(fs::exists(root / "go" / ".tmp-file"));
    EXPECT_TRUE(fs::is_symlink(root / "go" / ".trash-link"));
    EXPECT_TRUE(fs::exists(home.root()));
    // A tool with no folder is not an error; a throw here would fail the test.
    store::sweepLeftovers(root, "missing-tool");
}

TEST_F(Store, WriteAtomically) {
    fs::path target = home.root() / "new" / "deeper" / "file";
    // Neither parent folder exists yet, so the write has to create both.
    store::writeAtomically(target, "one");
    EXPECT_EQ(readFile(target), "one");
    ::chmod(target.c_str(), 0644);
    store::writeAtomically(target, "two");
    EXPECT_EQ(readFile(target), "two");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The file was widened to 0644 before the second write, so 0600 shows that the old mode is not
    // carried over. The mask drops the file type bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(target.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u); // no temporary file left
    EXPECT_EQ(failure([] { store::writeAtomically("/", "x"); }), "no parent folder");
    fs::create_directories(home.root() / "dir-target");
    // A folder at the target makes the write fail, and it must still be a folder afterwards.
    EXPECT_NE(failure([&] { store::writeAtomically(home.root() / "dir-target", "x"); }), "");
    EXPECT_TRUE(fs::is_directory(home.root() / "dir-target"));
}

TEST_F(Store, LockIsExclusiveAcrossOpenFiles) {
    // The lock stays held while the same process tries again through a second open file. Locks
    // owned by the process would let that through, so this needs one tied to the open file.
    ToolLock lock = store::lockTool(root, "zig");
    EXPECT_FALSE(store::tryLockTool(root, "zig"));
    // Each tool has its own lock, so holding zig does not block julia.
    EXPECT_TRUE(store::tryLockTool(root, "julia"));
}

} // namespace
