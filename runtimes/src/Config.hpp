#pragma once
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ToolPaths.hpp"
#include "runtimes/Downloads.hpp"
#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes {

// A tool besides the built-in fifteen; the provider lives as long as the program.
struct ExtraTool {
    const ToolInfo* info = nullptr;
    const Provider* provider = nullptr;
};

// DigiCert Trusted Root G4 in DER, the anchor of .NET's release-metadata signatures.
std::string dotnetBuiltinRoot();
// Adoptium's armored release signing key.
std::string adoptiumReleaseKey();
// The Julia release signing key, armored.
std::string juliaReleaseKey();
// The initial root metadata of Sigstore's public TUF repository.
std::string sigstoreInitialRoot();
// Node.js's armored release keys, and which key may sign which versions, as the Node.js
// provider's table has them.
std::string nodeBuiltinKeys();
std::vector<std::pair<std::string, std::string>> nodeBuiltinKeyVersions();
// Pinned signing keys of the publishers that sign their releases.
struct TrustAnchors {
    // Node.js release keys: armored public key blocks, and which key (fingerprint, 40
    // upper-case hexadecimal digits) may sign which versions ("a-b; c", empty: any).
    std::string nodeReleaseKeys;
    std::vector<std::pair<std::string, std::string>> nodeKeyVersions;
    // The Adoptium and Julia release keys, armored; Julia's primary key has the
    // fingerprint below, which the listing checks each signature's issuer against.
    std::string adoptiumKey;
    std::string juliaKey;
    std::string juliaKeyFingerprint = "64B779A570972FFF7BFC2B54EAD471E1A1F2C10A";
    // Zig's minisign public key, one base64 line, as the download page of the
    // ziglang/www.ziglang.org repository publishes it (key ID D900E7558DAD3A86).
    std::string zigMinisignKey = "RWSGOq2NVecA2UPNdBUZykf1CCb147pkmdtYxgb3Ti+JO/wCYvhbAb/U";
};

// The shipped anchors.
TrustAnchors defaultTrust();

// Every endpoint and trust anchor of the installer in one table. The shipped program
// uses the defaults and reads no variable that changes them; only the testbed program
// installs another table, before any command runs.
struct Config {
    std::string githubApiHost = "api.github.com";
    std::string githubDownloadBase = "https://github.com";
    std::string zigDownloadBase = "https://ziglang.org";
    // Go: the download site's release index, the archive base and the checksum database
    // with its pinned note verifier key.
    std::string goDownloadSite = "https://go.dev";
    std::string goArchiveBase = "https://dl.google.com/go";
    std::string goSumdbBase = "https://sum.golang.org";
    std::string goSumdbKey = "sum.golang.org+033de0ae+Ac4zctda0e5eza+HJyk9SxEdh+s3Ux18htTTAD8OuAn8";
    std::string denoSite = "https://deno.com";
    std::string denoDownloadBase = "https://dl.deno.land";
    std::string dartStorageBase = "https://storage.googleapis.com";
    // .NET: the SDK archive host, then the release-metadata storage host; the index URL;
    // the one trust anchor of the metadata signatures (DER).
    std::array<std::string, 2> dotnetHosts{"builds.dotnet.microsoft.com", "dotnetcli.blob.core.windows.net"};
    std::string dotnetIndexUrl = "https://dotnetcli.blob.core.windows.net/dotnet/release-metadata/releases-index.json";
    std::string dotnetRootDer = dotnetBuiltinRoot();
    // The builds install and list-remote ask for.
    uint32_t installTarget = targets::host();
    // The macOS-only programs (codesign) by their paths.
    platform::ToolPaths tools = platform::ToolPaths::standard();
    // Sigstore: GitHub's web address as certificates name repositories, the OIDC issuer
    // of GitHub Actions, and Sigstore's TUF repository with the initial root metadata
    // that starts its chain of trust. An empty initial root fails every check closed.
    std::string githubWebBase = "https://github.com";
    std::string githubActionsIssuer = "https://token.actions.githubusercontent.com";
    std::string sigstoreTufUrl = "https://tuf-repo-cdn.sigstore.dev";
    std::string sigstoreTufRoot = sigstoreInitialRoot();
    // The product's release index ("releases.json" and its ".sigstore" bundle under this
    // base) and the GitHub workflow that must have built and signed it.
    std::string indexBase = "https://index.quillfen.dev/v1/";
    std::string indexOwner = "quillfen";
    std::string indexRepository = "index";
    std::string indexWorkflow = ".github/workflows/index.yml";
    std::string index_ref = "refs/heads/main";
    std::string nodeDistBase = "https://nodejs.org/dist";
    std::string adoptiumApiBase = "https://api.adoptium.net/v3";
    std::string juliaDownloadBase = "https://julialang-s3.julialang.org";
    std::string juliaDomain = "julialang.org";
    // Xcode: the release listing's host (it serves "/data.json"), Apple's developer
    // download host, Apple's own domain (the only one the session cookie goes to),
    // Apple's developer services host and the account page named in refusals.
    std::string xcodeListingHost = "xcodereleases.com";
    std::string appleDownloadHost = "download.developer.apple.com";
    std::string appleDomain = "apple.com";
    std::string appleServicesHost = "developerservices2.apple.com";
    std::string appleAccountPage = "https://developer.apple.com/account";
    // Where Xcode apps live, and the two pinned values of Apple's signatures: the SHA-256
    // of the "Apple Root CA" certificate and the team identifier Apple's Xcode carries.
    std::string appsDir = "/Applications";
    std::string appleRootCaSha256 = "b0b1730ecbc7ff4505142c49f1295e6eda6bcaed7e2c68c5be91b5a11001f024";
    std::string appleTeamId = "59GAB85EFG";
    TrustAnchors trust = defaultTrust();
    // TLS trust anchors: the system's certificate bundle and folder.
    std::string caFile = "/etc/ssl/certs/ca-certificates.crt";
    std::string caPath = "/etc/ssl/certs";
    HttpTiming timing;
    // How long a fresh install's probe run may take before it counts as hanging.
    std::chrono::milliseconds probeTime{std::chrono::seconds(60)};
    std::vector<ExtraTool> extraTools;
};

const Config& config();
// Replaces the table; call before anything reads it.
void setConfig(Config replacement);
// config().extraTools, without making the table when no other was installed.
const std::vector<ExtraTool>& extraTools();

namespace detail {
// The table config() makes at first use and setConfig replaces.
std::optional<Config>& configSlot();
} // namespace detail

} // namespace quillfen::runtimes
