#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "runtimes/src/providers/Listings.hpp"
#include "runtimes/src/providers/erlang/Erlang.hpp"
#include "runtimes/src/providers/ruby/Ruby.hpp"
#include "runtimes/tests/ErrorText.hpp"

using namespace quillfen::runtimes;
using quillfen::runtimes::testkit::failure;

namespace {

TEST(ErlangLaunchers, RootdirLinesAreRewritten) {
    const std::string q = providers::erlang::shell_quote("/store/erlang/27.1");
    EXPECT_EQ(q, "\"/store/erlang/27.1\"");
    EXPECT_EQ(providers::erlang::shell_quote("/a\"b$c`d\\e"), "\"/a\\\"b\\$c\\`d\\\\e\"");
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
        EXPECT_EQ(providers::erlang::rewrite_rootdir(c.script, q), c.result) << c.name;
    }
}

GhRelease rubyRelease(std::string tag, bool withAsset = true, bool draft = false) {
    GhRelease r;
    r.tag_name = tag;
    r.draft = draft;
    std::string version = tag.substr(0, tag.rfind('-'));
    if (tag.find("preview") != std::string::npos) version = tag;
    if (withAsset) {
        std::string name = "ruby-" + version + ".macos.tar.gz";
        r.assets.push_back(GhAsset{name, providers::github_download_base("quillfen", "ruby") + "/" + tag + "/" + name, 1,
                                   "sha256:" + std::string(64, 'a')});
    }
    return r;
}

std::string urlOf(const Release& r) { return nlohmann::json::parse(*r.extra)["url"]; }

TEST(RubyListing, HighestRevisionWinsWhateverTheOrder) {
    auto outside = rubyRelease("3.3.0-1");
    outside.assets[0].browser_download_url = "https://example.com/quillfen/ruby/releases/download/3.3.0-1/x";
    std::vector<GhRelease> list = {rubyRelease("3.4.1-3", false), rubyRelease("3.4.1-2"), rubyRelease("3.4.1-1"),
                                   rubyRelease("3.5.0-preview1"), rubyRelease("3.2.0-9", true, true), outside};
    auto releases = providers::ruby::releases_from_github(list);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].version, "3.4.1");
    EXPECT_TRUE(urlOf(releases[0]).ends_with("/3.4.1-2/ruby-3.4.1.macos.tar.gz"));
    EXPECT_EQ(releases[1].version, "3.5.0-preview1");
    EXPECT_TRUE(releases[1].prerelease);
    std::reverse(list.begin(), list.end());
    EXPECT_TRUE(urlOf(providers::ruby::releases_from_github(list)[0]).ends_with("/3.4.1-2/ruby-3.4.1.macos.tar.gz"));
}

TEST(RubyListing, RecordedDownloadIsChecked) {
    Release r{.version = "3.4.1"};
    EXPECT_EQ(failure([&] { providers::ruby::recorded_download(r); }),
              "Ruby 3.4.1 has no archive recorded; run with --refresh");
    r.extra = R"({"url":"https://example.com/quillfen/ruby/releases/download/x","digest":null})";
    EXPECT_EQ(failure([&] { providers::ruby::recorded_download(r); }),
              "the cached release points outside quillfen/ruby; run with --refresh");
    r.extra = R"({"digest":null})";
    EXPECT_EQ(failure([&] { providers::ruby::recorded_download(r); }),
              "reading the cached release's download details: missing field `url`");
    FetchContext context;
    r.extra = "{\"url\":\"" + providers::github_download_base("quillfen", "ruby") + "/3.4.1-1/a\",\"digest\":\"SHA256:" +
              std::string(64, 'a') + "\"}";
    EXPECT_EQ(failure([&] { providers::ruby::provider().verify(context, r, Asset{}, "/nonexistent", ""); }),
              "GitHub records no SHA-256 for Ruby 3.4.1's archive; refusing to install it");
    r.extra = "{\"url\":\"" + providers::github_download_base("quillfen", "ruby") + "/3.4.1-1/a\",\"digest\":\"sha256:" +
              std::string(64, 'a') + "\"}";
    EXPECT_EQ(failure([&] { providers::ruby::provider().verify(context, r, Asset{}, "/nonexistent", std::string(64, 'b')); }),
              "the download does not match its checksum from the digest GitHub records for the release asset (expected " +
                  std::string(64, 'a') + ", got " + std::string(64, 'b') + ")");
}

} // namespace
