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

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kSource = "the release's SHASUMS256.txt";
}

const Provider& provider() {
    static const Bun instance;
    return instance;
}

std::vector<Release> releases_from_github(std::span<const GhRelease> list, std::string_view archiveName) {
    return collect([&] { return release_from_tag(list, archiveName); });
}

std::string release_folder(std::string_view version) {
    return fmt::format("{}/bun-v{}", github_download_base("oven-sh", "bun"), http::encode_path_segment(version));
}

std::vector<Release> Bun::releases(FetchContext& context) const {
    auto list = http::github_list(*context.http, "oven-sh", "bun");
    return releases_from_github(list, archive_name(context.target));
}

Asset Bun::asset(FetchContext& context, const Release& release) const {
    std::string file(archive_name(context.target));
    return Asset{.url = release_folder(release.version) + "/" + file,
                 .file_name = file,
                 .strip_levels = 1,
                 .max_bytes = 512ull * 1024 * 1024,
                 .format = ArchiveFormat::zip};
}

std::vector<VerificationProof> Bun::verify(FetchContext& context, const Release& release, const Asset& asset,
                                           const fs::path&, std::string_view sha256) const {
    auto list = http::get_text(*context.http, release_folder(release.version) + "/SHASUMS256.txt");
    if (!list) {
        throw Error::message(
            fmt::format("Bun {} has no published checksums; refusing to install it", release.version));
    }
    std::string listed = checksums::find_in_list(*list, asset.file_name);
    return {checksums::compare_sha256(sha256, listed, kSource)};
}

void Bun::finish_install(const fs::path& staging, const Release&) const {
    fs::path bin = move_program_into_bin(staging, "bun", "Bun");
    if (::symlink("bun", (bin / "bunx").c_str()) != 0) {
        throw Error::io(errno);
    }
}

std::vector<VerificationProof> Bun::check_signatures(const fs::path& staging, const Release&) const {
    // Linux builds carry no Apple signature.
    if (!targets::is_apple(config().install_target)) {
        return {};
    }
    VerificationProof proof = codesign::verify_team(staging / "bin/bun", kTeam);
    codesign::verify_macho_files(staging, kTeam);
    return {proof};
}

} // namespace quillfen::runtimes::providers::bun
