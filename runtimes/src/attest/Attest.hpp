#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtimes/src/Provider.hpp"

// Proofs that a download was built and signed by one GitHub Actions workflow of one
// repository: a Sigstore bundle beside the download, a bundle text already at hand, or
// the attestations GitHub records for the download's SHA-256.
namespace quillfen::runtimes::attest {

struct Verified;

// The build identity a caller accepts.
struct SignerPolicy {
    std::string owner;
    std::string repository;
    std::vector<std::string> workflows;
    std::string gitRef;
    std::vector<std::string> runnerEnvironments;
};

inline constexpr size_t kCapBytes = 16ull * 1024 * 1024;
inline constexpr int kCapMiB = 16;
inline constexpr int kEntriesTried = 30;

// Where the trusted root's text comes from; tests put another source in.
using TrustedRootSource = std::function<std::string(const FetchContext&)>;

// Sigstore's trusted root through TUF, with the repository and initial root of the
// configuration table and its metadata kept under the cache folder.
std::string trustedRoot(const FetchContext& context);

// The identity rules over what the verifier returned; the proof text or the rule's error.
VerificationProof applyPolicy(const Verified& verified, const SignerPolicy& policy);

VerificationProof verifyBundle(const FetchContext& context, const std::filesystem::path& path, std::string_view bundle,
                                const SignerPolicy& policy, const TrustedRootSource& source = trustedRoot);

VerificationProof verifySigstoreSidecar(const FetchContext& context, std::string_view what, const Asset& asset,
                                          const std::filesystem::path& path, const SignerPolicy& policy,
                                          const TrustedRootSource& source = trustedRoot);

VerificationProof verifyGithubAttestations(const FetchContext& context, const std::filesystem::path& path,
                                             std::string_view sha256, const SignerPolicy& policy,
                                             const TrustedRootSource& source = trustedRoot);

} // namespace quillfen::runtimes::attest
