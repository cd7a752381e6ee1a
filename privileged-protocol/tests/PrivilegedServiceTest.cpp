/*
 * Checks the fixed names of PrivilegedService and the requirement text it builds from a
 * certificate. The main test signs a copy of /bin/true with a throwaway identity, reads the
 * certificate back with signingCertificate and hands it to requirementText. The SHA-1 in that text
 * is compared with the one the openssl program computes from the same identity's certificate file,
 * so the two results come from separate code.
 */
#include "privileged-protocol/PrivilegedService.hpp"

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/Subprocess.hpp"
#include "platform/Utf8.hpp"
#include "testing/TempHome.hpp"
#include "privileged-protocol/tests/SigningFixture.hpp"

namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
using quillfen::privileged::PrivilegedService;

namespace {

// The certificate's SHA-1 as the openssl program prints it, colons dropped.
std::string opensslFingerprint(const fs::path& pem) {
    quillfen::platform::SubprocessOptions options;
    options.argv = {"openssl", "x509", "-in", pem.native(), "-noout", "-fingerprint", "-sha1"};
    auto result = quillfen::platform::Subprocess::run(options);
    std::string text(quillfen::platform::trimmedWhiteSpace(result.stdoutData));
    // openssl prints a label, an equals sign and the digits in pairs, so "Fingerprint=AB:CD" ends
    // up as "ABCD". Without an equals sign, find gives npos, npos + 1 wraps to 0 and the whole
    // text stays; the caller's check for 40 digits then stops the test.
    text = text.substr(text.find('=') + 1);
    std::erase(text, ':');
    return text;
}

} // namespace

TEST(PrivilegedService, IdentifiersAndTheUnitName) {
    EXPECT_EQ(PrivilegedService::appIdentifier, "dev.quillfen.Quillfen");
    EXPECT_EQ(PrivilegedService::label, "dev.quillfen.Quillfen.privileged");
    EXPECT_EQ(PrivilegedService::helperIdentifier, "dev.quillfen.Quillfen.privileged");
    EXPECT_EQ(PrivilegedService::plistName(), "dev.quillfen.Quillfen.privileged.socket");
    // Equal addresses show that the name is one stored string, not a new one per call.
    EXPECT_EQ(&PrivilegedService::plistName(), &PrivilegedService::plistName());
}

TEST(PrivilegedService, RequirementNamesTheIdentifierAndTheCertificatesSha1InUpperCase) {
    qtest::TempHome home;
    ThrowawayIdentity identity(home.root() / "id");
    fs::path exe = home.root() / "app";
    fs::copy_file("/bin/true", exe);
    identity.sign(exe, "dev.quillfen.Quillfen");
    auto der = PrivilegedService::signingCertificate(exe);
    ASSERT_TRUE(der.has_value());
    std::string digits = opensslFingerprint(identity.ca.certFile());
    ASSERT_EQ(digits.size(), 40u);

    struct Case {
        std::string identifier;
        std::string expected;
    };
    const Case cases[] = {
        {"dev.quillfen.Quillfen", "identifier \"dev.quillfen.Quillfen\" and certificate leaf = H\"" + digits + "\""},
        {"", "identifier \"\" and certificate leaf = H\"" + digits + "\""},
        {"a \"quoted\" id", "identifier \"a \"quoted\" id\" and certificate leaf = H\"" + digits + "\""},
    };
    for (const auto& c : cases) {
        std::string text = PrivilegedService::requirementText(c.identifier, *der);
        EXPECT_EQ(text, c.expected) << c.identifier;
        // The text ends in 40 digits and a closing quote, so the digits begin 41 characters from
        // the end.
        std::string tail = text.substr(text.size() - 41, 40);
        EXPECT_EQ(tail.find_first_not_of("0123456789ABCDEF"), std::string::npos) << tail;
    }
}

TEST(PrivilegedService, AnUnsignedProcessHasNoCertificateAndNoRequirement) {
    EXPECT_FALSE(PrivilegedService::signingCertificate().has_value());
    EXPECT_FALSE(PrivilegedService::codeRequirement(PrivilegedService::appIdentifier).has_value());
}
