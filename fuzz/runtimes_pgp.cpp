// OpenPGP packets on arbitrary bytes: the input is a 2-byte length, that many bytes of
// public key packets, then a signature file. Parsing either fails with the installer's
// Error or gives keys and signatures that every signer rule can be run over.
#include <cstddef>
#include <cstdint>
#include <span>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/pgp/Verify.hpp"

using namespace quillfen::runtimes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    std::span<const uint8_t> input(data + 2, size - 2);
    size_t split = std::min<size_t>((size_t(data[0]) << 8) | data[1], input.size());
    std::vector<pgp::Key> keys;
    std::vector<pgp::Signature> signatures;
    try {
        keys = pgp::parseKeyPackets(input.first(split));
    } catch (const Error&) {
    }
    try {
        signatures = pgp::parseSignatures(input.subspan(split));
    } catch (const Error&) {
    }
    try {
        pgp::dearmor(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
    } catch (const Error&) {
    }
    for (const auto& sig : signatures) {
        sig.embeddedSignature();
        for (const auto& key : keys) {
            pgp::signatureNamesKey(sig, key.primary.fingerprint, key.primary.key_id());
            pgp::checkSigningKey(key, nullptr, sig);
            for (const auto& subkey : key.subkeys) {
                pgp::checkSigningKey(key, &subkey, sig);
            }
        }
    }
    return 0;
}
