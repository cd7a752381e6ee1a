#include "runtimes/src/sigstore/Sigstore.hpp"

#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "runtimes/src/Base64.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/OpenSsl.hpp"
#include "runtimes/src/Release.hpp"
#include "runtimes/src/http/HttpClient.hpp"

namespace quillfen::runtimes::attest {

namespace {

template <auto Free>
using Freer = OpenSslFree<Free>;
using X509Ptr = std::unique_ptr<X509, Freer<X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Freer<X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Freer<X509_STORE_CTX_free>>;

[[noreturn]] void bad(std::string text) { throw Error::decode(std::move(text)); }
[[noreturn]] void refuse(std::string text) { throw Error::message(std::move(text)); }

std::string b64(const nlohmann::json& value, std::string_view what) {
    std::vector<uint8_t> out;
    if (!value.is_string() || !base64Decode(value.get_ref<const std::string&>(), out)) {
        bad(fmt::format("{} is not base64 text", what));
    }
    return std::string(out.begin(), out.end());
}

const nlohmann::json& member(const nlohmann::json& object, const char* key, std::string_view where) {
    if (!object.is_object() || !object.contains(key)) {
        bad(fmt::format("{} has no `{}`", where, key));
    }
    return object[key];
}

const std::string& text(const nlohmann::json& object, const char* key, std::string_view where) {
    const auto& v = member(object, key, where);
    if (!v.is_string()) {
        bad(fmt::format("`{}` of {} is not a string", key, where));
    }
    return v.get_ref<const std::string&>();
}

// Protocol-buffer JSON writes 64-bit integers as strings; numbers are read too.
int64_t integer(const nlohmann::json& object, const char* key, std::string_view where) {
    const auto& v = member(object, key, where);
    if (v.is_number_integer()) {
        return v.get<int64_t>();
    }
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        int64_t n = 0;
        bool ok = !s.empty() && s.size() <= 18;
        for (char c : s) {
            ok = ok && c >= '0' && c <= '9';
            n = n * 10 + (c - '0');
        }
        if (ok) {
            return n;
        }
    }
    bad(fmt::format("`{}` of {} is not an integer", key, where));
}

X509Ptr parseDerCertificate(std::string_view der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!cert || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        bad("a certificate is not DER X.509");
    }
    return cert;
}

Pkey parseSpki(std::string_view der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    Pkey key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
    if (!key) {
        bad("a public key is not DER SubjectPublicKeyInfo");
    }
    return key;
}

// The DER of a PEM certificate, or none.
std::optional<std::string> pemCertificateDer(std::string_view pem) {
    std::unique_ptr<BIO, Freer<BIO_free>> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) {
        return std::nullopt;
    }
    unsigned char* out = nullptr;
    int len = i2d_X509(cert.get(), &out);
    if (len <= 0) {
        return std::nullopt;
    }
    std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(len));
    OPENSSL_free(out);
    return der;
}

std::string sha256(std::string_view data) {
    unsigned char md[32];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(md), 32);
}

// A signature made with the key's own digest over data.
bool verifyData(EVP_PKEY* key, std::string_view signature, std::string_view data) {
    MdCtx ctx(EVP_MD_CTX_new());
    const EVP_MD* md = EVP_PKEY_get_id(key) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
    if (EVP_PKEY_get_id(key) == EVP_PKEY_EC && EVP_PKEY_get_bits(key) > 256) {
        md = EVP_PKEY_get_bits(key) > 384 ? EVP_sha512() : EVP_sha384();
    }
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

// A signature over a SHA-256 digest computed elsewhere.
bool verifyDigest(EVP_PKEY* key, std::string_view signature, std::string_view digest) {
    PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
    return ctx && EVP_PKEY_verify_init(ctx.get()) == 1 && EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) == 1 &&
           EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                           reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
}

std::string hashFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw errors::ioErrorWithContext(errno != 0 ? errno : EIO, "opening " + path.string());
    }
    http::Sha256Stream stream;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        stream.update(std::string_view(buffer.data(), static_cast<size_t>(in.gcount())));
    }
    if (in.bad()) {
        throw errors::ioErrorWithContext(EIO, "reading " + path.string());
    }
    return stream.finishHex();
}

