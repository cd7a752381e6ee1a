/*
 * Checks the verification of minisign signatures against ones made by the real minisign program,
 * which has to be at /usr/bin/minisign. The fixture makes a key pair and a data file in a
 * temporary home; tests sign that file, change one part of the key, signature or data, and compare
 * the exact result. Most go through providers::zig::verifyMinisign, which also checks the file
 * named in the trusted comment. The last test drives the decoder and the Verifier directly: decode
 * key and signature, feed the data, then finish.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/minisign/Minisign.hpp"
#include "runtimes/src/providers/zig/ZigMinisign.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
namespace qtest = quillfen::testing;

namespace {

constexpr const char* kFile = "zig-aarch64-macos-0.13.0.tar.xz";
// This and the next text are the start of a message; the cause follows after a colon. The cases
// add the cause, so they tell a refused key from data that doesn't match.
const std::string kBadSignature = "the download does not match its minisign signature";
const std::string kNotZigs = "the minisign signature is not from Zig's key or not prehashed";

// A failed command is reported with its error output, but the test goes on, so later failures may
// only follow from this one.
std::string run(const std::vector<std::string>& argv) {
    qtest::Process::Options options;
    options.argv = argv;
    auto outcome = qtest::Process(options).finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    return outcome.out;
}

// A key pair and signatures made by the minisign program in a temporary folder.
class MinisignFixture : public ::testing::Test {
protected:
    void SetUp() override {
        key_ = makeKey("zig");
        // Several 64 KiB chunks and a partial one.
        std::string data(200'000, '\0');
        for (size_t i = 0; i < data.size(); ++i) {
            // The pattern repeats every 251 bytes, and 65,536 is not a multiple of 251. Each chunk
            // therefore starts at another point of the pattern, and a chunk that is skipped,
            // repeated or swapped changes the hash.
            data[i] = static_cast<char>(i * 31 % 251);
        }
        file_ = home_.root() / kFile;
        qtest::writeFile(file_, data);
    }

    // Returns the path without an extension; pinned and sign add .pub or .key themselves. -W makes
    // a key without a password, so minisign doesn't stop to ask for one.
    std::filesystem::path makeKey(const std::string& name) {
        auto base = home_.root() / name;
        run({"/usr/bin/minisign", "-G", "-W", "-p", base.string() + ".pub", "-s", base.string() + ".key"});
        return base;
    }
    // The base64 line of a public key file.
    std::string pinned(const std::filesystem::path& key) {
        std::string text = qtest::readFile(key.string() + ".pub");
        // The first line is a comment. What is returned still ends in the file's newline, so
        // decoding a key has to accept that.
        return text.substr(text.find('\n') + 1);
    }
    std::string sign(const std::filesystem::path& key, const std::string& trusted, bool legacy = false) {
        // The counter gives each signature its own file, so several can be made in one test.
        auto sig = home_.root() / fmt::format("sig-{}", n_++);
        std::vector<std::string> argv = {"/usr/bin/minisign", "-S", "-s", key.string() + ".key", "-m", file_.string(),
                                         "-x", sig.string(), "-t", trusted};
        // -l signs the file itself and not its hash, the older kind the verifier refuses.
        if (legacy) {
            argv.push_back("-l");
        }
        run(argv);
        return qtest::readFile(sig);
    }
    // Puts the proof and the error into one string, so tables can compare either. The name handed
    // on is kFile whichever file is read; a changed copy elsewhere is thus checked under the same
    // name.
    std::string outcome(const std::string& key, const std::string& signature,
                        const std::filesystem::path& file = {}) {
        try {
            return providers::zig::verifyMinisign(key, signature, kFile, file.empty() ? file_ : file);
        } catch (const Error& e) {
            return "error: " + e.longText();
        }
    }

    qtest::TempHome home_;
    std::filesystem::path key_;
    std::filesystem::path file_;
    int n_ = 0;
};

struct SignatureCase {
    const char* name;
    std::string key;
    std::string signature;
    std::string expected;
};

// Lines count from 0: in a signature file 0 is the untrusted comment, 1 the signature, 2 the
// trusted comment and 3 the global signature. The index must exist. Each line is written back with
// a newline, also a last one that had none.
std::string replaceLine(const std::string& text, int index, const std::string& line) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    lines[static_cast<size_t>(index)] = line;
    std::string out;
    for (const auto& l : lines) {
        out += l + "\n";
    }
    return out;
}

TEST_F(MinisignFixture, GoodSignatureGivesTheProof) {
    // The proof quotes the trusted comment as it was signed, tabs included; only the error message
    // below writes them as \t.
    std::string comment = fmt::format("timestamp:1718000000\tfile:{}\thashed", kFile);
    EXPECT_EQ(outcome(pinned(key_), sign(key_, comment)),
              fmt::format("minisign signature {}.minisig verifies with Zig's key ({})", kFile, comment));
}

TEST_F(MinisignFixture, TrustedCommentMustNameTheFile) {
    // The comment is split at tabs, and one field has to be exactly "file:" and the name. A space
    // in place of the tab, or one before "file:", makes a different field and is refused, although
    // the signature itself is good.
    struct Case {
        std::string comment;
        bool passes;
    } cases[] = {
        {fmt::format("timestamp:1\tfile:{}\thashed", kFile), true},
        {fmt::format("file:{}", kFile), true},
        {fmt::format("timestamp:1\t file:{}", kFile), false},
        {"timestamp:1\tfile:zig-aarch64-macos-0.12.0.tar.xz", false},
        {fmt::format("timestamp:1 file:{}", kFile), false},
    };
    const std::string key = pinned(key_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        std::string result = outcome(key, sign(key_, c.comment));
        if (c.passes) {
            EXPECT_EQ(result.rfind("minisign signature ", 0), 0u) << result;
        } else {
            std::string shown = c.comment;
            // Each tab becomes two characters, so the search goes on two places further.
            for (size_t i = 0; (i = shown.find('\t', i)) != std::string::npos; i += 2) {
                shown.replace(i, 1, "\\t");
            }
            EXPECT_EQ(result, fmt::format("error: the minisign signature is for another file (trusted comment \"{}\", "
                                          "expected file:{})",
                                          shown, kFile));
        }
    }
}

TEST_F(MinisignFixture, RefusedSignatures) {
    const std::string comment = fmt::format("timestamp:1\tfile:{}", kFile);
    const std::string key = pinned(key_);
    const std::string good = sign(key_, comment);
    auto other = makeKey("other");

    // The trusted comment is covered by the global signature.
    std::string tamperedComment = replaceLine(good, 2, fmt::format("trusted comment: timestamp:2\tfile:{}", kFile));
    // A signature that is not the signature of this file.
    std::string line = good.substr(good.find('\n') + 1);
    line = line.substr(0, line.find('\n'));
    // Of the 74 bytes, the first 10 are the algorithm and the key ID. Character 20 of the base64
    // falls in byte 15, inside the signature, so the key still matches and only the verification
    // fails. Choosing between A and B makes sure the character really changes.
    line[20] = line[20] == 'A' ? 'B' : 'A';
    std::string tamperedSignature = replaceLine(good, 1, line);

    // The first two are refused before any verification, each with its own cause. The two tampered
    // ones pass those checks and end in the same message, whether the comment or the signature was
    // changed.
    const SignatureCase cases[] = {
        {"legacy kind", key, sign(key_, comment, true), kNotZigs + ": legacy (not prehashed) signatures are not accepted"},
        {"another key", key, sign(other, comment), kNotZigs + ": the signature's key ID is not the key's"},
        {"tampered trusted comment", key, tamperedComment, kBadSignature + ": signature verification failed"},
        {"tampered signature", key, tamperedSignature, kBadSignature + ": signature verification failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.key, c.signature), "error: " + c.expected);
    }

    // Tampered data.
    std::string data = qtest::readFile(file_);
    // One bit is flipped in the second chunk, so a verifier that hashed only the first would miss
    // it. The copy keeps its file name, leaving the data as the only difference.
    data[100'000] ^= 1;
    auto changed = home_.root() / "changed" / kFile;
    qtest::writeFile(changed, data);
    EXPECT_EQ(outcome(key, good, changed), "error: " + kBadSignature + ": signature verification failed");

    // Key and signature are good here, so the error has to come from opening the file, and it
    // names the path.
    EXPECT_EQ(outcome(key, good, home_.root() / "missing"),
              fmt::format("error: opening {}: No such file or directory (os error 2)",
                          (home_.root() / "missing").string()));
}

TEST_F(MinisignFixture, MalformedInputs) {
    const std::string comment = fmt::format("file:{}", kFile);
    const std::string key = pinned(key_);
    const std::string good = sign(key_, comment);
    const std::string badKey = "error: reading the pinned minisign key: ";
    const std::string badSig = "error: reading the minisign signature: ";
    // Only the first character changes, so the text is still base64 of the right length and
    // reaches the algorithm check.
    std::string wrongAlgorithmKey = key;
    wrongAlgorithmKey[0] = 'A'; // "Ed" encodes as "RW"; "AW" is another algorithm
    std::string sigLine = good.substr(good.find('\n') + 1);
    sigLine = sigLine.substr(0, sigLine.find('\n'));
    std::string wrongAlgorithmSig = sigLine;
    wrongAlgorithmSig[0] = 'A';
    // Each case breaks one part, and the prefix tells whether the key or the signature was at
    // fault. A full key is 56 characters; the 52 kept are valid base64 but only 39 bytes. For the
    // missing global signature, rfind starts before the final newline and so finds the one ahead
    // of the last line, which keeps the first three lines.
    const SignatureCase cases[] = {
        {"key not base64", "not*base64", good, badKey + "invalid encoding: a public key is one base64 line of 42 bytes"},
        {"key too short", key.substr(0, 52), good, badKey + "invalid encoding: a public key is one base64 line of 42 bytes"},
        {"key algorithm", wrongAlgorithmKey, good, badKey + "unsupported signature algorithm"},
        {"no untrusted comment", key, replaceLine(good, 0, "comment: x"),
         badSig + "invalid encoding: the first line is not an untrusted comment"},
        {"signature not base64", key, replaceLine(good, 1, "!!!!"),
         badSig + "invalid encoding: the signature line is not base64 of 74 bytes"},
        {"signature algorithm", key, replaceLine(good, 1, wrongAlgorithmSig), badSig + "unsupported signature algorithm"},
        {"no trusted comment", key, replaceLine(good, 2, "comment: file:x"),
         badSig + "invalid encoding: the third line is not a trusted comment"},
        {"no global signature", key, good.substr(0, good.rfind('\n', good.size() - 2) + 1),
         badSig + "invalid encoding: the global signature is not base64 of 64 bytes"},
        {"text after it", key, good + "more\n", badSig + "invalid encoding: text after the global signature"},
        {"empty", key, "", badSig + "invalid encoding: the first line is not an untrusted comment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.key, c.signature), c.expected);
    }
}

// A signature made without a trusted comment of its own is enough here, because the Verifier is
// used without the check on the file name.
TEST(Minisign, VerifierFedInPiecesMatchesOneFeed) {
    qtest::TempHome home;
    auto base = home.root() / "k";
    run({"/usr/bin/minisign", "-G", "-W", "-p", base.string() + ".pub", "-s", base.string() + ".key"});
    auto file = home.root() / "f";
    qtest::writeFile(file, "some release bytes");
    run({"/usr/bin/minisign", "-S", "-s", base.string() + ".key", "-m", file.string(), "-x",
         (home.root() / "f.minisig").string()});
    std::string pub = qtest::readFile(base.string() + ".pub");
    auto key = minisign::decodePublicKey(pub.substr(pub.find('\n') + 1));
    auto sig = minisign::decodeSignature(qtest::readFile(home.root() / "f.minisig"));
    std::string data = qtest::readFile(file);
    // The data is 18 bytes: pieces of 1 give 18 updates, pieces of 5 leave a last one of 3, and
    // the full size gives a single update.
    for (size_t piece : {size_t{1}, size_t{5}, data.size()}) {
        SCOPED_TRACE(piece);
        // Each size needs a new Verifier, since one carries the hash of what it has been fed.
        minisign::Verifier v(key, sig);
        for (size_t i = 0; i < data.size(); i += piece) {
            std::string_view part = std::string_view(data).substr(i, piece);
            v.update(std::span(reinterpret_cast<const uint8_t*>(part.data()), part.size()));
        }
        // finish reports a mismatch by throwing, so not throwing is the whole check.
        EXPECT_NO_THROW(v.finish());
    }
}

} // namespace
