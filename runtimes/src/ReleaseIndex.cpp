/*
 * Produces the sorted release list of one tool, from the cheapest source that will do.
 * toolReleases tries the tool's cached listing, then for Apple targets the signed index shared by
 * the tools, and last the provider itself, and it caches what it got. obtainIndex keeps its own
 * copy of the index, and fetchIndex accepts a download only after its signature, schema, age and
 * names pass. Cache trouble and index Errors fall through to the next source, while an Error from
 * the provider or a bad name reaches the caller. One time value is used for all freshness tests of
 * a call.
 */
#include "runtimes/src/ReleaseIndex.hpp"

#include <algorithm>
#include <unistd.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/LinuxBuilds.hpp"
#include "platform/RegularFile.hpp"
#include "runtimes/src/Catalogue.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/attest/Attest.hpp"
#include "runtimes/src/http/HttpClient.hpp"

namespace quillfen::runtimes::index {

namespace {

struct CachedReleases {
    uint64_t fetchedAt = 0;
    std::vector<Release> releases;
};

// Gives none for a cache that is missing, malformed or of another shape, so the caller simply
// fetches again.
std::optional<CachedReleases> readCache(const std::filesystem::path& file) {
    try {
        auto result = platform::RegularFile::read(file, 64ll * 1024 * 1024);
        if (!result) {
            return std::nullopt;
        }
        auto doc = json_read::parse(result->data);
        CachedReleases cached;
        // A two-element array is rewritten into the object form so that one set of checks serves
        // both: [100, []] becomes fetched_at 100 with no releases.
        if (doc.is_array() && doc.size() == 2) {
            doc = nlohmann::json{{"fetched_at", doc[0]}, {"releases", doc[1]}};
        }
        // The type is checked before get, which would convert a negative number to a huge unsigned
        // time without complaint.
        if (!doc.is_object() || !doc.contains("fetched_at") || !doc.contains("releases") ||
            !doc["fetched_at"].is_number_unsigned()) {
            return std::nullopt;
        }
        cached.fetchedAt = doc["fetched_at"].get<uint64_t>();
        cached.releases = Release::deserializeListValue(doc["releases"]);
        return cached;
    } catch (...) {
        // An unreadable cache is ignored and later overwritten.
        return std::nullopt;
    }
}

struct CachedIndex {
    uint64_t fetchedAt = 0;
    Manifest manifest;
};

// Stricter than readCache in that the object may hold nothing besides its two members.
std::optional<CachedIndex> readIndexCopy(const std::filesystem::path& file) {
    try {
        auto result = platform::RegularFile::read(file, 128ll * 1024 * 1024);
        if (!result) {
            return std::nullopt;
        }
        auto doc = json_read::parse(result->data);
        if (doc.is_array() && doc.size() == 2) {
            doc = nlohmann::json{{"fetched_at", doc[0]}, {"manifest", doc[1]}};
        }
        if (!doc.is_object() || doc.size() != 2 || !doc.contains("fetched_at") || !doc.contains("manifest") ||
            !doc["fetched_at"].is_number_unsigned()) {
            return std::nullopt;
        }
        // Manifest::deserialize takes text, so the inner value is written out and parsed again,
        // now with the index's own rules.
        return CachedIndex{doc["fetched_at"].get<uint64_t>(), Manifest::deserialize(doc["manifest"].dump())};
    } catch (...) {
        // An unreadable copy is ignored and later overwritten.
        return std::nullopt;
    }
}

// A missing body means 404 and gets its own message, while a failed request keeps its error and
// gains the redacted URL as context.
std::string fetchOnce(FetchContext& context, const std::string& url, std::string_view what) {
    std::optional<std::string> body;
    try {
        body = http::getBytesOnce(*context.http, url);
    } catch (Error& error) {
        error.addContext("fetching " + http::redactUrl(url));
        throw;
    }
    if (!body) {
        throw Error::message(fmt::format("{} is not published (404)", what));
    }
    return *body;
}

// Any failed check throws, so a returned manifest has passed them all. The signature is checked
// before the document is parsed, and floor is the generation time of the copy already held.
Manifest fetchIndex(FetchContext& context, const IndexChecks& checks, std::optional<uint64_t> floor) {
    const std::string url = config().indexBase + "releases.json";
    std::string document = fetchOnce(context, url, "the Quillfen index");
    std::string bundle = fetchOnce(context, url + ".sigstore", "the Quillfen index's Sigstore bundle");
    const auto folder = context.cacheDir / "index";
    store::createFolders(folder);
    // The bundle is checked against the bytes on disk, and those same bytes are read.
    std::string name = ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(checks.now);
    const auto temp = folder / name;
    // Declared before the file is written, so the temporary file is removed on every way out,
    // including a failed write or check.
    struct Remove {
        std::filesystem::path path;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } remove{temp};
    store::writeAtomically(temp, document);
    errors::context("checking the Quillfen index's Sigstore bundle", [&] { checks.verify(temp, bundle); });
    Manifest manifest = errors::context("reading the Quillfen index", [&] { return Manifest::deserialize(document); });
    if (manifest.schema != 1) {
        throw Error::message(fmt::format("the Quillfen index has schema {}, not 1", manifest.schema));
    }
    if (manifest.generatedAt > checks.now + kFutureSeconds) {
        throw Error::message("the Quillfen index is dated in the future");
    }
    // The times are unsigned, so the comparison has to come before the subtraction: with now 100
    // and generatedAt 130, which the future allowance may permit, 100 - 130 would wrap to an
    // enormous age.
    if (checks.now > manifest.generatedAt && checks.now - manifest.generatedAt > kMaxIndexAge) {
        throw Error::message("the Quillfen index is more than a week old");
    }
    // Stops a correctly signed but older index from replacing a newer one. An equal time passes,
    // so fetching the same index again is fine.
    if (floor && manifest.generatedAt < *floor) {
        throw Error::message("the Quillfen index is older than the one seen before");
    }
    // A single bad name refuses the whole index, not just that release.
    for (const auto& [tool, targets] : manifest.tools) {
        for (const auto& [target, releases] : targets) {
            for (const auto& release : releases) {
                try {
                    version::validateName(release.version);
                } catch (Error& error) {
                    error.addContext(fmt::format("the Quillfen index lists a {} release with a bad name", tool));
                    throw;
                }
            }
        }
    }
    return manifest;
}

} // namespace

// Returns a fresh copy without any request, else a newly fetched index, else the copy that is
// stale but within the age limit, else none.
std::optional<Manifest> obtainIndex(FetchContext& context, const IndexChecks& checks) {
    const auto copyFile = context.cacheDir / "index" / "releases.json";
    std::optional<uint64_t> floor;
    std::optional<Manifest> fallback;
    if (auto copy = readIndexCopy(copyFile)) {
        const uint64_t generated = copy->manifest.generatedAt;
        // Set before the age test, so even a copy too old to be used still keeps an older index
        // from being accepted.
        floor = generated;
        bool refused = generated > checks.now + kFutureSeconds ||
                       (checks.now > generated && checks.now - generated > kMaxIndexAge);
        if (!refused) {
            // A fetch time at or after now counts as fresh, which also keeps the unsigned
            // subtraction from wrapping.
            if (checks.now <= copy->fetchedAt || checks.now - copy->fetchedAt < kFreshSeconds) {
                return std::move(copy->manifest);
            }
            fallback = std::move(copy->manifest);
        }
    }
    try {
        Manifest manifest = fetchIndex(context, checks, floor);
        std::string text = fmt::format("{{\"fetched_at\":{},\"manifest\":", checks.now);
        Manifest::serialize(manifest, text);
        text += '}';
        // Has its own try so that a failed write does not reach the outer catch, which would drop
        // the new manifest for the fallback.
        try {
            store::writeAtomically(copyFile, text);
        } catch (const Error&) {
            // A copy that cannot be written only costs a later fetch.
        }
        return manifest;
    } catch (const Error&) {
        // Index failures are never shown: the valid copy or the publisher takes over.
        return fallback;
    }
}

// Sorts ascending and removes repeated versions. unique compares only neighbours, so the sort must
// come first; because it is stable, the entry listed first is the one kept. One invalid name fails
// the whole listing.
std::vector<Release> tidyListing(std::string_view tool, std::vector<Release> releases) {
    std::stable_sort(releases.begin(), releases.end(),
                     [](const Release& a, const Release& b) { return version::compare(a.version, b.version) < 0; });
    auto last = std::unique(releases.begin(), releases.end(),
                            [](const Release& a, const Release& b) { return a.version == b.version; });
    releases.erase(last, releases.end());
    for (const auto& release : releases) {
        try {
            version::validateName(release.version);
        } catch (Error& error) {
            error.addContext(fmt::format("{} lists a release with a bad name", tool));
            throw;
        }
    }
    return releases;
}

// With refresh set, both the cache and the index are passed over and the provider is asked
// directly. A given clock replaces the context's clock, and its value is also stored as the fetch
// time.
std::vector<Release> toolReleases(FetchContext& context, const Provider& provider, bool refresh,
                                   std::optional<uint64_t> clock) {
    const std::string name(provider.name());
    // Refused before any request, and before a listing cached for another target.
    if (auto why = platform::noLinuxBuild(name); why && !targets::isApple(context.target)) {
        throw Error::message(std::string(*why));
    }
    const auto file = context.cacheDir / name / "releases.json";
    const uint64_t now = clock ? *clock : store::unixNow(*context.clock);
    if (!refresh) {
        if (auto cached = readCache(file)) {
            // A clock before 1970 reads 0 and makes every copy count as fresh.
            if (now < cached->fetchedAt || now - cached->fetchedAt < kFreshSeconds || now == 0) {
                return cached->releases;
            }
        }
    }
    std::optional<std::vector<Release>> listed;
    const ToolInfo* info = catalogue::toolInfo(name);
    // The index lists the Apple builds only; a Linux target asks the publishers.
    if (!refresh && info != nullptr && info->fromIndex && targets::isApple(context.target)) {
        const Config& table = config();
        const attest::SignerPolicy policy{
            table.indexOwner, table.indexRepository, {table.indexWorkflow}, table.index_ref, {"github-hosted"}};
        // The lambda holds context and policy by reference, so checks must not be kept beyond this
        // block.
        IndexChecks checks{now, [&](const std::filesystem::path& file, std::string_view bundle) {
                               attest::verifyBundle(context, file, bundle, policy);
                           }};
        if (auto manifest = obtainIndex(context, checks)) {
            // The isApple test above leaves just two targets, so whatever is not Apple silicon is
            // Intel here.
            const std::string key =
                context.target == targets::apple_silicon ? "aarch64-apple-darwin" : "x86_64-apple-darwin";
            if (auto tool = manifest->tools.find(name); tool != manifest->tools.end()) {
                if (auto target = tool->second.find(key); target != tool->second.end()) {
                    listed = target->second;
                }
            }
        }
    }
    // The provider is asked only when the index had no entry for this tool and target. An entry
    // with an empty list counts as an answer and gives an empty result.
    std::vector<Release> releases = tidyListing(name, listed ? std::move(*listed) : provider.releases(context));
    // Written in the object form that readCache expects, after tidying, so cached listings are
    // already sorted and checked.
    std::string text = fmt::format("{{\"fetched_at\":{},\"releases\":", now);
    Release::serializeSeq(releases, text);
    text += '}';
    try {
        store::writeAtomically(file, text);
    } catch (const Error&) {
        // A cache that cannot be written only costs a later fetch.
    }
    return releases;
}

} // namespace quillfen::runtimes::index
