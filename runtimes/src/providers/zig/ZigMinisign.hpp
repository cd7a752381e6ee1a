#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "runtimes/src/Error.hpp"

// The minisign half of the Zig download check.
namespace quillfen::runtimes::providers::zig {

// One of the four minisign messages over the verifier's own error.
Error minisign_error(std::string_view message, Error cause);

// Checks the downloaded file against Zig's published minisign signature: the trusted
// comment must name file_name, the signature must be prehashed and by the pinned key,
// and the file is streamed through the hash. Returns the proof text; throws the refusal.
std::string verify_minisign(std::string_view pinned_key, std::string_view signature_text,
                            std::string_view file_name, const std::filesystem::path& download);

} // namespace quillfen::runtimes::providers::zig
