#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/ToolPaths.hpp"
#include "runtimes/src/Provider.hpp"

// Apple Developer ID checks of unpacked programs through the system's codesign.
namespace quillfen::runtimes::codesign {

// The code requirement that names a Developer ID Application certificate of the team.
std::string requirement(std::string_view team);

// Whether the first four bytes mark a thin or universal Mach-O file.
bool isMachoMagic(std::string_view firstBytes);

// Runs codesign --verify --strict against the team's requirement; the proof or the refusal.
VerificationProof verifyTeam(const std::filesystem::path& file, std::string_view team,
                              const platform::ToolPaths& tools);
VerificationProof verifyTeam(const std::filesystem::path& file, std::string_view team);

// Checks every Mach-O file under the folder (links not followed); how many were checked.
uint64_t verifyMachoFiles(const std::filesystem::path& folder, std::string_view team,
                            const platform::ToolPaths& tools);
uint64_t verifyMachoFiles(const std::filesystem::path& folder, std::string_view team);

} // namespace quillfen::runtimes::codesign
