/*
 * Exercises the Python provider from its name parsing up to a finished install. The parsing,
 * merging and sysconfig tests call functions directly on literal input. The listing fixture points
 * Config and HttpClient at a local HTTPS server, puts tag pages and checksum files there, and
 * calls provider().releases, so its checks cover the result, the requests made and the cache files
 * written. The install fixture builds a staging tree in a temporary home and hands it to
 * provider().finishInstall. Errors are compared as text through failure, which gives an empty
 * string when nothing is thrown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/Clock.hpp"
#include "testing/ManualClock.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/python/Python.hpp"
#include "runtimes/src/providers/python/Sysconfig.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::providers::python;
using namespace quillfen::runtimes::testkit;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using nlohmann::json;

namespace {

constexpr std::string_view kArm = "aarch64-apple-darwin";

// Composes an archive name for both input and expectation: version 3.12.7, tag 20250115, kArm and
// stripped give cpython-3.12.7+20250115-aarch64-apple-darwin-install_only_stripped.tar.gz. The
// name table below spells its names out by hand, so the format is also pinned independently of
// this helper.
std::string build(std::string_view version, std::string_view tag, std::string_view triple, bool stripped) {
    return fmt::format("cpython-{}+{}-{}-install_only{}.tar.gz", version, tag, triple, stripped ? "_stripped" : "");
}

// ---- names

TEST(PythonNames, WhichFilesAreBuildsOfTheTagAndTarget) {
    const std::string t = "20250115";
    // The number in BuildName is 0 for a stripped archive and 1 for a full one. Each nullopt row
    // breaks one part of the pattern: the target, the tag, the flavour, the ending, the plus sign,
    // the prefix, or the version, which may be neither empty nor hold path characters.
    struct Case {
        std::string name;
        std::optional<BuildName> want;
    } cases[] = {
        {"cpython-3.13.2+" + t + "-aarch64-apple-darwin-install_only.tar.gz", BuildName{"3.13.2", 1}},
        {"cpython-3.13.2+" + t + "-aarch64-apple-darwin-install_only_stripped.tar.gz", BuildName{"3.13.2", 0}},
        {"cpython-3.14.0a1+" + t + "-aarch64-apple-darwin-install_only.tar.gz", BuildName{"3.14.0a1", 1}},
        {"cpython-3.13.2+" + t + "-x86_64-apple-darwin-install_only.tar.gz", std::nullopt},
        {"cpython-3.13.2+20250101-aarch64-apple-darwin-install_only.tar.gz", std::nullopt},
        {"cpython-3.13.2+" + t + "-aarch64-apple-darwin-debug-full.tar.zst", std::nullopt},
        {"cpython-3.13.2+" + t + "-aarch64-apple-darwin-freethreaded-install_only.tar.gz", std::nullopt},
        {"cpython-3.13.2+" + t + "-aarch64-apple-darwin-install_only.tar.gz.sha256", std::nullopt},
        {"cpython-3.13.2+" + t + "-aarch64-apple-darwin-install_only.tar.zst", std::nullopt},
        {"cpython-3.13.2-" + t + "-aarch64-apple-darwin-install_only.tar.gz", std::nullopt},
        {"pypy-3.13.2+" + t + "-aarch64-apple-darwin-install_only.tar.gz", std::nullopt},
        {"cpython-../x+" + t + "-aarch64-apple-darwin-install_only.tar.gz", std::nullopt},
        {"cpython-+" + t + "-aarch64-apple-darwin-install_only.tar.gz", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseAssetName(c.name, t, kArm), c.want) << c.name;
    }
}

// nextBuildLine skips what does not fit and stops at the next matching name, so the two short
// lines and the Intel build vanish without ending the loop. The other lines vary the separator
// (spaces, tab, stars), the line ending and trailing words, and the last has no newline at all.
TEST(PythonNames, ChecksumLinesYieldTheBuildNames) {
    const std::string t = "20250115";
    const std::string text = "abc  " + build("3.12.7", t, kArm, true) + "\n" +
                             "def *" + build("3.12.7", t, kArm, false) + "\r\n" +
                             "single-word\n"
                             "\n"
                             "123 " + build("3.12.7", t, "x86_64-apple-darwin", true) + "\n" +
                             "456\t**" + build("3.11.9", t, kArm, false) + " trailing words\n" +
                             "789 " + build("3.10.1", t, kArm, false);
    // The cursor is a view into text, so text has to outlive the loop; each call must move it
    // forward or the loop would never end.
    std::string_view rest = text;
    std::vector<std::string> got;
    while (auto name = nextBuildLine(rest, t, kArm)) got.push_back(*name);
    EXPECT_EQ(got, (std::vector<std::string>{build("3.12.7", t, kArm, true), build("3.12.7", t, kArm, false),
                                             build("3.11.9", t, kArm, false), build("3.10.1", t, kArm, false)}));
}

// ---- merge

TEST(PythonMerge, NewestTagWinsAndStrippedWinsWithinATag) {
    const std::string older = "20240101", newer = "20250101";
    struct Tagged {
        std::string tag;
        std::vector<std::string> names;
    };
    // 3.12.1 is stripped only under the older tag, so the newer full build must win: the tag
    // counts before the stripping. 3.13.0 has both kinds under the newer tag, where stripped wins.
    // The last name carries the older tag inside the newer tag's list and must be ignored. 3.11.0
    // exists only under the older tag and still survives.
    std::vector<Tagged> input = {
        {older, {build("3.12.1", older, kArm, true), build("3.11.0", older, kArm, false)}},
        {newer, {build("3.12.1", newer, kArm, false), build("3.13.0", newer, kArm, false),
                 build("3.13.0", newer, kArm, true), build("3.13.0", older, kArm, true)}},
    };
    const std::map<std::string, BuildChoice> want = {
        {"3.11.0", {older, build("3.11.0", older, kArm, false), false}},
        {"3.12.1", {newer, build("3.12.1", newer, kArm, false), false}},
        {"3.13.0", {newer, build("3.13.0", newer, kArm, true), true}},
    };
    // The result does not depend on which tag or line comes first.
    std::mt19937 shuffle(7);
    // Both the tags and the names within each tag are reordered, and builds starts empty in every
    // round, so a result cannot lean on what an earlier round merged.
    for (int round = 0; round < 20; ++round) {
        std::shuffle(input.begin(), input.end(), shuffle);
        std::map<std::string, BuildChoice> builds;
        for (auto& tagged : input) {
            std::shuffle(tagged.names.begin(), tagged.names.end(), shuffle);
            mergeBuilds(builds, tagged.tag, tagged.names, kArm);
        }
        EXPECT_EQ(builds, want) << "round " << round;
    }
}

// The date is cut out of the tag, 20241008 becoming 2024-10-08, and the prerelease flag comes from
// the version text: rc3, a1 and dev2 set it, a plain 3.12.7 does not.
TEST(PythonMerge, ReleasesCarryDateExtraAndPrerelease) {
    const std::map<std::string, BuildChoice> builds = {
        {"3.12.7", {"20241008", "cpython-3.12.7+20241008-aarch64-apple-darwin-install_only.tar.gz", false}},
        {"3.13.0rc3", {"20241002", "cpython-3.13.0rc3+20241002-aarch64-apple-darwin-install_only.tar.gz", false}},
        {"3.14.0a1", {"20241016", "cpython-3.14.0a1+20241016-aarch64-apple-darwin-install_only.tar.gz", false}},
        {"3.14.0dev2", {"20241016", "cpython-3.14.0dev2+20241016-aarch64-apple-darwin-install_only.tar.gz", false}},
    };
    auto releases = releasesFromBuilds(builds);
    // Asserted rather than expected, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(releases.size(), 4u);
    EXPECT_EQ(releases[0].version, "3.12.7");
    EXPECT_FALSE(releases[0].prerelease);
    EXPECT_EQ(releases[0].date, "2024-10-08");
    EXPECT_TRUE(releases[0].aliases.empty());
    // Compared as text, so the order of the fields matters as well as their values. This is the
    // same shape that readBuildExtra reads back in the next test.
    EXPECT_EQ(releases[0].extra,
              R"({"tag":"20241008","asset":"cpython-3.12.7+20241008-aarch64-apple-darwin-install_only.tar.gz"})");
    EXPECT_TRUE(releases[1].prerelease);
    EXPECT_TRUE(releases[2].prerelease);
    EXPECT_TRUE(releases[3].prerelease);
}

TEST(PythonExtra, RecordedDownloadIsCheckedAgainstTheTarget) {
    auto with = [](std::optional<std::string> extra) {
        Release r;
        r.version = "3.12.7";
        r.extra = std::move(extra);
        return r;
    };
    const std::string asset = "cpython-3.12.7+20241008-aarch64-apple-darwin-install_only.tar.gz";
    // The extra field shows that unknown keys are tolerated, while the table below shows that
    // missing or repeated known ones are not.
    const std::string good = R"({"tag":"20241008","asset":")" + asset + R"(","more":1})";
    Extra read = readBuildExtra(with(good), kArm);
    EXPECT_EQ(read.tag, "20241008");
    EXPECT_EQ(read.asset, asset);
    // The last four rows fail in different ways: text that is not JSON, a tag one digit short, a
    // good record read for another target, and a tag that disagrees with the one inside the asset
    // name. The middle step matters when a cache written for one architecture is read for another.
    struct Case {
        std::optional<std::string> extra;
        std::string_view triple;
        std::string error;
    } cases[] = {
        {std::nullopt, kArm, "Python 3.12.7 has no archive recorded; run with --refresh"},
        {R"({"tag":"20241008"})", kArm, "reading the cached release's download details: missing field `asset`"},
        {R"({"tag":"20241008","tag":"20241008","asset":"x"})", kArm,
         "reading the cached release's download details: duplicate field `tag`"},
        {"x 1", kArm, "reading the cached release's download details: "},
        {R"({"tag":"2024100","asset":"x"})", kArm,
         "the cached release names an unexpected download; run with --refresh"},
        {good, "x86_64-apple-darwin", "the cached release names an unexpected download; run with --refresh"},
        {R"({"tag":"20241009","asset":")" + asset + "\"}", kArm,
         "the cached release names an unexpected download; run with --refresh"},
    };
    for (const auto& c : cases) {
        // For the row that is not JSON only the start of the message is given, since the parser's
        // own wording follows it; hence a prefix test instead of equality.
        std::string error = failure([&] { readBuildExtra(with(c.extra), c.triple); });
        EXPECT_TRUE(error.starts_with(c.error) && !error.empty()) << error;
    }
}

// Failures are filled in from the last worker to the first, and each lower index takes over from
// the one before. That shows position decides, not the kind of failure: a panic at 2 hides the
// error at 3, and an error at 1 hides the panic.
TEST(PythonListing, FirstWorkerInStartOrderDecides) {
    std::vector<WorkerEnd> ends(4);
    EXPECT_EQ(failure([&] { raiseFirstFailure(ends); }), "");
    ends[3].error = Error::message("late");
    ends[2].panicked = true;
    EXPECT_EQ(failure([&] { raiseFirstFailure(ends); }), "a listing thread panicked");
    ends[1].error = Error::message("first");
    EXPECT_EQ(failure([&] { raiseFirstFailure(ends); }), "first");
}

// ---- the listing over a loopback GitHub

class PythonListingSite : public ::testing::Test {
protected:
    // Declaration order matters here: the certificate authority writes below home, and the server
    // is built from the authority. Destruction runs the other way round.
    qtest::TempHome home;
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    // Taken while the fixture is constructed, before SetUp changes the configuration, so that
    // TearDown has the untouched values to put back.
    Config saved = config();
    std::unique_ptr<HttpClient> client;
    const quillfen::platform::SteadyClock clock;
    FetchContext context;

    // Tag pages are asked of apiHost and checksum files of githubDownloadBase; both lead to the
    // one local server, so its request counts cover the whole listing. The context only borrows
    // the client and the clock, which the fixture keeps alive for the length of the test.
    void SetUp() override {
        Config c = saved;
        c.githubDownloadBase = server.base() + "/download";
        setConfig(c);
        HttpClient::Options o;
        o.apiHost = "127.0.0.1:" + std::to_string(server.port());
        o.caFile = ca.caFile().string();
        o.caPath = "";
        // Pauses the client asks for return at once, so failing replies do not slow the tests
        // down.
        o.sleep = [](std::chrono::milliseconds) {};
        client = std::make_unique<HttpClient>(o);
        context = FetchContext{
            .cacheDir = home.cache(), .http = client.get(), .target = targets::apple_silicon, .clock = &clock};
    }
    // The configuration is shared by the whole process; left in place, it would send later tests
    // to a server that is gone.
    void TearDown() override { setConfig(saved); }

    // Gives each index its own valid date by using 28 days in every month: 0 is 20230101, 29 is
    // 20230202 and 299 is 20231120. Index 336 would reach month 13, so counts have to stay at or
    // below 336.
    static std::string tag(int i) { return fmt::format("2023{:02}{:02}", 1 + i / 28, 1 + i % 28); }
    std::string sums(int i) { return "/download/astral-sh/python-build-standalone/releases/download/" + tag(i) + "/SHA256SUMS"; }
    // The file name holds both tag and target, so lists cached for different targets do not mix.
    fs::path cacheFile(const std::string& t) { return home.cache() / "python-tags" / (t + "-aarch64-apple-darwin"); }

    // Serves the names in pages of 100. The <= in the loop adds an empty page after an exact
    // multiple: 137 names make pages of 100 and 37, while 200 make two full pages and an empty
    // third. No names at all still make one empty page.
    void tagPages(const std::vector<std::string>& names) {
        for (size_t page = 0; page * 100 <= names.size(); ++page) {
            json list = json::array();
            for (size_t i = page * 100; i < std::min(names.size(), page * 100 + 100); ++i) {
                list.push_back({{"name", names[i]}, {"commit", {{"sha", "x"}}}});
            }
            server.serve(fmt::format("/repos/astral-sh/python-build-standalone/tags?per_page=100&page={}", page + 1),
                         qtest::Reply::ok(list.dump()));
        }
    }

    // Tag i holds 3.<i % 10>.<i>, full and stripped, and the same for Intel.
    void publish(int count) {
        // Neither of these has the eight-digit form of a build tag, and no checksum file is served
        // for them. They still take up places in the pages, which shifts the page count by two
        // names.
        std::vector<std::string> names = {"latest", "2023-01-01"};
        for (int i = 0; i < count; ++i) {
            names.push_back(tag(i));
            std::string text;
            for (auto triple : {kArm, std::string_view("x86_64-apple-darwin")}) {
                for (bool stripped : {false, true}) {
                    // The patch number is i itself, so no two tags share a version and each tag
                    // adds exactly one release: tag 12 holds 3.2.12.
                    text += "ab  " + build(fmt::format("3.{}.{}", i % 10, i), tag(i), triple, stripped) + "\n";
                }
            }
            server.serve(sums(i), qtest::Reply::ok(text));
        }
        tagPages(names);
    }

    // Sums the requests for the checksum files of the first count tags, as counted since the last
    // clearRequests.
    size_t checksumFetches(int count) {
        size_t n = 0;
        for (int i = 0; i < count; ++i) n += server.count(sums(i));
        return n;
    }
};

TEST_F(PythonListingSite, ThreeHundredTagsThenTheCacheSparesEveryChecksumFile) {
    constexpr int kTags = 300;
    publish(kTags);
    auto first = provider().releases(context);
    ASSERT_EQ(first.size(), static_cast<size_t>(kTags));
    EXPECT_EQ(checksumFetches(kTags), static_cast<size_t>(kTags));
    for (const auto& r : first) {
        // Each tag offers a full and a stripped build, so finding the stripped name everywhere
        // shows that the preference holds through the whole listing.
        EXPECT_NE(r.extra->find("install_only_stripped.tar.gz"), std::string::npos) << *r.extra;
    }
    // The cache keeps the names for this target alone, in the order of the checksum file, without
    // the sums, the Intel builds or a final newline.
    EXPECT_EQ(qtest::readFile(cacheFile(tag(5))),
              build("3.5.5", tag(5), kArm, false) + "\n" + build("3.5.5", tag(5), kArm, true));
    // 300 tags and the two odd names make 302 entries: three full pages and a fourth with two. The
    // short fourth page ends the paging.
    EXPECT_EQ(server.count("/repos/astral-sh/python-build-standalone/tags?per_page=100&page=4"), 1u);

    // Resets the counts so that the zero below speaks for the second listing only.
    server.clearRequests();
    auto second = provider().releases(context);
    EXPECT_EQ(second, first);
    EXPECT_EQ(checksumFetches(kTags), 0u);
}

TEST_F(PythonListingSite, MissingChecksumsAreCachedOnlyForOldTags) {
    // Today's date in UTC, which keeps this tag recent whenever the test runs.
    const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    const std::string young = fmt::format("{:04}{:02}{:02}", static_cast<int>(today.year()),
                                          static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
    const std::string old = "20200101";
    // Both tags are listed, but no checksum file is served for either.
    tagPages({old, young});
    const std::string base = "/download/astral-sh/python-build-standalone/releases/download/";
    EXPECT_TRUE(provider().releases(context).empty());
    // An empty file records that the old tag has no builds, which spares later listings the
    // request. The young tag gets no file, because a cached absence would hide a list published
    // later.
    EXPECT_EQ(qtest::readFile(cacheFile(old)), "");
    EXPECT_FALSE(fs::exists(cacheFile(young)));

    // The young tag's list appears later and counts; the old tag is not asked again.
    server.serve(base + young + "/SHA256SUMS", qtest::Reply::ok("ab " + build("3.13.1", young, kArm, false) + "\n"));
    server.clearRequests();
    auto releases = provider().releases(context);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].version, "3.13.1");
    EXPECT_EQ(server.count(base + old + "/SHA256SUMS"), 0u);
    EXPECT_EQ(server.count(base + young + "/SHA256SUMS"), 1u);
}

// How recent a tag is, is judged by the clock the listing is given.
TEST_F(PythonListingSite, RecentTagsFollowTheClockOfTheContext) {
    // The context holds a pointer, so moving this clock later is seen by the next listing without
    // setting it again. The tag is dated two days before the start, and after the advance it is 32
    // days old.
    quillfen::testing::ManualClock clock; // 2026-01-01
    context.clock = &clock;
    const std::string tag = "20251230";
    tagPages({tag});
    EXPECT_TRUE(provider().releases(context).empty());
    EXPECT_FALSE(fs::exists(cacheFile(tag))); // two days old: its list may still come
    clock.advance(std::chrono::days(30));
    EXPECT_TRUE(provider().releases(context).empty());
    EXPECT_EQ(qtest::readFile(cacheFile(tag)), ""); // a month old: none will come
}

TEST_F(PythonListingSite, AFailingTagFailsTheListingAfterTheOthersFinish) {
    constexpr int kTags = 40;
    publish(kTags);
    // Replaces the good reply that publish set up for tag 7, leaving the other 39 intact.
    server.serve(sums(7), qtest::Reply::withStatus(500));
    EXPECT_EQ(failure([&] { provider().releases(context); }), "fetching " + server.base() + sums(7) + ": HTTP 500");
    // Every other tag was still read and cached.
    for (int i = 0; i < kTags; ++i) {
        EXPECT_EQ(fs::is_regular_file(cacheFile(tag(i))), i != 7) << tag(i);
    }
    // Publishing again gives tag 7 a good reply, so this time the download succeeds and the
    // failure comes from moving the finished file into place: a file cannot be renamed over a
    // directory.
    publish(kTags);
    fs::create_directories(cacheFile(tag(7)) / "in-the-way");
    EXPECT_EQ(failure([&] { provider().releases(context); }),
              "rename " + cacheFile(tag(7)).string() + ": Is a directory (os error 21)");
}

// None of these names is a build tag, so the listing comes back empty and only the paging is under
// test. With 137 names the second page holds 37, and being short it must be the last one
// requested.
TEST_F(PythonListingSite, TagPagesStopAtTheFirstShortPageAndRefuseFiftyFullOnes) {
    std::vector<std::string> names;
    for (int i = 0; i < 137; ++i) names.push_back("v" + std::to_string(i));
    tagPages(names);
    EXPECT_TRUE(provider().releases(context).empty());
    EXPECT_EQ(server.count("/repos/astral-sh/python-build-standalone/tags?per_page=100&page=2"), 1u);
    EXPECT_EQ(server.count("/repos/astral-sh/python-build-standalone/tags?per_page=100&page=3"), 0u);

    // 5000 names fill exactly 50 pages. With no short page among them the end of the list is
    // unknown, so the listing fails instead of working from a cut-off set of tags.
    names.resize(5000);
    for (int i = 0; i < 5000; ++i) names[i] = "v" + std::to_string(i);
    tagPages(names);
    EXPECT_EQ(failure([&] { provider().releases(context); }),
              "astral-sh/python-build-standalone lists more than 5000 tags; refusing to guess which are current");
    server.serve("/repos/astral-sh/python-build-standalone/tags?per_page=100&page=1",
                 qtest::Reply::ok(R"([{"commit":{}}])"));
    EXPECT_EQ(failure([&] { provider().releases(context); }),
              "reading the JSON from " + server.base() +
                  "/repos/astral-sh/python-build-standalone/tags?per_page=100&page=1: missing field `name`");
}

// ---- sysconfig literals and the data file

TEST(PythonLiterals, NumbersAndStrings) {
    // takeNumber removes the digits from the front of the cursor and leaves the rest, here the
    // comma. The limits are those of a signed 64-bit integer: its largest value passes and one
    // more is refused. Text without a leading digit is reported as an empty number.
    std::string_view cursor = "12345,";
    EXPECT_EQ(takeNumber(cursor), 12345);
    EXPECT_EQ(cursor, ",");
    cursor = "9223372036854775807";
    EXPECT_EQ(takeNumber(cursor), INT64_MAX);
    cursor = "9223372036854775808";
    EXPECT_EQ(failure([&] { takeNumber(cursor); }), "a number is malformed: number too large to fit in target type");
    cursor = "x";
    EXPECT_EQ(failure([&] { takeNumber(cursor); }), "a number is malformed: cannot parse integer from empty string");

    // The text starts after the opening quote, and rest is what must remain after the closing one.
    // A quote of the other kind is ordinary text, an unknown escape such as \d keeps its
    // backslash, and a backslash before a newline joins the lines. Both \x41 and the octal \101
    // give A.
    struct Case {
        std::string text;
        char quote;
        std::string value;
        std::string rest;
    } cases[] = {
        {R"(plain' tail)", '\'', "plain", " tail"},
        {"it\\'s\"'", '\'', "it's\"", ""},
        {R"(a\\b\\\\c')", '\'', "a\\b\\\\c", ""},
        {R"(\n\t\x41\u00e9\U0001F600\101\0')", '\'', "\n\tA\u00e9\U0001F600A" + std::string(1, '\0'), ""},
        {R"(keep \d and \q")", '"', "keep \\d and \\q", ""},
        {"joined \\\nline'", '\'', "joined line", ""},
    };
    for (const auto& c : cases) {
        std::string_view at = c.text;
        EXPECT_EQ(readStringLiteral(at, c.quote), c.value) << c.text;
        EXPECT_EQ(at, c.rest) << c.text;
    }
    // Running out of text is reported as such even inside an escape: \x4 lacks its second digit.
    for (std::string text : {"never closed", "ends after a backslash \\", "\\x4"}) {
        std::string_view at = text;
        EXPECT_EQ(failure([&] { readStringLiteral(at, '\''); }), "unexpected end of file") << text;
    }
    // Non-hexadecimal digits, a lone surrogate, which has no valid UTF-8 form, and escapes by
    // character name are all refused.
    for (std::string text : {R"(\xZZ')", R"(\ud800')", R"(\N{BULLET}')"}) {
        std::string_view at = text;
        EXPECT_EQ(failure([&] { readStringLiteral(at, '\''); }), "a string escape is malformed") << text;
    }
}

TEST(PythonSysconfig, ParseErrors) {
    const std::string h(kSysconfigHeader);
    // The rows follow the parser through the text: header, assignment, brace, then entries. Keys
    // must be quoted, and values may only be strings or integers, so None and a string expression
    // stop at their first unexpected character.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"build_time_vars = {}", "the header comment is missing"},
        {h + "other = {}", "the assignment to build_time_vars is missing"},
        {h + "build_time_vars {}", "the assignment to build_time_vars is missing"},
        {h + "build_time_vars = []", "the opening brace is missing"},
        {h + "build_time_vars = {'A': 'unterminated}", "unexpected end of file"},
        {h + "build_time_vars = {'A': 1,", "unexpected end of file"},
        {h + "build_time_vars = {A: 1}", "unexpected character A"},
        {h + "build_time_vars = {'A': None}", "unexpected character N"},
        {h + "build_time_vars = {'A': 'x' + 'y'}", "unexpected character +"},
        {h + "build_time_vars = {'A': 99999999999999999999}", "a number is malformed: number too large to fit in target type"},
        {h + "build_time_vars = {'A': -}", "a number is malformed: cannot parse integer from empty string"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure([&] { parseBuildTimeVars(c.text); }), c.error) << c.text;
    }
    // A repeated key keeps its last value, so A ends as 0 and not -5. Adjacent literals join
    // across a line break and across quote styles, and text after the closing brace is ignored.
    auto vars = parseBuildTimeVars(h + "build_time_vars = {'A': -5, \"B\": 'x'\n   \"y\", 'A': -0,\n 'C': 7} trailing");
    EXPECT_EQ(vars, (BuildTimeVars{{"A", int64_t{0}}, {"B", std::string("xy")}, {"C", int64_t{7}}}));
}

TEST(PythonSysconfig, ValuesPointAtTheFinalFolder) {
    const fs::path f = "/store/python/3.12.7";
    // Values are split at whitespace and joined with single spaces. A word is moved to the final
    // folder only if it is /install or starts with /install/, so /installer and -I/install/include
    // stay. The compiler is replaced by key, which is why CFLAGS keeps clang. -isysroot goes
    // together with its argument, or alone when it comes last.
    struct Case {
        std::string key;
        std::string value;
        std::string want;
    } cases[] = {
        {"CC", "clang -pthread", "cc -pthread"},
        {"LDSHARED", "clang  -bundle\t-undefined dynamic_lookup", "cc -bundle -undefined dynamic_lookup"},
        {"CXX", "clang++ -pthread", "c++ -pthread"},
        {"CFLAGS", "clang -O2", "clang -O2"},
        {"LIBDIR", "/install/lib", "/store/python/3.12.7/lib"},
        {"prefix", "/install", "/store/python/3.12.7"},
        {"INCLUDEPY", "-I/install/include /installer /install//x", "-I/install/include /installer /store/python/3.12.7//x"},
        {"CONFIGURE_CFLAGS", "-isysroot /Applications/Xcode.app/SDK -O2 -isysroot", "-O2"},
        {"AR", "/usr/bin/llvm-ar", "ar"},
        {"EMPTY", "   ", ""},
        {"NBSP", "a\u00a0b", "a b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rewriteValue(c.key, c.value, f), c.want) << c.key;
    }
    // Output is sorted by key, with capitals before small letters, and strings are double-quoted
    // with quotes, backslashes and newlines escaped. The last entry has no comma after it.
    EXPECT_EQ(rewriteBuildTimeVars({{"b", int64_t{-5}}, {"a", std::string("q\"\\\n")}, {"PYTHON_BUILD_STANDALONE", int64_t{1}}}),
              std::string(kSysconfigHeader) +
                  "build_time_vars = {\n    \"PYTHON_BUILD_STANDALONE\": 1,\n    \"a\": \"q\\\"\\\\\\n\",\n    \"b\": -5\n}\n");
}

// Builds an unpacked archive by hand. The staging folder sits beside the place of the finished
// version, so a release 3.13.1 is expected to refer to store/python/3.13.1 while its files are
// still in staging.
class PythonInstallTree : public ::testing::Test {
protected:
    qtest::TempHome home;
    fs::path staging = home.root() / "store/python/.staging";

    Release release(std::string version) {
        Release r;
        r.version = std::move(version);
        return r;
    }
    // The body is a Python dict literal; header and assignment are added here so that the parser
    // accepts the file.
    void dataFile(const fs::path& library, const std::string& name, const std::string& body) {
        fs::create_directories(library);
        qtest::writeFile(library / name, std::string(kSysconfigHeader) + "build_time_vars = " + body + "\n");
    }
};

TEST_F(PythonInstallTree, LiftLinkAndRewrite) {
    fs::create_directories(staging / "install/bin");
    qtest::writeFile(staging / "install/bin/python3", "#!/bin/sh\n");
    // The same name exists inside install and above it, so lifting the contents has to replace the
    // outer file with the archive's.
    qtest::writeFile(staging / "install/share", "from the archive");
    qtest::writeFile(staging / "share", "in the way");
    dataFile(staging / "install/lib/python3.13", "_sysconfigdata__darwin_darwin.py",
             "{'CC': 'clang -pthread', 'prefix': '/install', 'PYTHON_BUILD_STANDALONE': 0}");
    provider().finishInstall(staging, release("3.13.1"));
    EXPECT_FALSE(fs::exists(staging / "install"));
    // The intermediate name used while lifting must be gone too.
    EXPECT_FALSE(fs::exists(staging / ".lift-install"));
    EXPECT_EQ(qtest::readFile(staging / "share"), "from the archive");
    EXPECT_EQ(fs::read_symlink(staging / "bin/python"), "python3");
    // The rewritten prefix names the final folder, not staging, since the tree is to be used from
    // there. The build marker also changes, from 0 to 1.
    const std::string f = (home.root() / "store/python/3.13.1").string();
    EXPECT_EQ(qtest::readFile(staging / "lib/python3.13/_sysconfigdata__darwin_darwin.py"),
              std::string(kSysconfigHeader) + "build_time_vars = {\n    \"CC\": \"cc -pthread\",\n" +
                  "    \"PYTHON_BUILD_STANDALONE\": 1,\n    \"prefix\": \"" + f + "\"\n}\n");
}

// A bin folder already at the top means there is nothing to lift, so install stays where it is.
// The python link points nowhere on purpose: a check that follows links would take it for missing.
// With no python3.13 folder present, python3.13t serves the release.
TEST_F(PythonInstallTree, ExistingBinAndLinkStayAndTheFreeThreadedLibraryIsUsed) {
    fs::create_directories(staging / "bin");
    fs::create_directories(staging / "install/keep");
    fs::create_symlink("nowhere", staging / "bin/python");
    dataFile(staging / "lib/python3.13t", "_sysconfigdata_t_linux.py", "{}");
    // The link's name fits the data file pattern too and sorts before the real file; it must be
    // passed over and remain a link.
    fs::create_symlink("_sysconfigdata_t_linux.py", staging / "lib/python3.13t/_sysconfigdata_a_link.py");
    provider().finishInstall(staging, release("3.13.0rc1"));
    EXPECT_TRUE(fs::is_directory(staging / "install/keep"));
    EXPECT_EQ(fs::read_symlink(staging / "bin/python"), "nowhere");
    EXPECT_EQ(qtest::readFile(staging / "lib/python3.13t/_sysconfigdata_t_linux.py"),
              std::string(kSysconfigHeader) + "build_time_vars = {\n    \"PYTHON_BUILD_STANDALONE\": 1\n}\n");
    EXPECT_TRUE(fs::is_symlink(staging / "lib/python3.13t/_sysconfigdata_a_link.py"));
}

// Each step supplies what the previous call lacked, so finishInstall gets one stage further every
// time: the version, the library folder, the data file, and at last its header.
TEST_F(PythonInstallTree, FailuresCarryTheirContext) {
    fs::create_directories(staging / "bin");
    EXPECT_EQ(failure([&] { provider().finishInstall(staging, release("3")); }),
              "patching the sysconfig data: 3 has no major.minor");
    EXPECT_EQ(failure([&] { provider().finishInstall(staging, release("3.12.1")); }),
              "patching the sysconfig data: the install has no lib/pythonX.Y folder");
    fs::create_directories(staging / "lib/python3.12");
    EXPECT_EQ(failure([&] { provider().finishInstall(staging, release("3.12.1")); }),
              "patching the sysconfig data: the install has no _sysconfigdata_ file in " +
                  (staging / "lib/python3.12").string());
    const fs::path file = staging / "lib/python3.12/_sysconfigdata_x.py";
    qtest::writeFile(file, "build_time_vars = {}\n");
    EXPECT_EQ(failure([&] { provider().finishInstall(staging, release("3.12.1")); }),
              "patching the sysconfig data: reading " + file.string() + ": the header comment is missing");
}

// A data file written by the real python3's pprint, rewritten, and read back by python3.
TEST_F(PythonInstallTree, RewrittenDataFileReadsBackInPython) {
    const fs::path library = staging / "lib/python3.12";
    fs::create_directories(staging / "bin");
    fs::create_directories(library);
    const fs::path file = library / "_sysconfigdata__linux_x86_64-linux-gnu.py";
    // The thirty words make CFLAGS too long for one line, which forces pprint to split it into
    // adjacent literals. The other entries cover quotes, backslashes, control and non-ASCII
    // characters.
    const std::string make = R"PY(
import pprint, sys
d = {
    'BACKSLASH': 'a\\b\\\\c\\',
    'QUOTES': 'say "hi" it\'s',
    'CC': 'clang -pthread',
    'CXX': 'clang++ -pthread',
    'AR': '/usr/bin/llvm-ar',
    'CFLAGS': '-isysroot /Applications/Xcode.app/SDK -I/install/include ' + 'word ' * 30 + '/install/lib',
    'prefix': '/install',
    'TEXT': 'line1\nline2\ttab caf\u00e9 \u2603 bell\x07',
    'SIZEOF_LONG': 8,
    'NEG': -5,
    'BLANK': '   ',
}
with open(sys.argv[1], 'w', encoding='utf-8') as f:
    f.write('# system configuration generated and used by the sysconfig module\n')
    f.write('build_time_vars = ')
    pprint.pprint(d, stream=f)
)PY";
    // json.dumps escapes non-ASCII characters by default, so the output does not depend on the
    // encoding python3 picks for its standard output.
    const std::string read = R"PY(
import json, runpy, sys
print(json.dumps(runpy.run_path(sys.argv[1])['build_time_vars'], sort_keys=True))
)PY";
    auto python3 = [](std::vector<std::string> argv) {
        argv.insert(argv.begin(), "/usr/bin/python3");
        qtest::Process::Options options;
        options.argv = std::move(argv);
        return qtest::Process(options).finish();
    };
    qtest::writeFile(home.root() / "make.py", make);
    qtest::writeFile(home.root() / "read.py", read);
    auto made = python3({(home.root() / "make.py").string(), file.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // pprint wrapped the long value into adjacent literals.
    ASSERT_NE(qtest::readFile(file).find("'\n           'word"), std::string::npos) << qtest::readFile(file);

    provider().finishInstall(staging, release("3.12.7"));
    auto back = python3({(home.root() / "read.py").string(), file.string()});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    std::string words;
    for (int i = 0; i < 30; ++i) words += "word ";
    const std::string f = (home.root() / "store/python/3.12.7").string();
    // Newline and tab in TEXT become spaces because values are split at whitespace, while the bell
    // character is not whitespace and stays. CFLAGS loses the SDK pair, and of its two paths only
    // the last word starts with /install and moves.
    EXPECT_EQ(json::parse(back.out), (json{
                                         {"AR", "ar"},
                                         {"BACKSLASH", "a\\b\\\\c\\"},
                                         {"BLANK", ""},
                                         {"CC", "cc -pthread"},
                                         {"CFLAGS", "-I/install/include " + words + f + "/lib"},
                                         {"CXX", "c++ -pthread"},
                                         {"NEG", -5},
                                         {"PYTHON_BUILD_STANDALONE", 1},
                                         {"QUOTES", "say \"hi\" it's"},
                                         {"SIZEOF_LONG", 8},
                                         {"TEXT", "line1 line2 tab caf\u00e9 \u2603 bell\x07"},
                                         {"prefix", f},
                                     }));
}

} // namespace
