#include "runtimes/src/ReleaseIndex.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/RegularFile.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/Version.hpp"

namespace quillfen::runtimes::index {

namespace {

struct CachedReleases {
    uint64_t fetched_at = 0;
    std::vector<Release> releases;
};

std::optional<CachedReleases> readCache(const std::filesystem::path& file) {
    try {
        auto result = platform::RegularFile::read(file, 64ll * 1024 * 1024);
        if (!result) {
            return std::nullopt;
        }
        auto doc = json_read::parse(result->data);
        CachedReleases cached;
        if (doc.is_array() && doc.size() == 2) {
            doc = nlohmann::json{{"fetched_at", doc[0]}, {"releases", doc[1]}};
        }
        if (!doc.is_object() || !doc.contains("fetched_at") || !doc.contains("releases") ||
            !doc["fetched_at"].is_number_unsigned()) {
            return std::nullopt;
        }
        cached.fetched_at = doc["fetched_at"].get<uint64_t>();
        cached.releases = Release::deserialize_list_value(doc["releases"]);
        return cached;
    } catch (...) {
        // An unreadable cache is ignored and later overwritten.
        return std::nullopt;
    }
}

} // namespace

std::vector<Release> tidy_listing(std::string_view tool, std::vector<Release> releases) {
    std::stable_sort(releases.begin(), releases.end(),
                     [](const Release& a, const Release& b) { return version::compare(a.version, b.version) < 0; });
    auto last = std::unique(releases.begin(), releases.end(),
                            [](const Release& a, const Release& b) { return a.version == b.version; });
    releases.erase(last, releases.end());
    for (const auto& release : releases) {
        try {
            version::validate_name(release.version);
        } catch (Error& error) {
            error.addContext(fmt::format("{} lists a release with a bad name", tool));
            throw;
        }
    }
    return releases;
}

std::vector<Release> tool_releases(FetchContext& context, const Provider& provider, bool refresh) {
    const std::string name(provider.name());
    const auto file = context.cache_dir / name / "releases.json";
    const uint64_t now = store::unix_now();
    if (!refresh) {
        if (auto cached = readCache(file)) {
            // A clock before 1970 reads 0 and makes every copy count as fresh.
            if (now < cached->fetched_at || now - cached->fetched_at < kFreshSeconds || now == 0) {
                return cached->releases;
            }
        }
    }
    // The signed product index is not read yet: every tool is listed by its publisher.
    std::vector<Release> releases = tidy_listing(name, provider.releases(context));
    std::string text = fmt::format("{{\"fetched_at\":{},\"releases\":", now);
    Release::serialize_seq(releases, text);
    text += '}';
    try {
        store::write_atomically(file, text);
    } catch (const Error&) {
        // A cache that cannot be written only costs a later fetch.
    }
    return releases;
}

} // namespace quillfen::runtimes::index
