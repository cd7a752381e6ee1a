#include "QuillfenApp/KitModel/ProblemReport.hpp"

#include <gtest/gtest.h>

#include "testing/TempHome.hpp"

using namespace quillfen::kit;

namespace {

// Decodes %XX escapes; the URL's query items as a list of pairs.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> queryItems(const std::string& url) {
    std::vector<std::pair<std::string, std::string>> items;
    auto q = url.find('?');
    EXPECT_NE(q, std::string::npos);
    EXPECT_EQ(url.find('#'), std::string::npos);
    std::string query = url.substr(q + 1);
    std::size_t start = 0;
    while (start <= query.size()) {
        auto amp = query.find('&', start);
        std::string item = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        auto eq = item.find('=');
        EXPECT_NE(eq, std::string::npos) << item;
        EXPECT_EQ(item.find('=', eq + 1), std::string::npos) << item;
        items.emplace_back(percentDecoded(item.substr(0, eq)), percentDecoded(item.substr(eq + 1)));
        if (amp == std::string::npos) {
            break;
        }
        start = amp + 1;
    }
    return items;
}

const std::string home = "/home/ann";
const quillfen::platform::UserPaths annsPaths(quillfen::platform::Environment{{"HOME", home}});

} // namespace

TEST(ProblemReport, CleansAndHidesTheHomeFolder) {
    auto r = ProblemReport::make("\n  Could not write /home/ann/.zshrc \n", "\n\nfirst /home/ann/a\n\nsecond /home/ann/b\n \t",
                                 "1.0 (7, abc)", "Linux 6.1", home);
    EXPECT_EQ(r.title, "Could not write ~/.zshrc");
    EXPECT_EQ(r.details, "first ~/a\n\nsecond ~/b");
    auto kept = ProblemReport::make("t", "/home/ann/x", "1", "Linux", "");
    EXPECT_EQ(kept.details, "/home/ann/x");
}

// The home to hide is the one of the paths given, whatever this process's HOME says.
TEST(ProblemReport, HidesTheHomeOfThePathsPassedIn) {
    quillfen::testing::TempHome processHome;
    auto r = ProblemReport::fromInfo("Could not write /home/ann/.zshrc", processHome.home().string() + "/x", {},
                                     annsPaths);
    EXPECT_EQ(r.title, "Could not write ~/.zshrc");
    EXPECT_EQ(r.details, processHome.home().string() + "/x");
}

TEST(ProblemReport, TextLeavesOutEmptyParts) {
    EXPECT_EQ(ProblemReport::make("", "", "1.0", "Linux 6.1", home).text(), "Quillfen 1.0, Linux 6.1");
    EXPECT_EQ(ProblemReport::make("Title", "", "1.0", "Linux 6.1", home).text(), "Title\n\nQuillfen 1.0, Linux 6.1");
    EXPECT_EQ(ProblemReport::make("T", "D", "1.0", "Linux 6.1", home).text(), "T\n\nD\n\nQuillfen 1.0, Linux 6.1");
}

