/*
 * Turns OpenPGP keys and signatures, armored or binary, into structures that own their bytes.
 * Armor is first decoded into binary blocks, each block is split into packets, and the packets are
 * then grouped into keys or gathered as signatures. Parsing checks structure only; no signature is
 * verified cryptographically. Malformed input throws a decode error, and no partial list is
 * returned.
 */
#include "runtimes/src/pgp/Packets.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include "runtimes/src/Base64.hpp"
#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes::pgp {
namespace {

namespace tag {
constexpr uint8_t kSignature = 2;
constexpr uint8_t kSecretKey = 5;
constexpr uint8_t kPublicKey = 6;
constexpr uint8_t kSecretSubkey = 7;
constexpr uint8_t kMarker = 10;
constexpr uint8_t kTrust = 12;
constexpr uint8_t kUserId = 13;
constexpr uint8_t kPublicSubkey = 14;
constexpr uint8_t kUserAttribute = 17;
} // namespace tag

[[noreturn]] void malformed(std::string_view what) {
    throw Error::decode(fmt::format("malformed OpenPGP data: {}", what));
}

// A bounds-checked cursor over untrusted bytes.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    bool empty() const { return pos_ == data_.size(); }
    size_t remaining() const { return data_.size() - pos_; }
    size_t position() const { return pos_; }
    uint8_t byte() {
        need(1);
        return data_[pos_++];
    }
    // Reads a big-endian number, so the bytes 01 02 give 258. The result has 32 bits, so n must
    // not exceed 4.
    uint32_t be(size_t n) {
        need(n);
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) {
            v = (v << 8) | data_[pos_++];
        }
        return v;
    }
    // Returns a view into the input, not a copy, so the underlying bytes must outlive it.
    std::span<const uint8_t> take(size_t n) {
        need(n);
        auto out = data_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    std::span<const uint8_t> rest() { return take(remaining()); }

private:
    void need(size_t n) const {
        // Comparing with what remains, instead of adding n to the position, cannot overflow even
        // for a huge declared length.
        if (n > remaining()) {
            malformed("truncated packet");
        }
    }
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

// The body points into the buffer given to splitPackets, which must stay alive while the packet is
// used; the parsers copy what they keep.
struct Packet {
    uint8_t tag;
    std::span<const uint8_t> body;
};

// Splits a packet stream. Partial body lengths only occur in data packets, which no
// key or signature file holds, so they are refused.
std::vector<Packet> splitPackets(std::span<const uint8_t> data) {
    std::vector<Packet> packets;
    Reader in(data);
    while (!in.empty()) {
        uint8_t head = in.byte();
        if ((head & 0x80) == 0) {
            malformed("not a packet header");
        }
        uint8_t t = 0;
        size_t length = 0;
        // This bit selects the newer header format, with a six-bit tag and the length in the
        // following bytes. The older format has a four-bit tag and puts the size of its length
        // field in the low two bits.
        if (head & 0x40) {
            t = head & 0x3F;
            uint8_t first = in.byte();
            if (first < 192) {
                length = first;
            } else if (first < 224) {
                // Two-byte lengths continue where one byte stops: 192 then 0 gives 192, and 193
                // then 10 gives 256 + 10 + 192 = 458.
                length = ((first - 192) << 8) + in.byte() + 192;
            } else if (first == 255) {
                length = in.be(4);
            } else {
                malformed("partial packet length");
            }
        } else {
            // For example, 0x99 gives tag 6, a public key, and length type 1, a two-byte length.
            t = (head >> 2) & 0x0F;
            switch (head & 0x03) {
            case 0: length = in.byte(); break;
            case 1: length = in.be(2); break;
            case 2: length = in.be(4); break;
            // Length type 3 declares no length, so the packet takes everything left and is the
            // last one.
            default: length = in.remaining(); break;
            }
        }
        packets.push_back({t, in.take(length)});
    }
    return packets;
}

std::vector<Subpacket> parseSubpackets(std::span<const uint8_t> area) {
    std::vector<Subpacket> out;
    Reader in(area);
    while (!in.empty()) {
        uint8_t first = in.byte();
        size_t length = 0;
        if (first < 192) {
            length = first;
        } else if (first < 255) {
            // Unlike packet headers, subpackets have no partial lengths, so every first byte from
            // 192 to 254 starts a two-byte length.
            length = ((first - 192) << 8) + in.byte() + 192;
        } else {
            length = in.be(4);
        }
        // The length counts the type byte too, so zero would leave no type to read at body[0].
        if (length == 0) {
            malformed("empty signature subpacket");
        }
        auto body = in.take(length);
        // The top bit marks the subpacket as critical and the other seven are its type: 0x90 is a
        // critical subpacket of type 16.
        out.push_back({.type = static_cast<uint8_t>(body[0] & 0x7F),
                       .critical = (body[0] & 0x80) != 0,
                       .body = Bytes(body.begin() + 1, body.end())});
    }
    return out;
}

// Subpacket types defined for version 4 signatures; a critical one outside this set
// makes the signature unusable.
bool knownSubpacket(uint8_t type) {
    switch (type) {
    case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 10: case 11: case 12:
    case 16: case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 27:
    case 28: case 29: case 30: case 31: case 32: case 33: case 34: case 35:
        return true;
    default:
        return false;
    }
}

// Reads a two-byte bit count, then the value in as many whole bytes as it needs: 9 bits take 2
// bytes, 0 bits take none. Values therefore vary in length, and a user that needs a fixed width
// must pad them on the left.
Bytes readMpi(Reader& in) {
    size_t bits = in.be(2);
    auto value = in.take((bits + 7) / 8);
    return Bytes(value.begin(), value.end());
}

PublicKey parsePublicKey(std::span<const uint8_t> body) {
    PublicKey key;
    // The whole body is kept, and materialOffset marks where the algorithm's own fields start in
    // it: after one version byte, four of creation time and one of algorithm, so at 6.
    key.body.assign(body.begin(), body.end());
    Reader in(body);
    key.version = in.byte();
    if (key.version != 4) {
        throw Error::decode(fmt::format("unsupported OpenPGP key version {}", key.version));
    }
    key.created = in.be(4);
    key.algorithm = in.byte();
    key.materialOffset = in.position();
    if (in.empty()) {
        malformed("key without material");
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // A version 4 fingerprint is the SHA-1 of 0x99, the body length in two bytes, and the body. A
    // 269-byte body gives the prefix 99 01 0D. Subkeys use the same prefix, and the two-byte
    // length is why bodies above 0xFFFF are refused.
    const uint8_t head[3] = {0x99, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    bool ok = ctx != nullptr && body.size() <= 0xFFFF && EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1 &&
              EVP_DigestUpdate(ctx, head, 3) == 1 && EVP_DigestUpdate(ctx, body.data(), body.size()) == 1 &&
              EVP_DigestFinal_ex(ctx, key.fingerprint.data(), nullptr) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) {
        malformed("key packet too long");
    }
    return key;
}

// Packets of other kinds are skipped, so a stream without signatures gives an empty list and the
// caller must treat that as nothing signed.
std::vector<Signature> signaturesOf(const std::vector<Packet>& packets) {
    std::vector<Signature> out;
    for (const auto& p : packets) {
        if (p.tag == tag::kSignature) {
            out.push_back(parseSignatureBody(p.body));
        }
    }
    return out;
}

// Signatures carry no explicit target here; they belong to the latest key, user ID or subkey
// before them. For the order key, signature, user ID, signature, subkey, signature, place sends
// the first to directSignatures, the second to the user ID and the third to the subkey. A new
// public key packet starts a new entry.
std::vector<Key> keysOf(const std::vector<Packet>& packets) {
    std::vector<Key> keys;
    enum class Place { None, Primary, UserId, Subkey } place = Place::None;
    for (const auto& p : packets) {
        switch (p.tag) {
        case tag::kPublicKey:
            keys.push_back(Key{.primary = parsePublicKey(p.body)});
            place = Place::Primary;
            break;
        case tag::kUserId:
        case tag::kUserAttribute:
            if (place == Place::None) {
                malformed("user ID before a public key");
            }
            keys.back().user_ids.push_back(UserId{.tag = p.tag, .body = Bytes(p.body.begin(), p.body.end())});
            place = Place::UserId;
            break;
        case tag::kPublicSubkey:
            if (place == Place::None) {
                malformed("subkey before a public key");
            }
            keys.back().subkeys.push_back(Subkey{.key = parsePublicKey(p.body)});
            place = Place::Subkey;
            break;
        case tag::kSignature: {
            Signature sig = parseSignatureBody(p.body);
            switch (place) {
            // malformed does not return, so this case cannot fall through to keys.back() on an
            // empty list.
            case Place::None: malformed("signature before a public key");
            case Place::Primary: keys.back().directSignatures.push_back(std::move(sig)); break;
            case Place::UserId: keys.back().user_ids.back().signatures.push_back(std::move(sig)); break;
            case Place::Subkey: keys.back().subkeys.back().signatures.push_back(std::move(sig)); break;
            }
            break;
        }
        // These are skipped without changing place, so a signature after a trust packet still goes
        // to the item before it.
        case tag::kTrust:
        case tag::kMarker:
            break;
        case tag::kSecretKey:
        case tag::kSecretSubkey:
            throw Error::decode("a trusted key holds secret key material");
        default:
            throw Error::decode(fmt::format("unexpected OpenPGP packet (tag {}) in a public key", p.tag));
        }
    }
    return keys;
}

// Strips trailing white space only, so files with CRLF line ends pass the exact comparison of the
// armor end line.
std::string_view trimLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    return line;
}

} // namespace

