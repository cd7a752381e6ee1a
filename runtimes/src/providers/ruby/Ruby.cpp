#include "runtimes/src/providers/ruby/Ruby.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"

namespace quillfen::runtimes::providers::ruby {

namespace {

class Ruby final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("ruby"); }
    std::vector<Release> releases(FetchContext& context) const override;
    Asset asset(FetchContext& context, const Release& release) const override;
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive,
                                          std::string_view sha256) const override;
    // Lets native gem extensions find the build's pkg-config files.
    void finishInstall(const std::filesystem::path& staging, const Release& release) const override;
};

} // namespace

namespace {

constexpr std::string_view kSource = "the digest GitHub records for the release asset";

std::string downloadPrefix() { return githubDownloadBase(kOwner, "ruby") + "/"; }

constexpr std::string_view kPlugin =
    "# frozen_string_literal: true\n"
    "\n"
    "# Written by quillfen-runtimes: lets native gem extensions find the pkg-config files of this\n"
    "# precompiled Ruby (the idea comes from a discussion in the mise project).\n"
    "if defined?(RbConfig::CONFIG)\n"
    "  ruby_pkgconfig = File.join(RbConfig::CONFIG[\"prefix\"], \"lib\", \"pkgconfig\")\n"
    "  if File.directory?(ruby_pkgconfig)\n"
    "    previous = ENV[\"PKG_CONFIG_PATH\"]\n"
    "    ENV[\"PKG_CONFIG_PATH\"] = previous.nil? ? ruby_pkgconfig : [ruby_pkgconfig, previous].join(File::PATH_SEPARATOR)\n"
    "  end\n"
    "end\n";

// "3.4.1-2" -> ("3.4.1", 2); anything else is the whole tag with revision 0.
std::pair<std::string, uint64_t> splitRevision(const std::string& tag) {
    size_t dash = tag.rfind('-');
    if (dash == std::string::npos || dash + 1 == tag.size() || tag.size() - dash - 1 > 20) {
        return {tag, 0};
    }
    uint64_t n = 0;
    for (size_t i = dash + 1; i < tag.size(); ++i) {
        char c = tag[i];
        if (c < '0' || c > '9') return {tag, 0};
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (n > (UINT64_MAX - digit) / 10) return {tag, 0};
        n = n * 10 + digit;
    }
    return {tag.substr(0, dash), n};
}

} // namespace

const attest::SignerPolicy& signerPolicy() {
    static const attest::SignerPolicy policy{
        std::string(kOwner), "ruby", {".github/workflows/release.yml"}, "refs/heads/main", {"github-hosted"}};
    return policy;
}

std::vector<Release> releasesFromGithub(std::span<const GhRelease> list) {
    struct Chosen {
        std::string url;
        std::optional<std::string> digest;
        std::optional<std::string> date;
        uint64_t revision = 0;
    };
    const std::string prefix = downloadPrefix();
    std::map<std::string, Chosen> table;
    for (const auto& r : list) {
        if (r.draft) continue;
        auto [version, revision] = splitRevision(r.tagName);
        if (!version::isValidName(version)) continue;
        if (auto it = table.find(version); it != table.end() && it->second.revision >= revision) continue;
        const std::string file = fmt::format("ruby-{}.macos.tar.gz", version);
        for (const auto& asset : r.assets) {
            if (asset.name == file && asset.browserDownloadUrl.starts_with(prefix)) {
                table[version] = Chosen{asset.browserDownloadUrl, asset.digest, r.publishedAt, revision};
                break;
            }
        }
    }
    std::vector<Release> out;
    for (const auto& [version, chosen] : table) {
        nlohmann::ordered_json extra = {{"url", chosen.url}};
        extra["digest"] = chosen.digest ? nlohmann::ordered_json(*chosen.digest) : nlohmann::ordered_json(nullptr);
        out.push_back(Release{.version = version,
                              .prerelease = version::isPrerelease(version),
                              .aliases = {},
                              .date = chosen.date,
                              .extra = extra.dump()});
    }
    return out;
}

std::vector<Release> Ruby::releases(FetchContext& context) const {
    if (context.target != 0) {
        throw Error::message(fmt::format(
            "precompiled Ruby ({}/ruby) exists only for Apple Silicon Macs; this is an Intel build", kOwner));
    }
    auto list = http::githubList(*context.http, kOwner, "ruby");
    return releasesFromGithub(list);
}

Extra recordedDownload(const Release& release) {
    if (!release.extra) {
        throw Error::message(fmt::format("Ruby {} has no archive recorded; run with --refresh", release.version));
    }
    Extra extra = errors::context("reading the cached release's download details", [&] {
        auto doc = json_read::parse(*release.extra);
        if (!doc.is_object() || !doc.contains("url") || !doc["url"].is_string()) {
            throw Error::decode("missing field `url`");
        }
        Extra e{doc["url"].get<std::string>(), std::nullopt};
        if (doc.contains("digest") && !doc["digest"].is_null()) {
            if (!doc["digest"].is_string()) throw Error::decode("`digest` is not a string");
            e.digest = doc["digest"].get<std::string>();
        }
        return e;
    });
    if (!extra.url.starts_with(downloadPrefix())) {
        throw Error::message(fmt::format("the cached release points outside {}/ruby; run with --refresh", kOwner));
    }
    return extra;
}

Asset Ruby::asset(FetchContext&, const Release& release) const {
    return Asset{.url = recordedDownload(release).url,
                 .file_name = fmt::format("ruby-{}.macos.tar.gz", release.version),
                 .stripLevels = 1,
                 .max_bytes = 512ull * 1024 * 1024,
                 .format = ArchiveFormat::tar_gz};
}

std::vector<VerificationProof> Ruby::verify(FetchContext& context, const Release& release, const Asset&,
                                            const std::filesystem::path& archive, std::string_view sha256) const {
    Extra extra = recordedDownload(release);
    if (!extra.digest || !extra.digest->starts_with("sha256:")) {
        throw Error::message(fmt::format(
            "GitHub records no SHA-256 for Ruby {}'s archive; refusing to install it", release.version));
    }
    std::string expected = checksums::parseSha256(extra.digest->substr(7));
    std::vector<VerificationProof> proofs;
    proofs.push_back(checksums::compareSha256(sha256, expected, kSource));
    proofs.push_back(attest::verifyGithubAttestations(context, archive, sha256, signerPolicy()));
    return proofs;
}

void Ruby::finishInstall(const std::filesystem::path& staging, const Release&) const {
    const auto folder = staging / "lib/ruby/site_ruby";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw Error::io(ec.value());
    std::ofstream out(folder / "rubygems_plugin.rb", std::ios::binary | std::ios::trunc);
    out << kPlugin;
    out.close();
    if (!out) {
        throw errors::ioErrorWithContext(errno != 0 ? errno : EIO, "writing lib/ruby/site_ruby/rubygems_plugin.rb");
    }
}

const Provider& provider() {
    static const Ruby instance;
    return instance;
}

} // namespace quillfen::runtimes::providers::ruby
