// Sigstore and TUF readers on arbitrary bytes. The first byte picks the reader: 0 a
// bundle (then checked against an empty trusted root, which reaches the certificate and
// signature code before it fails), 1 a trusted root, 2 TUF root metadata with its
// self-signature check. Each either fails with the installer's Error or succeeds.
// Seeds in corpus/runtimes_sigstore: bundles, a trusted root and a root made by
// runtimes/tests/fixtures/sigstore/make.py, each behind its selector byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/sigstore/Sigstore.hpp"
#include "runtimes/src/tuf/Tuf.hpp"

using namespace quillfen::runtimes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 3) {
        case 0: {
            auto bundle = attest::Bundle::parse(text);
            attest::verify(attest::TrustedRoot{}, bundle, "/dev/null", 2000000000);
            break;
        }
        case 1:
            attest::TrustedRoot::parse(text);
            break;
        default:
            tuf::readRoot(text);
        }
    } catch (const Error&) {
    }
    return 0;
}
