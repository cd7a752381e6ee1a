#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtimes/src/Release.hpp"

namespace quillfen::runtimes {
class HttpClient;
}

// GitHub's paged listings of a repository's releases and tags.
namespace quillfen::runtimes::http {

// Reads "/repos/<owner>/<repo>/<list>?per_page=100&page=<n>" from page 1 on; readPage
// decodes one page and gives its entry count. A page under 100 entries is the last;
// a full page 50 is "<owner>/<repo> lists more than 5000 <list>; ...".
void githubPages(const HttpClient& client, std::string_view owner, std::string_view repo, std::string_view list,
                  const std::function<size_t(std::string_view text)>& readPage);
std::vector<GhRelease> githubList(const HttpClient& client, std::string_view owner, std::string_view repo);

} // namespace quillfen::runtimes::http

// The per-record decisions of the publishers' listings. Each helper is one step of an
// iteration: it takes records from the front of `rest`, skips those that do not
// qualify without a word, and yields the next result or none at the end.
namespace quillfen::runtimes::providers {

// Every result of a step, in order.
template <class Step>
auto collect(Step&& step) {
    using Value = typename decltype(step())::value_type;
    std::vector<Value> out;
    while (auto next = step()) {
        out.push_back(std::move(*next));
    }
    return out;
}

// "<base>/<owner>/<repo>/releases/download" for a GitHub repository.
std::string githubDownloadBase(std::string_view owner, std::string_view repo);

namespace bun {
// "bun-darwin-aarch64.zip" for target 0, "bun-darwin-x64-baseline.zip" for Intel Macs,
// the Linux zips for Linux targets.
std::string_view archiveName(uint32_t target);
std::optional<Release> releaseFromTag(std::span<const GhRelease>& rest, std::string_view archiveName);
} // namespace bun

namespace gleam {
// "gleam-v<version>-<triple>.tar.gz": the Apple builds for Apple targets, the static
// musl builds for Linux ones.
std::string archiveName(uint32_t target, std::string_view version);
std::optional<Release> releaseFromGithub(std::span<const GhRelease>& rest, uint32_t target);
} // namespace gleam

namespace erlang {
std::optional<Release> releaseFromGithub(std::span<const GhRelease>& rest, std::string_view archiveName,
                                           std::string_view sidecarName);
} // namespace erlang

namespace zig {
// Both accepted tarball names for the architecture and version.
std::pair<std::string, std::string> tarballNames(uint32_t target, std::string_view version);
// Entries of the download index (key, entry object) in ascending key order.
std::optional<Release> releaseFromEntry(std::span<const std::pair<std::string, nlohmann::json>>& rest,
                                          uint32_t target);
} // namespace zig

namespace deno {
// The macOS builds before 1.38.1, and 1.38.2, carry no Developer ID signature.
bool lacksDeveloperId(std::string_view version);
// The Linux builds carry no code signature at all: their published checksum is their
// proof, so every version is listed for a Linux target.
std::optional<Release> releaseFromName(std::span<const std::string>& rest, uint32_t target);
} // namespace deno

namespace go {
struct File {
    std::string filename;
    std::string os;
    std::string arch;
    std::string kind;
    std::string sha256;
};
struct Row {
    std::string version;
    bool stable = false;
    std::vector<File> files;
};
// "arm64" or "amd64", as Go names the target's processor.
std::string_view archiveArch(uint32_t target);
// None when the row is skipped.
std::optional<Release> pickArchive(const Row& row, uint32_t target);
} // namespace go

namespace dart {
std::optional<Release> versionFromPrefix(std::span<const std::string>& rest, uint32_t target);
} // namespace dart

namespace elixir {
std::optional<uint32_t> parseOtpMajor(std::string_view name);
// The next OTP major of the release's assets that has a build and its checksum.
std::optional<uint32_t> nextOtpBuild(const GhRelease& release, std::span<const GhAsset>& rest);
} // namespace elixir

} // namespace quillfen::runtimes::providers
