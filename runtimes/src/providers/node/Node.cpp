/*
 * Lists Node.js releases from index.json and proves an archive through the signed checksum list of
 * its version. releasesFromIndex keeps the rows that offer a build for the target, and asset()
 * derives the archive's URL and name from the version alone. verify() then follows a chain: a
 * release key permitted for that version signs SHASUMS256.txt, and that list vouches for the
 * archive's hash. The keys and the versions each may sign come from config().trust.
 */
#include "runtimes/src/providers/node/Node.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Config.hpp"
#include "platform/Strings.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/node/ReleaseKeys.hpp"

namespace quillfen::runtimes::providers::node {

namespace {

using json = nlohmann::json;

constexpr std::string_view kSums = "SHASUMS256.txt";
constexpr std::string_view kSource = "the signed SHASUMS256.txt";

// The build name in index.json's `files` and the platform word of the archive name.
std::string_view buildName(uint32_t target) {
    // Any value without a case of its own falls to the Intel macOS name, so a new target needs a
    // case both here and in archive_platform.
    switch (target) {
    case 0: return "osx-arm64-tar";
    case targets::linux_arm64: return "linux-arm64";
    case targets::linux_x86_64: return "linux-x64";
    default: return "osx-x64-tar";
    }
}

// The Linux words equal those of buildName, but for macOS the index says "osx-arm64-tar" where the
// archive says "darwin-arm64", so the two functions cannot be merged.
std::string_view archive_platform(uint32_t target) {
    switch (target) {
    case 0: return "darwin-arm64";
    case targets::linux_arm64: return "linux-arm64";
    case targets::linux_x86_64: return "linux-x64";
    default: return "darwin-x64";
    }
}

class Node final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("node"); }

    std::vector<Release> releases(FetchContext& context) const override {
        std::string url = config().nodeDistBase + "/index.json";
        std::string text = http::getJsonText(*context.http, url);
        return errors::context("reading the JSON from " + http::redactUrl(url),
                               [&] { return releasesFromIndex(text, context.target); });
    }

    Asset asset(FetchContext& context, const Release& release) const override {
        std::string e = http::encodePathSegment(release.version);
        // verify() looks this exact name up in SHASUMS256.txt, so it must match the published
        // spelling. Version "22.1.0" on x86_64 Linux gives node-v22.1.0-linux-x64.tar.gz.
        std::string file = fmt::format("node-v{}-{}.tar.gz", e, archive_platform(context.target));
        return Asset{.url = fmt::format("{}/v{}/{}", config().nodeDistBase, e, file),
                     .file_name = file,
                     .stripLevels = 1,
                     .max_bytes = 512ull * 1024 * 1024,
                     .format = ArchiveFormat::tar_gz};
    }

    // The archive path is left unnamed because the file is not opened here: the signature covers
    // the checksum list, and the archive is tied to it by the sha256 passed in.
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path&, std::string_view sha256) const override {
        std::string base = fmt::format("{}/v{}", config().nodeDistBase, http::encodePathSegment(release.version));
        auto sums = http::getBytes(*context.http, base + "/" + std::string(kSums));
        if (!sums) {
            throw Error::message(fmt::format("{} is not published (404)", kSums));
        }
        auto signature = http::getBytes(*context.http, base + "/" + std::string(kSums) + ".sig");
        if (!signature) {
            throw Error::message(
                fmt::format("Node {} has no signature for its checksums; refusing to install it", release.version));
        }
        const auto& trust = config().trust;
        // This vector must outlive the verify_signature call below, since the acceptor holds a
        // span over it and not a copy.
        std::vector<ReleaseKeyRule> rules;
        for (const auto& [fingerprint, versions] : trust.nodeKeyVersions) {
            rules.push_back({fingerprint, versions});
        }
        std::string fingerprint = errors::context("checking the signature of SHASUMS256.txt", [&] {
            auto bytes = [](const std::string& s) {
                return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
            };
            return pgp::verify_signature(trust.nodeReleaseKeys, bytes(*sums), bytes(*signature),
                                         releaseKeyAcceptor(release.version, rules));
        });
        // The list is handled as raw bytes until its signature has been accepted; only then is it
        // checked as text and searched for the archive's line.
        if (!platform::isValidUtf8(*sums)) {
            throw Error::message("SHASUMS256.txt is not text");
        }
        std::string listed = checksums::findInList(*sums, asset.file_name);
        VerificationProof checksum = checksums::compareSha256(sha256, listed, kSource);
        return {fmt::format("SHASUMS256.txt signed by Node.js release key {}", fingerprint), checksum};
    }

};

} // namespace

const Provider& provider() {
    static const Node node;
    return node;
}

// Rows are skipped without an error when they lack a build for the target, have a tag without a
// leading "v", or carry an invalid version name.
std::vector<Release> releasesFromIndex(std::string_view text, uint32_t target) {
    json doc = json_read::parse(text);
    json_read::arrayValue(doc);
    const std::string_view wanted = buildName(target);
    std::vector<Release> out;
    for (const auto& row : doc) {
        json_read::objectValue(row, "struct Row");
        std::string tag = json_read::string_value(json_read::required(row, "version"));
        std::vector<std::string> files = json_read::stringsValue(json_read::required(row, "files"));
        std::optional<std::string> date;
        date = json_read::optionalString(row, "date");
        if (std::find(files.begin(), files.end(), wanted) == files.end() || !tag.starts_with("v")) {
            continue;
        }
        // The version is stored without its "v", and asset() and verify() put it back when they
        // build URLs: "v22.1.0" is kept as "22.1.0".
        std::string name = tag.substr(1);
        if (!version::isValidName(name)) {
            continue;
        }
        Release release;
        release.version = name;
        // The index gives the LTS line's name as a string, or false for other releases, hence the
        // type test. "Jod" yields the aliases "lts" and "lts-jod"; many releases share them, and
        // choosing among those is left to the caller.
        if (auto lts = row.find("lts"); lts != row.end() && lts->is_string()) {
            release.aliases = {"lts", "lts-" + platform::lowerAscii(lts->get<std::string>())};
        }
        release.date = std::move(date);
        release.prerelease = version::isPrerelease(name);
        out.push_back(std::move(release));
    }
    return out;
}

} // namespace quillfen::runtimes::providers::node
