/*
 * Opens a TLS connection to a host and turns the certificates the server sends into plain text.
 * probeChain drives the handshake against a deadline, then passes each certificate to describe,
 * which formats it with the helpers above it. The results hold copies, so nothing in them points
 * into OpenSSL's memory after the connection is freed. A failed setup, connection or handshake
 * gives an empty list without a reason.
 */
#include "QuillfenApp/XcodeSignIn/TlsProbe.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>

#include <fmt/format.h>

namespace quillfen::xcodesignin {

namespace {

// The free function is part of the type, so each alias below releases its own way: Bio frees a
// whole chain of BIOs, Mem a single one.
template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* p) const { Free(p); }
};
using Ctx = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using Mem = std::unique_ptr<BIO, Deleter<BIO_free>>;

std::string oneLine(const X509_NAME* name) {
    Mem out(BIO_new(BIO_s_mem()));
    // Without ESC_MSB, letters outside ASCII stay readable UTF-8 instead of becoming backslash
    // escapes.
    X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    long size = BIO_get_mem_data(out.get(), &data);
    // The data belongs to the BIO, so it is copied before `out` frees it.
    return size > 0 ? std::string(data, size_t(size)) : std::string();
}

// Takes the first entry of that kind, as -1 starts the search before the name's first entry. None
// when it is absent or cannot be converted.
std::optional<std::string> entry(const X509_NAME* name, int nid) {
    int at = X509_NAME_get_index_by_NID(name, nid, -1);
    if (at < 0) {
        return std::nullopt;
    }
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
    unsigned char* utf8 = nullptr;
    int size = ASN1_STRING_to_UTF8(&utf8, value);
    if (size < 0) {
        return std::nullopt;
    }
    std::string text(reinterpret_cast<char*>(utf8), size_t(size));
    // The converted text is a buffer OpenSSL allocated for the caller; `value` still belongs to
    // the certificate.
    OPENSSL_free(utf8);
    return text;
}

std::string printed(const ASN1_TIME* when) {
    Mem out(BIO_new(BIO_s_mem()));
    ASN1_TIME_print(out.get(), when);
    char* data = nullptr;
    long size = BIO_get_mem_data(out.get(), &data);
    return size > 0 ? std::string(data, size_t(size)) : std::string();
}

ProbedCertificate describe(X509* cert) {
    const X509_NAME* subject = X509_get_subject_name(cert);
    auto summary = entry(subject, NID_commonName);
    if (!summary) {
        summary = entry(subject, NID_organizationName);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(cert, EVP_sha256(), digest, &length);
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        if (i > 0) {
            hex += ':';
        }
        hex += fmt::format("{:02X}", digest[i]);
    }
    return {.summary = summary,
            .subject = oneLine(subject),
            .issuer = oneLine(X509_get_issuer_name(cert)),
            .notBefore = printed(X509_get0_notBefore(cert)),
            .notAfter = printed(X509_get0_notAfter(cert)),
            .sha256 = hex};
}

} // namespace

std::vector<ProbedCertificate> probeChain(const std::string& host, uint16_t port, std::chrono::milliseconds timeout) {
    Ctx ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx) {
        return {};
    }
    // Reading only: the web view has checked this server with its own trust store.
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
    Bio bio(BIO_new_ssl_connect(ctx.get()));
    if (!bio) {
        return {};
    }
    SSL* ssl = nullptr;
    BIO_get_ssl(bio.get(), &ssl);
    // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" and 443
    // become "[::1]:443".
    std::string target = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    BIO_set_conn_hostname(bio.get(), fmt::format("{}:{}", target, port).c_str());
    SSL_set_tlsext_host_name(ssl, host.c_str());
    // Non-blocking, so that an unresponsive server hands control back to the loop, which watches
    // the deadline.
    BIO_set_nbio(bio.get(), 1);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (BIO_do_handshake(bio.get()) <= 0) {
        if (!BIO_should_retry(bio.get()) || std::chrono::steady_clock::now() >= deadline) {
            return {};
        }
        // BIO_wait takes whole seconds of clock time. The added second makes up for rounding down:
        // 0.4 s left becomes 0, then a wait of up to 1 s.
        auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
        if (BIO_wait(bio.get(), std::time(nullptr) + left.count() + 1, 100) <= 0) {
            return {};
        }
    }
    std::vector<ProbedCertificate> chain;
    // The stack belongs to the connection and is not freed here; it is null when nothing was
    // presented.
    STACK_OF(X509)* presented = SSL_get_peer_cert_chain(ssl);
    for (int i = 0; presented && i < sk_X509_num(presented); ++i) {
        chain.push_back(describe(sk_X509_value(presented, i)));
    }
    return chain;
}

} // namespace quillfen::xcodesignin
