#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtimes/src/Provider.hpp"

// Eclipse Temurin JDKs as the Adoptium API lists them, proven by the API's SHA-256 and the
// archive's detached signature by the Adoptium release key.
namespace quillfen::runtimes::providers::java {

struct Package {
    std::string name;
    std::string link;
    std::optional<std::string> checksum;
    std::optional<std::string> signatureLink;
};

const Provider& provider();

// "21.0.5+11.0.LTS" -> "21.0.5+11".
std::string versionName(std::string_view semver);
// The Releases of one page of builds for a target.
std::vector<Release> releasesFromPage(std::string_view text, uint32_t target);
// Accepts only links under the adoptium organisation on GitHub, without white space.
void checkLinkHost(std::string_view url);
// The package recorded in the release, checked again.
Package recordedPackage(const Release& release);
// Makes the unpacked archive's one folder the JDK home: for a macOS bundle its
// Contents/Home, with Contents kept beside and Contents/Home leading back; otherwise the
// folder itself.
void finishJdk(const std::filesystem::path& staging, bool macBundle);
// Renames one entry, refusing to replace anything.
void moveEntry(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace quillfen::runtimes::providers::java
