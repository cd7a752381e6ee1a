// The self-test's checks against bundles made in a temporary folder: a complete one that
// passes, and one fault at a time with the exact line it prints.
#include "QuillfenApp/SelfTest.hpp"
#include "privileged-protocol/CodeSignature.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"
#include "testing/TestCa.hpp"

#include <QImage>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <csignal>
#include <sstream>

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

// The resources the build put beside the binary folder. Tests copy from here into their own bundle
// and change only the copy.
const fs::path builtResources = fs::path(QUILLFEN_BIN_DIR).parent_path() / "Resources";

// Creates the parent folders and replaces what an existing file held, so the tests use it both to
// build the bundle and to damage it later.
void write(const fs::path& path, const std::string& text, bool executable = false) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the mode is set or a check reads or runs the file.
    std::ofstream(path, std::ios::binary) << text;
    if (executable) {
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
}

std::string plist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries + "</dict>\n</plist>\n";
}

// Key and value go in without XML escaping, so neither may hold "<" or "&".
std::string entry(const std::string& key, const std::string& value) {
    return "  <key>" + key + "</key>\n  <string>" + value + "</string>\n";
}

// 32 zero bytes, base64.
const std::string zeroKey = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

// The defaults pass the Info.plist check, which prints the two versions as "1.4 (140)". A test
// that overrides one argument therefore has one fault to look for.
std::string appInfo(const std::string& id = "dev.quillfen.Quillfen",
                    const std::string& feed = "https://quillfen.dev/appcast.xml") {
    return plist(entry("CFBundleIdentifier", id) + entry("CFBundleShortVersionString", "1.4") +
                 entry("CFBundleVersion", "140") + entry("QuillfenUpdateFeed", feed) +
                 entry("QuillfenUpdatePublicKey", zeroKey));
}

