// The strict DER reader over detached PKCS#7 signatures, certificates and names.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/providers/dotnet/SignedMetadata.hpp"

using namespace quillfen::runtimes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // An empty root stops the check after the signature is read.
    try {
        providers::dotnet::verifyDetached(bytes, "document", "", 0);
    } catch (const Error&) {
    }
    try {
        providers::dotnet::readCertificate(bytes);
    } catch (const Error&) {
    }
    try {
        providers::dotnet::organizations(bytes);
    } catch (const Error&) {
    }
    return 0;
}
