// minisign texts on arbitrary bytes: decoding a key or a signature file either fails
// with the installer's Error or gives values a verifier can be built from and run.
// Seeds in corpus/runtimes_minisign: `minisign -S` of a one-line file, prehashed and `-l`.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/minisign/Minisign.hpp"

using namespace quillfen::runtimes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    minisign::PublicKey key;
    try {
        key = minisign::decodePublicKey(text.substr(0, 56));
    } catch (const Error&) {
    }
    try {
        auto signature = minisign::decodeSignature(text);
        key.key_id = signature.key_id;
        signature.prehashed = true;
        minisign::Verifier verifier(key, signature);
        verifier.update(std::span(data, size));
        verifier.finish();
    } catch (const Error&) {
    }
    return 0;
}
