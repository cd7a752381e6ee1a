/*
 * Declares the Bun provider, its release-list and download-folder helpers, and the Developer ID
 * team that checkSignatures expects on macOS.
 */
#pragma once
#include <span>
#include <vector>

#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes::providers::bun {

inline constexpr std::string_view kTeam = "7FRXF46ZSN";

const Provider& provider();

std::vector<Release> releasesFromGithub(std::span<const GhRelease> list, std::string_view archiveName);
// <download base>/bun-v<version>
std::string releaseFolder(std::string_view version);

} // namespace quillfen::runtimes::providers::bun
