#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtimes/src/pgp/Packets.hpp"

// Whether a detached OpenPGP signature was made by one of a set of pinned keys that was
// fit to sign at the time. The signed data may be fed in pieces, so a large archive is
// hashed as it is read.
namespace quillfen::runtimes::pgp {

// The slot for the first reason a verified signature was not accepted.
using RejectionReason = std::optional<std::string>;

// The acceptance step: given the key whose primary key or subkey verified a signature,
// the primary key's fingerprint when the signer is accepted; otherwise none, with the
// reason stored in the slot if it is still empty.
using Acceptor = std::function<std::optional<std::string>(const Key& key, const Subkey* subkey,
                                                          const Signature& signature, RejectionReason& reason)>;

// True when an issuer fingerprint of the signature is the key's, or failing that an
// issuer key ID is.
bool signatureNamesKey(const Signature& signature, const Fingerprint& fingerprint, uint64_t key_id);

// None when the signer is fit; otherwise the rejection reason.
std::optional<std::string> checkSigningKey(const Key& key, const Subkey* subkey, const Signature& signature);
std::optional<std::string> acceptSigner(const Key& key, const Subkey* subkey, const Signature& signature,
                                         RejectionReason& reason);

bool validDirectSignature(const PublicKey& primary, const Signature& signature);
bool validSubkeyBinding(const PublicKey& primary, const PublicKey& subkey, const Signature& signature);
bool subkeyIsRevoked(const PublicKey& primary, const Subkey& subkey, uint32_t time);

// Cryptographic check of a key signature (certification, binding, revocation) made by
// signer over the primary key, and the subkey or user ID when given.
bool verifyKeySignature(const PublicKey& signer, const Signature& signature, const PublicKey& primary,
                          const PublicKey* subkey, const UserId* userId);

// One check of a detached signature file against a trusted key set, with the signed
// data fed in pieces:
//   DetachedCheck check(keys, signatureFile);  // parses both, throws their errors
//   check.update(chunk); ...
//   std::string fingerprint = check.finish();   // throws the refusal
class DetachedCheck {
public:
    DetachedCheck(std::string_view trustedKeys, std::span<const uint8_t> signatureFile);
    ~DetachedCheck();
    DetachedCheck(const DetachedCheck&) = delete;
    DetachedCheck& operator=(const DetachedCheck&) = delete;

    void update(std::span<const uint8_t> data);
    // The fingerprint of the primary key that made an accepted signature.
    std::string finish(const Acceptor& accept = acceptSigner);

private:
    struct Hashes;
    std::vector<Key> keys_;
    std::vector<Signature> signatures_;
    std::unique_ptr<Hashes> hashes_;
};

// The whole check over data held in memory.
std::string verify_signature(std::string_view trustedKeys, std::span<const uint8_t> data,
                             std::span<const uint8_t> signatureFile, const Acceptor& accept = acceptSigner);

} // namespace quillfen::runtimes::pgp