// The root a Merkle audit path leads to (RFC 9162, 2.1.3.2), or none.
std::optional<std::string> merkleRoot(const std::string& leaf, int64_t index, int64_t size,
                                       const std::vector<std::string>& path) {
    if (index < 0 || size <= 0 || index >= size) {
        return std::nullopt;
    }
    uint64_t fn = static_cast<uint64_t>(index);
    uint64_t sn = static_cast<uint64_t>(size - 1);
    std::string r = sha256(std::string(1, '\0') + leaf);
    for (const auto& p : path) {
        if (sn == 0 || p.size() != 32) {
            return std::nullopt;
        }
        if ((fn & 1) != 0 || fn == sn) {
            r = sha256(std::string(1, '\1') + p + r);
            while ((fn & 1) == 0 && fn != 0) {
                fn >>= 1;
                sn >>= 1;
            }
        } else {
            r = sha256(std::string(1, '\1') + r + p);
        }
        fn >>= 1;
        sn >>= 1;
    }
    if (sn != 0) {
        return std::nullopt;
    }
    return r;
}

// A signed note: the text up to the blank line, then "— <name> <base64(hint + sig)>" lines.
void verifyCheckpoint(const TrustedRoot::Log& log, const TlogEntry::Proof& proof) {
    const std::string& note = proof.checkpoint;
    size_t blank = note.find("\n\n");
    if (blank == std::string::npos) {
        refuse("the log entry's checkpoint is malformed");
    }
    std::string body = note.substr(0, blank + 1);
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < body.size();) {
        size_t nl = body.find('\n', at);
        lines.push_back(std::string_view(body).substr(at, nl - at));
        at = nl + 1;
    }
    if (lines.size() < 3 || lines[1] != std::to_string(proof.treeSize)) {
        refuse("the log entry's checkpoint is not for the proof's tree size");
    }
    std::vector<uint8_t> root;
    if (!base64Decode(lines[2], root) || std::string(root.begin(), root.end()) != proof.root_hash) {
        refuse("the log entry's checkpoint is not for the proof's root hash");
    }
    Pkey key = parseSpki(log.keyDer);
    std::string_view rest = std::string_view(note).substr(blank + 2);
    constexpr std::string_view dash = "\xE2\x80\x94 ";
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!line.starts_with(dash)) {
            continue;
        }
        line.remove_prefix(dash.size());
        size_t space = line.rfind(' ');
        if (space == std::string_view::npos) {
            continue;
        }
        std::vector<uint8_t> raw;
        if (!base64Decode(line.substr(space + 1), raw) || raw.size() <= 4) {
            continue;
        }
        std::string hint(raw.begin(), raw.begin() + 4);
        if (log.log_id.substr(0, 4) != hint) {
            continue;
        }
        if (verifyData(key.get(), std::string(raw.begin() + 4, raw.end()), body)) {
            return;
        }
    }
    refuse("the log entry's checkpoint is not signed by the transparency log");
}

const TrustedRoot::Log& findLog(const TrustedRoot& root, const TlogEntry& entry) {
    for (const auto& log : root.logs) {
        if (log.log_id == entry.log_id && log.validFor.covers(entry.integratedTime)) {
            return log;
        }
    }
    refuse("the bundle's log entry is not from a transparency log of Sigstore's trusted root");
}

void verifySet(const TrustedRoot::Log& log, const TlogEntry& entry) {
    nlohmann::json signedFields = {{"body", ""},
                                    {"integratedTime", entry.integratedTime},
                                    {"logID", util::hexEncode(entry.log_id)},
                                    {"logIndex", entry.logIndex}};
    // The body is signed as its base64 text.
    signedFields["body"] = base64Encode(entry.body);
    Pkey key = parseSpki(log.keyDer);
    if (!verifyData(key.get(), *entry.set, canonicalJson(signedFields))) {
        refuse("the log entry's signed timestamp does not verify");
    }
}

std::string jsonB64(const nlohmann::json& v, std::string_view what) {
    try {
        return b64(v, what);
    } catch (const Error&) {
        refuse(fmt::format("the log entry's body holds a bad {}", what));
    }
}

