/*
 * Checks how a release index is chosen between the copy on disk and the server, and how one
 * provider's own list is cached. The fixture serves an index and its bundle over local HTTPS,
 * writes copies with chosen ages, and calls index::obtainIndex through obtain, which boils the
 * outcome down to one timestamp. CountingProvider takes the place of a real tool for
 * index::toolReleases and shows whether it was asked. Ages are measured from a single now, read
 * once per test, so the limits can be tested to the second.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/Clock.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/ReleaseIndex.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using nlohmann::json;

namespace {

Release named(std::string version) {
    Release r;
    r.version = std::move(version);
    return r;
}

// Hands out a fixed list and counts the requests for it; calls is mutable because releases is
// const. The name in record also names the cache folder, so the path written in the last test has
// to match it.
class CountingProvider final : public Provider {
public:
    ToolInfo record{.name = "counting", .probe = {"bin/x", {}}};
    mutable int calls = 0;
    std::vector<Release> list;
    const ToolInfo& info() const override { return record; }
    std::vector<Release> releases(FetchContext&) const override {
        ++calls;
        return list;
    }
    Asset asset(FetchContext&, const Release&) const override { return {}; }
    std::vector<VerificationProof> verify(FetchContext&, const Release&, const Asset&, const fs::path&,
                                          std::string_view) const override {
        return {};
    }
};

class ReleaseIndexTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    std::unique_ptr<HttpClient> client;
    const quillfen::platform::SteadyClock clock;
    // The context borrows the clock, and now below reads it, so the clock has to be declared
    // before both.
    FetchContext context{.clock = &clock};
    Config saved = config();
    uint64_t now = store::unixNow(clock);

    void SetUp() override {
        HttpClient::Options o;
        o.caFile = ca.caFile().string();
        o.sleep = [](std::chrono::milliseconds) {};
        client = std::make_unique<HttpClient>(o);
        context.http = client.get();
        context.cacheDir = home.root() / "cache";
        Config c = saved;
        // The base ends in a slash and the file name is appended to it, giving the
        // /v1/releases.json path that serveIndex fills.
        c.indexBase = server.base() + "/v1/";
        setConfig(c);
    }
    void TearDown() override { setConfig(saved); }

    // The defaults form an index that passes the checks; tests change one argument to spoil it.
    // Doubled braces are literal braces to fmt.
    static std::string manifest(uint64_t generated, uint32_t schema = 1, std::string version = "1.2.0") {
        return fmt::format(R"({{"schema":{},"generated_at":{},"tools":{{"gleam":{{"aarch64-apple-darwin":[{{"version":"{}"}}]}}}}}})",
                           schema, generated, version);
    }
    // The stored form wraps the manifest with the time it was fetched, so the age of the copy and
    // the age of its content can be set apart.
    void copy(uint64_t fetched, uint64_t generated) {
        qtest::writeFile(context.cacheDir / "index/releases.json",
                         fmt::format(R"({{"fetched_at":{},"manifest":{}}})", fetched, manifest(generated)));
    }
    void serveIndex(const std::string& document, const std::string& bundle = "signed") {
        server.serve("/v1/releases.json", qtest::Reply::ok(document));
        server.serve("/v1/releases.json.sigstore", qtest::Reply::ok(bundle));
    }
    // The generated_at of the index that was used, or 0 for none.
    uint64_t obtain() {
        // Accepts only the bundle text that serveIndex sends by default, and also requires that
        // the index is already a file on disk when it is checked. Its exception does not reach the
        // test: obtainIndex returns no index instead.
        index::IndexChecks checks{now, [](const fs::path& file, std::string_view bundle) {
                                      if (bundle != "signed" || !fs::exists(file)) {
                                          throw Error::message("the bundle does not verify");
                                      }
                                  }};
        auto m = index::obtainIndex(context, checks);
        return m ? m->generatedAt : 0;
    }
};

TEST_F(ReleaseIndexTest, CopyAndFetchFollowTheClock) {
    const uint64_t day = 86400;
    // A copy is used without a request up to 3599 s. A fetched index must not be generated before
    // the copy, nor more than 600 s ahead, nor over a week ago. In the row with the copy ahead,
    // now + 900 is past the limit and the copy is unusable, yet it still bars the served index
    // generated at now, so nothing is left.
    struct Case {
        std::string name;
        std::optional<std::pair<uint64_t, uint64_t>> copy; // fetched, generated
        std::optional<std::string> served;
        uint64_t used;
        size_t fetches;
    } cases[] = {
        {"fresh copy, 3599 s", std::pair{now - 3599, now - 2 * day}, manifest(now), now - 2 * day, 0},
        {"copy of 3600 s is refetched", std::pair{now - 3600, now - 2 * day}, manifest(now), now, 1},
        {"server down: the valid copy", std::pair{now - 7200, now - 2 * day}, std::nullopt, now - 2 * day, 1},
        {"older than the copy", std::pair{now - 7200, now - 2 * day}, manifest(now - 3 * day), now - 2 * day, 1},
        {"same second as the copy", std::pair{now - 7200, now - 2 * day}, manifest(now - 2 * day), now - 2 * day, 1},
        {"copy ahead is refused but is the floor", std::pair{now, now + 900}, manifest(now), 0, 1},
        {"600 s ahead", std::nullopt, manifest(now + 600), now + 600, 1},
        {"601 s ahead", std::nullopt, manifest(now + 601), 0, 1},
        {"a week old", std::nullopt, manifest(now - 7 * day), now - 7 * day, 1},
        {"more than a week old", std::nullopt, manifest(now - 7 * day - 1), 0, 1},
        {"schema 2", std::nullopt, manifest(now, 2), 0, 1},
        {"bad release name", std::nullopt, manifest(now, 1, "1 2"), 0, 1},
        {"bad bundle", std::nullopt, std::nullopt, 0, 1},
    };
    for (const auto& c : cases) {
        fs::remove_all(context.cacheDir);
        server.clearRequests();
        // Replies outlast a case, so the index is first set to 404 and then overridden by the rows
        // that serve one.
        server.serve("/v1/releases.json", qtest::Reply::withStatus(404));
        if (c.copy) copy(c.copy->first, c.copy->second);
        if (c.served) serveIndex(*c.served);
        // This row is picked out by its name; under another name it would end in a 404, whose
        // result is the same 0, and the bundle would no longer be tested.
        if (c.name == "bad bundle") serveIndex(manifest(now), "forged");
        EXPECT_EQ(obtain(), c.used) << c.name;
        EXPECT_EQ(server.count("/v1/releases.json"), c.fetches) << c.name;
        if (fs::exists(context.cacheDir / "index")) {
            for (const auto& entry : fs::directory_iterator(context.cacheDir / "index")) {
                EXPECT_EQ(entry.path().filename(), "releases.json") << c.name << ": a temporary file was left";
            }
        }
    }
}

TEST_F(ReleaseIndexTest, AcceptedIndexIsKeptAsTheCopy) {
    serveIndex(manifest(now - 10));
    EXPECT_EQ(obtain(), now - 10);
    server.clearRequests();
    EXPECT_EQ(obtain(), now - 10);
    EXPECT_EQ(server.count("/v1/releases.json"), 0u);
    auto kept = json::parse(qtest::readFile(context.cacheDir / "index/releases.json"));
    EXPECT_EQ(kept["fetched_at"], now);
    // The index folder holds the copy alone, with no bundle or temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(context.cacheDir / "index"), fs::directory_iterator()), 1);
}

TEST_F(ReleaseIndexTest, PerToolCacheFollowsTheClock) {
    CountingProvider provider;
    // Unsorted and with a duplicate: the result must have two entries, with 1.9.0 before 1.10.0,
    // which an order by plain text would reverse.
    provider.list = {named("1.10.0"), named("1.9.0"), named("1.10.0")};
    // The limit is again 3600 s, but a fetch time in the future counts as fresh, so that row does
    // not ask the provider.
    struct Case {
        std::string name;
        uint64_t fetched;
        int calls;
    } cases[] = {{"3599 s", now - 3599, 0}, {"3600 s", now - 3600, 1}, {"in the future", now + 100, 0}};
    for (const auto& c : cases) {
        provider.calls = 0;
        // Version 0.1 is not in the provider's list, so it shows whether the answer came from the
        // cache.
        qtest::writeFile(context.cacheDir / "counting/releases.json",
                         fmt::format(R"({{"fetched_at":{},"releases":[{{"version":"0.1"}}]}})", c.fetched));
        auto list = index::toolReleases(context, provider, false, now);
        EXPECT_EQ(provider.calls, c.calls) << c.name;
        EXPECT_EQ(list.size(), c.calls == 0 ? 1u : 2u) << c.name;
        auto cached = json::parse(qtest::readFile(context.cacheDir / "counting/releases.json"));
        // Without a request the file keeps its content; after one it holds the sorted list without
        // the duplicate.
        EXPECT_EQ(cached["releases"], json::parse(c.calls == 0 ? R"([{"version":"0.1"}])"
                                                               : R"([{"version":"1.9.0","prerelease":false},{"version":"1.10.0","prerelease":false}])"))
            << c.name;
    }
}

} // namespace
