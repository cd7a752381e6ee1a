/*
 * Checks how a JSON listing of Xcode versions becomes releases this Mac can use. The record tests
 * read single entries and pin the error texts; the listing tests build entries with entry(), send
 * them through the real parser as text and look at the names, filters, preferences and order that
 * come out. Malformed JSON or a wrong outer shape makes the whole listing fail, while an entry
 * that merely does not qualify is left out. The remaining tests cover the URL checks, version
 * forms and the stored extra data that the parser relies on.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "runtimes/src/xcode/Listing.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::xcode;
using json = nlohmann::json;

namespace {

const std::string kHost = "download.developer.apple.com";

std::string url(const std::string& path) { return "https://" + kHost + "/" + path; }

// One listing entry in object form.
json entry(json number, json release, std::string download, json archs = nullptr, json minimum = nullptr,
           json build = "16C5032a") {
    // Null for archs or minimum leaves the key out altogether. That differs from an empty list of
    // architectures, which disqualifies an entry.
    json links = {{"download", {{"url", download}}}};
    if (!archs.is_null()) links["download"]["architectures"] = archs;
    json e = {{"version", {{"number", number}, {"build", build}, {"release", release}}}, {"links", links}};
    if (!minimum.is_null()) e["requires"] = minimum;
    return e;
}

// Writes the entries out and parses them again, so the tests cover the reader as well as the
// filter. The defaults are a Mac on macOS 15.1 and target 0, for which an entry offering only
// x86_64 is dropped.
std::vector<Release> listing(const json& entries, const std::string& macos = "15.1", uint32_t target = 0) {
    return parseReleaseListing(entries.dump(), macos, target);
}

// A record may be an object with named fields or an array with the same fields by position. The
// third entry mixes both: ["16.0", null] gives number and build and leaves out release, while its
// date is an object. Null counts as absent for optional fields.
TEST(XcodeRecords, ReadTheirForms) {
    json doc = json::parse(R"([
      {"version": {"number": "16.2", "build": "16C5032a"}, "date": null, "links": null},
      {"version": {"number": "16.1"}, "links": {"download": null}, "date": [2024, 12, 11]},
      {"version": ["16.0", null], "requires": "14.5", "date": {"day": 1, "month": 2, "year": 2024},
       "links": [{"url": "u", "architectures": ["arm64"]}]}
    ])");
    auto a = Entry::deserialize(doc[0]);
    EXPECT_EQ(a.version.number, "16.2");
    EXPECT_TRUE(a.version.release.empty());
    EXPECT_FALSE(a.date);
    EXPECT_FALSE(a.links);
    auto b = Entry::deserialize(doc[1]);
    // An empty links object and a missing one are kept apart: here links is present and only its
    // download is absent.
    ASSERT_TRUE(b.links);
    EXPECT_FALSE(b.links->download);
    ASSERT_TRUE(b.date);
    EXPECT_EQ(b.date->year, 2024u);
    EXPECT_EQ(b.date->day, 11u);
    auto c = Entry::deserialize(doc[2]);
    EXPECT_EQ(c.requiresMacos, "14.5");
    EXPECT_EQ(c.date->month, 2u);
    ASSERT_TRUE(c.links && c.links->download);
    EXPECT_EQ(c.links->download->architectures, std::vector<std::string>{"arm64"});
}

// Messages are compared in full, so their wording is part of the contract. Arrays that are too
// short are refused with the length found, and numbers must fit u32: 4294967296 is one more than
// the largest value, and 1.5 and -1 fail with different texts.
TEST(XcodeRecords, RefuseWithTheReadersMessages) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"version": {}, "date": {"year": 2024, "month": 12}})", "missing field `day`"},
        {R"({"version": {}, "date": [2024, 12]})", "invalid length 2, expected struct Ymd with 3 elements"},
        {R"({"version": {}, "links": []})", "invalid length 0, expected struct Links with 1 element"},
        {R"({"version": {}, "links": {"download": {}}})", "missing field `url`"},
        {R"({"version": {}, "date": [2024, 1.5, 1]})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"version": {}, "date": [2024, -1, 1]})", "invalid value: integer `-1`, expected u32"},
        {R"({"version": {}, "date": [4294967296, 1, 1]})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"date": null})", "missing field `version`"},
        {R"({"version": ["16"]})", "invalid length 1, expected struct EntryVersion with 3 elements"},
        {R"([{}, null, null])", "invalid length 3, expected struct Entry with 4 elements"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testkit::failure([&] { Entry::deserialize(json::parse(c.text)); }), c.message) << c.text;
    }
}

// The kind is given by the key, not its value: "gm" with false is still a final release. Developer
// previews count as betas and GM seeds as release candidates in the version, but the app name
// keeps the original kind and leaves out the number 1. So dp 1 gives 16.2.0-beta.1 and
// Xcode-16.2.0-DP.app.
TEST(XcodeListing, NamesKindsAndApps) {
    struct Case {
        json number;
        json release;
        const char* name;
        const char* app;
        bool prerelease;
    } cases[] = {
        {"16", {{"release", true}}, "16.0.0", "Xcode-16.0.0.app", false},
        {"16.2", {{"gm", false}}, "16.2.0", "Xcode-16.2.0.app", false},
        {"16.2", {{"beta", 1}}, "16.2.0-beta.1", "Xcode-16.2.0-Beta.app", true},
        {"16.2", {{"beta", 2}}, "16.2.0-beta.2", "Xcode-16.2.0-Beta.2.app", true},
        {"16.2", {{"dp", 1}}, "16.2.0-beta.1", "Xcode-16.2.0-DP.app", true},
        {"16.2", {{"rc", 2}}, "16.2.0-rc.2", "Xcode-16.2.0-Release.Candidate.2.app", true},
        {"16.2", {{"gmSeed", 3}}, "16.2.0-rc.3", "Xcode-16.2.0-GM.Seed.3.app", true},
        {"16.2.1", {{"release", true}}, "16.2.1", "Xcode-16.2.1.app", false},
    };
    for (const auto& c : cases) {
        auto releases = listing(json::array({entry(c.number, c.release, url("Developer_Tools/Xcode_16/Xcode_16.xip"))}));
        ASSERT_EQ(releases.size(), 1u) << c.name;
        EXPECT_EQ(releases[0].version, c.name);
        EXPECT_EQ(releases[0].prerelease, c.prerelease) << c.name;
        // The extra data travels inside the release as JSON text, so it has to be parsed before
        // its fields can be compared.
        auto extra = Extra::from_json(*releases[0].extra);
        EXPECT_EQ(extra.app, c.app);
        EXPECT_EQ(extra.url, url("Developer_Tools/Xcode_16/Xcode_16.xip"));
        EXPECT_EQ(extra.build, "16C5032a");
    }
}

// Each entry departs from an acceptable one in the point its name tells, so a failure shows which
// filter let it through. Prerelease numbers must be whole: 0, 1000, 2.5 and the text "3" are all
// refused. Exactly one known kind is needed, and the required macOS 15.2 is above the default
// 15.1.
TEST(XcodeListing, DropsWhatDoesNotQualify) {
    const std::string good = url("Xcode_16.xip");
    struct Case {
        const char* name;
        json entry;
    } cases[] = {
        {"beta 0", entry("16.2", {{"beta", 0}}, good)},
        {"beta 1000", entry("16.2", {{"beta", 1000}}, good)},
        {"beta 2.5", entry("16.2", {{"beta", 2.5}}, good)},
        {"beta text", entry("16.2", {{"beta", "3"}}, good)},
        {"two kinds", entry("16.2", {{"beta", 3}, {"dp", 1}}, good)},
        {"no kind", entry("16.2", json::object(), good)},
        {"unknown kind", entry("16.2", {{"alpha", 1}}, good)},
        {"no number", entry(nullptr, {{"release", true}}, good)},
        {"four parts", entry("16.2.1.1", {{"release", true}}, good)},
        {"trailing dot", entry("16.", {{"release", true}}, good)},
        {"letters", entry("16.a", {{"release", true}}, good)},
        {"five digits", entry("12345.1", {{"release", true}}, good)},
        {"x86_64 only", entry("16.2", {{"release", true}}, good, json::array({"x86_64"}))},
        {"empty architectures", entry("16.2", {{"release", true}}, good, json::array())},
        {"newer macOS", entry("16.2", {{"release", true}}, good, nullptr, "15.2")},
        {"dot dot", entry("16.2", {{"release", true}}, url("a/../Xcode.xip"))},
        {"double slash", entry("16.2", {{"release", true}}, url("a//Xcode.xip"))},
        {"space", entry("16.2", {{"release", true}}, url("a b/Xcode.xip"))},
        {"query", entry("16.2", {{"release", true}}, url("Xcode.xip?x=1"))},
        {"not xip", entry("16.2", {{"release", true}}, url("Xcode.dmg"))},
        {"http", entry("16.2", {{"release", true}}, "http://" + kHost + "/Xcode.xip")},
        {"other host", entry("16.2", {{"release", true}}, "https://example.com/Xcode.xip")},
    };
    for (const auto& c : cases) {
        // A dropped entry must not raise an error either, or one odd record would hide the whole
        // listing.
        EXPECT_TRUE(listing(json::array({c.entry})).empty()) << c.name;
    }
    // Without links there is nothing to download, so the entry is passed over even though its
    // version is fine.
    auto noLinks = listing(json::array({{{"version", {{"number", "16"}, {"release", {{"release", true}}}}}}}));
    EXPECT_TRUE(noLinks.empty());
}

TEST(XcodeListing, KeepsWhatQualifies) {
    const std::string good = url("Xcode_16.xip");
    // A requirement equal to the running system is enough, and the blanks around it are ignored.
    auto requirement = listing(json::array({entry("16.2", {{"release", true}}, good, nullptr, " 15.1 ")}));
    ASSERT_EQ(requirement.size(), 1u);
    EXPECT_EQ(listing(json::array({entry("16.2", {{"release", true}}, good, nullptr, "14.0")})).size(), 1u);
    // No requirement and no list of architectures means no objection, in contrast to the empty
    // list in the test above.
    EXPECT_EQ(listing(json::array({entry("16.2", {{"release", true}}, good)})).size(), 1u);
    // On an Intel Mac the x86_64 build is the one.
    EXPECT_EQ(listing(json::array({entry("16.2", {{"release", true}}, good, json::array({"x86_64"}))}), "15.1", 1)
                  .size(),
              1u);
    // Builds that are not short letters and digits become null; the release stays.
    for (const char* build : {"16C5032a16C5032a1", "16C-5032", ""}) {
        auto r = listing(json::array({entry("16.2", {{"release", true}}, good, nullptr, nullptr, build)}));
        ASSERT_EQ(r.size(), 1u) << build;
        EXPECT_EQ(*r[0].extra, R"({"url":")" + good + R"(","build":null,"app":"Xcode-16.2.0.app"})");
    }
}

// When two entries give the same version, one release remains. The arm64 build wins over the one
// for both processors, whichever comes first. An entry without a list ranks the same as one for
// both, and there the earlier entry stays.
TEST(XcodeListing, PrefersTheBuildForThisMacAndKeepsByteOrder) {
    auto both = entry("16.2", {{"release", true}}, url("both.xip"), json::array({"arm64", "x86_64"}));
    auto arm = entry("16.2", {{"release", true}}, url("arm.xip"), json::array({"arm64"}));
    auto plain = entry("16.2", {{"release", true}}, url("plain.xip"));
    for (const auto& order : {json::array({both, arm}), json::array({arm, both})}) {
        auto r = listing(order);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(Extra::from_json(*r[0].extra).url, url("arm.xip"));
    }
    auto equal = listing(json::array({plain, both}));
    EXPECT_EQ(Extra::from_json(*equal[0].extra).url, url("plain.xip"));

    auto dated = entry("16.1", {{"release", true}}, url("a.xip"));
    dated["date"] = {{"year", 2024}, {"month", 3}, {"day", 7}};
    // Names are sorted as plain text, not as versions. "16.0.0" is the start of the longer names
    // and so precedes its own beta and rc, although a version order would put it after them.
    auto r = listing(json::array({entry("16.0", {{"rc", 1}}, url("b.xip")), dated, entry("16.0", {{"beta", 1}}, url("c.xip")),
                                  entry("16", {{"release", true}}, url("d.xip"))}));
    std::vector<std::string> names;
    for (const auto& release : r) names.push_back(release.version);
    EXPECT_EQ(names, (std::vector<std::string>{"16.0.0", "16.0.0-beta.1", "16.0.0-rc.1", "16.1.0"}));
    // Month and day are padded to two digits, which turns 3 and 7 into 03 and 07.
    EXPECT_EQ(r[3].date, "2024-03-07");
    EXPECT_FALSE(r[0].date);
}

// An object instead of a list, a key given twice and text after the end each spoil the whole
// listing. Only the start of the message is compared, since the rest is the parser's detail.
// Blanks around the list do no harm.
TEST(XcodeListing, UnreadableListingNamesIt) {
    std::string label = config().xcodeListingHost + "/data.json";
    for (const char* text : {"{}", "[{\"version\": {}, \"version\": {}}]", "[] x"}) {
        EXPECT_EQ(testkit::failure([&] { parseReleaseListing(text, "15.1", 0); }).rfind("reading " + label + ": ", 0), 0u)
            << text;
    }
    EXPECT_TRUE(parseReleaseListing(" [] ", "15.1", 0).empty());
}

// The two checks differ in strictness. isAppleXipUrl() wants the exact lower-case host and a plain
// path ending in .xip, while isSafeHttpsUrl() takes the domain or a subdomain in upper or lower
// case with any path.
TEST(XcodeUrls, Checks) {
    EXPECT_TRUE(isAppleXipUrl(url("Developer_Tools/Xcode_16.2/Xcode_16.2.xip")));
    EXPECT_TRUE(isAppleXipUrl(url("a%20b+c-d_e.xip")));
    // Cutting the last letter leaves a path that ends in ".xi".
    EXPECT_FALSE(isAppleXipUrl(url(".xip").substr(0, url(".xip").size() - 1)));
    EXPECT_FALSE(isAppleXipUrl("https://DOWNLOAD.developer.apple.com/X.xip"));
    // The host ends at a slash, a question mark or the end of the text. A port or a user name is
    // refused outright, and a match must begin at a dot or at the start, so notapple.com fails, as
    // does a host that merely begins with apple.com.
    struct Case {
        const char* url;
        bool safe;
    } cases[] = {
        {"https://apple.com/x", true},
        {"https://developer.APPLE.com", true},
        {"https://idmsa.apple.com?x", true},
        {"https://apple.com:443/x", false},
        {"https://user@apple.com/x", false},
        {"https://notapple.com/x", false},
        {"https://apple.com.evil.test/x", false},
        {"http://apple.com/x", false},
        {"https:///x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSafeHttpsUrl(c.url), c.safe) << c.url;
    }
}

// Missing parts are filled with zeros up to three, and outer blanks are dropped. Leading zeros
// stay as written, so "016.02.1" comes back unchanged.
TEST(XcodeVersions, NormalizeAndStrip) {
    EXPECT_EQ(normalizeVersion("16"), "16.0.0");
    EXPECT_EQ(normalizeVersion(" 16.2 "), "16.2.0");
    EXPECT_EQ(normalizeVersion("016.02.1"), "016.02.1");
    // Every part needs digits, so a dot at either end fails; a fourth part or a five-digit number
    // fails too.
    for (const char* bad : {"", "16.2.1.1", "16.", "16.a", "12345.1", ".1"}) {
        EXPECT_FALSE(normalizeVersion(bad)) << bad;
    }
    EXPECT_EQ(version::stripSuffix("16.2.0-beta.1"), "16.2.0");
    EXPECT_EQ(version::stripSuffix("16.2.0"), "16.2.0");
}

// A missing build is written as null and reads back as absent, and the quote in the URL survives
// the round trip through its escape.
TEST(XcodeExtra, ReadBack) {
    Extra e{.url = "u\"", .build = std::nullopt, .app = "Xcode-16.0.0.app"};
    EXPECT_EQ(e.to_json(), R"({"url":"u\"","build":null,"app":"Xcode-16.0.0.app"})");
    auto back = Extra::from_json(e.to_json());
    EXPECT_EQ(back.url, e.url);
    EXPECT_FALSE(back.build);
    // Unlike build, the app field is required. A repeated key is an error and does not let the
    // last value win.
    EXPECT_FALSE(testkit::failure([] { Extra::from_json(R"({"url":"a"})"); }).empty());
    EXPECT_EQ(testkit::failure([] { Extra::from_json(R"({"url":"a","app":"b","app":"c"})"); }), "duplicate field `app`");
}

} // namespace
