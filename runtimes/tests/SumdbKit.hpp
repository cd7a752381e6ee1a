/*
 * Lets a test play the server side of a checksum log. TestLog turns its records into Merkle hashes
 * and puts the tiles on an HttpsServer, while NoteSigner signs the text that names a tree's size
 * and root and supplies the matching verifier key. Hashes are computed anew from the records on
 * each call and tiles are served as finished bytes, so a test has to settle the records before it
 * serves tiles or signs a root.
 */
#pragma once
// A Go checksum database made by the test: records, the RFC 6962 tree over them, tiles
// of height 8 and tree notes signed with a fresh Ed25519 key.
#include <map>
#include <memory>
#include <openssl/evp.h>
#include <string>
#include <vector>

#include "runtimes/src/Crypto.hpp"
#include "testing/HttpsServer.hpp"

namespace quillfen::runtimes::testkit {

inline std::string b64(const std::string& bytes) {
    // Base64 takes 4 characters for every 3 bytes begun, and EVP_EncodeBlock adds a NUL, hence the
    // extra 1: 68 bytes need 92 + 1. The resize drops the NUL again.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

inline std::string sha256Raw(const std::string& a, const std::string& b = "", const std::string& c = "") {
    const std::string_view parts[] = {a, b, c};
    auto digest = crypto::sha256(parts);
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// An Ed25519 note signer under a key name.
class NoteSigner {
public:
    explicit NoteSigner(std::string name) : name_(std::move(name)) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key_);
        EVP_PKEY_CTX_free(ctx);
        unsigned char raw[32];
        size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(key_, raw, &length);
        keyBytes_ = std::string("\x01", 1) + std::string(reinterpret_cast<char*>(raw), length);
        // The key hash is the first 4 bytes of SHA-256 over the name, a newline and the 33 key
        // bytes (algorithm byte 1, then the 32 raw ones), so keyBytes_ must be complete by now.
        hash_ = sha256Raw(name_, "\n", keyBytes_).substr(0, 4);
    }
    ~NoteSigner() { EVP_PKEY_free(key_); }
    // The destructor frees key_, so a copy would free it twice.
    NoteSigner(const NoteSigner&) = delete;
    NoteSigner& operator=(const NoteSigner&) = delete;

    // <name>+<hash>+<key>
    std::string verifierKey() const {
        char hex[9];
        snprintf(hex, sizeof hex, "%02x%02x%02x%02x", static_cast<unsigned char>(hash_[0]),
                 static_cast<unsigned char>(hash_[1]), static_cast<unsigned char>(hash_[2]),
                 static_cast<unsigned char>(hash_[3]));
        return name_ + "+" + hex + "+" + b64(keyBytes_);
    }
    std::string signatureLine(const std::string& text) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        unsigned char sig[64];
        size_t length = sizeof sig;
        // Ed25519 takes no separate digest, so the type is null and the whole message goes into
        // one EVP_DigestSign call.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(ctx, sig, &length, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        EVP_MD_CTX_free(ctx);
        return "\xE2\x80\x94 " + name_ + " " + b64(hash_ + std::string(reinterpret_cast<char*>(sig), length)) + "\n";
    }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    EVP_PKEY* key_ = nullptr;
    std::string keyBytes_;
    std::string hash_;
};

class TestLog {
public:
    std::vector<std::string> records;

    // The 0 byte before a leaf and the 1 byte before a node keep the two kinds of hash apart. The
    // explicit length is needed, as the bare literal would give an empty string.
    std::string leaf(size_t i) const { return sha256Raw(std::string("\0", 1), records[i]); }
    // Hashes records a up to but not including b; a must be less than b. The split is the largest
    // power of two below the count: 300 records give 256 and 44, and exactly 256 give 128 and 128.
    std::string hash(uint64_t a, uint64_t b) const {
        if (b - a == 1) {
            return leaf(a);
        }
        uint64_t k = 1;
        while (k * 2 < b - a) {
            k *= 2;
        }
        return sha256Raw("\x01", hash(a, a + k), hash(a + k, b));
    }
    std::string root() const { return hash(0, records.size()); }
    std::string noteText(uint64_t size, const std::string& root) const {
        return "go.sum database tree\n" + std::to_string(size) + "\n" + b64(root) + "\n";
    }
    // The W level-8T hashes of tile (T, n).
    std::string tile(uint64_t level, uint64_t index, uint64_t width) const {
        // One entry covers 256^level records: tile(1, 0, 1) has a span of 256 and holds just
        // hash(0, 256).
        const uint64_t span = uint64_t{1} << (8 * level);
        std::string out;
        for (uint64_t j = 0; j < width; ++j) {
            uint64_t start = (index * 256 + j) * span;
            out += hash(start, start + span);
        }
        return out;
    }
    // Serves every tile of the tree under base ("/sumdb"), partial ones at their ".p/W"
    // paths, except those listed, which only the full path answers.
    void serveTiles(testing::HttpsServer& server, const std::string& base,
                    const std::vector<std::string>& fullOnly = {}) const {
        const uint64_t n = records.size();
        for (uint64_t level = 0; level < 3; ++level) {
            // The shift counts finished subtrees and drops the ragged end. For 300 records, level
            // 0 has 300 entries in tiles of 256 and 44, level 1 has one entry and level 2 none.
            const uint64_t count = n >> (8 * level);
            for (uint64_t index = 0; index * 256 < count; ++index) {
                uint64_t width = std::min<uint64_t>(count - index * 256, 256);
                std::string full = base + "/tile/8/" + std::to_string(level) + "/" + pad(index);
                std::string path = width == 256 ? full : full + ".p/" + std::to_string(width);
                bool onlyFull = std::find(fullOnly.begin(), fullOnly.end(), path) != fullOnly.end();
                server.serve(onlyFull ? full : path, testing::Reply::ok(tile(level, index, width)));
            }
        }
    }
    // Enough for indexes below 1000, which take a single path part: 1 becomes 001.
    static std::string pad(uint64_t index) {
        char text[8];
        snprintf(text, sizeof text, "%03llu", static_cast<unsigned long long>(index));
        return text;
    }
};

} // namespace quillfen::runtimes::testkit
