/*
 * Checks the verification of Sigstore bundles, from the cryptographic parts up to the rules on who
 * may have signed. A Python fixture maker writes a trusted root and a set of bundles once per
 * suite; tests use them as they are or change one value, and compare the proof text or the error.
 * The later suite builds on the same fixtures and adds a loopback HTTPS server, which plays the
 * GitHub attestation listing, the bundle downloads and the sidecar file. Signer rules and
 * canonical JSON are tested directly, without bundles.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <snappy-c.h>
#include <sstream>

#include "platform/Clock.hpp"
#include "runtimes/src/Base64.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/attest/Attest.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/sigstore/Sigstore.hpp"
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

// The order is owner, repository, accepted workflows, required ref and accepted runners. The
// default claims below must agree with it, or the untouched bundles would stop verifying.
const attest::SignerPolicy kGleam{"gleam-lang", "gleam", {".github/workflows/release.yaml"}, "refs/tags/v1.2.0",
                                  {"github-hosted"}};

// The signer address is the repository, the workflow path and "@" with the ref. Both refs come
// from the one parameter, so they agree with each other; a caller that changes just the workflow
// breaks one rule alone.
json gleamClaims(const std::string& workflow = ".github/workflows/release.yaml", const std::string& ref = "refs/tags/v1.2.0") {
    return {{"source_repository_uri", "https://github.com/gleam-lang/gleam"},
            {"build_signer_uri", "https://github.com/gleam-lang/gleam/" + workflow + "@" + ref},
            {"source_repository_ref", ref}};
}

// One set of fixtures for the whole suite: making keys and certificates takes a while.
class Sigstore : public ::testing::Test {
protected:
    // Shared by the tests of a suite and released in TearDownTestSuite. The suite derived from
    // this class inherits both functions and runs them again for itself, which is why the pointer
    // is reset after deletion.
    static inline qtest::TempHome* home = nullptr;
    static inline fs::path dir;

    static void SetUpTestSuite() {
        home = new qtest::TempHome();
        dir = home->root() / "sigstore";
        fs::create_directories(dir);
        qtest::writeFile(dir / "artifact.tar.gz", "the artifact's bytes\n");
        qtest::writeFile(dir / "other.tar.gz", "other bytes\n");
        json bundles = json::array();
        // The name becomes the file name that bundle() reads back, so it has to be unique within
        // the list.
        auto add = [&](std::string name, json fields) {
            fields["name"] = std::move(name);
            bundles.push_back(std::move(fields));
        };
        add("v01", {{"version", "0.1"}, {"claims", gleamClaims()}});
        add("v02", {{"version", "0.2"}, {"claims", gleamClaims()}});
        add("v03", {{"version", "0.3"}, {"claims", gleamClaims()}});
        add("v03dsse", {{"version", "0.3"}, {"kind", "dsse"}, {"claims", gleamClaims()}});
        add("v02intoto", {{"version", "0.2"}, {"kind", "dsse"}, {"tlog_kind", "intoto"}, {"claims", gleamClaims()}});
        // This bundle is soundly signed and logged, and its workflow alone breaks the policy.
        // Tests use it where a bundle must get through the cryptographic checks and then be
        // refused.
        add("otherworkflow", {{"claims", gleamClaims(".github/workflows/nightly.yaml")}});
        // The offset moves the log entry's time out of the certificate's validity period.
        add("outside", {{"time_offset", 700}, {"claims", gleamClaims()}});
        add("noeku", {{"eku", false}, {"claims", gleamClaims()}});
        // The attestation names a digest of 64 times "a" as its subject, so its signature holds
        // while it speaks of another file.
        add("othersubject", {{"kind", "dsse"}, {"subject", std::string(64, 'a')}, {"claims", gleamClaims()}});
        // The artifact must be written before this call, because the bundles are made for its
        // contents.
        testkit::makeSigstoreFixtures(dir, dir / "artifact.tar.gz", bundles);
    }
    static void TearDownTestSuite() {
        delete home;
        home = nullptr;
    }

    static std::string bundle(const std::string& name) { return qtest::readFile(dir / (name + ".json")); }
    static std::string root() { return qtest::readFile(dir / "trusted_root.json"); }
    static fs::path artifact() { return dir / "artifact.tar.gz"; }

    // The context keeps a pointer to this clock, so the two live side by side in the fixture.
    // GoogleTest makes a new fixture object for each test, so a test may replace the source or
    // change the context without touching the others.
    const quillfen::platform::SteadyClock clock;
    FetchContext context{.clock = &clock};
    attest::TrustedRootSource source = [](const FetchContext&) { return root(); };

    // Folds both outcomes into one string: the proof text, or the error after "error: ". Tests can
    // then compare a single value and tell the two apart by that prefix.
    std::string check(const std::string& text, const fs::path& file, const attest::SignerPolicy& policy = kGleam) {
        std::string proof;
        std::string error = failure([&] { proof = attest::verifyBundle(context, file, text, policy, source); });
        return error.empty() ? proof : "error: " + error;
    }
};

TEST_F(Sigstore, BundlesOfEachVersionAndKindVerify) {
    // The bundles differ in format version, in kind of content and in kind of log entry, but carry
    // the same claims, so the proof text must be the same for them.
    for (const char* name : {"v01", "v02", "v03", "v03dsse", "v02intoto"}) {
        EXPECT_EQ(check(bundle(name), artifact()),
                  "GitHub attestation by gleam-lang/gleam (workflow .github/workflows/release.yaml@refs/tags/v1.2.0)")
            << name;
    }
}

// A copy of a bundle with one JSON value changed.
std::string tamper(const std::string& text, const std::function<void(json&)>& change) {
    // Writing the document anew may change spacing and member order. The signed parts are string
    // values inside it and come through unchanged, so a failure is due to the change alone.
    json doc = json::parse(text);
    change(doc);
    return doc.dump();
}

// Flips the lowest bit of one byte, counted from the end: 1 is the last byte, and 0 would be out
// of range. Length and encoding stay valid, so the refusal has to come from the check of the
// content and not from decoding.
std::string flipBase64(const std::string& value, size_t fromEnd) {
    std::vector<uint8_t> raw;
    EXPECT_TRUE(base64Decode(value, raw));
    raw[raw.size() - fromEnd] ^= 0x01;
    return base64Encode(std::string(raw.begin(), raw.end()));
}

TEST_F(Sigstore, ChangedPartsAreRefused) {
    // The explicit return type matters: without it the lambda would return a copy and the changes
    // made through it would be lost.
    auto entry = [](json& doc) -> json& { return doc["verificationMaterial"]["tlogEntries"][0]; };
    // The error column holds a part of the message, as the result is searched for it. Rows that
    // change one value leave the rest of the bundle intact, so the text shows which check caught
    // the change.
    struct Case {
        std::string name;
        std::string bundle;
        fs::path file;
        std::string error;
    } cases[] = {
        {"another file", bundle("v03"), dir / "other.tar.gz", "the bundle's message digest is not the file's"},
        {"another file, DSSE", bundle("v03dsse"), dir / "other.tar.gz",
         "the attestation's subjects do not include the file"},
        {"subject of another file", bundle("othersubject"), artifact(),
         "the attestation's subjects do not include the file"},
        {"signature", tamper(bundle("v03"), [](json& d) {
             d["messageSignature"]["signature"] = flipBase64(d["messageSignature"]["signature"], 1);
         }), artifact(), "the signature does not match the file"},
        {"DSSE signature", tamper(bundle("v03dsse"), [](json& d) {
             d["dsseEnvelope"]["signatures"][0]["sig"] = flipBase64(d["dsseEnvelope"]["signatures"][0]["sig"], 1);
         }), artifact(), "the attestation's signature does not verify"},
        {"DSSE payload", tamper(bundle("v03dsse"), [](json& d) {
             // The signature covers the payload, so the change is reported as a bad signature
             // before the subjects matter.
             d["dsseEnvelope"]["payload"] = flipBase64(d["dsseEnvelope"]["payload"], 2);
         }), artifact(), "the attestation's signature does not verify"},
        {"certificate", tamper(bundle("v03"), [](json& d) {
             // The last byte of a DER certificate belongs to its issuer's signature. The
             // certificate still parses, but no authority's key confirms it.
             auto& raw = d["verificationMaterial"]["certificate"]["rawBytes"];
             raw = flipBase64(raw, 1);
         }), artifact(), "does not chain to a Fulcio authority"},
        {"body", tamper(bundle("v01"), [&](json& d) {
             std::vector<uint8_t> raw;
             base64Decode(entry(d)["canonicalizedBody"].get<std::string>(), raw);
             std::string body(raw.begin(), raw.end());
             // The replacement has the same length and leaves the body valid JSON, so nothing but
             // the log's signature over it can notice.
             body.replace(body.find("\"sha256\""), 8, "\"sha512\"");
             entry(d)["canonicalizedBody"] = base64Encode(body);
         }), artifact(), "the log entry's signed timestamp does not verify"},
        {"body with proof", tamper(bundle("v03"), [&](json& d) {
             // The inclusion promise is taken out first. It signs the body too and would otherwise
             // report the change, as in the row before; without it the inclusion proof has to
             // catch it.
             entry(d).erase("inclusionPromise");
             entry(d)["canonicalizedBody"] = flipBase64(entry(d)["canonicalizedBody"], 3);
         }), artifact(), "the log entry's inclusion proof does not verify"},
        {"inclusion proof", tamper(bundle("v03"), [&](json& d) {
             // A changed hash on the path leads to another tree root. The promise is still intact
             // here, so a good promise does not make up for a bad proof.
             auto& h = entry(d)["inclusionProof"]["hashes"][0];
             h = flipBase64(h, 1);
         }), artifact(), "the log entry's inclusion proof does not verify"},
        {"checkpoint", tamper(bundle("v02"), [&](json& d) {
             auto& note = entry(d)["inclusionProof"]["checkpoint"]["envelope"];
             std::string text = note;
             // Overwrites the start of the signed note, so the log's signature below it no longer
             // fits.
             text.replace(0, 5, "REKOR");
             note = text;
         }), artifact(), "the log entry's checkpoint is not signed by the transparency log"},
        {"integrated time", tamper(bundle("v03"), [&](json& d) {
             // The time is a number held in a JSON string, hence the conversions. The log's signed
             // timestamp covers it, so adding 1 is enough to break it.
             entry(d)["integratedTime"] = std::to_string(std::stoll(entry(d)["integratedTime"].get<std::string>()) + 1);
         }), artifact(), "the log entry's signed timestamp does not verify"},
        {"integrated time outside the certificate", bundle("outside"), artifact(),
         "the log entry's integrated time is outside the signing certificate's validity"},
        {"no code-signing usage", bundle("noeku"), artifact(), "the signing certificate is not for code signing"},
        {"unknown log", tamper(bundle("v03"), [&](json& d) {
             // With another key ID the entry points to a log that the trusted root does not list,
             // so there is no key to check it with.
             entry(d)["logId"]["keyId"] = flipBase64(entry(d)["logId"]["keyId"], 1);
         }), artifact(), "not from a transparency log of Sigstore's trusted root"},
        {"wrong workflow", bundle("otherworkflow"), artifact(),
         "the attestation was signed by .github/workflows/nightly.yaml, not gleam-lang/gleam's release workflow "
         "(.github/workflows/release.yaml)"},
        {"no log entry", tamper(bundle("v03"), [](json& d) { d["verificationMaterial"].erase("tlogEntries"); }),
         artifact(), "the bundle has no transparency-log entry"},
        {"0.2 without proof", tamper(bundle("v02"), [&](json& d) { entry(d).erase("inclusionProof"); }), artifact(),
         "reading the Sigstore bundle: the bundle's log entry has no inclusion proof"},
        {"unknown media type", tamper(bundle("v03"), [](json& d) { d["mediaType"] = "application/json"; }),
         artifact(), "reading the Sigstore bundle: unsupported bundle media type application/json"},
    };
    for (const auto& c : cases) {
        std::string result = check(c.bundle, c.file);
        EXPECT_TRUE(result.starts_with("error: ")) << c.name << ": " << result;
        EXPECT_NE(result.find(c.error), std::string::npos) << c.name << ": " << result;
    }
}

TEST_F(Sigstore, BundleTextCapIsSixteenMiB) {
    std::string text = bundle("v03");
    // Spaces after a JSON document are permitted, so the padding changes the size and nothing
    // else. A text of exactly the limit must pass, and one byte more must not.
    std::string exact = text + std::string(attest::kCapBytes - text.size(), ' ');
    EXPECT_FALSE(check(exact, artifact()).starts_with("error: "));
    EXPECT_EQ(check(exact + " ", artifact()), "error: the Sigstore bundle is larger than 16 MiB");
}

TEST_F(Sigstore, TrustRootErrorsKeepTheirContexts) {
    // A root that loads but cannot be used gets a context in front of its error, whereas an error
    // thrown by the source itself, as in the next case, comes through unchanged.
    source = [](const FetchContext&) -> std::string { return "{}"; };
    EXPECT_EQ(check(bundle("v03"), artifact()),
              "error: preparing Sigstore's trusted root: the trusted root has no `mediaType`");
    source = [](const FetchContext&) -> std::string { throw Error::message("offline"); };
    EXPECT_EQ(check(bundle("v03"), artifact()), "error: offline");
    source = [](const FetchContext&) { return root(); };
    // The first 14 characters are exactly "error: opening"; what follows depends on the path and
    // the system.
    EXPECT_EQ(check(bundle("v03"), dir / "missing.tar.gz").substr(0, 14), "error: opening");
}

// Without a configured initial root nothing verifies.
TEST_F(Sigstore, MissingTrustMaterialFailsClosed) {
    // The configuration is shared by the whole process, so the shipped one is kept here to be put
    // back after the call.
    const Config shipped = config();
    Config without = shipped;
    without.sigstoreTufRoot.clear();
    setConfig(without);
    // A folder in the temporary home holds no earlier root metadata that could stand in for the
    // one removed.
    context.cacheDir = dir / "cache";
    // No source is passed, so the default one runs and loads the trusted root through TUF from the
    // configuration.
    const std::string message = failure([&] { attest::verifyBundle(context, artifact(), bundle("v03"), kGleam); });
    // Put back before the comparison, so that later tests find the shipped configuration whatever
    // the message was.
    setConfig(shipped);
    EXPECT_EQ(message, "loading Sigstore's trusted root (TUF, tuf-repo-cdn.sigstore.dev): no initial root metadata is "
                       "configured");
}

TEST(SignerPolicy, RulesInOrder) {
    // The owner is written with a capital here and without one in the claims, so the passing row
    // already needs a comparison that ignores case. The proof and the errors keep the policy's
    // spelling. Two workflows are given so that the error shows how they are listed.
    const attest::SignerPolicy policy{"Owner", "repo", {".github/workflows/release.yml", ".github/workflows/b.yml"},
                                      "refs/heads/main", {"github-hosted"}};
    const std::string web = "https://github.com/owner/repo";
    // Gives fresh claims that meet the whole policy. A row then alters what its rule looks at, and
    // the number in its name is the place of that rule in the order of checks.
    auto good = [&] {
        attest::Claims c;
        c.issuer = "https://token.actions.githubusercontent.com";
        c.sourceRepositoryUri = web;
        c.buildSignerUri = web + "/.github/workflows/release.yml@refs/heads/main";
        c.sourceRepositoryRef = "refs/heads/main";
        c.runnerEnvironment = "github-hosted";
        return c;
    };
    struct Case {
        std::string name;
        std::function<void(attest::Verified&)> change;
        std::string result;
    };
    const std::string ok = "GitHub attestation by Owner/repo (workflow .github/workflows/release.yml@refs/heads/main)";
    const std::vector<Case> cases = {
        {"all good", [](attest::Verified&) {}, ok},
        {"1 unchecked", [](attest::Verified& v) { v.certificateVerified = false; },
         "the attestation's certificate was not checked"},
        {"2 no certificate", [](attest::Verified& v) { v.claims.reset(); },
         "the attestation has no signing certificate"},
        {"3 other issuer", [](attest::Verified& v) { v.claims->issuer = "https://token.actions.githubusercontent.co"; },
         "the attestation was not made by GitHub Actions (issuer https://token.actions.githubusercontent.co)"},
        {"3 no issuer", [](attest::Verified& v) { v.claims->issuer.reset(); },
         "the attestation was not made by GitHub Actions (issuer unknown)"},
        {"4 no repository", [](attest::Verified& v) { v.claims->sourceRepositoryUri.reset(); },
         "the attestation's certificate names no source repository"},
        {"5 other repository", [&](attest::Verified& v) { v.claims->sourceRepositoryUri = web + "2"; },
         "the attestation was made by https://github.com/owner/repo2, not Owner/repo"},
        {"5 letter case passes", [&](attest::Verified& v) {
             // Letter case is ignored in the host, owner and repository. It does count in the
             // workflow path, as the row with Release.yml shows.
             v.claims->sourceRepositoryUri = "https://GitHub.com/OWNER/Repo";
             v.claims->buildSignerUri = "https://github.com/OWNER/repo/.github/workflows/release.yml@refs/heads/main";
         }, ok},
        {"6 no signer", [](attest::Verified& v) { v.claims->buildSignerUri.reset(); },
         "the attestation's certificate names no signing workflow"},
        {"7 signer outside", [](attest::Verified& v) {
             // "owner/repo2" begins with "owner/repo", so comparing the start of the address is
             // not enough: the repository name has to end there.
             v.claims->buildSignerUri = "https://github.com/owner/repo2/.github/workflows/release.yml@refs/heads/main";
         }, "the attestation was signed by https://github.com/owner/repo2/.github/workflows/release.yml@refs/heads/main, "
            "a workflow outside Owner/repo"},
        {"8 other workflow", [&](attest::Verified& v) {
             v.claims->buildSignerUri = web + "/.github/workflows/Release.yml@refs/heads/main";
         }, "the attestation was signed by .github/workflows/Release.yml, not Owner/repo's release workflow "
            "(.github/workflows/release.yml, .github/workflows/b.yml)"},
        {"9 no ref", [](attest::Verified& v) { v.claims->sourceRepositoryRef.reset(); },
         "the attestation's certificate names no source ref"},
        {"10 other ref", [](attest::Verified& v) { v.claims->sourceRepositoryRef = "refs/heads/dev"; },
         "the attestation was made from refs/heads/dev (workflow at refs/heads/main), not from refs/heads/main"},
        {"10 workflow at another ref", [&](attest::Verified& v) {
             // The source ref is still right and the signer's ref alone differs. Both have to
             // equal the policy's ref, and the error names both.
             v.claims->buildSignerUri = web + "/.github/workflows/release.yml@refs/heads/dev";
         }, "the attestation was made from refs/heads/main (workflow at refs/heads/dev), not from refs/heads/main"},
        {"10 signer without @", [&](attest::Verified& v) {
             // Without "@" the workflow's ref is empty, so it fails the ref rule; the message then
             // shows nothing after "workflow at".
             v.claims->buildSignerUri = web + "/.github/workflows/release.yml";
         }, "the attestation was made from refs/heads/main (workflow at ), not from refs/heads/main"},
        {"11 self-hosted", [](attest::Verified& v) { v.claims->runnerEnvironment = "self-hosted"; },
         "the attestation was made on self-hosted, not github-hosted"},
        {"11 unknown runner", [](attest::Verified& v) { v.claims->runnerEnvironment.reset(); },
         "the attestation was made on an unknown runner, not github-hosted"},
    };
    for (const auto& c : cases) {
        attest::Verified v{.certificateVerified = true, .claims = good()};
        c.change(v);
        std::string proof;
        std::string error = failure([&] { proof = attest::applyPolicy(v, policy); });
        EXPECT_EQ(error.empty() ? proof : error, c.result) << c.name;
    }
    attest::SignerPolicy open = policy;
    // One match in the list of runners is enough, so a self-hosted run passes once the policy
    // names it.
    open.runnerEnvironments = {"github-hosted", "self-hosted"};
    attest::Verified v{.certificateVerified = true, .claims = good()};
    v.claims->runnerEnvironment = "self-hosted";
    EXPECT_EQ(attest::applyPolicy(v, open), ok);
    // An empty list accepts nothing; it does not mean that no rule applies. Both lists are empty
    // here, and the workflow rule answers because it comes before the one on runners.
    open.workflows.clear();
    open.runnerEnvironments.clear();
    EXPECT_EQ(failure([&] { attest::applyPolicy(v, open); }),
              "the attestation was signed by .github/workflows/release.yml, not Owner/repo's release workflow ()");
}

TEST(CanonicalJson, SortsKeysAndEscapesOnlyQuotesAndBackslashes) {
    json value = json::parse(R"({"b":[1,{"z":"a\"b\\c\n","a":-2}],"a":"é"})");
    // The line feed in the expected text is a real one: canonical form escapes the quote and the
    // backslash but leaves control characters and "é" as they are. Keys are sorted at both levels,
    // while the array keeps its order.
    EXPECT_EQ(attest::canonicalJson(value), "{\"a\":\"é\",\"b\":[1,{\"a\":-2,\"z\":\"a\\\"b\\\\c\n\"}]}");
    // Numbers with a fraction have no canonical form here and are refused.
    EXPECT_NE(failure([] { attest::canonicalJson(json::parse("1.5")); }), "");
    EXPECT_EQ(attest::parseRfc3339("2024-02-29T12:34:56Z"), 1709210096);
    // The fraction of a second is dropped, so half a second after the epoch is 0. The two cases
    // after it are refused for a space in place of "T" and for an offset in place of "Z".
    EXPECT_EQ(attest::parseRfc3339("1970-01-01T00:00:00.5Z"), 0);
    EXPECT_EQ(attest::parseRfc3339("2024-02-29 12:34:56Z"), std::nullopt);
    EXPECT_EQ(attest::parseRfc3339("2024-02-29T12:34:56+01:00"), std::nullopt);
}

// ---- the attestation listing and the sidecar, over the loopback server

class Attestations : public Sigstore {
protected:
    // The running number gives each test its own folder for the authority's files, as the tests of
    // the suite share one temporary home. The authority is declared before the server, which is
    // built from it.
    qtest::TestCa ca{home->root() / ("ca-" + std::to_string(counter++))};
    qtest::HttpsServer server{ca};
    std::unique_ptr<HttpClient> client;
    int rootLoads = 0;
    std::string sha256;
    static inline int counter = 0;

    void SetUp() override {
        HttpClient::Options o;
        o.apiHost = "127.0.0.1:" + std::to_string(server.port());
        o.caFile = ca.caFile().string();
        // Waiting between attempts does nothing here, so a retried request costs the tests no
        // time.
        o.sleep = [](std::chrono::milliseconds) {};
        client = std::make_unique<HttpClient>(o);
        context.http = client.get();
        // Counts the loads, so that tests can tell whether the trusted root was asked for at all
        // and whether it was asked for again.
        source = [this](const FetchContext&) {
            ++rootLoads;
            return root();
        };
        // The caller passes in the digest of the download, and the listing is looked up by it, so
        // it must be that of the real artifact.
        http::Sha256Stream stream;
        stream.update(qtest::readFile(artifact()));
        sha256 = stream.finishHex();
    }

    // This must be spelt just as the checked code requests it, with the encoded digest and the
    // query, or the server would not find the listing.
    std::string listingTarget(const attest::SignerPolicy& policy = kGleam) {
        return "/repos/" + policy.owner + "/" + policy.repository + "/attestations/" +
               http::encodePathSegment("sha256:" + sha256) + "?per_page=30";
    }
    // Serving the same target again replaces the earlier reply, which lets a test go through
    // several listings in turn.
    void list(const json& attestations) {
        server.serve(listingTarget(), qtest::Reply::ok(json{{"attestations", attestations}}.dump()));
    }
    std::string run(const attest::SignerPolicy& policy = kGleam) {
        std::string proof;
        std::string error = failure(
            [&] { proof = attest::verifyGithubAttestations(context, artifact(), sha256, policy, source); });
        return error.empty() ? proof : "error: " + error;
    }
};

const std::string kProof =
    "GitHub attestation by gleam-lang/gleam (workflow .github/workflows/release.yaml@refs/tags/v1.2.0)";
const std::string kNone =
    "error: gleam-lang/gleam publishes no GitHub attestation for this download; refusing to install it";

TEST_F(Attestations, NoListingEmptyOrWithoutMemberIsTheSameRefusal) {
    // Nothing is served yet, so the listing itself is absent. That gives the same refusal as a
    // listing without the member or with an empty one.
    EXPECT_EQ(run(), kNone);
    server.serve(listingTarget(), qtest::Reply::ok("{\"other\":1}"));
    EXPECT_EQ(run(), kNone);
    list(json::array());
    EXPECT_EQ(run(), kNone);
    // A repeated member is an error of reading, not an empty listing, so neither copy is silently
    // preferred.
    server.serve(listingTarget(), qtest::Reply::ok("{\"attestations\":[],\"attestations\":[]}"));
    EXPECT_NE(run().find("reading the GitHub attestation listing: "), std::string::npos);
    server.serve(listingTarget(), qtest::Reply::ok(std::string(attest::kCapBytes + 1, ' ')));
    EXPECT_EQ(run(), "error: the GitHub attestation listing is larger than 16 MiB");
    // None of these replies held a bundle to verify, so the trusted root must not have been
    // loaded.
    EXPECT_EQ(rootLoads, 0);
}

TEST_F(Attestations, InlineFetchedAndSnappyBundlesVerify) {
    // The entry offers both forms. The inline bundle must be used, and the count of requests
    // proves that the address was left alone.
    list(json::array({{{"bundle", json::parse(bundle("v03dsse"))}, {"bundle_url", server.base() + "/never"}}}));
    EXPECT_EQ(run(), kProof);
    EXPECT_EQ(server.count("/never"), 0u);

    std::string text = bundle("v01");
    // Snappy needs room for its worst case. The length variable holds the capacity on the way in
    // and the true size on the way out, and the resize below cuts off the unused zero bytes, which
    // would otherwise be sent as part of the data.
    std::string packed(snappy_max_compressed_length(text.size()), '\0');
    size_t packedLength = packed.size();
    ASSERT_EQ(snappy_compress(text.data(), text.size(), packed.data(), &packedLength), SNAPPY_OK);
    packed.resize(packedLength);
    server.serve("/bundle.snappy", qtest::Reply::ok(packed));
    // White space before the opening brace must not make the plain JSON pass for compressed data.
    server.serve("/bundle.json", qtest::Reply::ok("\n " + bundle("v02")));
    // A null bundle counts as absent, so the address is used.
    list(json::array({{{"bundle", nullptr}, {"bundle_url", server.base() + "/bundle.snappy"}}}));
    EXPECT_EQ(run(), kProof);
    list(json::array({{{"bundle_url", server.base() + "/bundle.json"}}}));
    EXPECT_EQ(run(), kProof);
}

TEST_F(Attestations, FailuresAreSortedWithoutRepeats) {
    server.serve("/gone", qtest::Reply::withStatus(404));
    server.serve("/array", qtest::Reply::ok("[1,2]"));
    server.serve("/broken", qtest::Reply::withStatus(403));
    json none = json::object();
    // Eight entries give six different messages, as the three empty ones share a single text. The
    // messages are sorted and do not follow the order of the list. The text "[1,2]" does not start
    // as an object does and is taken for Snappy data, hence the decompression error. An inline
    // bundle of the wrong type is a failure in itself, and its address is not tried instead.
    list(json::array({none, {{"bundle", "text"}, {"bundle_url", server.base() + "/never"}},
                      {{"bundle_url", server.base() + "/gone"}}, none, {{"bundle_url", server.base() + "/array"}},
                      {{"bundle_url", server.base() + "/broken"}}, none,
                      {{"bundle", json::parse(bundle("otherworkflow"))}}}));
    EXPECT_EQ(run(), "error: no GitHub attestation of gleam-lang/gleam verifies for this download: "
                     "an attestation bundle is not published (404); "
                     "an attestation has neither a bundle nor a bundle URL; "
                     "decompressing an attestation bundle: corrupt Snappy data; "
                     "fetching an attestation bundle: HTTP 403; "
                     "reading an attestation bundle: the bundle is not a JSON object; "
                     "the attestation was signed by .github/workflows/nightly.yaml, not gleam-lang/gleam's release "
                     "workflow (.github/workflows/release.yaml)");
    EXPECT_EQ(server.count("/never"), 0u);
    // One load serves the whole list.
    EXPECT_EQ(rootLoads, 1);
}

TEST_F(Attestations, OnlyTheFirstThirtyEntriesAreTried) {
    json entries = json::array();
    for (int i = 0; i < 30; ++i) {
        entries.push_back(json::object());
    }
    // The good bundle is the 31st entry and is not reached. Removing one empty entry below makes
    // it the 30th, and then it verifies.
    entries.push_back({{"bundle", json::parse(bundle("v03"))}});
    list(entries);
    EXPECT_EQ(run(), "error: no GitHub attestation of gleam-lang/gleam verifies for this download: "
                     "an attestation has neither a bundle nor a bundle URL");
    EXPECT_EQ(rootLoads, 0);
    entries.erase(entries.begin());
    list(entries);
    EXPECT_EQ(run(), kProof);
}

TEST_F(Attestations, FetchedBundlesShareOneBudget) {
    // The limit of 16 MiB holds for the fetched bundles together. The first takes 10 and leaves 6,
    // so the second does not fit although it would verify on its own.
    const size_t tenMiB = 10ull * 1024 * 1024;
    std::string wrong = bundle("otherworkflow");
    server.serve("/a", qtest::Reply::ok(wrong + std::string(tenMiB - wrong.size(), ' ')));
    std::string good = bundle("v03");
    server.serve("/b", qtest::Reply::ok(good + std::string(tenMiB - good.size(), ' ')));
    list(json::array({{{"bundle_url", server.base() + "/a"}}, {{"bundle_url", server.base() + "/b"}}}));
    std::string result = run();
    EXPECT_NE(result.find("the attestation bundles are larger than 16 MiB; the attestation was signed by "
                          ".github/workflows/nightly.yaml"),
              std::string::npos)
        << result;
    // The inline bundle does not draw on that budget, so it is still tried after the fetched ones
    // have used it up.
    list(json::array({{{"bundle_url", server.base() + "/a"}}, {{"bundle_url", server.base() + "/b"}},
                      {{"bundle", json::parse(good)}}}));
    EXPECT_EQ(run(), kProof);
}

TEST_F(Attestations, TrustRootFailureEndsTheCheck) {
    // Without the trusted root no entry could verify, so its error is reported alone, without the
    // list prefix and without the failure of the empty entry before it.
    source = [](const FetchContext&) -> std::string { throw Error::message("the TUF repository is down"); };
    list(json::array({json::object(), {{"bundle", json::parse(bundle("v03"))}}, {{"bundle", json::parse(bundle("v03"))}}}));
    EXPECT_EQ(run(), "error: the TUF repository is down");
}

TEST_F(Attestations, Sidecar) {
    Asset asset;
    asset.url = server.base() + "/dl/gleam.tar.gz";
    asset.file_name = "gleam.tar.gz";
    // The sidecar's address is that of the asset with ".sigstore" added. Nothing is served there
    // at first, and that is a refusal, not a skipped check.
    auto sidecar = [&] {
        std::string proof;
        std::string error = failure(
            [&] { proof = attest::verifySigstoreSidecar(context, "Gleam 1.2.0", asset, artifact(), kGleam, source); });
        return error.empty() ? proof : "error: " + error;
    };
    EXPECT_EQ(sidecar(), "error: Gleam 1.2.0 has no Sigstore bundle (gleam.tar.gz.sigstore); refusing to install it");
    server.serve("/dl/gleam.tar.gz.sigstore", qtest::Reply::ok(bundle("v02")));
    EXPECT_EQ(sidecar(), kProof + ", from gleam.tar.gz.sigstore");
    server.serve("/dl/gleam.tar.gz.sigstore", qtest::Reply::ok(bundle("otherworkflow")));
    // An error in the bundle itself is prefixed with the sidecar's name, unlike the refusal for an
    // absent one.
    EXPECT_TRUE(sidecar().starts_with("error: checking gleam.tar.gz.sigstore: the attestation was signed by "));
}

} // namespace
