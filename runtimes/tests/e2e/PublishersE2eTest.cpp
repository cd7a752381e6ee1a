/*
 * Runs the testbed program as a child process against a loopback HTTPS server and checks what it
 * lists, installs and refuses for Go, Bun, Deno, Dart and .NET. A test builds an archive in
 * memory, serves it beside the index, checksums or signatures that publisher offers, then runs the
 * program and reads its output, exit code and install manifest. The program gets its settings from
 * testbed.json and environment variables, so both must be in place, and the replies served, before
 * it starts. The refusal cases break or withhold one proof at a time, so that the expected message
 * can come from that proof alone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sys/stat.h>

#include "runtimes/src/providers/Listings.hpp"
#include "runtimes/src/providers/deno/Deno.hpp"
#include "runtimes/src/providers/dart/Dart.hpp"
#include "runtimes/src/sumdb/Sumdb.hpp"
#include "runtimes/tests/ArchiveKit.hpp"
#include "runtimes/tests/DotnetKit.hpp"
#include "runtimes/tests/FakeCodesign.hpp"
#include "runtimes/tests/SumdbKit.hpp"
#include "runtimes/tests/e2e/Program.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::testkit;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using json = nlohmann::json;

namespace {

// EVP_Digest reports how many bytes it wrote, 64 for SHA-512, and that length bounds the view
// because the digest buffer is larger and has no terminator. The result is 128 hex characters.
std::string sha512Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha512(), nullptr);
    return util::hexEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// Installs from the loopback server laid out as each publisher lays out its site.
class Publishers : public ::testing::Test {
protected:
    // Declaration order matters here: ca and root are built from home, and server from ca, so each
    // must come after what it uses. Destruction runs the other way, which takes the server down
    // before the directory its certificates live in.
    qtest::TempHome home;
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    fs::path root = home.root() / "store";
    // The Go test signs its tree note with this same signer, whose verifier key configure() hands
    // to the program.
    NoteSigner signer{"sum.test"};
    // Read by configure() when it writes the file, so a test that changes it must call configure()
    // again before running the program.
    uint32_t target = targets::host();
    // The port is part of the text because the Go manifest entries name the server as host and
    // port.
    std::string host = "127.0.0.1:" + std::to_string(server.port());

    // The configuration is written first and the variables then point the child at it and at a
    // store inside the temporary home. GITHUB_TOKEN is given no value, so a token in the
    // developer's shell has no part in the result.
    void SetUp() override {
        configure(json::object());
        home.setEnv("QUILLFEN_TESTBED_CONFIG", (home.root() / "testbed.json").string());
        home.setEnv("QUILLFEN_RUNTIMES", root.string());
        home.setEnv("GITHUB_TOKEN", std::nullopt);
    }
    // Rebuilds the whole file from the defaults and the current target, so keys passed in an
    // earlier call are lost unless passed again. Keys in extra replace defaults of the same name.
    void configure(const json& extra) {
        json config = {{"base", server.base()},           {"ca_file", ca.caFile().string()},
                       {"pause_ms", 1},                   {"head_timeout_ms", 5000},
                       {"install_target", target},        {"go_sumdb_key", signer.verifierKey()}};
        config.update(extra);
        qtest::writeFile(home.root() / "testbed.json", config.dump());
    }
    // The program path goes in front of the arguments as the child's first element. args is taken
    // by value, so the insertion does not touch the caller's list.
    Outcome testbed(std::vector<std::string> args) {
        args.insert(args.begin(), std::string(QUILLFEN_BIN_DIR) + "/quillfen-runtimes-testbed");
        Child child(args);
        return child.finish();
    }
    // Parsing throws if the manifest is absent or malformed, which is why callers assert a zero
    // exit code before they read it.
    json manifest(const std::string& tool, const std::string& version) {
        return json::parse(qtest::readFile(root / tool / version / ".quillfen-install.json"));
    }
    // Calls share one scratch path, so a caller must keep the returned bytes and not rely on the
    // file after another call.
    std::string archiveBytes(const std::vector<E>& entries, ArchiveFormat format) {
        fs::path file = home.root() / "archive.tmp";
        writeArchive(file, entries, format);
        return qtest::readFile(file);
    }
    // A refusal means three things together: exit code 1, the given text somewhere in the error
    // output, and no directory for that version in the store. The last one catches an install that
    // fails its check but leaves files behind.
    void expectRefused(const Outcome& result, const std::string& text, const std::string& tool,
                       const std::string& version) {
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(text), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(root / tool / version));
    }
};

TEST_F(Publishers, GoIsProvedByIndexChecksumFileAndChecksumDatabase) {
    const std::string arch(providers::go::archiveArch(target));
    // Also leaves the archive on disk under its own name, because sumdb::archiveHash below reads a
    // file and not bytes.
    auto publish = [&](const std::string& version) {
        const std::string file = "go" + version + ".linux-" + arch + ".tar.gz";
        // The entries cover what the install keeps and drops: the directories api and test are
        // expected to be gone afterwards, while doc, here a plain file, is expected to stay.
        std::string bytes = archiveBytes({{'d', "go/"},
                                          {'f', "go/bin/go", "#!/bin/sh\necho go version go" + version + "\n", 0755},
                                          {'f', "go/VERSION", "go" + version + "\n"},
                                          {'f', "go/src/go.mod", "module std\n"},
                                          {'f', "go/api/next.txt", "x"},
                                          {'f', "go/test/run.go", "x"},
                                          {'f', "go/doc", "a file, kept"}},
                                         ArchiveFormat::tar_gz);
        qtest::writeFile(home.root() / file, bytes);
        server.serve("/dl/go/" + file, qtest::Reply::ok(bytes));
        server.serve("/dl/go/" + file + ".sha256", qtest::Reply::ok(sha256Hex(bytes) + "\n"));
        return std::make_pair(file, bytes);
    };
    auto [file, bytes] = publish("1.22.0");
    auto [badFile, badBytes] = publish("1.22.1");
    // Each row says stable and gives size 1. The release candidate is still expected to be hidden
    // by default, so the flag alone does not decide that, and 1.22.0 installs although its archive
    // is larger than 1 byte.
    auto row = [&](const std::string& version, const std::string& name, const std::string& sha) {
        return json{{"version", "go" + version},
                    {"stable", true},
                    {"files", json::array({{{"filename", name}, {"os", "linux"}, {"arch", arch},
                                            {"sha256", sha}, {"kind", "archive"}, {"size", 1}}})}};
    };
    // The row for go1 has a one-part version and is expected in neither listing, while 1.21rc2 is
    // expected with --all. The other two carry the true hashes of their archives.
    json rows = json::array({row("1", "go1.linux-" + arch + ".tar.gz", sha256Hex("x")),
                             row("1.21rc2", "go1.21rc2.linux-" + arch + ".tar.gz", sha256Hex("y")),
                             row("1.22.0", file, sha256Hex(bytes)), row("1.22.1", badFile, sha256Hex(badBytes))});
    server.serve("/go.dev/dl/?mode=json&include=all", qtest::Reply::ok(rows.dump()));
    // The log holds both toolchains; 1.22.1's record logs another hash than its archive has.
    const std::string module = "golang.org/toolchain";
    auto version = [&](const std::string& v) { return "v0.0.1-go" + v + ".linux-" + arch; };
    TestLog log;
    // Fills records 0 to 4, giving a tree of 5. Records 3 and 4 are then overwritten, which has to
    // happen before the tiles and the root are computed, or the proofs would be for other
    // contents.
    for (int i = 0; i < 5; ++i) {
        log.records.push_back("example.com/m v1.0." + std::to_string(i) + " h1:x\n");
    }
    std::string goodHash = sumdb::archiveHash(home.root() / file, module + "@" + version("1.22.0"));
    log.records[3] = module + " " + version("1.22.0") + " " + goodHash + "\n";
    // This record is a genuine member of the signed tree, so its inclusion proof holds and the
    // mismatch shows up when the archive's own files are hashed.
    log.records[4] = module + " " + version("1.22.1") + " " + goodHash + "\n";
    log.serveTiles(server, "/sumdb");
    std::string note = log.noteText(5, log.root());
    // The signature is computed over the note text as it stands before the append. The added
    // newline makes the blank line that separates text from signature.
    note += "\n" + signer.signatureLine(note);
    // A lookup reply is the record number, the record, a blank line and the signed note. Each
    // record already ends in a newline, so the extra one makes the blank line; for 1.22.0 the
    // reply starts with "3".
    for (int id : {3, 4}) {
        std::string v = version(id == 3 ? "1.22.0" : "1.22.1");
        server.serve("/sumdb/lookup/" + module + "@" + v,
                     qtest::Reply::ok(std::to_string(id) + "\n" + log.records[id] + "\n" + note));
    }

    auto listed = testbed({"list-remote", "go"});
    EXPECT_EQ(listed.out, "1.22.0\n1.22.1\n") << listed.err;
    EXPECT_EQ(testbed({"list-remote", "--all", "go"}).out, "1.21rc2\n1.22.0\n1.22.1\n");

    auto result = testbed({"install", "go@1.22.0"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string sha = sha256Hex(bytes);
    // The array is compared whole, so the order of the proofs counts as well as their wording:
    // index, checksum file, then database.
    EXPECT_EQ(manifest("go", "1.22.0")["verified"],
              json::array({"sha256 " + sha + " matches " + host + "'s release index",
                           "sha256 " + sha + " matches " + file + ".sha256",
                           "files match " + module + "@" + version("1.22.0") + " " + goodHash + " in " + host +
                               " (record 3, signed tree of 5, inclusion proof)"}));
    const fs::path install = root / "go/1.22.0";
    EXPECT_FALSE(fs::exists(install / "api"));
    EXPECT_FALSE(fs::exists(install / "test"));
    EXPECT_TRUE(fs::is_regular_file(install / "doc"));
    EXPECT_TRUE(fs::is_regular_file(install / "bin/go"));

    // The expected text stops just before the computed hash, which depends on the archive bytes.
    expectRefused(testbed({"install", "go@1.22.1"}),
                  "verifying go 1.22.1: checking Go 1.22.1 against Go's checksum database: the archive's files hash to ",
                  "go", "1.22.1");
}

TEST_F(Publishers, BunFromItsGithubReleasesWithItsGate) {
    const std::string zip(providers::bun::archiveName(target));
    // Drops the four characters of ".zip", so bun-darwin-aarch64.zip would give
    // bun-darwin-aarch64, the folder the archive keeps its binary in.
    const std::string folder = zip.substr(0, zip.size() - 4);
    auto release = [&](const std::string& tag, bool draft = false) {
        return json{{"tag_name", tag}, {"draft", draft}, {"prerelease", false},
                    {"published_at", "2024-07-01T00:00:00Z"},
                    {"assets", json::array({{{"name", zip}, {"browser_download_url", "x"}, {"size", 1}}})}};
    };
    // Of these six, just 1.0.24 and 1.1.20 are expected in the listing. 1.2.0 is a draft; 1.1.1,
    // 1.0.26 and 1.0.23 are neither drafts nor prereleases, so their absence shows the version
    // gate at work.
    json list = json::array({release("bun-v1.2.0", true), release("bun-v1.1.20"), release("bun-v1.1.1"),
                             release("bun-v1.0.26"), release("bun-v1.0.24"), release("bun-v1.0.23")});
    server.serve("/repos/oven-sh/bun/releases?per_page=100&page=1", qtest::Reply::ok(list.dump()));
    std::string bytes = archiveBytes({{'f', folder + "/bun", "#!/bin/sh\necho 1.1.20\n", 0755}}, ArchiveFormat::zip);
    const std::string base = "/download/oven-sh/bun/releases/download/bun-v1.1.20/";
    server.serve(base + zip, qtest::Reply::ok(bytes));
    // The first row belongs to another file, so the checksum has to be found by name and not by
    // position.
    server.serve(base + "SHASUMS256.txt", qtest::Reply::ok("00  other.zip\n" + sha256Hex(bytes) + "  " + zip + "\n"));

    EXPECT_EQ(testbed({"list-remote", "bun"}).out, "1.0.24\n1.1.20\n");
    auto result = testbed({"install", "bun@1.1.20"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(manifest("bun", "1.1.20")["verified"],
              json::array({"sha256 " + sha256Hex(bytes) + " matches the release's SHASUMS256.txt"}));
    // The link target is relative, so it resolves to the bun beside it wherever the install
    // directory sits.
    EXPECT_EQ(fs::read_symlink(root / "bun/1.1.20/bin/bunx"), "bun");

    // The zip is served but no SHASUMS256.txt, so a version that is listed can still be refused at
    // install.
    server.serve("/download/oven-sh/bun/releases/download/bun-v1.0.24/" + zip, qtest::Reply::ok(bytes));
    expectRefused(testbed({"install", "bun@1.0.24"}),
                  "verifying bun 1.0.24: Bun 1.0.24 has no published checksums; refusing to install it", "bun",
                  "1.0.24");
}

TEST_F(Publishers, BunForAppleSiliconNeedsItsDeveloperIdOnEveryMachOFile) {
    // Must be set before configure() below, which copies it into the file. With the target taken
    // from there, the macOS rules can be tested on another host.
    target = targets::apple_silicon;
    const fs::path log = home.root() / "codesign.log";
    const fs::path fake = home.root() / "codesign";
    writeFakeCodesign(fake, log);
    configure({{"codesign", fake.string()}});
    json list = json::array({{{"tag_name", "bun-v1.1.20"}, {"draft", false}, {"prerelease", false},
                              {"assets", json::array({{{"name", "bun-darwin-aarch64.zip"},
                                                       {"browser_download_url", "x"}}})}}});
    server.serve("/repos/oven-sh/bun/releases?per_page=100&page=1", qtest::Reply::ok(list.dump()));
    const std::string base = "/download/oven-sh/bun/releases/download/bun-v1.1.20/";
    // Replaces the zip and its checksum file together, so the checksum agrees in both runs and the
    // signature check decides. The helper starts with the Mach-O magic bytes, which marks it as a
    // file to check though it is not the main program; its bytes stay the same and just its name
    // changes.
    auto publish = [&](const std::string& helper) {
        std::string bytes = archiveBytes({{'f', "bun-darwin-aarch64/bun", "#!/bin/sh\necho 1.1.20\n", 0755},
                                          {'f', "bun-darwin-aarch64/" + helper, "\xCF\xFA\xED\xFE rest"}},
                                         ArchiveFormat::zip);
        server.serve(base + "bun-darwin-aarch64.zip", qtest::Reply::ok(bytes));
        server.serve(base + "SHASUMS256.txt", qtest::Reply::ok(sha256Hex(bytes) + "  bun-darwin-aarch64.zip\n"));
        return bytes;
    };
    publish("unsigned-helper.dylib");
    expectRefused(testbed({"install", "bun@1.1.20"}), "unsigned-helper.dylib is not signed by Developer ID team 7FRXF46ZSN: ",
                  "bun", "1.1.20");
    std::string bytes = publish("helper.dylib");
    auto result = testbed({"install", "bun@1.1.20"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(manifest("bun", "1.1.20")["verified"],
              json::array({"sha256 " + sha256Hex(bytes) + " matches the release's SHASUMS256.txt",
                           "bun: Developer ID Application signature of team 7FRXF46ZSN (codesign --verify --strict)"}));
    // Looks at how the tool was called, not just at the verdict: the locale setting, the strict
    // verification and the start of the signing requirement must appear in this order, separated
    // by tabs.
    EXPECT_NE(qtest::readFile(log).find("LC_ALL=C\t--verify\t--strict\t-R=anchor apple generic and"), std::string::npos);
}

TEST_F(Publishers, DenoFromItsVersionsDocument) {
    // Two entries are malformed on purpose: "1.40.0" lacks the leading v and "v" has no version
    // after it. Neither is expected in a listing, even with --all.
    json versions = {{"cli", {"v2.0.0-rc.1", "v1.38.3", "v1.38.2", "v1.38.1", "v1.38.0", "1.40.0", "v"}}};
    server.serve("/deno.com/versions.json", qtest::Reply::ok(versions.dump()));
    const std::string zip = providers::deno::archiveName(target);
    std::string bytes = archiveBytes({{'f', "deno", "#!/bin/sh\necho deno 1.38.3\n", 0755}}, ArchiveFormat::zip);
    server.serve("/dl.deno.land/release/v1.38.3/" + zip, qtest::Reply::ok(bytes));
    server.serve("/dl.deno.land/release/v1.38.3/" + zip + ".sha256sum",
                 qtest::Reply::ok(sha256Hex(bytes) + "  " + zip + "\n"));

    // A Linux zip has no macOS signature to lack: the versions before 1.38.1 are listed,
    // and their published checksum decides.
    EXPECT_EQ(testbed({"list-remote", "deno"}).out, "1.38.0\n1.38.1\n1.38.2\n1.38.3\n");
    EXPECT_EQ(testbed({"list-remote", "--all", "deno"}).out, "1.38.0\n1.38.1\n1.38.2\n1.38.3\n2.0.0-rc.1\n");
    auto result = testbed({"install", "deno@1.38.3"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(manifest("deno", "1.38.3")["verified"],
              json::array({"sha256 " + sha256Hex(bytes) + " matches " + zip + ".sha256sum"}));
    // The archive holds a single file, so this directory must have been made by the install
    // itself.
    EXPECT_TRUE(fs::is_directory(root / "deno/1.38.3/.deno/bin"));

    // Sixty-four letters a have the shape of a SHA-256 in hex but not the right value, so the
    // refusal is for a mismatch and not for an unreadable checksum file.
    server.serve("/dl.deno.land/release/v1.38.1/" + zip, qtest::Reply::ok(bytes));
    server.serve("/dl.deno.land/release/v1.38.1/" + zip + ".sha256sum",
                 qtest::Reply::ok(std::string(64, 'a') + "  " + zip + "\n"));
    expectRefused(testbed({"install", "deno@1.38.1"}), "the download does not match its checksum from " + zip +
                                                           ".sha256sum",
                  "deno", "1.38.1");

    // First served without a checksum file and refused, then installed once the file appears. The
    // second run shows that an earlier refusal does not block a later attempt.
    server.serve("/dl.deno.land/release/v1.38.0/" + zip, qtest::Reply::ok(bytes));
    expectRefused(testbed({"install", "deno@1.38.0"}), "Deno 1.38.0 has no published checksum; refusing to install it",
                  "deno", "1.38.0");
    server.serve("/dl.deno.land/release/v1.38.0/" + zip + ".sha256sum",
                 qtest::Reply::ok(sha256Hex(bytes) + "  " + zip + "\n"));
    result = testbed({"install", "deno@1.38.0"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(manifest("deno", "1.38.0")["verified"],
              json::array({"sha256 " + sha256Hex(bytes) + " matches " + zip + ".sha256sum"}));
}

TEST_F(Publishers, DartFromThePagedArchiveListing) {
    const std::string first = "/storage/storage/v1/b/dart-archive/o?prefix=channels/stable/release/&delimiter=/";
    // Of the four prefixes, 2.13.4 alone is expected in the listing. "latest" and "30188" are not
    // three-part versions, and 2.5.1 is left out although it is one.
    json page1 = {{"prefixes",
                   {"channels/stable/release/2.5.1/", "channels/stable/release/2.13.4/",
                    "channels/stable/release/latest/", "channels/stable/release/30188/"}},
                  {"nextPageToken", "tok 2"}};
    // This page names its own token again. The listing must stop here and still succeed, not
    // request the same page for ever.
    json page2 = {{"prefixes", {"channels/stable/release/3.5.1/"}}, {"nextPageToken", "tok 2"}};
    server.serve(first, qtest::Reply::ok(page1.dump()));
    // The space in the token has to be percent-encoded in the query, so "tok 2" is requested as
    // tok%202.
    server.serve(first + "&pageToken=tok%202", qtest::Reply::ok(page2.dump()));
    const std::string zip = providers::dart::archiveName(target);
    std::string bytes =
        archiveBytes({{'f', "dart-sdk/bin/dart", "#!/bin/sh\necho Dart SDK version: 3.5.1\n", 0755}}, ArchiveFormat::zip);
    const std::string base = "/storage/dart-archive/channels/stable/release/3.5.1/sdk/" + zip;
    server.serve(base, qtest::Reply::ok(bytes));
    // Here the separator is a space and an asterisk, the binary-mode form of sha256sum output,
    // where the Deno test uses two spaces.
    server.serve(base + ".sha256sum", qtest::Reply::ok(sha256Hex(bytes) + " *" + zip + "\n"));

    EXPECT_EQ(testbed({"list-remote", "dart"}).out, "2.13.4\n3.5.1\n");
    auto result = testbed({"install", "dart@3.5.1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(manifest("dart", "3.5.1")["verified"],
              json::array({"sha256 " + sha256Hex(bytes) + " matches " + zip + ".sha256sum"}));

    // A service that never stops naming new pages fails the listing after 100 of them.
    for (int page = 1; page <= 100; ++page) {
        // Page n names token t(n+1): page 1 names t2 and page 100 names t101. No token repeats, so
        // the repeated-token stop seen above cannot end this listing and the page limit has to.
        json again = {{"prefixes", json::array()}, {"nextPageToken", "t" + std::to_string(page + 1)}};
        server.serve(page == 1 ? first : first + "&pageToken=t" + std::to_string(page), qtest::Reply::ok(again.dump()));
    }
    // Asks for a refresh because this test has already listed dart once, with different pages.
    auto endless = testbed({"list-remote", "--refresh", "dart"});
    EXPECT_EQ(endless.exitCode, 1);
    EXPECT_NE(endless.err.find("the Dart release listing goes on for more than 100 pages"), std::string::npos)
        << endless.err;
    // Page 100 is the last one fetched; the token it names must not be followed.
    EXPECT_EQ(server.count(first + "&pageToken=t101"), 0u);
}

// Adds a signed .NET release index and channel document to the server. The base class members
// exist before these are initialised, so kit and channelUrl can use home and server.
class DotnetPublisher : public Publishers {
protected:
    SigningKit kit{home.root() / "kit"};
    std::string channelUrl = server.base() + "/dotnet/release-metadata/9.0/releases.json";
    std::string archive;
    std::string channelDoc;

    void SetUp() override {
        Publishers::SetUp();
        // The base SetUp has already written a configuration; this second call writes it again
        // with the root certificate of the test's signing kit, so that signatures made by kit can
        // be verified.
        configure({{"dotnet_root_file", kit.rootDerFile().string()}});
        const std::string rid = target == targets::linux_arm64 ? "linux-arm64" : "linux-x64";
        const std::string file = "dotnet-sdk-9.0.100-" + rid + ".tar.gz";
        archive = archiveBytes({{'f', "dotnet", "#!/bin/sh\necho '9.0.100 [/sdk]'\n", 0755},
                                {'f', "sdk/9.0.100/dotnet.dll", "dll"}},
                               ArchiveFormat::tar_gz);
        server.serve("/dotnet/Sdk/9.0.100/" + file, qtest::Reply::ok(archive));
        const json signature = {{"file", "releases.json.3.p7s"}, {"expiration", "2099-01-01T00:00:00Z"}};
        // The document is dumped once and kept as a string, because the signature covers exact
        // bytes: the same string is served, signed, and later altered by the tampering test.
        channelDoc = json{{"releases",
                           {{{"release-date", "2024-11-12"},
                             {"sdk",
                              {{"version", "9.0.100"},
                               {"files",
                                {{{"rid", rid},
                                  {"url", server.base() + "/dotnet/Sdk/9.0.100/" + file},
                                  {"hash", sha512Hex(archive)}}}}}}}}},
                          {"signature", signature}}
                         .dump();
        json index = {{"releases-index",
                       {{{"channel-version", "9.0"}, {"latest-sdk", "9.0.100"}, {"releases.json", channelUrl}}}},
                      {"signature", {{"file", "releases-index.json.3.p7s"}, {"expiration", "2099-01-01T00:00:00Z"}}}};
        server.serve("/dotnet/release-metadata/releases-index.json", qtest::Reply::ok(index.dump()));
        // Dumping index again gives the same bytes as the served copy, since the JSON object keeps
        // its keys in sorted order.
        server.serve("/dotnet/release-metadata/releases-index.json.3.p7s", qtest::Reply::ok(kit.sign(index.dump())));
        server.serve("/dotnet/release-metadata/9.0/releases.json", qtest::Reply::ok(channelDoc));
        server.serve("/dotnet/release-metadata/9.0/releases.json.3.p7s", qtest::Reply::ok(kit.sign(channelDoc)));
    }
};

TEST_F(DotnetPublisher, SdkFromSignedMetadataWithItsSha512) {
    EXPECT_EQ(testbed({"list-remote", "dotnet"}).out, "9.0.100\n");
    auto result = testbed({"install", "dotnet@9.0.100"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(manifest("dotnet", "9.0.100")["verified"],
              json::array({"sha512 " + sha512Hex(archive) + " matches .NET's signed releases.json"}));
    // Read from inside bin, the target leads one level up to the dotnet file at the top of the
    // install.
    EXPECT_EQ(fs::read_symlink(root / "dotnet/9.0.100/bin/dotnet"), "../dotnet");
    // The second listing takes the channel from its cache.
    EXPECT_EQ(testbed({"list-remote", "--refresh", "dotnet"}).out, "9.0.100\n");
    // The count covers the first listing, the install and the refreshed listing, so one download
    // of the channel document served all three commands.
    EXPECT_EQ(server.count("/dotnet/release-metadata/9.0/releases.json"), 1u);
}

TEST_F(DotnetPublisher, TamperedChannelDocumentIsRefused) {
    // A trailing space leaves the JSON meaning unchanged, so parsing cannot notice it and the
    // byte-level signature must. The index and both signatures stay as SetUp served them, which
    // places the failure at the channel document.
    server.serve("/dotnet/release-metadata/9.0/releases.json", qtest::Reply::ok(channelDoc + " "));
    auto result = testbed({"list-remote", "dotnet"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("checking the .NET 9.0 channel's releases.json against releases.json.3.p7s: the "
                              "signature does not match the file"),
              std::string::npos)
        << result.err;
}

} // namespace
