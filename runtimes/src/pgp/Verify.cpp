/*
 * Checks OpenPGP signatures with OpenSSL, both a key owner's signatures over keys and user IDs and
 * a detached signature over a stream of data. A check is built from key and signature files, is
 * fed the data through update, and ends in finish, which pairs signatures with keys and asks the
 * caller's acceptor about each pair that verifies. The two kinds of signature share one route:
 * hash the signed content, append the signature's hashed part and trailer, then compare under the
 * public key. Failures inside that route come back as false, null or an empty digest, while the
 * detached check throws when it cannot go on.
 */
#include "runtimes/src/pgp/Verify.hpp"

#include "runtimes/src/Crypto.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/OpenSsl.hpp"

namespace quillfen::runtimes::pgp {
namespace {

using crypto::Freer;
using Bn = std::unique_ptr<BIGNUM, Freer<BN_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Freer<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Freer<OSSL_PARAM_free>>;
using EcdsaSig = std::unique_ptr<ECDSA_SIG, Freer<ECDSA_SIG_free>>;

// Algorithm ids as the packets carry them. verifyDigest compares the key's id with the
// signature's, so a value made for one scheme is not tried under another; the two RSA ids count as
// the same scheme.
constexpr uint8_t kRsa = 1;
constexpr uint8_t kRsaSignOnly = 3;
constexpr uint8_t kEcdsa = 19;
constexpr uint8_t kEddsaLegacy = 22;
constexpr uint8_t kEd25519 = 27;

// The curve identifier a legacy EdDSA key has to carry. It holds no length byte, because
// readMaterial strips that byte before storing the OID it is compared with.
constexpr uint8_t kEd25519Oid[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0xDA, 0x47, 0x0F, 0x01};

// What a signature is over decides which hashes are acceptable: SHA-1 only resists
// second preimages now, which still protects a key owner's own certifications but not
// a document that someone else may have prepared.
enum class Use { Data, KeySignature };

// A null result means the algorithm is refused, and callers treat it as a failed signature. Id 2
// is the one case where the use matters: it gives SHA-1 for KeySignature and null for Data.
const EVP_MD* digestFor(uint8_t algorithm, Use use) {
    switch (algorithm) {
    case 2: return use == Use::KeySignature ? EVP_sha1() : nullptr;
    case 8: return EVP_sha256();
    case 9: return EVP_sha384();
    case 10: return EVP_sha512();
    case 11: return EVP_sha224();
    default: return nullptr;
    }
}

// Reads the key material: a run of MPIs, or an OID and a point.
struct Material {
    // Modulus then exponent for RSA, the encoded point for the two OID-based algorithms, the bare
    // 32 bytes for Ed25519.
    std::vector<Bytes> mpis;
    // Stays empty for RSA and Ed25519 keys, which carry no curve identifier.
    Bytes oid;
    // Set only once all the values the algorithm needs were read; the other fields may be partly
    // filled while this is false.
    bool ok = false;
};

Material readMaterial(const PublicKey& key) {
    Material m;
    std::span<const uint8_t> data(key.body);
    size_t pos = key.materialOffset;
    // Reads one MPI at pos and moves past it. The two-byte prefix counts bits, so it is rounded up
    // to bytes: 01 07 is 263 bits, and (263 + 7) / 8 gives 33 bytes. Both bounds checks come
    // before the bytes they cover are touched.
    auto mpi = [&]() -> bool {
        if (pos + 2 > data.size()) return false;
        size_t bits = (size_t(data[pos]) << 8) | data[pos + 1];
        size_t n = (bits + 7) / 8;
        pos += 2;
        if (pos + n > data.size()) return false;
        m.mpis.emplace_back(data.begin() + static_cast<ptrdiff_t>(pos), data.begin() + static_cast<ptrdiff_t>(pos + n));
        pos += n;
        return true;
    };
    switch (key.algorithm) {
    case kRsa:
    case kRsaSignOnly:
        // The order of the two reads fixes the indexes rsaKey relies on: modulus at 0, exponent at
        // 1.
        m.ok = mpi() && mpi();
        break;
    case kEcdsa:
    case kEddsaLegacy: {
        if (pos >= data.size()) break;
        size_t n = data[pos++];
        // OID lengths 0 and 0xFF are reserved in the key format, so neither can be taken as a real
        // length.
        if (n == 0 || n == 0xFF || pos + n > data.size()) break;
        m.oid.assign(data.begin() + static_cast<ptrdiff_t>(pos), data.begin() + static_cast<ptrdiff_t>(pos + n));
        pos += n;
        m.ok = mpi();
        break;
    }
    case kEd25519:
        // This algorithm stores the key without a bit count, so the rest of the body must be
        // exactly 32 bytes; one more or one fewer leaves ok false.
        if (data.size() - pos == 32) {
            m.mpis.emplace_back(data.begin() + static_cast<ptrdiff_t>(pos), data.end());
            m.ok = true;
        }
        break;
    default:
        break;
    }
    return m;
}

// MPIs drop leading zero bytes, but the verification calls want fixed widths. A 255-byte value
// padded to 256 gains one zero in front. A value already as long or longer comes back unchanged
// and is left for the caller or OpenSSL to refuse.
Bytes leftPad(const Bytes& value, size_t size) {
    if (value.size() >= size) {
        return value;
    }
    Bytes out(size - value.size(), 0);
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Pkey ed25519Key(std::span<const uint8_t> raw) {
    if (raw.size() != 32) return nullptr;
    return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()));
}

// Ed25519 does its own hashing, so no digest is named in the init call. The message passed here is
// the OpenPGP digest, not the signed data itself.
bool verifyEd25519(std::span<const uint8_t> public_key, const Bytes& signature, std::span<const uint8_t> message) {
    Pkey pkey = ed25519Key(public_key);
    MdCtx ctx(EVP_MD_CTX_new());
    return pkey && ctx && signature.size() == 64 &&
           EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

// Builds a public key from the collected parameters, or returns null. The raw pointer is filled
// only by a successful EVP_PKEY_fromdata, and the returned Pkey then owns it.
Pkey fromParams(const char* type, OSSL_PARAM_BLD* bld) {
    Params params(OSSL_PARAM_BLD_to_param(bld));
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* pkey = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &pkey, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        return nullptr;
    }
    return Pkey(pkey);
}

Pkey rsaKey(const Material& m) {
    ParamBld bld(OSSL_PARAM_BLD_new());
    // The builder keeps references to these numbers until the parameters are generated, so n and e
    // must outlive the fromParams call below.
    Bn n(BN_bin2bn(m.mpis[0].data(), static_cast<int>(m.mpis[0].size()), nullptr));
    Bn e(BN_bin2bn(m.mpis[1].data(), static_cast<int>(m.mpis[1].size()), nullptr));
    if (!bld || !n || !e || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1) {
        return nullptr;
    }
    return fromParams("RSA", bld.get());
}

// Maps a curve OID to the group name OpenSSL expects. An unlisted curve gives null, which makes
// ecKey fail and the signature with it.
const char* ecGroup(const Bytes& oid) {
    static const std::pair<Bytes, const char*> groups[] = {
        {{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}, "P-256"},
        {{0x2B, 0x81, 0x04, 0x00, 0x22}, "P-384"},
        {{0x2B, 0x81, 0x04, 0x00, 0x23}, "P-521"},
    };
    for (const auto& [id, name] : groups) {
        if (id == oid) return name;
    }
    return nullptr;
}

// The point is handed over as stored, with its leading format byte, which is the encoding OpenSSL
// expects for an EC public key.
Pkey ecKey(const Material& m) {
    const char* group = ecGroup(m.oid);
    ParamBld bld(OSSL_PARAM_BLD_new());
    if (group == nullptr || !bld ||
        OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, m.mpis[0].data(), m.mpis[0].size()) != 1) {
        return nullptr;
    }
    return fromParams("EC", bld.get());
}

