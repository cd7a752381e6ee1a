/*
 * Decides which entries of the publishers' listings become Release records, and pages through
 * GitHub's API to obtain such entries. The step functions share one protocol: the caller owns a
 * span over the records, and a step takes from its front until one qualifies, leaving the span
 * just past it for the next call. The records must therefore outlive the span, as the vector from
 * githubList does when its caller keeps it. Go is the exception, judging a single row per call. A
 * record that fails a test is dropped, while a failed page fetch or decode ends the whole listing
 * with an error.
 */
#include "runtimes/src/providers/Listings.hpp"

#include <charconv>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/http/HttpClient.hpp"

namespace quillfen::runtimes::providers {

namespace {

// Empty text is not a number; numericParts relies on this to refuse empty groups.
bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// At least `minimum` dot-separated groups of one or more ASCII digits.
bool numericParts(std::string_view text, size_t minimum, size_t maximum = SIZE_MAX) {
    size_t groups = 0;
    size_t start = 0;
    // Each round checks the group up to the next dot. "1.2." fails, because an empty third group
    // follows its last dot, and empty text fails on its first group.
    while (true) {
        size_t dot = text.find('.', start);
        std::string_view group = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!allDigits(group)) {
            return false;
        }
        ++groups;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return groups >= minimum && groups <= maximum;
}

// The floor itself is not before the floor, so a version equal to it passes the minimum checks
// below.
bool before(std::string_view version, std::string_view floor) { return version::compare(version, floor) < 0; }

Release make(std::string version, std::optional<std::string> date, std::optional<std::string> extra, bool pre) {
    Release r;
    r.version = std::move(version);
    r.date = std::move(date);
    r.extra = std::move(extra);
    r.prerelease = pre;
    return r;
}

// Shrinks the caller's span by one and returns the record that was in front. The span must not be
// empty. The reference points into the underlying storage, so it stays valid after the span has
// moved on.
template <class T>
const T& take(std::span<const T>& rest) {
    const T& first = rest.front();
    rest = rest.subspan(1);
    return first;
}

// Compares the asset's name alone, whereas the hasAsset calls further down also pass the download
// base.
bool listsByName(const GhRelease& release, std::string_view name) {
    for (const auto& asset : release.assets) {
        if (asset.name == name) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string githubDownloadBase(std::string_view owner, std::string_view repo) {
    return fmt::format("{}/{}/{}/releases/download", config().githubDownloadBase, owner, repo);
}

namespace bun {

std::string_view archiveName(uint32_t target) {
    switch (target) {
    case targets::apple_silicon: return "bun-darwin-aarch64.zip";
    case targets::linux_x86_64: return "bun-linux-x64-baseline.zip";
    case targets::linux_arm64: return "bun-linux-aarch64.zip";
    // Any target not listed above gets the Intel Mac build.
    default: return "bun-darwin-x64-baseline.zip";
    }
}

std::optional<Release> releaseFromTag(std::span<const GhRelease>& rest, std::string_view archiveName) {
    while (!rest.empty()) {
        const GhRelease& r = take(rest);
        // Releases that GitHub marks as prereleases are dropped here, unlike in the Gleam and
        // Erlang steps, which go by the version text alone.
        if (r.draft || r.prerelease || !listsByName(r, archiveName) || !r.tagName.starts_with("bun-v")) {
            continue;
        }
        // Drops the five characters of "bun-v", so "bun-v1.1.8" becomes "1.1.8".
        std::string v = r.tagName.substr(5);
        if (!version::isValidName(v)) {
            continue;
        }
        bool accepted;
        if (!before(v, "1.0.24")) {
            // From 1.0.24 on, each version is accepted except these four, whatever the archive.
            accepted = v != "1.0.26" && v != "1.0.29" && v != "1.1.0" && v != "1.1.1";
        } else {
            // Of the older builds only the earliest ones work.
            if (archiveName == "bun-darwin-x64.zip") {
                // For this archive 0.1.5 and 0.1.7 are accepted, but 0.1.6 is not.
                accepted = before(v, "0.1.6") || v == "0.1.7";
            } else {
                // The baseline Mac archive has nothing below 1.0.24. The remaining archives take
                // versions before 0.1.0, so a version such as 1.0.20 is refused for every archive.
                accepted = archiveName != "bun-darwin-x64-baseline.zip" && before(v, "0.1.0");
            }
        }
        if (accepted) {
            return make(v, r.publishedAt, std::nullopt, version::isPrerelease(v));
        }
    }
    return std::nullopt;
}

} // namespace bun

namespace gleam {

std::string archiveName(uint32_t target, std::string_view version) {
    std::string_view triple;
    switch (target) {
    case targets::apple_silicon: triple = "aarch64-apple-darwin"; break;
    // The Linux builds are static (musl), so they run whatever the host's C library.
    case targets::linux_x86_64: triple = "x86_64-unknown-linux-musl"; break;
    case targets::linux_arm64: triple = "aarch64-unknown-linux-musl"; break;
    default: triple = "x86_64-apple-darwin"; break;
    }
    // For version 1.2.0 on 64-bit Intel Linux this gives
    // "gleam-v1.2.0-x86_64-unknown-linux-musl.tar.gz".
    return fmt::format("gleam-v{}-{}.tar.gz", version, triple);
}

std::optional<Release> releaseFromGithub(std::span<const GhRelease>& rest, uint32_t target) {
    const std::string base = githubDownloadBase("gleam-lang", "gleam");
    while (!rest.empty()) {
        const GhRelease& r = take(rest);
        if (r.draft || !r.tagName.starts_with("v") || r.tagName.ends_with("-")) {
            continue;
        }
        std::string v = r.tagName.substr(1);
        // Without a hyphen find gives npos and the whole version is kept. For "1.0.0-rc1" only
        // "1.0.0" has to be numeric, with at least two groups, so release candidates stay in the
        // list and are flagged by isPrerelease.
        std::string_view numeric = std::string_view(v).substr(0, v.find('-'));
        if (!numericParts(numeric, 2) || v.find("nightly") != std::string::npos || !version::isValidName(v)) {
            continue;
        }
        std::string archive = archiveName(target, v);
        // A release is listed only when the archive for this target comes with both its checksum
        // and its sigstore file; one still lacking either is passed over.
        if (r.hasAsset(base, archive) && r.hasAsset(base, archive + ".sha256") &&
            r.hasAsset(base, archive + ".sigstore")) {
            return make(v, r.publishedAt, std::nullopt, version::isPrerelease(v));
        }
    }
    return std::nullopt;
}

} // namespace gleam

namespace erlang {

std::optional<Release> releaseFromGithub(std::span<const GhRelease>& rest, std::string_view archiveName,
                                           std::string_view sidecarName) {
    const std::string base = githubDownloadBase("erlef", "otp_builds");
    while (!rest.empty()) {
        const GhRelease& r = take(rest);
        // The archive and sidecar names are the same for every release in the list, since the
        // caller passes them in and they are not built from the tag.
        if (r.draft || !r.hasAsset(base, archiveName) || !r.hasAsset(base, sidecarName) ||
            !r.tagName.starts_with("OTP-")) {
            continue;
        }
        std::string v = r.tagName.substr(4);
        std::string_view numeric = v;
        // "OTP-28.0-rc1" gives v "28.0-rc1", of which "1" must be digits and "28.0" becomes the
        // numeric part. A bare "-rc" is refused for its empty number. Any other suffix stays in
        // the numeric part and fails there, as does a lone major such as "27", which has one
        // group.
        if (size_t rc = v.find("-rc"); rc != std::string::npos) {
            if (!allDigits(std::string_view(v).substr(rc + 3))) {
                continue;
            }
            numeric = std::string_view(v).substr(0, rc);
        }
        if (numericParts(numeric, 2) && version::isValidName(v)) {
            return make(v, r.publishedAt, std::nullopt, version::isPrerelease(v));
        }
    }
    return std::nullopt;
}

} // namespace erlang

namespace zig {

// The two names differ only in whether the processor or the system comes first:
// "zig-aarch64-macos-0.14.1.tar.xz" and "zig-macos-aarch64-0.14.1.tar.xz".
std::pair<std::string, std::string> tarballNames(uint32_t target, std::string_view version) {
    std::string_view arch = targets::isArm64(target) ? "aarch64" : "x86_64";
    std::string_view os = !targets::isApple(target) ? "linux" : "macos";
    return {fmt::format("zig-{}-{}-{}.tar.xz", arch, os, version), fmt::format("zig-{}-{}-{}.tar.xz", os, arch, version)};
}

std::optional<Release> releaseFromEntry(std::span<const std::pair<std::string, nlohmann::json>>& rest,
                                          uint32_t target) {
    // The index keys its builds with the processor first, as in "aarch64-macos".
    const std::string build = fmt::format("{}-{}", targets::isArm64(target) ? "aarch64" : "x86_64",
                                          !targets::isApple(target) ? "linux" : "macos");
    while (!rest.empty()) {
        const auto& [key, entry] = take(rest);
        // The is_object and contains tests must come before the lookup below, because indexing a
        // const JSON object with a missing key is undefined behaviour in nlohmann::json. The
        // checks on the build's own fields follow the same order.
        if (key == "master" || !version::isValidName(key) || !entry.is_object() || !entry.contains(build)) {
            continue;
        }
        const auto& b = entry[build];
        if (!b.is_object() || !b.contains("tarball") || !b["tarball"].is_string() || !b.contains("shasum") ||
            !b["shasum"].is_string()) {
            continue;
        }
        std::string tarball = b["tarball"].get<std::string>();
        // The tarball must lie under the configured download base, in the directory of its own
        // version. What follows that prefix has to equal one of the two expected names, which also
        // rules out any further path.
        std::string prefix = config().zigDownloadBase + "/download/" + http::encodePathSegment(key) + "/";
        if (!tarball.starts_with(prefix)) {
            continue;
        }
        std::string file = tarball.substr(prefix.size());
        auto [first, second] = tarballNames(target, key);
        if (file != first && file != second) {
            continue;
        }
        std::string sha;
        try {
            sha = checksums::parseSha256(b["shasum"].get<std::string>());
        } catch (const Error&) {
            // A malformed checksum drops this one version and leaves the rest of the listing
            // usable.
            continue;
        }
        // The date is optional: an entry without one, or with one that is not text, is still
        // listed.
        std::optional<std::string> date;
        if (entry.contains("date") && entry["date"].is_string()) {
            date = entry["date"].get<std::string>();
        }
        // Here extra holds the checksum first and then the file name, the reverse of what
        // go::pickArchive stores, so the two cannot be parsed alike.
        return make(key, date, sha + " " + file, version::isPrerelease(key));
    }
    return std::nullopt;
}

} // namespace zig

namespace deno {

bool lacksDeveloperId(std::string_view version) { return before(version, "1.38.1") || version == "1.38.2"; }

std::optional<Release> releaseFromName(std::span<const std::string>& rest, uint32_t target) {
    while (!rest.empty()) {
        const std::string& name = take(rest);
        if (!name.starts_with("v") || name.size() == 1) {
            continue;
        }
        std::string v = name.substr(1);
        // The Developer ID test applies to Apple targets alone. 1.38.1 passes it, while 1.38.0 and
        // 1.38.2 do not.
        if (!version::isValidName(v) || (targets::isApple(target) && lacksDeveloperId(v))) {
            continue;
        }
        // The input is a list of bare names, so there is no date to record.
        return make(v, std::nullopt, std::nullopt, version::isPrerelease(v));
    }
    return std::nullopt;
}

} // namespace deno

namespace go {

std::string_view archiveArch(uint32_t target) {
    return target == targets::apple_silicon || target == targets::linux_arm64 ? "arm64" : "amd64";
}

std::optional<Release> pickArchive(const Row& row, uint32_t target) {
    // The bare "go1" is excluded by name. From the others the "go" is cut, so "go1.22.3" becomes
    // "1.22.3".
    if (!row.version.starts_with("go") || row.version == "go1") {
        return std::nullopt;
    }
    std::string v = row.version.substr(2);
    if (!version::isValidName(v)) {
        return std::nullopt;
    }
    std::string_view arch = archiveArch(target);
    std::string_view os = targets::isApple(target) ? "darwin" : "linux";
    // For 1.22.3 on Apple silicon this is "go1.22.3.darwin-arm64.tar.gz". The file's own os, arch
    // and kind fields must agree with it too, so a row that contradicts itself is not used.
    std::string wanted = fmt::format("go{}.{}-{}.tar.gz", v, os, arch);
    for (const auto& file : row.files) {
        if (file.filename != wanted || file.os != os || file.arch != arch || file.kind != "archive") {
            continue;
        }
        std::string sha;
        try {
            sha = checksums::parseSha256(file.sha256);
        } catch (const Error&) {
            // The wanted file has been found but its checksum is malformed, so the row is skipped
            // without trying the files after it.
            return std::nullopt;
        }
        // A row marked stable still counts as a prerelease when its version has a part that is not
        // a number, as "1.23rc1" does.
        bool allNumbers = true;
        for (const auto& part : version::parse(v)) {
            allNumbers = allNumbers && part.kind == VersionPart::Kind::number;
        }
        return make(v, std::nullopt, file.filename + " " + sha, !(row.stable && allNumbers));
    }
    return std::nullopt;
}

} // namespace go

namespace dart {

std::optional<Release> versionFromPrefix(std::span<const std::string>& rest, uint32_t target) {
    constexpr std::string_view kPrefix = "channels/stable/release/";
    while (!rest.empty()) {
        const std::string& name = take(rest);
        // 24 is the length of kPrefix. The prefix also ends in a slash, so without this test the
        // bare prefix would pass the other two, and the length computed below would wrap around.
        if (name.size() <= 24 || !name.starts_with(kPrefix) || !name.ends_with("/")) {
            continue;
        }
        // Cuts the prefix and the final slash: "channels/stable/release/3.4.0/" has 30 characters,
        // and 30 - 24 - 1 leaves the five of "3.4.0".
        std::string v = name.substr(kPrefix.size(), name.size() - kPrefix.size() - 1);
        // Exactly three numeric groups are required, which is why the result is never marked as a
        // prerelease. Target 0, Apple silicon, has the higher floor of 2.14.0; the others start at
        // 2.5.0.
        if (!numericParts(v, 3, 3) || !version::isValidName(v) || before(v, "2.5.0") || v == "2.5.1" ||
            (target == 0 && before(v, "2.14.0"))) {
            continue;
        }
        return make(v, std::nullopt, std::nullopt, false);
    }
    return std::nullopt;
}

} // namespace dart

namespace elixir {

std::optional<uint32_t> parseOtpMajor(std::string_view name) {
    constexpr std::string_view kHead = "elixir-otp-";
    if (!name.starts_with(kHead) || !name.ends_with(".zip")) {
        return std::nullopt;
    }
    // The 4 is the length of ".zip", so "elixir-otp-27.zip" leaves "27". A name with nothing
    // between head and ending leaves empty text, which allDigits refuses.
    std::string_view digits = name.substr(kHead.size(), name.size() - kHead.size() - 4);
    uint32_t n = 0;
    if (!allDigits(digits)) {
        return std::nullopt;
    }
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // A number too large for 32 bits, such as 4294967296, is reported through ec and gives none
    // instead of a wrapped value.
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return n;
}

std::optional<uint32_t> nextOtpBuild(const GhRelease& release, std::span<const GhAsset>& rest) {
    const std::string base = githubDownloadBase("elixir-lang", "elixir");
    while (!rest.empty()) {
        const GhAsset& asset = take(rest);
        auto n = parseOtpMajor(asset.name);
        if (!n) {
            continue;
        }
        // The name is rebuilt from the number, so an asset spelled with leading zeros counts only
        // if the plain spelling exists as well. Both lookups search the whole release, not just
        // what is left in rest, so the checksum may come before or after its zip.
        std::string zip = fmt::format("elixir-otp-{}.zip", *n);
        if (release.hasAsset(base, zip) && release.hasAsset(base, zip + ".sha256sum")) {
            return n;
        }
    }
    return std::nullopt;
}

} // namespace elixir

} // namespace quillfen::runtimes::providers

namespace quillfen::runtimes::http {

void githubPages(const HttpClient& client, std::string_view owner, std::string_view repo, std::string_view list,
                  const std::function<size_t(std::string_view text)>& readPage) {
    constexpr int kLastPage = 50;
    for (int page = 1;; ++page) {
        std::string url = fmt::format("https://{}/repos/{}/{}/{}?per_page=100&page={}", client.options().apiHost,
                                      owner, repo, list, page);
        std::string text = withRetries(client, url, [&]() -> std::string {
            std::string body = getJsonTextOnce(client, url);
            // Checked inside the retried step, so text that is not UTF-8 fails this attempt and
            // never reaches readPage.
            if (!platform::isValidUtf8(body)) {
                throw Error::utf8("stream did not contain valid UTF-8");
            }
            return body;
        });
        // Decoding happens after the retries, so a page that cannot be decoded is not fetched
        // again.
        size_t got = errors::context("reading the JSON from " + redactUrl(url), [&] { return readPage(text); });
        // readPage must return the number of entries on the page, not the number it kept; a
        // smaller count from a full page would end the listing early. A list of exactly 200
        // entries takes a third, empty page to end.
        if (got < 100) {
            return;
        }
        // Reached only when page 50 was full, so even a list of exactly 5000 entries is refused.
        // Throwing avoids passing off a cut list as complete.
        if (page == kLastPage) {
            throw Error::message(fmt::format("{}/{} lists more than {} {}; refusing to guess which are current", owner,
                                             repo, 5000, list));
        }
    }
}

std::vector<GhRelease> githubList(const HttpClient& client, std::string_view owner, std::string_view repo) {
    std::vector<GhRelease> all;
    githubPages(client, owner, repo, "releases", [&](std::string_view text) {
        std::vector<GhRelease> entries = GhRelease::deserializePage(text);
        for (auto& entry : entries) {
            all.push_back(std::move(entry));
        }
        // Moving the entries out leaves the vector's size unchanged, so this is still the page's
        // full count.
        return entries.size();
    });
    return all;
}

} // namespace quillfen::runtimes::http
