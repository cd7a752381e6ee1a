#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillfen::xcodesignin {

// One certificate as a server presented it.
struct ProbedCertificate {
    // The subject's common name, else its organisation; none when it has neither.
    std::optional<std::string> summary;
    std::string subject; // one line, RFC 2253
    std::string issuer;
    std::string notBefore;
    std::string notAfter;
    std::string sha256; // colon-separated hex
};

// The certificate chain a server presents for a host, leaf first, read over a TLS
// handshake of our own: the web view does not hand out the chain of the page it shows.
// It only reads: the web view has already checked the certificate with its own trust
// store. Empty when the server cannot be reached or gives no certificate. Blocking.
std::vector<ProbedCertificate> probeChain(const std::string& host, uint16_t port,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace quillfen::xcodesignin
