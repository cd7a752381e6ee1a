/*
 * Makes signing keys for each test, builds and signs small archives, serves them in the layouts of
 * Node.js, Java, Julia and Zig, and has the testbed program install them. The base fixture creates
 * the keys and writes the public halves into the program's settings; a derived SetUp must call it
 * first, then publish a valid release. The tests check the listing and the proofs recorded in the
 * manifest, then spoil the release in steps and expect a refusal with an exact cause. These steps
 * build on one another: a later one often needs the forged archive or checksum that an earlier one
 * left on the server.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "runtimes/src/Provider.hpp"
#include "runtimes/tests/ArchiveKit.hpp"
#include "runtimes/tests/GpgKit.hpp"
#include "runtimes/tests/e2e/Program.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"

// Each publisher's site in its own layout on a loopback mirror, with checksum files and
// signatures made here by gpg and minisign, installed through the testbed program.
using namespace quillfen::runtimes;
using namespace quillfen::runtimes::testkit;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

namespace {

// The tests follow the machine they run on: kArm picks the names under which each publisher files
// that architecture. kHost has to stand first, since globals in one file are initialised in order.
const uint32_t kHost = targets::host();
const bool kArm = targets::isArm64(kHost);

// The order of the members matters: the CA needs home, the server needs the CA, and both keys are
// made by gpg, which must exist before them.
class Providers : public ::testing::Test {
protected:
    qtest::TempHome home;
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    fs::path root = home.root() / "store";
    fs::path project = home.root() / "project";
    Gpg gpg;
    // The id returned here selects the key for signing and also serves as the fingerprint in
    // settings and expected messages. The second key signs just as correctly but is absent from
    // the settings, so its signatures test trust, not arithmetic.
    std::string trusted = gpg.genKey("Release <release@example.test>", "ed25519", "sign");
    std::string stranger = gpg.genKey("Stranger <stranger@example.test>", "ed25519", "sign");
    // Path without a suffix; the public half is stored with .pub added and the secret half with
    // .key.
    fs::path minisignKey = home.root() / "zig";
    fs::path otherMinisignKey = home.root() / "other";
    nlohmann::json config;

    void SetUp() override {
        fs::create_directories(project);
        // An ASSERT inside runTool() leaves only runTool(), so the macro around it is what stops
        // SetUp when a key cannot be made. -W creates the key without a password, as nobody is
        // there to type one.
        for (const auto& key : {minisignKey, otherMinisignKey}) {
            ASSERT_NO_FATAL_FAILURE(
                runTool({"/usr/bin/minisign", "-G", "-W", "-p", key.string() + ".pub", "-s", key.string() + ".key"}));
        }
        // The public key file starts with a comment line, and the settings take the key alone, so
        // the text after the first newline is cut out below.
        std::string pub = qtest::readFile(minisignKey.string() + ".pub");
        // The range tied to the Node key, 20.0.0 to 22.20.0, includes the published 22.11.0. The
        // nested json::array calls are needed because a braced list of pairs that begin with a
        // string would become a JSON object.
        config = {{"base", server.base()},
                  {"ca_file", ca.caFile().string()},
                  {"pause_ms", 1},
                  {"head_timeout_ms", 5000},
                  {"install_target", kHost},
                  {"node_keys", gpg.exportArmored(trusted)},
                  {"node_key_versions", nlohmann::json::array({nlohmann::json::array({trusted, "20.0.0-22.20.0"})})},
                  {"adoptium_key", gpg.exportArmored(trusted)},
                  {"julia_key", gpg.exportArmored(trusted)},
                  {"julia_key_fingerprint", trusted},
                  {"zig_minisign_key", pub.substr(pub.find('\n') + 1)}};
        writeConfig();
        home.setEnv("QUILLFEN_TESTBED_CONFIG", (home.root() / "testbed.json").string());
        home.setEnv("QUILLFEN_RUNTIMES", root.string());
        home.setEnv("GITHUB_TOKEN", std::nullopt);
        home.setEnv("QUILLFEN_RUNTIMES_BIN_NAME", std::nullopt);
    }

    // The program reads this file when it starts, so a test that edits config must call this
    // before its next run.
    void writeConfig() { qtest::writeFile(home.root() / "testbed.json", config.dump()); }

    // Returns void because ASSERT_EQ leaves the function with a plain return.
    static void runTool(std::vector<std::string> argv) {
        qtest::Process::Options options;
        options.argv = std::move(argv);
        auto outcome = qtest::Process(options).finish();
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    }

    // Runs inside the project folder, which is where `use` writes .tool-versions and `current`
    // finds it.
    Outcome testbed(std::vector<std::string> args) {
        args.insert(args.begin(), testbedPath());
        return Child(args, {}, project).finish();
    }

    // Puts every entry below one top folder, as the publishers do, and returns the archive's bytes
    // for serving, hashing and signing. With top "julia-1.11.2" the entry "bin/julia" is stored as
    // "julia-1.11.2/bin/julia".
    std::string makeArchive(const std::string& top, const std::vector<E>& entries, ArchiveFormat format) {
        std::vector<E> all = {{'d', top + "/"}};
        // Copied, not referenced, because the name is changed and the caller's list is const.
        for (auto e : entries) {
            e.name = top + "/" + e.name;
            all.push_back(e);
        }
        fs::path file = home.root() / ("archive-" + top);
        writeArchive(file, all, format);
        return qtest::readFile(file);
    }

    // Signs the bytes separately from the data, at the fixed time kSignTime. Node and Java serve
    // the binary form; Julia needs the armored text, which also fits into a JSON string.
    std::string detachSign(const std::string& key, const std::string& data, bool armored = false) {
        std::vector<std::string> extra;
        if (armored) extra.push_back("--armor");
        return textOf(gpg.sign(key, bytesOf(data), kSignTime, extra));
    }

    // Here trusted is the text of minisign's trusted comment and hides the member of the same
    // name, which is a gpg key. The signature covers that comment too, so the file name inside it
    // cannot be changed without the secret key. Each call overwrites the same two files, and the
    // result must therefore be read before the next one.
    std::string minisign(const fs::path& key, const std::string& data, const std::string& trusted) {
        fs::path file = home.root() / "to-sign";
        qtest::writeFile(file, data);
        runTool({"/usr/bin/minisign", "-S", "-s", key.string() + ".key", "-m", file.string(), "-x",
                 (home.root() / "to-sign.minisig").string(), "-t", trusted});
        return qtest::readFile(home.root() / "to-sign.minisig");
    }

    // One tampering of the mirror and the refusal it must bring (its start, when the
    // verifier's own cause follows).
    struct Tampering {
        std::string name;
        std::function<void()> arrange;
        std::string error;
    };

    // Each tampering, applied in turn, refuses the install and leaves the tool's folder
    // with its lock alone and no download.
    void expectEachRefused(const std::string& tool, const std::vector<std::string>& args,
                           const std::vector<Tampering>& cases) {
        // Nothing is reset between cases: each arrange() works on what the ones before it left
        // behind. Reordering the list, or dropping a case, can change which check refuses the next
        // one.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            c.arrange();
            auto result = testbed(args);
            EXPECT_EQ(result.exitCode, 1);
            const std::string expected = "quillfen-runtimes: " + c.error;
            // An expected text that ends in ": " is a beginning, with the verifier's own words to
            // follow, so it is searched for. Any other text must be the last line in full.
            if (c.error.ends_with(": ")) {
                EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
            } else {
                EXPECT_TRUE(result.err.ends_with(expected + "\n")) << result.err;
            }
            // This also demands that no version is installed beforehand, so a test that has
            // installed the tool must remove its folder first.
            EXPECT_EQ(entryNames(root / tool), std::set<std::string>{".lock"});
            EXPECT_TRUE(entryNames(home.cache() / "quillfen/runtimes" / tool / "downloads").empty());
        }
    }

    // Throws, and so fails the test, if the install left no readable manifest.
    nlohmann::json manifest(const std::string& tool, const std::string& version) {
        return nlohmann::json::parse(qtest::readFile(root / tool / version / ".quillfen-install.json"));
    }
};

// ---- Node.js

class Node : public Providers {
protected:
    const std::string platform = kArm ? "linux-arm64" : "linux-x64";
    // Built from platform, and so declared after it; the same name is used in the URL, in the
    // checksum list and in the expected proofs.
    const std::string file = "node-v22.11.0-" + platform + ".tar.gz";
    const std::string dir = "/node/dist/v22.11.0/";
    std::string archive;
    std::string sums;

    void SetUp() override {
        Providers::SetUp();
        // The rows cover the cases of the listing: two LTS lines with code names, a release
        // without LTS, a candidate, and 21.0.0, which offers a Windows file alone and so has
        // nothing for this machine. They run from newest to oldest, while the program prints the
        // oldest first.
        server.serve("/node/dist/index.json",
                     qtest::Reply::ok(nlohmann::json::array({
                                          {{"version", "v23.1.0"}, {"files", {platform, "osx-arm64-tar"}}, {"lts", false},
                                           {"date", "2024-10-24"}},
                                          {{"version", "v23.0.0-rc.1"}, {"files", {platform}}, {"lts", false}},
                                          {{"version", "v22.11.0"}, {"files", {platform, "osx-x64-tar"}}, {"lts", "Jod"},
                                           {"date", "2024-10-29"}},
                                          {{"version", "v21.0.0"}, {"files", {"win-x64-zip"}}, {"lts", false}},
                                          {{"version", "v20.18.1"}, {"files", {platform}}, {"lts", "Iron"}},
                                      })
                                          .dump()));
        archive = makeArchive("node-v22.11.0-" + platform,
                              {{'f', "bin/node", "#!/bin/sh\necho v22.11.0\n", 0755}, {'f', "README.md", "node"}},
                              ArchiveFormat::tar_gz);
        // A line for another file comes first, so the right digest is found only by looking for
        // the file's name. The signature covers this list and not the archive, which is tied to
        // the key through its digest in the list.
        sums = sha256Hex("other") + "  node-v22.11.0-win-x64.zip\n" + sha256Hex(archive) + "  " + file + "\n";
        publish(archive, sums, detachSign(trusted, sums));
    }

    // Takes the three parts separately, so that a test can forge one and keep the others, or forge
    // several that agree with each other.
    void publish(const std::string& body, const std::string& list, const std::string& signature) {
        server.serve(dir + file, qtest::Reply::ok(body));
        server.serve(dir + "SHASUMS256.txt", qtest::Reply::ok(list));
        server.serve(dir + "SHASUMS256.txt.sig", qtest::Reply::ok(signature));
    }
};

TEST_F(Node, InstallsWithBothProofsAndRunsThroughUseAndExec) {
    // "22" has to settle on 22.11.0 and not on the newer 23.1.0.
    auto result = testbed({"install", "node", "22"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto m = manifest("node", "22.11.0");
    // The order of proofs is part of the check: the list's signature is recorded first, then the
    // digest that relies on it.
    EXPECT_EQ(m["verified"], nlohmann::json::array({"SHASUMS256.txt signed by Node.js release key " + trusted,
                                                    "sha256 " + sha256Hex(archive) + " matches the signed SHASUMS256.txt"}));
    EXPECT_EQ(m["url"], server.base() + dir + file);
    EXPECT_EQ(qtest::readFile(root / "node/22.11.0/bin/node"), "#!/bin/sh\necho v22.11.0\n");

    auto use = testbed({"use", "node", "22"});
    ASSERT_EQ(use.exitCode, 0) << use.err;
    auto current = testbed({"current"});
    // `current` shows the request as it was written, "22", then the real folder with links
    // resolved, then the file that asked for it. The expected path therefore goes through
    // canonical().
    EXPECT_EQ(current.out, "node 22  " + fs::canonical(root / "node/22.11.0").string() + "  (" +
                               (project / ".tool-versions").string() + ")\n");
    // The first node names the tool and the one after -- is the command to run, which must come
    // from the installed version.
    auto exec = testbed({"exec", "node", "--", "node", "--version"});
    EXPECT_EQ(exec.exitCode, 0) << exec.err;
    EXPECT_EQ(exec.out, "v22.11.0\n");
}

TEST_F(Node, ListRemoteKeepsTheLtsAliases) {
    auto text = testbed({"list-remote", "node"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // "Jod" becomes the alias lts-jod in lower case, and each LTS line also gets the plain lts.
    // 23.1.0 has lts false and gets no alias; 21.0.0 does not appear in either listing.
    EXPECT_EQ(text.out, "20.18.1  (lts, lts-iron)\n22.11.0  (lts, lts-jod)\n23.1.0\n");
    EXPECT_EQ(testbed({"list-remote", "node", "--all", "--refresh"}).out,
              "20.18.1  (lts, lts-iron)\n22.11.0  (lts, lts-jod)\n23.0.0-rc.1\n23.1.0\n");
}

TEST_F(Node, EveryTamperingIsRefused) {
    std::string bad = archive;
    // Flips one bit in the middle of the archive: the size stays the same and the digest changes.
    bad[bad.size() / 2] ^= 1;
    // A checksum list that is right for the altered archive, so the digest check would pass and
    // the signature has to catch it.
    std::string forged = sha256Hex(bad) + "  " + file + "\n";
    const std::string prefix = "verifying node 22.11.0: ";
    // The cases move up the chain. First the altered archive meets the genuine list; then a list
    // forged to match carries the old signature; then that list is properly signed by the
    // stranger.
    const std::vector<Tampering> cases = {
        {"archive byte", [&] { publish(bad, sums, detachSign(trusted, sums)); },
         prefix + "the download does not match its checksum from the signed SHASUMS256.txt (expected " +
             sha256Hex(archive) + ", got " + sha256Hex(bad) + ")"},
        {"checksum line", [&] { publish(bad, forged, detachSign(trusted, sums)); },
         prefix + "checking the signature of SHASUMS256.txt: the signature does not match any trusted key"},
        {"signature by another key", [&] { publish(bad, forged, detachSign(stranger, forged)); },
         prefix + "checking the signature of SHASUMS256.txt: the signature does not match any trusted key"},
        {"no signature",
         [&] {
             // publish() serves an empty signature first, and the 404 must come after it to
             // replace that reply.
             publish(archive, sums, "");
             server.serve(dir + "SHASUMS256.txt.sig", qtest::Reply::withStatus(404));
         },
         prefix + "Node 22.11.0 has no signature for its checksums; refusing to install it"},
        {"key not trusted for the version",
         [&] {
             // Restores a valid release, so the version range is the one thing left to refuse.
             // 22.11.0 lies outside 22.5.0 to 22.10.0 when its parts are compared as numbers.
             publish(archive, sums, detachSign(trusted, sums));
             config["node_key_versions"] = nlohmann::json::array({nlohmann::json::array({trusted, "22.5.0-22.10.0"})});
             writeConfig();
         },
         prefix + "checking the signature of SHASUMS256.txt: the signature verifies, but key " + trusted +
             " is not trusted for this release"},
    };
    // No --refresh here: these cases leave index.json alone, so a cached listing does no harm.
    expectEachRefused("node", {"install", "node", "22"}, cases);
}

// ---- Java

class Java : public Providers {
protected:
    const std::string arch = kArm ? "aarch64" : "x64";
    const std::string file = "OpenJDK21U-jdk_" + arch + "_linux_hotspot_21.0.5_11.tar.gz";
    // The archive's path on the mirror; its signature is served at the same path with .sig added.
    const std::string link = "/download/adoptium/temurin21-binaries/releases/download/jdk-21.0.5+11/" + file;
    std::string archive;

    // The server is given the path together with its query, so the program must ask with these
    // parameters in this order. Pages count from 0.
    std::string page(int n) {
        return "/adoptium/v3/assets/feature_releases/21/ga?architecture=" + arch +
               "&os=linux&image_type=jdk&jvm_impl=hotspot&vendor=eclipse&page_size=50&page=" + std::to_string(n);
    }

    void SetUp() override {
        Providers::SetUp();
        // Names 21 as the single feature release, so one set of pages is enough.
        server.serve("/adoptium/v3/info/available_releases", qtest::Reply::ok(R"({"available_releases":[21]})"));
        // This java answers on stderr and leaves stdout empty, which the install has to accept.
        archive = makeArchive("jdk-21.0.5+11",
                              {{'f', "bin/java", "#!/bin/sh\necho 'openjdk version \"21.0.5\"' >&2\n", 0755},
                               {'f', "lib/modules", "modules"}},
                              ArchiveFormat::tar_gz);
        list(sha256Hex(archive));
        // An empty page after the first, where a client that keeps paging finds the end.
        server.serve(page(1), qtest::Reply::ok("[]"));
        server.serve(link, qtest::Reply::ok(archive));
        // The signature is made over the archive itself, unlike Node's, which covers the checksum
        // list.
        server.serve(link + ".sig", qtest::Reply::ok(detachSign(trusted, archive)));
    }

    // Serves page 0 again with the given checksum and the same links, so a test can forge the
    // digest by itself. The 21.0.4 row links to another host, and the listing test expects it to
    // be left out.
    void list(const std::string& checksum) {
        auto binary = [&](const std::string& os, const std::string& url) {
            return nlohmann::json{{"architecture", arch},
                                  {"os", os},
                                  {"image_type", "jdk"},
                                  {"package",
                                   {{"name", file},
                                    {"link", url},
                                    {"checksum", checksum},
                                    {"signature_link", server.base() + link + ".sig"}}}};
        };
        nlohmann::json rows = nlohmann::json::array(
            {{{"timestamp", "2024-10-16T00:00:00Z"},
              {"version_data", {{"semver", "21.0.5+11.0.LTS"}}},
              {"binaries", {binary("linux", server.base() + link)}}},
             {{"version_data", {{"semver", "21.0.4+7.0.LTS"}}},
              {"binaries", {binary("linux", "https://elsewhere.example/" + file)}}}});
        server.serve(page(0), qtest::Reply::ok(rows.dump()));
    }
};

TEST_F(Java, InstallsTheJdkHomeWithBothProofs) {
    auto listed = testbed({"list-remote", "java"});
    // The API's "21.0.5+11.0.LTS" is shown as "21.0.5+11", which is also the name of the installed
    // folder.
    EXPECT_EQ(listed.out, "21.0.5+11\n") << listed.err;
    auto result = testbed({"install", "java", "21"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The reverse of Node's order: here the digest comes from the API and is recorded first,
    // followed by the signature on the archive.
    EXPECT_EQ(manifest("java", "21.0.5+11")["verified"],
              nlohmann::json::array({"sha256 " + sha256Hex(archive) + " matches the Adoptium API",
                                     file + " signed by Adoptium release key " + trusted}));
    // The archive's top folder, jdk-21.0.5+11, is gone from the installed path.
    EXPECT_TRUE(fs::is_regular_file(root / "java/21.0.5+11/bin/java"));
    EXPECT_TRUE(fs::is_regular_file(root / "java/21.0.5+11/lib/modules"));
}

TEST_F(Java, EveryTamperingIsRefused) {
    std::string bad = archive;
    bad[bad.size() / 2] ^= 1;
    const std::string prefix = "verifying java 21.0.5+11: ";
    // The altered archive from the first case stays on the server. The second case lists its
    // digest, so only the old signature is wrong; the third signs it with the stranger's key, and
    // the fourth takes the signature away.
    const std::vector<Tampering> cases = {
        {"archive byte", [&] { server.serve(link, qtest::Reply::ok(bad)); },
         prefix + "the download does not match its checksum from the Adoptium API (expected " + sha256Hex(archive) +
             ", got " + sha256Hex(bad) + ")"},
        {"checksum in the listing", [&] { list(sha256Hex(bad)); },
         prefix + "checking the signature of the JDK archive: the signature does not match any trusted key"},
        {"signature by another key", [&] { server.serve(link + ".sig", qtest::Reply::ok(detachSign(stranger, bad))); },
         prefix + "checking the signature of the JDK archive: the signature does not match any trusted key"},
        {"no signature", [&] { server.serve(link + ".sig", qtest::Reply::withStatus(404)); },
         prefix + "Temurin 21.0.5+11 has no published signature; refusing to install it"},
        {"key", [&] {
             // Puts the genuine archive, digest and signature back, then makes the stranger's key
             // the trusted one. A release that is valid in itself must be refused when its signer
             // is not the key in the settings.
             server.serve(link, qtest::Reply::ok(archive));
             list(sha256Hex(archive));
             server.serve(link + ".sig", qtest::Reply::ok(detachSign(trusted, archive)));
             config["adoptium_key"] = gpg.exportArmored(stranger);
             writeConfig();
         },
         prefix + "checking the signature of the JDK archive: the signature does not match any trusted key"},
    };
    // --refresh is needed because some cases change the listing, and a cached copy would still
    // give the old digest.
    expectEachRefused("java", {"install", "java", "21", "--refresh"}, cases);
}

// ---- Julia

class Julia : public Providers {
protected:
    const std::string file = std::string("julia-1.11.2-linux-") + (kArm ? "aarch64" : "x86_64") + ".tar.gz";
    // The folder says x64 where the file name says x86_64; on ARM both say aarch64.
    const std::string path = std::string("/julia/bin/linux/") + (kArm ? "aarch64" : "x64") + "/1.11/" + file;
    std::string archive;

    void SetUp() override {
        Providers::SetUp();
        archive = makeArchive("julia-1.11.2", {{'f', "bin/julia", "#!/bin/sh\necho julia version 1.11.2\n", 0755}},
                              ArchiveFormat::tar_gz);
        // The same kind of armored signature appears twice, inside versions.json and as a file
        // beside the archive. The tests change them separately.
        list(sha256Hex(archive), detachSign(trusted, archive, true));
        server.serve(path, qtest::Reply::ok(archive));
        server.serve(path + ".asc", qtest::Reply::ok(detachSign(trusted, archive, true)));
    }

    void list(const std::string& checksum, const std::string& asc) {
        auto entry = [&](const std::string& version, bool stable) {
            std::string p = path;
            // "1.11/julia-1.11.2" is 5 + 6 + 6 = 17 characters. For 1.12.0 it is replaced by
            // "1.12/julia-1.12.0", the first four characters of the version giving the folder.
            // This relies on versions whose major and minor parts fill exactly four characters.
            p.replace(p.find("1.11/julia-1.11.2"), 17, version.substr(0, 4) + "/julia-" + version);
            return nlohmann::json{{"stable", stable},
                                  {"files",
                                   {{{"os", "linux"},
                                     {"arch", kArm ? "aarch64" : "x86_64"},
                                     {"kind", "archive"},
                                     {"extension", "tar.gz"},
                                     {"url", server.base() + p},
                                     {"sha256", checksum},
                                     {"asc", asc}}}}};
        };
        // 1.12.0 is marked as not stable, so it shows up under --all alone. Its archive is not
        // served, as no test installs it.
        nlohmann::json doc = {{"1.11.2", entry("1.11.2", true)}, {"1.12.0", entry("1.12.0", false)}};
        server.serve("/julia/bin/versions.json", qtest::Reply::ok(doc.dump()));
    }
};

TEST_F(Julia, ListsInstallsAndRefusesTampering) {
    EXPECT_EQ(testbed({"list-remote", "julia"}).out, "1.11.2\n");
    EXPECT_EQ(testbed({"list-remote", "julia", "--all"}).out, "1.11.2\n1.12.0\n");
    auto result = testbed({"install", "julia", "1.11"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string label = server.base().substr(8) + "'s versions.json";
    EXPECT_EQ(manifest("julia", "1.11.2")["verified"],
              nlohmann::json::array({"sha256 " + sha256Hex(archive) + " matches " + label,
                                     file + " signed by Julia release key " + trusted}));
    // Without this, the release installed above would still be in the store, and the check for a
    // folder with nothing but its lock would fail.
    fs::remove_all(root / "julia");

    std::string bad = archive;
    bad[bad.size() / 2] ^= 1;
    const std::string prefix = "verifying julia 1.11.2: ";
    // After the first case the altered archive remains. Its digest is then put in the listing
    // while the listed signature stays as it was, so the signature check has to refuse it; the
    // last two cases change the .asc file alone.
    const std::vector<Tampering> cases = {
        {"archive byte", [&] { server.serve(path, qtest::Reply::ok(bad)); },
         prefix + "the download does not match its checksum from " + label + " (expected " + sha256Hex(archive) +
             ", got " + sha256Hex(bad) + ")"},
        {"checksum in the listing", [&] { list(sha256Hex(bad), detachSign(trusted, archive, true)); },
         prefix + "checking the signature of " + file + ": the signature does not match any trusted key"},
        {"no signature", [&] { server.serve(path + ".asc", qtest::Reply::withStatus(404)); },
         prefix + "Julia 1.11.2 has no signature (" + file + ".asc); refusing to install it"},
        {"signature by another key",
         [&] { server.serve(path + ".asc", qtest::Reply::ok(detachSign(stranger, bad, true))); },
         prefix + "checking the signature of " + file + ": the signature does not match any trusted key"},
    };
    expectEachRefused("julia", {"install", "julia", "1.11", "--refresh"}, cases);
    // A listing whose signature names another key has nothing to install.
    list(sha256Hex(archive), detachSign(stranger, archive, true));
    // --refresh again, or the listing cached by the last case, with its trusted signature, would
    // answer.
    EXPECT_EQ(testbed({"list-remote", "julia", "--refresh"}).out, "");
}

// ---- Zig

class Zig : public Providers {
protected:
    // Used both in the file name and as the key of this machine's entry in index.json.
    const std::string build = std::string(kArm ? "aarch64" : "x86_64") + "-linux";
    const std::string file = std::string("zig-") + build + "-0.13.0.tar.xz";
    const std::string path = "/zig/download/0.13.0/" + file;
    std::string archive;

    void SetUp() override {
        Providers::SetUp();
        // The program sits at the top of this archive, with no bin folder, and the format is xz
        // instead of gzip.
        archive = makeArchive("zig-" + build + "-0.13.0",
                              {{'f', "zig", "#!/bin/sh\necho 0.13.0\n", 0755}, {'f', "lib/std.zig", "std"}},
                              ArchiveFormat::tar_xz);
        list(sha256Hex(archive));
        server.serve(path, qtest::Reply::ok(archive));
        server.serve(path + ".minisig", qtest::Reply::ok(minisign(minisignKey, archive, comment(file))));
    }

    // Fields separated by tabs. The verifier compares the file: part with the name of the
    // download, so the comment has to name the archive it signs.
    static std::string comment(const std::string& name) { return "timestamp:1717800000\tfile:" + name + "\thashed"; }

    // Three entries, one of them installable: master is a development build, and 0.9.1 has a
    // Windows build and none for this machine. The plain listing must show 0.13.0 alone.
    void list(const std::string& checksum) {
        nlohmann::json doc = {
            {"master", {{"version", "0.14.0-dev.1+abc"}, {build, {{"tarball", server.base() + "/zig/download/x"}, {"shasum", checksum}}}}},
            {"0.13.0", {{"date", "2024-06-07"}, {build, {{"tarball", server.base() + path}, {"shasum", checksum}}}}},
            {"0.9.1", {{"date", "2022-02-14"}, {"x86_64-windows", {{"tarball", "x"}, {"shasum", checksum}}}}},
        };
        server.serve("/zig/download/index.json", qtest::Reply::ok(doc.dump()));
    }
};

TEST_F(Zig, ListsInstallsAndRefusesTampering) {
    EXPECT_EQ(testbed({"list-remote", "zig"}).out, "0.13.0\n");
    auto result = testbed({"install", "zig", "0.13"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string location = server.base().substr(8) + "/zig/download/index.json";
    EXPECT_EQ(manifest("zig", "0.13.0")["verified"],
              nlohmann::json::array({"sha256 " + sha256Hex(archive) + " matches " + location,
                                     "minisign signature " + file + ".minisig verifies with Zig's key (" + comment(file) + ")"}));
    // The install adds bin/zig as a link to the program at the top of the folder. The target is
    // relative to bin, so it does not contain the store's path.
    EXPECT_EQ(fs::read_symlink(root / "zig/0.13.0/bin/zig"), "../zig");
    // Clears the successful install, so that the refusals below start from an empty store.
    fs::remove_all(root / "zig");

    std::string bad = archive;
    bad[bad.size() / 2] ^= 1;
    const std::string prefix = "verifying zig 0.13.0: ";
    // Once the index lists the altered archive's digest, minisign is what stands in the way. The
    // third case has a valid signature by the right key, refused because its comment names
    // zig.tar.xz; the message shows the tabs as \t. The fourth names the right file but is signed
    // with the other key. Two texts end in ": " because the verifier's cause follows.
    const std::vector<Tampering> cases = {
        {"archive byte", [&] { server.serve(path, qtest::Reply::ok(bad)); },
         prefix + "the download does not match its checksum from " + location + " (expected " + sha256Hex(archive) +
             ", got " + sha256Hex(bad) + ")"},
        {"checksum in the index", [&] { list(sha256Hex(bad)); },
         prefix + "the download does not match its minisign signature: "},
        {"signature for another file",
         [&] { server.serve(path + ".minisig", qtest::Reply::ok(minisign(minisignKey, bad, comment("zig.tar.xz")))); },
         prefix + "the minisign signature is for another file (trusted comment \"timestamp:1717800000\\tfile:zig.tar.xz\\thashed\", expected file:" + file + ")"},
        {"signature by another key",
         [&] { server.serve(path + ".minisig", qtest::Reply::ok(minisign(otherMinisignKey, bad, comment(file)))); },
         prefix + "the minisign signature is not from Zig's key or not prehashed: "},
        {"no signature", [&] { server.serve(path + ".minisig", qtest::Reply::withStatus(404)); },
         prefix + "Zig 0.13.0 has no published minisign signature; refusing to install it"},
    };
    // The index changes in the second case, so each run has to fetch it anew.
    expectEachRefused("zig", {"install", "zig", "0.13", "--refresh"}, cases);
}

} // namespace
