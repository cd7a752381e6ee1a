#include "runtimes/src/providers/zig/Zig.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Out.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"
#include "runtimes/src/providers/Steps.hpp"
#include "runtimes/src/providers/zig/ZigMinisign.hpp"

namespace quillfen::runtimes::providers::zig {

namespace {

using json = nlohmann::json;

std::string download_base() { return config().zig_download_base + "/download"; }

// The index's address as messages and the checksum proof name it.
std::string index_location() {
    std::string_view base = config().zig_download_base;
    if (base.starts_with("https://")) base.remove_prefix(8);
    return std::string(base) + "/download/index.json";
}

void check_build(const json& value) {
    json_read::object_value(value, "struct Build");
    json_read::string_value(json_read::required(value, "tarball"));
    json_read::string_value(json_read::required(value, "shasum"));
}

// The entry's fields as the index types them (the macOS builds, and a Linux target's own
// build); other keys are left alone.
void check_entry(const json& value, uint32_t target) {
    json_read::object_value(value, "struct Entry");
    json_read::optional_string(value, "date");
    std::vector<std::string_view> builds = {"aarch64-macos", "x86_64-macos"};
    if (!targets::is_apple(target)) builds.push_back(targets::is_arm64(target) ? "aarch64-linux" : "x86_64-linux");
    for (auto build : builds) {
        if (auto it = value.find(build); it != value.end() && !it->is_null()) check_build(*it);
    }
}

class Zig final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("zig"); }

    std::vector<Release> releases(FetchContext& context) const override {
        auto text = http::get_text(*context.http, download_base() + "/index.json");
        if (!text) throw Error::message(fmt::format("{} is not published (404)", index_location()));
        return releases_from_index(*text, context.target);
    }

    Asset asset(FetchContext& context, const Release& release) const override {
        auto [sha, tarball] = recorded_tarball(context.target, release);
        return Asset{.url = fmt::format("{}/{}/{}", download_base(), http::encode_path_segment(release.version), tarball),
                     .file_name = tarball,
                     .strip_levels = 1,
                     .max_bytes = 512ull * 1024 * 1024,
                     .format = ArchiveFormat::tar_xz};
    }

    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive, std::string_view sha256) const override {
        auto [recorded, tarball] = recorded_tarball(context.target, release);
        if (sha256 != recorded) {
            throw Error::message(fmt::format("the download does not match its checksum from {} (expected {}, got {})",
                                             index_location(), recorded, sha256));
        }
        VerificationProof checksum = fmt::format("sha256 {} matches {}", sha256, index_location());
        auto signature = http::get_text(*context.http, asset.url + ".minisig");
        if (!signature) {
            throw Error::message(
                fmt::format("Zig {} has no published minisign signature; refusing to install it", release.version));
        }
        return {checksum, verify_minisign(config().trust.zig_minisign_key, *signature, asset.file_name, archive)};
    }

    void finish_install(const std::filesystem::path& staging, const Release&) const override { link_bin(staging); }

};

} // namespace

const Provider& provider() {
    static const Zig zig;
    return zig;
}

std::vector<Release> releases_from_index(std::string_view text, uint32_t target) {
    std::vector<std::pair<std::string, json>> entries;
    errors::context("reading " + index_location(), [&] {
        json doc = json_read::parse(text, {1});
        json_read::object_value(doc, "struct index");
        // nlohmann's object is ordered by key bytes, and a repeated key keeps its last value.
        for (const auto& [key, value] : doc.items()) {
            check_entry(value, target);
            entries.emplace_back(key, value);
        }
    });
    std::span<const std::pair<std::string, json>> rest(entries);
    return collect([&] { return release_from_entry(rest, target); });
}

std::pair<std::string, std::string> recorded_tarball(uint32_t target, const Release& release) {
    auto [sha, tarball] = no_archive_error(release, "Zig");
    auto [first, second] = tarball_names(target, release.version);
    if (tarball != first && tarball != second) {
        throw Error::message(
            fmt::format("Zig {} names an unexpected tarball {}", release.version, runtimes::quoted(tarball)));
    }
    return {checksums::parse_sha256(sha), tarball};
}

void link_bin(const std::filesystem::path& staging) {
    struct stat st {};
    if (::lstat((staging / "zig").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw Error::message("the Zig archive has no `zig`");
    }
    if (::mkdir((staging / "bin").c_str(), 0777) != 0) throw Error::io(errno);
    if (::symlink("../zig", (staging / "bin/zig").c_str()) != 0) {
        throw errors::io_error_with_context(errno, "linking bin/zig");
    }
}

} // namespace quillfen::runtimes::providers::zig
