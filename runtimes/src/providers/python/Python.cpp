/*
 * Lists CPython builds, turns a chosen release into a download and checks the fetched archive. A
 * listing pages through the repository's tags, keeps the date-shaped ones and lets worker threads
 * drain them from a shared ListingState; the build names of a tag come from a cache file or its
 * SHA256SUMS and are merged into one map from version to best build. The map becomes Releases
 * whose extra JSON holds tag and asset name, which asset and verify read back later without
 * listing again. The tag queue and the map have a mutex each, and neither is held during network
 * or file access.
 */
#include "runtimes/src/providers/python/Python.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "platform/Clock.hpp"
#include "platform/Json.hpp"
#include "platform/RegularFile.hpp"
#include "platform/Strings.hpp"
#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Store.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"
#include "runtimes/src/providers/python/Sysconfig.hpp"

namespace quillfen::runtimes::providers::python {

namespace {

class Python final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("python"); }
    std::vector<Release> releases(FetchContext& context) const override;
    Asset asset(FetchContext& context, const Release& release) const override;
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive,
                                          std::string_view sha256) const override;
    void finishInstall(const std::filesystem::path& staging, const Release& release) const override {
        // The qualifier selects the free function of the namespace; a bare finishInstall would
        // find this member and recurse.
        python::finishInstall(staging, release);
    }
};

} // namespace

namespace fs = std::filesystem;

namespace {

constexpr size_t kWorkers = 8;
// Both suffixes begin with the hyphen because parseAssetName compares them with all that is left
// after the triple.
constexpr std::string_view kStripped = "-install_only_stripped.tar.gz";
constexpr std::string_view kFull = "-install_only.tar.gz";

std::string downloadBase() { return githubDownloadBase(kOwner, kRepository); }

std::string checksumsUrl(std::string_view tag) { return fmt::format("{}/{}/SHA256SUMS", downloadBase(), tag); }

// Checks the shape only, so "20241399" passes. The eight digits are what lets isRecent and
// releasesFromBuilds cut a tag at fixed positions.
bool isDateTag(std::string_view tag) {
    return tag.size() == 8 && tag.find_first_not_of("0123456789") == std::string_view::npos;
}

// Expects nothing but ASCII digits and has no overflow check; isRecent passes slices of two or
// four characters.
int digits(std::string_view text) {
    int n = 0;
    for (char c : text) n = n * 10 + (c - '0');
    return n;
}

// A tag whose SHA256SUMS may not be uploaded yet: dated within the last seven days, or later.
bool isRecent(std::string_view tag, std::chrono::sys_days today) {
    using namespace std::chrono;
    const year_month_day date{year(digits(tag.substr(0, 4))), month(static_cast<unsigned>(digits(tag.substr(4, 2)))),
                              day(static_cast<unsigned>(digits(tag.substr(6, 2))))};
    // An impossible date such as 20250230 counts as old, so a missing list for it is remembered as
    // an empty one.
    if (!date.ok()) return false;
    // With today at 2025-03-10, tag 20250304 is 6 days old and recent, while 20250303 is 7 days
    // old and not. A later date gives a negative difference and so is recent too.
    return today - sys_days(date) < days(7);
}

// Returns none when the file can't be used, which makes the caller fetch. An empty vector is a
// hit: it records that the tag has no build for this triple.
std::optional<std::vector<std::string>> cachedBuilds(const ListingState& state, const fs::path& file,
                                                      const std::string& tag) {
    auto contents = platform::RegularFile::read(file, 16ll * 1024 * 1024);
    if (!contents || !platform::isValidUtf8(contents->data)) return std::nullopt;
    std::vector<std::string> names;
    for (auto line : platform::splitLines(contents->data, true)) {
        // Cached lines go through the same parser as downloaded ones, so a damaged line is dropped
        // rather than merged.
        if (parseAssetName(line, tag, state.triple)) names.emplace_back(line);
    }
    return names;
}

// Reduces a tag's SHA256SUMS to the names for this triple and caches those, not the text or its
// hashes.
std::vector<std::string> fetchedBuilds(ListingState& state, const fs::path& file, const std::string& tag) {
    auto text = http::getText(*state.context->http, checksumsUrl(tag));
    std::vector<std::string> names;
    if (text) {
        std::string_view rest = *text;
        // The lambda shares rest by reference, so each call resumes after the line where the
        // previous one stopped.
        names = collect([&] { return nextBuildLine(rest, tag, state.triple); });
    } else if (isRecent(tag, state.today)) {
        // Leaves before the write: a cached empty list would hide the builds once the checksums
        // are uploaded.
        return names;
    }
    // An older tag without a list reaches this with no names and gets an empty file, so later
    // listings don't request it again.
    store::writeAtomically(file, platform::joined(names, "\n"));
    return names;
}

// Test and removal happen under one lock, so two workers can't take the same tag. Nothing is
// queued after the workers start, which makes an empty queue final.
std::optional<std::string> takeTag(ListingState& state) {
    std::lock_guard lock(state.tagsMutex);
    if (state.tags.empty()) return std::nullopt;
    std::string tag = std::move(state.tags.back());
    state.tags.pop_back();
    return tag;
}

// An Error passes through and leaves the map usable for others. Any other exception, such as a
// failed allocation, may have stopped the merge halfway, so the flag makes later merges fail
// instead of adding to a partial map.
void mergeLocked(ListingState& state, const std::string& tag, std::span<const std::string> names) {
    std::lock_guard lock(state.buildsMutex);
    if (state.buildsPoisoned) throw listingThreadPanicked();
    try {
        mergeBuilds(state.builds, tag, names, state.triple);
    } catch (const Error&) {
        throw;
    } catch (...) {
        state.buildsPoisoned = true;
        throw;
    }
}

// Returns the names of all tags on the page, dated or not; the caller filters them and needs the
// full count.
std::vector<std::string> readTagPage(std::string_view text) {
    auto doc = json_read::parse(text);
    std::vector<std::string> names;
    for (const auto& element : json_read::arrayValue(doc)) {
        names.push_back(json_read::string_value(json_read::required(json_read::objectValue(element, "struct GhTag"), "name")));
    }
    return names;
}

// Looks at each run of characters between digits and dots and compares it whole: "3.14.0rc2" has
// the run "rc" and is a prerelease, while a run "-rc" would not match.
bool isPrereleaseVersion(std::string_view version) {
    size_t at = 0;
    while (at < version.size()) {
        size_t start = version.find_first_not_of("0123456789.", at);
        if (start == std::string_view::npos) break;
        size_t end = version.find_first_of("0123456789.", start);
        std::string_view run = version.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (run == "a" || run == "b" || run == "rc" || run == "dev") return true;
        if (end == std::string_view::npos) break;
        at = end;
    }
    return false;
}

} // namespace

