/*
 * Gives a provider's optional steps their defaults, which do nothing after an install and report
 * no proofs and no paths, and fixes the host's Linux target from the processor macro at compile
 * time.
 */
#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes {

void Provider::finishInstall(const std::filesystem::path&, const Release&) const {}

std::vector<VerificationProof> Provider::checkSignatures(const std::filesystem::path&, const Release&) const {
    return {};
}

std::vector<std::filesystem::path> Provider::runtimePaths(const std::filesystem::path&,
                                                           const platform::UserPaths&) const {
    return {};
}

uint32_t targets::host() {
#if defined(__aarch64__)
    return linux_arm64;
#else
    return linux_x86_64;
#endif
}

} // namespace quillfen::runtimes
