#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "runtimes/src/Release.hpp"

// Steps several providers share.
namespace quillfen::runtimes::providers {

// The two values of a release's extra before and after its first space, or
// "<tool> <version> has no archive recorded; run with --refresh".
std::pair<std::string, std::string> noArchiveError(const Release& release, std::string_view tool);
// Moves <install>/<program> into a new <install>/bin, mode 0755; the bin folder's path.
std::filesystem::path moveProgramIntoBin(const std::filesystem::path& install, std::string_view program,
                                            std::string_view displayName);

} // namespace quillfen::runtimes::providers
