/*
 * Fetches a metadata document and its detached PKCS#7 signature, and hands back the text once
 * signer, signature and expiration have held. fetchSignedMetadata drives this: it reads the
 * signature's file name and the expiration out of the document, downloads that file from the same
 * folder and calls verifyDetached. There the signature is parsed, the signer's certificate is
 * picked from it, OpenSSL builds the path to the given root, the organization is compared and the
 * RSA signature is checked over the document's bytes. Parsed values are views into the downloaded
 * signature, so those bytes must outlive them. A check that fails ends in a thrown Error.
 */
#include "runtimes/src/providers/dotnet/SignedMetadata.hpp"

#include <charconv>
#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/Crypto.hpp"
#include "runtimes/src/Out.hpp"
#include "runtimes/src/Release.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/dotnet/Der.hpp"

namespace quillfen::runtimes::providers::dotnet {

namespace {

constexpr std::string_view kSignedData = "1.2.840.113549.1.7.2";
constexpr std::string_view kData = "1.2.840.113549.1.7.1";
constexpr std::string_view kSha256 = "2.16.840.1.101.3.4.2.1";
constexpr std::string_view kRsa = "1.2.840.113549.1.1.1";
constexpr std::string_view kSha256Rsa = "1.2.840.113549.1.1.11";
constexpr std::string_view kOrganization = "2.5.4.10";
constexpr std::string_view kExpectedOrganization = "Microsoft Corporation";

using crypto::Freer;
using X509Ptr = std::unique_ptr<X509, Freer<X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Freer<X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Freer<X509_STORE_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX_free>>;
// Frees the stack together with the certificates in it, so whatever is pushed must have been
// released by its previous owner.
struct StackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};
using StackPtr = std::unique_ptr<STACK_OF(X509), StackFree>;

[[noreturn]] void fail(std::string message) { throw Error::message(std::move(message)); }

std::string oidOf(der::Reader& reader, std::string_view what) {
    return der::oidText(reader.expect(der::kOid, what).content);
}

// AlgorithmIdentifier ::= SEQUENCE { algorithm OID, parameters ANY OPTIONAL }
std::string algorithm(der::Reader& reader) {
    // One element after the OID is skipped whatever it holds, so NULL parameters and absent ones
    // read alike here.
    der::Reader inner(reader.expect(der::kSequence, "an AlgorithmIdentifier").content);
    std::string oid = oidOf(inner, "an algorithm identifier");
    if (!inner.empty()) {
        inner.next();
    }
    inner.finish("an AlgorithmIdentifier");
    return oid;
}

// Returns null both for bytes that do not parse and for a certificate followed by more bytes.
// d2i_X509 moves the cursor past what it read, so a cursor short of the end shows the trailing
// data.
X509Ptr parseX509(std::string_view der) {
    auto data = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* cursor = data;
    X509Ptr cert(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    if (cert && cursor != data + der.size()) {
        cert.reset();
    }
    return cert;
}

// Takes null as well, which is what X509_get0_pubkey gives for a key it cannot decode.
bool rsaKeyInRange(EVP_PKEY* key) {
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        return false;
    }
    int bits = EVP_PKEY_get_bits(key);
    return bits >= 2048 && bits <= 8192;
}

// RSA PKCS#1 v1.5 with SHA-256/384/512 and NULL parameters; an RSA key of 2048 to 8192 bits.
std::string pathAlgorithmProblem(X509* cert, bool checkSignature) {
    // The result is the problem's text, empty when there is none. The key is checked on the root
    // too; the signature algorithm is not, because the root is trusted by being supplied and not
    // by its own signature.
    if (!rsaKeyInRange(X509_get0_pubkey(cert))) {
        return "a certificate's key is not an RSA key of 2048 to 8192 bits";
    }
    if (!checkSignature) {
        return {};
    }
    int nid = X509_get_signature_nid(cert);
    const X509_ALGOR* alg = nullptr;
    X509_get0_signature(nullptr, &alg, cert);
    // X509_ALGOR_get0 reports absent parameters as V_ASN1_UNDEF, so the test below refuses them
    // along with any type other than NULL.
    int paramType = V_ASN1_UNDEF;
    X509_ALGOR_get0(nullptr, &paramType, nullptr, alg);
    bool allowed = nid == NID_sha256WithRSAEncryption || nid == NID_sha384WithRSAEncryption ||
                   nid == NID_sha512WithRSAEncryption;
    if (!allowed || paramType != V_ASN1_NULL) {
        return "a certificate is signed with an algorithm other than RSA with SHA-256, SHA-384 or SHA-512";
    }
    return {};
}

// The flag must be tested first: without an extended key usage extension OpenSSL returns a usage
// mask with all bits set, which would look like code signing.
bool hasCodeSigning(X509* cert) {
    return (X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) && (X509_get_extended_key_usage(cert) & XKU_CODE_SIGN);
}

// The signer's chain to the root at now, the code-signing usage and the allowed algorithms.
void verifyPath(X509* leaf, const std::vector<std::string_view>& intermediates, X509* root, uint64_t now) {
    // The given root is the only certificate in the store; the system's trusted roots are not
    // loaded. The store takes its own reference, so the caller still owns root.
    StorePtr store(X509_STORE_new());
    X509_STORE_add_cert(store.get(), root);
    StackPtr chain(sk_X509_new_null());
    for (auto der : intermediates) {
        // A certificate that does not parse is left out instead of failing the check; if the path
        // needed it, X509_verify_cert fails below. The stack becomes the owner, hence release().
        if (X509Ptr cert = parseX509(der)) {
            sk_X509_push(chain.get(), cert.release());
        }
    }
    StoreCtxPtr ctx(X509_STORE_CTX_new());
    X509_STORE_CTX_init(ctx.get(), store.get(), leaf, chain.get());
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    // Validity periods are judged at now instead of the system clock, so the result depends on the
    // arguments alone.
    X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(now));
    // Only 1 means success; 0 and negative values both count as failure.
    if (X509_verify_cert(ctx.get()) != 1) {
        throw signerChainError(X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get())));
    }
    // Borrowed from ctx, which must stay alive through the loop. The order is signer first, anchor
    // last: with one intermediate, count is 3 and i == 2 is the anchor.
    STACK_OF(X509)* verified = X509_STORE_CTX_get0_chain(ctx.get());
    const int count = sk_X509_num(verified);
    for (int i = 0; i < count; ++i) {
        X509* cert = sk_X509_value(verified, i);
        const bool anchor = i + 1 == count;
        if (auto problem = pathAlgorithmProblem(cert, !anchor); !problem.empty()) {
            throw signerChainError(problem);
        }
        // Required on the signer; where a CA restricts its usages, code signing must be among them.
        bool restricts = X509_get_extension_flags(cert) & EXFLAG_XKUSAGE;
        if (!anchor && (i == 0 || restricts) && !hasCodeSigning(cert)) {
            throw signerChainError("a certificate of the path is not for code signing");
        }
    }
}

