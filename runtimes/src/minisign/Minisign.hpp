#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runtimes/src/Error.hpp"

// minisign signatures: Ed25519 over the BLAKE2b-512 hash of a file (the prehashed kind)
// or over the file itself (the legacy kind), with a global signature over the trusted
// comment. The file is fed in pieces.
namespace quillfen::runtimes::minisign {

using KeyId = std::array<uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false; // algorithm bytes "ED"; the legacy "Ed" signs the raw file
    KeyId key_id{};
    std::array<uint8_t, 64> signature{};
    std::string trustedComment;
    std::array<uint8_t, 64> globalSignature{};
};

// The verifier's own failures; they stand as causes under the caller's messages.
Error encodingError(std::string_view what);
Error algorithmError();
Error keyIdError();
Error legacyModeError();
Error signatureError();

// One base64 line (surrounding white space allowed). Throws an encoding or algorithm error.
PublicKey decodePublicKey(std::string_view text);
// The four lines of a signature file. Throws an encoding or algorithm error.
Signature decodeSignature(std::string_view text);

// Checks a prehashed signature by a key over data fed in pieces:
//   Verifier v(key, signature);   // throws the key ID or legacy-mode error
//   v.update(chunk); ...
//   v.finish();                   // throws the signature error
class Verifier {
public:
    Verifier(const PublicKey& key, const Signature& signature);
    ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    void update(std::span<const uint8_t> data);
    void finish();

private:
    struct Hash;
    PublicKey key_;
    Signature signature_;
    std::unique_ptr<Hash> hash_;
};

} // namespace quillfen::runtimes::minisign
