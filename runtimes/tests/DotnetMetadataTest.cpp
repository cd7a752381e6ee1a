/*
 * Checks how signed .NET metadata is verified, fetched and dated, and how download URLs and
 * channel listings are read. The signature tests share two signing kits made once for the suite.
 * They hand signatures to verifyDetached directly, or publish them on a loopback HTTPS server and
 * go through fetchSignedMetadata, with a kit's root put into the process-wide configuration for
 * that time. The later tests need no kit and call the parsers on fixed text. Refusals are mostly
 * compared as whole messages, so a change of wording in the program shows up here.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/dotnet/Dotnet.hpp"
#include "runtimes/src/providers/dotnet/SignedMetadata.hpp"
#include "runtimes/tests/DotnetKit.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::providers::dotnet;
using testkit::failure;
using testkit::SigningKit;
namespace qtest = quillfen::testing;

namespace {

// The start of the message for a certificate that fails the path check; each case appends the
// particular reason.
const std::string kChain = "the signer's certificate is not a current code-signing certificate under DigiCert "
                           "Trusted Root G4: ";

// Each kit has openssl generate four RSA keys, one for the root and three for the leaves, so the
// kits belong to the suite and not to a single test. The stranger has the same certificate names
// as the kit but its own keys, so its signatures differ from good ones only in whose root they
// lead to.
class SignedMetadata : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home = new qtest::TempHome();
        kit = new SigningKit(home->root() / "kit");
        stranger = new SigningKit(home->root() / "stranger");
    }
    static void TearDownTestSuite() {
        // The kits' folders lie inside home, so home goes last.
        delete stranger;
        delete kit;
        delete home;
    }
    static inline qtest::TempHome* home = nullptr;
    static inline SigningKit* kit = nullptr;
    static inline SigningKit* stranger = nullptr;
    // A new fixture object is made for each test after the suite's set-up, so this time is not
    // before the start of the certificates' validity.
    const uint64_t now = static_cast<uint64_t>(::time(nullptr));
    const std::string document = R"({"releases-index":[]})";

    // A client of a loopback server, with the kit's root as the metadata's anchor
    // until the test ends.
    struct Site {
        // The order of these members matters: the server is built from ca, and saved copies the
        // configuration before the constructor's body replaces it.
        qtest::TestCa ca;
        qtest::HttpsServer server{ca};
        HttpClient client;
        Config saved = config();
        Site(const std::filesystem::path& folder, const std::string& root)
            : ca(folder), client(options(ca)) {
            Config trial = saved;
            trial.dotnetRootDer = root;
            setConfig(trial);
        }
        // The configuration is shared by the whole process, so it is put back even when a failed
        // assertion leaves the test early.
        ~Site() { setConfig(saved); }
        static HttpClient::Options options(const qtest::TestCa& ca) {
            HttpClient::Options o;
            o.caFile = ca.caFile().string();
            // Waits the client asks for through this hook return at once, so they cost the test no
            // time.
            o.sleep = [](std::chrono::milliseconds) {};
            return o;
        }
    };
};

TEST_F(SignedMetadata, DetachedSignatureChecks) {
    struct Case {
        std::string name;
        std::string signature;
        std::string document;
        std::string error;
    };
    // Each case departs from the good one in a single way, so its message can be tied to that one
    // cause. In "hello" the second byte, 'e' or 0x65, reads as a DER length of 101 while only
    // three bytes follow, hence the element that runs past the end. The trailing zero byte is
    // built with an explicit length, as the plain literal would give an empty string.
    const std::vector<Case> cases = {
        {"good", kit->sign(document), document, ""},
        {"BER", kit->sign(document, testkit::SignOptions{.ber = true}), document, "reading the signature: DER: indefinite length"},
        {"signed attributes", kit->sign(document, testkit::SignOptions{.attributes = true}), document,
         "the signature has signed attributes, which this check does not read"},
        {"no code-signing usage", kit->sign(document, testkit::SignOptions{.signer = "noeku"}), document,
         kChain + "a certificate of the path is not for code signing"},
        {"organisation with a trailing space", kit->sign(document, testkit::SignOptions{.signer = "otherorg"}), document,
         "the signer's certificate is issued to [\"Microsoft Corporation \"], not \"Microsoft Corporation\""},
        {"embedded document", kit->sign(document, testkit::SignOptions{.embed = true}), document,
         "the signature is not a detached signature of a file"},
        {"signer by key identifier", kit->sign(document, testkit::SignOptions{.keyid = true}), document,
         "the signature names its signer by key identifier, not by certificate"},
        {"other document", kit->sign(document), document + " ",
         "the signature does not match the file: RSA PKCS#1 v1.5 SHA-256 verification failed"},
        {"another root", stranger->sign(document), document, kChain + "unable to get local issuer certificate"},
        {"trailing byte", kit->sign(document) + std::string("\0", 1), document,
         "reading the signature: DER: unexpected data after the ContentInfo"},
        {"not a signature", "hello", document, "reading the signature: DER: element runs past the end of its container"},
    };
    const std::string root = kit->rootDer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // failure() gives "" when nothing is thrown, which is what the good case expects.
        EXPECT_EQ(failure([&] { verifyDetached(c.signature, c.document, root, now); }), c.error);
    }
    // After 400 days the 365-day leaf has expired but the 3650-day root has not.
    EXPECT_EQ(failure([&] { verifyDetached(kit->sign(document), document, root, now + 400ull * 86400); }),
              kChain + "certificate has expired");
    // The signature is a good one here, so the message must blame the root.
    EXPECT_EQ(failure([&] { verifyDetached(kit->sign(document), document, "junk", now); }),
              "reading the built-in DigiCert root: not a DER certificate");
}

// DER allows one encoding for each length, so a padded length is refused although it gives the
// same number.
TEST_F(SignedMetadata, LengthsInALongerFormThanNeededAreRefused) {
    std::string signature = kit->sign(document);
    // 30 82 LL LL -> 30 83 00 LL LL: the same length in one more byte.
    ASSERT_EQ(static_cast<unsigned char>(signature[1]), 0x82);
    // Only the outermost header changes, so no enclosing length has to be adjusted for the extra
    // byte.
    std::string longer = signature.substr(0, 1) + "\x83" + std::string("\0", 1) + signature.substr(2);
    EXPECT_EQ(failure([&] { verifyDetached(longer, document, kit->rootDer(), now); }),
              "reading the signature: DER: length not in its shortest form");
}

TEST_F(SignedMetadata, FetchChecksNameSignatureAndExpiryToTheSecond) {
    Site site(home->root() / "ca", kit->rootDer());
    auto& server = site.server;
    auto& client = site.client;
    const std::string expiration = "2031-06-01T00:00:00Z";
    // Signs the very text it serves, signature file name included. A bad name is therefore refused
    // for the name alone, as the signature itself would match.
    auto publish = [&](const std::string& file) {
        std::string doc = R"({"releases-index":[],"signature":{"file":")" + file + R"(","expiration":")" +
                          expiration + "\"}}";
        server.serve("/m/releases-index.json", qtest::Reply::ok(doc));
        server.serve("/m/" + file, qtest::Reply::ok(kit->sign(doc)));
        return doc;
    };
    const std::string url = server.base() + "/m/releases-index.json";
    const std::string label = ".NET's releases-index.json";
    std::string doc = publish("releases-index.json.7.p7s");
    EXPECT_EQ(fetchSignedMetadata(client, url, label, now), doc);
    // In turn these have no number, a letter in the number, another base name, another extension,
    // and a number of 21 digits.
    for (std::string bad : {"releases-index.json.p7s", "releases-index.json.12a.p7s", "releases.json.1.p7s",
                            "releases-index.json.1.p7m", "releases-index.json.123456789012345678901.p7s"}) {
        publish(bad);
        EXPECT_EQ(failure([&] { fetchSignedMetadata(client, url, label, now); }),
                  "the .NET metadata names an unusual signature file for releases-index.json: \"" + bad + "\"");
    }
    // Twenty digits are still accepted, one fewer than the last name refused above.
    publish("releases-index.json.12345678901234567890.p7s");
    EXPECT_NO_THROW(fetchSignedMetadata(client, url, label, now));
    // A null signature counts as none at all.
    server.serve("/m/releases-index.json", qtest::Reply::ok(R"({"signature":null})"));
    EXPECT_EQ(failure([&] { fetchSignedMetadata(client, url, label, now); }),
              ".NET's releases-index.json names no signature; refusing it");
    // The file name "x" is unusual too, but the missing field is reported, so the signature entry
    // is read in full before its name is judged.
    server.serve("/m/releases-index.json", qtest::Reply::ok(R"({"signature":{"file":"x"}})"));
    EXPECT_EQ(failure([&] { fetchSignedMetadata(client, url, label, now); }),
              "reading .NET's releases-index.json: missing field `expiration`");
}

TEST_F(SignedMetadata, ExpirationOneSecondEitherSide) {
    Site site(home->root() / "ca2", kit->rootDer());
    auto& server = site.server;
    auto& client = site.client;
    // An expiration an hour from now, inside the certificate's validity.
    const uint64_t expires = now + 3600;
    std::time_t t = static_cast<std::time_t>(expires);
    std::tm utc{};
    // The text ends in Z, so the time has to be broken down as UTC and not as local time.
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string doc = std::string(R"({"signature":{"file":"releases.json.1.p7s","expiration":")") + text + "\"}}";
    server.serve("/m/releases.json", qtest::Reply::ok(doc));
    server.serve("/m/releases.json.1.p7s", qtest::Reply::ok(kit->sign(doc)));
    const std::string url = server.base() + "/m/releases.json";
    // The expiration second itself is still valid and the next one is not. Both calls pass the
    // time in, so the result does not hang on how fast the test runs.
    EXPECT_EQ(fetchSignedMetadata(client, url, "the .NET 9.0 channel's releases.json", expires), doc);
    EXPECT_EQ(failure([&] { fetchSignedMetadata(client, url, "the .NET 9.0 channel's releases.json", expires + 1); }),
              std::string("the .NET 9.0 channel's releases.json's signature expired on ") + text +
                  " (an old copy?); refusing it");
    // The signature is checked before the expiration is read.
    server.serve("/m/releases.json.1.p7s", qtest::Reply::ok(stranger->sign(doc)));
    // This copy is both expired and signed by the stranger, and the signature's message must win.
    EXPECT_EQ(failure([&] { fetchSignedMetadata(client, url, "L", expires + 1); }),
              "checking L against releases.json.1.p7s: " + kChain + "unable to get local issuer certificate");
}

TEST(DotnetExpiration, Table) {
    // 22431 days after the start of 1970, times 86400 seconds.
    const uint64_t june = 1938038400; // 2031-06-01T00:00:00Z
    EXPECT_EQ(parseExpiration("2031-06-01T00:00:00Z"), june);
    // The fraction of a second is dropped, and +00:00 means the same as Z.
    EXPECT_EQ(parseExpiration("2031-06-01T00:00:00.1234567+00:00"), june);
    // A day up to 31 is taken in any month and runs on into the next: February 2031 has 28 days,
    // so the 31st becomes 3 March.
    EXPECT_EQ(parseExpiration("2031-02-31T00:00:00Z"), parseExpiration("2031-03-03T00:00:00Z"));
    // Second 60 is let through, as in a leap second, and counts as the first second of the next
    // minute; 61 is refused below.
    EXPECT_EQ(parseExpiration("2031-06-01T00:00:60Z"), june + 60);
    // The earliest time that can be read; one second before it is in the list of bad ones.
    EXPECT_EQ(parseExpiration("1970-01-01T00:00:00Z"), 0u);
    EXPECT_EQ(parseExpiration("+2031-06-01T00:00:00Z"), june);
    // Apart from the time before 1970, these break the form or a range: an offset other than zero,
    // missing seconds, a space for the T, month 13, hour 24, no time, a signed day, second 61 and
    // no zone.
    for (std::string bad : {"2031-06-01T00:00:00+01:00", "2031-06-01T00:00Z", "2031-06-01 00:00:00Z",
                            "1969-12-31T23:59:59Z", "2031-13-01T00:00:00Z", "2031-06-01T24:00:00Z", "2031-06-01T",
                            "2031-06--01T00:00:00Z", "2031-06-01T00:00:61Z", "2031-06-01T00:00:00"}) {
        EXPECT_EQ(failure([&] { parseExpiration(bad); }),
                  "the .NET metadata's signature expiration is unreadable: \"" + bad + "\"")
            << bad;
    }
}

TEST(DotnetUrls, DownloadUrlRules) {
    const auto& hosts = config().dotnetHosts;
    const std::string base = "https://" + hosts[1] + "/dotnet/release-metadata/9.0/";
    // The message lists the configured hosts in order, so this text fits only while there are
    // exactly two.
    const std::string allowed = "(" + hosts[0] + ", " + hosts[1] + ")";
    struct Case {
        std::string url;
        std::string error;
    };
    // The host is compared as written, so ":443" is refused although it is the default HTTPS port.
    // The last URL is well formed and on a good host, but its file name is not the one asked for.
    const std::vector<Case> cases = {
        {base + "releases.json", ""},
        {base + "releases.json/", "the .NET metadata names an unusual URL: \"" + base + "releases.json/\""},
        {"https://" + hosts[1] + "/dotnet/./releases.json",
         "the .NET metadata names an unusual URL: \"https://" + hosts[1] + "/dotnet/./releases.json\""},
        {base + "releases.json?x", "the .NET metadata names an unusual URL: \"" + base + "releases.json?x\""},
        {"https://" + hosts[1] + ":443/releases.json",
         "the .NET metadata points to \"" + hosts[1] + ":443\", which is not one of Microsoft's download hosts " +
             allowed},
        {"https://example.com/releases.json",
         "the .NET metadata points to \"example.com\", which is not one of Microsoft's download hosts " + allowed},
        {"http://" + hosts[1] + "/releases.json",
         "the .NET metadata names a URL that is not HTTPS: \"http://" + hosts[1] + "/releases.json\""},
        {base + "release.json", "the .NET metadata gives \"" + base + "release.json\" for releases.json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure([&] { checkDownloadUrl(c.url, "releases.json"); }), c.error) << c.url;
    }
}

TEST(DotnetChannel, SdkFilesAndHashes) {
    const std::string host = config().dotnetHosts[0];
    // Upper case on purpose: the hash is expected back in lower case below.
    const std::string hash(128, 'A');
    auto url = [&](const std::string& version, const std::string& ext) {
        return "https://" + host + "/dotnet/Sdk/" + version + "/dotnet-sdk-" + version + "-osx-arm64." + ext;
    };
    // The first SDK lists a .pkg and another platform's archive before the one that fits. The
    // preview lists its archive first without a hash and then with one, so the search must go on
    // past an unusable entry. The last three SDKs give nothing: one hash has 127 digits instead of
    // 128, one entry has no version, and one version is "../x".
    std::string text = R"({"releases":[{"release-date":"2024-11-12","sdk":{"version":"9.0.100","files":[)"
                       R"({"rid":"osx-arm64","url":")" + url("9.0.100", "pkg") + R"(","hash":"00"},)"
                       R"({"rid":"osx-x64","url":"https://)" + host + R"(/x/dotnet-sdk-9.0.100-osx-x64.tar.gz","hash":"00"},)"
                       R"({"rid":"osx-arm64","url":")" + url("9.0.100", "tar.gz") + R"(","hash":")" + hash + R"("}]},)"
                       R"("sdks":[{"version":"10.0.100-preview.1.25120.13","files":[)"
                       R"({"rid":"osx-arm64","url":")" + url("10.0.100-preview.1.25120.13", "tar.gz") + R"("},)"
                       R"({"rid":"osx-arm64","url":")" + url("10.0.100-preview.1.25120.13", "tar.gz") + R"(","hash":")" + hash + R"("}]},)"
                       R"({"version":"9.0.101","files":[{"rid":"osx-arm64","url":")" + url("9.0.101", "tar.gz") +
                       R"(","hash":")" + std::string(127, 'a') + R"("}]},{"files":[]},{"version":"../x"}]}]})";
    auto releases = readChannel(text, 0);
    // Stops the test here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].version, "9.0.100");
    EXPECT_FALSE(releases[0].prerelease);
    EXPECT_EQ(releases[0].date, "2024-11-12");
    // The archive's URL and its hash travel in one string, parted by a space.
    EXPECT_EQ(releases[0].extra, url("9.0.100", "tar.gz") + " " + std::string(128, 'a'));
    EXPECT_EQ(releases[1].version, "10.0.100-preview.1.25120.13");
    EXPECT_TRUE(releases[1].prerelease);
    // The second argument selects which archives count: 0 finds the osx-arm64 ones, while 1 finds
    // nothing usable in the same text.
    EXPECT_TRUE(readChannel(text, 1).empty());
    // A cached release that was altered is refused again.
    Release altered = releases[0];
    altered.extra = "https://example.com/dotnet-sdk-9.0.100-osx-arm64.tar.gz " + std::string(128, 'a');
    EXPECT_TRUE(failure([&] { sdkFile(altered, 0); }).find("is not one of Microsoft's download hosts") !=
                std::string::npos);
    // A release without a recorded archive is an error that tells the user how to get one.
    altered.extra.reset();
    EXPECT_EQ(failure([&] { sdkFile(altered, 0); }), ".NET SDK 9.0.100 has no archive recorded; run with --refresh");
}

} // namespace
