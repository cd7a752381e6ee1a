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
        std::string url = listing_url(base_, name(), !targets::is_apple(context.target) ? 0 : context.target);
        auto text = http::get_text(*context.http, url);
        if (!text) {
            throw Error::message(fmt::format("{} publishes no listing", name()));
        }
        return errors::context("reading the JSON from " + url, [&] { return Release::deserialize_list(*text); });
    }

    Asset asset(FetchContext&, const Release& release) const override {
        std::string file = fmt::format("{}-{}.tar.gz", name(), release.version);
        return Asset{.url = fmt::format("{}/{}/{}/{}", base_, name(), http::encode_path_segment(release.version), file),
                     .file_name = file,
                     .strip_levels = 1,
                     .max_bytes = 512ull * 1024 * 1024,
                     .format = ArchiveFormat::tar_gz};
    }

    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path&, std::string_view sha256) const override {
        return {checksums::verify_published(*context.http, fmt::format("{} {}", name(), release.version), asset,
                                            ".sha256", sha256)};
    }

private:
    const ToolInfo& info_;
    std::string base_;
};

const ToolInfo kFixture{.name = "fixture",
                        .description = "A fixture tool served by the loopback test server",
                        .pin_files = {".fixture-version"},
                        .aliases = {"fixture-tool"},
                        .bin_dirs = {"bin"},
                        .env_vars = {},
                        .probe = {"bin/fixture", {"--version"}},
                        .from_index = false};
const ToolInfo kFixtureIndexed{.name = "fixture-indexed",
                               .description = "A fixture tool listed in the product index",
                               .pin_files = {},
                               .aliases = {},
                               .bin_dirs = {"bin"},
                               .env_vars = {},
                               .probe = {"bin/fixture-indexed", {"--version"}},
                               .from_index = true};

} // namespace

std::string listing_url(std::string_view base, std::string_view tool, uint32_t target) {
    return fmt::format("{}/{}/releases-{}.json", base, tool, target);
}

Config fixture_config(std::string_view configText) {
    auto doc = nlohmann::json::parse(configText);
    Config config;
    std::string base = doc.at("base").get<std::string>();
    // "https://127.0.0.1:<port>": the API host is the same server.
    config.github_api_host = base.substr(std::string_view("https://").size());
    config.github_download_base = base + "/download";
    config.ca_file = doc.at("ca_file").get<std::string>();
    // Sigstore's trusted root comes from a TUF repository on the same server, started by
    // the initial root metadata the tests made; without one every check fails closed.
    config.sigstore_tuf_url = base + "/tuf";
    config.index_base = base + "/v1/";
    config.sigstore_tuf_root.clear();
    if (doc.contains("tuf_root_file")) {
        std::ifstream in(doc["tuf_root_file"].get<std::string>(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        config.sigstore_tuf_root = text.str();
    }
    config.ca_path = "";
    auto ms = [&](const char* key, std::chrono::milliseconds fallback) {
        return doc.contains(key) ? std::chrono::milliseconds(doc[key].get<int64_t>()) : fallback;
    };
    auto pause = ms("pause_ms", std::chrono::milliseconds(1));
    config.timing.pauses = {pause, pause, pause};
    config.timing.head = ms("head_timeout_ms", config.timing.head);
    config.timing.whole = ms("whole_timeout_ms", config.timing.whole);

    // The publishers' sites, each under its own folder of the server.
    config.go_download_site = base + "/go.dev";
    config.go_archive_base = base + "/dl/go";
    config.go_sumdb_base = base + "/sumdb";
    config.deno_site = base + "/deno.com";
    config.deno_download_base = base + "/dl.deno.land";
    config.dart_storage_base = base + "/storage";
    const std::string host = config.github_api_host;
    config.dotnet_hosts = {host, host};
    config.dotnet_index_url = base + "/dotnet/release-metadata/releases-index.json";
    // Test keys and roots, only when the test gives them.
    if (doc.contains("go_sumdb_key")) {
        config.go_sumdb_key = doc["go_sumdb_key"].get<std::string>();
    }
    if (doc.contains("dotnet_root_file")) {
        std::ifstream in(doc["dotnet_root_file"].get<std::string>(), std::ios::binary);
        config.dotnet_root_der.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    config.install_target = doc.contains("install_target") ? doc["install_target"].get<uint32_t>() : 0;
    if (doc.contains("codesign")) {
        config.tools = config.tools.with(platform::MacTool::codesign, doc["codesign"].get<std::string>());
    }
    // Apple's programs by name ("xcrun", "sysctl", ...), each pointed at a fake.
    if (doc.contains("tools")) {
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
    config.xcode_listing_host = host;
    config.apple_services_host = host;
    // Apple's own hosts answer as localhost, so 127.0.0.1 stands for every other host.
    const std::string apple = "localhost" + host.substr(host.find(':'));
    config.apple_download_host = apple;
    config.apple_domain = apple;
    if (doc.contains("apps_dir")) {
        config.apps_dir = doc["apps_dir"].get<std::string>();
    }
    if (doc.contains("apple_root_ca_sha256")) {
        config.apple_root_ca_sha256 = doc["apple_root_ca_sha256"].get<std::string>();
    }
    // Node.js, Adoptium, Julia and Zig under the server too, with the test keys.
    config.node_dist_base = base + "/node/dist";
    config.adoptium_api_base = base + "/adoptium/v3";
    config.julia_download_base = base + "/julia";
    config.julia_domain = host;
    config.zig_download_base = base + "/zig";
    auto text = [&](const char* key) { return doc.contains(key) ? doc[key].get<std::string>() : std::string(); };
    config.trust.node_release_keys = text("node_keys");
    config.trust.node_key_versions.clear();
    if (doc.contains("node_key_versions")) {
        for (const auto& rule : doc["node_key_versions"]) {
            config.trust.node_key_versions.emplace_back(rule.at(0).get<std::string>(), rule.at(1).get<std::string>());
        }
    }
    config.trust.adoptium_key = text("adoptium_key");
    config.trust.julia_key = text("julia_key");
    config.trust.julia_key_fingerprint = text("julia_key_fingerprint");
    config.trust.zig_minisign_key = text("zig_minisign_key");

    static auto* fixture = new FixtureProvider(kFixture, base);
    static auto* indexed = new FixtureProvider(kFixtureIndexed, base);
    config.extra_tools = {{&kFixture, fixture}, {&kFixtureIndexed, indexed}};
    return config;
}

} // namespace quillfen::runtimes::testbed
