/*
 * Turns Julia's published version listing into Releases for one target, and later proves a
 * downloaded archive. releasesFromListing reads the JSON into VersionEntry values, and pickArchive
 * keeps a version when the listing names the very archive that downloadUrl builds for the target.
 * The chosen URL and hash travel in Release::extra; asset() and verify() get them back through
 * recordedArchive, which computes the URL again instead of relying on the recorded one. The
 * download base, domain and signing key come from config().
 */
#include "runtimes/src/providers/julia/Julia.hpp"

#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/pgp/Verify.hpp"
#include "runtimes/src/providers/FileChunks.hpp"
#include "runtimes/src/providers/Steps.hpp"

namespace quillfen::runtimes::providers::julia {

namespace {

using json = nlohmann::json;

constexpr std::string_view kListing = "Julia's versions.json";

// sha256 and asc stay optional so that pickArchive can tell an absent proof from a present one;
// the other fields are plain text and are empty when the listing lacks them.
struct File {
    std::string os, arch, kind, extension, url;
    std::optional<std::string> sha256, asc;
};

struct VersionEntry {
    bool stable = false;
    std::vector<File> files;
};

std::string sourceLabel() { return config().juliaDomain + "'s versions.json"; }

// A missing key gives an empty string. That equals none of the values pickArchive compares with,
// so an incomplete file entry drops out there.
std::string textField(const json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? std::string() : json_read::string_value(*it);
}

std::optional<std::string> optionalField(const json& object, std::string_view key) {
    return json_read::optionalString(object, key);
}

// Both keys may be absent. Without "stable" the flag stays false and the version counts as a
// prerelease; without "files" the list is empty and pickArchive finds nothing.
VersionEntry readEntry(const json& value) {
    json_read::objectValue(value, "struct VersionEntry");
    VersionEntry entry;
    if (auto it = value.find("stable"); it != value.end()) entry.stable = json_read::bool_value(*it);
    if (auto it = value.find("files"); it != value.end()) {
        json_read::arrayValue(*it);
        for (const auto& f : *it) {
            json_read::objectValue(f, "struct File");
            entry.files.push_back(File{textField(f, "os"), textField(f, "arch"), textField(f, "kind"),
                                       textField(f, "extension"), textField(f, "url"), optionalField(f, "sha256"),
                                       optionalField(f, "asc")});
        }
    }
    return entry;
}

// Whether the armored signature text holds a signature issued by the pinned key.
bool signedByPinnedKey(std::string_view asc) {
    // This reads only which key the signature names as its issuer. The check against the archive's
    // bytes happens in verify(), once the archive has been downloaded.
    std::vector<pgp::Bytes> blocks;
    try {
        blocks = pgp::dearmor(asc);
    } catch (const Error&) {
        return false;
    }
    const std::string& pinned = config().trust.juliaKeyFingerprint;
    for (const auto& block : blocks) {
        std::vector<pgp::Signature> signatures;
        try {
            signatures = pgp::parseSignatures(block);
        } catch (const Error&) {
            // An unreadable block is passed over so that a later block can still name the pinned
            // key.
            continue;
        }
        for (const auto& signature : signatures) {
            for (const auto& issuer : signature.issuerFingerprints()) {
                // The comparison is exact text, so the configured fingerprint must be spelled the
                // way fingerprintHex writes it.
                if (pgp::fingerprintHex(issuer) == pinned) return true;
            }
        }
    }
    return false;
}

// Returns nothing, rather than throwing, for a version that cannot be installed on this target, so
// one odd entry does not spoil the rest of the listing.
std::optional<Release> pickArchive(const std::string& version, const VersionEntry& entry, uint32_t target) {
    if (!version::isValidName(version)) return std::nullopt;
    const std::string url = downloadUrl(target, version);
    const std::string_view os = !targets::isApple(target) ? "linux" : "mac";
    const std::string_view arch = targets::isArm64(target) ? "aarch64" : "x86_64";
    for (const auto& file : entry.files) {
        // The URL must match as well as the platform fields. If juliaDownloadBase points at
        // another host, the listing fetched from there must name its files under that same base,
        // or no version is offered.
        if (file.os != os || file.arch != arch || file.kind != "archive" || file.extension != "tar.gz" ||
            file.url != url) {
            continue;
        }
        // From here on the right file has been found, so a missing or malformed proof drops the
        // whole version; the remaining files are not tried.
        if (!file.sha256 || !file.asc) return std::nullopt;
        std::string sha;
        try {
            sha = checksums::parseSha256(*file.sha256);
        } catch (const Error&) {
            return std::nullopt;
        }
        if (!signedByPinnedKey(*file.asc)) return std::nullopt;
        Release release;
        release.version = version;
        // One space separates URL and hash. recordedArchive depends on this layout, so change both
        // together.
        release.extra = url + " " + sha;
        release.prerelease = !entry.stable || version::isPrerelease(version);
        return release;
    }
    return std::nullopt;
}

// Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole text is returned.
std::string fileNameOf(std::string_view url) { return std::string(url.substr(url.rfind('/') + 1)); }

class Julia final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("julia"); }

