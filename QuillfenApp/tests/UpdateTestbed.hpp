/*
 * Builds in memory and on disk what an updater needs to be tried end to end. A test packs a bundle
 * into archive bytes, signs those bytes with a fresh key, puts the signature, length and URL into
 * an item, and wraps the items in a feed. The updater under test is given the matching raw public
 * key. The bytes signed must be the ones served, since a signature holds for one exact content.
 */
#pragma once
// The road an update takes, for the tests that follow it: a signing key, an appcast with
// its items, and app bundles that tell their version, packed as a release is.
#include "runtimes/Downloads.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen::app::updatetest {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

// An Ed25519 key pair made for one test.
class SigningKey {
public:
    SigningKey() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key_);
        EVP_PKEY_CTX_free(ctx);
    }
    ~SigningKey() { EVP_PKEY_free(key_); }
    std::array<std::uint8_t, 32> publicKey() const {
        std::array<std::uint8_t, 32> raw{};
        size_t size = raw.size();
        EVP_PKEY_get_raw_public_key(key_, raw.data(), &size);
        return raw;
    }
    std::string sign(std::string_view bytes) const {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        unsigned char signature[64];
        size_t size = sizeof signature;
        // The digest stays null because Ed25519 does its own hashing; for the same reason the
        // message is signed in one call, not fed in pieces.
        EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(md, signature, &size, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        EVP_MD_CTX_free(md);
        // The 64 raw bytes become 88 characters of base64, which fit in an XML attribute.
        return runtimes::downloads::base64Encode(std::string_view(reinterpret_cast<const char*>(signature), size));
    }

private:
    EVP_PKEY* key_ = nullptr;
};

inline std::string appcast(const std::string& items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>Quillfen</title>)" +
           items + "</channel></rss>";
}

// Text goes in unescaped, so callers pass values already fit for XML, and a description without
// "]]>". An empty display or description leaves its element out.
inline std::string item(const std::string& version, const std::string& url, std::uint64_t length,
                 const std::optional<std::string>& signature, const std::string& display = "",
                 const std::string& description = "") {
    std::string enclosure = "<enclosure url=\"" + url + "\" length=\"" + std::to_string(length) +
                            "\" type=\"application/octet-stream\"";
    // Without a signature the attribute is absent rather than empty, which gives an unsigned item.
    if (signature) {
        enclosure += " sparkle:edSignature=\"" + *signature + "\"";
    }
    return "<item><title>" + version + "</title><sparkle:version>" + version + "</sparkle:version>" +
           (display.empty() ? "" : "<sparkle:shortVersionString>" + display + "</sparkle:shortVersionString>") +
           (description.empty() ? "" : "<description><![CDATA[" + description + "]]></description>") + enclosure +
           "/></item>";
}

// A bundle folder with a marker file telling its version.
inline void makeBundle(const fs::path& bundle, const std::string& version) {
    fs::create_directories(bundle / "Contents/MacOS");
    qtest::writeFile(bundle / "Contents/Info.plist", "<plist><dict><key>CFBundleShortVersionString</key><string>" +
                                                         version + "</string></dict></plist>\n");
    // Tests read this file back to see which version is in place: "1.0\n" before an install,
    // "2.0\n" after.
    qtest::writeFile(bundle / "Contents/MacOS/marker", version + "\n");
}

// A bundle of the version, made in `folder` and packed there as update.tar.gz; its bytes.
inline std::string packedBundle(const fs::path& folder, const std::string& version) {
    // Comes first because it also creates the folder that tar writes into.
    makeBundle(folder / "Quillfen.app", version);
    qtest::Process::Options tar;
    // With -C the entries start at Quillfen.app/ instead of carrying the path of the test's
    // folder.
    tar.argv = {"/usr/bin/tar", "-czf", (folder / "update.tar.gz").string(), "-C", folder.string(), "Quillfen.app"};
    EXPECT_EQ(qtest::Process(tar).finish().exitCode, 0);
    return qtest::readFile(folder / "update.tar.gz");
}

} // namespace quillfen::app::updatetest
