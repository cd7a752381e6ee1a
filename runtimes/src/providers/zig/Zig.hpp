#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtimes/src/Provider.hpp"

// Zig from its download site: the download index records each tarball's SHA-256, and
// the project's minisign signature beside the tarball proves it.
namespace quillfen::runtimes::providers::zig {

const Provider& provider();

// The Releases of the download index's text for a target, in byte order of the keys.
std::vector<Release> releasesFromIndex(std::string_view text, uint32_t target);
// (sha256, tarball file name) recorded in the release.
std::pair<std::string, std::string> recordedTarball(uint32_t target, const Release& release);
// Gives the unpacked tree its bin/zig.
void linkBin(const std::filesystem::path& staging);

} // namespace quillfen::runtimes::providers::zig
