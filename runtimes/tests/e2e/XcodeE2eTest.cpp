#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "runtimes/tests/e2e/Program.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"

// The xcode commands: the shipped program fails closed where Apple's programs are needed;
// the testbed points them at fakes that log their arguments and replay canned output.
using namespace quillfen::runtimes::testkit;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using json = nlohmann::json;

namespace {

const std::map<std::string, std::optional<std::string>> kNoBinName = {{"QUILLFEN_RUNTIMES_BIN_NAME", std::nullopt}};

TEST(XcodeShipped, MacOsStepsFailClosed) {
    qtest::TempHome home;
    home.setEnv("QUILLFEN_RUNTIMES", (home.root() / "store").string());
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"xcode", "platforms"}, "running xcrun simctl: No such file or directory (os error 2)"},
        {{"xcode", "platform", "remove", "ABC"}, "running xcrun simctl: No such file or directory (os error 2)"},
        {{"xcode", "platform", "install", "ios"}, "running xcodebuild: No such file or directory (os error 2)"},
        {{"xcode", "platform", "install", "android"},
         "unknown platform \"android\" (one of iOS, watchOS, tvOS, visionOS)"},
        {{"xcode", "select", "16.2"}, "Xcode 16.2 is not installed (installed: none)"},
        {{"xcode", "first-launch", "16"}, "Xcode 16 is not installed (installed: none)"},
    };
    for (const auto& c : cases) {
        auto o = run(c.args, kNoBinName);
        EXPECT_EQ(o.exitCode, 1) << c.error;
        EXPECT_EQ(o.err, std::string("quillfen-runtimes: ") + c.error + "\n");
        EXPECT_EQ(o.out, "");
        auto args = c.args;
        args.insert(args.begin(), "--json");
        auto j = run(args, kNoBinName);
        EXPECT_EQ(j.exitCode, 1);
        EXPECT_EQ(json::parse(j.out.substr(j.out.rfind('{'))).at("message"), c.error) << j.out;
    }
}

class XcodeTestbed : public ::testing::Test {
protected:
    qtest::TempHome home;
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    fs::path root = home.root() / "store";
    fs::path fakes = home.root() / "fakes";
    fs::path log = home.root() / "calls.log";
    json config;

    void SetUp() override {
        fs::create_directories(fakes);
        config = {{"base", server.base()}, {"ca_file", ca.caFile().string()}, {"pause_ms", 1}, {"tools", json::object()}};
        home.setEnv("QUILLFEN_TESTBED_CONFIG", (home.root() / "testbed.json").string());
        home.setEnv("QUILLFEN_RUNTIMES", root.string());
        home.setEnv("QUILLFEN_RUNTIMES_BIN_NAME", std::nullopt);
        writeConfig();
    }

    void writeConfig() { qtest::writeFile(home.root() / "testbed.json", config.dump()); }

    // A fake Apple program: logs "<name> <args...>" (and DEVELOPER_DIR when set), then runs body.
    void fake(const std::string& name, const std::string& body) {
        fs::path program = fakes / name;
        qtest::writeFile(program, "#!/bin/sh\n"
                                  "{ printf '%s' '" + name + "'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; "
                                  "[ -n \"$DEVELOPER_DIR\" ] && printf ' DEVELOPER_DIR=%s' \"$DEVELOPER_DIR\"; echo; } >> '" +
                                      log.string() + "'\n" + body + "\n");
        ::chmod(program.c_str(), 0755);
        config["tools"][name] = program.string();
        writeConfig();
    }

    std::string calls() { return fs::exists(log) ? qtest::readFile(log) : ""; }

    fs::path record(const std::string& version) {
        fs::path app = home.root() / "Applications" / ("Xcode-" + version + ".app");
        fs::create_directories(app / "Contents" / "Developer" / "usr" / "bin");
        fs::create_directories(root / "xcode" / version);
        fs::create_symlink(app, root / "xcode" / version / "Xcode.app");
        qtest::writeFile(root / "xcode" / version / ".quillfen-install.json",
                         json{{"tool", "xcode"}, {"version", version}, {"aliases", json::array()}, {"url", ""},
                              {"sha256", ""}, {"verified", json::array()}, {"installed_at", 0}}
                             .dump());
        return fs::canonical(app);
    }

