/*
 * Serves Bun from its GitHub releases: it lists the versions, builds the zip's URL, compares the
 * download's SHA-256 with the release's own checksum list and shapes the unpacked tree. The file
 * name that asset chooses for the target is also the key under which verify finds the checksum.
 * finishInstall moves the program into bin, and checkSignatures looks for it there, so the
 * signature check has to come second.
 */
#include "runtimes/src/providers/bun/Bun.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <unistd.h>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/codesign/Codesign.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"
#include "runtimes/src/providers/Steps.hpp"

namespace quillfen::runtimes::providers::bun {

namespace {

class Bun final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("bun"); }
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
constexpr std::string_view kSource = "the release's SHASUMS256.txt";
}

const Provider& provider() {
    static const Bun instance;
    return instance;
}

std::vector<Release> releasesFromGithub(std::span<const GhRelease> list, std::string_view archiveName) {
    return collect([&] { return releaseFromTag(list, archiveName); });
}

std::string releaseFolder(std::string_view version) {
    // The version becomes part of one path segment, hence the encoding; 1.1.0 gives a URL ending
    // in /bun-v1.1.0.
    return fmt::format("{}/bun-v{}", githubDownloadBase("oven-sh", "bun"), http::encodePathSegment(version));
}

std::vector<Release> Bun::releases(FetchContext& context) const {
    auto list = http::githubList(*context.http, "oven-sh", "bun");
    return releasesFromGithub(list, archiveName(context.target));
}

Asset Bun::asset(FetchContext& context, const Release& release) const {
    std::string file(archiveName(context.target));
    // One level is stripped because finishInstall expects bun directly under staging, not inside a
    // folder of the archive.
    return Asset{.url = releaseFolder(release.version) + "/" + file,
                 .file_name = file,
                 .stripLevels = 1,
                 .max_bytes = 512ull * 1024 * 1024,
                 .format = ArchiveFormat::zip};
}

std::vector<VerificationProof> Bun::verify(FetchContext& context, const Release& release, const Asset& asset,
                                           const fs::path&, std::string_view sha256) const {
    auto list = http::getText(*context.http, releaseFolder(release.version) + "/SHASUMS256.txt");
    // Without a list there is no digest to compare with, so the install stops here instead of
    // going on unverified.
    if (!list) {
        throw Error::message(
            fmt::format("Bun {} has no published checksums; refusing to install it", release.version));
    }
    std::string listed = checksums::findInList(*list, asset.file_name);
    return {checksums::compareSha256(sha256, listed, kSource)};
}

void Bun::finishInstall(const fs::path& staging, const Release&) const {
    fs::path bin = moveProgramIntoBin(staging, "bun", "Bun");
    // The link target is relative to bin, so bunx still finds bun after the whole tree is moved.
    if (::symlink("bun", (bin / "bunx").c_str()) != 0) {
        throw Error::io(errno);
    }
}

// Goes by the configured install target, since no FetchContext reaches this step.
std::vector<VerificationProof> Bun::checkSignatures(const fs::path& staging, const Release&) const {
    // Linux builds carry no Apple signature.
    if (!targets::isApple(config().installTarget)) {
        return {};
    }
    // Only the main program's proof is returned; the result of the wider pass over staging is not
    // recorded.
    VerificationProof proof = codesign::verifyTeam(staging / "bin/bun", kTeam);
    codesign::verifyMachoFiles(staging, kTeam);
    return {proof};
}

} // namespace quillfen::runtimes::providers::bun
