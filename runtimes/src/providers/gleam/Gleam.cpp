#include "runtimes/src/providers/gleam/Gleam.hpp"

#include <fmt/format.h>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"
#include "runtimes/src/providers/Steps.hpp"

namespace quillfen::runtimes::providers::gleam {

namespace {
std::string_view triple(uint32_t target) { return target == 0 ? "aarch64-apple-darwin" : "x86_64-apple-darwin"; }
} // namespace

std::vector<Release> Gleam::releases(FetchContext& context) const {
    auto list = http::github_list(*context.http, "gleam-lang", "gleam");
    std::span<const GhRelease> rest(list);
    return collect([&] { return release_from_github(rest, context.target); });
}

Asset Gleam::asset(FetchContext& context, const Release& release) const {
    std::string file = fmt::format("gleam-v{}-{}.tar.gz", release.version, triple(context.target));
    return Asset{.url = fmt::format("{}/{}/{}", github_download_base("gleam-lang", "gleam"),
                                    http::encode_path_segment("v" + release.version), http::encode_path_segment(file)),
                 .file_name = file,
                 .strip_levels = 0,
                 .max_bytes = 256ull * 1024 * 1024,
                 .format = ArchiveFormat::tar_gz};
}

attest::SignerPolicy signer_policy(std::string_view version) {
    return {"gleam-lang", "gleam", {".github/workflows/release.yaml"}, fmt::format("refs/tags/v{}", version),
            {"github-hosted"}};
}

std::vector<VerificationProof> Gleam::verify(FetchContext& context, const Release& release, const Asset& asset,
                                             const std::filesystem::path& archive, std::string_view sha256) const {
    std::string what = fmt::format("Gleam {}", release.version);
    std::vector<VerificationProof> proofs;
    proofs.push_back(checksums::verify_published(*context.http, what, asset, ".sha256", sha256));
    proofs.push_back(attest::verify_sigstore_sidecar(context, what, asset, archive, signer_policy(release.version)));
    return proofs;
}

void Gleam::finish_install(const std::filesystem::path& staging, const Release&) const {
    move_program_into_bin(staging, "gleam", "Gleam");
}

const Provider& provider() {
    static const Gleam instance;
    return instance;
}

} // namespace quillfen::runtimes::providers::gleam
