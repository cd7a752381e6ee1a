/*
 * Supplies the tests with a Config whose publisher addresses lead to one loopback server, and with
 * two fixture tools served from it. fixtureConfig reads a JSON document, derives the addresses
 * from its "base", and lets optional members replace timings, keys, roots and Apple's programs.
 * Each fixture tool is a ToolInfo paired with a FixtureProvider, which builds its listing and
 * archive addresses from the same base and checks archives through the shared checksum code.
 */
#include "runtimes/testbed/Fixtures.hpp"

#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <nlohmann/json.hpp>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/http/HttpClient.hpp"

namespace quillfen::runtimes::testbed {

namespace {

// A tool whose releases, archives and published checksums are served by the fixture
// server: <base>/<tool>/releases-<target>.json lists them, and each archive
// <base>/<tool>/<version>/<tool>-<version>.tar.gz has a ".sha256" list beside it.
class FixtureProvider final : public Provider {
public:
    FixtureProvider(const ToolInfo& info, std::string base) : info_(info), base_(std::move(base)) {}

    const ToolInfo& info() const override { return info_; }

    std::vector<Release> releases(FetchContext& context) const override {
        // The fixture's builds run anywhere: a Linux host reads the first listing.
        std::string url = listingUrl(base_, name(), !targets::isApple(context.target) ? 0 : context.target);
        auto text = http::getText(*context.http, url);
        if (!text) {
            throw Error::message(fmt::format("{} publishes no listing", name()));
        }
        // The context adds the address to a parse error, so a broken fixture listing can be told
        // apart from the others.
        return errors::context("reading the JSON from " + url, [&] { return Release::deserializeList(*text); });
    }

    // For tool "fixture" and version "1.2.0" the address is
    // <base>/fixture/1.2.0/fixture-1.2.0.tar.gz. Nothing is fetched here, and the size limit works
    // out to 536870912 bytes.
    Asset asset(FetchContext&, const Release& release) const override {
        std::string file = fmt::format("{}-{}.tar.gz", name(), release.version);
        return Asset{.url = fmt::format("{}/{}/{}/{}", base_, name(), http::encodePathSegment(release.version), file),
                     .file_name = file,
                     .stripLevels = 1,
                     .max_bytes = 512ull * 1024 * 1024,
                     .format = ArchiveFormat::tar_gz};
    }

    // The archive's path is not needed: the caller passes the digest it has, and that is checked
    // against the published ".sha256" list. The result is a single proof.
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path&, std::string_view sha256) const override {
        return {checksums::verifyPublished(*context.http, fmt::format("{} {}", name(), release.version), asset,
                                            ".sha256", sha256)};
    }

private:
    // Held by reference, so the ToolInfo must outlive the provider; the two constants below do, as
    // they last for the whole program.
    const ToolInfo& info_;
    std::string base_;
};

const ToolInfo kFixture{.name = "fixture",
                        .description = "A fixture tool served by the loopback test server",
                        .pinFiles = {".fixture-version"},
                        .aliases = {"fixture-tool"},
                        .binDirs = {"bin"},
                        .envVars = {},
                        .probe = {"bin/fixture", {"--version"}},
                        .fromIndex = false};
// Differs from kFixture mainly in fromIndex, so both kinds of tool are covered. It has no pin
// files and no aliases.
const ToolInfo kFixtureIndexed{.name = "fixture-indexed",
                               .description = "A fixture tool listed in the product index",
                               .pinFiles = {},
                               .aliases = {},
                               .binDirs = {"bin"},
                               .envVars = {},
                               .probe = {"bin/fixture-indexed", {"--version"}},
                               .fromIndex = true};

} // namespace

// Target 0 for "fixture" gives <base>/fixture/releases-0.json, the listing that non-Apple targets
// read.
std::string listingUrl(std::string_view base, std::string_view tool, uint32_t target) {
    return fmt::format("{}/{}/releases-{}.json", base, tool, target);
}

