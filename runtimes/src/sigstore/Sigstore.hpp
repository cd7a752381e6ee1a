#pragma once
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtimes/src/Error.hpp"

// Sigstore bundles checked over OpenSSL: the signing certificate's chain to a Fulcio
// authority at the log's integrated time, the signature over the file (a message
// signature, or a DSSE envelope whose in-toto subject is the file), and the Rekor
// entry (its signed timestamp, its inclusion proof and checkpoint, its body).
namespace quillfen::runtimes::attest {

// A period of trust; an absent end is open.
struct ValidFor {
    int64_t start = 0;
    std::optional<int64_t> end;
    bool covers(int64_t time) const { return time >= start && (!end || time <= *end); }
};

// What the verifier uses of Sigstore's trusted root.
struct TrustedRoot {
    struct Authority {
        std::vector<std::string> chainDer; // leaf-most first, the root last
        ValidFor validFor;
    };
    struct Log {
        std::string keyDer; // SubjectPublicKeyInfo
        std::string log_id;  // raw key ID bytes
        ValidFor validFor;
    };
    std::vector<Authority> authorities;
    std::vector<Log> logs;

    // Reads trusted_root.json; throws Error::decode.
    static TrustedRoot parse(std::string_view text);
};

struct TlogEntry {
    int64_t logIndex = 0;
    std::string log_id; // raw bytes
    std::string kind;
    std::string kindVersion;
    int64_t integratedTime = 0;
    std::optional<std::string> set; // signed entry timestamp, raw
    struct Proof {
        int64_t logIndex = 0;
        int64_t treeSize = 0;
        std::string root_hash;
        std::vector<std::string> hashes;
        std::string checkpoint;
    };
    std::optional<Proof> proof;
    std::string body; // canonicalized body, decoded
};

struct Bundle {
    std::string mediaType;
    std::vector<std::string> certificatesDer; // the signing certificate first
    std::vector<TlogEntry> tlogEntries;
    // Message signature.
    std::optional<std::string> digest_algorithm;
    std::optional<std::string> digest;
    std::string signature;
    // DSSE envelope.
    bool isDsse = false;
    std::string payloadType;
    std::string payload;
    std::string envelopeJson; // the envelope as given, for the log's body hash

    // Reads a bundle of media type version 0.1, 0.2 or 0.3 from a JSON value; throws
    // Error::decode.
    static Bundle from_json(const nlohmann::json& value);
    static Bundle parse(std::string_view text);
};

// The signing certificate's Fulcio claims.
struct Claims {
    std::optional<std::string> issuer;
    std::optional<std::string> sourceRepositoryUri;
    std::optional<std::string> buildSignerUri;
    std::optional<std::string> sourceRepositoryRef;
    std::optional<std::string> runnerEnvironment;
};

// What a successful cryptographic check yields.
struct Verified {
    bool certificateVerified = false;
    std::optional<Claims> claims;
};

// Everything but the identity rules. now is the current time in seconds since 1970.
Verified verify(const TrustedRoot& root, const Bundle& bundle, const std::filesystem::path& path, int64_t now);

// Runs f; the JSON library's own exceptions (type and range errors of malformed
// documents) become the installer's decoding errors.
template <class F>
auto jsonErrors(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error::decode(e.what());
    }
}

// JSON in the canonical form of signed Rekor timestamps and TUF metadata: keys sorted
// by bytes, no white space, integers only, strings escaping only '"' and '\'.
std::string canonicalJson(const nlohmann::json& value);

// RFC 3339 text ("2024-01-02T03:04:05Z", fractions allowed) as seconds since 1970.
std::optional<int64_t> parseRfc3339(std::string_view text);

} // namespace quillfen::runtimes::attest