const nlohmann::json& at(const nlohmann::json& v, std::initializer_list<const char*> path) {
    const nlohmann::json* cur = &v;
    for (const char* key : path) {
        if (!cur->is_object() || !cur->contains(key)) {
            refuse("the log entry's body does not match the bundle");
        }
        cur = &(*cur)[key];
    }
    return *cur;
}

bool sameCertificate(const nlohmann::json& b64pem, std::string_view leafDer) {
    if (!b64pem.is_string()) return false;
    auto der = pemCertificateDer(jsonB64(b64pem, "certificate"));
    return der && *der == leafDer;
}

// The entry's body must record this signature, this certificate and this artifact.
void matchBody(const TlogEntry& entry, const Bundle& bundle, const std::string& fileSha256) {
    nlohmann::json body;
    try {
        body = json_read::parse(entry.body);
    } catch (const Error&) {
        refuse("the log entry's body is not JSON");
    }
    const std::string& leaf = bundle.certificatesDer.front();
    auto mismatch = [] { refuse("the log entry's body does not match the bundle"); };
    if (!body.is_object() || body.value("kind", "") != entry.kind || body.value("apiVersion", "") != entry.kindVersion) {
        mismatch();
    }
    const auto& spec = at(body, {"spec"});
    if (entry.kind == "hashedrekord" && entry.kindVersion == "0.0.1" && !bundle.isDsse) {
        if (at(spec, {"data", "hash", "algorithm"}) != "sha256" || at(spec, {"data", "hash", "value"}) != fileSha256 ||
            jsonB64(at(spec, {"signature", "content"}), "signature") != bundle.signature ||
            !sameCertificate(at(spec, {"signature", "publicKey", "content"}), leaf)) {
            mismatch();
        }
        return;
    }
    std::string payloadHash = util::hexEncode(sha256(bundle.payload));
    if (entry.kind == "dsse" && entry.kindVersion == "0.0.1" && bundle.isDsse) {
        if (at(spec, {"payloadHash", "algorithm"}) != "sha256" || at(spec, {"payloadHash", "value"}) != payloadHash) {
            mismatch();
        }
        const auto& sigs = at(spec, {"signatures"});
        bool found = false;
        for (const auto& s : sigs.is_array() ? sigs : nlohmann::json::array()) {
            found = found || (s.is_object() && s.contains("signature") && s.contains("verifier") &&
                              jsonB64(s["signature"], "signature") == bundle.signature &&
                              sameCertificate(s["verifier"], leaf));
        }
        if (!found) mismatch();
        return;
    }
    if (entry.kind == "intoto" && entry.kindVersion == "0.0.2" && bundle.isDsse) {
        if (at(spec, {"content", "payloadHash", "algorithm"}) != "sha256" ||
            at(spec, {"content", "payloadHash", "value"}) != payloadHash) {
            mismatch();
        }
        const auto& sigs = at(spec, {"content", "envelope", "signatures"});
        bool found = false;
        for (const auto& s : sigs.is_array() ? sigs : nlohmann::json::array()) {
            if (!s.is_object() || !s.contains("sig") || !s.contains("publicKey")) continue;
            std::vector<uint8_t> raw;
            std::string inner = jsonB64(s["sig"], "signature");
            found = found || (base64Decode(inner, raw) && std::string(raw.begin(), raw.end()) == bundle.signature &&
                              sameCertificate(s["publicKey"], leaf));
        }
        if (!found) mismatch();
        return;
    }
    refuse(fmt::format("the log entry's kind {} {} does not fit the bundle", entry.kind, entry.kindVersion));
}