TEST(ProblemReport, VersionFromBundleInformation) {
    EXPECT_EQ(ProblemReport::fromInfo("", "", std::map<std::string, std::string>{}, annsPaths).version, "?");
    EXPECT_EQ(ProblemReport::fromInfo("", "", {{"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "42"}}, annsPaths)
                  .version,
              "1.2 (42)");
    EXPECT_EQ(ProblemReport::fromInfo("", "",
                                  {{"CFBundleShortVersionString", "1.2"},
                                   {"CFBundleVersion", "42"},
                                   {"QuillfenCommit", "abc123"}},
                                  annsPaths)
                  .version,
              "1.2 (42, abc123)");
    EXPECT_EQ(ProblemReport::fromInfo("", "", {{"QuillfenCommit", "abc"}}, annsPaths).version, "? (abc)");
    EXPECT_EQ(ProblemReport::fromInfo("", "", std::map<std::string, std::string>{}, annsPaths).system,
              systemDescription());
}

TEST(ProblemReport, SystemIsTheRunningKernel) {
    std::string release = quillfen::testing::readFile("/proc/sys/kernel/osrelease");
    while (!release.empty() && release.back() == '\n') {
        release.pop_back();
    }
    ASSERT_FALSE(release.empty());
    EXPECT_EQ(systemDescription(), "Linux " + release);
}

TEST(ProblemReport, IssueUrlItemsSurviveHostileText) {
    std::string hostile = "a&b=c#d+e f?g/h%i\n\u00e9 /home/ann/x &template=evil";
    auto r = ProblemReport::make("C++ & friends = 1+1", hostile, "1.0 (1)", "Linux 6.1", home);
    std::string url = r.issueURL();
    EXPECT_TRUE(url.starts_with(std::string(ProblemReport::issuePage) + "?template=bug.yml&title="));
    EXPECT_EQ(url.find('+'), std::string::npos);
    EXPECT_EQ(url.find(' '), std::string::npos);
    auto items = queryItems(url);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"template", "bug.yml"},
        {"title", "C++ & friends = 1+1"},
        {"version", "1.0 (1)"},
        {"system", "Linux 6.1"},
        {"details", "a&b=c#d+e f?g/h%i\n\u00e9 ~/x &template=evil"},
    };
    EXPECT_EQ(items, expected);
}

TEST(ProblemReport, IssueUrlLeavesOutEmptyTitleAndDetails) {
    auto items = queryItems(ProblemReport::make("", "", "1.0", "Linux", home).issueURL());
    std::vector<std::pair<std::string, std::string>> expected = {
        {"template", "bug.yml"}, {"version", "1.0"}, {"system", "Linux"}};
    EXPECT_EQ(items, expected);
}

TEST(ProblemReport, LongDetailsAreCutInTheFormOnly) {
    // Characters, not bytes: each "é" is two bytes.
    std::string exact;
    for (int i = 0; i < 4000; ++i) {
        exact += "\u00e9";
    }
    auto whole = queryItems(ProblemReport::make("t", exact, "1", "L", home).issueURL());
    EXPECT_EQ(whole.back().second, exact);

    std::string longer = exact + "z";
    auto r = ProblemReport::make("t", longer, "1", "L", home);
    auto cut = queryItems(r.issueURL());
    EXPECT_EQ(cut.back().first, "details");
    EXPECT_EQ(cut.back().second, exact + "\n\u2026 (cut: Copy Details in Quillfen has all of it)");
    // The mail and the text carry all of it.
    auto mail = queryItems(r.mailURL());
    EXPECT_NE(mail[1].second.find(longer), std::string::npos);
    EXPECT_NE(r.text().find(longer), std::string::npos);
}

TEST(ProblemReport, MailUrl) {
    auto r = ProblemReport::make("a+b & c", "x=y", "1.0", "Linux 6.1", home);
    std::string url = r.mailURL();
    EXPECT_TRUE(url.starts_with(std::string("mailto:") + ProblemReport::supportAddress + "?subject="));
    EXPECT_EQ(url.find('+'), std::string::npos);
    auto items = queryItems(url);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"subject", "Quillfen: a+b & c"},
        {"body", "a+b & c\n\nx=y\n\nQuillfen 1.0, Linux 6.1"},
    };
    EXPECT_EQ(items, expected);
    auto untitled = queryItems(ProblemReport::make("", "", "1", "L", home).mailURL());
    EXPECT_EQ(untitled[0].second, "Quillfen: a problem");
}

TEST(ProblemReport, PercentEncodingKeepsOnlyUnreserved) {
    EXPECT_EQ(percentEncoded("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(percentEncoded("&=#+ /?%"), "%26%3D%23%2B%20%2F%3F%25");
    EXPECT_EQ(percentEncoded("\u00e9"), "%C3%A9");
}

TEST(ProblemReport, VersionFromTheBundleTree) {
    quillfen::testing::TempHome home;
    auto contents = home.root() / "Quillfen.app" / "Contents";
    quillfen::testing::writeFile(contents / "Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key>
  <string>dev.quillfen.Quillfen</string>
  <key>CFBundleShortVersionString</key>
  <string>0.3.1</string>
  <key>CFBundleVersion</key>
  <string>31</string>
</dict>
</plist>
)");
    auto r = ProblemReport::make("Failed in " + home.home().string(), "", quillfen::platform::Bundle(contents),
                                 quillfen::platform::UserPaths(quillfen::platform::Environment{{"HOME", home.home().string()}}));
    EXPECT_EQ(r.version, "0.3.1 (31)");
    EXPECT_EQ(r.title, "Failed in ~");
}
