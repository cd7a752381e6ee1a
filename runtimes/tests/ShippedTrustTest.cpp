// The trust material the installer ships, read with its own readers: each key parses and
// carries the expected fingerprint and a self-certification that verifies, and the TUF
// root is signed by a threshold of its own root keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/minisign/Minisign.hpp"
#include "runtimes/src/pgp/Verify.hpp"
#include "runtimes/src/providers/node/ReleaseKeys.hpp"
#include "runtimes/src/tuf/Tuf.hpp"

using namespace quillfen::runtimes;

namespace {

// True when one certification of one of the key's user IDs verifies with its primary key.
bool selfCertified(const pgp::Key& key) {
    for (const auto& uid : key.user_ids) {
        for (const auto& signature : uid.signatures) {
            if (pgp::verifyKeySignature(key.primary, signature, key.primary, nullptr, &uid)) {
                return true;
            }
        }
    }
    return false;
}

std::set<std::string> fingerprints(const std::vector<pgp::Key>& keys) {
    std::set<std::string> out;
    for (const auto& key : keys) {
        out.insert(key.primary.fingerprintHex());
    }
    return out;
}

} // namespace

TEST(ShippedTrust, NodeReleaseKeysAreTheTablesKeys) {
    const auto keys = pgp::parseKeys(defaultTrust().nodeReleaseKeys);
    // Every key of the table ships, in the table's order.
    const auto table = providers::node::releaseKeyTable();
    ASSERT_EQ(keys.size(), table.size());
    ASSERT_EQ(keys.size(), 25u);
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string fingerprint = keys[i].primary.fingerprintHex();
        EXPECT_EQ(fingerprint, table[i].fingerprint);
        EXPECT_TRUE(selfCertified(keys[i])) << fingerprint;
    }
    const std::set<std::string> expected = {
        "108F52B48DB57BB0CC439B2997B01419BD92F80A", "141F07595B7B3FFE74309A937405533BE57C7D57",
        "1C050899334244A8AF75E53792EF661D867B9DFA", "4ED778F539E3634C779C87C6D7062848A1AB005C",
        "56730D5401028683275BD23C23EFEFE93C4CFFFE", "5BE8A3F6C8A5C01D106C0AD820B1A390B168D356",
        "61FC681DFB92A079F1685E77973F295594EC4689", "655F3B5C1FB3FA8D1A0CA6BDE4A7D232B936D2FD",
        "71DCFD284A79C3B38668286BC97EC7A07EDE3FC1", "74F12602B6F1C4E913FAA37AD3A89613643B6201",
        "77984A986EBC2AA786BC0F66B01FBB92821C587A", "890C08DB8579162FEE0DF9DB8BEAB4DFCF555EF4",
        "8FCCA13FEF1D0C2E91008E09770F7A9A5AE15600", "94AE36675C464D64BAFA68DD7434390BDBE9B9C5",
        "A363A499291CBBC940DD62E41F10027AF002F8B0", "A48C2BEE680E841632CD4E44F07496B3EB3C1762",
        "B9AE9905FFD7803F25714661B63B535A4C206CA9", "B9E2F5981AA6E0CD28160D9FF13993A75599653C",
        "C0D6248439F1D5604AAFFB4021D900FFDB233756", "C4F0DFFF4E8C1A8236409D08E73BC641CC11F4C8",
        "C82FA3AE1CBEDC6BE46B9360C43CEC45C17AB93C", "CC68F5A3106FF448322E48ED27F5E38D5B0A215F",
        "DD792F5973C6DE52C432CBDAC77ABFA00DDBF2B7", "DD8F2338BAE7501E3DD5AC78C273792F7D83545D",
        "FD3A5288F042B6850C66B31F09FE44734EB7990E"};
    EXPECT_EQ(fingerprints(keys), expected);
}

TEST(ShippedTrust, JuliaKey) {
    const TrustAnchors trust = defaultTrust();
    // The armored block as the Julia project publishes it.
    EXPECT_EQ(trust.juliaKey.size(), 1635u);
    const auto keys = pgp::parseKeys(trust.juliaKey);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].primary.fingerprintHex(), "64B779A570972FFF7BFC2B54EAD471E1A1F2C10A");
    EXPECT_EQ(keys[0].primary.fingerprintHex(), trust.juliaKeyFingerprint);
    EXPECT_TRUE(selfCertified(keys[0]));
}

TEST(ShippedTrust, AdoptiumKey) {
    const auto keys = pgp::parseKeys(defaultTrust().adoptiumKey);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].primary.fingerprintHex(), "3B04D753C9050D9A5D343F39843C48A565F8F04B");
    EXPECT_TRUE(selfCertified(keys[0]));
}

TEST(ShippedTrust, ZigMinisignKey) {
    const auto key = minisign::decodePublicKey(defaultTrust().zigMinisignKey);
    // The key ID as minisign shows it (D900E7558DAD3A86) is stored little-endian.
    const minisign::KeyId expected{0x86, 0x3A, 0xAD, 0x8D, 0x55, 0xE7, 0x00, 0xD9};
    EXPECT_EQ(key.key_id, expected);
}

TEST(ShippedTrust, SigstoreRootSignsItself) {
    const std::string root = Config{}.sigstoreTufRoot;
    ASSERT_FALSE(root.empty());
    EXPECT_NO_THROW(tuf::readRoot(root));
    // Changed signed metadata no longer meets the threshold.
    std::string changed = root;
    const size_t at = changed.find("\"version\": 14");
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, 13, "\"version\": 15");
    EXPECT_THROW(tuf::readRoot(changed), Error);
}
