#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtimes/src/Provider.hpp"

// Julia from its download site: versions.json names every file with its SHA-256 and
// armored signature; the archive's detached signature by the Julia release key proves it.
namespace quillfen::runtimes::providers::julia {

const Provider& provider();

std::string downloadUrl(uint32_t target, std::string_view version);
// The Releases of versions.json's text for a target, in byte order of the versions.
std::vector<Release> releasesFromListing(std::string_view text, uint32_t target);
// (url, sha256) recorded in the release, the URL checked against the computed one.
std::pair<std::string, std::string> recordedArchive(const Release& release, uint32_t target);

} // namespace quillfen::runtimes::providers::julia
