#pragma once
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ToolPaths.hpp"
#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes {

// The HTTPS client's time limits and the pauses of its retry loop.
struct HttpTiming {
    std::array<std::chrono::milliseconds, 3> pauses{std::chrono::milliseconds(200), std::chrono::milliseconds(1000),
                                                    std::chrono::milliseconds(4000)};
    std::chrono::milliseconds whole{std::chrono::seconds(1800)};
    std::chrono::milliseconds connect{std::chrono::seconds(30)};
    std::chrono::milliseconds head{std::chrono::seconds(30)};
    // Fewer than slowBelow bytes a second for slowFor ends an exchange as stalled; 0: never.
    long slowBelow = 1024;
    std::chrono::seconds slowFor{30};
};

// A tool besides the built-in fifteen; the provider lives as long as the program.
struct ExtraTool {
    const ToolInfo* info = nullptr;
    const Provider* provider = nullptr;
};

// DigiCert Trusted Root G4 in DER, the anchor of .NET's release-metadata signatures.
std::string dotnet_builtin_root();
// Adoptium's armored release signing key.
std::string adoptium_release_key();
// The Julia release signing key, armored.
std::string julia_release_key();
// The initial root metadata of Sigstore's public TUF repository.
std::string sigstore_initial_root();
// Node.js's armored release keys, and which key may sign which versions, as the Node.js
// provider's table has them.
std::string node_builtin_keys();
std::vector<std::pair<std::string, std::string>> node_builtin_key_versions();
// Pinned signing keys of the publishers that sign their releases.
struct TrustAnchors {
    // Node.js release keys: armored public key blocks, and which key (fingerprint, 40
    // upper-case hexadecimal digits) may sign which versions ("a-b; c", empty: any).
    std::string node_release_keys;
    std::vector<std::pair<std::string, std::string>> node_key_versions;
    // The Adoptium and Julia release keys, armored; Julia's primary key has the
    // fingerprint below, which the listing checks each signature's issuer against.
    std::string adoptium_key;
    std::string julia_key;
    std::string julia_key_fingerprint = "64B779A570972FFF7BFC2B54EAD471E1A1F2C10A";
    // Zig's minisign public key, one base64 line, as the download page of the
    // ziglang/www.ziglang.org repository publishes it (key ID D900E7558DAD3A86).
    std::string zig_minisign_key = "RWSGOq2NVecA2UPNdBUZykf1CCb147pkmdtYxgb3Ti+JO/wCYvhbAb/U";
};

// The shipped anchors.
TrustAnchors default_trust();

// Every endpoint and trust anchor of the installer in one table. The shipped program
// uses the defaults and reads no variable that changes them; only the testbed program
// installs another table, before any command runs.
struct Config {
    std::string github_api_host = "api.github.com";
    std::string github_download_base = "https://github.com";
    std::string zig_download_base = "https://ziglang.org";
    // Go: the download site's release index, the archive base and the checksum database
    // with its pinned note verifier key.
    std::string go_download_site = "https://go.dev";
    std::string go_archive_base = "https://dl.google.com/go";
    std::string go_sumdb_base = "https://sum.golang.org";
    std::string go_sumdb_key = "sum.golang.org+033de0ae+Ac4zctda0e5eza+HJyk9SxEdh+s3Ux18htTTAD8OuAn8";
    std::string deno_site = "https://deno.com";
    std::string deno_download_base = "https://dl.deno.land";
    std::string dart_storage_base = "https://storage.googleapis.com";
    // .NET: the SDK archive host, then the release-metadata storage host; the index URL;
    // the one trust anchor of the metadata signatures (DER).
    std::array<std::string, 2> dotnet_hosts{"builds.dotnet.microsoft.com", "dotnetcli.blob.core.windows.net"};
    std::string dotnet_index_url = "https://dotnetcli.blob.core.windows.net/dotnet/release-metadata/releases-index.json";
    std::string dotnet_root_der = dotnet_builtin_root();
    // The builds install and list-remote ask for.
    uint32_t install_target = targets::host();
    // The macOS-only programs (codesign) by their paths.
    platform::ToolPaths tools = platform::ToolPaths::standard();
    // Sigstore: GitHub's web address as certificates name repositories, the OIDC issuer
    // of GitHub Actions, and Sigstore's TUF repository with the initial root metadata
    // that starts its chain of trust. An empty initial root fails every check closed.
    std::string github_web_base = "https://github.com";
    std::string github_actions_issuer = "https://token.actions.githubusercontent.com";
    std::string sigstore_tuf_url = "https://tuf-repo-cdn.sigstore.dev";
    std::string sigstore_tuf_root = sigstore_initial_root();
    // The product's release index ("releases.json" and its ".sigstore" bundle under this
    // base) and the GitHub workflow that must have built and signed it.
    std::string index_base = "https://index.quillfen.dev/v1/";
    std::string index_owner = "quillfen";
    std::string index_repository = "index";
    std::string index_workflow = ".github/workflows/index.yml";
    std::string index_ref = "refs/heads/main";
    std::string node_dist_base = "https://nodejs.org/dist";
    std::string adoptium_api_base = "https://api.adoptium.net/v3";
    std::string julia_download_base = "https://julialang-s3.julialang.org";
    std::string julia_domain = "julialang.org";
    // Xcode: the release listing's host (it serves "/data.json"), Apple's developer
    // download host, Apple's own domain (the only one the session cookie goes to),
    // Apple's developer services host and the account page named in refusals.
    std::string xcode_listing_host = "xcodereleases.com";
    std::string apple_download_host = "download.developer.apple.com";
    std::string apple_domain = "apple.com";
    std::string apple_services_host = "developerservices2.apple.com";
    std::string apple_account_page = "https://developer.apple.com/account";
    // Where Xcode apps live, and the two pinned values of Apple's signatures: the SHA-256
    // of the "Apple Root CA" certificate and the team identifier Apple's Xcode carries.
    std::string apps_dir = "/Applications";
    std::string apple_root_ca_sha256 = "b0b1730ecbc7ff4505142c49f1295e6eda6bcaed7e2c68c5be91b5a11001f024";
    std::string apple_team_id = "59GAB85EFG";
    TrustAnchors trust = default_trust();
    // TLS trust anchors: the system's certificate bundle and folder.
    std::string ca_file = "/etc/ssl/certs/ca-certificates.crt";
    std::string ca_path = "/etc/ssl/certs";
    HttpTiming timing;
    std::vector<ExtraTool> extra_tools;
};

const Config& config();
// Replaces the table; call before anything reads it.
void set_config(Config replacement);
// config().extra_tools, without making the table when no other was installed.
const std::vector<ExtraTool>& extra_tools();

namespace detail {
// The table config() makes at first use and set_config replaces.
std::optional<Config>& config_slot();
} // namespace detail

} // namespace quillfen::runtimes
