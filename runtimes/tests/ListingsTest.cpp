/*
 * Checks which published releases each language's provider offers, using listings made up in
 * memory. The helpers build GitHub releases with their assets, and collect gathers what a
 * provider's function yields over a span of entries. Most cases mix good entries with ones that
 * have a single defect, such as an odd tag, a missing file or a wrong folder. The results are
 * reduced to version strings, so one comparison checks both the selection and its order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "runtimes/src/Provider.hpp"
#include "runtimes/src/providers/Listings.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::providers;

namespace {

// Parentheses matter: they give 64 letters, the length of a SHA-256 in hex, where braces would
// give a string of two characters.
const std::string kSha(64, 'a');

// The address is built as base, tag and name, the same layout for each asset. Providers that
// compare it with the expected download address thus see a matching one.
GhAsset asset(const std::string& base, const std::string& tag, const std::string& name) {
    GhAsset a;
    a.name = name;
    a.browserDownloadUrl = base + "/" + tag + "/" + name;
    return a;
}

GhRelease gh(const std::string& tag, const std::string& base, const std::vector<std::string>& files, bool draft = false,
             bool pre = false) {
    GhRelease r;
    r.tagName = tag;
    r.draft = draft;
    r.prerelease = pre;
    r.publishedAt = "2024-05-14T00:00:00Z";
    for (const auto& f : files) {
        r.assets.push_back(asset(base, tag, f));
    }
    return r;
}

// A prerelease is marked with a star, so "1.5.0-rc1*" checks the flag together with the version.
std::vector<std::string> versions(const std::vector<Release>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) {
        out.push_back(r.version + (r.prerelease ? "*" : ""));
    }
    return out;
}

TEST(Listings, Bun) {
    const std::string base = githubDownloadBase("oven-sh", "bun");
    const std::string arm = "bun-darwin-aarch64.zip";
    // Only 1.0.25 and 0.0.9 come through. Dropped are the draft 1.2.0, the prerelease 1.3.0, 1.4.0
    // without the wanted archive, and v1.5.0, whose tag lacks "bun-". 1.1.0 and 1.0.26 are left
    // out as well, though they are built just like 1.0.25.
    std::vector<GhRelease> list = {gh("bun-v1.1.0", base, {arm}),  gh("bun-v1.0.26", base, {arm}),
                                   gh("bun-v1.0.25", base, {arm}), gh("bun-v1.2.0", base, {arm}, true),
                                   gh("bun-v1.3.0", base, {arm}, false, true), gh("bun-v1.4.0", base, {"other.zip"}),
                                   gh("bun-v0.0.9", base, {arm}),  gh("v1.5.0", base, {arm})};
    std::span<const GhRelease> rest = list;
    EXPECT_EQ(versions(collect([&] { return bun::releaseFromTag(rest, arm); })),
              (std::vector<std::string>{"1.0.25", "0.0.9"}));
    // A new span starts at the front of the list again. No release here has the archive named for
    // target 1, so the result is empty.
    std::span<const GhRelease> intel = list;
    EXPECT_TRUE(collect([&] { return bun::releaseFromTag(intel, bun::archiveName(1)); }).empty());
}

TEST(Listings, GleamAndErlang) {
    const std::string gbase = githubDownloadBase("gleam-lang", "gleam");
    // Makes a release with the Apple silicon archive, its checksum and, unless told otherwise, its
    // sigstore file. Leaving the last one out is enough to keep a release off the list, as 1.4.0
    // shows.
    auto gleam = [&](const std::string& v, bool sigstore = true) {
        std::string a = "gleam-v" + v + "-aarch64-apple-darwin.tar.gz";
        std::vector<std::string> files{a, a + ".sha256"};
        if (sigstore) {
            files.push_back(a + ".sigstore");
        }
        return gh("v" + v, gbase, files);
    };
    // A version needs three numbers, optionally followed by a suffix such as -rc1. "1", "1.x.0",
    // the empty suffix in "1.5.0-" and the nightly are refused.
    std::vector<GhRelease> g = {gleam("1.5.0-rc1"), gleam("1.5.0-nightly"), gleam("1"), gleam("1.5.0-"),
                                gleam("1.x.0"),     gleam("1.4.0", false),  gleam("1.4.1")};
    std::span<const GhRelease> rest = g;
    EXPECT_EQ(versions(collect([&] { return gleam::releaseFromGithub(rest, 0); })),
              (std::vector<std::string>{"1.5.0-rc1*", "1.4.1"}));
    // A Linux target takes the static musl builds published beside the Apple ones.
    struct Case {
        uint32_t target;
        std::string archive;
    };
    for (const Case& c : {Case{targets::apple_silicon, "gleam-v1.4.1-aarch64-apple-darwin.tar.gz"},
                          Case{targets::apple_intel, "gleam-v1.4.1-x86_64-apple-darwin.tar.gz"},
                          Case{targets::linux_x86_64, "gleam-v1.4.1-x86_64-unknown-linux-musl.tar.gz"},
                          Case{targets::linux_arm64, "gleam-v1.4.1-aarch64-unknown-linux-musl.tar.gz"}}) {
        EXPECT_EQ(gleam::archiveName(c.target, "1.4.1"), c.archive);
        // This release holds one target's files alone, so it is found only if the provider looks
        // for exactly that archive name.
        std::vector<GhRelease> only = {gh("v1.4.1", gbase, {c.archive, c.archive + ".sha256", c.archive + ".sigstore"})};
        std::span<const GhRelease> one = only;
        EXPECT_EQ(versions(collect([&] { return gleam::releaseFromGithub(one, c.target); })),
                  std::vector<std::string>{"1.4.1"})
            << c.archive;
        // The Apple archives alone give a Linux target nothing, and the other way round.
        std::span<const GhRelease> other = g;
        // The list g carries Apple silicon archives only, so it must be empty for the three other
        // targets and not for that one.
        EXPECT_EQ(collect([&] { return gleam::releaseFromGithub(other, c.target); }).empty(),
                  c.target != targets::apple_silicon)
            << c.archive;
    }

    const std::string ebase = githubDownloadBase("erlef", "otp_builds");
    const std::string archive = "otp-aarch64-apple-darwin.tar.gz";
    auto otp = [&](const std::string& tag) { return gh(tag, ebase, {archive, archive + ".sigstore"}); };
    // Two numbers are enough here, as 27.0-rc2 shows, but "OTP-27" has one and "OTP-27.0-rc" lacks
    // the candidate's number. The beta is refused, and 26.0 has no sigstore file.
    std::vector<GhRelease> e = {otp("OTP-27.0.1"), otp("OTP-27.0-rc2"), otp("OTP-27"), otp("OTP-27.0-rc"),
                                otp("OTP-27.0-beta"), gh("OTP-26.0", ebase, {archive})};
    std::span<const GhRelease> erest = e;
    EXPECT_EQ(versions(collect([&] { return erlang::releaseFromGithub(erest, archive, archive + ".sigstore"); })),
              (std::vector<std::string>{"27.0.1", "27.0-rc2*"}));
}

TEST(Listings, ZigDenoDart) {
    // The checksum is given in capitals on purpose; the provider has to turn it into small letters
    // to match kSha below.
    auto build = [](const std::string& url) {
        return nlohmann::json{{"aarch64-macos", {{"tarball", url}, {"shasum", std::string(64, 'A')}}}, {"date", "2024-06-06"}};
    };
    const std::string base = "https://ziglang.org/download/";
    // 0.14.0 is refused because its address points into the folder of 0.13.0. "master" is not a
    // version, and 0.12.0 has no build for this target. The -dev version is listed as a
    // prerelease.
    std::vector<std::pair<std::string, nlohmann::json>> entries = {
        {"0.13.0", build(base + "0.13.0/zig-macos-aarch64-0.13.0.tar.xz")},
        {"0.14.0", build(base + "0.13.0/zig-macos-aarch64-0.14.0.tar.xz")},
        {"0.15.0-dev", build(base + "0.15.0-dev/zig-aarch64-macos-0.15.0-dev.tar.xz")},
        {"master", build(base + "master/zig-aarch64-macos-master.tar.xz")},
        {"0.12.0", nlohmann::json{{"x86_64-linux", {}}}},
    };
    std::span<const std::pair<std::string, nlohmann::json>> rest = entries;
    auto zig = collect([&] { return zig::releaseFromEntry(rest, 0); });
    ASSERT_EQ(versions(zig), (std::vector<std::string>{"0.13.0", "0.15.0-dev*"}));
    // The extra text holds the checksum first and the file name second; the Go rows below use the
    // opposite order.
    EXPECT_EQ(zig[0].extra, kSha + " zig-macos-aarch64-0.13.0.tar.xz");
    EXPECT_EQ(zig[0].date, std::optional<std::string>("2024-06-06"));

    // "1.40.0" lacks the leading v and "v" has no version behind it, so both are refused for
    // either target. On Apple silicon 1.38.0 and 1.38.2 are missing too, while their neighbours
    // 1.38.1 and 1.38.3 are listed.
    std::vector<std::string> names = {"v1.38.0", "v1.38.1", "v1.38.2", "v1.38.3", "1.40.0", "v", "v2.0.0-rc.1"};
    std::span<const std::string> drest = names;
    EXPECT_EQ(versions(collect([&] { return deno::releaseFromName(drest, targets::apple_silicon); })),
              (std::vector<std::string>{"1.38.1", "1.38.3", "2.0.0-rc.1*"}));
    // The Linux zips carry no code signature to miss: every valid name is listed.
    std::span<const std::string> linuxRest = names;
    EXPECT_EQ(versions(collect([&] { return deno::releaseFromName(linuxRest, targets::linux_x86_64); })),
              (std::vector<std::string>{"1.38.0", "1.38.1", "1.38.2", "1.38.3", "2.0.0-rc.1*"}));

    // The version is the last folder of the prefix. "latest" and the two-part 3.4 are not
    // versions, and 2.5.1 and 2.4.0 are listed for neither target. 2.13.4 appears for target 1
    // only, so the cut-off depends on the target.
    std::vector<std::string> prefixes = {"channels/stable/release/2.13.4/", "channels/stable/release/2.5.1/",
                                         "channels/stable/release/2.4.0/", "channels/stable/release/latest/",
                                         "channels/stable/release/3.4.0/", "channels/stable/release/3.4/"};
    std::span<const std::string> arm = prefixes;
    std::span<const std::string> intel = prefixes;
    EXPECT_EQ(versions(collect([&] { return dart::versionFromPrefix(arm, 0); })), (std::vector<std::string>{"3.4.0"}));
    EXPECT_EQ(versions(collect([&] { return dart::versionFromPrefix(intel, 1); })),
              (std::vector<std::string>{"2.13.4", "3.4.0"}));
}

TEST(Listings, GoRows) {
    // Cuts the "go" from the version and puts it back in the file name: "go1.22.3" gives
    // "go1.22.3.darwin-arm64.tar.gz". The two files differ only in their kind, "source" and
    // "archive".
    auto row = [](const std::string& v, bool stable, const std::string& sha = std::string(64, 'a')) {
        go::Row r{.version = v, .stable = stable, .files = {}};
        r.files.push_back({"go" + v.substr(2) + ".darwin-arm64.tar.gz", "darwin", "arm64", "source", sha});
        r.files.push_back({"go" + v.substr(2) + ".darwin-arm64.tar.gz", "darwin", "arm64", "archive", sha});
        return r;
    };
    auto stable = go::pickArchive(row("go1.22.3", true), 0);
    ASSERT_TRUE(stable);
    EXPECT_EQ(stable->extra, "go1.22.3.darwin-arm64.tar.gz " + kSha);
    EXPECT_FALSE(stable->prerelease);
    // The prerelease flag comes from the row's stable field, since the version itself looks like a
    // final one.
    EXPECT_TRUE(go::pickArchive(row("go1.23.0", false), 0)->prerelease);
    // No archive is picked when the version has one number, when the checksum isn't 64 hex digits,
    // or when there is no file for the target.
    EXPECT_FALSE(go::pickArchive(row("go1", true), 0));
    EXPECT_FALSE(go::pickArchive(row("go1.22.3", true, "bad"), 0));
    EXPECT_FALSE(go::pickArchive(row("go1.22.3", true), 1));
}

TEST(Listings, ElixirOtpBuilds) {
    const std::string base = githubDownloadBase("elixir-lang", "elixir");
    // A build counts only when its .sha256sum file is there too: 26 has none and is skipped, and
    // Docs.zip is no build. The result keeps the order of the assets, 25 before 27.
    GhRelease r = gh("v1.17.0", base,
                     {"elixir-otp-26.zip", "elixir-otp-25.zip", "elixir-otp-25.zip.sha256sum", "elixir-otp-27.zip",
                      "elixir-otp-27.zip.sha256sum", "Docs.zip"});
    std::span<const GhAsset> rest = r.assets;
    EXPECT_EQ(collect([&] { return elixir::nextOtpBuild(r, rest); }), (std::vector<uint32_t>{25, 27}));
    // 4294967296 is 2^32, one more than a uint32_t holds; it must give nothing and not wrap round
    // to 0. Leading zeros are accepted, so 007 reads as 7.
    EXPECT_EQ(elixir::parseOtpMajor("elixir-otp-4294967296.zip"), std::nullopt);
    EXPECT_EQ(elixir::parseOtpMajor("elixir-otp-.zip"), std::nullopt);
    EXPECT_EQ(elixir::parseOtpMajor("elixir-otp-007.zip"), std::optional<uint32_t>(7));
}

} // namespace
