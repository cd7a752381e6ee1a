/*
 * Runs the OpenPGP signature check and the Node release key rules against keys and signatures that
 * gpg makes afresh in each test. Armored keys, data and signature bytes go into outcome, which
 * folds the result into one string: the primary key's fingerprint or the error text. Some tests
 * split an export into packets, edit them and join them again to get material with parts left out.
 * A signature that verifies but whose key is refused gives a different text from one that matches
 * no key, and many expectations rest on that difference.
 */
#include <gtest/gtest.h>

#include "GpgKit.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/pgp/Verify.hpp"
#include "runtimes/src/providers/node/ReleaseKeys.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::testkit;

namespace {

// The document signed in every OpenPGP test here, 41 bytes long.
const Bytes kData = bytesOf("abc123  node-v22.4.0-darwin-arm64.tar.gz\n");

// The fingerprint, or "error: " and the error's long text.
std::string outcome(const std::string& keys, const Bytes& data, const Bytes& sig,
                    const pgp::Acceptor& accept = pgp::acceptSigner) {
    try {
        return pgp::verify_signature(keys, data, sig, accept);
    } catch (const Error& e) {
        return "error: " + e.longText();
    }
}

// Prefix for a signature that is cryptographically good but whose signer fails a rule. Altered
// data and unknown keys both end in kNoMatch instead.
std::string refused(const std::string& reason) { return "error: the signature verifies, but " + reason; }
const std::string kNoMatch = "error: the signature does not match any trusted key";

// Takes the first list by value, so the caller's copy is unchanged. Plain joining works because a
// binary signature file is just a run of packets.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rewrites every signature packet that follows a packet with the given tag.
Bytes editSignaturesAfter(const Bytes& packets, uint8_t afterTag, const std::set<uint8_t>& hashed,
                          const std::set<uint8_t>& unhashed) {
    auto raw = splitRaw(packets);
    // Never reset once set, so signatures ahead of the first packet with that tag stay untouched.
    // With tag 14, a public subkey, the primary key's own self-signatures are spared.
    bool after = false;
    for (auto& p : raw) {
        if (p.tag == afterTag) {
            after = true;
        } else if (p.tag == 2 && after) {
            p.body = dropSubpackets(p.body, hashed, unhashed);
        }
    }
    return joinRaw(raw);
}

TEST(OpenPgp, GoodSignaturesByEachKeyKind) {
    Gpg gpg;
    struct Case {
        const char* name;
        const char* algo;
        bool bySubkey;
    } cases[] = {
        {"rsa", "rsa2048", false},
        {"ed25519", "ed25519", false},
        {"ecdsa", "nistp256", false},
        {"ed25519 subkey", "ed25519", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string uid = fmt::format("{} <{}@example.test>", c.name, c.algo);
        // In the subkey case the primary key may only certify, so the signature has to come from
        // the subkey.
        std::string primary = gpg.genKey(uid, c.algo, c.bySubkey ? "cert" : "sign");
        std::string signer = c.bySubkey ? gpg.addSubkey(primary, c.algo, "sign") : primary;
        Bytes sig = gpg.sign(signer, kData);
        std::string keys = gpg.exportArmored(primary);
        // The primary key's fingerprint is the answer even when a subkey made the signature.
        EXPECT_EQ(outcome(keys, kData, sig), primary);
        // The same check fed in uneven pieces.
        pgp::DetachedCheck check(keys, sig);
        // The 41 bytes go in as five pieces of 7 and one of 6; min keeps the last span inside the
        // data. The result must not depend on where the pieces are cut.
        for (size_t i = 0; i < kData.size(); i += 7) {
            check.update(std::span(kData).subspan(i, std::min<size_t>(7, kData.size() - i)));
        }
        EXPECT_EQ(check.finish(), primary);
        // Armored signature files are read too.
        EXPECT_EQ(outcome(keys, kData, bytesOf(armor("SIGNATURE", sig))), primary);
        Bytes tampered = kData;
        // Flips one bit, turning the first "a" into a backquote, which is enough to change the
        // digest.
        tampered[0] ^= 1;
        EXPECT_EQ(outcome(keys, tampered, sig), kNoMatch);
    }
}

TEST(OpenPgp, OnlyTrustedKeysMatch) {
    Gpg gpg;
    std::string trusted = gpg.genKey("Trusted <t@example.test>", "ed25519", "sign");
    std::string other = gpg.genKey("Other <o@example.test>", "ed25519", "sign");
    std::string keys = gpg.exportArmored(trusted);
    Bytes byOther = gpg.sign(other, kData);
    Bytes byTrusted = gpg.sign(trusted, kData);
    // The signature itself is sound; it fails only because its key is not in the trusted set.
    EXPECT_EQ(outcome(keys, kData, byOther), kNoMatch);
    // A file whose first signature is by an untrusted key and second by a trusted one.
    EXPECT_EQ(outcome(keys, kData, concat(byOther, byTrusted)), trusted);
    // Several trusted keys: the one that signed is named.
    EXPECT_EQ(outcome(keys + gpg.exportArmored(other), kData, byOther), other);
}

TEST(OpenPgp, SubkeyBindingRules) {
    Gpg gpg;
    std::string primary = gpg.genKey("Sub <s@example.test>", "ed25519", "cert");
    std::string subkey = gpg.addSubkey(primary, "ed25519", "sign");
    Bytes sig = gpg.sign(subkey, kData);
    Bytes exported = gpg.exportBinary(primary);
    std::string name = fmt::format("subkey {} of key {}", subkey, primary);

    // Without the embedded primary key binding signature (the back signature).
    std::string noBack = armor("PUBLIC KEY BLOCK", editSignaturesAfter(exported, 14, {}, {32}));
    // Subpacket 32 is taken from the unhashed area, which the binding signature does not cover.
    // The binding itself therefore still verifies, and only the right to sign is lost.
    EXPECT_EQ(outcome(noBack, kData, sig), refused(name + " is not bound to it for signing"));

    // Without any binding signature.
    auto raw = splitRaw(exported);
    std::erase_if(raw, [&, after = false](const RawPacket& p) mutable {
        after = after || p.tag == 14;
        return after && p.tag == 2;
    });
    // With no binding left the reason is the shorter one, so a missing binding can be told from a
    // binding that does not allow signing.
    EXPECT_EQ(outcome(armor("PUBLIC KEY BLOCK", joinRaw(raw)), kData, sig), refused(name + " is not bound to it"));

    // A newer binding without the signing flag.
    gpg.changeUsage(primary, 1, "SA");
    // The key is exported again because the change was made in the keyring, not in the earlier
    // export. The signature dates from before the change, so the newer flags count against older
    // signatures too.
    EXPECT_EQ(outcome(gpg.exportArmored(primary), kData, sig), refused(name + " is not bound to it for signing"));
}

TEST(OpenPgp, PrimaryKeyFlagsOfTheNewestSelfSignature) {
    Gpg gpg;
    std::string primary = gpg.genKey("Flags <f@example.test>", "ed25519", "sign");
    Bytes sig = gpg.sign(primary, kData);
    // Accepting the same signature first shows that the refusal below comes from the changed flags
    // alone. Index 0 selects the primary key, where 1 selected the subkey in the previous test.
    EXPECT_EQ(outcome(gpg.exportArmored(primary), kData, sig), primary);
    gpg.changeUsage(primary, 0, "S");
    EXPECT_EQ(outcome(gpg.exportArmored(primary), kData, sig),
              refused(fmt::format("key {} is not marked for signing", primary)));
}

TEST(OpenPgp, RevocationReasons) {
    Gpg gpg;
    struct Case {
        RevokeReason reason;
        bool earlierStands; // a signature made before the revocation
    } cases[] = {
        {RevokeReason::None, false},
        {RevokeReason::Compromised, false},
        {RevokeReason::Superseded, true},
        {RevokeReason::Retired, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reason));
        // The counter gives each case its own user ID, since all cases share one keyring.
        std::string primary = gpg.genKey(fmt::format("Revoked {} <r@example.test>", n++), "ed25519", "sign");
        Bytes before = gpg.sign(primary, kData, kSignTime);
        // Both signatures are made before the revoke call because gpg will not sign with a revoked
        // key. The time arguments, not the order of the calls, put the revocation between them.
        Bytes after = gpg.sign(primary, kData, kLatestTime);
        gpg.revoke(primary, 0, c.reason, kLaterTime);
        std::string keys = gpg.exportArmored(primary);
        std::string revoked = refused(fmt::format("key {} is revoked", primary));
        // A superseded or retired key was honest until it was given up, so its earlier signatures
        // stand. After a compromise, or with no reason given, a signature's own date proves
        // nothing, because whoever holds the key can set it.
        EXPECT_EQ(outcome(keys, kData, before), c.earlierStands ? primary : revoked);
        EXPECT_EQ(outcome(keys, kData, after), revoked);
    }
}

TEST(OpenPgp, SubkeyRevocationReasons) {
    Gpg gpg;
    struct Case {
        RevokeReason reason;
        bool earlierStands;
    } cases[] = {{RevokeReason::Compromised, false}, {RevokeReason::Superseded, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reason));
        std::string primary = gpg.genKey(fmt::format("Subrev {} <r@example.test>", n++), "ed25519", "cert");
        std::string subkey = gpg.addSubkey(primary, "ed25519", "sign");
        Bytes before = gpg.sign(subkey, kData, kSignTime);
        Bytes after = gpg.sign(subkey, kData, kLatestTime);
        // Index 1 revokes the subkey alone. The reason then names both keys, while an accepted
        // signature is still credited to the primary key.
        gpg.revoke(primary, 1, c.reason, kLaterTime);
        std::string keys = gpg.exportArmored(primary);
        std::string revoked = refused(fmt::format("subkey {} of key {} is revoked", subkey, primary));
        EXPECT_EQ(outcome(keys, kData, before), c.earlierStands ? primary : revoked);
        EXPECT_EQ(outcome(keys, kData, after), revoked);
    }
}

