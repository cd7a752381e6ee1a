/*
 * Checks how a published SHA-256 is found in a list, normalised, compared and fetched. The first
 * two tests work on plain strings; the last runs a client against a local HTTPS server with its
 * own test CA. Failures are compared by their full message, so rewording an error breaks these
 * tests.
 */
#include <gtest/gtest.h>

#include <functional>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using quillfen::runtimes::testkit::failure;
namespace qtest = quillfen::testing;

namespace {

// Sixty-four hexadecimal digits each, so both pass as SHA-256 values and are easy to tell apart.
const std::string A(64, 'a');
const std::string B(64, 'b');

TEST(Checksums, FindInListTable) {
    struct Case {
        std::string name;
        std::string list;
        std::string result; // the checksum, or the error
    };
    const std::string upper(64, 'A');
    // The first line whose second field is the file name, leading asterisks aside, decides even
    // when its checksum is bad: 63 digits followed by a good line for the same name still fails.
    const std::vector<Case> cases = {
        {"two spaces", A + "  f.tar.gz\n", A},
        {"binary mark", A + " *f.tar.gz\n", A},
        {"several marks", A + " **f.tar.gz\n", A},
        {"tab", A + "\tf.tar.gz\n", A},
        {"upper case", upper + "  f.tar.gz\n", A},
        {"crlf", "x  y\r\n" + A + "  f.tar.gz\r\n", A},
        {"first of two", A + "  f.tar.gz\n" + B + "  f.tar.gz\n", A},
        {"third field ignored", A + "  f.tar.gz  extra\n", A},
        {"folder before name", A + "  ./f.tar.gz\n" + B + "  dir/f.tar.gz\n", "f.tar.gz is not listed in the published checksums"},
        {"case differs", A + "  F.tar.gz\n", "f.tar.gz is not listed in the published checksums"},
        {"short checksum on the matching line", std::string(63, 'a') + "  f.tar.gz\n" + B + "  f.tar.gz\n",
         "the published checksum is not a SHA-256: " + std::string(63, 'a')},
        {"one field lines skipped", "onlyone\n\n" + A + "  f.tar.gz", A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got;
        std::string error = failure([&] { got = checksums::findInList(c.list, "f.tar.gz"); });
        // An empty error means nothing was thrown, so the found checksum is compared instead.
        EXPECT_EQ(error.empty() ? got : error, c.result);
    }
}

TEST(Checksums, ParseAndCompare) {
    EXPECT_EQ(checksums::parseSha256("  " + std::string(64, 'F') + "\n"), std::string(64, 'f'));
    EXPECT_EQ(failure([] { checksums::parseSha256(" XYZ "); }), "the published checksum is not a SHA-256: xyz");
    EXPECT_EQ(checksums::compareSha256(A, A, "SHASUMS256.txt"), "sha256 " + A + " matches SHASUMS256.txt");
    // The computed checksum goes first and the published one second, so A is reported as got and B
    // as expected.
    EXPECT_EQ(failure([] { checksums::compareSha256(A, B, "f.sha256"); }),
              "the download does not match its checksum from f.sha256 (expected " + B + ", got " + A + ")");
}

TEST(Checksums, VerifyPublishedFetchesTheListBesideTheArchive) {
    qtest::TempHome home;
    qtest::TestCa ca(home.root() / "ca");
    qtest::HttpsServer server(ca);
    HttpClient::Options options;
    options.caFile = ca.caFile().string();
    options.sleep = [](std::chrono::milliseconds) {};
    HttpClient client(options);
    Asset asset{.url = server.base() + "/d/f.tar.gz", .file_name = "f.tar.gz", .stripLevels = 0, .max_bytes = 0,
                .format = ArchiveFormat::tar_gz};
    // Only the list gets a reply, at the archive's address plus the suffix. The archive is not
    // needed, because its checksum is passed in.
    server.serve("/d/f.tar.gz.sha256", qtest::Reply::ok(A + "  f.tar.gz\n"));
    EXPECT_EQ(checksums::verifyPublished(client, "tool 1.0", asset, ".sha256", A),
              "sha256 " + A + " matches f.tar.gz.sha256");
    // Nothing is served under this suffix, and a missing list refuses the install instead of
    // skipping the check.
    EXPECT_EQ(failure([&] { checksums::verifyPublished(client, "tool 1.0", asset, ".sha256sum", A); }),
              "tool 1.0 has no published checksum; refusing to install it");
}

} // namespace
