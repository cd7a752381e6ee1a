/*
 * Decodes minisign public keys and signature files and checks a prehashed signature over data that
 * arrives in pieces. The two decoders turn text into fixed-size fields and throw on the first
 * malformed part. A Verifier then takes both results, refuses a mismatched pair at construction,
 * and hashes each update into one BLAKE2b-512 state. Only finish does the Ed25519 checks, so data
 * passed to update is unproven until finish returns without throwing.
 */
#include "runtimes/src/minisign/Minisign.hpp"

#include "platform/Utf8.hpp"
#include "runtimes/src/Base64.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <vector>

namespace quillfen::runtimes::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Base64 of exactly N bytes and nothing else.
template <size_t N>
bool decodeExact(std::string_view text, std::array<uint8_t, N>& out) {
    // Decoding goes through a vector because the length is known only afterwards; out is written
    // only when the size matches, so a failed call leaves it as it was.
    std::vector<uint8_t> bytes;
    if (!base64Decode(text, bytes) || bytes.size() != N) return false;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return true;
}

// Cuts the first line off text and drops one trailing carriage return, so "a\r\nb" yields "a" and
// leaves "b". Past the end it yields empty lines rather than failing, so a file with too few lines
// is caught by the caller's prefix and length checks.
std::string_view nextLine(std::string_view& text) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool ed25519Verify(const std::array<uint8_t, 32>& key, std::span<const uint8_t> signature,
                    std::span<const uint8_t> message) {
    // Ed25519 does its own hashing, hence the null digest below and the one-shot verify call. A
    // key that cannot be loaded and a signature that does not match both give false.
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Comparing with 1 matters: OpenSSL can also report errors as negative values, which would
    // count as true in a plain boolean test.
    bool ok = pkey != nullptr && ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
              EVP_DigestVerify(ctx, signature.data(), signature.size(), message.data(), message.size()) == 1;
    // Both free functions accept null, so this cleanup also serves the paths where an allocation
    // failed.
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return ok;
}

} // namespace

Error encodingError(std::string_view what) { return Error::decode(fmt::format("invalid encoding: {}", what)); }
Error algorithmError() { return Error::decode("unsupported signature algorithm"); }
Error keyIdError() { return Error::decode("the signature's key ID is not the key's"); }
Error legacyModeError() { return Error::decode("legacy (not prehashed) signatures are not accepted"); }
Error signatureError() { return Error::decode("signature verification failed"); }

PublicKey decodePublicKey(std::string_view text) {
    // The 42 bytes are 2 of algorithm, 8 of key ID and 32 of Ed25519 key.
    std::array<uint8_t, 42> raw{};
    if (!decodeExact(platform::trimmedWhiteSpace(text), raw)) {
        throw encodingError("a public key is one base64 line of 42 bytes");
    }
    if (raw[0] != 'E' || raw[1] != 'd') {
        throw algorithmError();
    }
    PublicKey key;
    std::copy(raw.begin() + 2, raw.begin() + 10, key.key_id.begin());
    std::copy(raw.begin() + 10, raw.end(), key.key.begin());
    return key;
}

Signature decodeSignature(std::string_view text) {
    std::string_view rest = text;
    std::string_view untrusted = nextLine(rest);
    std::string_view encoded = nextLine(rest);
    std::string_view trusted = nextLine(rest);
    std::string_view global = nextLine(rest);
    if (!untrusted.starts_with(kUntrusted)) {
        throw encodingError("the first line is not an untrusted comment");
    }
    // The 74 bytes are 2 of algorithm, 8 of key ID and 64 of signature.
    std::array<uint8_t, 74> raw{};
    if (!decodeExact(platform::trimmedWhiteSpace(encoded), raw)) {
        throw encodingError("the signature line is not base64 of 74 bytes");
    }
    if (!trusted.starts_with(kTrusted)) {
        throw encodingError("the third line is not a trusted comment");
    }
    Signature sig;
    if (!decodeExact(platform::trimmedWhiteSpace(global), sig.globalSignature)) {
        throw encodingError("the global signature is not base64 of 64 bytes");
    }
    // Trailing white space is tolerated, but a second signature or other text is refused instead
    // of being silently ignored.
    if (!platform::trimmedWhiteSpace(rest).empty()) {
        throw encodingError("text after the global signature");
    }
    // Both modes decode here; the Verifier constructor is what refuses the legacy one, so a caller
    // can still inspect such a signature.
    if (raw[0] != 'E' || (raw[1] != 'd' && raw[1] != 'D')) {
        throw algorithmError();
    }
    sig.prehashed = raw[1] == 'D';
    std::copy(raw.begin() + 2, raw.begin() + 10, sig.key_id.begin());
    std::copy(raw.begin() + 10, raw.end(), sig.signature.begin());
    // The comment is kept byte for byte after its prefix, trailing spaces included, because finish
    // checks the global signature over exactly these bytes.
    sig.trustedComment = std::string(trusted.substr(kTrusted.size()));
    return sig;
}

struct Verifier::Hash {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Hash() { EVP_MD_CTX_free(ctx); }
};

// A matching key ID only shows that the signature names this key; the proof comes in finish. If a
// check throws, the already built hash_ member still frees its context.
Verifier::Verifier(const PublicKey& key, const Signature& signature)
    : key_(key), signature_(signature), hash_(std::make_unique<Hash>()) {
    if (signature.key_id != key.key_id) {
        throw keyIdError();
    }
    if (!signature.prehashed) {
        throw legacyModeError();
    }
    if (hash_->ctx == nullptr || EVP_DigestInit_ex(hash_->ctx, EVP_blake2b512(), nullptr) != 1) {
        throw Error::message("cannot start BLAKE2b-512");
    }
}

// Defined here, where Hash is complete, because the unique_ptr in the header sees only a
// declaration.
Verifier::~Verifier() = default;

void Verifier::update(std::span<const uint8_t> data) {
    if (EVP_DigestUpdate(hash_->ctx, data.data(), data.size()) != 1) {
        throw Error::message("cannot hash with BLAKE2b-512");
    }
}

// Call this once, after the last update, since it closes the digest.
void Verifier::finish() {
    std::array<uint8_t, 64> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(hash_->ctx, digest.data(), &length) != 1 || length != digest.size()) {
        throw Error::message("cannot finish BLAKE2b-512");
    }
    // The global signature covers the 64 signature bytes followed by the trusted comment. That
    // ties the comment to this signature, so both checks must pass before the comment can be
    // relied on.
    std::vector<uint8_t> global(signature_.signature.begin(), signature_.signature.end());
    global.insert(global.end(), signature_.trustedComment.begin(), signature_.trustedComment.end());
    if (!ed25519Verify(key_.key, signature_.signature, digest) ||
        !ed25519Verify(key_.key, signature_.globalSignature, global)) {
        throw signatureError();
    }
}

} // namespace quillfen::runtimes::minisign