void verifyChain(const TrustedRoot& root, X509* leaf, int64_t time) {
    std::string lastError = "no Fulcio authority of the trusted root was valid then";
    for (const auto& authority : root.authorities) {
        if (!authority.validFor.covers(time) || authority.chainDer.empty()) {
            continue;
        }
        StorePtr store(X509_STORE_new());
        std::vector<X509Ptr> owned;
        std::unique_ptr<STACK_OF(X509), decltype([](STACK_OF(X509)* s) { sk_X509_free(s); })> untrusted(
            sk_X509_new_null());
        for (size_t i = 0; i < authority.chainDer.size(); ++i) {
            owned.push_back(parseDerCertificate(authority.chainDer[i]));
            if (i + 1 == authority.chainDer.size()) {
                X509_STORE_add_cert(store.get(), owned.back().get());
            } else {
                sk_X509_push(untrusted.get(), owned.back().get());
            }
        }
        StoreCtxPtr ctx(X509_STORE_CTX_new());
        if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf, untrusted.get()) != 1) {
            refuse("preparing the certificate check failed");
        }
        X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
        X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(time));
        X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_ANY);
        if (X509_verify_cert(ctx.get()) == 1) {
            return;
        }
        lastError = X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
    }
    refuse(fmt::format("the signing certificate does not chain to a Fulcio authority of Sigstore's trusted root: {}",
                       lastError));
}

std::optional<std::string> extensionText(X509* cert, const char* oid, bool derString) {
    std::unique_ptr<ASN1_OBJECT, Freer<ASN1_OBJECT_free>> obj(OBJ_txt2obj(oid, 1));
    int index = X509_get_ext_by_OBJ(cert, obj.get(), -1);
    if (index < 0) {
        return std::nullopt;
    }
    ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(X509_get_ext(cert, index));
    std::string_view raw(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                         static_cast<size_t>(ASN1_STRING_length(data)));
    if (!derString) {
        return std::string(raw);
    }
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    std::unique_ptr<ASN1_UTF8STRING, Freer<ASN1_UTF8STRING_free>> s(
        d2i_ASN1_UTF8STRING(nullptr, &p, static_cast<long>(raw.size())));
    if (!s) {
        refuse(fmt::format("the signing certificate's extension {} is not a UTF-8 string", oid));
    }
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s.get())),
                       static_cast<size_t>(ASN1_STRING_length(s.get())));
}

Claims claimsOf(X509* cert) {
    Claims c;
    c.issuer = extensionText(cert, "1.3.6.1.4.1.57264.1.8", true);
    if (!c.issuer) {
        c.issuer = extensionText(cert, "1.3.6.1.4.1.57264.1.1", false);
    }
    c.buildSignerUri = extensionText(cert, "1.3.6.1.4.1.57264.1.9", true);
    c.runnerEnvironment = extensionText(cert, "1.3.6.1.4.1.57264.1.11", true);
    c.sourceRepositoryUri = extensionText(cert, "1.3.6.1.4.1.57264.1.12", true);
    c.sourceRepositoryRef = extensionText(cert, "1.3.6.1.4.1.57264.1.14", true);
    return c;
}

std::string pae(std::string_view type, std::string_view body) {
    return fmt::format("DSSEv1 {} {} {} ", type.size(), type, body.size()) + std::string(body);
}

void checkSubject(const Bundle& bundle, const std::string& fileSha256) {
    if (bundle.payloadType != "application/vnd.in-toto+json") {
        refuse(fmt::format("the attestation's payload type {} is not in-toto", bundle.payloadType));
    }
    nlohmann::json statement;
    try {
        statement = json_read::parse(bundle.payload);
    } catch (const Error&) {
        refuse("the attestation's statement is not JSON");
    }
    if (statement.is_object() && statement.contains("subject") && statement["subject"].is_array()) {
        for (const auto& subject : statement["subject"]) {
            if (subject.is_object() && subject.contains("digest") && subject["digest"].is_object() &&
                subject["digest"].value("sha256", "") == fileSha256) {
                return;
            }
        }
    }
    refuse(fmt::format("the attestation's subjects do not include the file (sha256 {})", fileSha256));
}

ValidFor readValidFor(const nlohmann::json& object, std::string_view where) {
    ValidFor v;
    const auto& range = member(object, "validFor", where);
    auto start = parseRfc3339(text(range, "start", "validFor"));
    if (!start) bad(fmt::format("the start of {} is not a time", where));
    v.start = *start;
    if (range.contains("end")) {
        auto end = parseRfc3339(text(range, "end", "validFor"));
        if (!end) bad(fmt::format("the end of {} is not a time", where));
        v.end = end;
    }
    return v;
}