// A target that matches none of the cases gets the x86_64 Linux triple rather than an error.
std::string_view targetTriple(uint32_t target) {
    switch (target) {
    case targets::apple_silicon: return "aarch64-apple-darwin";
    case targets::apple_intel: return "x86_64-apple-darwin";
    case targets::linux_arm64: return "aarch64-unknown-linux-gnu";
    default: return "x86_64-unknown-linux-gnu";
    }
}

// Owner, repository, workflow file, branch ref and runner kinds that verify hands to the
// attestation check. Built on first use and shared by reference afterwards.
const attest::SignerPolicy& signerPolicy() {
    static const attest::SignerPolicy policy{std::string(kOwner),
                                             std::string(kRepository),
                                             {".github/workflows/release.yml"},
                                             "refs/heads/main",
                                             {"github-hosted", "self-hosted"}};
    return policy;
}

Error listingThreadPanicked() { return Error::message("a listing thread panicked"); }

Error malformedNumberError(Error cause) { return errors::withContext(std::move(cause), "a number is malformed"); }

// Peels the name from the front, each part having to follow the last directly. With tag 20240713
// and triple aarch64-apple-darwin,
// "cpython-3.12.4+20240713-aarch64-apple-darwin-install_only.tar.gz" gives version 3.12.4 and
// preference 1.
std::optional<BuildName> parseAssetName(std::string_view name, std::string_view tag, std::string_view triple) {
    constexpr std::string_view kPrefix = "cpython-";
    if (!name.starts_with(kPrefix)) return std::nullopt;
    name.remove_prefix(kPrefix.size());
    size_t plus = name.find('+');
    if (plus == std::string_view::npos) return std::nullopt;
    std::string_view version = name.substr(0, plus);
    std::string_view rest = name.substr(plus + 1);
    if (!rest.starts_with(tag)) return std::nullopt;
    rest.remove_prefix(tag.size());
    // Without the hyphen test, a tag that is merely the beginning of a longer one would match.
    if (!rest.starts_with('-')) return std::nullopt;
    rest.remove_prefix(1);
    if (!rest.starts_with(triple)) return std::nullopt;
    rest.remove_prefix(triple.size());
    uint8_t preference = 0;
    if (rest == kStripped) {
        preference = 0;
    } else if (rest == kFull) {
        preference = 1;
    } else {
        return std::nullopt;
    }
    // The version later names the install folder, so it must be acceptable as a name before a
    // BuildName is handed out.
    if (!version::isValidName(version)) return std::nullopt;
    return BuildName{std::string(version), preference};
}