// Hashes the document itself, so the caller passes the raw bytes and not a digest. The key range
// is tested here too, so that the function does not depend on verifyPath having run.
void verifyRsaSha256(X509* leaf, std::string_view signature, std::string_view document) {
    EVP_PKEY* key = X509_get0_pubkey(leaf);
    if (!rsaKeyInRange(key)) {
        throw signatureMismatchError("the signer's key is not an RSA key of 2048 to 8192 bits");
    }
    MdCtxPtr ctx(EVP_MD_CTX_new());
    // No padding is set, which for an RSA key means PKCS#1 v1.5. A mismatch gives 0 and other
    // errors can give negative values, so each call is compared with 1.
    bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(document.data()), document.size()) == 1;
    if (!ok) {
        throw signatureMismatchError("RSA PKCS#1 v1.5 SHA-256 verification failed");
    }
}

// For error messages: no names give "[]", several are quoted and separated by ", ".
std::string listNames(const std::vector<std::string>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) {
        out += (i ? ", " : "") + runtimes::quoted(names[i]);
    }
    return out + "]";
}

// What the signature file says, read strictly.
struct Parsed {
    // A view into the parsed file, like the slices in signer and certificates.
    std::string_view signature;
    SignerId signer;
    std::vector<Certificate> certificates;
};