// Expiry times take no part: a release signed while its key was current stays
// installable after the key or the signature has expired.
TEST(OpenPgp, ExpiryIsNotChecked) {
    Gpg gpg;
    std::string primary = gpg.genKey("Expired <e@example.test>", "ed25519", "sign", "2y");
    Bytes sig = gpg.sign(primary, kData, kSignTime);
    // This signature carries its own expiry, one day after it was made, so key expiry and
    // signature expiry are covered separately.
    Bytes expiringSig = gpg.sign(primary, kData, kSignTime, {"--default-sig-expire", "1d"});
    std::string keys = gpg.exportArmored(primary);
    // Confirms that gpg itself lists the key as expired (an "e" in the second field). Without this
    // the test could pass on a key that is still current.
    ASSERT_NE(gpg.run({"--with-colons", "--list-keys", primary}).find("\npub:e:"), std::string::npos);
    EXPECT_EQ(outcome(keys, kData, sig), primary);
    EXPECT_EQ(outcome(keys, kData, expiringSig), primary);
}

TEST(OpenPgp, AttemptBudgetCountsEveryKeyAndSubkey) {
    Gpg gpg;
    // Three primary keys and two subkeys: five verifications at most.
    std::string a = gpg.genKey("A <a@example.test>", "ed25519", "sign");
    std::string b = gpg.genKey("B <b@example.test>", "ed25519", "sign");
    // An encryption subkey cannot make signatures, yet it counts towards the budget stated above.
    gpg.addSubkey(b, "cv25519", "encr");
    std::string c = gpg.genKey("C <c@example.test>", "ed25519", "sign");
    gpg.addSubkey(c, "cv25519", "encr");
    std::string keys = gpg.exportArmored(a) + gpg.exportArmored(b) + gpg.exportArmored(c);
    // The signer is left out of the trusted keys, so no attempt succeeds and ends the search
    // early.
    Bytes untrusted = gpg.sign(gpg.genKey("U <u@example.test>", "ed25519", "sign"), kData);
    // Without issuer subpackets a signature is tried with every key and subkey.
    auto raw = splitRaw(untrusted);
    // Subpacket 33 is the issuer fingerprint in the hashed area and 16 the issuer key ID in the
    // unhashed area. Both must go, as either one would name the key.
    raw[0].body = dropSubpackets(raw[0].body, {33}, {16});
    Bytes unnamed = joinRaw(raw);

    EXPECT_EQ(outcome(keys, kData, unnamed), kNoMatch);
    // One unnamed signature stays within the budget and is just no match. Two together need more
    // than five tries, and that is reported as its own error.
    EXPECT_EQ(outcome(keys, kData, concat(unnamed, unnamed)),
              "error: too many signature verification attempts");
    // Named signatures are tried first and only with the key they name.
    EXPECT_EQ(outcome(keys, kData, concat(concat(unnamed, unnamed), gpg.sign(c, kData))), c);
}

