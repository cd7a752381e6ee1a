#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// OpenPGP version 4 packets as the installer reads them: public keys with their
// certifications, and detached signatures. Parsing keeps the bytes that signatures are
// computed over; nothing here checks a signature (see Verify.hpp).
namespace quillfen::runtimes::pgp {

using Bytes = std::vector<uint8_t>;
using Fingerprint = std::array<uint8_t, 20>;

namespace subpacket {
constexpr uint8_t kCreationTime = 2;
constexpr uint8_t kIssuerKeyId = 16;
constexpr uint8_t kKeyFlags = 27;
constexpr uint8_t kRevocationReason = 29;
constexpr uint8_t kEmbeddedSignature = 32;
constexpr uint8_t kIssuerFingerprint = 33;
} // namespace subpacket

namespace sigtype {
constexpr uint8_t kBinary = 0x00;
constexpr uint8_t kText = 0x01;
constexpr uint8_t kSubkeyBinding = 0x18;
constexpr uint8_t kPrimaryKeyBinding = 0x19;
constexpr uint8_t kDirectKey = 0x1F;
constexpr uint8_t kKeyRevocation = 0x20;
constexpr uint8_t kSubkeyRevocation = 0x28;
} // namespace sigtype

constexpr uint8_t kKeyFlagSign = 0x02;

struct Subpacket {
    uint8_t type = 0;
    bool critical = false;
    Bytes body;
};

struct Signature {
    uint8_t version = 0; // only version 4 signatures are ever checked
    uint8_t type = 0;
    uint8_t publicKeyAlgorithm = 0;
    uint8_t hash_algorithm = 0;
    // Version, type, algorithms and the hashed subpacket area with its length: the
    // signature's own part of what it signs.
    Bytes hashedPrefix;
    std::vector<Subpacket> hashed;
    std::vector<Subpacket> unhashed;
    std::array<uint8_t, 2> left16{};
    // The algorithm-specific values (MPIs without their bit counts, or raw bytes).
    std::vector<Bytes> values;
    // A critical subpacket in the hashed area that this reader does not know.
    bool unknownCritical = false;

    // From the hashed area only: an unhashed value could be changed by anyone.
    std::optional<uint32_t> creationTime() const;
    std::optional<uint8_t> keyFlags() const;
    std::optional<uint8_t> revocationReason() const;
    // From both areas, in order: they only choose which key to try.
    std::vector<Fingerprint> issuerFingerprints() const;
    std::vector<uint64_t> issuerKeyIds() const;
    // The embedded signature subpacket, hashed area first; none when absent or unreadable.
    std::optional<Signature> embeddedSignature() const;
};

struct PublicKey {
    uint8_t version = 0;
    uint32_t created = 0;
    uint8_t algorithm = 0;
    // The packet body: fingerprints and certifications are computed over it.
    Bytes body;
    // Offset of the algorithm-specific material in body.
    size_t materialOffset = 0;
    Fingerprint fingerprint{};

    uint64_t key_id() const;
    // 40 upper-case hexadecimal digits.
    std::string fingerprintHex() const;
};

struct UserId {
    uint8_t tag = 13; // 13 user ID, 17 user attribute
    Bytes body;
    std::vector<Signature> signatures{};
};

struct Subkey {
    PublicKey key;
    std::vector<Signature> signatures{};
};

// A transferable public key: the primary key, the signatures directly on it (direct-key
// signatures and key revocations), its user IDs and its subkeys.
struct Key {
    PublicKey primary;
    std::vector<Signature> directSignatures{};
    std::vector<UserId> user_ids{};
    std::vector<Subkey> subkeys{};
};

std::string fingerprintHex(const Fingerprint& fingerprint);

// Reads ASCII-armored public key blocks, one or more concatenated. Throws the
// installer's Error on malformed input.
std::vector<Key> parseKeys(std::string_view armored);
// Reads the binary packets of public keys.
std::vector<Key> parseKeyPackets(std::span<const uint8_t> packets);
// Reads signature packets, ASCII-armored or binary. Throws on malformed input.
std::vector<Signature> parseSignatures(std::span<const uint8_t> file);
// Reads one signature packet body.
Signature parseSignatureBody(std::span<const uint8_t> body);

// The bodies of the armored blocks in a text, decoded; the checksum is checked when given.
std::vector<Bytes> dearmor(std::string_view text);
// The CRC-24 of the armor checksum line.
uint32_t crc24(std::span<const uint8_t> data);

} // namespace quillfen::runtimes::pgp