// Only the hashed area is read, because the signature does not cover the unhashed one and its
// contents could be changed freely. The first entry of the right size wins.
std::optional<uint32_t> Signature::creationTime() const {
    for (const auto& s : hashed) {
        if (s.type == subpacket::kCreationTime && s.body.size() == 4) {
            return (uint32_t(s.body[0]) << 24) | (uint32_t(s.body[1]) << 16) | (uint32_t(s.body[2]) << 8) | s.body[3];
        }
    }
    return std::nullopt;
}

std::optional<uint8_t> Signature::keyFlags() const {
    for (const auto& s : hashed) {
        if (s.type == subpacket::kKeyFlags) {
            // An empty flags subpacket means no flags are granted, which differs from nullopt,
            // where the signature says nothing about flags.
            return s.body.empty() ? uint8_t{0} : s.body[0];
        }
    }
    return std::nullopt;
}

// Returns just the reason code, the first byte; any explanatory text after it is ignored.
std::optional<uint8_t> Signature::revocationReason() const {
    for (const auto& s : hashed) {
        if (s.type == subpacket::kRevocationReason && !s.body.empty()) {
            return s.body[0];
        }
    }
    return std::nullopt;
}

// Both areas are searched, since issuer data often sits in the unhashed one. It can help to pick a
// candidate key but proves nothing by itself. An entry must be 21 bytes: the key version 4, then
// the 20-byte fingerprint.
std::vector<Fingerprint> Signature::issuerFingerprints() const {
    std::vector<Fingerprint> out;
    for (const auto* area : {&hashed, &unhashed}) {
        for (const auto& s : *area) {
            if (s.type == subpacket::kIssuerFingerprint && s.body.size() == 21 && s.body[0] == 4) {
                Fingerprint f;
                std::copy(s.body.begin() + 1, s.body.end(), f.begin());
                out.push_back(f);
            }
        }
    }
    return out;
}

