/*
 * Runs the testbed program as a child process against a loopback HTTPS server and checks its exit
 * codes, exact output, JSON events and the folders it leaves behind. The fixture publishes a small
 * tool whose executable is a shell script, and hands the server's address and CA to the program
 * through a settings file named in the environment. A test changes what the server answers or what
 * the settings say, runs a command to its end, then reads its streams and the disk. Replies and
 * settings last for the whole test, so a later run sees what an earlier step arranged.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <utime.h>

#include "runtimes/tests/ArchiveKit.hpp"
#include "runtimes/tests/e2e/Program.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::testkit;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

namespace {

std::set<std::string> names(const fs::path& folder) { return entryNames(folder); }

// Parses --json output, one document per line. parse() throws on anything that is not JSON, so a
// stray plain line on stdout fails the test. The last line needs its newline too, because the next
// start is taken from the newline's position: for "{}\n[]\n" the newlines at 2 and 5 give
// substr(0, 2) and substr(3, 2), and start ends at 6, the size.
std::vector<nlohmann::json> jsonLines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t nl = out.find('\n', start);
        lines.push_back(nlohmann::json::parse(out.substr(start, nl - start)));
        start = nl + 1;
    }
    return lines;
}

// Members are built in the order written and destroyed in reverse, and that order matters: the CA
// writes below home, the server takes the CA, and both paths are derived from home.
class Install : public ::testing::Test {
protected:
    qtest::TempHome home;
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    fs::path root = home.root() / "store";
    fs::path downloads = home.cache() / "quillfen/runtimes/fixture/downloads";
    // The bytes and digest of the archive published last; publish() replaces both, so expected
    // texts that contain the digest must be built after it.
    std::string archive;
    std::string sha;

    // The child finds everything through the environment, so the settings file and the variables
    // must be in place before testbed() is first called.
    void SetUp() override {
        nlohmann::json config = {{"base", server.base()},
                                 {"ca_file", ca.caFile().string()},
                                 {"pause_ms", 1},
                                 {"head_timeout_ms", 5000}};
        qtest::writeFile(home.root() / "testbed.json", config.dump());
        home.setEnv("QUILLFEN_TESTBED_CONFIG", (home.root() / "testbed.json").string());
        home.setEnv("QUILLFEN_RUNTIMES", root.string());
        home.setEnv("GITHUB_TOKEN", std::nullopt);
        home.setEnv("QUILLFEN_RUNTIMES_BIN_NAME", std::nullopt);
        // Of the three versions listed, 1.2.0 alone gets an archive from publish() below. It also
        // carries the alias, and the release candidate is there to be left out unless asked for.
        server.serve("/fixture/releases-0.json",
                     qtest::Reply::ok(R"([{"version":"1.1.0"},{"version":"1.2.0","aliases":["stable"]},)"
                                      R"({"version":"1.3.0-rc1","prerelease":true}])"));
        publish("1.2.0", "#!/bin/sh\necho fixture 1.2.0\n");
    }

    // Serves a release as the archive plus a checksum file beside it, written as the digest, two
    // spaces and the file name. Publishing a version again replaces both replies together, so they
    // agree with each other, which is how a test gets a valid download with a different script
    // inside.
    void publish(const std::string& version, const std::string& script) {
        fs::path file = home.root() / ("fixture-" + version + ".tar.gz");
        writeArchive(file,
                     {{'d', "fixture-" + version + "/"},
                      {'f', "fixture-" + version + "/bin/fixture", script, 0755},
                      {'f', "fixture-" + version + "/README", "read me"}},
                     ArchiveFormat::tar_gz);
        archive = qtest::readFile(file);
        sha = sha256Hex(archive);
        std::string base = "/fixture/" + version + "/fixture-" + version + ".tar.gz";
        server.serve(base, qtest::Reply::ok(archive));
        server.serve(base + ".sha256", qtest::Reply::ok(sha + "  fixture-" + version + ".tar.gz\n"));
    }

    // The program's path goes in front because argv starts with the program itself. finish() gives
    // the outcome of the ended run, so files can be inspected right after this returns.
    Outcome testbed(std::vector<std::string> args) {
        args.insert(args.begin(), testbedPath());
        Child child(args);
        return child.finish();
    }

    // After a failed install the tool folder holds only its lock and nothing is downloaded.
    void expectNothingLeft() {
        // The lock must be there: an install that gave up before creating it would fail this check
        // as well.
        EXPECT_EQ(names(root / "fixture"), std::set<std::string>{".lock"});
        // names() is empty for a missing folder too, so it does not matter whether the downloads
        // folder was ever created.
        EXPECT_TRUE(names(downloads).empty());
    }
};

TEST_F(Install, InstallsReportsAndRunsTheProbe) {
    auto result = testbed({"install", "fixture@1.2"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string url = server.base() + "/fixture/1.2.0/fixture-1.2.0.tar.gz";
    const std::string proof = "sha256 " + sha + " matches fixture-1.2.0.tar.gz.sha256";
    // The whole of stderr is compared, which fixes the order of the steps and shows that the proof
    // is printed after unpacking, before the final line. Stdout must stay empty, since messages
    // for people go to stderr.
    EXPECT_EQ(result.err, "fixture 1.2.0: download " + url + "\nfixture 1.2.0: verify\nfixture 1.2.0: unpack\n  \u2713 " +
                              proof + "\ninstalled fixture 1.2.0 in " + (root / "fixture/1.2.0").string() + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(qtest::readFile(root / "fixture/1.2.0/bin/fixture"), "#!/bin/sh\necho fixture 1.2.0\n");
    auto manifest = nlohmann::json::parse(qtest::readFile(root / "fixture/1.2.0/.quillfen-install.json"));
    EXPECT_EQ(manifest["sha256"], sha);
    EXPECT_EQ(manifest["url"], url);
    EXPECT_EQ(manifest["verified"], nlohmann::json::array({proof}));
    EXPECT_EQ(manifest["aliases"], nlohmann::json::array({"stable"}));
    // The alias from the listing becomes a link beside the version's folder.
    EXPECT_TRUE(fs::is_symlink(root / "fixture/stable"));
    EXPECT_TRUE(names(downloads).empty());

    // The second request uses the tool's other name and splits tool and version into two
    // arguments, yet must reach the same install. The request count of 1 afterwards proves that
    // the archive was not fetched again.
    auto again = testbed({"--json", "install", "fixture-tool", "1.2"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "{\"event\":\"info\",\"message\":\"fixture 1.2.0 is already installed\"}\n");
    EXPECT_EQ(server.count("/fixture/1.2.0/fixture-1.2.0.tar.gz"), 1u);
}

TEST_F(Install, JsonEventsInOrder) {
    auto result = testbed({"--json", "install", "fixture", "1.2.0"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto lines = jsonLines(result.out);
    // Guards the indexing below: a download step, at least one progress event, verify, unpack and
    // installed make five lines.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], (nlohmann::json{{"event", "step"}, {"step", "download"}, {"tool", "fixture"}, {"version", "1.2.0"}}));
    size_t i = 1;
    for (; lines[i]["event"] == "progress"; ++i) {
        EXPECT_EQ(lines[i]["total"], archive.size());
    }
    // The last progress event must report the full size. With no progress event at all, this would
    // look at the download step, which has no bytes, and fail.
    EXPECT_EQ(lines[i - 1]["bytes"], archive.size());
    EXPECT_EQ(lines[i]["step"], "verify");
    EXPECT_EQ(lines[i + 1]["step"], "unpack");
    EXPECT_EQ(lines[i + 2]["event"], "installed");
    EXPECT_EQ(lines[i + 2]["path"], (root / "fixture/1.2.0").string());
    EXPECT_EQ(lines[i + 2]["verified"].size(), 1u);
    EXPECT_EQ(lines.size(), i + 3);
}

TEST_F(Install, FailuresLeaveOnlyTheLockFile) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error;
    };
    const std::string url = server.base() + "/fixture/1.2.0/fixture-1.2.0.tar.gz";
    // Each case spoils one thing in a good release. The truncated reply announces the full length
    // but carries half the bytes. The failing probe is published with a matching checksum, so it
    // passes verification and is refused only when run, with its stderr as the cause.
    const std::vector<Case> cases = {
        {"wrong checksum",
         [&] {
             server.serve("/fixture/1.2.0/fixture-1.2.0.tar.gz.sha256",
                          qtest::Reply::ok(std::string(64, '0') + "  fixture-1.2.0.tar.gz\n"));
         },
         "verifying fixture 1.2.0: the download does not match its checksum from fixture-1.2.0.tar.gz.sha256 "
         "(expected " +
             std::string(64, '0') + ", got SHA)"},
        {"no checksum published",
         [&] { server.serve("/fixture/1.2.0/fixture-1.2.0.tar.gz.sha256", qtest::Reply::withStatus(404)); },
         "verifying fixture 1.2.0: fixture 1.2.0 has no published checksum; refusing to install it"},
        {"truncated body",
         [&] {
             auto cut = qtest::Reply::ok(archive.substr(0, archive.size() / 2));
             cut.announce = archive.size();
             server.serve("/fixture/1.2.0/fixture-1.2.0.tar.gz", cut);
         },
         "fetching " + url + ": download ended early"},
        {"failing probe", [&] { publish("1.2.0", "#!/bin/sh\necho boom >&2\nexit 1\n"); },
         "fixture 1.2.0 does not run: `bin/fixture --version` failed: boom"},
        {"server error", [&] { server.serve("/fixture/1.2.0/fixture-1.2.0.tar.gz", qtest::Reply::withStatus(500)); },
         "fetching " + url + ": HTTP 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the case before, so that each case starts from a complete, valid release.
        publish("1.2.0", "#!/bin/sh\necho fixture 1.2.0\n");
        c.arrange();
        std::string expected = c.error;
        // The error texts are written before the loop, but publish() has since rebuilt the archive
        // and its digest. The mark "SHA)" is therefore filled in only now; replacing three
        // characters keeps the closing bracket.
        if (auto at = expected.find("SHA)"); at != std::string::npos) {
            expected.replace(at, 3, sha);
        }
        auto text = testbed({"install", "fixture@1.2"});
        EXPECT_EQ(text.exitCode, 1);
        // Step lines may come before the error, so only the end is compared.
        EXPECT_TRUE(text.err.ends_with("quillfen-runtimes: " + expected + "\n")) << text.err;
        expectNothingLeft();
        // Running the same failure again in JSON mode also shows that the first attempt left
        // nothing that changes the outcome of the second.
        auto json = testbed({"--json", "install", "fixture@1.2"});
        EXPECT_EQ(json.exitCode, 1);
        auto lines = jsonLines(json.out);
        EXPECT_EQ(lines.back(), (nlohmann::json{{"event", "error"}, {"message", expected}}));
        expectNothingLeft();
    }
}

TEST_F(Install, AProbeThatHangsOrLeavesAHelperRunningDoesNotHoldTheTool) {
    // The program reads the settings when it starts, so rewriting the file is enough for the next
    // run. 300 ms is what the message below reports as 0.3 seconds.
    auto config = nlohmann::json::parse(qtest::readFile(home.root() / "testbed.json"));
    config["probe_timeout_ms"] = 300;
    qtest::writeFile(home.root() / "testbed.json", config.dump());
    // With exec the sleep takes over the shell's own process, so the probe is a single process
    // that never answers.
    publish("1.2.0", "#!/bin/sh\nexec sleep 1000\n");
    auto hung = testbed({"install", "fixture@1.2"});
    EXPECT_EQ(hung.exitCode, 1);
    EXPECT_TRUE(hung.err.ends_with(
        "quillfen-runtimes: fixture 1.2.0 does not run: `bin/fixture --version` did not finish within 0.3 seconds\n"))
        << hung.err;
    expectNothingLeft();

    // A runtime that starts a helper on its first run: the helper keeps the probe's output
    // open long after the probe itself has answered.
    const fs::path helperPid = home.root() / "helper.pid";
    // The background sleep inherits the script's stdout and holds it open after the script has
    // exited. An install that waited for the end of that stream would wait up to 1000 seconds; the
    // pid file lets the test find the helper.
    publish("1.2.0", "#!/bin/sh\necho fixture 1.2.0\nsleep 1000 &\necho $! > " + helperPid.string() + "\n");
    auto helped = testbed({"install", "fixture@1.2"});
    ASSERT_TRUE(fs::exists(helperPid));
    const pid_t helper = std::stoi(qtest::readFile(helperPid));
    // Signal 0 delivers nothing and only asks whether the process exists. The real kill comes
    // after it, so that the sleep does not outlive the test.
    EXPECT_EQ(::kill(helper, 0), 0) << "the helper was still running when the install ended";
    ::kill(helper, SIGKILL);
    EXPECT_EQ(helped.exitCode, 0) << helped.err;
    EXPECT_TRUE(fs::is_directory(root / "fixture/1.2.0"));
}

// Release 2.0.0 claims "1.0.0" as an alias while a real 1.0.0 exists. It is installed first, so
// that an alias taken at its word would make 1.0.0 look installed already and lead to the wrong
// folder.
TEST_F(Install, AnAliasNamingAnotherReleasesVersionDoesNotHideIt) {
    server.serve("/fixture/releases-0.json",
                 qtest::Reply::ok(R"([{"version":"2.0.0","aliases":["1.0.0"]},{"version":"1.0.0"}])"));
    publish("2.0.0", "#!/bin/sh\necho fixture 2.0.0\n");
    publish("1.0.0", "#!/bin/sh\necho fixture 1.0.0\n");
    ASSERT_EQ(testbed({"install", "fixture@2.0.0"}).exitCode, 0);
    auto where = testbed({"where", "fixture@1.0.0"});
    EXPECT_EQ(where.exitCode, 1);
    EXPECT_EQ(where.err, "quillfen-runtimes: fixture 1.0.0 is not installed\n");

    auto older = testbed({"install", "fixture@1.0.0"});
    EXPECT_EQ(older.exitCode, 0) << older.err;
    EXPECT_TRUE(older.err.ends_with("installed fixture 1.0.0 in " + (root / "fixture/1.0.0").string() + "\n"))
        << older.err;
    // The script's text tells the two releases apart, so this proves that 1.0.0's own archive was
    // unpacked.
    EXPECT_EQ(qtest::readFile(root / "fixture/1.0.0/bin/fixture"), "#!/bin/sh\necho fixture 1.0.0\n");
    EXPECT_EQ(testbed({"where", "fixture@1.0.0"}).out, (root / "fixture/1.0.0").string() + "\n");
    EXPECT_EQ(testbed({"where", "fixture@2.0.0"}).out, (root / "fixture/2.0.0").string() + "\n");
}

TEST_F(Install, SweepsDayOldDownloadsOfKilledRuns) {
    fs::create_directories(downloads);
    qtest::writeFile(downloads / ".part-OLD123", "partial");
    qtest::writeFile(downloads / ".part-NEW123", "partial");
    qtest::writeFile(downloads / "keep", "not ours");
    struct utimbuf old {};
    // 25 * 3600 is 90,000 seconds, one hour more than a day. The other two files keep their fresh
    // times and must survive.
    old.actime = old.modtime = ::time(nullptr) - 25 * 3600;
    ASSERT_EQ(::utime((downloads / ".part-OLD123").c_str(), &old), 0);
    ASSERT_EQ(testbed({"install", "fixture@1.2"}).exitCode, 0);
    // The install's own download has to be gone as well, or its name would show up here.
    EXPECT_EQ(names(downloads), (std::set<std::string>{".part-NEW123", "keep"}));
}

TEST_F(Install, RequestsThatNeverReachTheNetwork) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {{"install", "fixture", "--from", "x.tar.gz"}, "--from is for Xcode only"},
             {{"install", "fixture", "system"}, "`system` is not something to install"},
             {{"install", "fixture@9"}, "no fixture release matches 9 for this computer (see `quillfen-runtimes list-remote fixture`)"},
         }) {
        auto result = testbed(c.args);
        EXPECT_EQ(result.exitCode, 1);
        // Compared in full, not by its end: no step line may come before these refusals.
        EXPECT_EQ(result.err, "quillfen-runtimes: " + c.error + "\n");
    }
    // This counts requests for the archive and says nothing about the release listing.
    EXPECT_EQ(server.count("/fixture/1.2.0/fixture-1.2.0.tar.gz"), 0u);
}

TEST_F(Install, ListRemote) {
    auto text = testbed({"list-remote", "fixture"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // Without --all the release candidate is left out.
    EXPECT_EQ(text.out, "1.1.0\n1.2.0  (stable)\n");
    EXPECT_EQ(testbed({"list-remote", "fixture-tool", "--all"}).out, "1.1.0\n1.2.0  (stable)\n1.3.0-rc1\n");
    EXPECT_EQ(testbed({"--json", "list-remote", "fixture"}).out,
              R"([{"version":"1.1.0","prerelease":false},{"version":"1.2.0","prerelease":false,"aliases":["stable"]}])"
              "\n");
    // The hour-long cache answers without the server until --refresh.
    EXPECT_EQ(server.count("/fixture/releases-0.json"), 1u);
    // Three runs so far, one of them under the other name, have cost a single request. The listing
    // now becomes empty, so the output below can only come from a new fetch.
    server.serve("/fixture/releases-0.json", qtest::Reply::ok("[]"));
    EXPECT_EQ(testbed({"--json", "list-remote", "fixture", "--refresh"}).out, "[]\n");
}

TEST_F(Install, IndexBuild) {
    fs::path dir = home.root() / "index";
    // Listing 0 answers for aarch64-apple-darwin and listing 1 for x86_64-apple-darwin. The
    // versions are out of order and 1.9.0 appears twice, to show sorting and removal of
    // duplicates.
    server.serve("/fixture-indexed/releases-0.json",
                 qtest::Reply::ok(R"([{"version":"1.10.0"},{"version":"1.9.0"},{"version":"1.9.0-rc.1"},{"version":"1.9.0"}])"));
    server.serve("/fixture-indexed/releases-1.json", qtest::Reply::withStatus(403));
    auto result = testbed({"index", "build", dir.string()});
    EXPECT_EQ(result.exitCode, 1);
    // The built-in index tools have no listing in this build yet; they fail first, in table order.
    EXPECT_NE(result.err.find("python for aarch64-apple-darwin: "), std::string::npos);
    EXPECT_NE(result.err.find("fixture-indexed for x86_64-apple-darwin: fetching " + server.base() +
                              "/fixture-indexed/releases-1.json: HTTP 403\n"),
              std::string::npos);
    EXPECT_TRUE(result.err.ends_with(
        "quillfen-runtimes: wrote releases.json without python, ruby, bun, erlang, elixir, gleam: no listing worked\n"))
        << result.err;
    auto doc = nlohmann::json::parse(qtest::readFile(dir / "releases.json"));
    // Version parts compare as numbers, so 1.10.0 follows 1.9.0, and the candidate precedes its
    // release. Its prerelease value is false because the listing gave no such flag. The target
    // that answered 403 is absent, and the tool is still written with the one that worked.
    EXPECT_EQ(doc["tools"].dump(),
              R"({"fixture-indexed":{"aarch64-apple-darwin":[{"prerelease":false,"version":"1.9.0-rc.1"},)"
              R"({"prerelease":false,"version":"1.9.0"},{"prerelease":false,"version":"1.10.0"}]}})");

    // With the second listing still at 403 and the first now at 404, nothing can be listed, and
    // the existing file must stay as it was.
    qtest::writeFile(dir / "releases.json", "previous");
    server.serve("/fixture-indexed/releases-0.json", qtest::Reply::withStatus(404));
    auto none = testbed({"index", "build", dir.string()});
    EXPECT_TRUE(none.err.ends_with("quillfen-runtimes: no tool could be listed\n")) << none.err;
    EXPECT_EQ(qtest::readFile(dir / "releases.json"), "previous");
}

// The leak check at a program's exit scans the thread-local blocks of the libraries
// libcurl brings; bounds the checker guessed for one of them crashed it (the index build
// above did, depending on where the block landed). Its verbose log shows each guess.
TEST_F(Install, TheProgramsLeakCheckGuessesNoThreadLocalBounds) {
#if defined(__has_feature)
#if !__has_feature(address_sanitizer)
    // Without the address checker there is no log to read. The conditions are nested because a
    // compiler without __has_feature could not parse its use in the same #if.
    GTEST_SKIP() << "built without the address checker";
#endif
#endif
    // Options already set are kept and the new one is added after a colon: "detect_leaks=1"
    // becomes "detect_leaks=1:verbosity=2". The null check is needed because std::string cannot be
    // built from a null pointer.
    const char* options = std::getenv("ASAN_OPTIONS");
    home.setEnv("ASAN_OPTIONS", std::string(options != nullptr ? options : "") + ":verbosity=2");
    // The shipped program is sent to a proxy that refuses, so it asks nothing outside.
    struct Case {
        std::string program;
        std::vector<std::string> args;
        // Both spellings of the proxy exemption are given no value for the shipped program, so
        // that one from the surrounding environment does not lead it past the refusing proxy.
        std::map<std::string, std::optional<std::string>> env;
        int exitCode;
    } cases[] = {
        {testbedPath(), {"list-remote", "fixture"}, {}, 0},
        {programPath(),
         {"list-remote", "node"},
         {{"ALL_PROXY", "http://127.0.0.1:1"}, {"NO_PROXY", std::nullopt}, {"no_proxy", std::nullopt}},
         1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{c.program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto result = Child(argv, c.env).finish();
        EXPECT_EQ(result.exitCode, c.exitCode) << c.program << ": " << result.err;
        // Shows that the verbose log was really written; without it, finding no guess in the next
        // check would prove nothing.
        EXPECT_NE(result.err.find("AddressSanitizer Init done"), std::string::npos) << c.program;
        EXPECT_EQ(result.err.find("__tls_get_addr"), std::string::npos) << c.program;
    }
}

// run() starts the shipped program with the fixture's variables still set, including the one that
// names the settings file. It must neither know the test tool nor contact the test server.
TEST_F(Install, ShippedInstallerKnowsNoFixtureAndTrustsNoTestSettings) {
    auto result = run({"install", "fixture@1.2"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.starts_with("quillfen-runtimes: unknown tool fixture (known: node, go,")) << result.err;
    EXPECT_EQ(server.requests().size(), 0u);
}

} // namespace
