/*
 * Runs the testbed program as a child process against a loopback HTTPS server and checks what it
 * installs, refuses, caches and requests. A fixture builds small archives, signs them under chosen
 * workflow identities and serves the trust metadata; its settings reach the program through a JSON
 * file. Each test then publishes a release, runs a command, and compares exit code, error text,
 * install manifest and request counts with what it expects. Archives and bundles must exist before
 * they are published, and the install target must be set before a file name is derived from it.
 */
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "platform/Json.hpp"
#include "platform/LinuxBuilds.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"
#include "runtimes/src/providers/python/Python.hpp"
#include "runtimes/tests/ArchiveKit.hpp"
#include "runtimes/tests/SigstoreKit.hpp"
#include "runtimes/tests/e2e/Program.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::testkit;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using nlohmann::json;

namespace {

// Gives the entry names directly under the folder, files and directories alike. A missing folder
// gives an empty set, so a caller cannot tell it from an empty folder.
std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    }
    return out;
}

// Builds the signer identity a bundle carries. The ref appears twice, in the signer URI after "@"
// and as the repository ref, so claims made for refs/tags/v1.0.0 are consistent in themselves and
// wrong only for an install of v1.2.0.
json claims(const std::string& repo, const std::string& workflow, const std::string& ref) {
    return {{"source_repository_uri", "https://github.com/" + repo},
            {"build_signer_uri", "https://github.com/" + repo + "/" + workflow + "@" + ref},
            {"source_repository_ref", ref}};
}

// Installs through the testbed from a loopback GitHub: the releases listing, the
// archives with their checksum and Sigstore files, and Sigstore's trusted root served
// by a TUF repository that the tests made.
class SigstoreInstall : public ::testing::Test {
protected:
    // Declaration order matters from here to work: members are initialised top to bottom, the CA
    // needs home's directory, the server needs the CA, and both paths need home.root().
    qtest::TempHome home;
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    // The double quote in the store's name is deliberate test data: paths written into launcher
    // scripts and sysconfig data have to be escaped, and the Erlang and Python tests compare the
    // escaped text.
    fs::path root = home.root() / "store\"q";
    fs::path work = home.root() / "work";
    // Installs are for this computer's Linux build unless a test asks for a Mac's.
    uint32_t target = targets::host();