    std::vector<Release> releases(FetchContext& context) const override {
        auto text = http::getText(*context.http, config().juliaDownloadBase + "/bin/versions.json");
        if (!text) throw Error::message(fmt::format("{} is not published (404)", kListing));
        return releasesFromListing(*text, context.target);
    }

    Asset asset(FetchContext& context, const Release& release) const override {
        auto [url, sha] = recordedArchive(release, context.target);
        return Asset{.url = url,
                     .file_name = fileNameOf(url),
                     .stripLevels = 1,
                     .max_bytes = 1024ull * 1024 * 1024,
                     .format = ArchiveFormat::tar_gz};
    }

    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive, std::string_view sha256) const override {
        // Throws when the release was recorded for another target or under another download base,
        // before anything is fetched.
        auto [url, recorded] = recordedArchive(release, context.target);
        VerificationProof checksum = checksums::compareSha256(sha256, recorded, sourceLabel());
        // The signature is fetched from beside the archive, because the Release carries only the
        // URL and hash, not the listing's asc text.
        auto signature = http::getBytes(*context.http, url + ".asc");
        if (!signature) {
            throw Error::message(fmt::format("Julia {} has no signature ({}.asc); refusing to install it",
                                             release.version, asset.file_name));
        }
        // The archive is hashed as it is read rather than held in memory.
        std::string fingerprint = verifyFileSignature(config().trust.juliaKey, *signature, archive,
                                                        "checking the signature of " + asset.file_name);
        return {checksum, fmt::format("{} signed by Julia release key {}", asset.file_name, fingerprint)};
    }

};

} // namespace

// The object is built on the first call and lives until the program ends, so the reference stays
// valid for callers that keep it.
const Provider& provider() {
    static const Julia julia;
    return julia;
}

// For Linux on x86_64 and "1.10.4" the path after the base is
// /bin/linux/x64/1.10/julia-1.10.4-linux-x86_64.tar.gz. The folder says x64 where the file name
// says x86_64, and macOS has its own words, mac64 and macaarch64.
std::string downloadUrl(uint32_t target, std::string_view version) {
    std::string_view folder = targets::isArm64(target) ? "aarch64" : "x64";
    std::string_view platform;
    if (!targets::isApple(target)) {
        platform = targets::isArm64(target) ? "linux-aarch64" : "linux-x86_64";
    } else {
        platform = targets::isArm64(target) ? "macaarch64" : "mac64";
    }
    size_t first = version.find('.');
    size_t second = first == std::string_view::npos ? first : version.find('.', first + 1);
    // Cuts before the second dot: in "1.10.4" the dots are at 1 and 4, giving "1.10". With fewer
    // than two dots, second is npos and the whole version is used.
    std::string_view minor = version.substr(0, second);
    return fmt::format("{}/bin/{}/{}/{}/julia-{}-{}.tar.gz", config().juliaDownloadBase,
                       !targets::isApple(target) ? "linux" : "mac", folder, http::encodePathSegment(minor),
                       http::encodePathSegment(version), platform);
}

std::vector<Release> releasesFromListing(std::string_view text, uint32_t target) {
    // The map sorts keys as text, so "1.10.0" comes before "1.9.0". Callers that need the newest
    // version must compare versions themselves.
    std::map<std::string, VersionEntry> versions;
    errors::context(fmt::format("reading {}", kListing), [&] {
        json doc = json_read::parse(text, {1});
        json_read::objectValue(doc, "struct versions");
        for (const auto& [key, value] : doc.items()) {
            versions[key] = readEntry(value);
        }
    });
    std::vector<Release> out;
    for (const auto& [version, entry] : versions) {
        if (auto release = pickArchive(version, entry, target)) out.push_back(std::move(*release));
    }
    return out;
}

std::pair<std::string, std::string> recordedArchive(const Release& release, uint32_t target) {
    auto [recorded, sha] = noArchiveError(release, "Julia");
    std::string computed = downloadUrl(target, release.version);
    // Ties the release to the current target and configuration: a record made for x86_64 is
    // refused when read for arm64, since the two URLs differ.
    if (recorded != computed) {
        throw Error::message(fmt::format("the recorded Julia {} archive {} is not {}'s download {}", release.version,
                                         recorded, config().juliaDomain, computed));
    }
    return {computed, checksums::parseSha256(sha)};
}

} // namespace quillfen::runtimes::providers::julia
