/*
 * Pins the JSON forms of release listings and of the index manifest, and the reading of GitHub
 * release pages. Most listing cases pass text through the reader and back through the writer, so
 * one expected string shows both what is accepted and how it is normalised. Rejected input goes
 * through failure(), which gives the text of the thrown error or an empty string when nothing was
 * thrown. Most of these texts are compared in full, so a change of wording in the readers shows up
 * here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/Release.hpp"
#include "runtimes/tests/ErrorText.hpp"

using namespace quillfen::runtimes;
using quillfen::runtimes::testkit::failure;

namespace {

// Sets just the version and the extra text. The other members keep their defaults, so the manifest
// text expected further down has prerelease false and no aliases or date.
Release named(std::string version, std::optional<std::string> extra = std::nullopt) {
    Release r;
    r.version = std::move(version);
    r.extra = std::move(extra);
    return r;
}

std::string roundTrip(const std::string& text) { return Release::listToJson(Release::deserializeList(text)); }

TEST(ReleaseJson, ReadsAndWritesTheCompactForm) {
    struct Case {
        std::string in;
        std::string out; // written back, or the error
    };
    // Null dates and extras and empty aliases vanish on writing, while prerelease is written even
    // when the input lacks it. A release may also be an array read by position: version,
    // prerelease, aliases, date, extra. One element is enough and five is the limit. Null is
    // refused for prerelease and aliases, which may be left out but not nulled.
    const std::vector<Case> cases = {
        {R"([{"version":"1.0"}])", R"([{"version":"1.0","prerelease":false}])"},
        {R"([{"version":"1.0","date":null,"extra":null,"aliases":[]}])", R"([{"version":"1.0","prerelease":false}])"},
        {R"([{"extra":"a b","unknown":{"x":[1]},"aliases":["lts","jod"],"version":"2","prerelease":true,"date":"2024-05-14"}])",
         R"([{"version":"2","prerelease":true,"aliases":["lts","jod"],"date":"2024-05-14","extra":"a b"}])"},
        {R"([["1.0"]])", R"([{"version":"1.0","prerelease":false}])"},
        {R"([["1.0",true,["a"],"d","e"]])", R"([{"version":"1.0","prerelease":true,"aliases":["a"],"date":"d","extra":"e"}])"},
        {R"([[]])", "invalid length 0, expected struct Release with 5 elements"},
        {R"([["1",false,[],null,null,6]])", "invalid length 6, expected struct Release with 5 elements"},
        {R"([{"prerelease":false}])", "missing field `version`"},
        {R"([{"version":"1","version":"2"}])", "duplicate field `version`"},
        {R"([{"version":"1","prerelease":null}])", "invalid type: null, expected a boolean"},
        {R"([{"version":"1","aliases":null}])", "invalid type: null, expected a sequence"},
        {R"([{"version":1}])", "invalid type: integer `1`, expected a string"},
        {"[{\"version\":\"a\\\"\\u0001\"}]", "[{\"version\":\"a\\\"\\u0001\",\"prerelease\":false}]"},
        {"[]", "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string out;
        // When reading throws, out stays empty and the error text is compared instead, so one
        // column serves both outcomes.
        std::string error = failure([&] { out = roundTrip(c.in); });
        EXPECT_EQ(error.empty() ? out : error, c.out);
    }
    // A trailing comma and text after the list must fail, but the wording of these two errors is
    // left open.
    EXPECT_NE(failure([] { roundTrip(R"([{"version":"1"},])"); }), "");
    EXPECT_NE(failure([] { roundTrip(R"([] x)"); }), "");
    // The brackets balance, so the text is well-formed JSON and its depth of 200 alone causes the
    // error.
    EXPECT_EQ(failure([] { roundTrip(std::string(200, '[') + std::string(200, ']')); }), "recursion limit exceeded");
}

// Each object that ends must not cost a walk over the list around it: forty thousand
// releases read in a moment (walking the list at each one would take the test's limit).
TEST(ReleaseJson, ALargeListingReadsWhole) {
    constexpr int count = 40'000;
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        text += R"({"version":"1.)" + std::to_string(i) + R"("},)";
    }
    // The closing entry has no comma after it, which makes 40,001 releases in total.
    text += R"({"version":"2.0"}])";
    const auto releases = Release::deserializeList(text);
    ASSERT_EQ(releases.size(), count + 1u);
    EXPECT_EQ(releases[count - 1].version, "1." + std::to_string(count - 1));
    EXPECT_EQ(releases.back().version, "2.0");
}

TEST(ReleaseJson, IndexManifest) {
    index::Manifest m{.schema = 1, .generatedAt = 1700000000, .tools = {}};
    // The entries go in out of order, ruby before bun, while the expected text is sorted by name.
    // The empty bun list must be written as [] and not dropped.
    m.tools["ruby"]["x86_64-apple-darwin"] = {named("3.3.0")};
    m.tools["bun"]["aarch64-apple-darwin"] = {};
    m.tools["bun"]["x86_64-apple-darwin"] = {named("1.1.2", "x")};
    std::string text;
    index::Manifest::serialize(m, text);
    EXPECT_EQ(text, R"({"schema":1,"generated_at":1700000000,"tools":{"bun":{"aarch64-apple-darwin":[],)"
                    R"("x86_64-apple-darwin":[{"version":"1.1.2","prerelease":false,"extra":"x"}]},)"
                    R"("ruby":{"x86_64-apple-darwin":[{"version":"3.3.0","prerelease":false}]}}})");
    EXPECT_EQ(index::Manifest::deserialize(text), m);
    // A repeated tool name is not an error, unlike a repeated field of a release: what the second
    // "a" holds must be there.
    EXPECT_EQ(index::Manifest::deserialize(R"({"schema":1,"generated_at":0,"tools":{"a":{"t":[]},"a":{"u":[]}}})")
                  .tools.at("a")
                  .count("u"),
              1u);
    // 4294967296 is 2^32, one more than an unsigned 32-bit number can hold, so it must be refused
    // and not wrapped to 0.
    EXPECT_EQ(failure([] { index::Manifest::deserialize(R"({"schema":4294967296,"generated_at":0,"tools":{}})"); }),
              "invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(failure([] { index::Manifest::deserialize(R"({"schema":1,"generated_at":-1,"tools":{}})"); }),
              "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(failure([] { index::Manifest::deserialize(R"({"schema":1,"generated_at":1.5,"tools":{}})"); }),
              "invalid type: floating point `1.5`, expected u64");
}

TEST(GhRelease, ReadsPagesAndChecksCanonicalAssets) {
    auto page = GhRelease::deserializePage(
        R"([{"tag_name":"v1","published_at":null,"node_id":"x","assets":[
              {"name":"a.zip","browser_download_url":"https://dl/v2/a.zip","size":3},
              {"name":"a.zip","browser_download_url":"https://dl/v1/a.zip","digest":"sha256:00"}]},
            {"tag_name":"v0","draft":true}])");
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].publishedAt, std::nullopt);
    EXPECT_EQ(page[0].assets[1].digest, std::optional<std::string>("sha256:00"));
    EXPECT_TRUE(page[0].hasAsset("https://dl", "a.zip")) << "the second asset of that name is canonical";
    // The comparison is exact: a base ending in a slash would give a double slash, and letter case
    // in the name counts.
    EXPECT_FALSE(page[0].hasAsset("https://dl/", "a.zip"));
    EXPECT_FALSE(page[0].hasAsset("https://dl", "A.zip"));
    EXPECT_TRUE(page[1].assets.empty());
    EXPECT_TRUE(page[1].draft);
    GhRelease noUrl = GhRelease::deserialize(nlohmann::json::parse(R"({"tag_name":"v1","assets":[{"name":"a"}]})"));
    EXPECT_EQ(noUrl.assets[0].browserDownloadUrl, "");
    // An absent URL reads as empty text, which must not match even when the base is empty too.
    EXPECT_FALSE(noUrl.hasAsset("", "a"));
    EXPECT_EQ(GhRelease::field_index("assets"), 4);
    EXPECT_EQ(GhRelease::field_index("other"), 5);
}

} // namespace
