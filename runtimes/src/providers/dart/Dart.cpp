#include "runtimes/src/providers/dart/Dart.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Out.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/codesign/Codesign.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"

namespace quillfen::runtimes::providers::dart {

namespace fs = std::filesystem;

const Provider& provider() {
    static const Dart instance;
    return instance;
}

Listing read_listing(std::string_view text) {
    auto doc = json_read::parse(text);
    json_read::object_value(doc, "struct Listing");
    Listing listing;
    if (auto it = doc.find("prefixes"); it != doc.end() && !it->is_null()) {
        for (const auto& value : json_read::array_value(*it)) {
            listing.prefixes.push_back(json_read::string_value(value));
        }
    }
    listing.next_page_token = json_read::optional_string(doc, "nextPageToken");
    return listing;
}

std::string archive_name(uint32_t target) {
    switch (target) {
    case targets::apple_silicon: return "dartsdk-macos-arm64-release.zip";
    case targets::linux_x86_64: return "dartsdk-linux-x64-release.zip";
    case targets::linux_arm64: return "dartsdk-linux-arm64-release.zip";
    default: return "dartsdk-macos-x64-release.zip";
    }
}

std::vector<Release> Dart::releases(FetchContext& context) const {
    const std::string first =
        config().dart_storage_base + "/storage/v1/b/dart-archive/o?prefix=channels/stable/release/&delimiter=/";
    std::vector<std::string> names;
    std::optional<std::string> previous;
    std::string url = first;
    for (size_t page = 1;; ++page) {
        std::string text = http::get_json_text(*context.http, url);
        Listing listing =
            errors::context("reading the JSON from " + http::redact_url(url), [&] { return read_listing(text); });
        names.insert(names.end(), listing.prefixes.begin(), listing.prefixes.end());
        const auto& token = listing.next_page_token;
        // A service that repeats its token would otherwise never end the loop.
        if (!token || token->empty() || token == previous) {
            break;
        }
        if (page == kPageLimit) {
            throw Error::message(fmt::format("the Dart release listing goes on for more than {} pages", kPageLimit));
        }
        url = first + "&pageToken=" + http::encode_path_segment(*token);
        previous = token;
    }
    std::span<const std::string> rest = names;
    return collect([&] { return version_from_prefix(rest, context.target); });
}

Asset Dart::asset(FetchContext& context, const Release& release) const {
    std::string file = archive_name(context.target);
    return Asset{.url = fmt::format("{}/dart-archive/channels/stable/release/{}/sdk/{}", config().dart_storage_base,
                                    http::encode_path_segment(release.version), file),
                 .file_name = file,
                 .strip_levels = 1,
                 .max_bytes = 512ull * 1024 * 1024,
                 .format = ArchiveFormat::zip};
}

std::vector<VerificationProof> Dart::verify(FetchContext& context, const Release& release, const Asset& asset,
                                            const fs::path&, std::string_view sha256) const {
    return {checksums::verify_published(*context.http, "Dart " + release.version, asset, ".sha256sum", sha256)};
}

std::vector<VerificationProof> Dart::check_signatures(const fs::path& staging, const Release& release) const {
    // Linux builds carry no Apple signature.
    if (!targets::is_apple(config().install_target)) {
        return {};
    }
    const std::string& v = release.version;
    if (version::compare(v, "2.5.0") < 0 || v == "2.5.1") {
        throw Error::message(fmt::format("Dart {}'s macOS SDK is not code-signed", v));
    }
    const bool google = version::compare(v, "2.19.6") < 0;
    const std::string_view team = google ? "EQHXZ8M8AV" : "S8QB4VV633";
    const std::string_view signer = google ? "Google" : "FLUTTER.IO LLC";
    uint64_t count = errors::context(fmt::format("checking the code signatures of Dart {}", v), [&] {
        codesign::verify_team(staging / "bin/dart", team);
        return codesign::verify_macho_files(staging, team);
    });
    return {fmt::format("bin/dart and {} Mach-O files in all: Developer ID Application signature of {}, team {} "
                        "(codesign --verify --strict)",
                        count, signer, team)};
}

} // namespace quillfen::runtimes::providers::dart
