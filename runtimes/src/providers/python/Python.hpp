#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/Provider.hpp"
#include "runtimes/src/attest/Attest.hpp"

// CPython from the builds of astral-sh/python-build-standalone: one release tag per
// build date, each with a "SHA256SUMS" naming every archive of the tag.
namespace quillfen::runtimes::providers::python {

inline constexpr std::string_view kOwner = "astral-sh";
inline constexpr std::string_view kRepository = "python-build-standalone";

const Provider& provider();
const attest::SignerPolicy& signerPolicy();

// The build triple of a FetchContext target ("aarch64-apple-darwin", ...,
// "x86_64-unknown-linux-gnu").
std::string_view targetTriple(uint32_t target);

// What a Python Release records in its extra.
struct Extra {
    std::string tag;
    std::string asset;
};

// A build file name read back: its version, and 0 for the stripped build, 1 for the full.
struct BuildName {
    std::string version;
    uint8_t preference = 1;
    bool operator==(const BuildName&) const = default;
};

// What the listing keeps per Python version.
struct BuildChoice {
    std::string tag;
    std::string asset;
    bool stripped = false;
    bool operator==(const BuildChoice&) const = default;
};

// "cpython-<version>+<tag>-<triple>-install_only[_stripped].tar.gz", else none.
std::optional<BuildName> parseAssetName(std::string_view name, std::string_view tag, std::string_view triple);

// The next build file name of a SHA256SUMS text; consumes lines from the front of rest.
std::optional<std::string> nextBuildLine(std::string_view& rest, std::string_view tag, std::string_view triple);

// Merges one tag's build names: each version keeps the newest tag, and within a tag the
// stripped build.
void mergeBuilds(std::map<std::string, BuildChoice>& builds, const std::string& tag,
                  std::span<const std::string> names, std::string_view triple);

// What the listing workers share.
struct ListingState {
    std::mutex tagsMutex;
    std::vector<std::string> tags; // taken from the back
    FetchContext* context = nullptr;
    std::filesystem::path cacheDir;
    std::string triple;
    // A tag of this day or the six before may still get its SHA256SUMS: its 404 is not kept.
    std::chrono::sys_days today{};
    std::mutex buildsMutex;
    std::map<std::string, BuildChoice> builds;
    bool buildsPoisoned = false; // a worker died while merging
};

// How one worker ended.
struct WorkerEnd {
    std::optional<Error> error;
    bool panicked = false;
};

Error listingThreadPanicked();
// "a number is malformed" over the conversion's failure.
Error malformedNumberError(Error cause);

// One worker: takes tags until none is left; throws its first network or cache error.
void fetchTagChecksums(ListingState& state);
// The body of a listing thread: the worker, with how it ended kept for the join.
void listingThread(ListingState& state, WorkerEnd& end);
// Runs the workers over the state's tags and joins them; the first worker in start
// order that failed decides the error.
void runListing(ListingState& state, size_t workers);
void raiseFirstFailure(std::span<const WorkerEnd> ends);

// One Release per build, with the tag's date and the {"tag","asset"} extra.
std::vector<Release> releasesFromBuilds(const std::map<std::string, BuildChoice>& builds);

Extra readBuildExtra(const Release& release, std::string_view triple);

// Readers of the sysconfig data's literals; the cursor advances past what was read.
int64_t takeNumber(std::string_view& cursor);
// The cursor stands after the opening quote; Python's escapes are decoded.
std::string readStringLiteral(std::string_view& cursor, char quote);
// Runs a write; its I/O error gets "writing <path>".
template <class F>
void writingError(const std::filesystem::path& path, F&& write) {
    errors::context("writing " + path.string(), write);
}

} // namespace quillfen::runtimes::providers::python