TrustedRoot parseRoot(std::string_view textIn);
Bundle bundleFromJson(const nlohmann::json& doc);
Verified verifyUnwrapped(const TrustedRoot& root, const Bundle& bundle, const std::filesystem::path& path, int64_t now);

} // namespace

TrustedRoot TrustedRoot::parse(std::string_view text) {
    return jsonErrors([&] { return parseRoot(text); });
}

Bundle Bundle::from_json(const nlohmann::json& doc) {
    return jsonErrors([&] { return bundleFromJson(doc); });
}

Verified verify(const TrustedRoot& root, const Bundle& bundle, const std::filesystem::path& path, int64_t now) {
    return jsonErrors([&] { return verifyUnwrapped(root, bundle, path, now); });
}

namespace {

TrustedRoot parseRoot(std::string_view textIn) {
    auto doc = json_read::parse(textIn);
    if (!doc.is_object() || !text(doc, "mediaType", "the trusted root").starts_with(
                                "application/vnd.dev.sigstore.trustedroot")) {
        bad("not a Sigstore trusted root");
    }
    TrustedRoot root;
    using Authority = TrustedRoot::Authority;
    using Log = TrustedRoot::Log;
    if (doc.contains("certificateAuthorities") && doc["certificateAuthorities"].is_array()) {
        for (const auto& ca : doc["certificateAuthorities"]) {
            Authority authority;
            authority.validFor = readValidFor(ca, "a certificate authority");
            for (const auto& cert : member(member(ca, "certChain", "a certificate authority"), "certificates",
                                           "a certificate chain")) {
                authority.chainDer.push_back(b64(member(cert, "rawBytes", "a certificate"), "a certificate"));
            }
            root.authorities.push_back(std::move(authority));
        }
    }
    if (doc.contains("tlogs") && doc["tlogs"].is_array()) {
        for (const auto& tlog : doc["tlogs"]) {
            Log log;
            const auto& key = member(tlog, "publicKey", "a transparency log");
            log.keyDer = b64(member(key, "rawBytes", "a log key"), "a log key");
            log.validFor = readValidFor(key, "a log key");
            log.log_id = b64(member(member(tlog, "logId", "a transparency log"), "keyId", "a log ID"), "a log ID");
            root.logs.push_back(std::move(log));
        }
    }
    return root;
}

Bundle bundleFromJson(const nlohmann::json& doc) {
    if (!doc.is_object()) {
        bad("a Sigstore bundle is a JSON object");
    }
    Bundle b;
    b.mediaType = text(doc, "mediaType", "the bundle");
    int version = 0;
    if (b.mediaType == "application/vnd.dev.sigstore.bundle+json;version=0.1") {
        version = 1;
    } else if (b.mediaType == "application/vnd.dev.sigstore.bundle+json;version=0.2") {
        version = 2;
    } else if (b.mediaType == "application/vnd.dev.sigstore.bundle.v0.3+json" ||
               b.mediaType == "application/vnd.dev.sigstore.bundle+json;version=0.3") {
        version = 3;
    } else {
        bad(fmt::format("unsupported bundle media type {}", b.mediaType));
    }
    const auto& material = member(doc, "verificationMaterial", "the bundle");
    if (material.contains("x509CertificateChain")) {
        for (const auto& cert : member(material["x509CertificateChain"], "certificates", "the certificate chain")) {
            b.certificatesDer.push_back(b64(member(cert, "rawBytes", "a certificate"), "a certificate"));
        }
        if (b.certificatesDer.empty()) bad("the bundle's certificate chain is empty");
    } else if (material.contains("certificate")) {
        b.certificatesDer.push_back(
            b64(member(material["certificate"], "rawBytes", "the certificate"), "the certificate"));
    } else if (!material.contains("publicKey")) {
        bad("the bundle's verification material holds no certificate or key");
    }
    if (material.contains("tlogEntries")) {
        const auto& entries = material["tlogEntries"];
        if (!entries.is_array()) bad("`tlogEntries` is not a list");
        for (const auto& e : entries) {
            TlogEntry t;
            t.logIndex = integer(e, "logIndex", "a log entry");
            t.log_id = b64(member(member(e, "logId", "a log entry"), "keyId", "a log ID"), "a log ID");
            const auto& kv = member(e, "kindVersion", "a log entry");
            t.kind = text(kv, "kind", "kindVersion");
            t.kindVersion = text(kv, "version", "kindVersion");
            t.integratedTime = integer(e, "integratedTime", "a log entry");
            if (e.contains("inclusionPromise")) {
                t.set = b64(member(e["inclusionPromise"], "signedEntryTimestamp", "the inclusion promise"),
                            "the signed entry timestamp");
            }
            if (e.contains("inclusionProof")) {
                const auto& p = e["inclusionProof"];
                TlogEntry::Proof proof;
                proof.logIndex = integer(p, "logIndex", "the inclusion proof");
                proof.treeSize = integer(p, "treeSize", "the inclusion proof");
                proof.root_hash = b64(member(p, "rootHash", "the inclusion proof"), "the root hash");
                const auto& hashes = member(p, "hashes", "the inclusion proof");
                if (!hashes.is_array()) bad("the inclusion proof's hashes are not a list");
                for (const auto& h : hashes) proof.hashes.push_back(b64(h, "a proof hash"));
                proof.checkpoint = text(member(p, "checkpoint", "the inclusion proof"), "envelope", "the checkpoint");
                t.proof = std::move(proof);
            }
            t.body = b64(member(e, "canonicalizedBody", "a log entry"), "the log entry's body");
            if (version == 1 && !t.set) bad("a version 0.1 bundle's log entry has no inclusion promise");
            if (version >= 2 && !t.proof) bad("the bundle's log entry has no inclusion proof");
            b.tlogEntries.push_back(std::move(t));
        }
    }
    bool hasMessage = doc.contains("messageSignature");
    bool hasDsse = doc.contains("dsseEnvelope");
    if (hasMessage == hasDsse) {
        bad("the bundle holds neither or both of a message signature and a DSSE envelope");
    }
    if (hasMessage) {
        const auto& m = doc["messageSignature"];
        if (m.contains("messageDigest")) {
            b.digest_algorithm = text(m["messageDigest"], "algorithm", "the message digest");
            b.digest = b64(member(m["messageDigest"], "digest", "the message digest"), "the message digest");
        }
        b.signature = b64(member(m, "signature", "the message signature"), "the message signature");
    } else {
        const auto& d = doc["dsseEnvelope"];
        b.isDsse = true;
        b.payload = b64(member(d, "payload", "the DSSE envelope"), "the DSSE payload");
        b.payloadType = text(d, "payloadType", "the DSSE envelope");
        const auto& sigs = member(d, "signatures", "the DSSE envelope");
        if (!sigs.is_array() || sigs.size() != 1) bad("the DSSE envelope does not hold exactly one signature");
        b.signature = b64(member(sigs[0], "sig", "a DSSE signature"), "a DSSE signature");
    }
    return b;
}

Verified verifyUnwrapped(const TrustedRoot& root, const Bundle& bundle, const std::filesystem::path& path,
                          int64_t now) {
    if (bundle.certificatesDer.empty()) {
        refuse("the bundle is signed with a key, not a Fulcio certificate");
    }
    if (bundle.tlogEntries.empty()) {
        refuse("the bundle has no transparency-log entry");
    }
    X509Ptr leaf = parseDerCertificate(bundle.certificatesDer.front());
    std::string fileSha256 = hashFile(path);

    // The signature over the file.
    std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>> key(X509_get_pubkey(leaf.get()));
    if (!key) refuse("the signing certificate's key cannot be read");
    if (bundle.isDsse) {
        if (!verifyData(key.get(), bundle.signature, pae(bundle.payloadType, bundle.payload))) {
            refuse("the attestation's signature does not verify");
        }
        checkSubject(bundle, fileSha256);
    } else {
        std::string digest;
        for (size_t i = 0; i + 1 < fileSha256.size(); i += 2) {
            digest += static_cast<char>(std::stoi(fileSha256.substr(i, 2), nullptr, 16));
        }
        if (bundle.digest && (bundle.digest_algorithm != "SHA2_256" || *bundle.digest != digest)) {
            refuse("the bundle's message digest is not the file's");
        }
        if (!verifyDigest(key.get(), bundle.signature, digest)) {
            refuse("the signature does not match the file");
        }
    }

    // The log entries, and the time they prove.
    std::optional<int64_t> verifiedTime;
    for (const auto& entry : bundle.tlogEntries) {
        const auto& log = findLog(root, entry);
        if (entry.set) {
            verifySet(log, entry);
            verifiedTime = entry.integratedTime;
        }
        if (entry.proof) {
            auto computed = merkleRoot(entry.body, entry.proof->logIndex, entry.proof->treeSize, entry.proof->hashes);
            if (!computed || *computed != entry.proof->root_hash) {
                refuse("the log entry's inclusion proof does not verify");
            }
            verifyCheckpoint(log, *entry.proof);
        }
        if (entry.integratedTime > now) {
            refuse("the log entry's integrated time lies in the future");
        }
    }
    if (!verifiedTime) {
        refuse("the bundle has no signed log timestamp to check the certificate at");
    }
    const ASN1_TIME* notBefore = X509_get0_notBefore(leaf.get());
    const ASN1_TIME* notAfter = X509_get0_notAfter(leaf.get());
    time_t t = static_cast<time_t>(*verifiedTime);
    if (X509_cmp_time(notBefore, &t) > 0 || X509_cmp_time(notAfter, &t) < 0) {
        refuse("the log entry's integrated time is outside the signing certificate's validity");
    }
    verifyChain(root, leaf.get(), *verifiedTime);
    // Fulcio issues certificates for code signing only.
    if ((X509_get_extension_flags(leaf.get()) & EXFLAG_XKUSAGE) == 0 ||
        (X509_get_extended_key_usage(leaf.get()) & XKU_CODE_SIGN) == 0) {
        refuse("the signing certificate is not for code signing");
    }
    for (const auto& entry : bundle.tlogEntries) {
        matchBody(entry, bundle, fileSha256);
    }
    return Verified{.certificateVerified = true, .claims = claimsOf(leaf.get())};
}

} // namespace

