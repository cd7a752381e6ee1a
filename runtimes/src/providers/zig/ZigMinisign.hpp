#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "runtimes/src/Error.hpp"

// The minisign half of the Zig download check.
namespace quillfen::runtimes::providers::zig {

// One of the four minisign messages over the verifier's own error.
Error minisignError(std::string_view message, Error cause);

// Checks the downloaded file against Zig's published minisign signature: the trusted
// comment must name file_name, the signature must be prehashed and by the pinned key,
// and the file is streamed through the hash. Returns the proof text; throws the refusal.
std::string verifyMinisign(std::string_view pinnedKey, std::string_view signatureText,
                            std::string_view file_name, const std::filesystem::path& download);

} // namespace quillfen::runtimes::providers::zig