Config fixtureConfig(std::string_view configText) {
    auto doc = nlohmann::json::parse(configText);
    Config config;
    std::string base = doc.at("base").get<std::string>();
    // "https://127.0.0.1:<port>": the API host is the same server.
    config.githubApiHost = base.substr(std::string_view("https://").size());
    config.githubDownloadBase = base + "/download";
    config.caFile = doc.at("ca_file").get<std::string>();
    // Sigstore's trusted root comes from a TUF repository on the same server, started by
    // the initial root metadata the tests made; without one every check fails closed.
    config.sigstoreTufUrl = base + "/tuf";
    config.indexBase = base + "/v1/";
    // Cleared first, so a root that Config holds by default cannot stay in use when the document
    // names none. A file that cannot be opened also leaves it empty.
    config.sigstoreTufRoot.clear();
    if (doc.contains("tuf_root_file")) {
        std::ifstream in(doc["tuf_root_file"].get<std::string>(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        config.sigstoreTufRoot = text.str();
    }
    config.caPath = "";
    // Returns the fallback when the key is absent. The calls below pass Config's current value, so
    // an unset timeout keeps its default.
    auto ms = [&](const char* key, std::chrono::milliseconds fallback) {
        return doc.contains(key) ? std::chrono::milliseconds(doc[key].get<int64_t>()) : fallback;
    };
    // One value fills all three pauses, and it defaults to a millisecond so that waiting hardly
    // slows a test.
    auto pause = ms("pause_ms", std::chrono::milliseconds(1));
    config.timing.pauses = {pause, pause, pause};
    config.timing.head = ms("head_timeout_ms", config.timing.head);
    config.timing.whole = ms("whole_timeout_ms", config.timing.whole);
    config.probeTime = ms("probe_timeout_ms", config.probeTime);

    // The publishers' sites, each under its own folder of the server.
    config.goDownloadSite = base + "/go.dev";
    config.goArchiveBase = base + "/dl/go";
    config.goSumdbBase = base + "/sumdb";
    config.denoSite = base + "/deno.com";
    config.denoDownloadBase = base + "/dl.deno.land";
    config.dartStorageBase = base + "/storage";
    const std::string host = config.githubApiHost;
    config.dotnetHosts = {host, host};
    config.dotnetIndexUrl = base + "/dotnet/release-metadata/releases-index.json";
    // Test keys and roots, only when the test gives them.
    if (doc.contains("go_sumdb_key")) {
        config.goSumdbKey = doc["go_sumdb_key"].get<std::string>();
    }
    if (doc.contains("dotnet_root_file")) {
        // Opened in binary mode and copied byte for byte, as DER is not text.
        std::ifstream in(doc["dotnet_root_file"].get<std::string>(), std::ios::binary);
        config.dotnetRootDer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    config.installTarget = doc.contains("install_target") ? doc["install_target"].get<uint32_t>() : 0;
    if (doc.contains("codesign")) {
        config.tools = config.tools.with(platform::MacTool::codesign, doc["codesign"].get<std::string>());
    }
    // Apple's programs by name ("xcrun", "sysctl", ...), each pointed at a fake.
    if (doc.contains("tools")) {
        // Each name is compared with the names of all MacTool values, and with() returns the
        // changed set, which is assigned back. This runs after the "codesign" member, so an entry
        // here for the same tool wins.
        for (const auto& [name, path] : doc["tools"].items()) {
            for (size_t i = 0; i < platform::kMacToolCount; ++i) {
                auto tool = static_cast<platform::MacTool>(i);
                if (platform::ToolPaths::name(tool) == name) {
                    config.tools = config.tools.with(tool, path.get<std::string>());
                }
            }
        }
    }
    // The Xcode listing and Apple's download host on the same server.
    config.xcodeListingHost = host;
    config.appleServicesHost = host;
    // Apple's own hosts answer as localhost, so 127.0.0.1 stands for every other host.
    const std::string apple = "localhost" + host.substr(host.find(':'));
    config.appleDownloadHost = apple;
    config.appleDomain = apple;
    if (doc.contains("apps_dir")) {
        config.appsDir = doc["apps_dir"].get<std::string>();
    }
    if (doc.contains("apple_root_ca_sha256")) {
        config.appleRootCaSha256 = doc["apple_root_ca_sha256"].get<std::string>();
    }
    // Node.js, Adoptium, Julia and Zig under the server too, with the test keys.
    config.nodeDistBase = base + "/node/dist";
    config.adoptiumApiBase = base + "/adoptium/v3";
    config.juliaDownloadBase = base + "/julia";
    config.juliaDomain = host;
    config.zigDownloadBase = base + "/zig";
    // A missing key gives an empty string, which is still assigned below, so none of Config's own
    // values remain in these trust fields.
    auto text = [&](const char* key) { return doc.contains(key) ? doc[key].get<std::string>() : std::string(); };
    config.trust.nodeReleaseKeys = text("node_keys");
    config.trust.nodeKeyVersions.clear();
    if (doc.contains("node_key_versions")) {
        // Each rule is an array whose first two elements are strings; at() throws if one is
        // missing. The list was cleared above, so only the document's rules apply.
        for (const auto& rule : doc["node_key_versions"]) {
            config.trust.nodeKeyVersions.emplace_back(rule.at(0).get<std::string>(), rule.at(1).get<std::string>());
        }
    }
    config.trust.adoptiumKey = text("adoptium_key");
    config.trust.juliaKey = text("julia_key");
    config.trust.juliaKeyFingerprint = text("julia_key_fingerprint");
    config.trust.zigMinisignKey = text("zig_minisign_key");

    // Allocated once and never deleted, so the raw pointers placed in extraTools stay valid for
    // every Config until the process ends.
    static auto* fixture = new FixtureProvider(kFixture, base);
    static auto* indexed = new FixtureProvider(kFixtureIndexed, base);
    config.extraTools = {{&kFixture, fixture}, {&kFixtureIndexed, indexed}};
    return config;
}

} // namespace quillfen::runtimes::testbed
