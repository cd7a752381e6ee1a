#include "runtimes/src/providers/zig/Zig.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Out.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"
#include "runtimes/src/providers/Steps.hpp"
#include "runtimes/src/providers/zig/ZigMinisign.hpp"

namespace quillfen::runtimes::providers::zig {

namespace {

using json = nlohmann::json;

std::string downloadBase() { return config().zigDownloadBase + "/download"; }

// The index's address as messages and the checksum proof name it.
std::string indexLocation() {
    std::string_view base = config().zigDownloadBase;
    if (base.starts_with("https://")) base.remove_prefix(8);
    return std::string(base) + "/download/index.json";
}

void checkBuild(const json& value) {
    json_read::objectValue(value, "struct Build");
    json_read::string_value(json_read::required(value, "tarball"));
    json_read::string_value(json_read::required(value, "shasum"));
}

// The entry's fields as the index types them (the macOS builds, and a Linux target's own
// build); other keys are left alone.
void checkEntry(const json& value, uint32_t target) {
    json_read::objectValue(value, "struct Entry");
    json_read::optionalString(value, "date");
    std::vector<std::string_view> builds = {"aarch64-macos", "x86_64-macos"};
    if (!targets::isApple(target)) builds.push_back(targets::isArm64(target) ? "aarch64-linux" : "x86_64-linux");
    for (auto build : builds) {
        if (auto it = value.find(build); it != value.end() && !it->is_null()) checkBuild(*it);
    }
}

class Zig final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("zig"); }

    std::vector<Release> releases(FetchContext& context) const override {
        auto text = http::getText(*context.http, downloadBase() + "/index.json");
        if (!text) throw Error::message(fmt::format("{} is not published (404)", indexLocation()));
        return releasesFromIndex(*text, context.target);
    }

    Asset asset(FetchContext& context, const Release& release) const override {
        auto [sha, tarball] = recordedTarball(context.target, release);
        return Asset{.url = fmt::format("{}/{}/{}", downloadBase(), http::encodePathSegment(release.version), tarball),
                     .file_name = tarball,
                     .stripLevels = 1,
                     .max_bytes = 512ull * 1024 * 1024,
                     .format = ArchiveFormat::tar_xz};
    }

    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive, std::string_view sha256) const override {
        auto [recorded, tarball] = recordedTarball(context.target, release);
        if (sha256 != recorded) {
            throw Error::message(fmt::format("the download does not match its checksum from {} (expected {}, got {})",
                                             indexLocation(), recorded, sha256));
        }
        VerificationProof checksum = fmt::format("sha256 {} matches {}", sha256, indexLocation());
        auto signature = http::getText(*context.http, asset.url + ".minisig");
        if (!signature) {
            throw Error::message(
                fmt::format("Zig {} has no published minisign signature; refusing to install it", release.version));
        }
        return {checksum, verifyMinisign(config().trust.zigMinisignKey, *signature, asset.file_name, archive)};
    }

    void finishInstall(const std::filesystem::path& staging, const Release&) const override { linkBin(staging); }

};

} // namespace

const Provider& provider() {
    static const Zig zig;
    return zig;
}

std::vector<Release> releasesFromIndex(std::string_view text, uint32_t target) {
    std::vector<std::pair<std::string, json>> entries;
    errors::context("reading " + indexLocation(), [&] {
        json doc = json_read::parse(text, {1});
        json_read::objectValue(doc, "struct index");
        // nlohmann's object is ordered by key bytes, and a repeated key keeps its last value.
        for (const auto& [key, value] : doc.items()) {
            checkEntry(value, target);
            entries.emplace_back(key, value);
        }
    });
    std::span<const std::pair<std::string, json>> rest(entries);
    return collect([&] { return releaseFromEntry(rest, target); });
}

std::pair<std::string, std::string> recordedTarball(uint32_t target, const Release& release) {
    auto [sha, tarball] = noArchiveError(release, "Zig");
    auto [first, second] = tarballNames(target, release.version);
    if (tarball != first && tarball != second) {
        throw Error::message(
            fmt::format("Zig {} names an unexpected tarball {}", release.version, runtimes::quoted(tarball)));
    }
    return {checksums::parseSha256(sha), tarball};
}

void linkBin(const std::filesystem::path& staging) {
    struct stat st {};
    if (::lstat((staging / "zig").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw Error::message("the Zig archive has no `zig`");
    }
    if (::mkdir((staging / "bin").c_str(), 0777) != 0) throw Error::io(errno);
    if (::symlink("../zig", (staging / "bin/zig").c_str()) != 0) {
        throw errors::ioErrorWithContext(errno, "linking bin/zig");
    }
}

} // namespace quillfen::runtimes::providers::zig