// Reads the fields in the fixed order of SignedData and SignerInfo. Malformed DER is reported from
// inside errors::context; a well-formed signature of a kind not accepted is refused outside it
// through fail, with its own message.
Parsed parseSignature(std::string_view file) {
    Parsed parsed;
    der::Element contentInfo;
    // An empty reader to begin with, assigned inside the lambda because later steps go on reading
    // from it.
    der::Reader outer("");
    errors::context("reading the signature", [&] {
        contentInfo = der::readOne(file, "the ContentInfo");
        if (contentInfo.tag != der::kSequence) {
            throw Error::decode("DER: expected a ContentInfo SEQUENCE");
        }
        outer = der::Reader(contentInfo.content);
    });
    std::string type = errors::context("reading the signature", [&] { return oidOf(outer, "a content type"); });
    // Decided before the content is read, so another PKCS#7 type gets this message and not a DER
    // error about its fields.
    if (type != kSignedData) {
        fail("the signature is not a PKCS#7 SignedData");
    }
    der::Reader signedData("");
    errors::context("reading the signature", [&] {
        der::Element explicitContent = outer.expect(der::kContext0, "the [0] content");
        outer.finish("the ContentInfo");
        der::Element sd = der::readOne(explicitContent.content, "the SignedData");
        if (sd.tag != der::kSequence) {
            throw Error::decode("DER: expected a SignedData SEQUENCE");
        }
        signedData = der::Reader(sd.content);
        signedData.expect(der::kInteger, "the SignedData version");
        signedData.expect(der::kSet, "the digest algorithms");
    });
    std::string eType;
    bool embedded = false;
    std::vector<der::Element> signerInfos;
    errors::context("reading the signature", [&] {
        der::Reader encap(signedData.expect(der::kSequence, "the encapsulated content").content);
        eType = oidOf(encap, "the encapsulated content type");
        // A detached signature leaves the content out. Its presence is only noted here and refused
        // once the whole structure has been read.
        if (!encap.empty()) {
            encap.expect(der::kContext0, "the encapsulated content");
            embedded = true;
        }
        encap.finish("the encapsulated content");
        if (signedData.peek() == der::kContext0) {
            der::Reader set(signedData.next().content);
            while (!set.empty()) {
                der::Element choice = set.next();
                // The set may also hold other certificate forms under their own tags; those are
                // skipped. The whole encoding is passed on, header included, because
                // readCertificate starts from the outer SEQUENCE.
                if (choice.tag == der::kSequence) {
                    parsed.certificates.push_back(readCertificate(choice.encoding));
                }
            }
        }
        // Optional revocation lists, stepped over unread so that the signer infos come next.
        if (signedData.peek() == der::kContext1) {
            signedData.next();
        }
        der::Reader infos(signedData.expect(der::kSet, "the signer infos").content);
        signedData.finish("the SignedData");
        while (!infos.empty()) {
            signerInfos.push_back(infos.expect(der::kSequence, "a SignerInfo"));
        }
    });
    if (eType != kData || embedded) {
        fail("the signature is not a detached signature of a file");
    }
    // Zero signers are refused as well as several, which makes signerInfos[0] below valid.
    if (signerInfos.size() != 1) {
        fail(fmt::format("the signature has {} signers, not one", signerInfos.size()));
    }
    der::Reader info(signerInfos[0].content);
    bool byKeyId = false;
    std::string digest;
    std::string signatureAlgorithm;
    bool signedAttributes = false;
    errors::context("reading the signature", [&] {
        info.expect(der::kInteger, "the SignerInfo version");
        der::Element sid = info.next();
        // The tag tells the two identifier forms apart. Issuer is kept as its full encoding and
        // serial as contents only, the same slices readCertificate takes, so isSignerCertificate
        // can compare them directly.
        if (sid.tag == der::kSequence) {
            der::Reader issuerAndSerial(sid.content);
            parsed.signer.issuer = issuerAndSerial.expect(der::kSequence, "the signer's issuer").encoding;
            parsed.signer.serial = issuerAndSerial.expect(der::kInteger, "the signer's serial number").content;
            issuerAndSerial.finish("the signer identifier");
        } else if (sid.tag == der::kContext0Primitive) {
            byKeyId = true;
        } else {
            throw Error::decode("DER: expected a signer identifier");
        }
        digest = algorithm(info);
        // With signed attributes the signature covers the attributes and not the document, so
        // verifyRsaSha256 could not check it. They are noted here and refused below.
        if (info.peek() == der::kContext0) {
            signedAttributes = true;
            info.next();
        }
        signatureAlgorithm = algorithm(info);
        parsed.signature = info.expect(der::kOctetString, "the signature value").content;
        // Unsigned attributes are skipped; nothing below uses them.
        if (info.peek() == der::kContext1) {
            info.next();
        }
        info.finish("the SignerInfo");
    });
    if (signedAttributes) {
        fail("the signature has signed attributes, which this check does not read");
    }
    // The signature algorithm may be named as plain RSA or as SHA-256 with RSA. Since the digest
    // must be SHA-256, both lead to the same check.
    if (digest != kSha256 || (signatureAlgorithm != kRsa && signatureAlgorithm != kSha256Rsa)) {
        fail(fmt::format("the signature is not SHA-256 with RSA ({}, {})", digest, signatureAlgorithm));
    }
    if (byKeyId) {
        fail("the signature names its signer by key identifier, not by certificate");
    }
    return parsed;
}