// An ASSERT in a helper leaves only the helper. Callers wrap it in ASSERT_NO_FATAL_FAILURE so that
// the test stops as well when the image can't be saved.
void writeLogo(const fs::path& path, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

// A bundle where every check passes: resources from the build, small stand-ins for the
// programs.
class SelfTestBundle : public ::testing::Test {
protected:
    // Runs before each test on a new temporary home, so the damage one test does can't reach the
    // next. Tests start from this passing state and break it step by step.
    void SetUp() override {
        contents = home.root() / "Quillfen.app/Contents";
        write(contents / "Info.plist", appInfo());
        fs::create_directories(contents / "Resources");
        for (const char* folder : {"specs", "Scripts", "Themes", "Schemes"}) {
            fs::copy(builtResources / folder, contents / "Resources" / folder, fs::copy_options::recursive);
        }
        const fs::path logos = contents / "Resources/TerminalLogos";
        // These texts must be present but are not counted as logos: the passing line says 2, for
        // the two images below.
        for (const char* name : {"SOURCES.md", "NOTICE.txt", "DUREZEV-APACHE-2.0.txt"}) {
            write(logos / name, "text\n");
        }
        ASSERT_NO_FATAL_FAILURE(writeLogo(logos / "xterm.png", 128));
        ASSERT_NO_FATAL_FAILURE(writeLogo(logos / "net.kovidgoyal.kitty.png", 128));
        // quillfen and Quillfen are two programs whose names differ only in case, so the temporary
        // folder must be on a file system that keeps them apart.
        write(contents / "MacOS/quillfen", "#!/bin/sh\n", true);
        write(contents / "MacOS/quillfen-privileged", "#!/bin/sh\n", true);
        // What this script prints becomes the text in parentheses on the line of check 8.
        write(contents / "MacOS/quillfen-runtimes", "#!/bin/sh\necho \"quillfen-runtimes 0.9\"\n", true);
        write(contents / "MacOS/Quillfen", "#!/bin/sh\n", true);
        write(contents / "Library/LaunchDaemons/dev.quillfen.Quillfen.privileged.socket",
              "[Socket]\nListenStream=/run/dev.quillfen.Quillfen.privileged.sock\n");
        const fs::path im = contents / "Library/Input Methods/QuillfenInput.app/Contents";
        write(im / "Info.plist", inputInfo());
        write(im / "MacOS/quillfen-input", "#!/bin/sh\n", true);
    }

    // Identifier and input source carry the same value, and the identifier comes first; the fault
    // cases rely on that order when they replace only its first occurrence. With invisible false
    // the key stays, with the value false.
    static std::string inputInfo(const std::string& extra = "", bool invisible = true) {
        return plist(entry("CFBundleIdentifier", "dev.quillfen.inputmethod.Quillfen") +
                     entry("TISInputSourceID", "dev.quillfen.inputmethod.Quillfen") +
                     entry("InputMethodType", "palette") + "  <key>ComponentInvisibleInSystemUI</key>\n  <" +
                     (invisible ? "true" : "false") + "/>\n  <key>LSBackgroundOnly</key>\n  <true/>\n" + extra);
    }

    // The printed lines and the exit status.
    std::pair<std::vector<std::string>, int> run(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        std::ostringstream out;
        // The output goes to a string stream instead of the terminal, so whole lines can be
        // compared. wait limits how long the quillfen-runtimes check waits for its answer.
        const int status = SelfTest::runChecks(
            SelfTest::checks({.contents = contents, .paths = home.paths(), .runtimesWait = wait}), out);
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        // getline drops the line ends and adds no empty entry after the last one, so the size of
        // the vector is the number of lines printed.
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return {lines, status};
    }

    // The line of the check with the given number (1 to 12), that check run alone.
    std::string line(int number, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        // The list is built again on each call and the check reads the bundle as it is then, so a
        // test can change a file between two calls. Numbers start at 1, hence the minus 1 below,
        // and at() throws for a number outside the list.
        const auto all = SelfTest::checks({.contents = contents, .paths = home.paths(), .runtimesWait = wait});
        std::ostringstream out;
        SelfTest::runChecks({all.at(static_cast<std::size_t>(number - 1))}, out);
        const std::string text = out.str();
        // The runner also prints a verdict after the check's own line; cutting at the first line
        // end drops it.
        return text.substr(0, text.find('\n'));
    }

    // Changes the index by parsing, editing and writing it back, so the entries the build shipped
    // stay and the faults are added to them.
    void setSpecIndex(const std::function<void(nlohmann::json&)>& change) {
        const fs::path index = contents / "Resources/specs/index.json";
        auto json = nlohmann::json::parse(qtest::readFile(index));
        change(json);
        write(index, json.dump(2));
    }

    qtest::TempHome home;
    fs::path contents;
};

TEST_F(SelfTestBundle, ACompleteBundlePrintsThirteenLinesAndPasses) {
    const auto [lines, status] = run();
    // Commands, themes and schemes are counted in the bundle itself, so adding one to the build's
    // resources doesn't break this test.
    const auto specs = nlohmann::json::parse(qtest::readFile(contents / "Resources/specs/index.json"))["completions"].size();
    std::size_t themes = 0;
    std::size_t schemes = 0;
    for (const auto& file : fs::directory_iterator(contents / "Resources/Themes")) {
        // The comparison adds 1 for a .json file and 0 for anything else in the folder.
        themes += file.path().extension() == ".json";
    }
    for (const auto& file : fs::directory_iterator(contents / "Resources/Schemes")) {
        schemes += file.path().extension() == ".json";
    }
    // Twelve check lines in their fixed order, then the verdict, which makes thirteen. "ok" is
    // padded with three spaces to the width of "FAIL ", so the names line up.
    const std::vector<std::string> expected{
        "ok   Info.plist (1.4 (140))",
        "ok   specs and `git ch` completion (" + std::to_string(specs) + " commands)",
        "ok   shell scripts (quillfen.zsh, quillfen.bash)",
        "ok   prompt themes (" + std::to_string(themes) + " themes)",
        "ok   color schemes (" + std::to_string(schemes) + " schemes)",
        "ok   terminal logos (2 logos)",
        "ok   executables",
        "ok   quillfen-runtimes --version (quillfen-runtimes 0.9)",
        "ok   updater",
        "ok   privileged helper plist",
        "ok   Zed input method",
        "ok   code signature (ad-hoc)",
        "selftest passed",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(status, 0);
}

TEST_F(SelfTestBundle, InfoPlistFaults) {
    struct Case {
        const char* name;
        std::string info;
        std::string line;
    };
    const std::string prefix = "FAIL Info.plist: ";
    // The check reports only the first fault it meets: identifier, short version, build version,
    // update key, then feed. "no build number" also lacks the key and the feed, yet its line names
    // only CFBundleVersion; "no update key" lacks the feed too and names only the key. A case must
    // therefore be right in everything that comes before its own fault.
    const std::vector<Case> cases{
        {"another identifier", appInfo("dev.other.App"), prefix + "CFBundleIdentifier is dev.other.App, not dev.quillfen.Quillfen"},
        {"no identifier", plist(entry("CFBundleVersion", "1")), prefix + "CFBundleIdentifier is missing, not dev.quillfen.Quillfen"},
        {"identifier not text", plist("  <key>CFBundleIdentifier</key>\n  <true/>\n"),
         prefix + "CFBundleIdentifier is missing, not dev.quillfen.Quillfen"},
        {"no Info.plist", "", prefix + "CFBundleIdentifier is missing, not dev.quillfen.Quillfen"},
        {"empty version", plist(entry("CFBundleIdentifier", "dev.quillfen.Quillfen") + entry("CFBundleShortVersionString", "")),
         prefix + "CFBundleShortVersionString is missing or empty"},
        {"no build number",
         plist(entry("CFBundleIdentifier", "dev.quillfen.Quillfen") + entry("CFBundleShortVersionString", "1")),
         prefix + "CFBundleVersion is missing or empty"},
        {"no update key",
         plist(entry("CFBundleIdentifier", "dev.quillfen.Quillfen") + entry("CFBundleShortVersionString", "1") +
               entry("CFBundleVersion", "1")),
         prefix + "QuillfenUpdatePublicKey is missing or empty"},
        {"feed over http", appInfo("dev.quillfen.Quillfen", "http://quillfen.dev/appcast.xml"),
         prefix + "QuillfenUpdateFeed http://quillfen.dev/appcast.xml is not https on quillfen.dev"},
        {"feed on another host", appInfo("dev.quillfen.Quillfen", "https://updates.example.com/appcast.xml"),
         prefix + "QuillfenUpdateFeed https://updates.example.com/appcast.xml is not https on quillfen.dev"},
        {"feed on a subdomain", appInfo("dev.quillfen.Quillfen", "https://www.quillfen.dev/a.xml"),
         prefix + "QuillfenUpdateFeed https://www.quillfen.dev/a.xml is not https on quillfen.dev"},
    };
    for (const auto& c : cases) {
        // Empty text stands for a bundle without the file. It is expected to give the same line as
        // a missing identifier, and the next case writes the file again.
        if (c.info.empty()) {
            fs::remove(contents / "Info.plist");
        } else {
            write(contents / "Info.plist", c.info);
        }
        EXPECT_EQ(line(1), c.line) << c.name;
    }
}

TEST_F(SelfTestBundle, SpecFaults) {
    // A spec with nothing to complete, listed in the index.
    setSpecIndex([](nlohmann::json& index) {
        // zz-quiet is added before aa-quiet, but the message lists aa-quiet first: the names are
        // sorted, not kept in index order.
        for (const char* name : {"zz-quiet", "aa-quiet", "dir/with-slash"}) {
            index["completions"].push_back(name);
        }
    });
    // This spec is valid JSON and has a name, but nothing to suggest, so it counts as offering
    // nothing just like the one without a file.
    write(contents / "Resources/specs/zz-quiet.json", R"({"name": "zz-quiet"})");
    // aa-quiet has no spec file at all; a name with "/" is never counted.
    EXPECT_EQ(line(2), "FAIL specs and `git ch` completion: 2 specs offer nothing: aa-quiet, zz-quiet");

    // Twelve: the count says all, the list shows the first ten in order.
    setSpecIndex([](nlohmann::json& index) {
        // The two quiet names from before and q10 to q19 make twelve. Sorted, the first ten are
        // aa-quiet and q10 to q18, so q19 and zz-quiet are counted but not listed. Starting at 10
        // keeps every number at two digits, so text order equals number order.
        for (int i = 10; i < 20; ++i) {
            index["completions"].push_back("q" + std::to_string(i));
        }
    });
    EXPECT_EQ(line(2), "FAIL specs and `git ch` completion: 12 specs offer nothing: aa-quiet, q10, q11, q12, q13, q14, "
                       "q15, q16, q17, q18");

    // The twelve quiet specs are still in the index, yet the line is about checkout: the `git ch`
    // trial is reported ahead of the count.
    fs::remove(contents / "Resources/specs/git.json");
    EXPECT_EQ(line(2), "FAIL specs and `git ch` completion: `git ch` does not offer checkout");

    fs::remove(contents / "Resources/specs/index.json");
    // rfind with position 0 can match only at the start, so this is a "starts with" test. What
    // follows the last colon is the cause of the failed read, whose wording the test leaves open.
    EXPECT_EQ(line(2).rfind("FAIL specs and `git ch` completion: no specs in " +
                                (contents / "Resources/specs").string() + ": ",
                            0),
              0u);
}

TEST_F(SelfTestBundle, ResourceAndLogoFaults) {
    fs::remove(contents / "Resources/Scripts/quillfen.bash");
    const std::string bash = line(3);
    EXPECT_EQ(bash.rfind("FAIL shell scripts: quillfen.bash: ", 0), 0u) << bash;
    // The file exists again but is empty, which gets its own message instead of the read error
    // above.
    write(contents / "Resources/Scripts/quillfen.bash", "");
    EXPECT_EQ(line(3), "FAIL shell scripts: quillfen.bash is empty");
    fs::remove_all(contents / "Resources/Scripts");
    EXPECT_EQ(line(3), "FAIL shell scripts: Scripts is not in the bundle");

    // An unclosed brace is not valid JSON. The message names the file without its extension and
    // ends with the parser's reason, so only the start is compared.
    write(contents / "Resources/Themes/broken.json", "{");
    EXPECT_EQ(line(4).rfind("FAIL prompt themes: broken: ", 0), 0u) << line(4);
    fs::remove_all(contents / "Resources/Themes");
    // The folder is made again, but empty, so the line is "no bundled themes". Schemes below is
    // removed and not remade, which gives "not in the bundle" instead.
    fs::create_directories(contents / "Resources/Themes");
    EXPECT_EQ(line(4), "FAIL prompt themes: no bundled themes");

    // This one is valid JSON, but an array. Parsing alone is not enough to pass as a scheme.
    write(contents / "Resources/Schemes/aaa.json", "[]");
    EXPECT_EQ(line(5).rfind("FAIL color schemes: aaa: ", 0), 0u) << line(5);
    fs::remove_all(contents / "Resources/Schemes");
    EXPECT_EQ(line(5), "FAIL color schemes: Schemes is not in the bundle");

    const fs::path logos = contents / "Resources/TerminalLogos";
    ASSERT_NO_FATAL_FAILURE(writeLogo(logos / "xterm.png", 256));
    EXPECT_EQ(line(6), "FAIL terminal logos: xterm.png is not a 128 px image");
    // A file that can't be read as an image gets the same line as one of the wrong size.
    write(logos / "xterm.png", "not a picture");
    EXPECT_EQ(line(6), "FAIL terminal logos: xterm.png is not a 128 px image");
    fs::remove(logos / "xterm.png");
    // The size is right here, so the fault is the name alone: it has to belong to a known
    // terminal.
    ASSERT_NO_FATAL_FAILURE(writeLogo(logos / "README.png", 128));
    EXPECT_EQ(line(6), "FAIL terminal logos: README.png is not a terminal of the table");
    // README.png is still there, but the missing notice is what gets reported, so the text files
    // are looked at before the images.
    fs::remove(logos / "NOTICE.txt");
    EXPECT_EQ(line(6), "FAIL terminal logos: NOTICE.txt is missing");
    fs::remove_all(contents / "Resources");
    EXPECT_EQ(line(6), "FAIL terminal logos: the bundle has no resources");
}

TEST_F(SelfTestBundle, ProgramFaults) {
    fs::remove(contents / "MacOS/quillfen");
    // The file is still present but may no longer be run, and the check lists it together with the
    // one that is gone.
    fs::permissions(contents / "MacOS/quillfen-privileged", fs::perms::owner_read);
    EXPECT_EQ(line(7), "FAIL executables: not in " + (contents / "MacOS").string() + ": quillfen, quillfen-privileged");

    const fs::path runtimes = contents / "MacOS/quillfen-runtimes";
    // Exit status 0 is enough to pass; with no output the parentheses are simply empty.
    write(runtimes, "#!/bin/sh\nexit 0\n", true);
    EXPECT_EQ(line(8), "ok   quillfen-runtimes --version ()");
    // The doubled backslashes leave the escapes to the shell's printf, which prints a blank line,
    // two spaces, "2.0", a space and the byte 0xFF. The surrounding white space is trimmed, and
    // 0xFF, which is never valid UTF-8, becomes U+FFFD, the bytes EF BF BD.
    write(runtimes, "#!/bin/sh\nprintf '\\n  2.0 \\377\\n\\n'\n", true);
    EXPECT_EQ(line(8), "ok   quillfen-runtimes --version (2.0 \xEF\xBF\xBD)");
    // Only the exit status appears in the line; what the program wrote to its error output does
    // not.
    write(runtimes, "#!/bin/sh\necho oops >&2\nexit 3\n", true);
    EXPECT_EQ(line(8), "FAIL quillfen-runtimes --version: exit status 3");
    fs::remove(runtimes);
    EXPECT_EQ(line(8).rfind("FAIL quillfen-runtimes --version: can't run it: ", 0), 0u) << line(8);
    // One that never answers is ended when the wait is over.
    const fs::path pidFile = home.root() / "runtimes.pid";
    // $$ is the shell's own pid, and exec puts sleep in the shell's place under that same pid. The
    // file therefore names the very process that would be left behind.
    write(runtimes, "#!/bin/sh\necho $$ > '" + pidFile.string() + "'\nexec sleep 30\n", true);
    // The wait is cut to one second to keep the test short, and the message takes its number from
    // it. Sleep would run for 30, so the wait surely ends first.
    EXPECT_EQ(line(8, std::chrono::seconds(1)), "FAIL quillfen-runtimes --version: no answer in 1 seconds");
    const pid_t pid = std::stoi(qtest::readFile(pidFile));
    // Signal 0 is not delivered; it only asks whether the pid exists. An ended child that nobody
    // has waited for still exists in that sense, so the check has to collect the process as well
    // as end it.
    EXPECT_NE(::kill(pid, 0), 0) << "the program is ended, not left running";
}

TEST_F(SelfTestBundle, UpdaterHelperAndInputMethodFaults) {
    // The feed is acceptable here and the key is the fault: it has far too few base64 characters
    // to hold 32 bytes. The version entries are absent too, which the updater's line does not
    // mention.
    write(contents / "Info.plist",
          plist(entry("CFBundleIdentifier", "dev.quillfen.Quillfen") + entry("QuillfenUpdateFeed", "https://quillfen.dev/a") +
                entry("QuillfenUpdatePublicKey", "c2hvcnQ=")));
    EXPECT_EQ(line(9), "FAIL updater: QuillfenUpdateFeed and QuillfenUpdatePublicKey do not name a feed and a 32-byte "
                       "Ed25519 key");

    const fs::path unit = contents / "Library/LaunchDaemons/dev.quillfen.Quillfen.privileged.socket";
    write(unit, "[Socket]\nListenStream=/tmp/other.sock\n");
    EXPECT_EQ(line(10), "FAIL privileged helper plist: ListenStream is /tmp/other.sock, not "
                        "/run/dev.quillfen.Quillfen.privileged.sock");
    // The section is there without its entry, so the file is readable but the value is reported as
    // missing. Removing the whole file gives a different line, with the full path.
    write(unit, "[Socket]\n");
    EXPECT_EQ(line(10), "FAIL privileged helper plist: ListenStream is missing, not "
                        "/run/dev.quillfen.Quillfen.privileged.sock");
    fs::remove(unit);
    EXPECT_EQ(line(10), "FAIL privileged helper plist: no readable " + unit.string());

    const fs::path app = contents / "Library/Input Methods/QuillfenInput.app";
    const fs::path info = app / "Contents/Info.plist";
    const std::string prefix = "FAIL Zed input method: ";
    struct Case {
        std::string plistText;
        std::string line;
    };
    // Replaces the first occurrence only. In the first case this changes CFBundleIdentifier and
    // leaves the equal value of TISInputSourceID alone. If the text sought is not found, replace
    // throws, so a case can't pass unchanged without notice.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string good = inputInfo();
    // Each case but the last makes one change to a good plist, so the line can come only from that
    // change. LSBackgroundOnly as the text "true" is refused: the value must be a real boolean.
    const std::vector<Case> cases{
        {replaced(good, "<string>dev.quillfen.inputmethod.Quillfen</string>", "<string>x.y</string>"),
         prefix + "CFBundleIdentifier is x.y, not dev.quillfen.inputmethod.Quillfen"},
        {replaced(good, "TISInputSourceID", "Other"), prefix + "TISInputSourceID is not dev.quillfen.inputmethod.Quillfen"},
        {replaced(good, "palette", "keyboard"), prefix + "InputMethodType is not palette"},
        {inputInfo("", false), prefix + "ComponentInvisibleInSystemUI is not true"},
        {replaced(good, "<key>LSBackgroundOnly</key>\n  <true/>", "<key>LSBackgroundOnly</key>\n  <string>true</string>"),
         prefix + "LSBackgroundOnly is not true"},
        {"not a property list", prefix + "no readable " + app.string() + "/Contents/Info.plist"},
    };
    for (const auto& c : cases) {
        write(info, c.plistText);
        EXPECT_EQ(line(11), c.line);
    }
    // The good plist goes back first; otherwise the last case's unreadable one would be reported
    // instead of the missing program.
    write(info, good);
    fs::remove(app / "Contents/MacOS/quillfen-input");
    EXPECT_EQ(line(11), prefix + "no " + (app / "Contents/MacOS/quillfen-input").string());
}

TEST_F(SelfTestBundle, SignaturesOfOurOwnIdentity) {
    qtest::TestCa ca(home.root() / "ca");
    const std::string certificate = qtest::readFile(ca.certFile());
    const std::string key = qtest::readFile(ca.keyFile());
    const fs::path app = contents / "MacOS/Quillfen";
    // The bundle's programs start unsigned, which the check calls ad-hoc. Once the app is signed
    // with a certificate that names no team, the line says "no team" instead.
    privileged::CodeSignature::sign(app, "dev.quillfen.Quillfen", certificate, key);
    EXPECT_EQ(line(12), "ok   code signature (no team)");

    // A certificate whose subject names a team.
    const fs::path teamKey = home.root() / "team.key";
    const fs::path teamCert = home.root() / "team.pem";
    // Makes a self-signed certificate whose OU field holds the team, which is what the check later
    // prints. -nodes leaves the key unencrypted, so no passphrase is asked for and the key text
    // can be passed straight to sign.
    const auto made = qtest::Process({.argv = {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                               "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", teamKey.string(),
                                               "-out", teamCert.string(), "-days", "2", "-subj",
                                               "/CN=Quillfen Developer/OU=QF7TEAM42"}})
                          .finish();
    // Without the two files the signing below would fail in a less clear way, so the test stops
    // here and shows what openssl printed.
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Signs the same app a second time; the new signature takes the place of the first, so the
    // team now shows.
    privileged::CodeSignature::sign(app, "dev.quillfen.Quillfen", qtest::readFile(teamCert), qtest::readFile(teamKey));
    EXPECT_EQ(line(12), "ok   code signature (team QF7TEAM42)");

    // Changed after signing: the app, or a signed program beside it.
    write(contents / "MacOS/quillfen-privileged", "#!/bin/sh\n", true);
    // The app's own signature still holds at this point, so the failure below comes from the
    // helper alone.
    privileged::CodeSignature::sign(contents / "MacOS/quillfen-privileged", "dev.quillfen.Quillfen.privileged", certificate,
                                    key);
    write(contents / "MacOS/quillfen-privileged", "#!/bin/sh\necho changed\n", true);
    EXPECT_EQ(line(12), "FAIL code signature: quillfen-privileged does not match its signature");
    write(app, "#!/bin/sh\necho changed\n", true);
    // The helper is still changed as well, but the app is the one named: it is checked first.
    EXPECT_EQ(line(12), "FAIL code signature: Quillfen does not match its signature");

    // The input method's program, when signed, must match too.
    const fs::path input = contents / "Library/Input Methods/QuillfenInput.app/Contents/MacOS/quillfen-input";
    // The input method belongs to check 11, not to the bundle's signature check 12. Unsigned it
    // passes there too, as the complete bundle shows.
    privileged::CodeSignature::sign(input, "dev.quillfen.inputmethod.Quillfen", certificate, key);
    EXPECT_EQ(line(11), "ok   Zed input method");
    write(input, "#!/bin/sh\necho changed\n", true);
    EXPECT_EQ(line(11), "FAIL Zed input method: signature: quillfen-input does not match its signature");
}

TEST_F(SelfTestBundle, EveryCheckRunsAndTheVerdictCountsTheFailures) {
    // Breaks checks 1, 7 and 10, which are far apart in the list, to show that a failure doesn't
    // stop the ones after it.
    write(contents / "Info.plist", appInfo("dev.other.App"));
    fs::remove(contents / "MacOS/quillfen");
    fs::remove(contents / "Library/LaunchDaemons/dev.quillfen.Quillfen.privileged.socket");
    const auto [lines, status] = run();
    // The lines are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 13u);
    int ok = 0;
    for (std::size_t i = 0; i < 12; ++i) {
        ok += lines[i].rfind("ok   ", 0) == 0;
    }
    // Twelve checks less the three broken ones. Their lines are at indexes 0, 6 and 9, one less
    // than their numbers.
    EXPECT_EQ(ok, 9);
    EXPECT_EQ(lines[0].rfind("FAIL Info.plist: ", 0), 0u);
    EXPECT_EQ(lines[6].rfind("FAIL executables: ", 0), 0u);
    EXPECT_EQ(lines[9].rfind("FAIL privileged helper plist: ", 0), 0u);
    EXPECT_EQ(lines[12], "selftest failed: 3 of 12 checks");
    // The exit status is 1 for any failure, not the number of failures.
    EXPECT_EQ(status, 1);
}

TEST(SelfTestRunner, AnyErrorIsAFailureWithItsDescription) {
    std::ostringstream out;
    // A check returns no value for a plain ok, or a text that is shown in parentheses, and fails
    // by throwing. The runner turns the exception's what() into the line and goes on, so "three"
    // still runs.
    const int status = SelfTest::runChecks(
        {
            {"one", [] { return std::optional<std::string>(); }},
            {"two", []() -> std::optional<std::string> { throw std::runtime_error("disk on fire"); }},
            {"three", [] { return std::optional<std::string>("x"); }},
        },
        out);
    EXPECT_EQ(out.str(), "ok   one\nFAIL two: disk on fire\nok   three (x)\nselftest failed: 1 of 3 checks\n");
    EXPECT_EQ(status, 1);
}

} // namespace
} // namespace quillfen::app