std::vector<uint64_t> Signature::issuerKeyIds() const {
    std::vector<uint64_t> out;
    for (const auto* area : {&hashed, &unhashed}) {
        for (const auto& s : *area) {
            if (s.type == subpacket::kIssuerKeyId && s.body.size() == 8) {
                // Built big-endian like PublicKey::key_id, so the two numbers compare directly.
                uint64_t id = 0;
                for (uint8_t b : s.body) {
                    id = (id << 8) | b;
                }
                out.push_back(id);
            }
        }
    }
    return out;
}

// Parses on demand, each time it is called. Only the first embedded signature counts: if it is
// malformed the result is nullopt, as if there were none, and later ones are not tried.
std::optional<Signature> Signature::embeddedSignature() const {
    for (const auto* area : {&hashed, &unhashed}) {
        for (const auto& s : *area) {
            if (s.type == subpacket::kEmbeddedSignature) {
                try {
                    return parseSignatureBody(s.body);
                } catch (const Error&) {
                    return std::nullopt;
                }
            }
        }
    }
    return std::nullopt;
}

// The key ID of a version 4 key is the last 8 of the 20 fingerprint bytes, read big-endian.
uint64_t PublicKey::key_id() const {
    uint64_t id = 0;
    for (size_t i = 12; i < 20; ++i) {
        id = (id << 8) | fingerprint[i];
    }
    return id;
}