// Empty text is not a number, so "2031--01" fails in parseExpiration.
bool isDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

Error digicertRootError(std::string_view cause) {
    return Error::message(fmt::format("reading the built-in DigiCert root: {}", cause));
}
Error signerCertificateError(std::string_view cause) {
    return Error::message(fmt::format("reading the signer's certificate: {}", cause));
}
Error signerChainError(std::string_view cause) {
    return Error::message(fmt::format(
        "the signer's certificate is not a current code-signing certificate under DigiCert Trusted Root G4: {}",
        cause));
}
Error signatureMismatchError(std::string_view cause) {
    return Error::message(fmt::format("the signature does not match the file: {}", cause));
}

// Walks the TBSCertificate in field order and stops after the subject; the key and extensions are
// left to OpenSSL. The result holds views into der, which must outlive it.
Certificate readCertificate(std::string_view der) {
    Certificate cert;
    cert.der = der;
    der::Reader outer(der::readOne(der, "a certificate").content);
    der::Reader tbs(outer.expect(der::kSequence, "a TBSCertificate").content);
    // The version is optional and absent from v1 certificates, so it is skipped only when its tag
    // is there.
    if (tbs.peek() == der::kContext0) {
        tbs.next();
    }
    cert.serial = tbs.expect(der::kInteger, "a serial number").content;
    tbs.expect(der::kSequence, "the certificate's signature algorithm");
    cert.issuer = tbs.expect(der::kSequence, "the issuer").encoding;
    tbs.expect(der::kSequence, "the validity");
    cert.subject = tbs.expect(der::kSequence, "the subject").encoding;
    return cert;
}

// Compares bytes, without normalizing names: the same issuer written with another string type does
// not match.
bool isSignerCertificate(const SignerId& signer, const Certificate& certificate) {
    return certificate.issuer == signer.issuer && certificate.serial == signer.serial;
}

// A Name is a sequence of sets of attributes, hence the two loops; one set may contribute several
// organizations.
std::vector<std::string> organizations(std::string_view subject) {
    std::vector<std::string> names;
    der::Reader rdns(der::readOne(subject, "a Name").content);
    while (!rdns.empty()) {
        der::Reader attributes(rdns.expect(der::kSet, "a relative distinguished name").content);
        while (!attributes.empty()) {
            der::Reader attribute(attributes.expect(der::kSequence, "an attribute").content);
            std::string type = oidOf(attribute, "an attribute type");
            der::Element value = attribute.next();
            if (type != kOrganization) {
                continue;
            }
            bool text = value.tag == der::kUtf8String || value.tag == der::kPrintableString;
            // A value of another string type still adds an entry, so verifyDetached sees two names
            // and refuses the certificate instead of overlooking one.
            names.push_back(text ? platform::repairUtf8(value.content) : std::string());
        }
    }
    return names;
}