TEST(OpenPgp, SignatureWithoutCreationTime) {
    Gpg gpg;
    std::string primary = gpg.genKey("Time <t@example.test>", "ed25519", "sign");
    auto raw = splitRaw(gpg.sign(primary, kData));
    // Subpacket 2 is the creation time and lies in the hashed area, so removing it also spoils the
    // signature. The test therefore calls checkSigningKey directly, which gives its reason without
    // a signature that verifies.
    raw[0].body = dropSubpackets(raw[0].body, {2}, {});
    auto keys = pgp::parseKeys(gpg.exportArmored(primary));
    auto sigs = pgp::parseSignatures(joinRaw(raw));
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_EQ(sigs.size(), 1u);
    EXPECT_EQ(pgp::checkSigningKey(keys[0], nullptr, sigs[0]), "the signature has no creation time");
}

TEST(OpenPgp, MalformedInputs) {
    Gpg gpg;
    std::string primary = gpg.genKey("Parse <p@example.test>", "ed25519", "sign");
    std::string keys = gpg.exportArmored(primary);
    Bytes sig = gpg.sign(primary, kData);
    std::string badSum = keys;
    // The armor line that starts with "=" holds the checksum. Changing its first character leaves
    // the key data intact, so the checksum is what fails.
    badSum[badSum.find("\n=") + 2] ^= 1;
    // Text without any armor block counts as no keys at all, while a block that begins but is
    // damaged is reported as malformed. An empty signature file likewise has its own message,
    // apart from one that is cut short or is not packets.
    struct Case {
        const char* name;
        std::string keys;
        Bytes sig;
        std::string expected;
    } cases[] = {
        {"no keys", "", sig, "error: no trusted keys"},
        {"text without a key block", "hello\n", sig, "error: no trusted keys"},
        {"armor checksum", badSum, sig, "error: malformed OpenPGP data: armor checksum mismatch"},
        {"no end line", keys.substr(0, keys.find("-----END")), sig, "error: malformed OpenPGP data: armor without an end line"},
        {"empty signature file", keys, {}, "error: the signature file holds no signature"},
        {"truncated signature", keys, Bytes(sig.begin(), sig.end() - 5), "error: malformed OpenPGP data: truncated packet"},
        {"not a packet", keys, bytesOf("garbage"), "error: malformed OpenPGP data: not a packet header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.keys, kData, c.sig), c.expected);
    }
}

TEST(NodeReleaseKeys, VersionRangesOfThePinnedTable) {
    auto table = providers::node::releaseKeyTable();
    // Pins the number of entries, so adding or removing a release key has to be matched here.
    ASSERT_EQ(table.size(), 25u);
    // The cases sit on the edges of the ranges, and both ends are included: 22.4.0 is allowed and
    // 22.5.0 is not, 0.10.48 is allowed and 0.10.47 is not. One key may have several ranges with
    // gaps between them. One listed key is allowed from 0.1.0 to 999.0.0, and a fingerprint
    // outside the table is allowed nothing.
    struct Case {
        const char* fingerprint;
        const char* version;
        bool allowed;
    } cases[] = {
        {"8FCCA13FEF1D0C2E91008E09770F7A9A5AE15600", "22.5.0", false},
        {"8FCCA13FEF1D0C2E91008E09770F7A9A5AE15600", "22.4.0", true},
        {"8FCCA13FEF1D0C2E91008E09770F7A9A5AE15600", "23.8.0", true},
        {"8FCCA13FEF1D0C2E91008E09770F7A9A5AE15600", "22.1.0", true},
        {"8FCCA13FEF1D0C2E91008E09770F7A9A5AE15600", "22.0.0", false},
        {"DD8F2338BAE7501E3DD5AC78C273792F7D83545D", "0.10.48", true},
        {"DD8F2338BAE7501E3DD5AC78C273792F7D83545D", "0.10.47", false},
        {"DD8F2338BAE7501E3DD5AC78C273792F7D83545D", "0.12.18", true},
        {"DD8F2338BAE7501E3DD5AC78C273792F7D83545D", "0.12.19", false},
        {"141F07595B7B3FFE74309A937405533BE57C7D57", "17.8.0", true},
        {"141F07595B7B3FFE74309A937405533BE57C7D57", "17.8.1", false},
        {"A363A499291CBBC940DD62E41F10027AF002F8B0", "0.1.0", true},
        {"A363A499291CBBC940DD62E41F10027AF002F8B0", "999.0.0", true},
        {"0000000000000000000000000000000000000000", "22.4.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.fingerprint, c.version));
        EXPECT_EQ(providers::node::keyMaySign(table, c.fingerprint, c.version), c.allowed);
    }
}

TEST(NodeReleaseKeys, AcceptanceFollowsTheTable) {
    Gpg gpg;
    std::string ranged = gpg.genKey("Ranged <r@example.test>", "ed25519", "cert");
    std::string subkey = gpg.addSubkey(ranged, "ed25519", "sign");
    std::string every = gpg.genKey("Every <e@example.test>", "rsa2048", "sign");
    std::string unlisted = gpg.genKey("Unlisted <u@example.test>", "ed25519", "sign");
    // A local table lets the generated keys take the place of the pinned ones. An empty range
    // string allows every version tried here; otherwise ranges are separated by semicolons.
    const providers::node::ReleaseKeyRule table[] = {
        {every, ""},
        {ranged, "22.1.0-22.4.0; 23.8.0-23.9.0"},
    };
    std::string keys = gpg.exportArmored(ranged) + gpg.exportArmored(every) + gpg.exportArmored(unlisted);
    Bytes byRanged = gpg.sign(subkey, kData);
    Bytes byEvery = gpg.sign(every, kData);
    Bytes byUnlisted = gpg.sign(unlisted, kData);
    auto accept = [&](const char* version) { return providers::node::releaseKeyAcceptor(version, table); };

    // The table lists the primary key although its subkey signed, so the rule is looked up by the
    // primary fingerprint. 22.4.0 is the upper end of the first range and still counts.
    EXPECT_EQ(outcome(keys, kData, byRanged, accept("22.4.0")), ranged);
    // 22.5.0 falls in the gap between 22.4.0 and 23.8.0.
    EXPECT_EQ(outcome(keys, kData, byRanged, accept("22.5.0")),
              refused(fmt::format("key {} is not trusted for this release", ranged)));
    EXPECT_EQ(outcome(keys, kData, byEvery, accept("99.1.0")), every);
    // Being among the trusted keys is not enough: a key the table does not list is refused with
    // the same reason as one outside its range.
    EXPECT_EQ(outcome(keys, kData, byUnlisted, accept("22.4.0")),
              refused(fmt::format("key {} is not trusted for this release", unlisted)));
    // A refused signer is passed over for an accepted one later in the file.
    EXPECT_EQ(outcome(keys, kData, concat(byRanged, byEvery), accept("22.5.0")), every);
}

} // namespace

namespace {

// SHA-1 still serves a key owner's own certifications, but not a signature over a
// document that someone else may have prepared.
TEST(OpenPgp, HashAlgorithms) {
    Gpg gpg;
    std::string primary = gpg.genKey("Hashes <h@example.test>", "rsa2048", "sign");
    std::string keys = gpg.exportArmored(primary);
    EXPECT_EQ(outcome(keys, kData, gpg.sign(primary, kData, kSignTime, {"--digest-algo", "SHA512"})), primary);
    // A SHA-1 signature over data is treated as no match, not as a verified signature with a
    // refused signer.
    EXPECT_EQ(outcome(keys, kData, gpg.sign(primary, kData, kSignTime, {"--digest-algo", "SHA1"})), kNoMatch);

    // A key whose only self-signature is made with SHA-1.
    gpg.run({"--cert-digest-algo", "SHA1", "--quick-gen-key", "Old <o@example.test>", "ed25519", "sign", "never"}, "",
            kKeyTime);
    // This key was made through run to pass an extra option, so its fingerprint is looked up by
    // user ID.
    std::string old = gpg.fingerprints("o@example.test").front();
    // Digest algorithm 2 is SHA-1. The check makes sure gpg obeyed the option; otherwise the last
    // expectation would prove nothing about old self-signatures.
    ASSERT_NE(gpg.run({"--list-packets"}, textOf(gpg.exportBinary(old))).find("digest algo 2,"), std::string::npos);
    EXPECT_EQ(outcome(gpg.exportArmored(old), kData, gpg.sign(old, kData)), old);
}

} // namespace