std::string PublicKey::fingerprintHex() const { return pgp::fingerprintHex(fingerprint); }

// Two upper-case digits per byte without separators, 40 in all; the zero padding keeps a byte such
// as 0A from shrinking to one digit.
std::string fingerprintHex(const Fingerprint& fingerprint) {
    std::string out;
    for (uint8_t b : fingerprint) {
        out += fmt::format("{:02X}", b);
    }
    return out;
}

Signature parseSignatureBody(std::span<const uint8_t> body) {
    Signature sig;
    Reader in(body);
    sig.version = in.byte();
    if (sig.version != 4) {
        // Other versions are kept so that a file of them still counts as signatures,
        // but they never verify.
        return sig;
    }
    sig.type = in.byte();
    sig.publicKeyAlgorithm = in.byte();
    sig.hash_algorithm = in.byte();
    size_t hashedLength = in.be(2);
    auto hashed = in.take(hashedLength);
    // This copy runs from the version byte to the end of the hashed area, the part of the body
    // that the signature hash covers. It must be taken before the unhashed area moves the
    // position. With 10 hashed bytes it holds 6 + 10 = 16 bytes.
    sig.hashedPrefix.assign(body.begin(), body.begin() + static_cast<ptrdiff_t>(in.position()));
    sig.hashed = parseSubpackets(hashed);
    sig.unhashed = parseSubpackets(in.take(in.be(2)));
    // The first two bytes of the signed digest, useful for a quick mismatch test but no substitute
    // for verification.
    auto left = in.take(2);
    sig.left16 = {left[0], left[1]};
    // Only hashed subpackets can set this mark, so an unknown critical entry in the uncovered area
    // does not make the signature unusable.
    for (const auto& s : sig.hashed) {
        if (s.critical && !knownSubpacket(s.type)) {
            sig.unknownCritical = true;
        }
    }
    // The algorithm decides the shape of the values: one number, two numbers, or 64 raw bytes.
    switch (sig.publicKeyAlgorithm) {
    case 1:
    case 3:
        sig.values.push_back(readMpi(in));
        break;
    case 17:
    case 19:
    case 22:
        sig.values.push_back(readMpi(in));
        sig.values.push_back(readMpi(in));
        break;
    case 27: {
        auto raw = in.take(64);
        sig.values.emplace_back(raw.begin(), raw.end());
        break;
    }
    default: {
        // For an algorithm not listed, the remaining bytes are kept as a single raw value, so the
        // signature still parses and nothing can be left over.
        auto raw = in.rest();
        sig.values.emplace_back(raw.begin(), raw.end());
        return sig;
    }
    }
    if (!in.empty()) {
        malformed("trailing bytes in a signature");
    }
    return sig;
}

// The checksum of ASCII armor, fed one byte at a time from the top bit down. When a shift pushes a
// bit out of the 24, the XOR also clears that bit, since the constant includes it. Empty data
// gives the start value 0xB704CE.
uint32_t crc24(std::span<const uint8_t> data) {
    uint32_t crc = 0xB704CE;
    for (uint8_t b : data) {
        crc ^= uint32_t(b) << 16;
        for (int i = 0; i < 8; ++i) {
            crc <<= 1;
            if (crc & 0x1000000) {
                crc ^= 0x1864CFB;
            }
        }
    }
    return crc & 0xFFFFFF;
}