    Outcome testbed(std::vector<std::string> args) {
        args.insert(args.begin(), testbedPath());
        return Child(args, {}, home.root()).finish();
    }

    // The testbed under a private session bus whose gnome-keyring unlocks the login keyring
    // of the test's home (made at the first run); input goes to its standard input.
    std::string allOutput;
    Outcome keyring(std::vector<std::string> args, const std::string& input = "") {
        // The bus daemon's own complaints go nowhere; the program's standard error is kept on 3.
        std::vector<std::string> argv = {
            "/bin/sh", "-c",
            "exec 3>&2 2>/dev/null; exec /usr/bin/dbus-run-session -- /bin/sh -c '"
            "printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 90; "
            "s=$SESSION_INPUT; unset SESSION_INPUT; printf \"%s\\n\" \"$s\" | \"$@\" 2>&3' sh \"$@\"",
            "sh", testbedPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        Child child(argv, {{"SESSION_INPUT", input}}, home.root());
        auto o = child.finish();
        allOutput += o.out + o.err;
        return o;
    }
};

TEST_F(XcodeTestbed, ListsReleasesForThisMac) {
    fake("sysctl", "echo ' 15.1 '");
    const std::string dl = server.base("localhost") + "/Developer_Tools/";
    json listing = json::array({
        {{"version", {{"number", "16.2"}, {"build", "16C5032a"}, {"release", {{"release", true}}}}},
         {"requires", "14.5"},
         {"date", {{"year", 2024}, {"month", 12}, {"day", 11}}},
         {"links", {{"download", {{"url", dl + "Xcode_16.2.xip"}, {"architectures", {"arm64", "x86_64"}}}}}}},
        {{"version", {{"number", "16.3"}, {"build", "16E5104o"}, {"release", {{"beta", 2}}}}},
         {"links", {{"download", {{"url", dl + "Xcode_16.3_beta_2.xip"}}}}}},
        {{"version", {{"number", "26"}, {"release", {{"release", true}}}}},
         {"requires", "15.3"},
         {"links", {{"download", {{"url", dl + "Xcode_26.xip"}}}}}},
        {{"version", {{"number", "15.4"}, {"release", {{"release", true}}}}},
         {"links", {{"download", {{"url", "https://example.com/Xcode_15.4.xip"}}}}}},
    });
    server.serve("/data.json", qtest::Reply::ok(listing.dump()));
    auto o = testbed({"list-remote", "xcode", "--all", "--json"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    auto releases = json::parse(o.out);
    ASSERT_EQ(releases.size(), 2u) << o.out;
    EXPECT_EQ(releases[0]["version"], "16.2.0");
    EXPECT_EQ(releases[0]["date"], "2024-12-11");
    EXPECT_EQ(releases[0]["extra"],
              R"({"url":")" + dl + R"(Xcode_16.2.xip","build":"16C5032a","app":"Xcode-16.2.0.app"})");
    EXPECT_EQ(releases[1]["version"], "16.3.0-beta.2");
    EXPECT_EQ(calls(), "sysctl [-n] [kern.osproductversion]\n");

    fake("sysctl", "echo 'unknown oid' >&2; exit 1");
    auto broken = testbed({"list-remote", "xcode", "--refresh"});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.err, "quillfen-runtimes: could not read the macOS version (sysctl kern.osproductversion)\n");
}

TEST_F(XcodeTestbed, SelectPinsThenAsksForAnAdministrator) {
    fs::path app = record("16.2.0");
    record("16.1.0");
    fake("xcode-select", "[ \"$1\" = -p ] && echo /Library/Developer/CommandLineTools; exit 0");
    fake("pkexec", "exec \"$@\"");
    auto o = testbed({"--json", "xcode", "select", "16"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const std::string selectPath = config["tools"]["xcode-select"];
    EXPECT_EQ(calls(), "xcode-select [-p]\n"
                       "pkexec [/bin/sh] [-c] ['" + selectPath + "' '-s' '" + app.string() + "/Contents/Developer']\n"
                       "xcode-select [-s] [" + app.string() + "/Contents/Developer]\n");
    EXPECT_NE(o.out.find("Xcode 16.2.0 is the default now (xcode-select -s " + app.string() + "/Contents/Developer)"),
              std::string::npos) << o.out;
    // The request is pinned, not the version; the default link follows it.
    auto pins = qtest::readFile(home.config() / "quillfen/tool-versions");
    EXPECT_NE(pins.find("xcode 16\n"), std::string::npos) << pins;
    EXPECT_EQ(fs::read_symlink(root / "xcode" / "default").filename(), "16.2.0");

    // Already selected: no administrator step.
    fs::remove(log);
    fake("xcode-select", "echo '" + app.string() + "/Contents/Developer'");
    auto again = testbed({"--json", "xcode", "select", "16.2"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(calls(), "xcode-select [-p]\n");
    EXPECT_NE(again.out.find("Xcode 16.2.0 is already the selected Xcode (" + app.string() + ")"), std::string::npos);

    // A dismissed dialog is a cancel.
    fs::remove(log);
    fake("pkexec", "exit 126");
    auto cancelled = testbed({"xcode", "select", "16.1"});
    EXPECT_EQ(cancelled.exitCode, 1);
    EXPECT_EQ(cancelled.err, "quillfen-runtimes: cancelled: the administrator password was not given\n");
    fake("pkexec", "echo 'not authorized' >&2; exit 127");
    auto refused = testbed({"xcode", "select", "16.1"});
    EXPECT_EQ(refused.err, "quillfen-runtimes: the administrator step failed: not authorized\n");
}

TEST_F(XcodeTestbed, FirstLaunchRunsTheScriptAsAdministrator) {
    fs::path app = record("16.2.0");
    fs::path script = home.root() / "script.sh";
    fake("pkexec", "printf '%s' \"$3\" > '" + script.string() + "'");
    auto o = testbed({"--json", "xcode", "first-launch", "16.2"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    auto text = qtest::readFile(script);
    EXPECT_NE(text.find("/bin/mv '" + app.string() + "' \"$a\""), std::string::npos) << text;
    EXPECT_NE(text.find("-license accept"), std::string::npos);
    EXPECT_NE(o.out.find(R"({"event":"step","step":"first-launch","tool":"xcode","version":"16.2.0"})"),
              std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Xcode 16.2.0: license accepted and first launch done"), std::string::npos);
}

TEST_F(XcodeTestbed, PlatformsFromSimctl) {
    fs::path app = record("16.2.0");
    fake("xcrun", R"(case "$3" in
list) echo '{"AA-1": {"platformIdentifier": "com.apple.platform.iphonesimulator", "version": "18.2", "build": "22C150", "state": "Ready", "deletable": true, "sizeBytes": 100}}';;
match) echo '{"x": {"platform": "com.apple.platform.iphoneos", "chosenRuntimeBuild": "22C150"}, "y": {"platform": "com.apple.platform.watchos", "defaultBuild": "22S1"}}';;
delete) exit 0;;
esac)");
    auto o = testbed({"--json", "xcode", "platforms", "16.2"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, R"({"downloadable":["watchOS"],"installed":[{"build":"22C150","deletable":true,"forXcode":true,)"
                     R"("id":"AA-1","name":"iOS","sizeBytes":100,"state":"Ready","version":"18.2"}]})"
                     "\n");
    const std::string dev = " DEVELOPER_DIR=" + app.string() + "/Contents/Developer";
    EXPECT_EQ(calls(), "xcrun [simctl] [runtime] [list] [-j]" + dev + "\nxcrun [simctl] [runtime] [match] [list] [-j]" +
                           dev + "\n");
    auto text = testbed({"xcode", "platforms"});
    EXPECT_EQ(text.out, "iOS 18.2 (22C150) Ready (this Xcode)  AA-1\ninstallable: watchOS\n");

    auto removed = testbed({"xcode", "platform", "remove", "aa-1"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_NE(calls().find("xcrun [simctl] [runtime] [delete] [AA-1]\n"), std::string::npos);
    EXPECT_NE(removed.err.find("removed the iOS 18.2 simulator runtime (22C150)"), std::string::npos) << removed.err;
    auto missing = testbed({"xcode", "platform", "remove", "BB"});
    EXPECT_EQ(missing.err,
              "quillfen-runtimes: no simulator runtime \"BB\" (see `quillfen runtime xcode platforms`)\n");
}

TEST_F(XcodeTestbed, PlatformDownloadReportsProgressAndSteps) {
    fake("xcodebuild", "printf 'Downloading iOS 18.2 Simulator (22C150): 45.0%% (3.4 GB of 7.5 GB)\\r"
                       "Downloading iOS 18.2 Simulator (22C150): 100.0%% (7.5 GB of 7.5 GB)\\n"
                       "Installing iOS 18.2 Simulator\\nDone.'");
    auto o = testbed({"--json", "xcode", "platform", "install", "IOS"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    std::vector<json> events;
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);) events.push_back(json::parse(line));
    ASSERT_EQ(events.size(), 6u) << o.out;
    EXPECT_EQ(events[0]["step"], "download");
    EXPECT_EQ(events[1]["bytes"], 3400000000ull);
    EXPECT_EQ(events[1]["total"], 7500000000ull);
    EXPECT_EQ(events[2]["bytes"], 7500000000ull);
    EXPECT_EQ(events[3]["step"], "install");
    EXPECT_EQ(events[4].dump(), R"({"detail":"Done.","event":"step","step":"output","tool":"xcode","version":"iOS"})");
    EXPECT_EQ(events[5]["message"], "installed the iOS simulator platform");
    EXPECT_EQ(calls(), "xcodebuild [-downloadPlatform] [iOS]\n");

    fake("xcodebuild", "echo 'no network' >&2; exit 70");
    auto failed = testbed({"xcode", "platform", "install", "tvos"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("quillfen-runtimes: xcodebuild -downloadPlatform tvOS failed: no network\n"),
              std::string::npos) << failed.err;
}

} // namespace

namespace {

class XcodeKeyring : public XcodeTestbed {
protected:
    const std::string secret = "myacinfo=Zq7Secret0Value; dqsid=Another4Secret";

    // No file under the home and no output holds the secret or any of its values.
    void expectSecretNowhere() {
        for (const std::string& piece : {secret, std::string("Zq7Secret0Value"), std::string("Another4Secret")}) {
            EXPECT_EQ(allOutput.find(piece), std::string::npos) << piece;
            for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
                if (entry.is_regular_file() && !entry.is_symlink()) {
                    EXPECT_EQ(qtest::readFile(entry.path()).find(piece), std::string::npos) << entry.path();
                }
            }
        }
    }
};

TEST_F(XcodeKeyring, SetStatusClearKeepTheSecretOutOfEverything) {
    auto none = keyring({"--json", "xcode", "session", "status"});
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(none.out, "{\"signedIn\":false}\n");

    auto set = keyring({"xcode", "session", "set"}, "  " + secret + " ");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.err, "Apple developer session saved in the keyring\n");
    auto status = keyring({"xcode", "session", "status"});
    EXPECT_EQ(status.out, "signed in\n");

    auto bad = keyring({"xcode", "session", "set"}, "a b=c");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "quillfen-runtimes: the session is not a Cookie header (a cookie name is not a token)\n");

    // --check asks Apple with exactly the stored header; the answer's cookie is not kept.
    const std::string action = "/services-account/QH65B2/downloadws/listDownloads.action";
    qtest::Reply granted = qtest::Reply::ok(R"({"resultCode":0})");
    granted.headers.emplace_back("Set-Cookie", "ADCDownloadAuth=Fresh9Cookie; Path=/; Secure");
    server.script(action, {granted, qtest::Reply::ok(R"({"resultCode":1100,"userString":"x"})"),
                           qtest::Reply::withStatus(401), qtest::Reply::ok(R"({"resultCode":2170,"resultString":"r"})")});
    auto checked = keyring({"--json", "xcode", "session", "status", "--check"});
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    EXPECT_EQ(checked.out, "{\"signedIn\":true}\n");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].headers["Cookie"], secret);
    for (int i = 0; i < 2; ++i) {
        auto expired = keyring({"--json", "xcode", "session", "status", "--check"});
        EXPECT_EQ(expired.exitCode, 0) << expired.err;
        EXPECT_EQ(expired.out, "{\"signedIn\":false}\n");
    }
    auto refused = keyring({"xcode", "session", "status", "--check"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "quillfen-runtimes: Apple's download service refused (2170): r \u2014 sign in at "
                           "https://developer.apple.com/account and accept any new terms\n");

    auto cleared = keyring({"xcode", "session", "clear"});
    ASSERT_EQ(cleared.exitCode, 0) << cleared.err;
    EXPECT_EQ(cleared.err, "Apple developer session removed from the keyring\n");
    EXPECT_EQ(keyring({"xcode", "session", "status"}).out, "not signed in\n");
    EXPECT_EQ(keyring({"xcode", "session", "clear"}).exitCode, 0);
    expectSecretNowhere();
    EXPECT_EQ(allOutput.find("Fresh9Cookie"), std::string::npos);
}

TEST_F(XcodeKeyring, WithoutASecretServiceTheStoreSaysSo) {
    home.setEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.root() / "no-bus").string());
    auto o = testbed({"xcode", "session", "status"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err.rfind("quillfen-runtimes: looking for the Apple session in the keyring: ", 0), 0u) << o.err;
}

} // namespace

namespace {

const std::string kRoot = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Apple's install tools as fakes: plutil reads "key=value" lines, pkgutil, codesign and
// spctl replay reports kept in files the test can change, xip unpacks a template app.
class XcodeInstall : public XcodeTestbed {
protected:
    fs::path apps = home.root() / "Applications";
    fs::path reports = home.root() / "reports";
    fs::path templateApp = home.root() / "template" / "Xcode.app";

    void SetUp() override {
        XcodeTestbed::SetUp();
        fs::create_directories(apps);
        fs::create_directories(reports);
        config["apps_dir"] = apps.string();
        config["apple_root_ca_sha256"] = kRoot;
        writeConfig();
        makeApp(templateApp, "com.apple.dt.Xcode", "16.2");
        appleReports();
        fake("sysctl", "echo 15.1");
        fake("plutil", "v=$(grep \"^$2=\" \"$6\" 2>/dev/null) || { echo \"no $2\" >&2; exit 1; }; echo \"${v#*=}\"");
        fake("pkgutil", "cat '" + (reports / "pkgutil").string() + "'");
        fake("codesign", "[ \"$1\" = -d ] && cat '" + (reports / "codesign").string() + "' >&2; exit 0");
        fake("spctl", "printf '%s: ' \"$6\" >&2; cat '" + (reports / "spctl").string() + "' >&2");
        fake("xip", "cp -R '" + templateApp.string() + "' ./Xcode.app");
        server.serve("/data.json", qtest::Reply::ok(listing().dump()));
    }

    // What Apple's tools report for Apple's own Xcode.
    void appleReports() {
        report("pkgutil", "Package \"Xcode_16.2.xip\":\n   Status: signed Apple Software\n   Certificate Chain:\n"
                          "    1. Software Update\n       SHA256 Fingerprint:\n           AA BB\n"
                          "    2. Apple Software Update Certification Authority\n       SHA256 Fingerprint:\n           CC\n"
                          "    3. Apple Root CA\n       SHA256 Fingerprint:\n           " +
                              spaced(kRoot.substr(0, 32)) + "\n           " + spaced(kRoot.substr(32)) + "\n");
        report("codesign", "Executable=/x\nIdentifier=com.apple.dt.Xcode\nAuthority=Software Signing\n"
                           "Authority=Apple Code Signing Certification Authority\nAuthority=Apple Root CA\n"
                           "TeamIdentifier=59GAB85EFG\n");
        report("spctl", "accepted\nsource=Apple System");
    }

    static std::string spaced(const std::string& hex) {
        std::string out;
        for (size_t i = 0; i < hex.size(); i += 2) out += (i ? " " : "") + hex.substr(i, 2);
        return out;
    }
    void report(const std::string& name, const std::string& text) { qtest::writeFile(reports / name, text); }

    static void makeApp(const fs::path& app, const std::string& identifier, const std::string& version) {
        fs::create_directories(app / "Contents" / "Developer");
        qtest::writeFile(app / "Contents/Info.plist",
                         "CFBundleIdentifier=" + identifier + "\nCFBundleShortVersionString=" + version + "\n");
        qtest::writeFile(app / "Contents/version.plist", "ProductBuildVersion=16C5032a\n");
    }

    json listing() {
        return json::array({{{"version", {{"number", "16.2"}, {"build", "16C5032a"}, {"release", {{"release", true}}}}},
                             {"links", {{"download", {{"url", server.base("localhost") + "/dl/Xcode_16.2.xip"}}}}}}});
    }

    fs::path givenXip() {
        fs::path xip = home.root() / "Downloads" / "Xcode_16.2.xip";
        fs::create_directories(xip.parent_path());
        qtest::writeFile(xip, "xip bytes");
        return xip;
    }

    // No app and no expansion folder in the apps folder.
    void expectAppsEmpty() {
        std::set<std::string> left = entryNames(apps);
        EXPECT_TRUE(left.empty()) << *left.begin();
    }
};

TEST_F(XcodeInstall, FromAGivenXipUpToTheRecordedInstall) {
    fs::path xip = givenXip();
    auto o = testbed({"--json", "install", "xcode", "16.2", "--from", xip.string()});
    ASSERT_EQ(o.exitCode, 0) << o.err << o.out;
    fs::path app = apps / "Xcode-16.2.0.app";
    EXPECT_TRUE(fs::is_directory(app));
    EXPECT_EQ(entryNames(apps), std::set<std::string>{"Xcode-16.2.0.app"});
    EXPECT_EQ(fs::read_symlink(root / "xcode/16.2.0/Xcode.app"), app);
    EXPECT_EQ(entryNames(root / "xcode/16.2.0"), (std::set<std::string>{".quillfen-install.json", "Xcode.app"}));
    auto manifest = json::parse(qtest::readFile(root / "xcode/16.2.0/.quillfen-install.json"));
    EXPECT_EQ(manifest["url"], server.base("localhost") + "/dl/Xcode_16.2.xip");
    EXPECT_EQ(manifest["sha256"], "");
    ASSERT_EQ(manifest["verified"].size(), 5u);
    EXPECT_EQ(manifest["verified"][0].get<std::string>().rfind("xip signed as Apple Software", 0), 0u);
    EXPECT_EQ(manifest["verified"][2], "signed by Apple, team 59GAB85EFG: Software Signing \u2192 Apple Code Signing "
                                       "Certification Authority \u2192 Apple Root CA");
    EXPECT_EQ(manifest["verified"][4], "Xcode 16.2 (16C5032a) at " + app.string());
    EXPECT_NE(o.out.find("\"event\":\"installed\""), std::string::npos);
    EXPECT_TRUE(fs::exists(xip)); // a given .xip is left alone
    // The same release again: recorded already, nothing downloaded or expanded.
    fs::remove(log);
    auto again = testbed({"install", "xcode", "16.2"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("Xcode 16.2.0 is already installed"), std::string::npos);
    EXPECT_EQ(calls().find("xip"), std::string::npos);
}

TEST_F(XcodeInstall, DownloadedWithTheSessionResumedAndRecorded) {
    const std::string session = "myacinfo=Kq2Session9Value";
    ASSERT_EQ(keyring({"xcode", "session", "set"}, session).exitCode, 0);
    qtest::Reply granted = qtest::Reply::ok(R"({"resultCode":0})");
    granted.headers.emplace_back("Set-Cookie", "ADCDownloadAuth=Grant5Value; Path=/");
    server.serve("/services-account/QH65B2/downloadws/listDownloads.action", granted);
    const std::string body(300000, 'x');
    qtest::Reply cut = qtest::Reply::ok(body.substr(0, 100000));
    cut.announce = body.size();
    qtest::Reply rest = qtest::Reply::withStatus(206);
    rest.body = body.substr(100000);
    rest.headers.emplace_back("Content-Range", "bytes 100000-299999/300000");
    // Apple's host sends the archive on to another host, which must not see the cookies.
    server.serve("/dl/Xcode_16.2.xip", qtest::Reply::redirect(server.base("127.0.0.1") + "/cdn/Xcode_16.2.xip"));
    server.script("/cdn/Xcode_16.2.xip", {cut, rest});
    auto o = keyring({"--json", "install", "xcode", "16.2"});
    ASSERT_EQ(o.exitCode, 0) << o.err << o.out;
    EXPECT_TRUE(fs::is_directory(apps / "Xcode-16.2.0.app"));
    EXPECT_EQ(fs::read_symlink(root / "xcode/16.2.0/Xcode.app"), apps / "Xcode-16.2.0.app");
    std::vector<qtest::Seen> cdn;
    for (auto& seen : server.requests()) {
        if (seen.target == "/dl/Xcode_16.2.xip") {
            EXPECT_EQ(seen.headers["Cookie"], session + "; ADCDownloadAuth=Grant5Value");
        }
        if (seen.target == "/cdn/Xcode_16.2.xip") cdn.push_back(seen);
    }
    ASSERT_EQ(cdn.size(), 2u);
    EXPECT_EQ(cdn[0].headers.count("Cookie"), 0u);
    EXPECT_EQ(cdn[1].headers.count("Cookie"), 0u);
    EXPECT_EQ(cdn[1].headers["Range"], "bytes=100000-");
    // pkgutil was shown the whole download, which is gone once installed.
    EXPECT_NE(calls().find("pkgutil [--check-signature]"), std::string::npos);
    EXPECT_TRUE(entryNames(home.cache() / "quillfen/runtimes/xcode/downloads").empty());
    for (const std::string& piece : {std::string("Kq2Session9Value"), std::string("Grant5Value")}) {
        EXPECT_EQ(allOutput.find(piece), std::string::npos);
        for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
            if (entry.is_regular_file() && !entry.is_symlink()) {
                EXPECT_EQ(qtest::readFile(entry.path()).find(piece), std::string::npos) << entry.path();
            }
        }
    }
}

TEST_F(XcodeInstall, EveryFailedProofRefusesWithNothingInTheApps) {
    struct Case {
        const char* name;
        const char* reportName;
        std::string text;
        std::string error;
    } cases[] = {
        {"package signature", "pkgutil", "Status: signed by a developer certificate\nCertificate Chain:\n",
         "the .xip is not signed as Apple software (pkgutil: \"signed by a developer certificate\")"},
        {"root fingerprint", "pkgutil",
         "Status: signed Apple Software\nCertificate Chain:\n 1. Software Update\n"
         " 2. Apple Software Update Certification Authority\n 3. Apple Root CA\n SHA256 Fingerprint: AB CD\n",
         "the .xip's root certificate is not Apple Root CA (SHA-256 \"abcd\")"},
        {"app signature", "codesign",
         "Identifier=com.example.Fake\nTeamIdentifier=59GAB85EFG\n",
         "the app's code identifier is \"com.example.Fake\", not com.apple.dt.Xcode"},
        {"team", "codesign",
         "Identifier=com.apple.dt.Xcode\nAuthority=Software Signing\n"
         "Authority=Apple Code Signing Certification Authority\nAuthority=Apple Root CA\nTeamIdentifier=ABCDE12345\n",
         "the app is signed by team \"ABCDE12345\", not Apple's 59GAB85EFG"},
        {"gatekeeper", "spctl", "rejected\nsource=Unnotarized Developer ID", "Gatekeeper does not accept the app"},
    };
    for (const auto& c : cases) {
        appleReports();
        report(c.reportName, c.text);
        auto o = testbed({"install", "xcode", "16.2", "--from", givenXip().string()});
        EXPECT_EQ(o.exitCode, 1) << c.name;
        EXPECT_NE(o.err.find(c.error), std::string::npos) << c.name << ": " << o.err;
        expectAppsEmpty();
        EXPECT_FALSE(fs::exists(root / "xcode/16.2.0")) << c.name;
    }
}

TEST_F(XcodeInstall, AdoptsAnExistingAppWhereItIs) {
    fs::path app = home.root() / "Elsewhere" / "Xcode.app";
    makeApp(app, "com.apple.dt.Xcode", "16.2");
    auto wrong = testbed({"install", "xcode", "16.3", "--from", app.string()});
    EXPECT_EQ(wrong.err, "quillfen-runtimes: the app is Xcode 16.2, not 16.3\n");
    auto o = testbed({"install", "xcode", "16", "--from", app.string()});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(fs::read_symlink(root / "xcode/16.2.0/Xcode.app"), fs::canonical(app));
    auto manifest = json::parse(qtest::readFile(root / "xcode/16.2.0/.quillfen-install.json"));
    EXPECT_EQ(manifest["url"], "file://" + fs::canonical(app).string());
    EXPECT_EQ(manifest["verified"].back(), "Xcode 16.2 (16C5032a) kept at " + fs::canonical(app).string());
    expectAppsEmpty();

    fs::path other = home.root() / "Other.app";
    makeApp(other, "com.example.Editor", "16.2");
    auto notXcode = testbed({"install", "xcode", "16.2.0-beta.1", "--from", other.string()});
    EXPECT_NE(notXcode.err.find("quillfen-runtimes: " + fs::canonical(other).string() + " is not Xcode (com.example.Editor)\n"),
              std::string::npos) << notXcode.err;
    EXPECT_FALSE(fs::exists(root / "xcode/16.2.0-beta.1"));
    auto notApp = testbed({"install", "xcode", "--from", (home.root() / "file.dmg").string()});
    EXPECT_EQ(notApp.err, "quillfen-runtimes: --from takes an Xcode .xip or .app: " + (home.root() / "file.dmg").string() +
                              "\n");
}

TEST_F(XcodeInstall, UninstallRefusesTheSelectedAndNonXcodeThenTrashes) {
    auto o = testbed({"install", "xcode", "16.2", "--from", givenXip().string()});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    fs::path app = apps / "Xcode-16.2.0.app";
    fake("xcode-select", "echo '" + app.string() + "/Contents/Developer'");
    auto selected = testbed({"uninstall", "xcode", "16.2"});
    EXPECT_EQ(selected.err, "quillfen-runtimes: Xcode 16.2.0 is the selected Xcode (xcode-select -p): make another "
                            "one the default first (quillfen xcode select <version>)\n");
    fake("xcode-select", "echo /Library/Developer/CommandLineTools/usr/bin");
    qtest::writeFile(app / "Contents/Info.plist", "CFBundleIdentifier=com.example.Other\n");
    auto notXcode = testbed({"uninstall", "xcode", "16.2"});
    EXPECT_EQ(notXcode.err, "quillfen-runtimes: " + app.string() + " is not an Xcode; it is not moved to the Trash\n");
    EXPECT_TRUE(fs::exists(app));
    qtest::writeFile(app / "Contents/Info.plist", "CFBundleIdentifier=com.apple.dt.Xcode\nCFBundleShortVersionString=16.2\n");
    fs::path trash = home.data() / "Trash/files";
    fs::create_directories(trash / "Xcode-16.2.0.app");
    auto removed = testbed({"uninstall", "xcode", "16.2"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_TRUE(fs::is_directory(trash / "Xcode-16.2.0 2.app"));
    EXPECT_FALSE(fs::exists(app));
    EXPECT_FALSE(fs::exists(root / "xcode/16.2.0"));
    EXPECT_NE(removed.err.find("removed xcode 16.2.0"), std::string::npos);
}

} // namespace