    // Archives by name, bundles made for them.
    void SetUp() override {
        home.setEnv("QUILLFEN_RUNTIMES", root.string());
        home.setEnv("GITHUB_TOKEN", std::nullopt);
        home.setEnv("QUILLFEN_RUNTIMES_BIN_NAME", std::nullopt);
        fs::create_directories(work);
        // The archive holds a single file at its top level, without the executable bit and without
        // a bin folder; the Gleam test expects to find it later at bin/gleam.
        writeArchive(work / "gleam.tar.gz", {{'f', "gleam", "#!/bin/sh\necho gleam 1.2.0\n", 0644}},
                     ArchiveFormat::tar_gz);
        // The two launchers name the build directory /tmp/build/otp in different ways: here as a
        // plain, indented assignment, and in the erts script as the fallback argument of a
        // find_rootdir call. The install has to rewrite both forms.
        const std::string erl = "#!/bin/sh\n  ROOTDIR=\"/tmp/build/otp\"\nexport ROOTDIR\necho erl\n";
        const std::string erts = "#!/bin/sh\nROOTDIR=$(find_rootdir \"$0\" \"/tmp/build/otp\")\n";
        writeArchive(work / "otp.tar.gz",
                     {{'d', "bin/"}, {'f', "bin/erl", erl, 0755}, {'d', "erts-15.0/"}, {'d', "erts-15.0/bin/"},
                      {'f', "erts-15.0/bin/erl", erts, 0755}},
                     ArchiveFormat::tar_gz);
        writeArchive(work / "ruby.tar.gz",
                     {{'d', "ruby-3.4.1/"}, {'f', "ruby-3.4.1/bin/ruby", "#!/bin/sh\necho ruby 3.4.1\n", 0755}},
                     ArchiveFormat::tar_gz);
        // This identity matches the good Erlang one except for the runner environment, so a
        // refusal of its bundle can only come from the runner check.
        json selfHosted = claims("erlef/otp_builds", ".github/workflows/build.yaml", "refs/heads/main");
        selfHosted["runner_environment"] = "self-hosted";
        // Describes one bundle for the fixture maker: the output name, the file it signs, the form
        // of the signed content ("dsse" or "message") and the identity.
        auto bundle = [](std::string name, const fs::path& artifact, std::string kind, json identity) {
            return json{{"name", name}, {"artifact", artifact.string()}, {"kind", kind}, {"claims", identity}};
        };
        json bundles = json::array();
        bundles.push_back(bundle("ruby", work / "ruby.tar.gz", "dsse",
                                 claims("quillfen/ruby", ".github/workflows/release.yml", "refs/heads/main")));
        bundles.push_back(bundle("gleam", work / "gleam.tar.gz", "message",
                                 claims("gleam-lang/gleam", ".github/workflows/release.yaml", "refs/tags/v1.2.0")));
        // Signs the same bytes as the "gleam" bundle, from another tag. The signature and digest
        // fit, which leaves the ref as the one thing to refuse.
        bundles.push_back(bundle("gleam-other-tag", work / "gleam.tar.gz", "message",
                                 claims("gleam-lang/gleam", ".github/workflows/release.yaml", "refs/tags/v1.0.0")));
        bundles.push_back(bundle("otp", work / "otp.tar.gz", "dsse",
                                 claims("erlef/otp_builds", ".github/workflows/build.yaml", "refs/heads/main")));
        bundles.push_back(bundle("otp-self-hosted", work / "otp.tar.gz", "message", selfHosted));
        // Writes the bundles to work/sig as <name>.json, together with the trusted_root.json that
        // the next step publishes. It has to come after the archives are written, because the
        // bundles sign their contents.
        makeSigstoreFixtures(work / "sig", work / "gleam.tar.gz", bundles);
        // Makes a TUF repository whose target is the trusted root from the step above, so the two
        // calls cannot be swapped. A single key, "a", signs for all the roles, and the current
        // time is passed in as "now".
        runFixtureMaker("tuf", work / "tuf",
                        {{"now", static_cast<int64_t>(::time(nullptr))},
                         {"keys", {{"a", "ecdsa"}}},
                         {"roots", json::array({{{"root", {"a"}}, {"timestamp", {"a"}}, {"snapshot", {"a"}},
                                                 {"targets", {"a"}}, {"signers", {"a"}}}})},
                         {"target", qtest::readFile(work / "sig" / "trusted_root.json")}});
        // Serves the repository under /tuf/ with the layout it has on disk; a file in a subfolder
        // keeps its relative path in the URL.
        for (const auto& entry : fs::recursive_directory_iterator(work / "tuf")) {
            if (entry.is_regular_file()) {
                server.serve("/tuf/" + fs::relative(entry.path(), work / "tuf").string(),
                             qtest::Reply::ok(qtest::readFile(entry.path())));
            }
        }
        // The initial root metadata is given as a local path, not a URL: trust starts from this
        // file, and the test MissingTrustRootFailsClosed shows what happens without it.
        json config = {{"base", server.base()},         {"ca_file", ca.caFile().string()},
                       {"pause_ms", 1},                 {"head_timeout_ms", 5000},
                       {"tuf_root_file", (work / "tuf" / "1.root.json").string()},
                       {"install_target", target}};
        qtest::writeFile(home.root() / "testbed.json", config.dump());
        // The program is told only where the settings file is. Tests rewrite that file between
        // runs, and the next run picks up the new values.
        home.setEnv("QUILLFEN_TESTBED_CONFIG", (home.root() / "testbed.json").string());
    }

    // Changes the target in two places that must agree: the member, from which gleamArchive()
    // derives the published name, and the settings file, from which the program learns what to
    // install. Call it before publishing, or the release will hold a file for the old target.
    void setTarget(uint32_t wanted) {
        target = wanted;
        auto config = json::parse(qtest::readFile(home.root() / "testbed.json"));
        config["install_target"] = wanted;
        qtest::writeFile(home.root() / "testbed.json", config.dump());
    }

    // Follows the current target, so the name changes after setTarget().
    std::string gleamArchive() const { return providers::gleam::archiveName(target, "1.2.0"); }

    // One GitHub release of owner/repo with its files under the download address.
    void release(const std::string& repo, const std::string& tag, const std::vector<std::pair<std::string, std::string>>& files) {
        // Size and digest are computed from the body that is served, so the listing agrees with
        // the download even when a test swaps the archive. A refusal therefore has to come from a
        // checksum file or an attestation, not from this digest.
        json assets = json::array();
        for (const auto& [name, body] : files) {
            std::string path = "/download/" + repo + "/releases/download/" + tag + "/" + name;
            server.serve(path, qtest::Reply::ok(body));
            assets.push_back({{"name", name},
                              {"browser_download_url", server.base() + path},
                              {"size", body.size()},
                              {"digest", "sha256:" + sha256Hex(body)}});
        }
        json list = json::array({{{"tag_name", tag}, {"draft", false}, {"prerelease", false},
                                  {"published_at", "2025-01-02T03:04:05Z"}, {"assets", assets}}});
        // The listing is registered under its full path with the query, and holds just this
        // release. Publishing the same repository again replaces the earlier listing, which lets a
        // loop of cases reuse one repository.
        server.serve("/repos/" + repo + "/releases?per_page=100&page=1", qtest::Reply::ok(list.dump()));
    }

