/*
 * Serves the Dart SDK from its storage bucket: it pages through the folder listing to find
 * versions, builds the zip's URL for the target, and checks the download against a published
 * SHA-256. The folder names from all pages are gathered first and turned into releases only when
 * the listing is complete. On macOS the signing team expected depends on the SDK's version, and
 * some versions are turned away as unsigned. There is no finishInstall step here, because the
 * archive brings its own bin folder.
 */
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

namespace {

class Dart final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("dart"); }
    std::vector<Release> releases(FetchContext& context) const override;
    Asset asset(FetchContext& context, const Release& release) const override;
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive,
                                          std::string_view sha256) const override;
    std::vector<VerificationProof> checkSignatures(const std::filesystem::path& staging,
                                                    const Release& release) const override;
};

} // namespace

namespace fs = std::filesystem;

const Provider& provider() {
    static const Dart instance;
    return instance;
}

Listing readListing(std::string_view text) {
    auto doc = json_read::parse(text);
    json_read::objectValue(doc, "struct Listing");
    Listing listing;
    // A page without prefixes, or with a null one, gives an empty list rather than an error, so
    // its token can still lead on to the next page.
    if (auto it = doc.find("prefixes"); it != doc.end() && !it->is_null()) {
        for (const auto& value : json_read::arrayValue(*it)) {
            listing.prefixes.push_back(json_read::string_value(value));
        }
    }
    // An absent token marks the last page.
    listing.nextPageToken = json_read::optionalString(doc, "nextPageToken");
    return listing;
}

std::string archiveName(uint32_t target) {
    switch (target) {
    case targets::apple_silicon: return "dartsdk-macos-arm64-release.zip";
    case targets::linux_x86_64: return "dartsdk-linux-x64-release.zip";
    case targets::linux_arm64: return "dartsdk-linux-arm64-release.zip";
    // A target without a case of its own gets the Intel macOS archive, so a new platform needs a
    // case here.
    default: return "dartsdk-macos-x64-release.zip";
    }
}

std::vector<Release> Dart::releases(FetchContext& context) const {
    // The delimiter makes the storage API group objects into folder prefixes, one per version,
    // instead of listing each file below them.
    const std::string first =
        config().dartStorageBase + "/storage/v1/b/dart-archive/o?prefix=channels/stable/release/&delimiter=/";
    std::vector<std::string> names;
    std::optional<std::string> previous;
    std::string url = first;
    for (size_t page = 1;; ++page) {
        std::string text = http::getJsonText(*context.http, url);
        Listing listing =
            errors::context("reading the JSON from " + http::redactUrl(url), [&] { return readListing(text); });
        names.insert(names.end(), listing.prefixes.begin(), listing.prefixes.end());
        const auto& token = listing.nextPageToken;
        // A service that repeats its token would otherwise never end the loop.
        if (!token || token->empty() || token == previous) {
            break;
        }
        // Tested only when another page is due: a listing that ends on page 100 succeeds, while
        // one that offers a new token there throws instead of returning a partial list.
        if (page == kPageLimit) {
            throw Error::message(fmt::format("the Dart release listing goes on for more than {} pages", kPageLimit));
        }
        // The token is added to first, not to the current url, so each request carries just one
        // pageToken.
        url = first + "&pageToken=" + http::encodePathSegment(*token);
        // Only the latest token is remembered, so tokens that alternate between two values are
        // stopped by the page limit, not by the comparison above.
        previous = token;
    }
    std::span<const std::string> rest = names;
    return collect([&] { return versionFromPrefix(rest, context.target); });
}

Asset Dart::asset(FetchContext& context, const Release& release) const {
    std::string file = archiveName(context.target);
    // Stripping one level puts the program at bin/dart under staging, where checkSignatures looks
    // for it.
    return Asset{.url = fmt::format("{}/dart-archive/channels/stable/release/{}/sdk/{}", config().dartStorageBase,
                                    http::encodePathSegment(release.version), file),
                 .file_name = file,
                 .stripLevels = 1,
                 .max_bytes = 512ull * 1024 * 1024,
                 .format = ArchiveFormat::zip};
}

std::vector<VerificationProof> Dart::verify(FetchContext& context, const Release& release, const Asset& asset,
                                            const fs::path&, std::string_view sha256) const {
    return {checksums::verifyPublished(*context.http, "Dart " + release.version, asset, ".sha256sum", sha256)};
}

std::vector<VerificationProof> Dart::checkSignatures(const fs::path& staging, const Release& release) const {
    // Linux builds carry no Apple signature.
    if (!targets::isApple(config().installTarget)) {
        return {};
    }
    const std::string& v = release.version;
    // These versions fail with a plain reason before codesign is run: 2.4.1 and 2.5.1 throw, while
    // 2.5.0 and 2.5.2 go on.
    if (version::compare(v, "2.5.0") < 0 || v == "2.5.1") {
        throw Error::message(fmt::format("Dart {}'s macOS SDK is not code-signed", v));
    }
    // The signer changes at 2.19.6: 2.19.5 must carry the first team and 3.0.0 the second. Team
    // and signer name hang on the same flag, because the proof quotes them together.
    const bool google = version::compare(v, "2.19.6") < 0;
    const std::string_view team = google ? "EQHXZ8M8AV" : "S8QB4VV633";
    const std::string_view signer = google ? "Google" : "FLUTTER.IO LLC";
    uint64_t count = errors::context(fmt::format("checking the code signatures of Dart {}", v), [&] {
        codesign::verifyTeam(staging / "bin/dart", team);
        return codesign::verifyMachoFiles(staging, team);
    });
    return {fmt::format("bin/dart and {} Mach-O files in all: Developer ID Application signature of {}, team {} "
                        "(codesign --verify --strict)",
                        count, signer, team)};
}

} // namespace quillfen::runtimes::providers::dart
