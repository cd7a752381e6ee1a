/*
 * Serves Deno from its own site: versions come from the site's versions.json, archives from the
 * download base, and each archive is checked against a published SHA-256. asset turns away macOS
 * versions without Deno's Developer ID before there is anything to download. finishInstall then
 * moves the program into bin, where checkSignatures expects it, so these two must run in that
 * order. The Linux path skips both the Developer ID refusal and the signature check.
 */
#include "runtimes/src/providers/deno/Deno.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <system_error>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/codesign/Codesign.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"
#include "runtimes/src/providers/Steps.hpp"

namespace quillfen::runtimes::providers::deno {

namespace {

class Deno final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("deno"); }
    std::vector<Release> releases(FetchContext& context) const override;
    Asset asset(FetchContext& context, const Release& release) const override;
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive,
                                          std::string_view sha256) const override;
    void finishInstall(const std::filesystem::path& staging, const Release& release) const override;
    std::vector<VerificationProof> checkSignatures(const std::filesystem::path& staging,
                                                    const Release& release) const override;
};

} // namespace

namespace fs = std::filesystem;

namespace {

std::string versionsLocation() {
    std::string_view site = config().denoSite;
    if (auto scheme = site.find("://"); scheme != std::string_view::npos) {
        site.remove_prefix(scheme + 3);
    }
    return std::string(site) + "/versions.json";
}

} // namespace

const Provider& provider() {
    static const Deno instance;
    return instance;
}

std::vector<std::string> readIndex(std::string_view text) {
    auto doc = json_read::parse(text);
    json_read::objectValue(doc, "struct Index");
    std::vector<std::string> names;
    // The list is required, so a document without "cli" is an error and not an index with no
    // versions.
    for (const auto& value : json_read::arrayValue(json_read::required(doc, "cli"))) {
        names.push_back(json_read::string_value(value));
    }
    return names;
}

std::string archiveName(uint32_t target) {
    switch (target) {
    case targets::apple_silicon: return "deno-aarch64-apple-darwin.zip";
    case targets::linux_x86_64: return "deno-x86_64-unknown-linux-gnu.zip";
    case targets::linux_arm64: return "deno-aarch64-unknown-linux-gnu.zip";
    // Targets not named above fall back to the Intel macOS archive.
    default: return "deno-x86_64-apple-darwin.zip";
    }
}

std::vector<Release> Deno::releases(FetchContext& context) const {
    const std::string location = versionsLocation();
    auto text = http::getText(*context.http, config().denoSite + "/versions.json");
    // A missing index is an error, as an empty result would look like a tool that has no releases.
    if (!text) {
        throw Error::message(fmt::format("{} is not published (404)", location));
    }
    // names has to stay alive until collect returns, because rest is only a view of it.
    std::vector<std::string> names = errors::context("reading " + location, [&] { return readIndex(*text); });
    std::span<const std::string> rest = names;
    return collect([&] { return releaseFromName(rest, context.target); });
}

Asset Deno::asset(FetchContext& context, const Release& release) const {
    // Refusing here saves fetching an archive that checkSignatures would reject later. The test
    // uses the target being fetched for, so the same version can still be served for Linux.
    if (targets::isApple(context.target) && lacksDeveloperId(release.version)) {
        throw Error::message(fmt::format(
            "Deno {}'s macOS build is not signed with Deno's Developer ID; refusing to install it", release.version));
    }
    std::string file = archiveName(context.target);
    // Version 2.1.0 gives .../release/v2.1.0/ and the archive name. Nothing is stripped, because
    // the program sits at the top of the archive, where finishInstall picks it up.
    return Asset{.url = fmt::format("{}/release/v{}/{}", config().denoDownloadBase,
                                    http::encodePathSegment(release.version), file),
                 .file_name = file,
                 .stripLevels = 0,
                 .max_bytes = 512ull * 1024 * 1024,
                 .format = ArchiveFormat::zip};
}

std::vector<VerificationProof> Deno::verify(FetchContext& context, const Release& release, const Asset& asset,
                                            const fs::path&, std::string_view sha256) const {
    return {checksums::verifyPublished(*context.http, "Deno " + release.version, asset, ".sha256sum", sha256)};
}

void Deno::finishInstall(const fs::path& staging, const Release&) const {
    moveProgramIntoBin(staging, "deno", "Deno");
    std::error_code ec;
    // An existing folder is no error here, unlike bin in the step before. The error_code form
    // keeps a failure from surfacing as a filesystem_error, so callers see the same Error type as
    // elsewhere.
    fs::create_directories(staging / ".deno/bin", ec);
    if (ec) {
        throw Error::io(ec.value());
    }
}

std::vector<VerificationProof> Deno::checkSignatures(const fs::path& staging, const Release& release) const {
    // Linux builds carry no Apple signature.
    if (!targets::isApple(config().installTarget)) {
        return {};
    }
    // The context adds the version to a signature failure, which would otherwise not say which
    // release was being checked.
    return errors::context(fmt::format("checking the code signature of Deno {}", release.version), [&] {
        VerificationProof proof = codesign::verifyTeam(staging / "bin/deno", kTeam);
        codesign::verifyMachoFiles(staging, kTeam);
        return std::vector<VerificationProof>{proof};
    });
}

} // namespace quillfen::runtimes::providers::deno