    // The checksum file is computed from the real archive even when other bytes are served in its
    // place, so a swapped archive fails at the checksum. An empty archive argument means the real
    // one.
    void publishGleam(const std::string& bundle, const std::string& archive = "") {
        std::string bytes = archive.empty() ? qtest::readFile(work / "gleam.tar.gz") : archive;
        const std::string file = gleamArchive();
        release("gleam-lang/gleam", "v1.2.0",
                {{file, bytes},
                 {file + ".sha256", sha256Hex(qtest::readFile(work / "gleam.tar.gz")) + "  " + file + "\n"},
                 {file + ".sigstore", qtest::readFile(work / "sig" / (bundle + ".json"))}});
    }

    // Publishes no checksum file, unlike publishGleam, so a swapped archive gets as far as the
    // attestation check. The file name is fixed to the Apple silicon build; callers that expect an
    // install set that target first.
    void publishErlang(const std::string& bundle, const std::string& archive = "") {
        std::string bytes = archive.empty() ? qtest::readFile(work / "otp.tar.gz") : archive;
        release("erlef/otp_builds", "OTP-27.1",
                {{"otp-aarch64-apple-darwin.tar.gz", bytes},
                 {"otp-aarch64-apple-darwin.tar.gz.sigstore", qtest::readFile(work / "sig" / (bundle + ".json"))}});
    }

    // Runs the testbed with the arguments and waits for it to end. The result carries the exit
    // code and both output streams; nothing is asserted here, so refusals can be tested too.
    Outcome testbed(std::vector<std::string> args) {
        args.insert(args.begin(), std::string(QUILLFEN_BIN_DIR) + "/quillfen-runtimes-testbed");
        Child child(args);
        return child.finish();
    }

    // After a refusal the tool's store folder may hold only its lock file: no version folder and
    // no staging folder. The downloads folder may be empty or absent, since names() gives an empty
    // set for both.
    void expectNothingLeft(const std::string& tool) {
        EXPECT_EQ(names(root / tool), std::set<std::string>{".lock"});
        EXPECT_TRUE(names(home.cache() / "quillfen/runtimes" / tool / "downloads").empty());
    }

    // A published bundle, the archive in place of the real one ("" keeps it) and the
    // refusal it must bring.
    struct Tampering {
        // Labels the case in failure messages and has no effect on the run.
        std::string name;
        // The stem of a file in work/sig; "otp" selects otp.json.
        std::string bundle;
        // Bytes to serve, handed unchanged to the publish function, which decides what an empty
        // string means.
        std::string archive;
        // Matched as a substring of the error output, so a case may give only the part that
        // matters.
        std::string error;
    };

    // Each tampering, published in turn, refuses the install and leaves nothing behind.
    void expectRefused(const std::string& tool, const std::vector<std::string>& install,
                       const std::vector<Tampering>& cases,
                       const std::function<void(const std::string&, const std::string&)>& publish) {
        // The cases share one home and one store, so the check at the end of a round also ensures
        // that the next begins without leftovers. Failed expectations do not stop the loop; the
        // case name tells which round failed.
        for (const auto& c : cases) {
            publish(c.bundle, c.archive);
            auto result = testbed(install);
            EXPECT_NE(result.exitCode, 0) << c.name;
            EXPECT_NE(result.err.find(c.error), std::string::npos) << c.name << ": " << result.err;
            expectNothingLeft(tool);
        }
    }
};

