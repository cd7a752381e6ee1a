// `Quillfen --selftest` run from a copy of the bundle this build made: as built, as a
// release packaging completes it, and with a required resource taken out.
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <QImage>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

// The parent of the programs' folder, so `MacOS`, `Resources`, `Library` and `Info.plist` are all
// looked up beside each other. This needs QUILLFEN_BIN_DIR without a trailing slash:
// `parent_path()` would then only strip the slash.
const fs::path builtContents = fs::path(QUILLFEN_BIN_DIR).parent_path();

// The programs are linked, not copied: the app finds its bundle from the path it was
// started through.
fs::path copyBundle(const fs::path& root) {
    const fs::path contents = root / "Quillfen.app/Contents";
    fs::create_directories(contents / "MacOS");
    // Every program the build put there: one may start another (the static
    // quillfen-runtimes hands its other commands to quillfen-runtimes-network).
    for (const auto& entry : fs::directory_iterator(builtContents / "MacOS")) {
        const fs::path program = entry.path().filename();
        std::error_code ec;
        // A hard link cannot cross file systems, and the temporary home may be on another one than
        // the build. The error code keeps that from throwing, and the program is copied instead.
        fs::create_hard_link(entry.path(), contents / "MacOS" / program, ec);
        if (ec) {
            fs::copy_file(entry.path(), contents / "MacOS" / program);
        }
    }
    // A real copy, because `completeAsARelease` rewrites this file in place. Through a hard link
    // that would change the build's own Info.plist.
    fs::copy_file(builtContents / "Info.plist", contents / "Info.plist");
    fs::copy(builtContents / "Resources", contents / "Resources", fs::copy_options::recursive);
    fs::copy(builtContents / "Library", contents / "Library",
             fs::copy_options::recursive | fs::copy_options::create_hard_links);
    return contents;
}

// What a release adds: the update feed and key, and the terminal logos with their notices.
void completeAsARelease(const fs::path& contents) {
    const fs::path info = contents / "Info.plist";
    std::string text = qtest::readFile(info);
    const std::string keys = "  <key>QuillfenUpdateFeed</key>\n  <string>https://quillfen.dev/appcast.xml</string>\n"
                             "  <key>QuillfenUpdatePublicKey</key>\n"
                             "  <string>11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=</string>\n";
    // The last `</dict>` closes the outermost dictionary, so the keys land at the top level even
    // if the plist has nested ones. Without any `</dict>`, `insert` throws `std::out_of_range`.
    text.insert(text.rfind("</dict>"), keys);
    // The temporary stream truncates the file and closes at the end of the statement, so the text
    // is on disk before the next selftest starts.
    std::ofstream(info) << text;
    const fs::path logos = contents / "Resources/TerminalLogos";
    fs::create_directories(logos);
    for (const char* name : {"SOURCES.md", "NOTICE.txt", "DUREZEV-APACHE-2.0.txt"}) {
        std::ofstream(logos / name) << "text\n";
    }
    QImage logo(128, 128, QImage::Format_ARGB32);
    logo.fill(Qt::darkGreen);
    // A failed assertion leaves only this function, so the caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(logo.save(QString::fromStdString((logos / "net.kovidgoyal.kitty.png").string()), "PNG"));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // A final newline adds no empty entry: "a\nb\n" gives two lines.
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

qtest::Process::Outcome selftest(const fs::path& contents, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{(contents / "MacOS/Quillfen").string(), "--selftest"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return qtest::Process({.argv = argv}).finish();
}

TEST(SelfTestOfTheBuiltBundle, LacksWhatAReleaseAddsPassesWithItAndNamesAMissingResource) {
    qtest::TempHome home;
    const fs::path contents = copyBundle(home.root());
    const auto run = selftest(contents);
    const auto printed = lines(run.out);
    // Twelve checks, one line each, and the summary. It must be an ASSERT, as the indexes below go
    // up to 12.
    ASSERT_EQ(printed.size(), 13u) << run.out << run.err;
    EXPECT_EQ(printed[0], "FAIL Info.plist: QuillfenUpdatePublicKey is missing or empty");
    EXPECT_EQ(printed[5], "FAIL terminal logos: SOURCES.md is missing");
    // `rfind(prefix, 0)` can match only at position 0, so this compares the start of the line and
    // leaves the rest open.
    EXPECT_EQ(printed[8].rfind("FAIL updater: ", 0), 0u) << printed[8];
    // All the checks but 0, 5 and 8, which gives the 3 of 12 in the summary.
    for (const std::size_t ok : {1, 2, 3, 4, 6, 7, 9, 10, 11}) {
        EXPECT_EQ(printed[ok].rfind("ok   ", 0), 0u) << printed[ok];
    }
    EXPECT_EQ(printed[12], "selftest failed: 3 of 12 checks");
    EXPECT_EQ(run.exitCode, 1);

    ASSERT_NO_FATAL_FAILURE(completeAsARelease(contents));
    // --selftest wins over --demo: no window is made.
    const auto passed = selftest(contents, {"--demo"});
    const auto release = lines(passed.out);
    ASSERT_EQ(release.size(), 13u) << passed.out << passed.err;
    EXPECT_EQ(release[0].rfind("ok   Info.plist (", 0), 0u) << release[0];
    EXPECT_EQ(release[2], "ok   shell scripts (quillfen.zsh, quillfen.bash)");
    EXPECT_EQ(release[5], "ok   terminal logos (1 logos)");
    EXPECT_EQ(release[7].rfind("ok   quillfen-runtimes --version (", 0), 0u) << release[7];
    EXPECT_EQ(release[11], "ok   code signature (ad-hoc)");
    EXPECT_EQ(release[12], "selftest passed") << passed.out;
    EXPECT_EQ(passed.exitCode, 0);

    // Taken from the completed copy, which has just passed, so this one resource accounts for the
    // single failure.
    fs::remove(contents / "Resources/Scripts/quillfen.zsh");
    const auto failed = selftest(contents);
    const auto after = lines(failed.out);
    ASSERT_EQ(after.size(), 13u) << failed.out;
    EXPECT_EQ(after[2].rfind("FAIL shell scripts: quillfen.zsh: ", 0), 0u) << after[2];
    EXPECT_NE(after[2].find("quillfen.zsh"), std::string::npos);
    EXPECT_EQ(after[12], "selftest failed: 1 of 12 checks");
    EXPECT_EQ(failed.exitCode, 1);
}

} // namespace