// Accepts UTC only, written as Z or +00:00; another offset throws, as does text without a T.
uint64_t parseExpiration(std::string_view text) {
    auto unreadable = [&] {
        return Error::message(
            fmt::format("the .NET metadata's signature expiration is unreadable: {}", runtimes::quoted(std::string(text))));
    };
    size_t t = text.find('T');
    if (t == std::string_view::npos) {
        throw unreadable();
    }
    std::string_view date = text.substr(0, t);
    std::string_view time = text.substr(t + 1);
    if (time.ends_with("Z")) {
        time.remove_suffix(1);
    } else if (time.ends_with("+00:00")) {
        time.remove_suffix(6);
    } else {
        throw unreadable();
    }
    // Drops fractions of a second: "00:00:00.5" becomes "00:00:00". Without a dot find gives npos
    // and the text stays whole.
    time = time.substr(0, time.find('.'));
    std::vector<uint64_t> numbers;
    auto take = [&](std::string_view part, char separator) {
        while (true) {
            size_t at = part.find(separator);
            std::string_view piece = part.substr(0, at);
            // One leading plus is tolerated and removed, since from_chars does not accept it; a
            // second one fails isDigits.
            if (piece.starts_with('+')) {
                piece.remove_prefix(1);
            }
            uint64_t value = 0;
            auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            // isDigits refuses empty pieces and signs, ec catches numbers beyond 64 bits.
            if (!isDigits(piece) || ec != std::errc() || end != piece.data() + piece.size()) {
                throw unreadable();
            }
            numbers.push_back(value);
            if (at == std::string_view::npos) {
                return;
            }
            part.remove_prefix(at + 1);
        }
    };
    // The date goes first because the fields are picked from numbers by position below.
    take(date, '-');
    take(time, ':');
    if (numbers.size() != 6) {
        throw unreadable();
    }
    const uint64_t y0 = numbers[0], m = numbers[1], d = numbers[2];
    // Years before 1970 would make the unsigned result wrap. Second 60 is let through for leap
    // seconds.
    if (y0 < 1970 || m < 1 || m > 12 || d < 1 || d > 31 || numbers[3] > 23 || numbers[4] > 59 || numbers[5] > 60) {
        throw unreadable();
    }
    // Keeps the seconds within 64 bits: 100 billion years are about 3.2e18 seconds, and the limit
    // is about 1.8e19.
    if (y0 > 100'000'000'000ull) {
        throw unreadable();
    }
    // Days from civil, years counted from March.
    const uint64_t y = m <= 2 ? y0 - 1 : y0;
    // Eras are 400-year cycles of 146097 days. For 2031-06-01: era 5, yoe 31, doy 92, doe 11414,
    // so days is 22431 and midnight is 1938038400.
    const uint64_t era = y / 400;
    const uint64_t yoe = y - era * 400;
    // With March as month 0 the leap day falls at the end of the year, so the month formula needs
    // no leap-year case. June is month 3: (153 * 3 + 2) / 5 = 92.
    const uint64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const uint64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const uint64_t days = era * 146097 + doe - 719468;
    return days * 86400 + numbers[3] * 3600 + numbers[4] * 60 + numbers[5];
}