TEST_F(SigstoreInstall, GleamWithItsChecksumAndBundle) {
    publishGleam("gleam");
    auto result = testbed({"install", "gleam@1.2.0"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto manifest = json::parse(qtest::readFile(root / "gleam/1.2.0/.quillfen-install.json"));
    // This computer's static Linux build, from the same release as the Apple ones.
    const std::string file = gleamArchive();
    // Spells the name out per processor instead of trusting gleamArchive(), which calls the same
    // provider code that the program under test may use.
    EXPECT_EQ(file, targets::isArm64(target) ? "gleam-v1.2.0-aarch64-unknown-linux-musl.tar.gz"
                                             : "gleam-v1.2.0-x86_64-unknown-linux-musl.tar.gz");
    EXPECT_EQ(manifest["url"], server.base() + "/download/gleam-lang/gleam/releases/download/v1.2.0/" + file);
    // The manifest records the evidence in order: first the checksum with the file it came from,
    // then the attestation with its repository, workflow and ref. Both entries must be there, so
    // an install that skipped one of the checks would fail here.
    EXPECT_EQ(manifest["verified"],
              json::array({"sha256 " + sha256Hex(qtest::readFile(work / "gleam.tar.gz")) + " matches " + file + ".sha256",
                           "GitHub attestation by gleam-lang/gleam (workflow .github/workflows/release.yaml@refs/tags/"
                           "v1.2.0), from " + file + ".sigstore"}));
    // The archive had this file at its top level, so finding it under bin shows that the install
    // moved it there with its contents unchanged.
    EXPECT_EQ(qtest::readFile(root / "gleam/1.2.0/bin/gleam"), "#!/bin/sh\necho gleam 1.2.0\n");
    // Shows that the trusted root came through the TUF repository, whose metadata is kept in the
    // cache.
    EXPECT_TRUE(fs::exists(home.cache() / "quillfen/runtimes/sigstore-tuf/timestamp.json"));
}

TEST_F(SigstoreInstall, GleamTamperingIsRefused) {
    const std::string file = gleamArchive();
    // The three cases fail at different points: right bytes with the wrong tag, a bundle that
    // signs a different archive, and bytes that do not match the checksum. For the second, only
    // the start of the message is compared, up to the name of the bundle file.
    const std::vector<Tampering> cases = {
        {"bundle for another tag", "gleam-other-tag", "",
         "checking " + file + ".sigstore: the attestation was made from refs/tags/v1.0.0 "
         "(workflow at refs/tags/v1.0.0), not from refs/tags/v1.2.0"},
        {"bundle of another archive", "otp", "", "checking " + file + ".sigstore: "},
        {"changed archive", "gleam", "not the archive", "the download does not match its checksum from " + file + ".sha256"},
    };
    expectRefused("gleam", {"install", "gleam@1.2.0"}, cases,
                  [this](const std::string& bundle, const std::string& archive) { publishGleam(bundle, archive); });
}

// Erlang, Elixir and Ruby are published for Macs only: these rows test the Mac builds.
TEST_F(SigstoreInstall, ErlangRewritesItsLaunchersForAPathWithAQuote) {
    setTarget(targets::apple_silicon);
    publishErlang("otp");
    auto result = testbed({"install", "erlang@27.1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The store folder is named store"q, and inside a double-quoted shell string the quote needs a
    // backslash, so the script must contain store\"q. The C++ literal doubles the escaping to
    // produce that.
    const std::string quoted = "\"" + home.root().string() + "/store\\\"q/erlang/27.1\"";
    // Only the quoted path may change: the two leading spaces and the lines around it must
    // survive.
    EXPECT_EQ(qtest::readFile(root / "erlang/27.1/bin/erl"),
              "#!/bin/sh\n  ROOTDIR=" + quoted + "\nexport ROOTDIR\necho erl\n");
    // Here the path is an argument inside a command substitution, so the closing bracket after it
    // has to stay in place.
    EXPECT_EQ(qtest::readFile(root / "erlang/27.1/erts-15.0/bin/erl"),
              "#!/bin/sh\nROOTDIR=$(find_rootdir \"$0\" " + quoted + ")\n");
    auto manifest = json::parse(qtest::readFile(root / "erlang/27.1/.quillfen-install.json"));
    // The only evidence is the attestation, because this release is published without a checksum
    // file.
    EXPECT_EQ(manifest["verified"], json::array({"GitHub attestation by erlef/otp_builds (workflow "
                                                 ".github/workflows/build.yaml@refs/heads/main), from "
                                                 "otp-aarch64-apple-darwin.tar.gz.sigstore"}));
}

TEST_F(SigstoreInstall, ErlangTamperingIsRefused) {
    setTarget(targets::apple_silicon);
    // The first case keeps the right archive and changes who built it. The second serves a
    // readable archive under a genuine bundle, so the refusal comes from the digest missing among
    // the bundle's subjects and not from a broken file.
    const std::vector<Tampering> cases = {
        {"self-hosted runner", "otp-self-hosted", "",
         "the attestation was made on self-hosted, not github-hosted"},
        {"changed archive", "otp", qtest::readFile(work / "gleam.tar.gz"),
         "the attestation's subjects do not include the file"},
    };
    expectRefused("erlang", {"install", "erlang@27.1"}, cases,
                  [this](const std::string& bundle, const std::string& archive) { publishErlang(bundle, archive); });
}

TEST_F(SigstoreInstall, RubyWithGitHubsDigestAndAttestations) {
    setTarget(targets::apple_silicon);
    const std::string bytes = qtest::readFile(work / "ruby.tar.gz");
    const std::string sha = sha256Hex(bytes);
    // The release holds the archive alone, with neither checksum nor bundle beside it. The
    // evidence has to come from the digest in the listing and from the attestations endpoint.
    release("quillfen/ruby", "3.4.1-2", {{"ruby-3.4.1.macos.tar.gz", bytes}});
    // Attestations are looked up by the digest of the download. The digest is one path segment, so
    // it is encoded the same way the program encodes it; otherwise the server would not recognise
    // the request.
    const std::string listing =
        "/repos/quillfen/ruby/attestations/" + http::encodePathSegment("sha256:" + sha) + "?per_page=30";

    // Nothing is served at the attestations address yet. The matching digest alone must not be
    // enough to install.
    auto refused = testbed({"install", "ruby@3.4.1"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("quillfen/ruby publishes no GitHub attestation for this download; refusing to install it"),
              std::string::npos)
        << refused.err;
    expectNothingLeft("ruby");

    // The first entry gives only a bundle_url, and nothing is served at /b; the second holds the
    // bundle inline. The install has to succeed on the second in spite of the first.
    server.serve(listing, qtest::Reply::ok(json{{"attestations", json::array({{{"bundle_url", server.base() + "/b"}},
                                                                              {{"bundle", json::parse(qtest::readFile(
                                                                                    work / "sig" / "ruby.json"))}}})}}
                                               .dump()));
    auto result = testbed({"install", "ruby@3.4.1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto manifest = json::parse(qtest::readFile(root / "ruby/3.4.1/.quillfen-install.json"));
    EXPECT_EQ(manifest["verified"],
              json::array({"sha256 " + sha + " matches the digest GitHub records for the release asset",
                           "GitHub attestation by quillfen/ruby (workflow .github/workflows/release.yml@refs/heads/main)"}));
    // The archive contains only bin/ruby, so this plugin file must have been written by the
    // install itself.
    EXPECT_NE(qtest::readFile(root / "ruby/3.4.1/lib/ruby/site_ruby/rubygems_plugin.rb").find("PKG_CONFIG_PATH"),
              std::string::npos);
}

TEST_F(SigstoreInstall, SignedIndexServesTheInstall) {
    // The index is built and read for the Apple builds, so the target is set before Gleam is
    // published under its archive name.
    setTarget(targets::apple_silicon);
    publishGleam("gleam");
    const fs::path dir = home.root() / "index-out";
    auto built = testbed({"index", "build", dir.string()});
    // Only Gleam's release is being served, so the test requires the written file and makes no
    // claim about the exit code.
    ASSERT_TRUE(fs::exists(dir / "releases.json")) << built.err;
    auto written = json::parse(qtest::readFile(dir / "releases.json"));
    ASSERT_EQ(written["tools"]["gleam"]["aarch64-apple-darwin"][0]["version"], "1.2.0") << written.dump();
    // Signs the index that was just written, so it must run after the build. The two bundles
    // differ only in the repository. The trusted root was published in SetUp, so the bundles made
    // here have to verify against that earlier root.
    makeSigstoreFixtures(work / "sig", dir / "releases.json",
                         json::array({{{"name", "index"},
                                       {"claims", claims("quillfen/index", ".github/workflows/index.yml",
                                                         "refs/heads/main")}},
                                      {{"name", "index-forged"},
                                       {"claims", claims("someone/index", ".github/workflows/index.yml",
                                                         "refs/heads/main")}}}));
    server.serve("/v1/releases.json", qtest::Reply::ok(qtest::readFile(dir / "releases.json")));
    const std::string listing = "/repos/gleam-lang/gleam/releases?per_page=100&page=1";

    // A bundle from another repository: the index is not used and GitHub lists Gleam.
    server.serve("/v1/releases.json.sigstore", qtest::Reply::ok(qtest::readFile(work / "sig" / "index-forged.json")));
    server.clearRequests();
    ASSERT_EQ(testbed({"list-remote", "gleam"}).out, "1.2.0\n");
    // One request to GitHub's listing shows that the program fell back, and the missing cache file
    // below shows that the rejected index was not kept.
    EXPECT_EQ(server.count(listing), 1u);
    EXPECT_FALSE(fs::exists(home.cache() / "quillfen/runtimes/index/releases.json"));

    server.serve("/v1/releases.json.sigstore", qtest::Reply::ok(qtest::readFile(work / "sig" / "index.json")));
    // With GitHub's listing now answering 404, the version can be found only through the index.
    server.serve(listing, qtest::Reply::withStatus(404));
    // The list-remote run above may have left Gleam's releases in the cache; without this removal
    // the install could succeed without consulting the index.
    fs::remove_all(home.cache() / "quillfen/runtimes/gleam");
    server.clearRequests();
    auto result = testbed({"install", "gleam@1.2.0"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // No listing request and a single fetch of the index prove where the version came from. The
    // archive is still downloaded from the release address.
    EXPECT_EQ(server.count(listing), 0u);
    EXPECT_EQ(server.count("/v1/releases.json"), 1u);
    EXPECT_TRUE(fs::exists(home.cache() / "quillfen/runtimes/index/releases.json"));

    // The index holds the Apple builds only: a Linux install asks the publisher.
    auto config = json::parse(qtest::readFile(home.root() / "testbed.json"));
    // Edits the settings file alone and leaves the target member on the Apple build. That is
    // enough here, since nothing is published or named after this point.
    config["install_target"] = targets::host();
    qtest::writeFile(home.root() / "testbed.json", config.dump());
    fs::remove_all(home.cache() / "quillfen/runtimes/gleam");
    server.clearRequests();
    // The listing still answers 404, so the outcome is ignored; only which addresses were asked
    // matters.
    testbed({"list-remote", "gleam"});
    EXPECT_EQ(server.count(listing), 1u);
    EXPECT_EQ(server.count("/v1/releases.json"), 0u);
}

TEST_F(SigstoreInstall, ElixirTakesTheZipForTheInstalledErlang) {
    setTarget(targets::apple_silicon);
    // Erlang goes in first, because the choice of Elixir archive depends on the installed Erlang:
    // 27.1 must lead to the build for 27.
    publishErlang("otp");
    ASSERT_EQ(testbed({"install", "erlang@27.1"}).exitCode, 0);
    std::vector<std::pair<std::string, std::string>> files;
    // Builds for 26, 27 and 28 are all offered, with the right one in the middle, so picking the
    // first, the last or the newest would give the wrong archive.
    for (int otp : {26, 27, 28}) {
        const fs::path zip = work / ("elixir-otp-" + std::to_string(otp) + ".zip");
        writeArchive(zip, {{'d', "bin/"}, {'f', "bin/elixir", "#!/bin/sh\necho elixir " + std::to_string(otp) + "\n", 0755}},
                     ArchiveFormat::zip);
        const std::string bytes = qtest::readFile(zip);
        files.push_back({zip.filename().string(), bytes});
        files.push_back({zip.filename().string() + ".sha256sum", sha256Hex(bytes) + "  " + zip.filename().string() + "\n"});
    }
    release("elixir-lang/elixir", "v1.18.2", files);
    // Only the build for 27 gets a bundle, and below only its digest has an attestations listing,
    // so an install of either other build could not be verified.
    makeSigstoreFixtures(work / "sig", work / "elixir-otp-27.zip",
                         json::array({{{"name", "elixir"}, {"kind", "dsse"},
                                       {"claims", claims("elixir-lang/elixir", ".github/workflows/release.yml",
                                                         "refs/tags/v1.18.2")}}}));
    const std::string sha = sha256Hex(qtest::readFile(work / "elixir-otp-27.zip"));
    server.serve("/repos/elixir-lang/elixir/attestations/" + http::encodePathSegment("sha256:" + sha) + "?per_page=30",
                 qtest::Reply::ok(json{{"attestations", json::array({{{"bundle", json::parse(qtest::readFile(
                                                                           work / "sig" / "elixir.json"))}}})}}
                                      .dump()));
    auto result = testbed({"install", "elixir@1.18.2"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto manifest = json::parse(qtest::readFile(root / "elixir/1.18.2/.quillfen-install.json"));
    // The first entry records why this archive was chosen; the checksum and the attestation
    // follow.
    EXPECT_EQ(manifest["verified"],
              json::array({"elixir-otp-27.zip is the build for Erlang/OTP 27",
                           "sha256 " + sha + " matches elixir-otp-27.zip.sha256sum",
                           "GitHub attestation by elixir-lang/elixir (workflow .github/workflows/release.yml@refs/tags/"
                           "v1.18.2)"}));
    // The newer build must not even be downloaded: the choice is made before the fetch.
    EXPECT_EQ(server.count("/download/elixir-lang/elixir/releases/download/v1.18.2/elixir-otp-28.zip"), 0u);
}

TEST_F(SigstoreInstall, LinuxRefusesToolsWithoutAVerifiableLinuxBuild) {
    // What the Mac rows install is published, and even listed in a cache for this target.
    publishErlang("otp");
    release("quillfen/ruby", "3.4.1-2", {{"ruby-3.4.1.macos.tar.gz", qtest::readFile(work / "ruby.tar.gz")}});
    for (const std::string tool : {"erlang", "ruby", "elixir"}) {
        const std::string version = tool == "ruby" ? "3.4.1" : tool == "erlang" ? "27.1" : "1.18.2";
        // The cache entry is stamped with the current time, so it counts as fresh and names the
        // wanted version. A program that consulted the cache before checking the platform would
        // list it instead of refusing.
        qtest::writeFile(home.cache() / "quillfen/runtimes" / tool / "releases.json",
                         "{\"fetched_at\":" + std::to_string(::time(nullptr)) + ",\"releases\":[{\"version\":\"" +
                             version + "\"}]}");
        // Both commands must refuse: listing versions that cannot be installed would mislead as
        // much as a failed install.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"install", tool + "@" + version}, {"list-remote", tool}}) {
            server.clearRequests();
            auto result = testbed(args);
            EXPECT_EQ(result.exitCode, 1) << tool;
            ASSERT_TRUE(quillfen::platform::noLinuxBuild(tool).has_value()) << tool;
            EXPECT_NE(result.err.find(std::string(*quillfen::platform::noLinuxBuild(tool))), std::string::npos) << result.err;
            // Exactly one newline means one line of error text, with no second message after the
            // reason.
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            // The refusal is decided locally, before any request goes out.
            EXPECT_TRUE(server.requests().empty()) << tool << " " << args[0];
            EXPECT_FALSE(fs::exists(root / tool / version)) << tool;
        }
    }
    EXPECT_NE(std::string(*quillfen::platform::noLinuxBuild("elixir")).find("Elixir runs on Erlang"), std::string::npos);
}

TEST_F(SigstoreInstall, MissingTrustRootFailsClosed) {
    // Replaces the settings with a version that lacks tuf_root_file. The server still offers the
    // TUF repository, but without a starting root the program must stop instead of trusting what
    // it is served.
    json config = {{"base", server.base()}, {"ca_file", ca.caFile().string()}, {"pause_ms", 1}};
    qtest::writeFile(home.root() / "testbed.json", config.dump());
    publishErlang("otp");
    auto result = testbed({"install", "erlang@27.1"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("loading Sigstore's trusted root (TUF, 127.0.0.1)"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("no initial root metadata is configured"), std::string::npos) << result.err;
    expectNothingLeft("erlang");
}

// Python: the tag listing, SHA256SUMS and GitHub's attestations; the build's tree lies
// under "install" and its sysconfig data names the build machine's /install.
class PythonInstall : public SigstoreInstall {
protected:
    // The constants below are built from this tag and the host's triple, so they must stay in this
    // order: members are initialised as declared.
    const std::string tag = "20241008";
    const std::string triple{providers::python::targetTriple(targets::host())};
    const std::string asset = "cpython-3.12.7+" + tag + "-" + triple + "-install_only_stripped.tar.gz";
    const std::string downloads = "/download/astral-sh/python-build-standalone/releases/download/" + tag + "/";

    void SetUp() override {
        // Must come first: it creates the work folder, the trusted root, the TUF repository and
        // the settings file that the rest of this function uses or edits.
        SigstoreInstall::SetUp();
        // Contains what the install has to change: a compiler named after the build machine's
        // clang, and the prefix /install.
        const std::string data = "# system configuration generated and used by the sysconfig module\n"
                                 "build_time_vars = {'CC': 'clang -pthread',\n 'prefix': '/install'}\n";
        writeArchive(work / "python.tar.gz",
                     {{'d', "python/"}, {'d', "python/install/"}, {'d', "python/install/bin/"},
                      {'f', "python/install/bin/python3", "#!/bin/sh\necho Python 3.12.7\n", 0755},
                      {'d', "python/install/lib/"}, {'d', "python/install/lib/python3.12/"},
                      {'f', "python/install/lib/python3.12/_sysconfigdata__linux.py", data, 0644}},
                     ArchiveFormat::tar_gz);
        // Both bundles sign the same archive for the same repository and branch; only the workflow
        // file differs.
        makeSigstoreFixtures(
            work / "sig", work / "python.tar.gz",
            json::array({{{"name", "python"}, {"kind", "dsse"},
                          {"claims", claims("astral-sh/python-build-standalone", ".github/workflows/release.yml",
                                            "refs/heads/main")}},
                         {{"name", "python-other-workflow"}, {"kind", "dsse"},
                          {"claims", claims("astral-sh/python-build-standalone", ".github/workflows/other.yml",
                                            "refs/heads/main")}}}));
        json config = json::parse(qtest::readFile(home.root() / "testbed.json"));
        config["install_target"] = targets::host();
        qtest::writeFile(home.root() / "testbed.json", config.dump());
        // The name "latest" stands ahead of the dated tag, so the program has to pass over it to
        // reach the release.
        server.serve("/repos/astral-sh/python-build-standalone/tags?per_page=100&page=1",
                     qtest::Reply::ok(json::array({{{"name", "latest"}}, {{"name", tag}}}).dump()));
    }

    // The archive (or other bytes in its place), the SHA256SUMS of the real archive and
    // the attestations GitHub lists for the served bytes.
    void publish(const std::string& bundle, const std::string& bytes) {
        // The checksum comes from the real archive, while the attestations are listed under the
        // digest of the bytes served. With swapped bytes the checksum fails even though a listing
        // exists for them.
        const std::string real = qtest::readFile(work / "python.tar.gz");
        server.serve(downloads + asset, qtest::Reply::ok(bytes));
        // The first line names a similar asset, without "_stripped", and carries an unusable
        // digest. The lookup must match the whole file name to reach the second line.
        server.serve(downloads + "SHA256SUMS",
                     qtest::Reply::ok("00  cpython-3.12.7+" + tag + "-" + triple + "-install_only.tar.gz\n" +
                                      sha256Hex(real) + "  " + asset + "\n"));
        server.serve("/repos/astral-sh/python-build-standalone/attestations/" +
                         http::encodePathSegment("sha256:" + sha256Hex(bytes)) + "?per_page=30",
                     qtest::Reply::ok(json{{"attestations", json::array({{{"bundle", json::parse(qtest::readFile(
                                                                              work / "sig" / (bundle + ".json")))}}})}}
                                          .dump()));
    }
};

TEST_F(PythonInstall, VerifiedLiftedLinkedAndPatched) {
    const std::string bytes = qtest::readFile(work / "python.tar.gz");
    publish("python", bytes);
    // Only 3.12 is requested; the patch version 3.12.7 has to be resolved from the release's
    // files.
    auto result = testbed({"install", "python", "3.12"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const fs::path install = root / "python/3.12.7";
    auto manifest = json::parse(qtest::readFile(install / ".quillfen-install.json"));
    EXPECT_EQ(manifest["verified"],
              json::array({"sha256 " + sha256Hex(bytes) + " matches the release's SHA256SUMS",
                           "GitHub attestation by astral-sh/python-build-standalone (workflow "
                           ".github/workflows/release.yml@refs/heads/main)"}));
    // The archive nests its tree under python/install; after the install those contents sit
    // directly in the version folder.
    EXPECT_FALSE(fs::exists(install / "install"));
    // The archive ships only python3. The python link is added by the install and is relative, so
    // it does not contain the store's path.
    EXPECT_EQ(fs::read_symlink(install / "bin/python"), "python3");
    // The file is rewritten, not just searched and replaced: quotes become double, clang becomes
    // cc, a PYTHON_BUILD_STANDALONE entry is added and the prefix becomes the install path.
    // jsonString escapes the quote in the store's name, as the program must.
    EXPECT_EQ(qtest::readFile(install / "lib/python3.12/_sysconfigdata__linux.py"),
              "# system configuration generated and used by the sysconfig module\nbuild_time_vars = {\n"
              "    \"CC\": \"cc -pthread\",\n    \"PYTHON_BUILD_STANDALONE\": 1,\n    \"prefix\": " +
                  quillfen::platform::jsonString(install.string()) + "\n}\n");
    EXPECT_TRUE(fs::exists(home.cache() / ("quillfen/runtimes/python-tags/" + tag + "-" + triple)));
}

TEST_F(PythonInstall, TamperingIsRefused) {
    const std::string bytes = qtest::readFile(work / "python.tar.gz");
    // The real bytes are passed explicitly in the first case, because publish() here serves
    // exactly what it is given and does not replace an empty string with the real archive.
    const std::vector<Tampering> cases = {
        {"another workflow", "python-other-workflow", bytes,
         "verifying python 3.12.7: no GitHub attestation of astral-sh/python-build-standalone verifies for this "
         "download: the attestation was signed by .github/workflows/other.yml, not "
         "astral-sh/python-build-standalone's release workflow (.github/workflows/release.yml)"},
        {"changed archive", "python", qtest::readFile(work / "gleam.tar.gz"),
         "the download does not match its checksum from the release's SHA256SUMS"},
    };
    expectRefused("python", {"install", "python", "3.12"}, cases,
                  [this](const std::string& bundle, const std::string& archive) { publish(bundle, archive); });
}

} // namespace
