/*
 * Fetches one named target from a TUF repository, trusting it only through a chain of signed
 * metadata. Updater brings the root up to date first, because its keys verify the other roles; the
 * timestamp then names the snapshot's version, the snapshot names the targets version, and the
 * targets metadata gives the length and hashes of the file itself. Verified documents are kept in
 * the repository's cache folder, where they save downloads and serve as the baseline for refusing
 * rollbacks. A failed check throws, and a document is written to the cache only after its checks
 * have passed.
 */
#include "runtimes/src/tuf/Tuf.hpp"

#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <set>

#include "platform/RegularFile.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/OpenSsl.hpp"
#include "runtimes/src/Release.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/sigstore/Sigstore.hpp"

namespace quillfen::runtimes::tuf {

namespace {

// Bounds both cached files and downloads, targets included.
constexpr size_t kMetadataCap = 16ull * 1024 * 1024;
// More new root versions than this in one update are refused.
constexpr int64_t kMaxRootRotations = 256;

[[noreturn]] void fail(std::string text) { throw Error::message(std::move(text)); }

// An odd length or a bad digit gives an empty string instead of an error, which load_key then
// refuses by its size. "4f" becomes the single byte 4 * 16 + 15 = 79.
std::string unhex(std::string_view hex) {
    std::string out;
    if (hex.size() % 2 != 0) return {};
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}


// Key type and scheme must both be known, otherwise the result is null and checkSigned passes over
// that key. Ed25519 keys are stored as the hex of 32 raw bytes, ECDSA keys as PEM text.
Pkey load_key(const nlohmann::json& key) {
    if (!key.is_object() || !key.contains("keyval") || !key["keyval"].is_object() ||
        !key["keyval"].contains("public") || !key["keyval"]["public"].is_string()) {
        return nullptr;
    }
    const std::string type = key.value("keytype", "");
    const std::string scheme = key.value("scheme", "");
    const std::string& pub = key["keyval"]["public"].get_ref<const std::string&>();
    if (type == "ed25519" && scheme == "ed25519") {
        std::string raw = unhex(pub);
        if (raw.size() != 32) return nullptr;
        return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
    }
    if ((type == "ecdsa" || type == "ecdsa-sha2-nistp256") && scheme == "ecdsa-sha2-nistp256") {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pub.data(), static_cast<int>(pub.size())),
                                                      BIO_free);
        Pkey pkey(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
        // PEM can hold any kind of public key, so the parsed key is compared with what the
        // metadata declared.
        if (!pkey || EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_EC || EVP_PKEY_get_bits(pkey.get()) != 256) {
            return nullptr;
        }
        return pkey;
    }
    return nullptr;
}

bool verify_signature(EVP_PKEY* key, std::string_view signature, std::string_view data) {
    MdCtx ctx(EVP_MD_CTX_new());
    // Ed25519 does its own hashing and OpenSSL wants no digest for it; ECDSA is verified over
    // SHA-256.
    const EVP_MD* md = EVP_PKEY_get_id(key) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
    // OpenSSL reports errors with zero or negative values, so only exactly 1 counts as verified.
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

// A member of an object, or null when the value is no object or lacks it.
const nlohmann::json& field(const nlohmann::json& value, std::string_view key) {
    // Static so that the returned reference outlives the call. Being null and no object, it lets
    // nested lookups fall through to null when an outer member is missing.
    static const nlohmann::json none;
    if (!value.is_object()) return none;
    auto it = value.find(key);
    return it == value.end() ? none : *it;
}

// One metadata document: {"signed": {...}, "signatures": [...]}.
struct Metadata {
    nlohmann::json doc;
    // The accessors do not check for missing members; they rely on the document having come
    // through parseMetadata.
    const nlohmann::json& signedPart() const { return doc["signed"]; }
    int64_t version() const { return signedPart()["version"].get<int64_t>(); }
};

Metadata parseMetadata(std::string_view text, std::string_view role) {
    Metadata m;
    try {
        m.doc = json_read::parse(text);
    } catch (Error& error) {
        error.addContext(fmt::format("reading the {} metadata", role));
        throw;
    }
    const auto& d = m.doc;
    // Everything the accessors and checkExpiry read is established here. Comparing _type with the
    // role keeps a document signed for one role from standing in for another, even where two roles
    // share keys.
    if (!d.is_object() || !d.contains("signed") || !d.contains("signatures") || !d["signed"].is_object() ||
        !d["signatures"].is_array() || d["signed"].value("_type", "") != role ||
        !d["signed"].contains("version") || !d["signed"]["version"].is_number_integer() ||
        !d["signed"].contains("expires") || !d["signed"]["expires"].is_string()) {
        fail(fmt::format("the {} metadata is malformed", role));
    }
    return m;
}

// Whether a threshold of the role's keys, as the root names them, signed the metadata.
void checkSigned(const Metadata& root, std::string_view role, const Metadata& metadata) {
    const auto& roles = field(root.signedPart(), "roles");
    const auto& keys = field(root.signedPart(), "keys");
    if (!roles.is_object() || !roles.contains(role) || !keys.is_object()) {
        fail(fmt::format("the root metadata has no {} role", role));
    }
    const auto& entry = roles[std::string(role)];
    // The unsigned test also refuses a negative threshold, which would turn into a huge number in
    // the conversion below.
    if (!entry.is_object() || !entry.contains("threshold") || !entry["threshold"].is_number_unsigned() ||
        !entry.contains("keyids") || !entry["keyids"].is_array()) {
        fail(fmt::format("the root metadata's {} role is malformed", role));
    }
    uint64_t threshold = entry["threshold"].get<uint64_t>();
    // With a threshold of 0 a document without signatures would pass.
    if (threshold < 1) {
        fail(fmt::format("the root metadata's {} role has a threshold below 1", role));
    }
    std::set<std::string> allowed;
    for (const auto& id : entry["keyids"]) {
        if (id.is_string()) allowed.insert(id.get<std::string>());
    }
    // Signatures cover the canonical form of the signed part, not the bytes as received, so
    // whitespace and member order in the file do not matter.
    std::string canonical = attest::canonicalJson(metadata.signedPart());
    // Holds key ids, so repeated signatures under one id count once: with a threshold of 2, two
    // valid signatures by the same id still give 1 and fail.
    std::set<std::string> counted;
    for (const auto& sig : metadata.doc["signatures"]) {
        if (!sig.is_object() || !sig.contains("keyid") || !sig["keyid"].is_string() || !sig.contains("sig") ||
            !sig["sig"].is_string()) {
            // A malformed signature is passed over, not fatal, as the others may still reach the
            // threshold.
            continue;
        }
        std::string id = sig["keyid"].get<std::string>();
        // The id must be in keys before it is looked up, because indexing a const JSON object with
        // a missing key is undefined.
        if (!allowed.contains(id) || counted.contains(id) || !keys.contains(id)) continue;
        Pkey key = load_key(keys[id]);
        if (key && verify_signature(key.get(), unhex(sig["sig"].get<std::string>()), canonical)) {
            // Counted only on success, so a bad signature does not block a later good one under
            // the same id.
            counted.insert(id);
        }
    }
    if (counted.size() < threshold) {
        fail(fmt::format("the {} metadata is signed by {} of its keys, fewer than the threshold {}", role,
                         counted.size(), threshold));
    }
}

void checkExpiry(const Metadata& m, std::string_view role, int64_t now) {
    const std::string& expires = m.signedPart()["expires"].get_ref<const std::string&>();
    auto at = attest::parseRfc3339(expires);
    if (!at) fail(fmt::format("the {} metadata's expiry is not a time", role));
    // An expiry equal to now already counts as expired.
    if (*at <= now) fail(fmt::format("the {} metadata expired at {}", role, expires));
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    try {
        auto contents = platform::RegularFile::read(path, static_cast<int64_t>(kMetadataCap));
        if (contents) return contents->data;
    } catch (...) {
        // An unreadable cache file counts as missing.
    }
    return std::nullopt;
}

// For documents that must exist: an absent one is an error here, whereas updateRoot calls getBytes
// itself because absence ends its loop.
std::string fetch(const HttpClient& client, const std::string& url, std::string_view what) {
    auto body = http::getBytes(client, url);
    if (!body) fail(fmt::format("the repository has no {}", what));
    if (body->size() > kMetadataCap) fail(fmt::format("the {} is too large", what));
    return *body;
}

std::string shaHex(const EVP_MD* md, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
    return util::hexEncode(std::string_view(reinterpret_cast<char*>(out), len));
}

// Length and hashes of a file as the referring metadata records them; true when they fit.
bool matches(const nlohmann::json& info, std::string_view data) {
    if (info.contains("length") && (!info["length"].is_number_unsigned() || info["length"].get<uint64_t>() != data.size())) {
        return false;
    }
    if (info.contains("hashes")) {
        const auto& hashes = info["hashes"];
        if (!hashes.is_object() || hashes.empty()) return false;
        for (auto it = hashes.begin(); it != hashes.end(); ++it) {
            const EVP_MD* md = it.key() == "sha256" ? EVP_sha256() : it.key() == "sha512" ? EVP_sha512() : nullptr;
            if (md != nullptr && (!it.value().is_string() || shaHex(md, data) != it.value().get<std::string>())) {
                return false;
            }
        }
    }
    return true;
}

// Throws unless the entry has an integer version, so callers may read "version" directly. The
// reference points into m and must not outlive it.
const nlohmann::json& metaEntry(const Metadata& m, std::string_view name, std::string_view role) {
    const auto& entry = field(field(m.signedPart(), "meta"), name);
    if (!field(entry, "version").is_number_integer()) {
        fail(fmt::format("the {} metadata does not list {}", role, name));
    }
    return entry;
}

// Performs one update. It keeps references to the client and the repository, which must outlive
// it, and the root that the later steps verify against.
class Updater {
public:
    Updater(const HttpClient& client, const Repository& repository, int64_t now)
        : client_(client), repo_(repository), now_(now) {}

    // The order is fixed: root_ is empty until updateRoot has run, and each later step takes its
    // expected version or hashes from the document the step before returned.
    std::string run(std::string_view target) {
        store::createFolders(repo_.cacheDir);
        updateRoot();
        Metadata timestamp = updateTimestamp();
        Metadata snapshot = updateSnapshot(timestamp);
        Metadata targets = updateTargets(snapshot);
        return fetchTarget(targets, target);
    }

private:
    std::filesystem::path cached(std::string_view name) const { return repo_.cacheDir / name; }
    std::string url(std::string_view path) const {
        std::string base = repo_.baseUrl;
        while (base.ends_with('/')) base.pop_back();
        return base + "/" + std::string(path);
    }
    // Decides the file names asked for: with consistent snapshots they carry a version or hash in
    // front. An absent flag means false.
    bool consistent() const { return root_.signedPart().value("consistent_snapshot", false); }
    void persist(std::string_view name, std::string_view text) const { store::writeAtomically(cached(name), text); }

    // A cached document of a role, when it still verifies under the current root.
    std::optional<Metadata> trustedCache(std::string_view role) const {
        // Expiry is left to the callers, because an expired document is still a valid baseline for
        // the rollback checks.
        auto text = read_file(cached(std::string(role) + ".json"));
        if (!text) return std::nullopt;
        try {
            Metadata m = parseMetadata(*text, role);
            checkSigned(root_, role, m);
            return m;
        } catch (const Error&) {
            // A copy that fails its checks counts as missing, so the caller downloads afresh.
            return std::nullopt;
        }
    }

    // Starts from the cached root, or the shipped one, and walks forward one version at a time
    // until the repository has no next file.
    void updateRoot() {
        std::optional<Metadata> start;
        if (auto text = read_file(cached("root.json"))) {
            try {
                Metadata m = parseMetadata(*text, "root");
                // A root names the keys for its own role, so it is verified against itself.
                checkSigned(m, "root", m);
                start = std::move(m);
            } catch (const Error&) {
                // A damaged cached root falls back to the shipped one.
            }
        }
        if (!start) {
            start = parseMetadata(repo_.initialRoot, "root");
            // Nothing is left to fall back on, so a bad shipped root ends the update.
            checkSigned(*start, "root", *start);
        }
        root_ = std::move(*start);
        const int64_t first = root_.version();
        // Versions are tried without gaps, since each root vouches only for its successor: from
        // version 5 the first request is 6.root.json, then 7.root.json.
        for (int64_t next = first + 1; next <= first + kMaxRootRotations; ++next) {
            auto body = http::getBytes(client_, url(fmt::format("{}.root.json", next)));
            if (!body) break;
            if (body->size() > kMetadataCap) fail("the root metadata is too large");
            Metadata candidate = parseMetadata(*body, "root");
            // The keys of the current root approve the change, and the candidate's own keys show
            // that it can be used as a root. Both checks must come before root_ is replaced.
            checkSigned(root_, "root", candidate);
            checkSigned(candidate, "root", candidate);
            // The version inside the signed part has to agree with the unsigned file name,
            // otherwise an old root could be served under a newer number.
            if (candidate.version() != next) {
                fail(fmt::format("the root metadata {}.root.json holds version {}", next, candidate.version()));
            }
            // New timestamp or snapshot keys void the cached copies, so a repository can
            // recover from a compromise of those keys.
            for (const char* role : {"timestamp", "snapshot"}) {
                // The lists are compared as JSON arrays, so a mere change of order also counts as
                // new keys.
                if (field(field(field(root_.signedPart(), "roles"), role), "keyids") !=
                    field(field(field(candidate.signedPart(), "roles"), role), "keyids")) {
                    std::error_code ignored;
                    // Must happen before the new root is saved. Once root.json holds the new
                    // version, a later run no longer sees the old key list and would not notice
                    // the change.
                    std::filesystem::remove(cached(std::string(role) + ".json"), ignored);
                }
            }
            root_ = std::move(candidate);
            // Saved at every step, so a failure further along does not lose the rotations already
            // verified.
            persist("root.json", *body);
        }
        // Only the last root is checked for expiry. An expired one may still introduce its
        // successor, which lets a long unused cache catch up.
        checkExpiry(root_, "root", now_);
    }

    // Downloaded on every run, since it is what reveals new versions. No other document records
    // its hash, so it rests on its signatures, the rollback checks and its expiry.
    Metadata updateTimestamp() {
        std::string text = fetch(client_, url("timestamp.json"), "timestamp metadata");
        Metadata fresh = parseMetadata(text, "timestamp");
        checkSigned(root_, "timestamp", fresh);
        const auto& freshMeta = metaEntry(fresh, "snapshot.json", "timestamp");
        if (auto old = trustedCache("timestamp")) {
            // An equal version is accepted, as the timestamp may not have changed since the last
            // run.
            if (fresh.version() < old->version()) {
                fail(fmt::format("the timestamp metadata rolls back from version {} to {}", old->version(),
                                 fresh.version()));
            }
            // A newer timestamp could still point at an older snapshot, so that version is
            // compared as well.
            int64_t oldSnapshot = metaEntry(*old, "snapshot.json", "timestamp")["version"].get<int64_t>();
            if (freshMeta["version"].get<int64_t>() < oldSnapshot) {
                fail(fmt::format("the timestamp metadata rolls the snapshot back from version {} to {}", oldSnapshot,
                                 freshMeta["version"].get<int64_t>()));
            }
        }
        checkExpiry(fresh, "timestamp", now_);
        // Written after all the checks, because this copy is the next run's rollback baseline.
        persist("timestamp.json", text);
        return fresh;
    }

    Metadata updateSnapshot(const Metadata& timestamp) {
        const auto& info = metaEntry(timestamp, "snapshot.json", "timestamp");
        const int64_t version = info["version"].get<int64_t>();
        std::optional<Metadata> old = trustedCache("snapshot");
        // The cached snapshot is already the version the timestamp names, so no download is
        // needed, but time has passed and its expiry is checked again.
        if (old && old->version() == version) {
            checkExpiry(*old, "snapshot", now_);
            return std::move(*old);
        }
        // With consistent snapshots version 7 is fetched as 7.snapshot.json, otherwise the plain
        // name is used.
        std::string text = fetch(client_, url(consistent() ? fmt::format("{}.snapshot.json", version) : "snapshot.json"),
                                 "snapshot metadata");
        // Compares the raw bytes before they are parsed.
        if (!matches(info, text)) fail("the snapshot metadata does not match the timestamp's hashes");
        Metadata fresh = parseMetadata(text, "snapshot");
        checkSigned(root_, "snapshot", fresh);
        if (fresh.version() != version) {
            fail(fmt::format("the snapshot metadata is version {}, not the timestamp's {}", fresh.version(), version));
        }
        if (old) {
            const auto& oldMeta = field(old->signedPart(), "meta");
            const auto& nowMeta = field(fresh.signedPart(), "meta");
            // Every file the old snapshot listed must still be listed at the same version or a
            // higher one. If targets.json stood at 4, a new snapshot with 3 or without the entry
            // is refused.
            for (auto it = oldMeta.begin(); oldMeta.is_object() && it != oldMeta.end(); ++it) {
                const auto& then = field(it.value(), "version");
                const auto& nowVersion = field(field(nowMeta, it.key()), "version");
                if (!nowVersion.is_number_integer()) {
                    fail(fmt::format("the snapshot metadata no longer lists {}", it.key()));
                }
                // An old entry without an integer version sets no lower limit.
                if (then.is_number_integer() && nowVersion.get<int64_t>() < then.get<int64_t>()) {
                    fail(fmt::format("the snapshot metadata rolls {} back", it.key()));
                }
            }
        }
        checkExpiry(fresh, "snapshot", now_);
        persist("snapshot.json", text);
        return fresh;
    }

    // Follows the same steps as updateSnapshot but needs no rollback check of its own: the version
    // must equal the one in the snapshot, which updateSnapshot has compared with the cached
    // snapshot's.
    Metadata updateTargets(const Metadata& snapshot) {
        const auto& info = metaEntry(snapshot, "targets.json", "snapshot");
        const int64_t version = info["version"].get<int64_t>();
        std::optional<Metadata> old = trustedCache("targets");
        if (old && old->version() == version) {
            checkExpiry(*old, "targets", now_);
            return std::move(*old);
        }
        std::string text = fetch(client_, url(consistent() ? fmt::format("{}.targets.json", version) : "targets.json"),
                                 "targets metadata");
        if (!matches(info, text)) fail("the targets metadata does not match the snapshot's hashes");
        Metadata fresh = parseMetadata(text, "targets");
        checkSigned(root_, "targets", fresh);
        if (fresh.version() != version) {
            fail(fmt::format("the targets metadata is version {}, not the snapshot's {}", fresh.version(), version));
        }
        checkExpiry(fresh, "targets", now_);
        persist("targets.json", text);
        return fresh;
    }

    // Target files carry no signature; they are accepted by the length and hashes in the verified
    // targets metadata.
    std::string fetchTarget(const Metadata& targets, std::string_view name) {
        const auto& info = field(field(targets.signedPart(), "targets"), name);
        if (info.is_null()) {
            fail(fmt::format("the repository lists no target {}", name));
        }
        // matches() lets absent members pass, so both are required here. The SHA-256 is also
        // needed for the file name below.
        if (!info.is_object() || !info.contains("length") || !info.contains("hashes") || !info["hashes"].is_object() ||
            !info["hashes"].contains("sha256") || !info["hashes"]["sha256"].is_string()) {
            fail(fmt::format("the target {} has no length or SHA-256", name));
        }
        // The prefix keeps targets apart from the metadata in the same folder: a target called
        // root.json is stored as targets-root.json.
        const std::string file = "targets-" + std::string(name);
        // The copy is hashed again on each use, so a damaged or outdated one is replaced by a
        // download.
        if (auto copy = read_file(cached(file)); copy && matches(info, *copy)) {
            return *copy;
        }
        // With consistent snapshots the SHA-256 stands before the name, so old and new contents of
        // a target can exist side by side.
        std::string path = consistent() ? fmt::format("targets/{}.{}", info["hashes"]["sha256"].get<std::string>(), name)
                                        : fmt::format("targets/{}", name);
        std::string data = fetch(client_, url(path), "target " + std::string(name));
        if (!matches(info, data)) fail(fmt::format("the target {} does not match its length and hashes", name));
        persist(file, data);
        return data;
    }

    const HttpClient& client_;
    const Repository& repo_;
    int64_t now_;
    // The latest verified root; during updateRoot, the one that has to approve the next candidate.
    Metadata root_;
};

} // namespace

// Throws unless the text is a well-formed root signed by a threshold of its own keys. Expiry is
// not checked, and nothing is returned or stored.
void readRoot(std::string_view text) {
    attest::jsonErrors([&] {
        Metadata root = parseMetadata(text, "root");
        checkSigned(root, "root", root);
    });
}

std::string fetchTarget(const HttpClient& client, const Repository& repository, std::string_view target, int64_t now) {
    // A new Updater for every call, so only the cache folder carries state from one call to the
    // next. Running inside jsonErrors takes in the JSON library's own exceptions, which a member
    // of the wrong type can raise.
    return attest::jsonErrors([&] { return Updater(client, repository, now).run(target); });
}

} // namespace quillfen::runtimes::tuf