// Returns normally only if each step held. signerCert points into parsed.certificates, which must
// not change after the loop.
void verifyDetached(std::string_view signature, std::string_view document, std::string_view rootDer, uint64_t now) {
    Parsed parsed = parseSignature(signature);
    const Certificate* signerCert = nullptr;
    std::vector<std::string_view> intermediates;
    for (const auto& cert : parsed.certificates) {
        if (isSignerCertificate(parsed.signer, cert)) {
            // The first match wins. A repeated copy of the signer's certificate is dropped and
            // does not join the intermediates.
            if (signerCert == nullptr) {
                signerCert = &cert;
            }
        } else {
            intermediates.push_back(cert.der);
        }
    }
    if (signerCert == nullptr) {
        fail("the signature does not carry its signer's certificate");
    }
    X509Ptr root = parseX509(rootDer);
    if (!root) {
        throw digicertRootError("not a DER certificate");
    }
    X509Ptr leaf = parseX509(signerCert->der);
    if (!leaf) {
        throw signerCertificateError("not a DER certificate");
    }
    verifyPath(leaf.get(), intermediates, root.get(), now);
    // The path shows only that the certificate was issued under the root; the organization narrows
    // that to one holder. It is read after verifyPath, since before that the subject is an
    // unproven claim. No organization, or more than one, is refused.
    auto names = organizations(signerCert->subject);
    if (names.size() != 1 || names[0] != kExpectedOrganization) {
        fail(fmt::format("the signer's certificate is issued to {}, not {}", listNames(names),
                         runtimes::quoted(std::string(kExpectedOrganization))));
    }
    // Ties the document to the signer, using the key of the certificate whose path and
    // organization have just been checked.
    verifyRsaSha256(leaf.get(), parsed.signature, document);
}

std::string fetchSignedMetadata(const HttpClient& client, std::string_view url, std::string_view label,
                                  uint64_t now) {
    auto document = http::getBytes(client, url);
    if (!document) {
        fail(fmt::format("{} is not published (404)", label));
    }
    std::string file;
    std::string expiration;
    // The document has to be parsed before it is verified, because it names its own signature.
    // Until verifyDetached returns, file only selects what to download and expiration is merely
    // kept. A missing or null signature gives false, so the refusal is thrown outside the reading
    // context.
    bool named = errors::context(fmt::format("reading {}", label), [&] {
        auto doc = json_read::parse(*document);
        json_read::objectValue(doc, "struct Signed");
        auto it = doc.find("signature");
        if (it == doc.end() || it->is_null()) {
            return false;
        }
        json_read::objectValue(*it, "struct SignatureRef");
        file = json_read::string_value(json_read::required(*it, "file"));
        expiration = json_read::string_value(json_read::required(*it, "expiration"));
        return true;
    });
    if (!named) {
        fail(fmt::format("{} names no signature; refusing it", label));
    }
    size_t slash = url.rfind('/');
    if (slash == std::string_view::npos) {
        fail(fmt::format("{} has no file name", runtimes::quoted(std::string(url))));
    }
    const std::string folder(url.substr(0, slash));
    const std::string name(url.substr(slash + 1));
    std::string_view digits = std::string_view(file);
    // The expected form is the document's name, a dot, digits and ".p7s". For "releases.json" and
    // "releases.json.1234.p7s" the slice starts at 14 and is 22 - 13 - 5 = 4 long: "1234".
    bool usual = digits.starts_with(name + ".") && digits.ends_with(".p7s");
    if (usual) {
        digits = digits.substr(name.size() + 1, digits.size() - name.size() - 5);
        // In "releases.json.p7s" both tests above share one dot, and the length wraps to a huge
        // value; substr then yields "p7s", which isDigits refuses. Digits alone also keep slashes
        // out of the path built below.
        usual = isDigits(digits) && digits.size() <= 20;
    }
    if (!usual) {
        fail(fmt::format("the .NET metadata names an unusual signature file for {}: {}", name, runtimes::quoted(file)));
    }
    auto signature = http::getBytes(client, folder + "/" + file);
    if (!signature) {
        fail(fmt::format("{} has no signature ({}); refusing to install it", label, file));
    }
    // Runs on the exact bytes downloaded, before the expiration is judged, because that date is
    // only worth something once the signature covers it.
    errors::context(fmt::format("checking {} against {}", label, file),
                    [&] { verifyDetached(*signature, *document, config().dotnetRootDer, now); });
    // The second of expiration itself still passes; only a later now is refused.
    if (now > parseExpiration(expiration)) {
        fail(fmt::format("{}'s signature expired on {} (an old copy?); refusing it", label, expiration));
    }
    if (!platform::isValidUtf8(*document)) {
        throw errors::utf8ErrorWithContext("invalid UTF-8", fmt::format("reading {}", label));
    }
    // The move is needed to avoid a copy, as *document is not itself a local variable.
    return std::move(*document);
}

} // namespace quillfen::runtimes::providers::dotnet
