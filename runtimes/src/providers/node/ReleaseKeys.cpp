/*
 * Decides which Node.js release key may sign which version. A rule pairs a primary key's
 * fingerprint with version ranges, and releaseKeyAcceptor wraps a rule table and one version into
 * the callback that signature verification asks about a signer. The callback applies the rule
 * first and only then hands over to pgp::acceptSigner. The built-in table is also exported as
 * plain string pairs, the shape in which Node's verify() reads its rules from the configuration.
 */
#include "runtimes/src/providers/node/ReleaseKeys.hpp"

#include <fmt/format.h>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/Version.hpp"

namespace quillfen::runtimes::providers::node {
namespace {

// Fingerprints are compared as exact text, so keep them in upper-case hex without spaces. Give a
// key a single row, because keyMaySign stops at the first match; further ranges go into the same
// string, separated by a semicolon and one space.
constexpr ReleaseKeyRule kReleaseKeys[] = {
    {"5BE8A3F6C8A5C01D106C0AD820B1A390B168D356", ""},
    {"DD792F5973C6DE52C432CBDAC77ABFA00DDBF2B7", ""},
    {"CC68F5A3106FF448322E48ED27F5E38D5B0A215F", ""},
    {"890C08DB8579162FEE0DF9DB8BEAB4DFCF555EF4", ""},
    {"C82FA3AE1CBEDC6BE46B9360C43CEC45C17AB93C", ""},
    {"108F52B48DB57BB0CC439B2997B01419BD92F80A", ""},
    {"655F3B5C1FB3FA8D1A0CA6BDE4A7D232B936D2FD", ""},
    {"A363A499291CBBC940DD62E41F10027AF002F8B0", ""},
    {"141F07595B7B3FFE74309A937405533BE57C7D57", "14.20.1; 17.8.0; 18.3.0"},
    {"1C050899334244A8AF75E53792EF661D867B9DFA", "15.2.0-15.4.0"},
    {"4ED778F539E3634C779C87C6D7062848A1AB005C",
     "6.17.1; 8.16.1-8.16.2; 10.15.3-10.22.1; 11.5.0-11.14.0; 12.0.0-12.22.5; 13.0.0-13.8.0; 14.0.0-14.21.1; "
     "15.0.0-15.10.0; 16.0.0-16.20.0; 17.0.0-17.9.0; 18.0.0-18.15.0"},
    {"56730D5401028683275BD23C23EFEFE93C4CFFFE", "7.6.0-7.9.0"},
    {"61FC681DFB92A079F1685E77973F295594EC4689", "16.18.0; 18.12.1"},
    {"71DCFD284A79C3B38668286BC97EC7A07EDE3FC1", "7.0.0; 8.0.0-8.6.0; 9.0.0; 10.0.0; 11.0.0"},
    {"74F12602B6F1C4E913FAA37AD3A89613643B6201",
     "12.22.7; 14.17.0-14.21.0; 15.6.0-15.12.0; 16.3.0-16.16.0; 17.3.0; 18.4.0-18.17.0"},
    {"77984A986EBC2AA786BC0F66B01FBB92821C587A", "8.9.0-8.10.0"},
    {"8FCCA13FEF1D0C2E91008E09770F7A9A5AE15600",
     "10.5.0-10.12.0; 11.1.0-11.13.0; 12.1.0-12.18.0; 13.0.1-13.13.0; 14.2.0-14.18.0; 15.1.0-15.11.0; "
     "16.1.0-16.17.0; 17.0.1-17.4.0; 18.1.0-18.19.0; 19.3.0-19.8.1; 20.1.0-20.18.0; 21.1.0-21.7.1; "
     "22.1.0-22.4.0; 23.8.0-23.9.0; 24.7.0-24.12.0"},
    {"94AE36675C464D64BAFA68DD7434390BDBE9B9C5", "7.3.0-7.7.4; 8.3.0-8.8.1; 9.1.0"},
    {"A48C2BEE680E841632CD4E44F07496B3EB3C1762", "11.4.0-11.12.0; 12.3.0-12.12.0; 13.3.0-13.14.0"},
    {"B9AE9905FFD7803F25714661B63B535A4C206CA9", "6.14.3; 7.1.0-7.10.1; 8.1.4-8.11.3; 9.2.0-9.11.2; 10.4.1"},
    {"B9E2F5981AA6E0CD28160D9FF13993A75599653C",
     "10.15.1; 11.15.0; 12.16.2-12.19.0; 13.7.0-13.10.0; 14.3.0-14.8.0; 15.3.0"},
    {"C0D6248439F1D5604AAFFB4021D900FFDB233756", "18.20.5-18.20.7; 22.10.0-22.17.0; 23.1.0-23.11.0; 24.0.1-24.2.0"},
    {"C4F0DFFF4E8C1A8236409D08E73BC641CC11F4C8",
     "4.4.7-4.9.1; 6.9.1-6.16.0; 7.8.0; 8.5.0-8.17.0; 9.3.0-9.11.1; 10.1.0-10.24.1; 11.6.0-11.8.0; "
     "12.14.0-12.22.6; 13.2.0-13.12.0; 14.6.0-14.17.6; 15.14.0; 18.14.2; 19.7.0"},
    {"DD8F2338BAE7501E3DD5AC78C273792F7D83545D",
     "0.10.48-0.12.18; 4.6.1; 6.9.0-6.17.0; 8.1.0-8.15.1; 9.7.0-9.7.1; 10.9.0-10.15.2; 11.3.0-11.10.1"},
    {"FD3A5288F042B6850C66B31F09FE44734EB7990E", "7.2.0-7.2.1; 8.2.0-8.2.1"},
};

// Both ends of a range are included, and a single version is a range whose ends are equal. For
// "12.22.7; 14.17.0-14.21.0" and version 14.18.0, the first piece fails its upper bound and the
// second one matches.
bool inRanges(std::string_view ranges, std::string_view version) {
    while (!ranges.empty()) {
        size_t end = ranges.find("; ");
        std::string_view range = ranges.substr(0, end);
        // The rest is advanced before the piece is examined, so the loop ends after the last one,
        // where find gives npos and the rest becomes empty.
        ranges = end == std::string_view::npos ? std::string_view() : ranges.substr(end + 2);
        // The split is at the first hyphen, so a bound cannot itself contain one, as a prerelease
        // version would.
        size_t dash = range.find('-');
        std::string_view first = range.substr(0, dash);
        std::string_view last = dash == std::string_view::npos ? first : range.substr(dash + 1);
        if (version::compare(version, first) >= 0 && version::compare(version, last) <= 0) {
            return true;
        }
    }
    return false;
}

} // namespace

std::span<const ReleaseKeyRule> releaseKeyTable() { return kReleaseKeys; }

bool keyMaySign(std::span<const ReleaseKeyRule> table, std::string_view fingerprint, std::string_view version) {
    for (const auto& rule : table) {
        if (rule.fingerprint == fingerprint) {
            // An empty range text means the key may sign any version. It has to be tested here,
            // because inRanges answers false for an empty text.
            return rule.versions.empty() || inRanges(rule.versions, version);
        }
    }
    // A key without a row is refused, so adding a key to the key ring alone is not enough; it
    // needs a rule too.
    return false;
}

// Returns nothing to refuse the signer and otherwise whatever pgp::acceptSigner decides, so
// passing the version rule is necessary but not sufficient.
std::optional<std::string> verifyWithReleaseKey(const pgp::Key& key, const pgp::Subkey* subkey,
                                                   const pgp::Signature& signature, pgp::RejectionReason& reason,
                                                   std::string_view version,
                                                   std::span<const ReleaseKeyRule> table) {
    // The rule is the primary key's, also when one of its subkeys signed.
    const std::string fingerprint = key.primary.fingerprintHex();
    if (!keyMaySign(table, fingerprint, version)) {
        // A reason that is already set is kept, so the first rejection is the one reported when
        // several signatures are tried.
        if (!reason) {
            reason = fmt::format("key {} is not trusted for this release", fingerprint);
        }
        return std::nullopt;
    }
    return pgp::acceptSigner(key, subkey, signature, reason);
}

pgp::Acceptor releaseKeyAcceptor(std::string version, std::span<const ReleaseKeyRule> table) {
    // The version is moved into the callback and owned by it, but the table is captured as a span.
    // Whoever keeps the callback must keep the table's rows alive for as long as it may be called.
    return [version = std::move(version), table](const pgp::Key& key, const pgp::Subkey* subkey,
                                                 const pgp::Signature& signature, pgp::RejectionReason& reason) {
        return verifyWithReleaseKey(key, subkey, signature, reason, version, table);
    };
}

} // namespace quillfen::runtimes::providers::node

namespace quillfen::runtimes {

std::string nodeBuiltinKeys() { return std::string(providers::node::releaseKeys()); }

// Copies each row into owned strings, in table order, so the result does not depend on the table's
// storage. Node's verify() builds its rules from pairs of this shape, fingerprint first and ranges
// second.
std::vector<std::pair<std::string, std::string>> nodeBuiltinKeyVersions() {
    std::vector<std::pair<std::string, std::string>> rules;
    for (const auto& rule : providers::node::releaseKeyTable()) {
        rules.emplace_back(rule.fingerprint, rule.versions);
    }
    return rules;
}

} // namespace quillfen::runtimes
