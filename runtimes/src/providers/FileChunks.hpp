#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

namespace quillfen::runtimes::providers {

// Feeds a file to take in pieces of 64 KiB, so a large download is checked with flat
// memory. A failure to open it is the I/O error under openContext; a read failure is
// the I/O error under readContext, or the bare I/O error when that is empty.
void feed_file(const std::filesystem::path& path, const std::function<void(std::span<const uint8_t>)>& take,
               std::string_view openContext, std::string_view readContext = {});

} // namespace quillfen::runtimes::providers