// Reads lines of the form "hash name" and returns the second word of the first line that names a
// build for this tag and triple. Blank lines, lines of one word and other archives are passed
// over.
std::optional<std::string> nextBuildLine(std::string_view& rest, std::string_view tag, std::string_view triple) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // Advanced before the line is examined, so every continue makes progress and the next call
        // starts on a fresh line. A last line without a newline leaves rest empty.
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        size_t first = line.find_first_not_of(kSpace);
        if (first == std::string_view::npos) continue;
        size_t gap = line.find_first_of(kSpace, first);
        if (gap == std::string_view::npos) continue;
        size_t second = line.find_first_not_of(kSpace, gap);
        if (second == std::string_view::npos) continue;
        // For a word at the end of the line the search gives npos; the count is then still larger
        // than the remainder and substr clamps it. The stars removed next are the binary-mode mark
        // of sha256sum.
        std::string_view word = line.substr(second, line.find_first_of(kSpace, second) - second);
        while (word.starts_with('*')) word.remove_prefix(1);
        if (parseAssetName(word, tag, triple)) return std::string(word);
    }
    return std::nullopt;
}

// The outcome doesn't depend on the order in which workers deliver their tags. A newer tag wins
// even if it offers only the full build and the older one a stripped build.
void mergeBuilds(std::map<std::string, BuildChoice>& builds, const std::string& tag,
                  std::span<const std::string> names, std::string_view triple) {
    for (const auto& name : names) {
        auto parsed = parseAssetName(name, tag, triple);
        if (!parsed) continue;
        BuildChoice choice{tag, name, parsed->preference == 0};
        // choice is copied in, not moved, because it may still be needed to replace the existing
        // entry.
        auto [it, inserted] = builds.try_emplace(parsed->version, choice);
        if (inserted) continue;
        int order = version::compare(tag, it->second.tag);
        if (order > 0 || (order == 0 && choice.stripped && !it->second.stripped)) {
            it->second = std::move(choice);
        }
    }
}

void fetchTagChecksums(ListingState& state) {
    while (auto tag = takeTag(state)) {
        // The triple is part of the file name because the contents are already filtered by it.
        const fs::path file = state.cacheDir / fmt::format("{}-{}", *tag, state.triple);
        auto names = cachedBuilds(state, file, *tag);
        if (!names) names = fetchedBuilds(state, file, *tag);
        mergeLocked(state, *tag, *names);
    }
}

// An exception that left a thread's function would end the process through std::terminate, so
// whatever the worker throws is stored in its own slot.
void listingThread(ListingState& state, WorkerEnd& end) {
    try {
        fetchTagChecksums(state);
    } catch (const Error& error) {
        end.error = error;
    } catch (...) {
        end.panicked = true;
    }
}

// A worker that was never started has neither field set and is passed over.
void raiseFirstFailure(std::span<const WorkerEnd> ends) {
    for (const auto& end : ends) {
        if (end.panicked) throw listingThreadPanicked();
        if (end.error) throw *end.error;
    }
}

void runListing(ListingState& state, size_t workers) {
    // Sized once and not resized, because each thread holds a reference to its element.
    std::vector<WorkerEnd> ends(workers);
    std::optional<Error> notStarted;
    {
        // The block's end destroys the jthreads and thereby joins them. After it, ends and
        // state.builds can be read without a lock.
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (size_t i = 0; i < workers; ++i) {
            try {
                threads.emplace_back([&state, &end = ends[i]] { listingThread(state, end); });
            } catch (const std::system_error& error) {
                // The started workers still empty the queue; the listing fails after them.
                notStarted = errors::ioErrorWithContext(error.code().value(), "starting a listing thread");
                break;
            }
        }
    }
    // A worker's own failure takes precedence over a failure to start one.
    raiseFirstFailure(ends);
    if (notStarted) throw *notStarted;
}