// Walks the text line by line and returns one decoded block per armor section. Text outside
// sections is ignored, so input without armor gives an empty list, not an error.
std::vector<Bytes> dearmor(std::string_view text) {
    std::vector<Bytes> blocks;
    enum class State { Outside, Headers, Body } state = State::Outside;
    std::string label;
    std::string body;
    std::optional<std::string> checksum;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = trimLine(text.substr(pos, nl == std::string_view::npos ? nl : nl - pos));
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        switch (state) {
        case State::Outside:
            if (line.starts_with("-----BEGIN PGP ") && line.ends_with("-----")) {
                // The opening marker has 15 characters and the closing dashes 5. "-----BEGIN PGP
                // SIGNATURE-----" has 29, so the label is the 9 characters from position 15,
                // "SIGNATURE".
                label = std::string(line.substr(15, line.size() - 20));
                body.clear();
                checksum.reset();
                state = State::Headers;
            }
            break;
        case State::Headers:
            if (line.empty()) {
                state = State::Body;
            } else if (line.find(": ") == std::string_view::npos) {
                // No header block: this is already the body.
                state = State::Body;
                body += line;
            }
            break;
        case State::Body:
            if (line.starts_with("-----END PGP ")) {
                if (line != fmt::format("-----END PGP {}-----", label)) {
                    malformed("armor end line does not match its begin line");
                }
                Bytes decoded;
                if (!base64Decode(body, decoded)) {
                    malformed("bad base64 in armor");
                }
                // The checksum line is optional, but when present it must decode to three bytes
                // that equal the CRC of the decoded data.
                if (checksum) {
                    Bytes sum;
                    if (!base64Decode(*checksum, sum) || sum.size() != 3 ||
                        ((uint32_t(sum[0]) << 16) | (uint32_t(sum[1]) << 8) | sum[2]) != crc24(decoded)) {
                        malformed("armor checksum mismatch");
                    }
                }
                blocks.push_back(std::move(decoded));
                state = State::Outside;
            } else if (line.starts_with("=")) {
                checksum = std::string(line.substr(1));
            } else if (checksum) {
                // Once the checksum is read, body text is no longer accepted, and even a blank
                // line before the end line is refused.
                malformed("armor text after the checksum");
            } else {
                body += line;
            }
            break;
        }
    }
    // Input that stops inside a section is refused, so a truncated file does not pass as one with
    // fewer blocks.
    if (state != State::Outside) {
        malformed("armor without an end line");
    }
    return blocks;
}

// Keys from all blocks are joined in order. Armor labels are not examined; the packets themselves
// decide whether the content is acceptable as keys.
std::vector<Key> parseKeys(std::string_view armored) {
    std::vector<Key> keys;
    for (const auto& block : dearmor(armored)) {
        for (auto& key : parseKeyPackets(block)) {
            keys.push_back(std::move(key));
        }
    }
    return keys;
}

std::vector<Key> parseKeyPackets(std::span<const uint8_t> packets) { return keysOf(splitPackets(packets)); }

std::vector<Signature> parseSignatures(std::span<const uint8_t> file) {
    std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    size_t start = text.find_first_not_of(" \t\r\n");
    // Armor is recognized only at the start, after optional white space. Anything else is read as
    // binary, where plain text fails at once because ASCII characters lack the top bit of a packet
    // header. An empty file gives an empty list.
    if (start != std::string_view::npos && text.substr(start).starts_with("-----BEGIN PGP ")) {
        std::vector<Signature> out;
        for (const auto& block : dearmor(text)) {
            for (auto& sig : signaturesOf(splitPackets(block))) {
                out.push_back(std::move(sig));
            }
        }
        return out;
    }
    return signaturesOf(splitPackets(file));
}

} // namespace quillfen::runtimes::pgp
