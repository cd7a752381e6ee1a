/*
 * SHA-256 and Ed25519 over OpenSSL's EVP interface, with contexts and keys held in unique_ptrs
 * that free them on return.
 */
#include "runtimes/src/Crypto.hpp"

#include <memory>
#include <openssl/evp.h>

namespace quillfen::runtimes::crypto {

namespace {
using MdFree = Freer<EVP_MD_CTX_free>;
using KeyFree = Freer<EVP_PKEY_free>;
} // namespace

// The parts are hashed back to back with no separator, so "ab", "c" gives the same digest as
// "abc".
Digest256 sha256(std::span<const std::string_view> parts) {
    std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
    Digest256 out{};
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    for (auto part : parts) {
        EVP_DigestUpdate(ctx.get(), part.data(), part.size());
    }
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), out.data(), &length);
    return out;
}

bool ed25519Verify(std::span<const uint8_t> publicKey, std::span<const uint8_t> signature,
                    std::span<const uint8_t> message) {
    if (publicKey.size() != 32 || signature.size() != 64) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
    // The order matters: null objects stop the chain before they are used. No digest is named
    // because Ed25519 does its own hashing, and only a result of exactly 1 counts as success.
    return key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

} // namespace quillfen::runtimes::crypto