Bundle Bundle::parse(std::string_view text) { return from_json(json_read::parse(text)); }

namespace {
void canonicalInto(const nlohmann::json& value, std::string& out) {
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ',';
            first = false;
            canonicalInto(nlohmann::json(it.key()), out);
            out += ':';
            canonicalInto(it.value(), out);
        }
        out += '}';
        break;
    }
    case nlohmann::json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ',';
            first = false;
            canonicalInto(item, out);
        }
        out += ']';
        break;
    }
    case nlohmann::json::value_t::string:
        out += '"';
        for (char c : value.get_ref<const std::string&>()) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
        break;
    case nlohmann::json::value_t::number_float:
        bad("canonical JSON has no fractions");
    default:
        out += value.dump();
    }
}
} // namespace

std::string canonicalJson(const nlohmann::json& value) {
    std::string out;
    canonicalInto(value, out);
    return out;
}

std::optional<int64_t> parseRfc3339(std::string_view t) {
    auto digits = [&](size_t at, size_t n) -> std::optional<int> {
        if (at + n > t.size()) return std::nullopt;
        int v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2), mi = digits(14, 2),
         s = digits(17, 2);
    if (!y || !mo || !d || !h || !mi || !s || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't') ||
        t[13] != ':' || t[16] != ':' || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 || *s > 60) {
        return std::nullopt;
    }
    size_t at = 19;
    if (at < t.size() && t[at] == '.') {
        ++at;
        size_t begin = at;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
        if (at == begin) return std::nullopt;
    }
    if (at + 1 != t.size() || (t[at] != 'Z' && t[at] != 'z')) {
        return std::nullopt;
    }
    // Days from civil (proleptic Gregorian).
    int yy = *y - (*mo <= 2 ? 1 : 0);
    int era = (yy >= 0 ? yy : yy - 399) / 400;
    int yoe = yy - era * 400;
    int doy = (153 * (*mo + (*mo > 2 ? -3 : 9)) + 2) / 5 + *d - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
    return days * 86400 + *h * 3600 + *mi * 60 + *s;
}

} // namespace quillfen::runtimes::attest
