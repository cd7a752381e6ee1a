#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes {
class HttpClient;
}

// .NET's release metadata with its detached PKCS#7 signature by Microsoft's
// code-signing certificate under DigiCert Trusted Root G4.
namespace quillfen::runtimes::providers::dotnet {

// The parts of an X.509 certificate the check compares, as DER slices of `der`.
struct Certificate {
    std::string_view der;
    std::string_view serial;  // INTEGER contents
    std::string_view issuer;  // Name encoding
    std::string_view subject; // Name encoding
};

// A SignerInfo's issuer-and-serial-number identifier.
struct SignerId {
    std::string_view issuer;
    std::string_view serial;
};

Certificate readCertificate(std::string_view der);
bool isSignerCertificate(const SignerId& signer, const Certificate& certificate);
// The organizationName values of a subject Name, in order ("" for string types other
// than UTF8String and PrintableString).
std::vector<std::string> organizations(std::string_view subject);

// Seconds since 1970 of an expiration such as 2031-06-01T00:00:00Z.
uint64_t parseExpiration(std::string_view text);

// Checks a detached signature of document under the root (DER) at now; throws the
// step's message (the caller adds which document it was).
void verifyDetached(std::string_view signature, std::string_view document, std::string_view rootDer, uint64_t now);

// The document's text after its signature and expiration held.
std::string fetchSignedMetadata(const HttpClient& client, std::string_view url, std::string_view label,
                                  uint64_t now);

Error digicertRootError(std::string_view cause);
Error signerCertificateError(std::string_view cause);
Error signerChainError(std::string_view cause);
Error signatureMismatchError(std::string_view cause);

} // namespace quillfen::runtimes::providers::dotnet
