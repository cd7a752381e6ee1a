/*
 * Lists Gleam's GitHub releases, builds the archive address for a target and checks the download
 * in two ways: against a published SHA-256 file and against a sigstore sidecar. The version ties
 * the steps together, since the release tag "v" plus version appears both in the address and in
 * the signer policy.
 */
#include "runtimes/src/providers/gleam/Gleam.hpp"

#include <fmt/format.h>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"
#include "runtimes/src/providers/Steps.hpp"

namespace quillfen::runtimes::providers::gleam {

namespace {

class Gleam final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("gleam"); }
    std::vector<Release> releases(FetchContext& context) const override;
    Asset asset(FetchContext& context, const Release& release) const override;
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive,
                                          std::string_view sha256) const override;
    void finishInstall(const std::filesystem::path& staging, const Release& release) const override;
};

} // namespace

std::vector<Release> Gleam::releases(FetchContext& context) const {
    auto list = http::githubList(*context.http, "gleam-lang", "gleam");
    // A view into list, which must outlive it; the lambda captures it by reference, so repeated
    // calls work on the same span.
    std::span<const GhRelease> rest(list);
    return collect([&] { return releaseFromGithub(rest, context.target); });
}

// Both path parts are encoded, while file_name keeps the plain name. No folder level is stripped,
// so finishInstall meets the archive's own layout.
Asset Gleam::asset(FetchContext& context, const Release& release) const {
    std::string file = archiveName(context.target, release.version);
    return Asset{.url = fmt::format("{}/{}/{}", githubDownloadBase("gleam-lang", "gleam"),
                                    http::encodePathSegment("v" + release.version), http::encodePathSegment(file)),
                 .file_name = file,
                 .stripLevels = 0,
                 .max_bytes = 256ull * 1024 * 1024,
                 .format = ArchiveFormat::tar_gz};
}

// Built anew for each version because the ref names its tag: 1.6.0 expects refs/tags/v1.6.0. That
// must stay the tag used by asset, or the policy would describe another build.
attest::SignerPolicy signerPolicy(std::string_view version) {
    return {"gleam-lang", "gleam", {".github/workflows/release.yaml"}, fmt::format("refs/tags/v{}", version),
            {"github-hosted"}};
}

std::vector<VerificationProof> Gleam::verify(FetchContext& context, const Release& release, const Asset& asset,
                                             const std::filesystem::path& archive, std::string_view sha256) const {
    std::string what = fmt::format("Gleam {}", release.version);
    std::vector<VerificationProof> proofs;
    // This proof compares the hash computed by the caller, while the sidecar check below reads the
    // archive itself. Both share one label, so their messages name the same release.
    proofs.push_back(checksums::verifyPublished(*context.http, what, asset, ".sha256", sha256));
    proofs.push_back(attest::verifySigstoreSidecar(context, what, asset, archive, signerPolicy(release.version)));
    return proofs;
}

// The program is looked for by name in staging; the release is not needed, as the name does not
// vary by version.
void Gleam::finishInstall(const std::filesystem::path& staging, const Release&) const {
    moveProgramIntoBin(staging, "gleam", "Gleam");
}

const Provider& provider() {
    static const Gleam instance;
    return instance;
}

} // namespace quillfen::runtimes::providers::gleam
