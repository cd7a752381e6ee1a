/*
 * Builds a small certificate chain in memory with OpenSSL and writes it out as PEM files. All the
 * work happens in the constructor: a self-signed CA comes first, then a server certificate that
 * takes its issuer name and signature from that CA. Extensions and names go in before each
 * signing, because the signature covers them. A failed key, extension, signature or file write
 * throws std::runtime_error.
 */
#include "testing/TestCa.hpp"

#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <string>

namespace quillfen::testing {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test CA: ") + what);
    }
}

Key newKey() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    check(key != nullptr, "key generation");
    return key;
}

// The context lets OpenSSL derive values from the certificates: "hash" reads the subject's public
// key, and "keyid:always" copies the issuer's key identifier. The CA must therefore have its own
// identifier before the server's is added.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

Cert newCert(EVP_PKEY* key, const char* commonName, long serial) {
    Cert cert(X509_new(), X509_free);
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago until seven days (604800 seconds) from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    return cert;
}

// Writes the certificate if there is one, otherwise the private key, unencrypted because no cipher
// is given.
void writePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    check(f != nullptr, "opening a PEM file");
    bool ok = cert != nullptr ? PEM_write_X509(f, cert) == 1
                              : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // Closed before the check, so a failed write does not leak the handle.
    std::fclose(f);
    check(ok, "writing a PEM file");
}

} // namespace

TestCa::TestCa(const std::filesystem::path& folder)
    : caFile_(folder / "ca.pem"), certFile_(folder / "server.pem"), keyFile_(folder / "server-key.pem") {
    std::filesystem::create_directories(folder);
    Key caKey = newKey();
    Cert ca = newCert(caKey.get(), "Quillfen test CA", 1);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's length, or 0 on failure.
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "signing the CA");

    Key serverKey = newKey();
    Cert server = newCert(serverKey.get(), "localhost", 2);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "signing the server certificate");

    // The CA's private key is not written, so nothing more can be signed once the constructor
    // returns.
    writePem(caFile_, ca.get(), nullptr);
    writePem(certFile_, server.get(), nullptr);
    writePem(keyFile_, nullptr, serverKey.get());
}

} // namespace quillfen::testing
