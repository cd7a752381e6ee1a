/*
 * Builds a throwaway certificate chain with the openssl command line and signs test documents with
 * it. The constructor makes the root first and then three leaf certificates, since each leaf is
 * issued with the root's key. Signing picks a leaf by name and passes the document and the
 * signature through two files in the kit's folder. Each call overwrites those files, so one kit
 * must not sign from two threads at once.
 */
#pragma once
// A test-only certificate authority and detached PKCS#7 signatures made by OpenSSL's own
// tools, standing in for DigiCert's root and Microsoft's signing certificate.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Subprocess.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::runtimes::testkit {

struct SignOptions {
    std::string signer = "leaf";  // leaf, noeku, otherorg
    bool attributes = false;      // signed attributes
    bool ber = false;             // indefinite lengths
    bool keyid = false;           // signer named by key identifier
    bool embed = false;           // the document inside the signature
};

class SigningKit {
public:
    explicit SigningKit(std::filesystem::path dir) : dir_(std::move(dir)) {
        // The folder is created through dir_, because the parameter has already been moved from.
        std::filesystem::create_directories(dir_);
        run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("root.key"), "-out",
             p("root.pem"), "-days", "3650", "-subj", "/O=Test Root Org/CN=Test Root G4", "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
        run({"openssl", "x509", "-in", p("root.pem"), "-outform", "DER", "-out", p("root.der")});
        // The serials differ because the three certificates share an issuer, and a CMS signature
        // names its signer by issuer and serial unless -keyid is given.
        leaf("leaf", "/O=Microsoft Corporation/CN=Test Signer", true, "101");
        leaf("noeku", "/O=Microsoft Corporation/CN=No Usage", false, "102");
        leaf("otherorg", "/O=Microsoft Corporation /CN=Spaced", true, "103");
    }

    std::filesystem::path rootDerFile() const { return dir_ / "root.der"; }
    std::string rootDer() const { return testing::readFile(rootDerFile()); }

    std::string sign(const std::string& document) { return sign(document, SignOptions{}); }
    std::string sign(const std::string& document, const SignOptions& options) {
        testing::writeFile(dir_ / "doc", document);
        // Without -binary, openssl would turn line endings into CRLF and sign other bytes than the
        // document's.
        std::vector<std::string> argv{"openssl", "cms", "-sign", "-binary", "-md", "sha256", "-in", p("doc"),
                                      "-signer", p(options.signer + ".pem"), "-inkey", p(options.signer + ".key"),
                                      "-outform", "DER", "-out", p("sig")};
        if (!options.attributes) {
            argv.push_back("-noattr");
        }
        if (options.ber) {
            argv.push_back("-stream");
        }
        if (options.keyid) {
            // This works because leaf() puts a subjectKeyIdentifier into each certificate.
            argv.push_back("-keyid");
        }
        if (options.embed) {
            argv.push_back("-nodetach");
        }
        // A failed run throws here, so a sig file left by an earlier call is not returned as this
        // one's.
        run(argv);
        return testing::readFile(dir_ / "sig");
    }

private:
    std::string p(const std::string& name) const { return (dir_ / name).string(); }

    void leaf(const std::string& name, const std::string& subject, bool codeSigning, const std::string& serial) {
        testing::writeFile(dir_ / (name + ".cnf"),
                           std::string("[v3]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                       "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n") +
                               (codeSigning ? "extendedKeyUsage=codeSigning\n" : ""));
        run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", p(name + ".key"), "-out", p(name + ".csr"),
             "-subj", subject});
        // The extensions come from the .cnf file at this step, not from the request. A leaf lasts
        // 365 days and the root 3650, so 400 days on only the leaf has expired.
        run({"openssl", "x509", "-req", "-in", p(name + ".csr"), "-CA", p("root.pem"), "-CAkey", p("root.key"),
             "-set_serial", serial, "-days", "365", "-sha256", "-extfile", p(name + ".cnf"), "-extensions", "v3",
             "-out", p(name + ".pem")});
    }

    static void run(const std::vector<std::string>& argv) {
        platform::SubprocessOptions options;
        options.argv = argv;
        auto result = platform::Subprocess::run(options);
        if (!result.succeeded()) {
            // This is not the program's own Error, so failure() lets it through and a broken kit
            // is not mistaken for a refused signature.
            throw std::runtime_error("openssl failed: " + result.stderrData);
        }
    }

    std::filesystem::path dir_;
};

} // namespace quillfen::runtimes::testkit