// Verifies against a digest that is already finished, so the data is not hashed again here. The
// hash still has to be named: PKCS #1 padding embeds its identifier, and a mismatch must fail.
bool verifyWithContext(EVP_PKEY* pkey, const EVP_MD* md, bool pkcs1, std::span<const uint8_t> signature,
                         std::span<const uint8_t> digest) {
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1) return false;
    if (pkcs1 && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) return false;
    if (EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1) return false;
    // OpenSSL returns 0 for a mismatch and may return a negative value for an error, so only
    // exactly 1 counts as verified.
    return EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(), digest.size()) == 1;
}

// OpenPGP stores r and s as two separate numbers while EVP_PKEY_verify takes a DER sequence, so
// they are re-encoded first. Expects r at index 0 and s at index 1 of sig.values.
bool ecdsaVerify(EVP_PKEY* pkey, const EVP_MD* md, const Signature& sig, std::span<const uint8_t> digest) {
    EcdsaSig ecsig(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(sig.values[0].data(), static_cast<int>(sig.values[0].size()), nullptr);
    BIGNUM* s = BN_bin2bn(sig.values[1].data(), static_cast<int>(sig.values[1].size()), nullptr);
    // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds. On this failure path they
    // are still ours to free, and BN_free accepts null if one was never made.
    if (!ecsig || !r || !s || ECDSA_SIG_set0(ecsig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    unsigned char* der = nullptr;
    // With der null on entry, OpenSSL allocates the buffer itself, which is why it is released
    // with OPENSSL_free after the check.
    int len = i2d_ECDSA_SIG(ecsig.get(), &der);
    if (len <= 0) return false;
    bool ok = verifyWithContext(pkey, md, false, std::span<const uint8_t>(der, static_cast<size_t>(len)), digest);
    OPENSSL_free(der);
    return ok;
}

// The public-key step: does the signature's value match this digest under this key?
bool verifyDigest(const PublicKey& key, const Signature& sig, const EVP_MD* md, std::span<const uint8_t> digest) {
    // The signature carries the first two digest bytes, so most wrong keys or altered data are
    // turned away before any key is built. A match proves nothing by itself. The size test also
    // stops the empty digest that finishDigest returns on failure.
    if (digest.size() < 2 || digest[0] != sig.left16[0] || digest[1] != sig.left16[1]) {
        return false;
    }
    Material m = readMaterial(key);
    if (!m.ok) {
        return false;
    }
    switch (key.algorithm) {
    case kRsa:
    case kRsaSignOnly: {
        if (sig.publicKeyAlgorithm != kRsa && sig.publicKeyAlgorithm != kRsaSignOnly) return false;
        Pkey pkey = rsaKey(m);
        if (!pkey) return false;
        // The RSA check needs a value exactly as long as the modulus, so zeros dropped by the MPI
        // encoding are put back.
        Bytes value = leftPad(sig.values[0], static_cast<size_t>(EVP_PKEY_get_size(pkey.get())));
        return verifyWithContext(pkey.get(), md, true, value, digest);
    }
    case kEcdsa: {
        if (sig.publicKeyAlgorithm != kEcdsa) return false;
        Pkey pkey = ecKey(m);
        return pkey && ecdsaVerify(pkey.get(), md, sig, digest);
    }
    case kEddsaLegacy: {
        // The point is a native 32-byte value behind the 0x40 prefix.
        if (sig.publicKeyAlgorithm != kEddsaLegacy || m.oid != Bytes(std::begin(kEd25519Oid), std::end(kEd25519Oid)) ||
            m.mpis[0].size() != 33 || m.mpis[0][0] != 0x40 || sig.values[0].size() > 32 || sig.values[1].size() > 32) {
            return false;
        }
        // Ed25519 wants 64 bytes, R then S, 32 each. A 31-byte R would otherwise shift S by one
        // byte and spoil a good signature. The size tests above ensure padding gives exactly 32.
        Bytes rs = leftPad(sig.values[0], 32);
        Bytes s = leftPad(sig.values[1], 32);
        rs.insert(rs.end(), s.begin(), s.end());
        return verifyEd25519(std::span(m.mpis[0]).subspan(1), rs, digest);
    }
    // Here both key and signature are raw bytes: no prefix to strip and nothing to pad, and
    // verifyEd25519 checks the lengths 32 and 64.
    case kEd25519:
        return sig.publicKeyAlgorithm == kEd25519 && verifyEd25519(m.mpis[0], sig.values[0], digest);
    default:
        return false;
    }
}

// Gate for both key signatures and data signatures. An unknown critical subpacket disqualifies the
// signature, since its signer demanded that it be understood.
bool usable(const Signature& sig) { return sig.version == 4 && !sig.unknownCritical && !sig.values.empty(); }

// Adds the signature's own hashed part and the final trailer, then finishes the digest.
Bytes finishDigest(EVP_MD_CTX* ctx, const Signature& sig) {
    const size_t n = sig.hashedPrefix.size();
    // The trailer is the version, 0xFF and the length of the hashed part as four big-endian bytes:
    // 300 bytes give 04 FF 00 00 01 2C. Both the order and the count must match what the signer
    // hashed.
    const uint8_t trailer[6] = {4, 0xFF, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestUpdate(ctx, sig.hashedPrefix.data(), n) != 1 || EVP_DigestUpdate(ctx, trailer, 6) != 1 ||
        EVP_DigestFinal_ex(ctx, digest.data(), &length) != 1) {
        return {};
    }
    digest.resize(length);
    return digest;
}

// A key is hashed as 0x99, a two-byte big-endian length and the packet body, so a 269-byte body
// starts with 99 01 0D.
void hashKey(EVP_MD_CTX* ctx, const PublicKey& key) {
    const uint8_t head[3] = {0x99, uint8_t(key.body.size() >> 8), uint8_t(key.body.size())};
    EVP_DigestUpdate(ctx, head, 3);
    EVP_DigestUpdate(ctx, key.body.data(), key.body.size());
}

bool namesNoIssuer(const Signature& sig) { return sig.issuerFingerprints().empty() && sig.issuerKeyIds().empty(); }

// A signature without issuer details gets the benefit of the doubt and goes on to the
// cryptographic check; one that names only other keys is dropped before that cost.
bool namesOrSilent(const Signature& sig, const PublicKey& key) {
    return namesNoIssuer(sig) || signatureNamesKey(sig, key.fingerprint, key.key_id());
}

// Reasons 1 (superseded) and 3 (retired) leave earlier signatures standing; any other
// reason, or none, withdraws the key entirely.
bool revocationApplies(const Signature& revocation, uint32_t time) {
    auto reason = revocation.revocationReason();
    if (!reason || (*reason != 1 && *reason != 3)) {
        return true;
    }
    // Reached only for the two soft reasons. With a revocation made at 1000, a signature from 999
    // stands and one from 1000 does not. A revocation without a time applies to all signatures.
    auto at = revocation.creationTime();
    return !at || time >= *at;
}

// Finds the newest self-signature that verifies, whose key flags then speak for the primary key.
// Returns none when nothing verifies, and checkSigningKey then rejects the key.
std::optional<Signature> currentSelfSignature(const Key& key) {
    const PublicKey& primary = key.primary;
    std::optional<Signature> newest;
    auto consider = [&](const Signature& sig) {
        // A missing creation time counts as 0, the oldest. On equal times the later one considered
        // wins, so a direct-key signature beats a user ID certification of the same second.
        if (!newest || sig.creationTime().value_or(0) >= newest->creationTime().value_or(0)) {
            newest = sig;
        }
    };
    for (const auto& uid : key.user_ids) {
        for (const auto& sig : uid.signatures) {
            // Types 0x10 to 0x13 are the four certification levels. The primary key is both signer
            // and subject here, so certifications made by other people fail.
            if (sig.type >= 0x10 && sig.type <= 0x13 && verifyKeySignature(primary, sig, primary, nullptr, &uid)) {
                consider(sig);
            }
        }
    }
    for (const auto& sig : key.directSignatures) {
        if (validDirectSignature(primary, sig)) {
            consider(sig);
        }
    }
    return newest;
}

// One revocation that verifies and applies at the given time is enough. Those that do not apply
// are passed over and the search goes on.
bool keyIsRevoked(const PublicKey& primary, const std::vector<Signature>& direct, uint32_t time) {
    for (const auto& sig : direct) {
        if (sig.type == sigtype::kKeyRevocation && namesOrSilent(sig, primary) &&
            verifyKeySignature(primary, sig, primary, nullptr, nullptr) && revocationApplies(sig, time)) {
            return true;
        }
    }
    return false;
}

// Returns the reason the subkey may not sign, or none when it may. The texts are phrased to follow
// "the signature verifies, but" in finish.
std::optional<std::string> checkSubkey(const Key& key, const Subkey& subkey, uint32_t time) {
    const PublicKey& primary = key.primary;
    const std::string name = fmt::format("subkey {} of key {}", subkey.key.fingerprintHex(), primary.fingerprintHex());
    const Signature* binding = nullptr;
    for (const auto& sig : subkey.signatures) {
        // Keeps the newest valid binding, the later one on a tie, so that its flags replace those
        // of older bindings. The pointer refers into subkey.signatures and does not outlive it.
        if (validSubkeyBinding(primary, subkey.key, sig) &&
            (binding == nullptr || sig.creationTime().value_or(0) >= binding->creationTime().value_or(0))) {
            binding = &sig;
        }
    }
    if (binding == nullptr) {
        return name + " is not bound to it";
    }
    auto flags = binding->keyFlags();
    auto back = binding->embeddedSignature();
    // A signing subkey must be flagged for signing and must have signed back over the primary key.
    // Without the back-signature, someone could bind another person's subkey to their own key and
    // claim its signatures. Absent flags are a refusal here, unlike for a primary key.
    if (!flags || (*flags & kKeyFlagSign) == 0 || !back || back->version != 4 ||
        back->type != sigtype::kPrimaryKeyBinding ||
        !verifyKeySignature(subkey.key, *back, primary, &subkey.key, nullptr)) {
        return name + " is not bound to it for signing";
    }
    if (subkeyIsRevoked(primary, subkey, time)) {
        return name + " is revoked";
    }
    return std::nullopt;
}

} // namespace

bool signatureNamesKey(const Signature& signature, const Fingerprint& fingerprint, uint64_t key_id) {
    auto fingerprints = signature.issuerFingerprints();
    if (std::find(fingerprints.begin(), fingerprints.end(), fingerprint) != fingerprints.end()) {
        return true;
    }
    auto ids = signature.issuerKeyIds();
    return std::find(ids.begin(), ids.end(), key_id) != ids.end();
}

// Hashes the primary key, then the subkey if given, then the user ID if given, then the
// signature's own part; this order is fixed by the format. The signer is separate from the primary
// because a back-signature is made by the subkey over the same two keys.
bool verifyKeySignature(const PublicKey& signer, const Signature& signature, const PublicKey& primary,
                          const PublicKey* subkey, const UserId* userId) {
    const EVP_MD* md = digestFor(signature.hash_algorithm, Use::KeySignature);
    MdCtx ctx(EVP_MD_CTX_new());
    if (!usable(signature) || md == nullptr || !ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) {
        return false;
    }
    hashKey(ctx.get(), primary);
    if (subkey != nullptr) {
        hashKey(ctx.get(), *subkey);
    }
    if (userId != nullptr) {
        const size_t n = userId->body.size();
        // User IDs are prefixed with 0xB4 and attributes with 0xD1, then a four-byte length: a
        // 12-byte user ID starts with B4 00 00 00 0C.
        const uint8_t head[5] = {uint8_t(userId->tag == 13 ? 0xB4 : 0xD1), uint8_t(n >> 24), uint8_t(n >> 16),
                                 uint8_t(n >> 8), uint8_t(n)};
        EVP_DigestUpdate(ctx.get(), head, 5);
        EVP_DigestUpdate(ctx.get(), userId->body.data(), n);
    }
    Bytes digest = finishDigest(ctx.get(), signature);
    return verifyDigest(signer, signature, md, digest);
}

bool validDirectSignature(const PublicKey& primary, const Signature& signature) {
    return signature.type == sigtype::kDirectKey && namesOrSilent(signature, primary) &&
           verifyKeySignature(primary, signature, primary, nullptr, nullptr);
}

bool validSubkeyBinding(const PublicKey& primary, const PublicKey& subkey, const Signature& signature) {
    return signature.type == sigtype::kSubkeyBinding && namesOrSilent(signature, primary) &&
           verifyKeySignature(primary, signature, primary, &subkey, nullptr);
}

bool subkeyIsRevoked(const PublicKey& primary, const Subkey& subkey, uint32_t time) {
    for (const auto& sig : subkey.signatures) {
        if (sig.type == sigtype::kSubkeyRevocation && namesOrSilent(sig, primary) &&
            verifyKeySignature(primary, sig, primary, &subkey.key, nullptr)) {
            // The first counted revocation decides.
            return revocationApplies(sig, time);
        }
    }
    return false;
}

// Decides whether a key whose signature already verified was entitled to make it, as of the
// signature's own creation time. None means accepted. The primary key is checked first even for a
// subkey, so a revoked primary takes its subkeys down with it.
std::optional<std::string> checkSigningKey(const Key& key, const Subkey* subkey, const Signature& signature) {
    auto time = signature.creationTime();
    if (!time) {
        return "the signature has no creation time";
    }
    const std::string fingerprint = key.primary.fingerprintHex();
    auto self = currentSelfSignature(key);
    if (!self) {
        return fmt::format("key {} has no valid self-signature", fingerprint);
    }
    if (keyIsRevoked(key.primary, key.directSignatures, *time)) {
        return fmt::format("key {} is revoked", fingerprint);
    }
    if (subkey == nullptr) {
        auto flags = self->keyFlags();
        // Only flags that are present and lack the signing bit reject a primary key; a
        // self-signature without flags is let through.
        if (flags && (*flags & kKeyFlagSign) == 0) {
            return fmt::format("key {} is not marked for signing", fingerprint);
        }
        return std::nullopt;
    }
    return checkSubkey(key, *subkey, *time);
}

// Returns the primary key's fingerprint even when a subkey signed, so callers identify the signer
// by one value.
std::optional<std::string> acceptSigner(const Key& key, const Subkey* subkey, const Signature& signature,
                                         RejectionReason& reason) {
    auto rejection = checkSigningKey(key, subkey, signature);
    if (!rejection) {
        return key.primary.fingerprintHex();
    }
    // The first rejection is kept, so later candidates cannot overwrite the reason finish reports.
    if (!reason) {
        reason = std::move(rejection);
    }
    return std::nullopt;
}

// One running hash of the signed data per hash algorithm the signatures use.
struct DetachedCheck::Hashes {
    // Keyed by the OpenPGP hash id, so several signatures with the same algorithm share one pass
    // over the data.
    std::map<uint8_t, MdCtx> running;
};

DetachedCheck::DetachedCheck(std::string_view trustedKeys, std::span<const uint8_t> signatureFile)
    : hashes_(std::make_unique<Hashes>()) {
    keys_ = parseKeys(trustedKeys);
    if (keys_.empty()) {
        throw Error::message("no trusted keys");
    }
    signatures_ = parseSignatures(signatureFile);
    if (signatures_.empty()) {
        throw Error::message("the signature file holds no signature");
    }
    for (const auto& sig : signatures_) {
        const EVP_MD* md = digestFor(sig.hash_algorithm, Use::Data);
        // A signature that cannot be checked is skipped rather than treated as an error, so one
        // with an unsupported hash does not spoil a good one beside it. If none remains, finish
        // reports that nothing matched.
        if (!usable(sig) || md == nullptr || hashes_->running.contains(sig.hash_algorithm)) {
            continue;
        }
        MdCtx ctx(EVP_MD_CTX_new());
        if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) {
            throw Error::message("cannot start a hash");
        }
        hashes_->running.emplace(sig.hash_algorithm, std::move(ctx));
    }
}

DetachedCheck::~DetachedCheck() = default;

// May be called repeatedly with consecutive pieces; the order of the pieces matters, their sizes
// do not. All of the data must have been passed before finish.
void DetachedCheck::update(std::span<const uint8_t> data) {
    for (auto& [algorithm, ctx] : hashes_->running) {
        if (EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1) {
            throw Error::message("cannot hash the signed data");
        }
    }
}

std::string DetachedCheck::finish(const Acceptor& accept) {
    // Each signature's digest: the data's hash so far, then the signature's own trailer.
    std::vector<Bytes> digests;
    for (const auto& sig : signatures_) {
        Bytes digest;
        auto it = hashes_->running.find(sig.hash_algorithm);
        // Usability is tested again because the running hash may exist on account of another
        // signature with the same algorithm. Types other than binary keep an empty digest and so
        // cannot verify.
        if (usable(sig) && it != hashes_->running.end() && sig.type == sigtype::kBinary) {
            // Each signature appends its own trailer, so the work is done on a copy; finishing the
            // shared context would ruin it for the next signature.
            MdCtx copy(EVP_MD_CTX_new());
            if (copy && EVP_MD_CTX_copy_ex(copy.get(), it->second.get()) == 1) {
                digest = finishDigest(copy.get(), sig);
            }
        }
        digests.push_back(std::move(digest));
    }

    // Allows as many attempts as there are keys and subkeys together: two keys with one and two
    // subkeys give 2 + 3 = 5. The limit is shared by all signatures, so a file full of them cannot
    // force unbounded public-key work.
    size_t budget = 0;
    for (const auto& key : keys_) {
        budget += 1 + key.subkeys.size();
    }
    RejectionReason reason;
    auto verifies = [&](const PublicKey& key, size_t index) {
        if (budget == 0) {
            throw Error::message("too many signature verification attempts");
        }
        // An attempt is charged before the digest is looked at, so a signature without a usable
        // digest also uses up the budget.
        --budget;
        const Signature& sig = signatures_[index];
        return !digests[index].empty() &&
               verifyDigest(key, sig, digestFor(sig.hash_algorithm, Use::Data), digests[index]);
    };
    auto tryKey = [&](const Key& key, size_t index, bool namedOnly) -> std::optional<std::string> {
        const Signature& sig = signatures_[index];
        // The name test comes first so that keys the signature does not name cost no attempt.
        if ((!namedOnly || signatureNamesKey(sig, key.primary.fingerprint, key.primary.key_id())) &&
            verifies(key.primary, index)) {
            // A refusal by the acceptor does not end the search: the subkeys, and then other keys
            // and signatures, are still tried.
            if (auto accepted = accept(key, nullptr, sig, reason)) {
                return accepted;
            }
        }
        for (const auto& subkey : key.subkeys) {
            if ((!namedOnly || signatureNamesKey(sig, subkey.key.fingerprint, subkey.key.key_id())) &&
                verifies(subkey.key, index)) {
                if (auto accepted = accept(key, &subkey, sig, reason)) {
                    return accepted;
                }
            }
        }
        return std::nullopt;
    };

    // First pass: each signature is tried only against the keys it names. The first accepted pair
    // ends the search, so one good signature is enough.
    for (size_t i = 0; i < signatures_.size(); ++i) {
        for (const auto& key : keys_) {
            if (auto accepted = tryKey(key, i, true)) {
                return *accepted;
            }
        }
    }
    // Second pass, for signatures that name no issuer and so made no attempt in the first. A
    // signature that names an unknown key is not tried against the others.
    for (size_t i = 0; i < signatures_.size(); ++i) {
        if (!namesNoIssuer(signatures_[i])) {
            continue;
        }
        for (const auto& key : keys_) {
            if (auto accepted = tryKey(key, i, false)) {
                return *accepted;
            }
        }
    }
    // A reason is present when an acceptor such as acceptSigner recorded why it turned down a
    // matching key, which tells the user more than a plain mismatch.
    if (reason) {
        throw Error::message(fmt::format("the signature verifies, but {}", *reason));
    }
    throw Error::message("the signature does not match any trusted key");
}

// One-shot form for data already in memory. It throws in the same cases as the three steps it
// runs.
std::string verify_signature(std::string_view trustedKeys, std::span<const uint8_t> data,
                             std::span<const uint8_t> signatureFile, const Acceptor& accept) {
    DetachedCheck check(trustedKeys, signatureFile);
    check.update(data);
    return check.finish(accept);
}

} // namespace quillfen::runtimes::pgp
