/*
 * Checks signature verification and requirement matching against real files, signed with
 * identities made for the test. Copies of a system program are signed, altered in one way and
 * judged, first by path and then through an open descriptor. The last test feeds the requirement
 * parser text alone.
 */
#include "privileged-protocol/CodeSignature.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "privileged-protocol/PrivilegedService.hpp"
#include "testing/TempHome.hpp"
#include "privileged-protocol/tests/SigningFixture.hpp"

namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
using quillfen::privileged::CodeRequirement;
using quillfen::privileged::CodeSignature;
using quillfen::privileged::PrivilegedService;

namespace {

// What is done to a freshly signed copy before it is judged; each value has its own branch in the
// switch.
enum class Change {
    none,
    tamper,
    unsign,
    otherIdentifier,
    otherCertificate,
    garbledSignature,
    sizeChanged,
    sizeLeftOut,
    symlinkToSigned
};

} // namespace

// Every case starts from a copy that would satisfy the requirement, so a refusal can only be due
// to the one change made to it.
TEST(CodeSignature, OnlyAnUnchangedExecutableSignedForTheIdentifierWithThePinnedCertificateSatisfies) {
    qtest::TempHome home;
    ThrowawayIdentity ours(home.root() / "ours");
    ThrowawayIdentity theirs(home.root() / "theirs");
    fs::path reference = home.root() / "reference";
    fs::copy_file("/bin/true", reference);
    ours.sign(reference, "dev.quillfen.Quillfen");
    // The certificate is read back from a signed reference file, so the test program itself need
    // not be signed.
    auto pinned = PrivilegedService::signingCertificate(reference);
    ASSERT_TRUE(pinned);
    auto requirement =
        CodeRequirement::parse(PrivilegedService::requirementText(PrivilegedService::appIdentifier, *pinned));
    ASSERT_TRUE(requirement);

    struct Case {
        const char* name;
        Change change;
        bool satisfies;
    };
    const Case cases[] = {
        {"signed", Change::none, true},
        {"tampered after signing", Change::tamper, false},
        {"unsigned", Change::unsign, false},
        {"another identifier", Change::otherIdentifier, false},
        {"another certificate", Change::otherCertificate, false},
        {"garbled signature file", Change::garbledSignature, false},
        {"the signed size changed in the file", Change::sizeChanged, false},
        {"a signature file without the size", Change::sizeLeftOut, false},
        {"a link to a signed file is judged by the file", Change::symlinkToSigned, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new name for each case ("exe0", "exe1" and so on) keeps one case's damage away from
        // the next.
        fs::path exe = home.root() / ("exe" + std::to_string(n++));
        fs::copy_file("/bin/true", exe);
        ours.sign(exe, "dev.quillfen.Quillfen");
        fs::path judged = exe;
        switch (c.change) {
        case Change::none: break;
        // The temporary stream closes at the end of the statement, so the extra byte is in the
        // file before verify() reads it.
        case Change::tamper: std::ofstream(exe, std::ios::app) << "x"; break;
        case Change::unsign: fs::remove(CodeSignature::signaturePath(exe)); break;
        case Change::otherIdentifier: ours.sign(exe, "dev.quillfen.Quillfen.privileged"); break;
        // The identifier still matches; only the certificate differs from the pinned one.
        case Change::otherCertificate: theirs.sign(exe, "dev.quillfen.Quillfen"); break;
        case Change::garbledSignature: {
            std::string text = qtest::readFile(CodeSignature::signaturePath(exe));
            // The searched text is 13 characters long, so 14 lands on the second character of the
            // value. Flipping its lowest bit, as in 'B' to 'C', alters the signature but keeps its
            // length.
            text[text.find("\"signature\":\"") + 14] ^= 1;
            qtest::writeFile(CodeSignature::signaturePath(exe), text);
            break;
        }
        case Change::sizeChanged:
        case Change::sizeLeftOut: {
            auto record = nlohmann::json::parse(qtest::readFile(CodeSignature::signaturePath(exe)));
            // Without this, erasing a field that is not there would leave the record as it was,
            // and the case would test nothing.
            ASSERT_TRUE(record.contains("size")) << c.name;
            if (c.change == Change::sizeChanged) record["size"] = record["size"].get<uint64_t>() + 1;
            else record.erase("size");
            qtest::writeFile(CodeSignature::signaturePath(exe), record.dump());
            break;
        }
        case Change::symlinkToSigned:
            judged = home.root() / "link";
            fs::create_symlink(exe, judged);
            break;
        }
        auto signer = CodeSignature::verify(judged);
        // A signature that does not hold and a valid one that misses the requirement both count as
        // not satisfied, so a case does not tell which stage refused it.
        bool satisfied = signer && requirement->isSatisfiedBy(*signer);
        EXPECT_EQ(satisfied, c.satisfies) << c.name;
    }
}

// An open descriptor stays with the file it was opened on, even after another file takes over the
// name.
TEST(CodeSignature, VerifiesTheBytesOfAnOpenFileNotWhatThePathNowHolds) {
    qtest::TempHome home;
    ThrowawayIdentity ours(home.root() / "ours");
    fs::path exe = home.root() / "exe";
    fs::copy_file("/bin/true", exe);
    ours.sign(exe, "id");
    int fd = ::open(exe.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(CodeSignature::verify(fd, CodeSignature::signaturePath(exe)));
    // Another program put in its place keeps the old signature file beside it.
    fs::path other = home.root() / "other";
    fs::copy_file("/bin/false", other);
    // The rename swaps only the directory entry: fd keeps the signed file, and the next open gets
    // the copy of /bin/false.
    fs::rename(other, exe);
    int replaced = ::open(exe.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_FALSE(CodeSignature::verify(replaced, CodeSignature::signaturePath(exe)));
    // Judging the first descriptor again shows that neither the swap nor the earlier check through
    // it changed the answer.
    EXPECT_TRUE(CodeSignature::verify(fd, CodeSignature::signaturePath(exe)));
    ::close(fd);
    ::close(replaced);
}

TEST(CodeRequirement, ParsesOnlyTheExactForm) {
    // Forty digits are the 20 bytes of a SHA-1 in hexadecimal.
    const std::string digits(40, 'A');
    auto good = CodeRequirement::parse("identifier \"dev.x\" and certificate leaf = H\"" + digits + "\"");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->identifier, "dev.x");
    EXPECT_EQ(good->certificateSha1, digits);
    // In turn: nothing at all, lower-case digits, one digit too few, another clause in place of
    // the certificate, and a missing closing quote.
    const std::string bad[] = {
        "",
        "identifier \"dev.x\" and certificate leaf = H\"" + std::string(40, 'a') + "\"",
        "identifier \"dev.x\" and certificate leaf = H\"" + std::string(39, 'A') + "\"",
        "identifier \"dev.x\" and anchor apple",
        "identifier \"dev.x\" and certificate leaf = H\"" + digits,
    };
    for (const auto& text : bad) EXPECT_FALSE(CodeRequirement::parse(text)) << text;
}
