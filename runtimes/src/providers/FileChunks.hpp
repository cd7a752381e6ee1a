#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quillfen::runtimes::providers {

// Feeds a file to take in pieces of 64 KiB, so a large download is checked with flat
// memory. A failure to open it is the I/O error under openContext; a read failure is
// the I/O error under readContext, or the bare I/O error when that is empty.
void feedFile(const std::filesystem::path& path, const std::function<void(std::span<const uint8_t>)>& take,
               std::string_view openContext, std::string_view readContext = {});

// Checks a detached OpenPGP signature over a downloaded file by one of the trusted keys,
// hashing the file as it is read. Key, signature and refusal errors get checkContext; a
// file that cannot be read is the I/O error under "reading <path>". Returns the
// signing primary key's fingerprint.
std::string verifyFileSignature(std::string_view trustedKeys, std::string_view signature,
                                  const std::filesystem::path& file, const std::string& checkContext);

} // namespace quillfen::runtimes::providers
