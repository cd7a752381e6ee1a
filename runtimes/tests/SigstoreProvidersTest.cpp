/*
 * Checks the provider code for Erlang, Ruby and Elixir without any download. GitHub releases are
 * built in memory and turned into listings, and the details recorded in a listed release's extra
 * text are then what the download and verify steps rely on. Other cases cover the rewriting of
 * Erlang's launcher scripts and the choice of an Erlang for Elixir, the latter against marker
 * files in a temporary store. Refusals are compared by their full text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/Clock.hpp"
#include "runtimes/src/providers/Listings.hpp"
#include "runtimes/src/providers/elixir/Elixir.hpp"
#include "runtimes/src/providers/erlang/Erlang.hpp"
#include "runtimes/src/providers/ruby/Ruby.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using quillfen::runtimes::testkit::failure;

namespace {

TEST(ErlangLaunchers, RootdirLinesAreRewritten) {
    const std::string q = providers::erlang::shellQuote("/store/erlang/27.1");
    EXPECT_EQ(q, "\"/store/erlang/27.1\"");
    // Within double quotes the shell still acts on the quote, the dollar sign, the backtick and
    // the backslash, so these four get a backslash in front.
    EXPECT_EQ(providers::erlang::shellQuote("/a\"b$c`d\\e"), "\"/a\\\"b\\$c\\`d\\\\e\"");
    // The result is empty when no line of the script qualifies. A line qualifies when, apart from
    // its indentation, it is wholly an assignment of a quoted absolute path, or the find_rootdir
    // form with such a path. Indentation and line ending are kept. A line that already holds the
    // final path gives the same script back, so a second run does not look like a failure.
    struct Case {
        std::string name;
        std::string script;
        std::optional<std::string> result;
    } cases[] = {
        {"plain, indented", "#!/bin/sh\n  ROOTDIR=\"/tmp/otp\"\nrest\n", "#!/bin/sh\n  ROOTDIR=" + q + "\nrest\n"},
        {"last line without line feed", "\tROOTDIR=\"/tmp/otp\"", "\tROOTDIR=" + q},
        {"function form", "ROOTDIR=$(find_rootdir \"$0\" \"/tmp/otp\")\n", "ROOTDIR=$(find_rootdir \"$0\" " + q + ")\n"},
        {"unicode indentation", "\u00A0ROOTDIR=\"/tmp/otp\"\n", "\u00A0ROOTDIR=" + q + "\n"},
        {"relative", "ROOTDIR=\"lib\"\n", std::nullopt},
        {"empty", "ROOTDIR=\"\"\n", std::nullopt},
        {"dollar", "ROOTDIR=\"/tmp/$x\"\n", std::nullopt},
        {"backtick", "ROOTDIR=\"/tmp/`x`\"\n", std::nullopt},
        {"inside a longer line", "export ROOTDIR=\"/tmp/otp\"\n", std::nullopt},
        {"trailing text", "ROOTDIR=\"/tmp/otp\" # x\n", std::nullopt},
        {"already final", "ROOTDIR=" + q + "\n", "ROOTDIR=" + q + "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(providers::erlang::rewriteRootdir(c.script, q), c.result) << c.name;
    }
}

// Builds a release as the Ruby repository tags it: version, hyphen, revision. The tag 3.4.1-2
// therefore gives the archive ruby-3.4.1.macos.tar.gz.
GhRelease rubyRelease(std::string tag, bool withAsset = true, bool draft = false) {
    GhRelease r;
    r.tagName = tag;
    r.draft = draft;
    std::string version = tag.substr(0, tag.rfind('-'));
    // A preview tag has no revision. Cutting 3.5.0-preview1 at its last hyphen would leave 3.5.0,
    // so the whole tag is the version.
    if (tag.find("preview") != std::string::npos) version = tag;
    if (withAsset) {
        std::string name = "ruby-" + version + ".macos.tar.gz";
        r.assets.push_back(GhAsset{name, providers::githubDownloadBase("quillfen", "ruby") + "/" + tag + "/" + name, 1,
                                   "sha256:" + std::string(64, 'a')});
    }
    return r;
}

// Needs a release whose extra is set and holds a url string; it throws or is undefined otherwise,
// so call it on listed releases.
std::string urlOf(const Release& r) { return nlohmann::json::parse(*r.extra)["url"]; }

TEST(RubyListing, HighestRevisionWinsWhateverTheOrder) {
    // The path looks right but the host is another one, so this release must not bring 3.3.0 into
    // the listing.
    auto outside = rubyRelease("3.3.0-1");
    outside.assets[0].browserDownloadUrl = "https://example.com/quillfen/ruby/releases/download/3.3.0-1/x";
    // Two versions remain of these six releases. 3.4.1-3 has the highest revision but no archive,
    // so 3.4.1-2 is taken; 3.2.0-9 is a draft.
    std::vector<GhRelease> list = {rubyRelease("3.4.1-3", false), rubyRelease("3.4.1-2"), rubyRelease("3.4.1-1"),
                                   rubyRelease("3.5.0-preview1"), rubyRelease("3.2.0-9", true, true), outside};
    auto releases = providers::ruby::releasesFromGithub(list);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].version, "3.4.1");
    EXPECT_TRUE(urlOf(releases[0]).ends_with("/3.4.1-2/ruby-3.4.1.macos.tar.gz"));
    EXPECT_EQ(releases[1].version, "3.5.0-preview1");
    EXPECT_TRUE(releases[1].prerelease);
    // Reversed, revision 1 comes before revision 2 and the preview before both. The same archive
    // must still be chosen and 3.4.1 must still be listed first.
    std::reverse(list.begin(), list.end());
    EXPECT_TRUE(urlOf(providers::ruby::releasesFromGithub(list)[0]).ends_with("/3.4.1-2/ruby-3.4.1.macos.tar.gz"));
}

TEST(RubyListing, RecordedDownloadIsChecked) {
    Release r;
    r.version = "3.4.1";
    EXPECT_EQ(failure([&] { providers::ruby::recordedDownload(r); }),
              "Ruby 3.4.1 has no archive recorded; run with --refresh");
    // Path and repository match and the host alone differs, so the check has to cover the whole
    // start of the address.
    r.extra = R"({"url":"https://example.com/quillfen/ruby/releases/download/x","digest":null})";
    EXPECT_EQ(failure([&] { providers::ruby::recordedDownload(r); }),
              "the cached release points outside quillfen/ruby; run with --refresh");
    r.extra = R"({"digest":null})";
    EXPECT_EQ(failure([&] { providers::ruby::recordedDownload(r); }),
              "reading the cached release's download details: missing field `url`");
    const quillfen::platform::SteadyClock clock;
    FetchContext context{.clock = &clock};
    // The upper-case prefix is not accepted as a SHA-256 digest, so the release counts as having
    // none. The archive path does not exist, so this error cannot come from reading the file.
    r.extra = "{\"url\":\"" + providers::githubDownloadBase("quillfen", "ruby") + "/3.4.1-1/a\",\"digest\":\"SHA256:" +
              std::string(64, 'a') + "\"}";
    EXPECT_EQ(failure([&] { providers::ruby::provider().verify(context, r, Asset{}, "/nonexistent", ""); }),
              "GitHub records no SHA-256 for Ruby 3.4.1's archive; refusing to install it");
    r.extra = "{\"url\":\"" + providers::githubDownloadBase("quillfen", "ruby") + "/3.4.1-1/a\",\"digest\":\"sha256:" +
              std::string(64, 'a') + "\"}";
    // The last argument is the checksum of the download. It is compared with the recorded digest,
    // and both appear in the error.
    EXPECT_EQ(failure([&] { providers::ruby::provider().verify(context, r, Asset{}, "/nonexistent", std::string(64, 'b')); }),
              "the download does not match its checksum from the digest GitHub records for the release asset (expected " +
                  std::string(64, 'a') + ", got " + std::string(64, 'b') + ")");
}

TEST(ElixirZip, NewestOtpTheErlangCanRun) {
    const std::vector<uint32_t> otp{25, 26, 27};
    // The newest build that is not above the Erlang's major version is taken: 27 for 27.2 and for
    // 28.0, but 26 for 26.2.5-rc1. With 24.3 even the oldest build is too new.
    EXPECT_EQ(providers::elixir::chooseOtp("1.18.2", otp, "27.2"), 27u);
    EXPECT_EQ(providers::elixir::chooseOtp("1.18.2", otp, "28.0"), 27u);
    EXPECT_EQ(providers::elixir::chooseOtp("1.18.2", otp, "26.2.5-rc1"), 26u);
    EXPECT_EQ(failure([&] { providers::elixir::chooseOtp("1.18.2", otp, "24.3"); }),
              "Elixir 1.18.2 is built for OTP 25, 26, 27 only, and the Erlang it would run on is 24.3 (OTP 24): "
              "install a newer Erlang (`quillfen runtime install erlang`) or pick another Elixir");
    EXPECT_EQ(failure([&] { providers::elixir::chooseOtp("1.18.2", otp, "maint"); }),
              "cannot tell the OTP major of the installed Erlang maint");
}

TEST(ElixirZip, ErlangItRunsOn) {
    quillfen::testing::TempHome home;
    const auto root = home.root() / "store";
    EXPECT_EQ(failure([&] { providers::elixir::erlangInstall(root, std::nullopt); }),
              "Elixir runs on Erlang, and no Erlang is installed: run `quillfen runtime install erlang` first");
    auto install = [&](const std::string& v) {
        // The marker file is enough to make a version count as installed here; no Erlang is
        // needed.
        quillfen::testing::writeFile(root / "erlang" / v / ".quillfen-install.json", "{}");
    };
    // A prerelease is taken while it stands alone. Once stable versions are there, 26.2 wins over
    // the higher 28.0-rc1.
    install("28.0-rc1");
    EXPECT_EQ(providers::elixir::erlangInstall(root, std::nullopt), "28.0-rc1");
    for (auto v : {"25.3", "26.1", "26.2"}) install(v);
    EXPECT_EQ(providers::elixir::erlangInstall(root, "26"), "26.2");
    // Nothing of major 24 is installed, so the preference is dropped and the newest stable version
    // is used.
    EXPECT_EQ(providers::elixir::erlangInstall(root, "24"), "26.2");
    EXPECT_EQ(providers::elixir::erlangInstall(root, std::nullopt), "26.2");
}

TEST(ElixirListing, OnlyThe118LineWithItsZips) {
    const std::string base = providers::githubDownloadBase("elixir-lang", "elixir");
    auto release = [&](std::string tag, std::vector<std::string> files) {
        GhRelease r;
        r.tagName = tag;
        for (const auto& f : files) r.assets.push_back(GhAsset{f, base + "/" + tag + "/" + f, 1, std::nullopt});
        return r;
    };
    // The zip for OTP 25 has no checksum file beside it, so the recorded list is [26,27], in
    // rising order although 27 stands first here.
    std::vector<std::string> zips = {"elixir-otp-27.zip", "elixir-otp-27.zip.sha256sum", "elixir-otp-26.zip",
                                     "elixir-otp-26.zip.sha256sum", "elixir-otp-25.zip", "Docs.zip"};
    // 1.19.0 is outside the 1.18 line, and "1.18-latest" and "1.18.0-" are not full versions,
    // which leaves the last two.
    std::vector<GhRelease> list = {release("v1.19.0", zips), release("v1.18-latest", zips),
                                   release("v1.18.0-", zips), release("v1.18.0-rc.0", zips),
                                   release("v1.18.2", zips)};
    auto releases = providers::elixir::releasesFromGithub(list);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].version, "1.18.0-rc.0");
    EXPECT_TRUE(releases[0].prerelease);
    EXPECT_EQ(releases[1].extra, "{\"otp\":[26,27]}");
    const quillfen::platform::SteadyClock clock;
    FetchContext context{.clock = &clock};
    Release old;
    // A release can still come from an older cached listing, so verify itself has to refuse
    // versions outside the 1.18 line.
    old.version = "1.17.3";
    old.extra = "{\"otp\":[26]}";
    Asset zip;
    zip.file_name = "elixir-otp-26.zip";
    EXPECT_EQ(failure([&] {
                  providers::elixir::provider().verify(context, old, zip, "/x", "");
              }),
              "Elixir 1.17.3 publishes no attestation of its zips (only the 1.18 line does); refusing to install it");
}

} // namespace
