/*
 * Derives the requirement text that one side sets on the other from its own signature.
 * codeRequirement() verifies the running executable, takes the signer's certificate and hands it
 * to requirementText(), so a signed process asks for its own leaf certificate plus the given
 * identifier. An executable that fails verification yields none instead of a weaker text.
 */
#include "privileged-protocol/PrivilegedService.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include "privileged-protocol/CodeSignature.hpp"

namespace quillfen::privileged {

const std::string& PrivilegedService::plistName() {
    static const std::string name = std::string(label) + ".socket";
    return name;
}

std::optional<std::string> PrivilegedService::signingCertificate() {
    return signingCertificate("/proc/self/exe");
}

std::optional<std::string> PrivilegedService::signingCertificate(const std::filesystem::path& executable) {
    auto signer = CodeSignature::verify(executable);
    if (!signer) return std::nullopt;
    return signer->certificateDer;
}

std::optional<std::string> PrivilegedService::codeRequirement(std::string_view identifier) {
    auto certificate = signingCertificate();
    if (!certificate) return std::nullopt;
    return requirementText(identifier, *certificate);
}

std::string PrivilegedService::requirementText(std::string_view identifier, std::string_view certificateDer) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(certificateDer.data(), certificateDer.size(), digest, &length, EVP_sha1(), nullptr);
    std::string hex;
    // Two upper-case digits a byte, so 0x0A becomes "0A" and the 20 bytes of a SHA-1 become 40
    // digits.
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02X}", digest[i]);
    return fmt::format("identifier \"{}\" and certificate leaf = H\"{}\"", identifier, hex);
}

} // namespace quillfen::privileged
