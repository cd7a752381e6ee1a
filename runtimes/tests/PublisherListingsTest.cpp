/*
 * Feeds small hand-written listings, records and unpacked trees to the Node.js, Java, Julia and
 * Zig providers and checks what comes out. Listing functions turn a publisher's JSON into
 * releases, and for Java, Julia and Zig the extra text keeps the download details. Record
 * functions later read that text back and check it again before use, so both ends must agree on
 * its format. Targets 0 and 1 are Apple silicon and Intel macOS. Expected addresses are built from
 * the shared configuration, which only the Julia fixture changes and then restores.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "GpgKit.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/providers/java/Java.hpp"
#include "runtimes/src/providers/julia/Julia.hpp"
#include "runtimes/src/providers/node/Node.hpp"
#include "runtimes/src/providers/zig/Zig.hpp"
#include "testing/TempHome.hpp"

// The publishers' listing and recording rules, with the macOS targets as written.
using namespace quillfen::runtimes;
using namespace quillfen::runtimes::providers;
using namespace quillfen::runtimes::testkit;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using json = nlohmann::json;

namespace {

// Returns a marker when nothing is thrown, so a missing error shows up as a readable mismatch.
// Exceptions of a type other than Error pass through and fail the test by themselves.
std::string errorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.longText();
    }
    return "<no error>";
}

// Keeps the order of the list, so comparing the result checks the order of releases as well as
// their presence.
std::vector<std::string> versions(const std::vector<Release>& releases) {
    std::vector<std::string> out;
    for (const auto& r : releases) out.push_back(r.version);
    return out;
}

// Pass nullopt for a release with nothing recorded.
Release withExtra(std::string version, std::optional<std::string> extra) {
    Release r;
    r.version = std::move(version);
    r.extra = std::move(extra);
    return r;
}

// ---- Node.js

TEST(NodeListing, RowsBecomeReleasesForTheTarget) {
    // Each row tries one rule. File words must match whole, so "osx-arm64-tar-gz" does not count
    // as "osx-arm64-tar". A version needs a "v" followed by something, which drops "v" and
    // "18.0.0" without an error.
    json rows = json::array({
        {{"version", "v22.11.0"}, {"files", {"osx-arm64-tar", "linux-x64"}}, {"lts", "Jod"}, {"date", "2024-10-29"}},
        {{"version", "v22.10.0"}, {"files", {"osx-x64-tar"}}, {"lts", false}},
        {{"version", "v20.0.0"}, {"files", {"osx-arm64-tar"}}, {"lts", nullptr}},
        {{"version", "v19.0.0"}, {"files", {"osx-arm64-tar"}}, {"lts", 3}},
        {{"version", "v23.0.0-rc.1"}, {"files", {"osx-arm64-tar"}}},
        {{"version", "v"}, {"files", {"osx-arm64-tar"}}},
        {{"version", "18.0.0"}, {"files", {"osx-arm64-tar"}}},
        {{"version", "v17.0.0"}, {"files", {"osx-arm64-tar-gz"}}},
    });
    auto arm = node::releasesFromIndex(rows.dump(), 0);
    // The releases keep the order of the rows and are not sorted by version, so 23.0.0-rc.1 stays
    // last.
    ASSERT_EQ(versions(arm), (std::vector<std::string>{"22.11.0", "20.0.0", "19.0.0", "23.0.0-rc.1"}));
    // A text value in lts gives the plain alias and a lower-case named one, "Jod" becoming
    // "lts-jod". The null and the number 3 in later rows give no alias and do not fail the
    // listing.
    EXPECT_EQ(arm[0].aliases, (std::vector<std::string>{"lts", "lts-jod"}));
    EXPECT_EQ(arm[0].date, "2024-10-29");
    EXPECT_FALSE(arm[0].prerelease);
    EXPECT_TRUE(arm[1].aliases.empty());
    EXPECT_TRUE(arm[2].aliases.empty());
    EXPECT_FALSE(arm[2].date);
    EXPECT_TRUE(arm[3].prerelease);
    EXPECT_EQ(versions(node::releasesFromIndex(rows.dump(), 1)), std::vector<std::string>{"22.10.0"});
    EXPECT_EQ(versions(node::releasesFromIndex(rows.dump(), targets::linux_x86_64)), std::vector<std::string>{"22.11.0"});
}

// Unlike an odd version name, which only loses its own row, a missing or repeated field makes the
// whole listing fail.
TEST(NodeListing, MalformedRowsFailTheListing) {
    EXPECT_EQ(errorText([] { node::releasesFromIndex(R"([{"version":"v1.0.0"}])", 0); }),
              "missing field `files`");
    EXPECT_EQ(errorText([] { node::releasesFromIndex(R"([{"version":"v1.0.0","files":[],"version":"v2"}])", 0); }),
              "duplicate field `version`");
}

// The file name and address are worked out from the version and the target alone, so a release
// with no extra is enough here.
TEST(NodeAsset, DarwinTarballUnderTheVersionFolder) {
    FetchContext context;
    Release release = withExtra("20.18.1", std::nullopt);
    Asset asset = node::provider().asset(context, release);
    EXPECT_EQ(asset.file_name, "node-v20.18.1-darwin-arm64.tar.gz");
    EXPECT_EQ(asset.url, config().nodeDistBase + "/v20.18.1/node-v20.18.1-darwin-arm64.tar.gz");
    EXPECT_EQ(asset.stripLevels, 1u);
    context.target = 1;
    EXPECT_EQ(node::provider().asset(context, release).file_name, "node-v20.18.1-darwin-x64.tar.gz");
}

// ---- Java

TEST(JavaListing, VersionNames) {
    // The part after the plus is split at dots, parts that are not numbers are dropped, and
    // trailing zeros are removed while at least one number stays. So "11.0.LTS" becomes 11, "0.0"
    // becomes 0 and "a.5..7" becomes 5.7. If no number is left, as in "ea.x", the plus goes too.
    // Zeros before the plus are kept.
    for (auto [semver, name] : std::vector<std::pair<std::string, std::string>>{
             {"21.0.5+11.0.LTS", "21.0.5+11"}, {"17.0.13+11", "17.0.13+11"}, {"8.0.432+6", "8.0.432+6"},
             {"11.0.25+9.0.0", "11.0.25+9"},   {"24.0.1+9.0", "24.0.1+9"},   {"1.0.0+0.0", "1.0.0+0"},
             {"22.0.0", "22.0.0"},             {"22.0.0+ea.x", "22.0.0"},    {"23+a.5..7", "23+5.7"}}) {
        EXPECT_EQ(java::versionName(semver), name) << semver;
    }
}

TEST(JavaListing, ChoosesTheFirstFittingBinaryAndRecordsItsPackage) {
    const std::string link = config().githubDownloadBase + "/adoptium/temurin21/jdk.tar.gz";
    // The checksum is null and the signature link is the address plus ".sig", so both can be
    // recognised in the recorded extra.
    auto binary = [&](std::string arch, std::string os, std::string image, std::string name, std::string url) {
        return json{{"architecture", arch},
                    {"os", os},
                    {"image_type", image},
                    {"package", {{"name", name}, {"link", url}, {"checksum", nullptr}, {"signature_link", url + ".sig"}}}};
    };
    // In the first row, for target 0, each binary but the last has one thing wrong: architecture,
    // system, image type, a slash in the name, the file type or the host. The second row has no
    // binaries and the third has a space in its version, and both are skipped without an error.
    json rows = json::array({
        {{"timestamp", "2024-10-16T00:00:00Z"},
         {"version_data", {{"semver", "21.0.5+11.0.LTS"}}},
         {"binaries",
          {binary("x64", "mac", "jdk", "jdk.tar.gz", link), binary("aarch64", "linux", "jdk", "jdk.tar.gz", link),
           binary("aarch64", "mac", "jre", "jdk.tar.gz", link), binary("aarch64", "mac", "jdk", "a/jdk.tar.gz", link),
           binary("aarch64", "mac", "jdk", "jdk.pkg", link),
           binary("aarch64", "mac", "jdk", "jdk.tar.gz", "https://elsewhere.test/adoptium/jdk.tar.gz"),
           binary("aarch64", "mac", "jdk", "jdk.tar.gz", link)}}},
        {{"version_data", {{"semver", "20.0.1+9"}}}},
        {{"version_data", {{"semver", "bad name+1"}}}, {"binaries", {binary("aarch64", "mac", "jdk", "jdk.tar.gz", link)}}},
    });
    auto releases = java::releasesFromPage(rows.dump(), 0);
    ASSERT_EQ(versions(releases), std::vector<std::string>{"21.0.5+11"});
    EXPECT_EQ(releases[0].date, "2024-10-16T00:00:00Z");
    // Compared as exact text: the fields appear in this order, a null checksum is written out, and
    // the architecture, system and image type are not recorded.
    EXPECT_EQ(releases[0].extra, R"({"name":"jdk.tar.gz","link":")" + link + R"(","checksum":null,"signature_link":")" +
                                     link + R"(.sig"})");
    // For Intel the very first binary fits, so the same page gives a release for that target too.
    EXPECT_EQ(versions(java::releasesFromPage(rows.dump(), 1)), std::vector<std::string>{"21.0.5+11"});
}

TEST(JavaLinks, OnlyUnderTheAdoptiumOrganisationAndWithoutWhiteSpace) {
    const std::string prefix = config().githubDownloadBase + "/adoptium/";
    // A good link must simply return; an exception here would fail the test.
    java::checkLinkHost(prefix + "x/jdk.tar.gz");
    // The prefix without its final slash and the look-alike "adoptiumx" show that the slash is
    // part of the match. The byte escapes are a no-break space and a line separator in UTF-8, so
    // white space beyond ASCII is refused as well. The "b" is a separate literal because it would
    // otherwise be read as one more hex digit of the escape.
    for (const std::string& bad : std::vector<std::string>{prefix.substr(0, prefix.size() - 1), config().githubDownloadBase + "/adoptiumx/a",
                            prefix + "a b", prefix + "a\xC2\xA0" + "b", prefix + "a\xE2\x80\xA8", "http://github.com/adoptium/x"}) {
        EXPECT_EQ(errorText([&] { java::checkLinkHost(bad); }),
                  "the Adoptium API points outside github.com/adoptium: " + bad);
    }
}

TEST(JavaRecord, TheCachedPackageIsCheckedAgain) {
    const std::string link = config().githubDownloadBase + "/adoptium/x/jdk.tar.gz";
    EXPECT_EQ(errorText([] { java::recordedPackage(withExtra("21.0.5+11", std::nullopt)); }),
              "Java 21.0.5+11 has no archive recorded; run with --refresh");
    // Only the start is compared, since the parser's own message follows it.
    EXPECT_EQ(errorText([] { java::recordedPackage(withExtra("21", "{")); }).rfind(
                  "reading the cached release's download details: ", 0),
              0u);
    // The name must agree with the file at the end of the link, so a record cannot show one name
    // and fetch another.
    EXPECT_EQ(errorText([&] { java::recordedPackage(withExtra("21", R"({"name":"other.tar.gz","link":")" + link + "\"}")); }),
              "the Adoptium package other.tar.gz does not match its link " + link);
    auto package = java::recordedPackage(withExtra("21", R"({"name":"jdk.tar.gz","link":")" + link + "\"}"));
    // A checksum missing from the record is accepted at this point and left empty. It is asset(),
    // below, that refuses a package with neither a checksum nor a signature.
    EXPECT_FALSE(package.checksum);
    FetchContext context;
    EXPECT_EQ(errorText([&] { java::provider().asset(context, withExtra("21", R"({"name":"jdk.tar.gz","link":")" + link + "\"}")); }),
              "Temurin 21 has no published checksum or signature; refusing to install it");
}

class JavaFinish : public ::testing::Test {
protected:
    qtest::TempHome home;
    fs::path s = home.root() / "staging";
    // A path ending in a slash makes only a folder, because its parent path is that folder itself.
    // Any other path becomes a file holding its own name.
    void make(const std::vector<std::string>& files) {
        for (const auto& f : files) {
            fs::create_directories((s / f).parent_path());
            if (!f.ends_with("/")) qtest::writeFile(s / f, f);
        }
    }
};

// The contents of Contents/Home move to the top and Contents stays beside them. A loose file such
// as notes.txt does not break the rule of exactly one folder.
TEST_F(JavaFinish, MacBundleBecomesTheJdkHome) {
    make({"jdk/Contents/Home/bin/java", "jdk/Contents/Home/lib/x", "jdk/Contents/Info.plist", "notes.txt"});
    java::finishJdk(s, true);
    EXPECT_TRUE(fs::is_regular_file(s / "bin/java"));
    EXPECT_TRUE(fs::is_regular_file(s / "lib/x"));
    EXPECT_TRUE(fs::is_regular_file(s / "Contents/Info.plist"));
    // The link leads from Contents back to the top folder, so paths that go through Contents/Home,
    // like the one checked next, still reach the moved files.
    EXPECT_EQ(fs::read_symlink(s / "Contents/Home"), "..");
    EXPECT_TRUE(fs::is_regular_file(s / "Contents/Home/bin/java"));
    EXPECT_FALSE(fs::exists(s / "jdk"));
}

TEST_F(JavaFinish, RefusedShapes) {
    struct Case {
        std::vector<std::string> files;
        bool mac;
        std::string error;
    };
    // The last case puts a loose file named bin at the top, where the JDK's own bin has to go. The
    // flag selects the macOS bundle layout; without it, bin is expected directly inside the single
    // folder.
    for (const auto& c : std::vector<Case>{
             {{"a/Contents/Home/bin/java", "b/"}, true, "the JDK archive does not hold exactly one folder"},
             {{"a/Contents/Home/lib/x"}, true, "the JDK archive has no Contents/Home/bin"},
             {{"a/lib/x"}, false, "the JDK archive has no bin"},
             {{"a/Contents/Home/bin/java", "a/extra"}, true, "the JDK archive holds more than Contents: "},
             {{"a/Contents/Home/bin/java", "bin"}, true, "is in the way"},
         }) {
        // Each case starts from an empty tree, so files from the previous one cannot affect the
        // result.
        fs::remove_all(s);
        fs::create_directories(s);
        make(c.files);
        // Searches within the message because some of the errors carry more text around the part
        // given here.
        EXPECT_NE(errorText([&] { java::finishJdk(s, c.mac); }).find(c.error), std::string::npos) << c.error;
    }
    fs::remove_all(s);
    make({"a/bin/java", "a/lib/x"});
    java::finishJdk(s, false);
    EXPECT_TRUE(fs::is_regular_file(s / "bin/java"));
    EXPECT_FALSE(fs::exists(s / "a"));
}

// ---- Julia

TEST(JuliaUrls, FolderAndPlatformWords) {
    // The folder is the version cut to its first two numbers: 1.12.0-rc1 goes under 1.12, and a
    // bare "2" stays "2". The platform is spelled differently in the folder and in the file name,
    // such as x64 against mac64, so neither can be derived from the other.
    const std::string base = config().juliaDownloadBase + "/bin/";
    EXPECT_EQ(julia::downloadUrl(0, "1.11.2"), base + "mac/aarch64/1.11/julia-1.11.2-macaarch64.tar.gz");
    EXPECT_EQ(julia::downloadUrl(1, "1.11.2"), base + "mac/x64/1.11/julia-1.11.2-mac64.tar.gz");
    EXPECT_EQ(julia::downloadUrl(0, "2"), base + "mac/aarch64/2/julia-2-macaarch64.tar.gz");
    EXPECT_EQ(julia::downloadUrl(0, "1.12.0-rc1"), base + "mac/aarch64/1.12/julia-1.12.0-rc1-macaarch64.tar.gz");
    EXPECT_EQ(julia::downloadUrl(targets::linux_x86_64, "1.11.2"), base + "linux/x64/1.11/julia-1.11.2-linux-x86_64.tar.gz");
}

class JuliaListing : public ::testing::Test {
protected:
    // Declared before the keys because their initialisers call it.
    Gpg gpg;
    std::string pinned = gpg.genKey("Julia <j@example.test>", "ed25519", "sign");
    std::string other = gpg.genKey("Other <o@example.test>", "ed25519", "sign");
    Config saved = config();
    // In upper case on purpose, so the tests can see that the recorded checksum is turned to lower
    // case.
    std::string sha = std::string(64, 'A');

    void SetUp() override {
        Config c = config();
        // Only the first generated key is pinned, which makes a signature by the other one well
        // formed but not accepted.
        c.trust.juliaKeyFingerprint = pinned;
        setConfig(c);
    }
    void TearDown() override { setConfig(saved); }

    // Builds an entry that fits target 0, with the computed address unless another is given. The
    // signature covers a fixed word, so what varies between entries is who signed, not what was
    // signed.
    json file(const std::string& version, const std::string& key, std::string url = "") {
        return json{{"os", "mac"},
                    {"arch", "aarch64"},
                    {"kind", "archive"},
                    {"extension", "tar.gz"},
                    {"url", url.empty() ? julia::downloadUrl(0, version) : url},
                    {"sha256", sha},
                    {"asc", textOf(gpg.sign(key, bytesOf("data"), kSignTime, {"--armor"}))}};
    }
};

TEST_F(JuliaListing, KeepsOnlyTheComputedAddressSignedByThePinnedKey) {
    json linux = file("1.10.0", pinned);
    // The address and key remain right for macOS, so only the system field can rule this entry
    // out.
    linux["os"] = "linux";
    // 1.11.3 has a foreign address, 1.11.4 the wrong key, 1.10.0 the wrong system and 1.9.0 no
    // files. Each is left out without failing the others.
    std::string doc = json{{"1.11.2", {{"stable", true}, {"files", {file("1.11.2", pinned)}}}},
                           {"1.11.3", {{"stable", true}, {"files", {file("1.11.3", pinned, "https://elsewhere.test/x.tar.gz")}}}},
                           {"1.11.4", {{"stable", true}, {"files", {file("1.11.4", other)}}}},
                           {"1.11.5", {{"files", {file("1.11.5", pinned)}}}},
                           {"1.12.0-rc1", {{"stable", true}, {"files", {file("1.12.0-rc1", pinned)}}}},
                           {"1.10.0", {{"stable", true}, {"files", {linux}}}},
                           {"1.9.0", {{"stable", true}}}}
                          .dump();
    auto releases = julia::releasesFromListing(doc, 0);
    ASSERT_EQ(versions(releases), (std::vector<std::string>{"1.11.2", "1.11.5", "1.12.0-rc1"}));
    // Recorded as the address, a space and the checksum, the form recordedArchive expects.
    EXPECT_EQ(releases[0].extra, julia::downloadUrl(0, "1.11.2") + " " + std::string(64, 'a'));
    EXPECT_FALSE(releases[0].prerelease);
    // A release counts as stable only if the listing says so and its version has no suffix. 1.11.5
    // lacks the flag, while 1.12.0-rc1 has it but is still a prerelease.
    EXPECT_TRUE(releases[1].prerelease);
    EXPECT_TRUE(releases[2].prerelease);
    EXPECT_TRUE(julia::releasesFromListing("{}", 0).empty());
    EXPECT_TRUE(julia::releasesFromListing(doc, 1).empty());
    // The same version twice: the second entry wins.
    std::string twice = R"({"1.11.2":{"stable":true,"files":[)" + file("1.11.2", pinned).dump() +
                        R"(]},"1.11.2":{"stable":false}})";
    EXPECT_TRUE(julia::releasesFromListing(twice, 0).empty());
    // A field of the wrong type fails the whole listing, unlike an entry that merely does not fit.
    EXPECT_EQ(errorText([] { julia::releasesFromListing(R"({"1":{"files":[{"os":null}]}})", 0); }).rfind(
                  "reading Julia's versions.json: ", 0),
              0u);
}

TEST(JuliaRecord, RecordedArchiveIsRecomputed) {
    // An address with no checksum after it is treated as no record at all.
    EXPECT_EQ(errorText([] { julia::recordedArchive(withExtra("1.11.2", julia::downloadUrl(0, "1.11.2")), 0); }),
              "Julia 1.11.2 has no archive recorded; run with --refresh");
    std::string intel = julia::downloadUrl(1, "1.11.2");
    // The address is computed again for the target in use, so a record made for Intel is refused
    // on Apple silicon even though it is a genuine download address.
    EXPECT_EQ(errorText([&] { julia::recordedArchive(withExtra("1.11.2", intel + " " + std::string(64, 'a')), 0); }),
              "the recorded Julia 1.11.2 archive " + intel + " is not " + config().juliaDomain + "'s download " +
                  julia::downloadUrl(0, "1.11.2"));
    // With the matching target the same record is accepted, and its checksum comes back in lower
    // case.
    auto [url, sha] = julia::recordedArchive(withExtra("1.11.2", intel + " " + std::string(64, 'B')), 1);
    EXPECT_EQ(url, intel);
    EXPECT_EQ(sha, std::string(64, 'b'));
}

// ---- Zig

TEST(ZigIndex, BuildsForTheTargetInKeyOrder) {
    const std::string base = config().zigDownloadBase + "/download/";
    auto build = [&](const std::string& v, const std::string& name) {
        return json{{"tarball", base + v + "/" + name}, {"shasum", std::string(64, 'C')}};
    };
    // "master" is left out although it has a build for the target. Keys are ordered as text, not
    // as versions, which puts 0.10.0 before 0.9.1.
    std::string doc = json{{"master", {{"aarch64-macos", build("master", "zig-aarch64-macos-master.tar.xz")}}},
                           {"0.9.1", {{"date", "2022-02-14"}, {"aarch64-macos", build("0.9.1", "zig-macos-aarch64-0.9.1.tar.xz")}}},
                           {"0.10.0", {{"aarch64-macos", build("0.10.0", "zig-aarch64-macos-0.10.0.tar.xz")}}},
                           {"0.11.0", {{"x86_64-macos", build("0.11.0", "zig-x86_64-macos-0.11.0.tar.xz")}}}}
                          .dump();
    auto arm = zig::releasesFromIndex(doc, 0);
    ASSERT_EQ(versions(arm), (std::vector<std::string>{"0.10.0", "0.9.1"}));
    // Here the checksum comes first and the file name second, the reverse of the Julia record.
    // Only the name is kept, not the full address.
    EXPECT_EQ(arm[1].extra, std::string(64, 'c') + " zig-macos-aarch64-0.9.1.tar.xz");
    EXPECT_EQ(arm[1].date, "2022-02-14");
    EXPECT_EQ(versions(zig::releasesFromIndex(doc, 1)), std::vector<std::string>{"0.11.0"});
    EXPECT_NE(errorText([] { zig::releasesFromIndex(R"({"0.1.0":{"aarch64-macos":{"tarball":"x"}}})", 0); })
                  .find("missing field `shasum`"),
              std::string::npos);
}

TEST(ZigRecord, RecordedTarballNames) {
    const std::string sha(64, 'D');
    // Both word orders are accepted, architecture before system and system before architecture, as
    // the 0.9.1 entry in the index test also uses.
    EXPECT_EQ(zig::recordedTarball(0, withExtra("0.13.0", sha + " zig-aarch64-macos-0.13.0.tar.xz")).first,
              std::string(64, 'd'));
    EXPECT_EQ(zig::recordedTarball(0, withExtra("0.13.0", sha + " zig-macos-aarch64-0.13.0.tar.xz")).second,
              "zig-macos-aarch64-0.13.0.tar.xz");
    // The first name has the wrong architecture and the second the wrong version, so a record must
    // fit both the target and the release it belongs to.
    for (std::string name : {"zig-x86_64-macos-0.13.0.tar.xz", "zig-aarch64-macos-0.12.0.tar.xz"}) {
        EXPECT_EQ(errorText([&] { zig::recordedTarball(0, withExtra("0.13.0", sha + " " + name)); }),
                  "Zig 0.13.0 names an unexpected tarball \"" + name + "\"");
    }
    EXPECT_EQ(errorText([] { zig::recordedTarball(0, withExtra("0.13.0", std::nullopt)); }),
              "Zig 0.13.0 has no archive recorded; run with --refresh");
}

// A folder named zig is refused, and so is a link, which here points at a file that does not
// exist. An empty regular file is enough, as the content is not looked at.
TEST(ZigFinish, NeedsARegularZigAtTheTop) {
    qtest::TempHome home;
    fs::path s = home.root() / "s";
    fs::create_directories(s / "zig");
    EXPECT_EQ(errorText([&] { zig::linkBin(s); }), "the Zig archive has no `zig`");
    fs::remove(s / "zig");
    fs::create_symlink("lib/zig", s / "zig");
    EXPECT_EQ(errorText([&] { zig::linkBin(s); }), "the Zig archive has no `zig`");
    fs::remove(s / "zig");
    qtest::writeFile(s / "zig", "");
    zig::linkBin(s);
    // Relative to bin/, so the link keeps working when the install folder is moved.
    EXPECT_EQ(fs::read_symlink(s / "bin/zig"), "../zig");
}

} // namespace