// Follows the map's text order, where "3.10.1" precedes "3.9.2". Tags must have eight characters:
// "20240713" becomes the date "2024-07-13".
std::vector<Release> releasesFromBuilds(const std::map<std::string, BuildChoice>& builds) {
    std::vector<Release> out;
    out.reserve(builds.size());
    for (const auto& [version, choice] : builds) {
        const std::string& t = choice.tag;
        out.push_back(Release{
            .version = version,
            .prerelease = isPrereleaseVersion(version),
            .aliases = {},
            .date = fmt::format("{}-{}-{}", t.substr(0, 4), t.substr(4, 2), t.substr(6, 2)),
            .extra = fmt::format("{{\"tag\":{},\"asset\":{}}}", platform::jsonString(choice.tag),
                                 platform::jsonString(choice.asset)),
        });
    }
    return out;
}

std::vector<Release> Python::releases(FetchContext& context) const {
    const fs::path cache = context.cacheDir / "python-tags";
    std::error_code ec;
    fs::create_directories(cache, ec);
    if (ec) throw Error::io(ec.value());
    std::vector<std::string> tags;
    http::githubPages(*context.http, kOwner, kRepository, "tags", [&](std::string_view text) {
        auto names = readTagPage(text);
        for (auto& name : names) {
            if (isDateTag(name)) tags.push_back(std::move(name));
        }
        // Counts the whole page, not just the tags kept, so a page of undated tags doesn't report
        // zero.
        return names.size();
    });
    ListingState state;
    state.tags = std::move(tags);
    state.context = &context;
    state.cacheDir = cache;
    state.triple = std::string(targetTriple(context.target));
    // Fixed once per listing, so a run across midnight judges all tags by the same day.
    state.today = std::chrono::floor<std::chrono::days>(context.clock->date());
    runListing(state, kWorkers);
    return releasesFromBuilds(state.builds);
}

Extra readBuildExtra(const Release& release, std::string_view triple) {
    if (!release.extra) {
        throw Error::message(fmt::format("Python {} has no archive recorded; run with --refresh", release.version));
    }
    Extra extra = errors::context("reading the cached release's download details", [&] {
        auto doc = json_read::parse(*release.extra);
        const auto& object = json_read::objectValue(doc, "struct Extra");
        return Extra{json_read::string_value(json_read::required(object, "tag")),
                     json_read::string_value(json_read::required(object, "asset"))};
    });
    // Tag and asset become parts of the download URL, so the recorded values are checked again.
    // The triple test also refuses an entry recorded for another target.
    if (!isDateTag(extra.tag) || !parseAssetName(extra.asset, extra.tag, triple)) {
        throw Error::message("the cached release names an unexpected download; run with --refresh");
    }
    return extra;
}

Asset Python::asset(FetchContext& context, const Release& release) const {
    Extra extra = readBuildExtra(release, targetTriple(context.target));
    return Asset{.url = fmt::format("{}/{}/{}", downloadBase(), extra.tag, extra.asset),
                 .file_name = extra.asset,
                 .stripLevels = 1,
                 .max_bytes = 512ull * 1024 * 1024,
                 .format = ArchiveFormat::tar_gz};
}

// Demands two proofs for the same hash: the entry in the release's list and a GitHub attestation.
// The list is downloaded here because the listing's cache keeps names without hashes.
std::vector<VerificationProof> Python::verify(FetchContext& context, const Release& release, const Asset& asset,
                                              const fs::path& archive, std::string_view sha256) const {
    Extra extra = readBuildExtra(release, targetTriple(context.target));
    auto list = http::getText(*context.http, checksumsUrl(extra.tag));
    if (!list) {
        throw Error::message("the release's SHA256SUMS is not published (404)");
    }
    std::string listed = checksums::findInList(*list, asset.file_name);
    std::vector<VerificationProof> proofs;
    proofs.push_back(checksums::compareSha256(sha256, listed, "the release's SHA256SUMS"));
    proofs.push_back(attest::verifyGithubAttestations(context, archive, sha256, signerPolicy()));
    return proofs;
}

const Provider& provider() {
    static const Python instance;
    return instance;
}

} // namespace quillfen::runtimes::providers::python
