#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes {

void Provider::finish_install(const std::filesystem::path&, const Release&) const {}

std::vector<VerificationProof> Provider::check_signatures(const std::filesystem::path&, const Release&) const {
    return {};
}

std::vector<std::filesystem::path> Provider::runtime_paths(const std::filesystem::path&,
                                                           const platform::UserPaths&) const {
    return {};
}

std::vector<std::string_view> Provider::bin_dirs() const { return {"bin"}; }

std::vector<std::pair<std::string_view, std::string_view>> Provider::env_vars() const { return {}; }

uint32_t targets::host() {
#if defined(__aarch64__)
    return linux_arm64;
#else
    return linux_x86_64;
#endif
}

} // namespace quillfen::runtimes
