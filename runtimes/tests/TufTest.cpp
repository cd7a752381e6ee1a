/*
 * Runs tuf::fetchTarget against a TUF repository built on disk and served by a test HTTPS server,
 * then checks the returned target or the error text. A test describes keys, roots and signers as
 * JSON, publish turns that into served files, and fetch starts from the first root with a cache
 * folder. Some tests then replace single replies to alter, age or withhold a file. The cache
 * folder outlives a fetch within one test, so a test that needs a cold start has to remove it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/Clock.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/tuf/Tuf.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "runtimes/tests/SigstoreKit.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using quillfen::runtimes::testkit::failure;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using nlohmann::json;

namespace {

const std::string kTarget = R"({"mediaType":"application/vnd.dev.sigstore.trustedroot+json;version=0.1"})";

class Tuf : public ::testing::Test {
protected:
    qtest::TempHome home;
    // Declaration order matters here: the CA needs the folder from home, and the server needs the
    // CA, so each must be built before the next.
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    std::unique_ptr<HttpClient> client;
    // Read once, then given both to the fixture maker and to fetchTarget, so expiry is judged
    // against the same moment the metadata was made for.
    int64_t now = static_cast<int64_t>(store::unixNow(quillfen::platform::SteadyClock()));
    fs::path repo = home.root() / "repo";
    fs::path cache = home.root() / "cache" / "tuf";

    void SetUp() override {
        HttpClient::Options o;
        o.caFile = ca.caFile().string();
        o.sleep = [](std::chrono::milliseconds) {};
        client = std::make_unique<HttpClient>(o);
    }

    // Keys a to d; the first root names a for every role.
    json spec(json roots) {
        return {{"now", now},
                {"keys", {{"a", "ecdsa"}, {"b", "ed25519"}, {"c", "ecdsa"}, {"d", "ed25519"}}},
                {"roots", std::move(roots)},
                {"target", kTarget}};
    }
    static json root(std::vector<std::string> rootKeys, std::vector<std::string> signers) {
        return {{"root", rootKeys}, {"timestamp", {"a"}}, {"snapshot", {"a"}}, {"targets", {"a"}},
                {"signers", signers}};
    }

    // Makes the repository and serves every file of it.
    void publish(json s) {
        // The maker has to finish before the walk below, because the files found in repo decide
        // which paths the server answers.
        testkit::runFixtureMaker("tuf", repo, std::move(s));
        for (const auto& entry : fs::recursive_directory_iterator(repo)) {
            if (entry.is_regular_file()) {
                server.serve("/" + fs::relative(entry.path(), repo).string(), qtest::Reply::ok(qtest::readFile(entry.path())));
            }
        }
    }

    std::string fetch(const std::string& initialRoot) {
        tuf::Repository r{.baseUrl = server.base(), .initialRoot = initialRoot, .cacheDir = cache};
        std::string data;
        // Folds both outcomes into one string, so a test can compare a single value: the target's
        // content on success, or the message behind "error: ".
        std::string error = failure([&] { data = tuf::fetchTarget(*client, r, "trusted_root.json", now); });
        return error.empty() ? data : "error: " + error;
    }
    std::string firstRoot() { return qtest::readFile(repo / "1.root.json"); }
};

TEST_F(Tuf, RootRotationChain) {
    // Each new root is signed by a key of the root before it as well as its own: b's root by a and
    // b, then the c and d root by b, c and d. The client can therefore step from version 1 to 3,
    // and it stops after asking once for version 4, which is not published.
    publish(spec({root({"a"}, {"a"}), root({"b"}, {"a", "b"}), root({"c", "d"}, {"b", "c", "d"})}));
    EXPECT_EQ(fetch(firstRoot()), kTarget);
    auto cached = json::parse(qtest::readFile(cache / "root.json"));
    EXPECT_EQ(cached["signed"]["version"], 3);
    EXPECT_EQ(server.count("/4.root.json"), 1u);
}

// Both cases give the same message for different reasons. In the first, b's root has no signature
// from a, the key of the old root; in the second, a has signed but b, the new root's own key, has
// not.
TEST_F(Tuf, RotationNeedsTheOldAndTheNewKeys) {
    struct Case {
        std::string name;
        json roots;
        std::string error;
    } cases[] = {
        {"new root not signed by the old key", json::array({root({"a"}, {"a"}), root({"b"}, {"b"})}),
         "the root metadata is signed by 0 of its keys, fewer than the threshold 1"},
        {"new root not signed by its own key", json::array({root({"a"}, {"a"}), root({"b"}, {"a"})}),
         "the root metadata is signed by 0 of its keys, fewer than the threshold 1"},
    };
    for (const auto& c : cases) {
        // A root or timestamp cached by the previous case would otherwise be the starting point of
        // this one.
        fs::remove_all(cache);
        publish(spec(c.roots));
        EXPECT_EQ(fetch(firstRoot()), "error: " + c.error) << c.name;
    }
}

// In the threshold case key a signs twice. Signatures are counted per distinct key, so two by a
// count as 1 and miss the threshold of 2, although b is also allowed to sign.
TEST_F(Tuf, ExpiryThresholdsAndHashes) {
    struct Case {
        std::string name;
        json changes;
        std::string error;
    } cases[] = {
        {"expired timestamp", {{"timestamp_expires", -10}}, "the timestamp metadata expired at "},
        {"threshold not met",
         {{"roots", json::array({{{"root", {"a"}}, {"timestamp", {"a", "b"}}, {"timestamp_threshold", 2},
                                  {"snapshot", {"a"}}, {"targets", {"a"}}, {"signers", {"a"}}}})},
          {"timestamp_signers", {"a", "a"}}},
         "the timestamp metadata is signed by 1 of its keys, fewer than the threshold 2"},
        {"expired root", {{"roots", json::array({{{"root", {"a"}}, {"timestamp", {"a"}}, {"snapshot", {"a"}},
                                                  {"targets", {"a"}}, {"signers", {"a"}}, {"expires", -5}}})}},
         "the root metadata expired at "},
    };
    for (const auto& c : cases) {
        fs::remove_all(cache);
        json s = spec(json::array({root({"a"}, {"a"})}));
        // update replaces whole top-level keys, so a case that sets "roots" swaps out the complete
        // list and has to spell out every role again.
        s.update(c.changes);
        publish(s);
        std::string result = fetch(firstRoot());
        // Only the start is compared, because the expiry messages go on with a time that differs
        // between runs.
        EXPECT_TRUE(result.starts_with("error: " + c.error)) << c.name << ": " << result;
    }
}

TEST_F(Tuf, TamperedTargetOrSnapshotIsRefused) {
    publish(spec(json::array({root({"a"}, {"a"})})));
    std::string targetPath;
    for (const auto& entry : fs::directory_iterator(repo / "targets")) {
        // The file name is taken from the folder instead of being written out here; the repository
        // holds one target, so the last name seen is the right one.
        targetPath = "/targets/" + entry.path().filename().string();
    }
    // One added space changes both length and hash.
    server.serve(targetPath, qtest::Reply::ok(kTarget + " "));
    EXPECT_EQ(fetch(firstRoot()), "error: the target trusted_root.json does not match its length and hashes");
    server.serve("/1.snapshot.json", qtest::Reply::ok(qtest::readFile(repo / "1.snapshot.json") + " "));
    // Without this the snapshot stored by the first fetch could be used in place of the altered
    // one. The target is still altered too, but the snapshot is checked earlier, so its error is
    // the one reported.
    fs::remove_all(cache);
    EXPECT_EQ(fetch(firstRoot()), "error: the snapshot metadata does not match the timestamp's hashes");
}

TEST_F(Tuf, RollbackOfTheTimestampIsRefused) {
    json s = spec(json::array({root({"a"}, {"a"})}));
    s["timestamp_version"] = 2;
    // The same keys also sign an older timestamp.
    s["extra_timestamps"] = json::array({{{"file", "timestamp-1.json"}, {"version", 1}}});
    publish(s);
    EXPECT_EQ(fetch(firstRoot()), kTarget);
    // The older timestamp carries a valid signature, so only the comparison with the cached
    // version 2 can refuse it. The refused file must not overwrite the cache either, which the
    // last check confirms.
    server.serve("/timestamp.json", qtest::Reply::ok(qtest::readFile(repo / "timestamp-1.json")));
    EXPECT_EQ(fetch(firstRoot()), "error: the timestamp metadata rolls back from version 2 to 1");
    EXPECT_EQ(json::parse(qtest::readFile(cache / "timestamp.json"))["signed"]["version"], 2);
}

TEST_F(Tuf, TheCacheIsReusedOnTheNextCall) {
    publish(spec(json::array({root({"a"}, {"a"}), root({"b"}, {"a", "b"})})));
    EXPECT_EQ(fetch(firstRoot()), kTarget);
    // Clears the log so that the list compared below holds the second fetch alone.
    server.clearRequests();
    server.serve("/2.root.json", qtest::Reply::withStatus(404));
    for (const auto& entry : fs::directory_iterator(repo / "targets")) {
        server.serve("/targets/" + entry.path().filename().string(), qtest::Reply::withStatus(404));
    }
    EXPECT_EQ(fetch(firstRoot()), kTarget);
    std::vector<std::string> targets;
    for (const auto& seen : server.requests()) {
        targets.push_back(seen.target);
    }
    // The walk resumes from the cached root 2 and so asks for 3 first, even though the caller
    // still passes root 1. The timestamp is fetched again; snapshot, targets metadata and the
    // target itself come from the cache.
    EXPECT_EQ(targets, (std::vector<std::string>{"/3.root.json", "/timestamp.json"}));
}

TEST_F(Tuf, DamagedInitialRootFails) {
    publish(spec(json::array({root({"a"}, {"a"})})));
    std::string text = firstRoot();
    // The text stays valid JSON of the same length, but the signature no longer covers it. The
    // search string needs the space after the colon as the maker writes it; if it were not found,
    // replace would throw.
    text.replace(text.find("\"version\": 1"), 12, "\"version\": 7");
    EXPECT_EQ(fetch(text), "error: the root metadata is signed by 0 of its keys, fewer than the threshold 1");
    EXPECT_EQ(fetch("{}"), "error: the root metadata is malformed");
}

} // namespace
